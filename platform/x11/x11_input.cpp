// Window control and clicks: restore, maximise and raise through the window manager when one
// runs (as it would on its own otherwise), and mouse clicks as synthetic events.

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>

#include "platform/x11/x11_backend.h"

namespace pellinor::x11 {

namespace {

// EnterNotify's same-screen and focus flags (xcb names neither).
constexpr std::uint8_t kSameScreenAndFocus = 0x3;

}  // namespace

void X11WindowSystem::SendWmStateMessage(xcb_window_t window, xcb_ewmh_wm_state_action_t action,
                                         xcb_atom_t first, xcb_atom_t second) {
  xcb_ewmh_request_change_wm_state(&ewmh_, screenNumber_, window, action, first, second,
                                   XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
}

void X11WindowSystem::Restore(WindowHandle handle) {
  auto window = ToWindow(handle);
  if (!window || !IsWindow(handle)) return;
  if (IsMinimized(handle)) {
    // ICCCM: mapping an iconic window asks for its normal state.
    xcb_map_window(connection_, *window);
    if (WindowManagerRunning())
      SendWmStateMessage(*window, XCB_EWMH_WM_STATE_REMOVE, ewmh_._NET_WM_STATE_HIDDEN, 0);
  } else if (WindowManagerRunning()) {
    SendWmStateMessage(*window, XCB_EWMH_WM_STATE_REMOVE, ewmh_._NET_WM_STATE_MAXIMIZED_VERT,
                       ewmh_._NET_WM_STATE_MAXIMIZED_HORZ);
  }
  Sync();
}

void X11WindowSystem::ShowMaximized(WindowHandle handle) {
  auto window = ToWindow(handle);
  if (!window || !IsWindow(handle)) return;
  if (IsMinimized(handle)) xcb_map_window(connection_, *window);
  if (WindowManagerRunning()) {
    SendWmStateMessage(*window, XCB_EWMH_WM_STATE_ADD, ewmh_._NET_WM_STATE_MAXIMIZED_VERT,
                       ewmh_._NET_WM_STATE_MAXIMIZED_HORZ);
    Sync();
    return;
  }
  // No window manager: do what one would, fill the screen within the program's size limits.
  auto geometry = Geometry(*window);
  if (!geometry) return;
  std::int32_t width = screen_->width_in_pixels - 2 * geometry->border_width;
  std::int32_t height = screen_->height_in_pixels - 2 * geometry->border_width;
  xcb_size_hints_t hints{};
  if (xcb_icccm_get_wm_normal_hints_reply(
          connection_, xcb_icccm_get_wm_normal_hints(connection_, *window), &hints, nullptr) &&
      (hints.flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE)) {
    if (hints.max_width > 0) width = std::min(width, hints.max_width);
    if (hints.max_height > 0) height = std::min(height, hints.max_height);
  }
  const std::uint32_t values[] = {0, 0, static_cast<std::uint32_t>(std::max(1, width)),
                                  static_cast<std::uint32_t>(std::max(1, height)),
                                  XCB_STACK_MODE_ABOVE};
  xcb_configure_window(connection_, *window,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                           XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                       values);
  Sync();
}

void X11WindowSystem::BringToForeground(WindowHandle handle) {
  auto window = ToWindow(handle);
  if (!window || !IsWindow(handle)) return;
  if (WindowManagerRunning()) {
    // Source "pager": the window manager obeys it as a user's request.
    xcb_ewmh_request_change_active_window(&ewmh_, screenNumber_, *window,
                                          XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME,
                                          XCB_NONE);
    Sync();
    return;
  }
  const std::uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(connection_, *window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  auto attributes = Attributes(*window);
  if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
    xcb_void_cookie_t cookie = xcb_set_input_focus_checked(
        connection_, XCB_INPUT_FOCUS_POINTER_ROOT, *window, XCB_CURRENT_TIME);
    xcb_discard_reply(connection_, cookie.sequence);
  }
  Sync();
}

// The press and release travel as a real click would: to the deepest viewable window under the
// point, then up to the first window where a client listens for them. The pointer stays where it
// is. GTK programs only take a click while they believe the pointer is inside, so the press is
// preceded by an EnterNotify.
bool X11WindowSystem::SendMouseMessage(WindowHandle handle, MouseMessage message, std::uint32_t,
                                       std::uint32_t lParam) {
  DrainEvents();
  auto window = ToWindow(handle);
  if (!window) return false;
  const auto x = static_cast<std::int16_t>(lParam & 0xFFFF);
  const auto y = static_cast<std::int16_t>(lParam >> 16);
  std::int32_t rootX, rootY;
  if (!RootOrigin(*window, rootX, rootY)) return false;
  rootX += x;
  rootY += y;

  // The path from the window down to the deepest viewable descendant containing the point.
  std::vector<xcb_window_t> path{*window};
  for (bool descended = true; descended;) {
    descended = false;
    for (xcb_window_t child : Children(path.back())) {
      auto attributes = Attributes(child);
      if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
      Rect rect;
      if (!GetWindowRect(child, rect)) continue;
      if (rootX >= rect.left && rootX < rect.right && rootY >= rect.top && rootY < rect.bottom) {
        path.push_back(child);
        descended = true;
        break;
      }
    }
  }

  const bool press = message == MouseMessage::LeftButtonDown;
  const std::uint32_t mask = press ? XCB_EVENT_MASK_BUTTON_PRESS : XCB_EVENT_MASK_BUTTON_RELEASE;
  std::size_t target = path.size() - 1;
  bool listened = false;
  for (;; --target) {
    auto attributes = Attributes(path[target]);
    if (!attributes) return false;
    if (attributes->all_event_masks & mask) {
      listened = true;
      break;
    }
    if ((attributes->do_not_propagate_mask & mask) || target == 0) {
      target = path.size() - 1;  // nobody listens: hand it to the window's creator
      break;
    }
  }
  const xcb_window_t to = path[target];
  const xcb_window_t child = target + 1 < path.size() ? path[target + 1] : XCB_NONE;
  std::int32_t toX, toY;
  if (!RootOrigin(to, toX, toY)) return false;

  if (press) {
    xcb_enter_notify_event_t enter{};
    enter.response_type = XCB_ENTER_NOTIFY;
    enter.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
    enter.time = XCB_CURRENT_TIME;
    enter.root = root_;
    enter.event = to;
    enter.child = child;
    enter.root_x = static_cast<std::int16_t>(rootX);
    enter.root_y = static_cast<std::int16_t>(rootY);
    enter.event_x = static_cast<std::int16_t>(rootX - toX);
    enter.event_y = static_cast<std::int16_t>(rootY - toY);
    enter.mode = XCB_NOTIFY_MODE_NORMAL;
    enter.same_screen_focus = kSameScreenAndFocus;
    xcb_void_cookie_t cookie = xcb_send_event_checked(
        connection_, 0, to, XCB_EVENT_MASK_ENTER_WINDOW, reinterpret_cast<const char*>(&enter));
    xcb_discard_reply(connection_, cookie.sequence);
  }

  xcb_button_press_event_t event{};
  event.response_type = press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
  event.detail = 1;
  event.time = XCB_CURRENT_TIME;
  event.root = root_;
  event.event = to;
  event.child = child;
  event.root_x = static_cast<std::int16_t>(rootX);
  event.root_y = static_cast<std::int16_t>(rootY);
  event.event_x = static_cast<std::int16_t>(rootX - toX);
  event.event_y = static_cast<std::int16_t>(rootY - toY);
  event.state = press ? 0 : XCB_BUTTON_MASK_1;
  event.same_screen = 1;
  xcb_void_cookie_t cookie = xcb_send_event_checked(connection_, 0, to, listened ? mask : 0,
                                                    reinterpret_cast<const char*>(&event));
  Reply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
  return error == nullptr;
}

}  // namespace pellinor::x11
