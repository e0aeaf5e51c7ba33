#include "platform/x11/x11_window_system.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/x11/x11_pixels.h"

namespace pellinor {

namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// WM_STATE values (ICCCM 4.1.3.1).
constexpr std::uint32_t kWithdrawnState = 0;
constexpr std::uint32_t kIconicState = 3;

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr std::uint32_t kMotifHasFunctions = 1 << 0;
constexpr std::uint32_t kMotifHasDecorations = 1 << 1;
constexpr std::uint32_t kMotifFunctionAll = 1 << 0;
constexpr std::uint32_t kMotifFunctionMaximize = 1 << 4;
constexpr std::uint32_t kMotifDecorationAll = 1 << 0;
constexpr std::uint32_t kMotifDecorationMaximize = 1 << 6;

// EnterNotify fields: detail NotifyNonlinear, mode NotifyNormal, same screen and focus flags.
constexpr std::uint8_t kNotifyNonlinear = 3;
constexpr std::uint8_t kNotifyNormal = 0;
constexpr std::uint8_t kSameScreenAndFocus = 0x3;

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

// What one capture context holds: the window it was taken for, whether this connection redirected
// it off-screen, and a shared-memory segment for its captures.
struct CaptureState {
  xcb_window_t window = 0;
  bool redirected = false;
  std::mutex mutex;  // one capture at a time
  SharedSegment segment;
};

class X11WindowSystem final : public WindowSystem {
 public:
  X11WindowSystem(xcb_connection_t* connection, int screenNumber);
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
  std::vector<xcb_window_t> WindowListProperty(xcb_window_t window, xcb_atom_t atom);
  bool HasAtom(xcb_window_t window, xcb_atom_t property, xcb_atom_t value);
  std::optional<std::uint32_t> WmState(xcb_window_t window);
  bool WindowManagerRunning();
  std::vector<xcb_window_t> Children(xcb_window_t window);  // topmost first
  Reply<xcb_get_window_attributes_reply_t> Attributes(xcb_window_t window);
  Reply<xcb_get_geometry_reply_t> Geometry(xcb_drawable_t drawable);
  // The window's inside origin in root coordinates.
  bool RootOrigin(xcb_window_t window, std::int32_t& x, std::int32_t& y);
  std::optional<xcb_window_t> FindClientBelow(xcb_window_t frame, int depth);
  bool IsShellWindow(xcb_window_t window);
  void DrainEvents();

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

  std::mutex contextsMutex_;
  std::map<CaptureContext, std::shared_ptr<CaptureState>> contexts_;
  CaptureContext nextContext_ = 1;
};

X11WindowSystem::X11WindowSystem(xcb_connection_t* connection, int screenNumber)
    : connection_(connection), screenNumber_(screenNumber) {
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  msbFirst_ = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    formats_[f.data->depth] = {f.data->bits_per_pixel, f.data->scanline_pad};
  int index = 0;
  for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s), ++index) {
    if (index == screenNumber) screen_ = s.data;
    for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
        visuals_[v.data->visual_id] = {v.data->_class, v.data->red_mask, v.data->green_mask,
                                       v.data->blue_mask};
  }
  if (screen_ == nullptr) screen_ = xcb_setup_roots_iterator(setup).data;
  root_ = screen_->root;
  if (auto visual = visuals_.find(screen_->root_visual); visual != visuals_.end())
    rootVisual_ = visual->second;

  xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection_, &ewmh_);
  xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr);
  wmState_ = InternAtom("WM_STATE");
  compoundText_ = InternAtom("COMPOUND_TEXT");
  motifHints_ = InternAtom("_MOTIF_WM_HINTS");

  if (xcb_get_extension_data(connection_, &xcb_composite_id)->present) {
    Reply<xcb_composite_query_version_reply_t> version(xcb_composite_query_version_reply(
        connection_, xcb_composite_query_version(connection_, 0, 4), nullptr));
    haveComposite_ = version && (version->major_version > 0 || version->minor_version >= 2);
  }
  if (xcb_get_extension_data(connection_, &xcb_shm_id)->present) {
    Reply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(connection_, xcb_shm_query_version(connection_), nullptr));
    shmUsable_ = version != nullptr;
  }
}

X11WindowSystem::~X11WindowSystem() {
  {
    std::lock_guard lock(contextsMutex_);
    for (auto& [id, state] : contexts_) {
      if (state->redirected) Unredirect(state->window);
      FreeSegment(state->segment);
    }
    contexts_.clear();
  }
  xcb_ewmh_connection_wipe(&ewmh_);
  xcb_disconnect(connection_);
}

xcb_atom_t X11WindowSystem::InternAtom(const char* name) {
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr));
  return reply ? reply->atom : XCB_NONE;
}

std::optional<Property> X11WindowSystem::GetProperty(xcb_window_t window, xcb_atom_t atom,
                                                     xcb_atom_t type) {
  if (atom == XCB_NONE) return std::nullopt;
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, atom, type, 0, kMaxPropertyWords),
      nullptr));
  if (!reply || reply->type == XCB_NONE) return std::nullopt;
  Property property;
  property.type = reply->type;
  property.format = reply->format;
  const auto* value = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
  int length = xcb_get_property_value_length(reply.get());
  if (length > 0) property.bytes.assign(value, value + length);
  return property;
}

std::vector<xcb_window_t> X11WindowSystem::WindowListProperty(xcb_window_t window,
                                                              xcb_atom_t atom) {
  std::vector<xcb_window_t> windows;
  auto property = GetProperty(window, atom, XCB_ATOM_WINDOW);
  if (!property) return windows;
  for (std::size_t i = 0; i < property->WordCount(); ++i) windows.push_back(property->Word(i));
  return windows;
}

bool X11WindowSystem::HasAtom(xcb_window_t window, xcb_atom_t property, xcb_atom_t value) {
  auto atoms = GetProperty(window, property, XCB_ATOM_ATOM);
  if (!atoms) return false;
  for (std::size_t i = 0; i < atoms->WordCount(); ++i)
    if (atoms->Word(i) == value) return true;
  return false;
}

std::optional<std::uint32_t> X11WindowSystem::WmState(xcb_window_t window) {
  auto state = GetProperty(window, wmState_, wmState_);
  if (!state || state->WordCount() < 1) return std::nullopt;
  return state->Word(0);
}

// A window manager that follows the EWMH names a check window on the root that names itself.
bool X11WindowSystem::WindowManagerRunning() {
  auto check = WindowListProperty(root_, ewmh_._NET_SUPPORTING_WM_CHECK);
  if (check.empty()) return false;
  auto self = WindowListProperty(check[0], ewmh_._NET_SUPPORTING_WM_CHECK);
  return !self.empty() && self[0] == check[0];
}

std::vector<xcb_window_t> X11WindowSystem::Children(xcb_window_t window) {
  std::vector<xcb_window_t> children;
  Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
  if (!tree) return children;
  const xcb_window_t* list = xcb_query_tree_children(tree.get());
  int count = xcb_query_tree_children_length(tree.get());
  children.assign(list, list + count);
  std::reverse(children.begin(), children.end());  // the server lists them bottom first
  return children;
}

Reply<xcb_get_window_attributes_reply_t> X11WindowSystem::Attributes(xcb_window_t window) {
  return Reply<xcb_get_window_attributes_reply_t>(xcb_get_window_attributes_reply(
      connection_, xcb_get_window_attributes(connection_, window), nullptr));
}

Reply<xcb_get_geometry_reply_t> X11WindowSystem::Geometry(xcb_drawable_t drawable) {
  return Reply<xcb_get_geometry_reply_t>(
      xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, drawable), nullptr));
}

bool X11WindowSystem::RootOrigin(xcb_window_t window, std::int32_t& x, std::int32_t& y) {
  Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
  if (!origin) return false;
  x = origin->dst_x;
  y = origin->dst_y;
  return true;
}

// The client window inside a window manager's frame: the first descendant with WM_STATE.
std::optional<xcb_window_t> X11WindowSystem::FindClientBelow(xcb_window_t frame, int depth) {
  if (depth == 0) return std::nullopt;
  for (xcb_window_t child : Children(frame)) {
    auto state = WmState(child);
    if (state && *state != kWithdrawnState) return child;
    if (auto client = FindClientBelow(child, depth - 1)) return client;
  }
  return std::nullopt;
}

// Desktop and dock windows belong to the desktop shell, not to a program one could follow.
bool X11WindowSystem::IsShellWindow(xcb_window_t window) {
  auto types = GetProperty(window, ewmh_._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM);
  if (!types) return false;
  for (std::size_t i = 0; i < types->WordCount(); ++i) {
    xcb_atom_t type = types->Word(i);
    if (type == ewmh_._NET_WM_WINDOW_TYPE_DESKTOP || type == ewmh_._NET_WM_WINDOW_TYPE_DOCK)
      return true;
  }
  return false;
}

// Errors of requests whose replies were discarded, and events nobody selected (MappingNotify goes
// to every client), would otherwise pile up in the connection.
void X11WindowSystem::DrainEvents() {
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
}

void X11WindowSystem::Sync() {
  Reply<xcb_get_input_focus_reply_t> focus(
      xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

std::vector<WindowHandle> X11WindowSystem::TopLevelWindows() {
  DrainEvents();
  std::vector<xcb_window_t> windows;
  if (WindowManagerRunning()) {
    windows = WindowListProperty(root_, ewmh_._NET_CLIENT_LIST_STACKING);
    if (!windows.empty()) {
      std::reverse(windows.begin(), windows.end());  // bottom first in the property
    } else {
      windows = WindowListProperty(root_, ewmh_._NET_CLIENT_LIST);
    }
  }
  if (windows.empty()) {
    // No window manager list: the clients among the root's children, or inside their frames.
    for (xcb_window_t child : Children(root_)) {
      auto attributes = Attributes(child);
      if (!attributes || attributes->override_redirect) continue;
      auto state = WmState(child);
      if (state && *state != kWithdrawnState) {
        windows.push_back(child);
      } else if (auto client = FindClientBelow(child, 3)) {
        windows.push_back(*client);
      } else if (attributes->map_state == XCB_MAP_STATE_VIEWABLE && !WindowTitle(child).empty()) {
        windows.push_back(child);
      }
    }
  }
  std::vector<WindowHandle> result;
  for (xcb_window_t window : windows)
    if (!IsShellWindow(window)) result.push_back(window);
  return result;
}

std::vector<WindowHandle> X11WindowSystem::Descendants(WindowHandle handle) {
  std::vector<WindowHandle> result;
  auto window = ToWindow(handle);
  if (!window) return result;
  // Depth first, each child before its own children.
  std::vector<xcb_window_t> pending = Children(*window);
  std::reverse(pending.begin(), pending.end());
  while (!pending.empty()) {
    xcb_window_t next = pending.back();
    pending.pop_back();
    result.push_back(next);
    std::vector<xcb_window_t> children = Children(next);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return result;
}

bool X11WindowSystem::IsWindow(WindowHandle handle) {
  auto window = ToWindow(handle);
  return window && Attributes(*window) != nullptr;
}

// Like a Windows window, a minimised window still counts as visible; a window unmapped by its
// program does not.
bool X11WindowSystem::IsVisible(WindowHandle handle) {
  auto window = ToWindow(handle);
  if (!window) return false;
  auto attributes = Attributes(*window);
  if (!attributes) return false;
  return attributes->map_state != XCB_MAP_STATE_UNMAPPED || IsMinimized(handle);
}

bool X11WindowSystem::IsEnabled(WindowHandle handle) {
  return IsWindow(handle);
}

bool X11WindowSystem::IsMinimized(WindowHandle handle) {
  auto window = ToWindow(handle);
  if (!window) return false;
  auto state = WmState(*window);
  if (state && *state == kIconicState) return true;
  return HasAtom(*window, ewmh_._NET_WM_STATE, ewmh_._NET_WM_STATE_HIDDEN);
}

bool X11WindowSystem::HasMaximizeBox(WindowHandle handle) {
  auto window = ToWindow(handle);
  if (!window || !IsWindow(handle)) return false;
  // A window manager says what it allows; otherwise the program's own hints tell.
  if (auto actions = GetProperty(*window, ewmh_._NET_WM_ALLOWED_ACTIONS, XCB_ATOM_ATOM)) {
    for (std::size_t i = 0; i < actions->WordCount(); ++i) {
      xcb_atom_t action = actions->Word(i);
      if (action == ewmh_._NET_WM_ACTION_MAXIMIZE_HORZ ||
          action == ewmh_._NET_WM_ACTION_MAXIMIZE_VERT)
        return true;
    }
    return false;
  }
  xcb_size_hints_t hints{};
  if (xcb_icccm_get_wm_normal_hints_reply(
          connection_, xcb_icccm_get_wm_normal_hints(connection_, *window), &hints, nullptr)) {
    const std::uint32_t both = XCB_ICCCM_SIZE_HINT_P_MIN_SIZE | XCB_ICCCM_SIZE_HINT_P_MAX_SIZE;
    if ((hints.flags & both) == both && hints.min_width == hints.max_width &&
        hints.min_height == hints.max_height)
      return false;
  }
  if (auto motif = GetProperty(*window, motifHints_); motif && motif->WordCount() >= 3) {
    std::uint32_t flags = motif->Word(0), functions = motif->Word(1), decorations = motif->Word(2);
    // With the "all" bit set, the other bits name what is taken away.
    auto allows = [](std::uint32_t bits, std::uint32_t all, std::uint32_t bit) {
      return (bits & all) ? !(bits & bit) : (bits & bit) != 0;
    };
    if ((flags & kMotifHasFunctions) &&
        !allows(functions, kMotifFunctionAll, kMotifFunctionMaximize))
      return false;
    if ((flags & kMotifHasDecorations) &&
        !allows(decorations, kMotifDecorationAll, kMotifDecorationMaximize))
      return false;
  }
  return true;
}

// The window's inside area in root coordinates: what a capture delivers. A window manager's frame
// is not part of it; it is not the program's drawing.
bool X11WindowSystem::GetWindowRect(WindowHandle handle, Rect& rect) {
  auto window = ToWindow(handle);
  if (!window) return false;
  auto geometry = Geometry(*window);
  std::int32_t x, y;
  if (!geometry || !RootOrigin(*window, x, y)) return false;
  rect = {x, y, x + geometry->width, y + geometry->height};
  return true;
}

bool X11WindowSystem::GetClientSize(WindowHandle handle, int& width, int& height) {
  auto window = ToWindow(handle);
  if (!window) return false;
  auto geometry = Geometry(*window);
  if (!geometry) return false;
  width = geometry->width;
  height = geometry->height;
  return true;
}

std::string X11WindowSystem::WindowTitle(WindowHandle handle) {
  auto window = ToWindow(handle);
  if (!window) return {};
  if (auto name = GetProperty(*window, ewmh_._NET_WM_NAME, ewmh_.UTF8_STRING);
      name && name->format == 8 && !name->bytes.empty())
    return x11::Utf8FromUtf8String(name->Text());
  auto name = GetProperty(*window, wmName_);
  if (!name || name->format != 8) return {};
  if (name->type == ewmh_.UTF8_STRING) return x11::Utf8FromUtf8String(name->Text());
  if (name->type == compoundText_) return x11::Utf8FromCompoundText(name->Text());
  return x11::Utf8FromLatin1(name->Text());
}

// The class half of WM_CLASS ("instance\0class\0").
std::string X11WindowSystem::WindowClass(WindowHandle handle) {
  auto window = ToWindow(handle);
  if (!window) return {};
  auto property = GetProperty(*window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
  if (!property || property->format != 8) return {};
  std::string_view text = property->Text();
  std::size_t end = text.find('\0');
  if (end == std::string_view::npos) return {};
  return x11::Utf8FromLatin1(text.substr(end + 1));
}

std::int64_t X11WindowSystem::WindowProcessId(WindowHandle handle) {
  auto window = ToWindow(handle);
  if (!window) return 0;
  auto pid = GetProperty(*window, ewmh_._NET_WM_PID, XCB_ATOM_CARDINAL);
  return pid && pid->WordCount() >= 1 ? pid->Word(0) : 0;
}

IconImage X11WindowSystem::WindowIcon(WindowHandle handle) {
  auto window = ToWindow(handle);
  if (!window) return {};
  if (auto icon = GetProperty(*window, ewmh_._NET_WM_ICON, XCB_ATOM_CARDINAL)) {
    std::vector<std::uint32_t> words(icon->WordCount());
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = icon->Word(i);
    IconImage image = x11::PickNetWmIcon(words.data(), words.size(), 16);
    if (image.width > 0) return image;
  }
  return IconFromHints(*window);
}

// The icon pixmap (and mask) of WM_HINTS, as older toolkits set it.
IconImage X11WindowSystem::IconFromHints(xcb_window_t window) {
  IconImage icon;
  xcb_icccm_wm_hints_t hints{};
  if (!xcb_icccm_get_wm_hints_reply(connection_, xcb_icccm_get_wm_hints(connection_, window),
                                    &hints, nullptr) ||
      !(hints.flags & XCB_ICCCM_WM_HINT_ICON_PIXMAP) || hints.icon_pixmap == XCB_NONE)
    return icon;
  auto geometry = Geometry(hints.icon_pixmap);
  if (!geometry || geometry->width == 0 || geometry->width > 1024 || geometry->height == 0 ||
      geometry->height > 1024)
    return icon;
  const int width = geometry->width, height = geometry->height;
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  const bool lsbBits = setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_LSB_FIRST;

  // One plane of a depth-1 pixmap as 0/1 per pixel.
  auto readBitmap = [&](xcb_pixmap_t pixmap, std::vector<std::uint8_t>& bits) {
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_XY_PIXMAP, pixmap, 0, 0, width, height, 1),
        nullptr));
    if (!image) return false;
    std::size_t stride = x11::ZPixmapStride(width, 1, setup->bitmap_format_scanline_pad);
    const std::uint8_t* data = xcb_get_image_data(image.get());
    if (static_cast<std::size_t>(xcb_get_image_data_length(image.get())) < stride * height)
      return false;
    bits.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        std::uint8_t byte = data[stride * y + x / 8];
        bits[y * width + x] = (byte >> (lsbBits ? x % 8 : 7 - x % 8)) & 1;
      }
    return true;
  };

  std::vector<std::uint32_t> argb(static_cast<std::size_t>(width) * height);
  if (geometry->depth == 1) {
    std::vector<std::uint8_t> bits;
    if (!readBitmap(hints.icon_pixmap, bits)) return icon;
    for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = bits[i] ? 0xFF000000 : 0xFFFFFFFF;
  } else {
    if (geometry->depth != screen_->root_depth) return icon;
    WindowPixels pixels;
    ImageArea area{hints.icon_pixmap, 0, 0, width, height, screen_->root_depth, rootVisual_};
    if (!ReadImage(area, nullptr, pixels)) return icon;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p =
            pixels.rows.data() + (std::size_t(height - 1 - y) * pixels.width + x) * 3;
        argb[y * width + x] = 0xFF000000u | p[2] << 16 | p[1] << 8 | p[0];
      }
  }
  if ((hints.flags & XCB_ICCCM_WM_HINT_ICON_MASK) && hints.icon_mask != XCB_NONE) {
    std::vector<std::uint8_t> mask;
    if (readBitmap(hints.icon_mask, mask))
      for (std::size_t i = 0; i < argb.size(); ++i)
        if (!mask[i]) argb[i] = 0;
  }
  icon.width = width;
  icon.height = height;
  icon.argb = std::move(argb);
  return icon;
}

bool X11WindowSystem::Redirect(xcb_window_t window) {
  if (!haveComposite_) return false;
  xcb_void_cookie_t cookie =
      xcb_composite_redirect_window_checked(connection_, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  Reply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
  return error == nullptr;
}

void X11WindowSystem::Unredirect(xcb_window_t window) {
  xcb_void_cookie_t cookie = xcb_composite_unredirect_window_checked(
      connection_, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  xcb_discard_reply(connection_, cookie.sequence);
  xcb_flush(connection_);
}

// True when the window already has off-screen storage (a compositing manager's, or ours).
bool X11WindowSystem::HasOffscreenStorage(xcb_window_t window) {
  if (!haveComposite_) return false;
  xcb_pixmap_t pixmap = xcb_generate_id(connection_);
  Reply<xcb_generic_error_t> error(xcb_request_check(
      connection_, xcb_composite_name_window_pixmap_checked(connection_, window, pixmap)));
  if (error) return false;
  xcb_void_cookie_t freed = xcb_free_pixmap_checked(connection_, pixmap);
  xcb_discard_reply(connection_, freed.sequence);
  return true;
}

// The parts of the window, in its own coordinates, that are off the screen or under another
// top-level window.
std::vector<Rect> X11WindowSystem::ObscuredParts(xcb_window_t window) {
  std::vector<Rect> parts;
  Rect rect;
  if (!GetWindowRect(window, rect)) return parts;
  auto add = [&](Rect cover) {
    Rect part{std::max(cover.left, rect.left) - rect.left, std::max(cover.top, rect.top) - rect.top,
              std::min(cover.right, rect.right) - rect.left,
              std::min(cover.bottom, rect.bottom) - rect.top};
    if (part.left < part.right && part.top < part.bottom) parts.push_back(part);
  };
  const int screenWidth = screen_->width_in_pixels, screenHeight = screen_->height_in_pixels;
  add({rect.left, rect.top, 0, rect.bottom});
  add({screenWidth, rect.top, rect.right, rect.bottom});
  add({rect.left, rect.top, rect.right, 0});
  add({rect.left, screenHeight, rect.right, rect.bottom});
  // The window's own top-level ancestor (or frame) among the root's children.
  xcb_window_t top = window;
  for (;;) {
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, top), nullptr));
    if (!tree) return parts;
    if (tree->parent == tree->root || tree->parent == XCB_NONE) break;
    top = tree->parent;
  }
  for (xcb_window_t sibling : Children(root_)) {
    if (sibling == top) break;
    auto attributes = Attributes(sibling);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
        attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
      continue;
    auto geometry = Geometry(sibling);
    if (!geometry) continue;
    const int extent = 2 * geometry->border_width;
    add({geometry->x, geometry->y, geometry->x + geometry->width + extent,
         geometry->y + geometry->height + extent});
  }
  return parts;
}

// Blue-green-red of a captured pixel, y counted from the top row.
std::uint32_t PixelOf(const WindowPixels& pixels, int x, int y) {
  const std::uint8_t* p =
      pixels.rows.data() + (std::size_t(pixels.height - 1 - y) * pixels.width + x) * 3;
  return std::uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
}

// True when the part holds the same pixels in both images, at the given offsets.
bool SamePart(const WindowPixels& a, const Rect& part, const WindowPixels& b, int dx, int dy) {
  for (int y = part.top; y < part.bottom; ++y)
    for (int x = part.left; x < part.right; ++x)
      if (PixelOf(a, x, y) != PixelOf(b, x + dx, y + dy)) return false;
  return true;
}

// Fresh off-screen storage starts, where the window could not be seen, with its background or
// with a copy of what covered it; the program repaints those parts on the exposure that follows,
// usually within 100 ms but possibly before the first look. So the parts that still look stale
// (of one colour, or equal to the screen there) are watched until each has changed, for at most a
// second, and a moment longer for the rest of the repaint.
void X11WindowSystem::AwaitRepaint(xcb_window_t window, CaptureState& state,
                                   const std::vector<Rect>& parts) {
  using namespace std::chrono_literals;
  WindowPixels first, next;
  Rect rect;
  if (!GetWindowRect(window, rect) || !CaptureRedirected(window, state, first)) return;
  auto uniform = [&](const Rect& part) {
    const std::uint32_t colour = PixelOf(first, part.left, part.top);
    for (int y = part.top; y < part.bottom; ++y)
      for (int x = part.left; x < part.right; ++x)
        if (PixelOf(first, x, y) != colour) return false;
    return true;
  };
  auto likeScreen = [&](const Rect& part) {
    Rect onScreen{std::max(part.left, -rect.left), std::max(part.top, -rect.top),
                  std::min(part.right, screen_->width_in_pixels - rect.left),
                  std::min(part.bottom, screen_->height_in_pixels - rect.top)};
    if (onScreen.left >= onScreen.right || onScreen.top >= onScreen.bottom) return false;
    WindowPixels screen;
    ImageArea area{root_,
                   rect.left + onScreen.left,
                   rect.top + onScreen.top,
                   onScreen.right - onScreen.left,
                   onScreen.bottom - onScreen.top,
                   screen_->root_depth,
                   rootVisual_};
    if (!ReadImage(area, nullptr, screen)) return false;
    return SamePart(first, onScreen, screen, -onScreen.left, -onScreen.top);
  };
  std::vector<Rect> stale;
  for (const Rect& part : parts)
    if (uniform(part) || likeScreen(part)) stale.push_back(part);
  const auto deadline = std::chrono::steady_clock::now() + 1s;
  while (!stale.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
    if (!CaptureRedirected(window, state, next)) return;
    std::erase_if(stale, [&](const Rect& part) { return !SamePart(first, part, next, 0, 0); });
    if (stale.empty()) std::this_thread::sleep_for(30ms);
  }
}

// The capture is redirected for as long as the context lives (the spec'd device context is
// taken when a watcher attaches), so that every capture sees the whole window.
CaptureContext X11WindowSystem::AcquireCaptureContext(WindowHandle handle) {
  auto window = ToWindow(handle);
  if (!window) return 0;
  auto attributes = Attributes(*window);
  if (!attributes) return 0;
  auto state = std::make_shared<CaptureState>();
  state->window = *window;
  const bool fresh = !HasOffscreenStorage(*window);
  state->redirected = Redirect(*window);
  if (state->redirected && fresh && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
    std::vector<Rect> parts = ObscuredParts(*window);
    std::lock_guard lock(state->mutex);
    if (!parts.empty()) AwaitRepaint(*window, *state, parts);
  }
  std::lock_guard lock(contextsMutex_);
  CaptureContext id = nextContext_++;
  contexts_[id] = state;
  return id;
}

void X11WindowSystem::ReleaseCaptureContext(WindowHandle, CaptureContext context) {
  std::shared_ptr<CaptureState> state;
  {
    std::lock_guard lock(contextsMutex_);
    auto it = contexts_.find(context);
    if (it == contexts_.end()) return;
    state = it->second;
    contexts_.erase(it);
  }
  std::lock_guard lock(state->mutex);
  if (state->redirected) Unredirect(state->window);
  FreeSegment(state->segment);
}

bool X11WindowSystem::EnsureSegment(SharedSegment& segment, std::size_t size) {
  if (segment.address != nullptr && segment.size >= size) return true;
  FreeSegment(segment);
  if (!shmUsable_) return false;
  int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* address = shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  xcb_shm_seg_t seg = xcb_generate_id(connection_);
  Reply<xcb_generic_error_t> error(
      xcb_request_check(connection_, xcb_shm_attach_checked(connection_, seg, id, 0)));
  // Once both sides are attached the segment may be marked for removal: it then goes away with
  // the last detach, also when a process dies.
  shmctl(id, IPC_RMID, nullptr);
  if (error) {
    shmdt(address);
    shmUsable_ = false;  // a server on another machine, or one that refuses shared memory
    return false;
  }
  segment = {seg, static_cast<std::uint8_t*>(address), size};
  return true;
}

void X11WindowSystem::FreeSegment(SharedSegment& segment) {
  if (segment.address == nullptr) return;
  xcb_void_cookie_t cookie = xcb_shm_detach_checked(connection_, segment.id);
  xcb_discard_reply(connection_, cookie.sequence);
  Sync();  // the server lets go of the memory before it is unmapped here
  shmdt(segment.address);
  segment = {};
}

bool X11WindowSystem::ReadImageShm(const ImageArea& area, SharedSegment& segment,
                                   WindowPixels& pixels) {
  auto format = formats_.find(area.depth);
  if (format == formats_.end()) return false;
  const std::size_t stride =
      x11::ZPixmapStride(area.width, format->second.bitsPerPixel, format->second.scanlinePad);
  if (!EnsureSegment(segment, stride * area.height)) return false;
  Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
      connection_,
      xcb_shm_get_image(connection_, area.drawable, area.x, area.y, area.width, area.height, ~0u,
                        XCB_IMAGE_FORMAT_Z_PIXMAP, segment.id, 0),
      nullptr));
  if (!reply || reply->depth != area.depth) return false;
  x11::ZPixmapSource source{segment.address,
                            std::min<std::size_t>(reply->size, segment.size),
                            area.width,
                            area.height,
                            format->second.bitsPerPixel,
                            stride,
                            msbFirst_,
                            area.visual.redMask,
                            area.visual.greenMask,
                            area.visual.blueMask};
  return x11::ConvertZPixmap(source, pixels);
}

// Reads an area as 24-bit rows, through shared memory when a segment is given and the server
// allows it. Only true-colour visuals are read.
bool X11WindowSystem::ReadImage(const ImageArea& area, SharedSegment* segment,
                                WindowPixels& pixels) {
  if (area.visual.visualClass != XCB_VISUAL_CLASS_TRUE_COLOR &&
      area.visual.visualClass != XCB_VISUAL_CLASS_DIRECT_COLOR) {
    x11::ClearPixels(pixels, area.width, area.height);
    return false;
  }
  if (segment != nullptr && shmUsable_ && ReadImageShm(area, *segment, pixels)) return true;
  Reply<xcb_get_image_reply_t> image(
      xcb_get_image_reply(connection_,
                          xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, area.drawable,
                                        area.x, area.y, area.width, area.height, ~0u),
                          nullptr));
  auto format = image ? formats_.find(image->depth) : formats_.end();
  if (format == formats_.end()) {
    x11::ClearPixels(pixels, area.width, area.height);
    return false;
  }
  x11::ZPixmapSource source{
      xcb_get_image_data(image.get()),
      static_cast<std::size_t>(xcb_get_image_data_length(image.get())),
      area.width,
      area.height,
      format->second.bitsPerPixel,
      x11::ZPixmapStride(area.width, format->second.bitsPerPixel, format->second.scanlinePad),
      msbFirst_,
      area.visual.redMask,
      area.visual.greenMask,
      area.visual.blueMask};
  return x11::ConvertZPixmap(source, pixels);
}

X11WindowSystem::WindowFacts X11WindowSystem::Facts(xcb_window_t window) {
  xcb_get_geometry_cookie_t geometry = xcb_get_geometry(connection_, window);
  xcb_get_window_attributes_cookie_t attributes = xcb_get_window_attributes(connection_, window);
  WindowFacts facts;
  facts.geometry.reset(xcb_get_geometry_reply(connection_, geometry, nullptr));
  facts.attributes.reset(xcb_get_window_attributes_reply(connection_, attributes, nullptr));
  if (facts.attributes) {
    auto visual = visuals_.find(facts.attributes->visual);
    if (visual != visuals_.end()) facts.visual = visual->second;
  }
  return facts;
}

// Reads the window's off-screen pixmap, which holds the whole window (border included) also where
// it is covered or off the screen. The pixmap is named, read and freed in one round trip; a window
// that cannot be named (unmapped, gone) makes the read fail.
bool X11WindowSystem::CaptureRedirected(xcb_window_t window, CaptureState& state,
                                        WindowPixels& pixels) {
  WindowFacts facts = Facts(window);
  if (!facts.geometry || !facts.attributes) {
    pixels = {};  // gone: its size is not known
    return false;
  }
  const int border = facts.geometry->border_width;
  xcb_pixmap_t pixmap = xcb_generate_id(connection_);
  xcb_void_cookie_t named = xcb_composite_name_window_pixmap_checked(connection_, window, pixmap);
  ImageArea area{pixmap,
                 border,
                 border,
                 facts.geometry->width,
                 facts.geometry->height,
                 facts.geometry->depth,
                 facts.visual};
  bool captured = ReadImage(area, &state.segment, pixels);
  xcb_void_cookie_t freed = xcb_free_pixmap_checked(connection_, pixmap);
  xcb_discard_reply(connection_, named.sequence);
  xcb_discard_reply(connection_, freed.sequence);
  return captured;
}

bool X11WindowSystem::CaptureWindow(WindowHandle handle, CaptureContext context,
                                    WindowPixels& pixels) {
  DrainEvents();
  auto window = ToWindow(handle);
  if (!window) {
    pixels = {};
    return false;
  }
  std::shared_ptr<CaptureState> state;
  {
    std::lock_guard lock(contextsMutex_);
    auto it = contexts_.find(context);
    if (it != contexts_.end() && it->second->window == *window) state = it->second;
  }
  if (!state) {
    // A capture without a context of its own: take one for this capture only.
    CaptureContext temporary = AcquireCaptureContext(handle);
    if (temporary == 0) {
      pixels = {};
      return false;
    }
    bool captured = CaptureWindow(handle, temporary, pixels);
    ReleaseCaptureContext(handle, temporary);
    return captured;
  }

  std::lock_guard lock(state->mutex);
  if (state->redirected) return CaptureRedirected(*window, *state, pixels);
  return CaptureFromScreen(*window, *state, pixels);
}

// Without Composite only what is on the screen can be read: the part of the window inside the
// screen, covered parts as whatever covers them.
bool X11WindowSystem::CaptureFromScreen(xcb_window_t window, CaptureState& state,
                                        WindowPixels& pixels) {
  WindowFacts facts = Facts(window);
  if (!facts.geometry || !facts.attributes) {
    pixels = {};  // gone: its size is not known
    return false;
  }
  const int width = facts.geometry->width, height = facts.geometry->height;
  x11::ClearPixels(pixels, width, height);
  if (facts.attributes->map_state != XCB_MAP_STATE_VIEWABLE) return false;
  std::int32_t left, top;
  if (!RootOrigin(window, left, top)) return false;
  const int x0 = std::max(0, -left), y0 = std::max(0, -top);
  const int x1 = std::min(width, screen_->width_in_pixels - left);
  const int y1 = std::min(height, screen_->height_in_pixels - top);
  if (x0 >= x1 || y0 >= y1) return false;
  WindowPixels part;
  ImageArea area{window, x0, y0, x1 - x0, y1 - y0, facts.geometry->depth, facts.visual};
  if (!ReadImage(area, &state.segment, part)) return false;
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* from = part.rows.data() + std::size_t(y1 - 1 - y) * part.width * 3;
    std::uint8_t* to = pixels.rows.data() + (std::size_t(height - 1 - y) * pixels.width + x0) * 3;
    std::memcpy(to, from, std::size_t(x1 - x0) * 3);
  }
  return true;
}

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
    enter.detail = kNotifyNonlinear;
    enter.time = XCB_CURRENT_TIME;
    enter.root = root_;
    enter.event = to;
    enter.child = child;
    enter.root_x = static_cast<std::int16_t>(rootX);
    enter.root_y = static_cast<std::int16_t>(rootY);
    enter.event_x = static_cast<std::int16_t>(rootX - toX);
    enter.event_y = static_cast<std::int16_t>(rootY - toY);
    enter.mode = kNotifyNormal;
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

}  // namespace

std::unique_ptr<WindowSystem> CreateX11WindowSystem(const std::string& display,
                                                    std::string* error) {
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen);
  if (int code = xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    if (error != nullptr) {
      const char* name = display.empty() ? std::getenv("DISPLAY") : display.c_str();
      *error = "无法连接到 X 显示 \"" + std::string(name ? name : "") + "\"（错误 " +
               std::to_string(code) + "）";
    }
    return nullptr;
  }
  return std::make_unique<X11WindowSystem>(connection, screen);
}

}  // namespace pellinor
