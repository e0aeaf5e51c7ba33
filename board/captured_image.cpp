#include "board/captured_image.h"

#include <algorithm>
#include <cstring>

namespace pellinor {

namespace {

constexpr int kTrueColourBits = 24;

std::uint16_t ReadLe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void WriteLe16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint32_t HeaderField(const CapturedImage& image, int offset) {
  if (image.header.size() < bmi::kHeaderBytes) return 0;
  return ReadLe32(image.header.data() + offset);
}

void FillHeader(std::vector<std::uint8_t>& header, std::int32_t width, std::int32_t height,
                int bitCount, std::uint32_t colours) {
  header.assign(bmi::kHeaderBytes + 4 * static_cast<std::size_t>(colours), 0);
  std::uint8_t* h = header.data();
  WriteLe32(h + bmi::kSize, bmi::kHeaderBytes);
  WriteLe32(h + bmi::kWidth, static_cast<std::uint32_t>(width));
  WriteLe32(h + bmi::kHeight, static_cast<std::uint32_t>(height));
  WriteLe16(h + bmi::kPlanes, 1);
  WriteLe16(h + bmi::kBitCount, static_cast<std::uint16_t>(bitCount));
  WriteLe32(h + bmi::kCompression, 0);
  WriteLe32(h + bmi::kSizeImage,
            static_cast<std::uint32_t>(RowStride(width, bitCount)) * std::max(height, 0));
  WriteLe32(h + bmi::kClrUsed, colours);
  WriteLe32(h + bmi::kClrImportant, colours);
}

// The 24-bit image of a capture, or false when the delivered buffer does not describe one.
// Rounds the width up to a multiple of 4 as a capture must; a backend that delivers an odd width
// gets black columns added rather than a lost image.
std::int32_t CaptureWidth(std::int32_t width) {
  return (width + 3) / 4 * 4;
}

bool ConvertTrueColour(const WindowPixels& source, CapturedImage& image) {
  const std::size_t sourceStride = 3 * static_cast<std::size_t>(source.width);
  if (source.rows.size() < sourceStride * source.height) return false;
  AllocateImage(image, CaptureWidth(source.width), source.height, kTrueColourBits);
  if (image.Width() == source.width) {
    std::copy_n(source.rows.begin(), sourceStride * source.height, image.pixels.begin());
    return true;
  }
  for (std::int32_t row = 0; row < source.height; ++row) {
    std::copy_n(source.rows.begin() + row * sourceStride, sourceStride,
                image.pixels.begin() + static_cast<std::size_t>(row) * image.Stride());
  }
  return true;
}

// Palette captures (8 bits or fewer) are expanded to 24 bits here, so that everything that reads
// an image sees blue, green and red bytes.
bool ConvertPalette(const WindowPixels& source, CapturedImage& image) {
  const int bits = source.bitsPerPixel;
  const std::int32_t width = source.width;
  const std::int32_t height = source.height;
  const std::int32_t sourceStride = RowStride(width, bits);
  if (source.rows.size() < static_cast<std::size_t>(sourceStride) * height) return false;
  AllocateImage(image, CaptureWidth(width), height, kTrueColourBits);
  const std::int32_t stride = image.Stride();
  const unsigned mask = (1u << bits) - 1;
  for (std::int32_t row = 0; row < height; ++row) {
    const std::uint8_t* in = source.rows.data() + static_cast<std::size_t>(row) * sourceStride;
    std::uint8_t* out = image.pixels.data() + static_cast<std::size_t>(row) * stride;
    for (std::int32_t x = 0; x < width; ++x) {
      // Indices are packed from the most significant bits of each byte, leftmost pixel first.
      const std::size_t bit = static_cast<std::size_t>(x) * bits;
      const unsigned index = (in[bit / 8] >> (8 - bits - bit % 8)) & mask;
      const std::uint32_t rgb = index < source.palette.size() ? source.palette[index] : 0;
      out[3 * x] = static_cast<std::uint8_t>(rgb);
      out[3 * x + 1] = static_cast<std::uint8_t>(rgb >> 8);
      out[3 * x + 2] = static_cast<std::uint8_t>(rgb >> 16);
    }
  }
  return true;
}

bool ConvertCapture(const WindowPixels& source, CapturedImage& image) {
  if (source.width <= 0 || source.height <= 0) return false;
  switch (source.bitsPerPixel) {
    case 24:
      return ConvertTrueColour(source, image);
    case 1:
    case 2:
    case 4:
    case 8:
      return ConvertPalette(source, image);
    default:
      return false;
  }
}

}  // namespace

std::uint32_t ReadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void WriteLe32(std::uint8_t* p, std::uint32_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
  p[2] = static_cast<std::uint8_t>(value >> 16);
  p[3] = static_cast<std::uint8_t>(value >> 24);
}

std::int32_t RowStride(std::int32_t width, int bitCount) {
  if (width <= 0 || bitCount <= 0) return 0;
  return static_cast<std::int32_t>((static_cast<std::int64_t>(bitCount) * width + 31) / 32 * 4);
}

std::int32_t CapturedImage::Width() const {
  return static_cast<std::int32_t>(HeaderField(*this, bmi::kWidth));
}

std::int32_t CapturedImage::Height() const {
  return static_cast<std::int32_t>(HeaderField(*this, bmi::kHeight));
}

int CapturedImage::BitCount() const {
  if (header.size() < bmi::kHeaderBytes) return 0;
  return ReadLe16(header.data() + bmi::kBitCount);
}

std::int32_t CapturedImage::Stride() const {
  return RowStride(Width(), BitCount());
}

void AllocateImage(CapturedImage& image, std::int32_t width, std::int32_t height, int bitCount) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  const std::uint32_t colours = bitCount <= 8 ? 1u << bitCount : 0;
  FillHeader(image.header, width, height, bitCount, colours);
  image.pixels.assign(static_cast<std::size_t>(RowStride(width, bitCount)) * height, 0);
  image.valid = 1;
}

const std::uint8_t* PixelAt(const CapturedImage& image, std::int32_t x, std::int32_t y) {
  const std::size_t row = static_cast<std::size_t>(image.Height() - y);
  const std::size_t column = image.BitCount() >= 9 ? 3 * static_cast<std::size_t>(x) : x;
  return image.pixels.data() + row * image.Stride() + column;
}

std::uint8_t* PixelAt(CapturedImage& image, std::int32_t x, std::int32_t y) {
  return const_cast<std::uint8_t*>(PixelAt(static_cast<const CapturedImage&>(image), x, y));
}

std::uint32_t PixelWord(const CapturedImage& image, std::int32_t x, std::int32_t y) {
  const std::uint8_t* p = PixelAt(image, x, y);
  // A palette image holds one byte per pixel: its last pixels have fewer than three bytes after
  // them, and the bytes past the buffer read as 0.
  const std::uint8_t* end = image.pixels.data() + image.pixels.size();
  const std::uint32_t b0 = p < end ? p[0] : 0;
  const std::uint32_t b1 = p + 1 < end ? p[1] : 0;
  const std::uint32_t b2 = p + 2 < end ? p[2] : 0;
  return b0 << 16 | b1 << 8 | b2;
}

bool CaptureWindowImage(WindowSystem& system, CapturedImage& image, WindowHandle window,
                        CaptureContext context) {
  if (system.IsMinimized(window)) system.Restore(window);
  // A failed capture still delivers a black image of the window's size when the size is known.
  WindowPixels captured;
  system.CaptureWindow(window, context, captured);
  if (!ConvertCapture(captured, image)) {
    // Nothing usable came back: an all-black image of the window's size, which locates nothing.
    Rect rect;
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (system.GetWindowRect(window, rect)) {
      width = CaptureWidth(std::max(rect.right - rect.left, 0));
      height = std::max(rect.bottom - rect.top, 0);
    }
    AllocateImage(image, width, height, kTrueColourBits);
  }
  image.valid = 1;
  return true;
}

bool CopyImage(CapturedImage& destination, const CapturedImage& source) {
  if (&destination == &source) return true;
  if (source.header.size() < bmi::kHeaderBytes) {
    destination.header = source.header;
    destination.pixels = source.pixels;
    destination.valid = 1;
    return true;
  }
  const int bitCount = source.BitCount();
  std::uint32_t colours = HeaderField(source, bmi::kClrUsed);
  if (bitCount == 1 || bitCount == 4 || bitCount == 8) colours = 1u << bitCount;
  colours = std::min<std::uint32_t>(colours, 256);

  std::vector<std::uint8_t> header(bmi::kHeaderBytes + 4 * static_cast<std::size_t>(colours), 0);
  std::copy_n(source.header.begin(), bmi::kHeaderBytes, header.begin());
  if (bitCount < 9) {
    const std::size_t tableStart = std::min<std::size_t>(
        std::max<std::uint32_t>(HeaderField(source, bmi::kSize), bmi::kHeaderBytes),
        source.header.size());
    const std::size_t available = source.header.size() - tableStart;
    std::copy_n(source.header.begin() + tableStart, std::min(available, 4 * std::size_t{colours}),
                header.begin() + bmi::kHeaderBytes);
  }
  if (ReadLe32(header.data() + bmi::kClrUsed) == 0)
    WriteLe32(header.data() + bmi::kClrUsed, colours);
  std::uint32_t sizeImage = ReadLe32(header.data() + bmi::kSizeImage);
  if (sizeImage == 0) {
    sizeImage = static_cast<std::uint32_t>(RowStride(source.Width(), bitCount)) *
                static_cast<std::uint32_t>(std::max(source.Height(), 0));
    WriteLe32(header.data() + bmi::kSizeImage, sizeImage);
  }

  std::vector<std::uint8_t> pixels(sizeImage, 0);
  std::copy_n(source.pixels.begin(), std::min<std::size_t>(sizeImage, source.pixels.size()),
              pixels.begin());
  destination.header = std::move(header);
  destination.pixels = std::move(pixels);
  destination.valid = 1;
  return true;
}

void ReleaseImage(CapturedImage& image) {
  std::vector<std::uint8_t>().swap(image.header);
  std::vector<std::uint8_t>().swap(image.pixels);
}

}  // namespace pellinor
