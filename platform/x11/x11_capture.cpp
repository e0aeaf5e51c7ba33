// Capture: Composite keeps a window's pixels off the screen while a context lives; MIT-SHM moves
// them without copies through the socket; plain GetImage reads the screen where neither exists.

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/log.h"
#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_pixels.h"

namespace pellinor::x11 {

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

namespace {

// Blue-green-red of a captured pixel, y counted from 0 at the top row.
std::uint32_t PixelOf(const WindowPixels& pixels, int x, int y) {
  const std::uint8_t* p = pixels.rows.data() + (std::size_t(y) * pixels.width + x) * 3;
  return std::uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
}

// True when the part holds the same pixels in both images, at the given offsets.
bool SamePart(const WindowPixels& a, const Rect& part, const WindowPixels& b, int dx, int dy) {
  for (int y = part.top; y < part.bottom; ++y)
    for (int x = part.left; x < part.right; ++x)
      if (PixelOf(a, x, y) != PixelOf(b, x + dx, y + dy)) return false;
  return true;
}

}  // namespace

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

// The capture is redirected for as long as the context lives (it is taken when a watcher
// attaches), so that every capture sees the whole window.
CaptureContext X11WindowSystem::AcquireCaptureContext(WindowHandle handle) {
  auto window = ToWindow(handle);
  if (!window) return 0;
  auto attributes = Attributes(*window);
  if (!attributes) {
    PELLINOR_LOG(Warning) << "window " << handle << ": cannot capture, it is gone";
    return 0;
  }
  auto state = std::make_shared<CaptureState>();
  state->window = *window;
  if (auto visual = visuals_.find(attributes->visual); visual != visuals_.end())
    state->visual = visual->second;
  const bool fresh = !HasOffscreenStorage(*window);
  state->redirected = Redirect(*window);
  if (!state->redirected)
    PELLINOR_LOG(Info) << "window " << handle
                       << ": no off-screen redirect, capturing what the screen shows";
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
  EndWatch(*state);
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
  return ConvertArea(area, format->second, segment.address,
                     std::min<std::size_t>(reply->size, segment.size), pixels);
}

bool X11WindowSystem::ConvertArea(const ImageArea& area, const PixmapFormat& format,
                                  const std::uint8_t* data, std::size_t size,
                                  WindowPixels& pixels) {
  x11::ZPixmapSource source{data,
                            size,
                            area.width,
                            area.height,
                            format.bitsPerPixel,
                            x11::ZPixmapStride(area.width, format.bitsPerPixel, format.scanlinePad),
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
  return ConvertArea(area, format->second, xcb_get_image_data(image.get()),
                     static_cast<std::size_t>(xcb_get_image_data_length(image.get())), pixels);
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
  auto geometry = Geometry(window);
  if (!geometry) {
    pixels = {};  // gone: its size is not known
    return false;
  }
  const int border = geometry->border_width;
  xcb_pixmap_t pixmap = xcb_generate_id(connection_);
  xcb_void_cookie_t named = xcb_composite_name_window_pixmap_checked(connection_, window, pixmap);
  const ImageArea area{.drawable = pixmap,
                       .x = border,
                       .y = border,
                       .width = geometry->width,
                       .height = geometry->height,
                       .depth = geometry->depth,
                       .visual = state.visual};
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
  const bool captured = state->redirected ? CaptureRedirected(*window, *state, pixels)
                                          : CaptureFromScreen(*window, *state, pixels);
  // A change of state is logged, not every capture of a window that stays unreadable.
  if (captured == state->failing) {
    state->failing = !captured;
    if (captured)
      PELLINOR_LOG(Info) << "window " << handle << ": captured again";
    else
      PELLINOR_LOG(Warning) << "window " << handle << ": capture failed ("
                            << (state->redirected ? "off-screen pixmap" : "screen") << ")";
  }
  return captured;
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
    const std::uint8_t* from = part.rows.data() + std::size_t(y - y0) * part.width * 3;
    std::uint8_t* to = pixels.rows.data() + (std::size_t(y) * pixels.width + x0) * 3;
    std::memcpy(to, from, std::size_t(x1 - x0) * 3);
  }
  return true;
}

}  // namespace pellinor::x11
