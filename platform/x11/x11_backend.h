#pragma once

// The XCB backend's class, shared by its sources: window queries (x11_window_system.cpp), capture
// (x11_capture.cpp), window control and clicks (x11_input.cpp), and change reports and the event
// pump (x11_damage.cpp). Included by nothing else.

#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_system.h"

namespace pellinor::x11 {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Largest property value read (icons are the big ones).
constexpr std::uint32_t kMaxPropertyWords = 1 << 20;

struct Property {
  xcb_atom_t type = XCB_NONE;
  int format = 0;
  std::vector<std::uint8_t> bytes;

  std::size_t WordCount() const { return format == 32 ? bytes.size() / 4 : 0; }
  std::uint32_t Word(std::size_t i) const {
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + 4 * i, 4);
    return value;
  }
  std::string_view Text() const {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }
};

struct VisualInfo {
  std::uint8_t visualClass = 0;
  std::uint32_t redMask = 0, greenMask = 0, blueMask = 0;
};

struct PixmapFormat {
  int bitsPerPixel = 0;
  int scanlinePad = 0;
};

// A rectangle of a window or pixmap to read, with the depth and visual of its pixels.
struct ImageArea {
  xcb_drawable_t drawable = 0;
  int x = 0, y = 0, width = 0, height = 0;
  int depth = 0;
  VisualInfo visual;
};

// A shared-memory segment attached to the server, reused from capture to capture.
struct SharedSegment {
  xcb_shm_seg_t id = 0;
  std::uint8_t* address = nullptr;
  std::size_t size = 0;
};

// What a capture context has been told of its window's changes since the last wait on it. The
// damage object is made by the first wait and destroyed with the context.
struct DamageWatch {
  xcb_damage_damage_t damage = 0;
  bool waitedOn = false;
  bool released = false;
  bool gone = false;          // the window was destroyed, or the connection lost
  std::vector<Rect> damaged;  // window coordinates, at most kMaxDamaged
};
constexpr std::size_t kMaxDamaged = 64;

// What one capture context holds: the window it was taken for, its visual (fixed for a window's
// life), whether this connection redirected it off-screen, a shared-memory segment for its
// captures, and its change reports.
struct CaptureState {
  xcb_window_t window = 0;
  VisualInfo visual;
  bool redirected = false;
  std::mutex mutex;      // one capture at a time
  bool failing = false;  // the last capture failed (logged once until one succeeds again)
  SharedSegment segment;
  DamageWatch watch;  // guarded by the backend's eventsMutex_
};

// The window-system interface over one XCB connection. Thread-safe: XCB serialises the
// connection, the contexts are guarded by a mutex, each context's captures by its own.
class X11WindowSystem final : public WindowSystem {
 public:
  // `display` names the server of `connection`; change reports open a second connection to it.
  X11WindowSystem(xcb_connection_t* connection, int screenNumber, std::string display);
  ~X11WindowSystem() override;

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
  bool WaitForChange(WindowHandle window, CaptureContext context, const Rect& area,
                     std::chrono::milliseconds timeout) override;
  void Restore(WindowHandle window) override;
  void ShowMaximized(WindowHandle window) override;
  void BringToForeground(WindowHandle window) override;
  bool SendMouseMessage(WindowHandle window, MouseMessage message, std::uint32_t wParam,
                        std::uint32_t lParam) override;

 private:
  // Handles are X window ids; anything wider names no window.
  static std::optional<xcb_window_t> ToWindow(WindowHandle handle) {
    if (handle == 0 || handle > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<xcb_window_t>(handle);
  }

  xcb_atom_t InternAtom(const char* name);
  std::optional<Property> GetProperty(xcb_window_t window, xcb_atom_t atom,
                                      xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY);
  // GetProperty in two halves, so that several requests share one round trip; no request for
  // an atom that the server does not know.
  std::optional<xcb_get_property_cookie_t> RequestProperty(xcb_window_t window, xcb_atom_t atom,
                                                           xcb_atom_t type);
  std::optional<Property> PropertyReply(std::optional<xcb_get_property_cookie_t> cookie);
  std::vector<xcb_window_t> WindowListProperty(xcb_window_t window, xcb_atom_t atom);
  std::optional<std::uint32_t> WmState(xcb_window_t window);
  bool WindowManagerRunning();
  std::vector<xcb_window_t> Children(xcb_window_t window);  // topmost first
  Reply<xcb_get_window_attributes_reply_t> Attributes(xcb_window_t window);
  Reply<xcb_get_geometry_reply_t> Geometry(xcb_drawable_t drawable);
  // The window's inside origin in root coordinates.
  bool RootOrigin(xcb_window_t window, std::int32_t& x, std::int32_t& y);
  std::optional<xcb_window_t> FindClientBelow(xcb_window_t frame, int depth);
  bool IsShellWindow(xcb_window_t window);
  // Errors of requests whose replies were discarded, and events nobody selected (MappingNotify goes
  // to every client), would otherwise pile up in the connection.
  void DrainEvents();

  // Change reports (x11_damage.cpp), on a connection of their own so that no other request's
  // reply reads their events: a waiter can sleep in poll() until one arrives.
  bool OpenEventConnection();  // under eventsMutex_
  // Reads every event that arrived on that connection and hands it to the contexts that watch
  // its window; the one place that reads them. Under eventsMutex_.
  void PumpEvents();
  void Dispatch(const xcb_generic_event_t& event, std::vector<CaptureState*>& touched);
  bool StartWatching(CaptureState& state);  // under eventsMutex_
  void StopWatching(CaptureState& state);   // under eventsMutex_
  bool Watched(xcb_window_t window) const;  // under eventsMutex_
  void WakePump();
  // Ends the context's reports and wakes whoever waits on it.
  void EndWatch(CaptureState& state);

  IconImage IconFromHints(xcb_window_t window);
  // What a window is like now; both replies null when it is gone.
  struct WindowFacts {
    Reply<xcb_get_geometry_reply_t> geometry;
    Reply<xcb_get_window_attributes_reply_t> attributes;
    VisualInfo visual;
  };
  WindowFacts Facts(xcb_window_t window);
  bool ReadImage(const ImageArea& area, SharedSegment* segment, WindowPixels& pixels);
  bool ReadImageShm(const ImageArea& area, SharedSegment& segment, WindowPixels& pixels);
  // Converts the area's Z-pixmap data, in the server's format for its depth, to 24-bit rows.
  bool ConvertArea(const ImageArea& area, const PixmapFormat& format, const std::uint8_t* data,
                   std::size_t size, WindowPixels& pixels);
  bool EnsureSegment(SharedSegment& segment, std::size_t size);
  void FreeSegment(SharedSegment& segment);
  bool Redirect(xcb_window_t window);
  void Unredirect(xcb_window_t window);
  bool HasOffscreenStorage(xcb_window_t window);
  std::vector<Rect> ObscuredParts(xcb_window_t window);
  bool CaptureRedirected(xcb_window_t window, CaptureState& state, WindowPixels& pixels);
  bool CaptureFromScreen(xcb_window_t window, CaptureState& state, WindowPixels& pixels);
  void AwaitRepaint(xcb_window_t window, CaptureState& state, const std::vector<Rect>& parts);
  void SendWmStateMessage(xcb_window_t window, xcb_ewmh_wm_state_action_t action, xcb_atom_t first,
                          xcb_atom_t second);
  void Sync();

  xcb_connection_t* connection_;
  xcb_screen_t* screen_ = nullptr;
  xcb_window_t root_ = 0;
  int screenNumber_ = 0;
  xcb_ewmh_connection_t ewmh_{};
  xcb_atom_t wmState_ = XCB_NONE;
  xcb_atom_t wmName_ = XCB_ATOM_WM_NAME;
  xcb_atom_t compoundText_ = XCB_NONE;
  xcb_atom_t motifHints_ = XCB_NONE;
  bool haveComposite_ = false;
  std::atomic<bool> shmUsable_{false};
  bool msbFirst_ = false;
  std::map<xcb_visualid_t, VisualInfo> visuals_;  // filled once, then only read
  VisualInfo rootVisual_;
  std::map<int, PixmapFormat> formats_;

  std::string display_;
  // Change reports: the connection that carries them (opened by the first wait), an eventfd that
  // wakes the thread sleeping in poll() on it, and the contexts by damage object. One thread at a
  // time reads the connection (pumping_); other waiters sleep on eventsChanged_.
  struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
  };
  struct FdCloser {
    void operator()(int* fd) const;
  };
  std::mutex eventsMutex_;
  std::condition_variable eventsChanged_;
  std::unique_ptr<xcb_connection_t, ConnectionCloser> events_;
  bool eventsTried_ = false;
  std::uint8_t damageEventBase_ = 0;
  std::unique_ptr<int, FdCloser> wakeFd_;
  bool pumping_ = false;
  std::map<xcb_damage_damage_t, CaptureState*> watched_;

  std::mutex contextsMutex_;
  std::map<CaptureContext, std::shared_ptr<CaptureState>> contexts_;
  CaptureContext nextContext_ = 1;
};

}  // namespace pellinor::x11
