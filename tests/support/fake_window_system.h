#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "platform/window_system.h"

namespace pellinor {

// An in-memory window system: windows with rectangles, titles, classes, states, children and
// images that a test sets, and a log of the mouse messages they were sent. Thread-safe.
class FakeWindowSystem : public WindowSystem {
 public:
  struct Window {
    WindowHandle parent = 0;
    Rect rect;  // screen coordinates
    std::string title;
    std::string className;
    std::int64_t processId = 0;
    bool visible = true;
    bool enabled = true;
    bool minimized = false;
    bool maximized = false;
    bool maximizeBox = true;
    IconImage icon;
    // What a capture delivers; empty means the capture fails with a black image.
    WindowPixels pixels;
  };
  struct SentMessage {
    WindowHandle window;
    MouseMessage message;
    std::uint32_t wParam;
    std::uint32_t lParam;
  };

  // Adds a window on top of its siblings and returns its handle (never 0).
  WindowHandle AddWindow(const Window& window);
  void RemoveWindow(WindowHandle window);  // and its descendants
  // Runs `change` on the window's record under the lock; false when there is no such window.
  template <typename Change>
  bool Update(WindowHandle window, Change change) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    if (it == windows_.end()) return false;
    change(it->second);
    return true;
  }
  // Sets what a capture delivers. Waiters on the window's contexts are told of the pixels that
  // differ from the previous ones (of the whole window when the size or format changed). Changes
  // made through Update are not reported.
  void SetPixels(WindowHandle window, WindowPixels pixels);
  std::vector<SentMessage> SentMessages() const;
  void ClearSentMessages();
  int CaptureCount() const;
  // Called after every mouse message, outside the lock (a fake program reacting to clicks).
  void SetMessageHook(std::function<void(const SentMessage&)> hook);

  std::vector<WindowHandle> TopLevelWindows() override;
  std::vector<WindowHandle> Descendants(WindowHandle window) override;
  bool IsWindow(WindowHandle window) override;
  bool IsVisible(WindowHandle window) override;
  bool IsEnabled(WindowHandle window) override;
  bool IsMinimized(WindowHandle window) override;
  bool HasMaximizeBox(WindowHandle window) override;
  bool GetWindowRect(WindowHandle window, Rect& rect) override;
  bool GetClientSize(WindowHandle window, int& width, int& height) override;
  std::string WindowTitle(WindowHandle window) override;
  std::string WindowClass(WindowHandle window) override;
  std::int64_t WindowProcessId(WindowHandle window) override;
  IconImage WindowIcon(WindowHandle window) override;
  CaptureContext AcquireCaptureContext(WindowHandle window) override;
  void ReleaseCaptureContext(WindowHandle window, CaptureContext context) override;
  bool CaptureWindow(WindowHandle window, CaptureContext context, WindowPixels& pixels) override;
  // Woken at once by SetPixels changes that meet `area`, by the window's removal and by the
  // context's release. An unknown context polls as the interface's default does.
  bool WaitForChange(WindowHandle window, CaptureContext context, const Rect& area,
                     std::chrono::milliseconds timeout) override;
  void Restore(WindowHandle window) override;
  void ShowMaximized(WindowHandle window) override;
  void BringToForeground(WindowHandle window) override;
  bool SendMouseMessage(WindowHandle window, MouseMessage message, std::uint32_t wParam,
                        std::uint32_t lParam) override;

  // Contexts taken and not yet released.
  int OpenCaptureContexts() const;

 private:
  template <typename T, typename Get>
  T Query(WindowHandle window, T missing, Get get) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    return it == windows_.end() ? missing : get(it->second);
  }
  // What a capture context has been told since the last wait on it.
  struct ContextState {
    WindowHandle window = 0;
    bool waitedOn = false;
    std::vector<Rect> changes;  // window coordinates, at most kMaxChanges
  };
  static constexpr std::size_t kMaxChanges = 32;

  void CollectDescendants(WindowHandle parent, std::vector<WindowHandle>& out) const;
  void ReportChange(WindowHandle window, const Rect& change);  // under the lock

  mutable std::mutex mutex_;
  std::map<WindowHandle, Window> windows_;
  std::vector<WindowHandle> stacking_;  // every window, topmost first
  WindowHandle nextHandle_ = 0x1000;
  std::vector<SentMessage> sent_;
  std::map<CaptureContext, ContextState> contexts_;
  std::condition_variable changed_;
  CaptureContext nextContext_ = 1;
  int captures_ = 0;
  std::function<void(const SentMessage&)> hook_;
};

}  // namespace pellinor
