#include "platform/fake/fake_window_system.h"

#include <algorithm>

namespace pellinor {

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
  }
}

void FakeWindowSystem::SetPixels(WindowHandle window, WindowPixels pixels) {
  Update(window, [&](Window& w) { w.pixels = std::move(pixels); });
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
  contexts_[context] = window;
  return context;
}

void FakeWindowSystem::ReleaseCaptureContext(WindowHandle, CaptureContext context) {
  std::lock_guard lock(mutex_);
  contexts_.erase(context);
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
