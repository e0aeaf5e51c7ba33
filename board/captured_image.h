#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/window_system.h"

namespace pellinor {

constexpr int kBytesPerPixel = 3;
// The largest width or height of an image: an X11 window's, rounded up to a multiple of 4.
constexpr std::int32_t kMaxImageSide = 32768;

// One captured window image. The pixels are `height` rows of
// `width` pixels, top row first, 3 bytes per pixel (blue, green, red) and no padding between rows.
// Image coordinates count x from 0 at the left and y from 1 at the top, so (x, y) is pixel x of
// row y - 1; cell tables and scheme files use the same coordinates.
struct CapturedImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> pixels;

  std::size_t Stride() const { return kBytesPerPixel * static_cast<std::size_t>(width); }
  // True when (x, y) lies in the image: 0 <= x < width, 1 <= y <= height.
  bool Contains(std::int32_t x, std::int32_t y) const {
    return x >= 0 && x < width && y >= 1 && y <= height;
  }
};

// True when the image has a positive size and its buffer holds all of its pixels: the images that
// locating, recognition, learning and following read. Any other image shows nothing.
bool IsReadable(const CapturedImage& image);

// Gives `image` the size and an all-black pixel buffer; a size that is not positive or above
// kMaxImageSide on either side gives an empty image.
void AllocateImage(CapturedImage& image, std::int32_t width, std::int32_t height);

// First byte of the pixel at (x, y) in image coordinates. Defined for points inside the image only.
inline const std::uint8_t* PixelAt(const CapturedImage& image, std::int32_t x, std::int32_t y) {
  return image.pixels.data() + static_cast<std::size_t>(y - 1) * image.Stride() +
         kBytesPerPixel * static_cast<std::size_t>(x);
}
inline std::uint8_t* PixelAt(CapturedImage& image, std::int32_t x, std::int32_t y) {
  return image.pixels.data() + static_cast<std::size_t>(y - 1) * image.Stride() +
         kBytesPerPixel * static_cast<std::size_t>(x);
}

// The three bytes of a pixel as blue × 65536 + green × 256 + red: the words of scheme templates.
inline std::uint32_t PixelWord(const std::uint8_t* pixel) {
  return static_cast<std::uint32_t>(pixel[0]) << 16 | static_cast<std::uint32_t>(pixel[1]) << 8 |
         pixel[2];
}
inline std::uint32_t PixelWord(const CapturedImage& image, std::int32_t x, std::int32_t y) {
  return PixelWord(PixelAt(image, x, y));
}

// Bytes per row of a palette capture of `width` pixels of `bitCount` bits: rows are padded to a
// multiple of 4 bytes.
std::int32_t RowStride(std::int32_t width, int bitCount);

// Replaces the image's pixels with a capture of `window`; a minimised window is restored first.
// The width is the window's rounded up to a multiple of 4, the extra columns black. Always true:
// a failed capture leaves an image of the window's size that locates nothing.
bool CaptureWindowImage(WindowSystem& system, CapturedImage& image, WindowHandle window,
                        CaptureContext context);

// Makes `destination` an independent copy of `source`.
bool CopyImage(CapturedImage& destination, const CapturedImage& source);

// True when both images have the same size and the same pixels inside `area` (rows counted from 0
// at the top; the whole image when the area is empty).
bool SamePixels(const CapturedImage& a, const CapturedImage& b, const Rect& area);

// Frees the pixels; the image is then empty.
void ReleaseImage(CapturedImage& image);

}  // namespace pellinor
