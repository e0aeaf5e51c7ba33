// What a window system's capture delivers, into CaptureWindowImage: 24-bit rows and 1, 2, 4 and
// 8-bit palette rows of any size, short buffers, short palettes, formats no capture has, into an
// image that already holds another buffer.
// - A capture in a known format and large enough: the image has its height and its width rounded
//   up to 4, each pixel the source's (the palette entry of its index, black past the palette),
//   the added columns black.
// - Anything else: an all-black image of the window's size, or an empty one when the size is not
//   known.

#include <algorithm>
#include <cstring>

#include "board/captured_image.h"
#include "fuzz/fuzz_input.h"
#include "platform/window_system.h"

namespace {

using namespace pellinor;

// One window whose capture is the given pixels.
class CaptureSystem : public WindowSystem {
 public:
  WindowPixels delivered;
  bool hasRect = true;
  Rect rect;
  bool minimized = false;

  std::vector<WindowHandle> TopLevelWindows() override { return {1}; }
  std::vector<WindowHandle> Descendants(WindowHandle) override { return {}; }
  bool IsWindow(WindowHandle) override { return true; }
  bool IsVisible(WindowHandle) override { return true; }
  bool IsEnabled(WindowHandle) override { return true; }
  bool IsMinimized(WindowHandle) override { return minimized; }
  bool HasMaximizeBox(WindowHandle) override { return true; }
  bool GetWindowRect(WindowHandle, Rect& r) override {
    if (hasRect) r = rect;
    return hasRect;
  }
  bool GetClientSize(WindowHandle, int&, int&) override { return false; }
  std::string WindowTitle(WindowHandle) override { return {}; }
  std::string WindowClass(WindowHandle) override { return {}; }
  std::int64_t WindowProcessId(WindowHandle) override { return 0; }
  IconImage WindowIcon(WindowHandle) override { return {}; }
  CaptureContext AcquireCaptureContext(WindowHandle) override { return 1; }
  void ReleaseCaptureContext(WindowHandle, CaptureContext) override {}
  bool CaptureWindow(WindowHandle, CaptureContext, WindowPixels& pixels) override {
    // The buffer handed in is reused as a backend would: resized, then written.
    pixels.width = delivered.width;
    pixels.height = delivered.height;
    pixels.bitsPerPixel = delivered.bitsPerPixel;
    pixels.palette = delivered.palette;
    pixels.rows.assign(delivered.rows.begin(), delivered.rows.end());
    return !delivered.rows.empty();
  }
  void Restore(WindowHandle) override { minimized = false; }
  void ShowMaximized(WindowHandle) override {}
  void BringToForeground(WindowHandle) override {}
  bool SendMouseMessage(WindowHandle, MouseMessage, std::uint32_t, std::uint32_t) override {
    return true;
  }
};

std::int32_t Rounded(std::int32_t width) {
  return (width + 3) / 4 * 4;
}

bool AllBlack(const CapturedImage& image) {
  for (std::uint8_t byte : image.pixels)
    if (byte != 0) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  CaptureSystem system;
  const std::uint8_t mode = in.Byte();
  const int formats[] = {24, 24, 8, 4, 2, 1, 32, 16, 0, -8};
  WindowPixels& source = system.delivered;
  source.bitsPerPixel = formats[mode % 10];
  if (mode & 0x10) {  // any size at all
    source.width = static_cast<std::int32_t>(in.Dword());
    source.height = static_cast<std::int32_t>(in.Dword());
  } else {
    source.width = in.Range(0, 70);
    source.height = in.Range(0, 40);
  }
  system.minimized = mode & 0x20;
  system.hasRect = !(mode & 0x40);
  system.rect = {static_cast<std::int32_t>(in.Dword()), static_cast<std::int32_t>(in.Dword()),
                 static_cast<std::int32_t>(in.Dword()), static_cast<std::int32_t>(in.Dword())};
  if (system.rect.right - std::int64_t{system.rect.left} > 4096 ||
      system.rect.bottom - std::int64_t{system.rect.top} > 4096)
    system.rect = {0, 0, in.Range(-10, 90), in.Range(-10, 60)};
  for (int n = in.Range(0, 300); n > 0 && source.bitsPerPixel <= 8; --n)
    source.palette.push_back(in.Dword() & (in.Byte() & 1 ? 0xFFFFFF : 0xFFFFFFFF));
  const bool palette = source.bitsPerPixel >= 1 && source.bitsPerPixel <= 8;
  const std::int64_t stride =
      palette ? RowStride(source.width, source.bitsPerPixel) : 3 * std::int64_t{source.width};
  // The bytes the geometry asks for, capped far above any buffer made here.
  const std::int64_t needed = static_cast<std::int64_t>(std::min<unsigned __int128>(
      static_cast<unsigned __int128>(std::max<std::int64_t>(0, stride)) *
          static_cast<unsigned __int128>(std::max(0, source.height)),
      std::int64_t{1} << 40));
  const std::int64_t length =
      std::clamp<std::int64_t>(needed + in.Range(-5, 5) * (in.Byte() & 1), 0, 1 << 20);
  source.rows.resize(static_cast<std::size_t>(length));
  for (std::size_t i = 0; i < source.rows.size() && in.Left() > 0; ++i)
    source.rows[i] = in.Rest()[i % in.Left()];

  CapturedImage image;
  AllocateImage(image, in.Range(0, 30), in.Range(0, 30));  // an earlier capture's buffer
  std::fill(image.pixels.begin(), image.pixels.end(), 0x5A);
  if (!CaptureWindowImage(system, image, 1, 1)) __builtin_trap();
  if (system.minimized) __builtin_trap();  // restored before the capture

  const bool known = source.bitsPerPixel == 24 || palette;
  const bool fits = source.width > 0 && source.height > 0 && source.width <= kMaxImageSide &&
                    source.height <= kMaxImageSide;
  if (known && fits && length >= needed) {
    if (image.width != Rounded(source.width) || image.height != source.height) __builtin_trap();
    if (!IsReadable(image) || image.pixels.size() != image.Stride() * image.height)
      __builtin_trap();
    for (std::int32_t y = 0; y < image.height; ++y)
      for (std::int32_t x = 0; x < image.width; ++x) {
        std::uint32_t expected = 0;  // blue << 16 | green << 8 | red
        if (x < source.width && palette) {
          const std::size_t bit = static_cast<std::size_t>(x) * source.bitsPerPixel;
          const std::uint8_t byte = source.rows[static_cast<std::size_t>(y) * stride + bit / 8];
          const unsigned index =
              byte >> (8 - source.bitsPerPixel - bit % 8) & ((1u << source.bitsPerPixel) - 1);
          const std::uint32_t rgb = index < source.palette.size() ? source.palette[index] : 0;
          expected = (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
        } else if (x < source.width) {
          expected = PixelWord(source.rows.data() + static_cast<std::size_t>(y) * stride + 3 * x);
        }
        if (PixelWord(image, x, y + 1) != expected) __builtin_trap();
      }
    return 0;
  }
  // Nothing usable: black, the window's size when known.
  std::int32_t width = 0;
  std::int32_t height = 0;
  if (system.hasRect) {
    width = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        std::int64_t{system.rect.right} - system.rect.left, 0, kMaxImageSide));
    height = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        std::int64_t{system.rect.bottom} - system.rect.top, 0, kMaxImageSide));
    width = Rounded(width);
    if (width == 0 || height == 0) width = height = 0;
  }
  if (image.width != width || image.height != height || !AllBlack(image)) __builtin_trap();
  if (image.pixels.size() != 3 * static_cast<std::size_t>(width) * height) __builtin_trap();
  return 0;
}
