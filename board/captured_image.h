#pragma once

#include <cstdint>
#include <vector>

#include "platform/window_system.h"

namespace pellinor {

struct RecognitionScheme;

// Byte offsets of the fields of the 40-byte bitmap information header.
namespace bmi {
constexpr int kSize = 0;
constexpr int kWidth = 4;
constexpr int kHeight = 8;
constexpr int kPlanes = 12;
constexpr int kBitCount = 14;
constexpr int kCompression = 16;
constexpr int kSizeImage = 20;
constexpr int kXPelsPerMeter = 24;
constexpr int kYPelsPerMeter = 28;
constexpr int kClrUsed = 32;
constexpr int kClrImportant = 36;
constexpr int kHeaderBytes = 40;
}  // namespace bmi

// One captured window image: a device-independent bitmap (information header, optional colour
// table, bottom-up rows) and the scheme it is to be read with.
struct CapturedImage {
  std::int32_t valid = 0;
  std::vector<std::uint8_t> header;  // 40-byte info header + 4 bytes per colour-table entry
  std::vector<std::uint8_t> pixels;
  const RecognitionScheme* scheme = nullptr;

  std::int32_t Width() const;
  std::int32_t Height() const;
  int BitCount() const;
  // Bytes per stored row, rounded up to a multiple of 4.
  std::int32_t Stride() const;
  // True when (x, y) lies in the image: 0 <= x < W, 1 <= y <= H.
  bool Contains(std::int32_t x, std::int32_t y) const {
    return x >= 0 && x < Width() && y >= 1 && y <= Height();
  }
};

std::uint32_t ReadLe32(const std::uint8_t* p);
void WriteLe32(std::uint8_t* p, std::uint32_t value);
std::int32_t RowStride(std::int32_t width, int bitCount);

// Fills `image` with a fresh header and pixel buffer of the given size and depth, all pixels 0.
void AllocateImage(CapturedImage& image, std::int32_t width, std::int32_t height,
                   int bitCount = 24);

// First byte of the pixel at (x, y) in image coordinates (x from 0 at the left, y from 1 at the
// top row). Defined for points inside the image only.
const std::uint8_t* PixelAt(const CapturedImage& image, std::int32_t x, std::int32_t y);
std::uint8_t* PixelAt(CapturedImage& image, std::int32_t x, std::int32_t y);

// The three stored bytes at (x, y) as b0 × 65536 + b1 × 256 + b2.
std::uint32_t PixelWord(const CapturedImage& image, std::int32_t x, std::int32_t y);

// Replaces the image's header and pixels with a capture of `window`; a minimised window is restored
// first. Always true: a failed capture leaves an image of the window's size that locates nothing.
bool CaptureWindowImage(WindowSystem& system, CapturedImage& image, WindowHandle window,
                        CaptureContext context);

// Makes `destination` an independent copy of `source`; its scheme reference is kept.
bool CopyImage(CapturedImage& destination, const CapturedImage& source);

void ReleaseImage(CapturedImage& image);

}  // namespace pellinor
