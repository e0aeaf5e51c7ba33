#include <windows.h>

#include <atomic>
#include <chrono>

#include "platform/child_process.h"
#include "platform/win32/win32_text.h"

namespace pellinor {

namespace {

// Quotes one argument so that CommandLineToArgvW and the C runtime's parser give it back
// unchanged: backslashes double only before a quote.
std::wstring QuotedArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
    return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"')
      quoted.append(backslashes * 2 + 1, L'\\');
    else
      quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

std::string LastErrorText(const std::string& what) {
  const DWORD code = GetLastError();
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = what + ": error " + std::to_string(code);
  if (text) {
    std::string readable = win32::Utf8FromWide(text);
    LocalFree(text);
    while (!readable.empty() && (readable.back() == '\n' || readable.back() == '\r'))
      readable.pop_back();
    if (!readable.empty()) message += " (" + readable + ")";
  }
  return message;
}

void CloseHandleOnce(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

std::atomic<unsigned> pipeCounter{0};

}  // namespace

struct ChildProcess::Impl {
  HANDLE process = nullptr;
  DWORD processId = 0;
  HANDLE input = nullptr;   // our end of the program's stdin (anonymous pipe)
  HANDLE output = nullptr;  // our end of the program's stdout (named pipe, overlapped reads)
  HANDLE readEvent = nullptr;
  OVERLAPPED overlapped{};
  bool readPending = false;
  char chunk[4096];
  std::string buffer;
  bool outputClosed = false;

  // Ends a read still pending so that its buffer and event may go.
  void CancelRead() {
    if (!readPending) return;
    CancelIo(output);
    DWORD got = 0;
    GetOverlappedResult(output, &overlapped, &got, TRUE);
    readPending = false;
  }

  // Takes what a completed read brought; a failed read other than a partial message means the
  // output closed.
  void Completed(BOOL ok, DWORD got) {
    readPending = false;
    if (ok || GetLastError() == ERROR_MORE_DATA) {
      buffer.append(chunk, got);
      return;
    }
    outputClosed = true;
  }

  ~Impl() { CloseHandleOnce(process); }
};

ChildProcess::ChildProcess() : impl_(std::make_unique<Impl>()) {}

ChildProcess::~ChildProcess() {
  End(std::chrono::milliseconds(500));
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (impl_->process != nullptr && Running()) return fail("a program is still running");
  End(std::chrono::milliseconds(0));
  impl_ = std::make_unique<Impl>();
  if (program.empty()) return fail("no program given");

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE childInput = nullptr, childOutput = nullptr, childError = nullptr;
  auto cleanup = [&] {
    CloseHandleOnce(childInput);
    CloseHandleOnce(childOutput);
    CloseHandleOnce(childError);
  };
  if (!CreatePipe(&childInput, &impl_->input, &inheritable, 65536))
    return fail(LastErrorText("CreatePipe"));
  SetHandleInformation(impl_->input, HANDLE_FLAG_INHERIT, 0);

  const std::wstring pipeName = L"\\\\.\\pipe\\pellinor-child-" +
                                std::to_wstring(GetCurrentProcessId()) + L"-" +
                                std::to_wstring(pipeCounter.fetch_add(1));
  impl_->output = CreateNamedPipeW(
      pipeName.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 65536, 65536,
      0, nullptr);
  if (impl_->output == INVALID_HANDLE_VALUE) {
    impl_->output = nullptr;
    const std::string why = LastErrorText("CreateNamedPipe");
    cleanup();
    CloseHandleOnce(impl_->input);
    return fail(why);
  }
  childOutput = CreateFileW(pipeName.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  childError = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (childOutput == INVALID_HANDLE_VALUE || childError == INVALID_HANDLE_VALUE) {
    if (childOutput == INVALID_HANDLE_VALUE) childOutput = nullptr;
    if (childError == INVALID_HANDLE_VALUE) childError = nullptr;
    const std::string why = LastErrorText("CreateFile");
    cleanup();
    End(std::chrono::milliseconds(0));
    return fail(why);
  }

  const std::wstring path = win32::WideFromUtf8(program);
  std::wstring commandLine = QuotedArgument(path);
  for (const std::string& argument : arguments)
    commandLine += L" " + QuotedArgument(win32::WideFromUtf8(argument));

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = childInput;
  startup.StartupInfo.hStdOutput = childOutput;
  startup.StartupInfo.hStdError = childError;
  // Only these three handles are inherited, even while another thread starts a program too.
  HANDLE inherited[3] = {childInput, childOutput, childError};
  SIZE_T listSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::string listMemory(listSize, '\0');
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.data());
  bool haveList = listSize > 0 && InitializeProcThreadAttributeList(list, 1, 0, &listSize) &&
                  UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                            sizeof inherited, nullptr, nullptr);
  DWORD flags = CREATE_NO_WINDOW;
  if (haveList) {
    startup.lpAttributeList = list;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  } else {
    startup.StartupInfo.cb = sizeof(STARTUPINFOW);
  }
  // Without a directory part the program is looked for as CreateProcess does (its folder, the
  // system folders, PATH).
  const bool search = path.find_first_of(L"\\/") == std::wstring::npos;
  PROCESS_INFORMATION info{};
  const BOOL created =
      CreateProcessW(search ? nullptr : path.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                     flags, nullptr, nullptr, &startup.StartupInfo, &info);
  const std::string why = created ? std::string() : LastErrorText(program);
  if (haveList) DeleteProcThreadAttributeList(list);
  cleanup();
  if (!created) {
    End(std::chrono::milliseconds(0));
    return fail(why);
  }
  CloseHandle(info.hThread);
  impl_->process = info.hProcess;
  impl_->processId = info.dwProcessId;
  impl_->readEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  impl_->overlapped.hEvent = impl_->readEvent;
  return true;
}

bool ChildProcess::WriteLine(std::string_view line) {
  if (impl_->input == nullptr) return false;
  std::string text(line);
  text += '\n';
  const char* data = text.data();
  DWORD left = static_cast<DWORD>(text.size());
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(impl_->input, data, left, &written, nullptr)) return false;
    data += written;
    left -= written;
  }
  return true;
}

ReadStatus ChildProcess::ReadLine(std::string& line, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + timeout;
  Impl& impl = *impl_;
  for (;;) {
    const std::size_t end = impl.buffer.find('\n');
    if (end != std::string::npos) {
      line.assign(impl.buffer, 0, end);
      impl.buffer.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return ReadStatus::Line;
    }
    if (impl.outputClosed || impl.output == nullptr) {
      if (impl.buffer.empty()) return ReadStatus::Closed;
      line.swap(impl.buffer);
      impl.buffer.clear();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return ReadStatus::Line;
    }
    if (!impl.readPending) {
      ResetEvent(impl.readEvent);
      impl.readPending = true;
      DWORD got = 0;
      if (!ReadFile(impl.output, impl.chunk, sizeof impl.chunk, &got, &impl.overlapped)) {
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED ||
            error == ERROR_INVALID_HANDLE) {
          impl.readPending = false;
          impl.outputClosed = true;
          continue;
        }
      }
      // Pending or done: either way the event tells when the OVERLAPPED holds the result (Wine
      // fills it only then, even for a read that completed at once).
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return ReadStatus::Timeout;
    if (WaitForSingleObject(impl.readEvent, static_cast<DWORD>(left)) != WAIT_OBJECT_0)
      return ReadStatus::Timeout;
    DWORD got = 0;
    const BOOL done = GetOverlappedResult(impl.output, &impl.overlapped, &got, FALSE);
    impl.Completed(done, got);
  }
}

bool ChildProcess::Running() {
  return impl_->process != nullptr && WaitForSingleObject(impl_->process, 0) == WAIT_TIMEOUT;
}

std::optional<int> ChildProcess::ExitCode() {
  if (impl_->process == nullptr || Running()) return std::nullopt;
  DWORD code = 0;
  if (!GetExitCodeProcess(impl_->process, &code)) return -1;
  return static_cast<int>(code);
}

void ChildProcess::CloseInput() {
  CloseHandleOnce(impl_->input);
}

void ChildProcess::End(std::chrono::milliseconds grace) {
  CloseInput();
  if (impl_->process != nullptr &&
      WaitForSingleObject(impl_->process, static_cast<DWORD>(grace.count())) != WAIT_OBJECT_0) {
    TerminateProcess(impl_->process, 1);
    WaitForSingleObject(impl_->process, 5000);
  }
  if (impl_->output != nullptr) impl_->CancelRead();
  CloseHandleOnce(impl_->output);
  CloseHandleOnce(impl_->readEvent);
  // The process handle stays for the exit code until the next Start.
}

std::int64_t ChildProcess::ProcessId() const {
  return impl_->processId;
}

}  // namespace pellinor
