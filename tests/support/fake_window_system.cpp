#include "tests/support/fake_window_system.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

namespace pellinor {

namespace {

// Stands for every pixel of a window.
constexpr Rect kWholeWindow{INT_MIN, INT_MIN, INT_MAX, INT_MAX};

bool Meets(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The smallest rectangle (window coordinates) holding every pixel that differs
// between two captures; nothing when they are equal, the whole window when their layouts differ.
std::optional<Rect> ChangedPart(const WindowPixels& a, const WindowPixels& b) {
  if (a.width != b.width || a.height != b.height || a.bitsPerPixel != b.bitsPerPixel ||
      a.palette != b.palette || a.rows.size() != b.rows.size() || a.height <= 0 ||
      a.bitsPerPixel <= 0)
    return a.rows == b.rows ? std::nullopt : std::optional<Rect>(kWholeWindow);
  if (a.rows == b.rows) return std::nullopt;
  const std::size_t stride = a.rows.size() / a.height;
  Rect part{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int row = 0; row < a.height && stride > 0; ++row) {
    const std::uint8_t* p = a.rows.data() + row * stride;
    const std::uint8_t* q = b.rows.data() + row * stride;
    if (std::memcmp(p, q, stride) == 0) continue;
    std::size_t first = 0, last = stride - 1;
    while (p[first] == q[first]) ++first;
    while (p[last] == q[last]) --last;
    const int y = row;
    part.left = std::min(part.left, static_cast<int>(first * 8 / a.bitsPerPixel));
    part.right = std::max(part.right, static_cast<int>(last * 8 / a.bitsPerPixel) + 1);
    part.top = std::min(part.top, y);
    part.bottom = std::max(part.bottom, y + 1);
  }
  return part.left < part.right ? part : kWholeWindow;
}

}  // namespace

WindowHandle FakeWindowSystem::AddWindow(const Window& window) {
  std::lock_guard lock(mutex_);
  WindowHandle handle = nextHandle_++;
  windows_[handle] = window;
  stacking_.insert(stacking_.begin(), handle);
  return handle;
}

void FakeWindowSystem::RemoveWindow(WindowHandle window) {
  std::lock_guard lock(mutex_);
  std::vector<WindowHandle> doomed{window};
  CollectDescendants(window, doomed);
  for (WindowHandle handle : doomed) {
    windows_.erase(handle);
    std::erase(stacking_, handle);
    ReportChange(handle, kWholeWindow);
  }
}

void FakeWindowSystem::SetPixels(WindowHandle window, WindowPixels pixels) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  std::optional<Rect> changed = ChangedPart(it->second.pixels, pixels);
  it->second.pixels = std::move(pixels);
  if (changed) ReportChange(window, *changed);
}

void FakeWindowSystem::ReportChange(WindowHandle window, const Rect& change) {
  for (auto& [id, context] : contexts_) {
    if (context.window != window) continue;
    if (context.changes.size() >= kMaxChanges) {
      // Kept short: the bounding box of them all.
      Rect box = change;
      for (const Rect& r : context.changes)
        box = {std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
               std::max(box.bottom, r.bottom)};
      context.changes.assign(1, box);
    } else {
      context.changes.push_back(change);
    }
  }
  changed_.notify_all();
}

std::vector<FakeWindowSystem::SentMessage> FakeWindowSystem::SentMessages() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

void FakeWindowSystem::ClearSentMessages() {
  std::lock_guard lock(mutex_);
  sent_.clear();
}

int FakeWindowSystem::CaptureCount() const {
  std::lock_guard lock(mutex_);
  return captures_;
}

void FakeWindowSystem::SetMessageHook(std::function<void(const SentMessage&)> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

int FakeWindowSystem::OpenCaptureContexts() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(contexts_.size());
}

std::vector<WindowHandle> FakeWindowSystem::TopLevelWindows() {
  std::lock_guard lock(mutex_);
  std::vector<WindowHandle> result;
  for (WindowHandle handle : stacking_)
    if (windows_.at(handle).parent == 0) result.push_back(handle);
  return result;
}

void FakeWindowSystem::CollectDescendants(WindowHandle parent,
                                          std::vector<WindowHandle>& out) const {
  for (WindowHandle handle : stacking_) {
    if (windows_.at(handle).parent != parent) continue;
    out.push_back(handle);
    CollectDescendants(handle, out);
  }
}

std::vector<WindowHandle> FakeWindowSystem::Descendants(WindowHandle window) {
  std::lock_guard lock(mutex_);
  std::vector<WindowHandle> result;
  if (windows_.count(window)) CollectDescendants(window, result);
  return result;
}

bool FakeWindowSystem::IsWindow(WindowHandle window) {
  return Query(window, false, [](const Window&) { return true; });
}
bool FakeWindowSystem::IsVisible(WindowHandle window) {
  return Query(window, false, [](const Window& w) { return w.visible; });
}
bool FakeWindowSystem::IsEnabled(WindowHandle window) {
  return Query(window, false, [](const Window& w) { return w.enabled; });
}
bool FakeWindowSystem::IsMinimized(WindowHandle window) {
  return Query(window, false, [](const Window& w) { return w.minimized; });
}
bool FakeWindowSystem::HasMaximizeBox(WindowHandle window) {
  return Query(window, false, [](const Window& w) { return w.maximizeBox; });
}
std::string FakeWindowSystem::WindowTitle(WindowHandle window) {
  return Query(window, std::string(), [](const Window& w) { return w.title; });
}
std::string FakeWindowSystem::WindowClass(WindowHandle window) {
  return Query(window, std::string(), [](const Window& w) { return w.className; });
}
std::int64_t FakeWindowSystem::WindowProcessId(WindowHandle window) {
  return Query(window, std::int64_t{0}, [](const Window& w) { return w.processId; });
}
IconImage FakeWindowSystem::WindowIcon(WindowHandle window) {
  return Query(window, IconImage(), [](const Window& w) { return w.icon; });
}

bool FakeWindowSystem::GetWindowRect(WindowHandle window, Rect& rect) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return false;
  rect = it->second.rect;
  return true;
}

bool FakeWindowSystem::GetClientSize(WindowHandle window, int& width, int& height) {
  Rect rect;
  if (!GetWindowRect(window, rect)) return false;
  width = rect.right - rect.left;
  height = rect.bottom - rect.top;
  return true;
}

CaptureContext FakeWindowSystem::AcquireCaptureContext(WindowHandle window) {
  std::lock_guard lock(mutex_);
  if (!windows_.count(window)) return 0;
  CaptureContext context = nextContext_++;
  contexts_[context].window = window;
  return context;
}

void FakeWindowSystem::ReleaseCaptureContext(WindowHandle, CaptureContext context) {
  std::lock_guard lock(mutex_);
  if (contexts_.erase(context) != 0) changed_.notify_all();
}

// The first wait reports a change at once; a later one reports the changes met since the last,
// or waits for one. A change that misses the area is dropped. A removed window is reported once;
// after that nothing changes any more. A context released while waited on ends the wait.
bool FakeWindowSystem::WaitForChange(WindowHandle window, CaptureContext context, const Rect& area,
                                     std::chrono::milliseconds timeout) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::max(timeout, std::chrono::milliseconds{0});
  std::unique_lock lock(mutex_);
  auto it = contexts_.find(context);
  if (it == contexts_.end() || it->second.window != window) {
    lock.unlock();
    return WindowSystem::WaitForChange(window, context, area, timeout);
  }
  if (!it->second.waitedOn) {
    it->second.waitedOn = true;
    it->second.changes.clear();
    return true;
  }
  for (;;) {
    it = contexts_.find(context);
    if (it == contexts_.end()) return true;
    std::vector<Rect>& changes = it->second.changes;
    const bool met = std::any_of(changes.begin(), changes.end(),
                                 [&](const Rect& change) { return Meets(change, area); });
    changes.clear();
    if (met) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    changed_.wait_until(lock, deadline);
  }
}

bool FakeWindowSystem::CaptureWindow(WindowHandle window, CaptureContext, WindowPixels& pixels) {
  std::lock_guard lock(mutex_);
  ++captures_;
  auto it = windows_.find(window);
  if (it == windows_.end()) {
    pixels = WindowPixels{};
    return false;
  }
  const Window& w = it->second;
  if (!w.pixels.rows.empty()) {
    pixels = w.pixels;
    return true;
  }
  pixels = WindowPixels{};
  pixels.width = (w.rect.right - w.rect.left + 3) / 4 * 4;
  pixels.height = w.rect.bottom - w.rect.top;
  pixels.rows.assign(
      static_cast<std::size_t>(std::max(0, pixels.width)) * std::max(0, pixels.height) * 3, 0);
  return false;
}

void FakeWindowSystem::Restore(WindowHandle window) {
  Update(window, [](Window& w) {
    w.minimized = false;
    w.maximized = false;
  });
}

void FakeWindowSystem::ShowMaximized(WindowHandle window) {
  Update(window, [](Window& w) {
    w.minimized = false;
    w.maximized = true;
  });
}

void FakeWindowSystem::BringToForeground(WindowHandle window) {
  std::lock_guard lock(mutex_);
  if (!windows_.count(window)) return;
  std::erase(stacking_, window);
  stacking_.insert(stacking_.begin(), window);
}

bool FakeWindowSystem::SendMouseMessage(WindowHandle window, MouseMessage message,
                                        std::uint32_t wParam, std::uint32_t lParam) {
  std::function<void(const SentMessage&)> hook;
  SentMessage sent{window, message, wParam, lParam};
  {
    std::lock_guard lock(mutex_);
    if (!windows_.count(window)) return false;
    sent_.push_back(sent);
    hook = hook_;
  }
  if (hook) hook(sent);
  return true;
}

}  // namespace pellinor
