// What an X server delivers, through the backend's conversions (built without a display):
// ZPixmap image data of every depth format, byte order, channel masks, row padding and length;
// _NET_WM_ICON data; title text as UTF8_STRING, STRING and COMPOUND_TEXT.
// - A converted image: width rounded up to 4, each pixel's channels scaled from its masks as the
//   pixel's bytes say (the fast 32-bit path agrees with the general one), the added columns black;
//   a source too short, of no true-colour format or without masks gives a black image.
// - The icon picked is a whole entry of the data: the smallest at least the preferred size wide,
//   else the largest; none when no entry is whole.
// - Titles come out as well-formed UTF-8 without NUL; Latin-1 keeps its characters, well-formed
//   UTF-8 and plain ASCII compound text come out as they went in.

#include <algorithm>
#include <bit>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "platform/utf8.h"
#include "platform/x11/x11_pixels.h"

namespace {

using namespace pellinor;
using namespace pellinor::x11;

std::uint8_t Scaled(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const std::uint64_t max = mask >> shift;
  return static_cast<std::uint8_t>(std::uint64_t{(pixel & mask) >> shift} * 255 / max);
}

void CheckImage(fuzz::Input& in) {
  ZPixmapSource source;
  const int formats[] = {32, 32, 24, 16, 8, 1, 4, 0, 12, 64};
  source.bitsPerPixel = formats[in.Byte() % 10];
  const std::uint8_t mode = in.Byte();
  source.width = mode & 1 ? in.Range(-3, 65535) : in.Range(0, 40);
  source.height = mode & 1 ? in.Range(-3, 40) : in.Range(0, 30);
  const int pads[] = {8, 16, 32, 0};
  const std::size_t stride =
      mode & 2 ? in.Dword() : ZPixmapStride(source.width, source.bitsPerPixel, pads[mode >> 2 & 3]);
  source.stride = stride;
  source.mostSignificantFirst = mode & 0x10;
  if (mode & 0x20) {
    source.redMask = in.Dword();
    source.greenMask = in.Dword();
    source.blueMask = in.Dword();
  } else if (mode & 0x40) {  // 5-6-5
    source.redMask = 0xF800, source.greenMask = 0x07E0, source.blueMask = 0x001F;
  }
  const int bytes = source.bitsPerPixel / 8;
  const std::uint64_t whole =
      source.height > 0 && source.width > 0
          ? stride * (source.height - 1) + std::uint64_t(source.width) * std::max(bytes, 0)
          : 0;
  const std::int64_t size =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(std::min<std::uint64_t>(whole, 1 << 22)) +
                                   in.Range(-4, 4) * (in.Byte() & 1),
                               0, 1 << 22);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
  for (std::size_t i = 0; i < data.size() && in.Left() > 0; ++i) data[i] = in.Rest()[i % in.Left()];
  source.data = data.data();
  source.size = data.size();

  WindowPixels pixels;
  pixels.rows.assign(in.Range(0, 64), 0x5A);  // a buffer used before
  const bool converted = ConvertZPixmap(source, pixels);
  const bool valid = source.width > 0 && source.height > 0 &&
                     (bytes == 1 || bytes == 2 || bytes == 3 || bytes == 4) &&
                     source.bitsPerPixel % 8 == 0 &&
                     stride >= std::uint64_t(source.width) * bytes && whole <= data.size() &&
                     (source.redMask | source.greenMask | source.blueMask) != 0;
  if (converted != valid) __builtin_trap();
  const int width = source.width > 0 && source.height > 0 ? (source.width + 3) / 4 * 4 : 0;
  const int height = width > 0 ? source.height : 0;
  if (pixels.width != width || pixels.height != height || pixels.bitsPerPixel != 24)
    __builtin_trap();
  if (pixels.rows.size() != 3 * static_cast<std::size_t>(width) * height) __builtin_trap();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* out = pixels.rows.data() + (static_cast<std::size_t>(y) * width + x) * 3;
      std::uint8_t expected[3] = {0, 0, 0};
      if (converted && x < source.width) {
        const std::uint8_t* p = data.data() + stride * y + static_cast<std::size_t>(x) * bytes;
        std::uint32_t pixel = 0;
        for (int i = 0; i < bytes; ++i)
          pixel |= std::uint32_t{p[i]} << 8 * (source.mostSignificantFirst ? bytes - 1 - i : i);
        expected[0] = Scaled(pixel, source.blueMask);
        expected[1] = Scaled(pixel, source.greenMask);
        expected[2] = Scaled(pixel, source.redMask);
      }
      if (out[0] != expected[0] || out[1] != expected[1] || out[2] != expected[2]) __builtin_trap();
    }
}

void CheckIcon(fuzz::Input& in) {
  std::vector<std::uint32_t> words;
  for (int entries = in.Range(0, 4); entries > 0; --entries) {
    const std::uint32_t w = in.Byte() & 1 ? in.Dword() : in.Range(0, 9);
    const std::uint32_t h = in.Byte() & 1 ? in.Dword() : in.Range(0, 9);
    words.push_back(w);
    words.push_back(h);
    const std::size_t area = w <= 16 && h <= 16 ? w * h : in.Range(0, 40);
    for (std::size_t k = 0; k < area; ++k) words.push_back(in.Dword());
  }
  words.resize(words.size() - std::min<std::size_t>(words.size(), in.Range(0, 3)));
  const int preferred = in.Range(-1, 20);
  const IconImage icon = PickNetWmIcon(words.data(), words.size(), preferred);

  std::size_t best = 0;
  std::uint32_t bestWidth = 0;
  bool found = false;
  for (std::size_t at = 0; words.size() - at >= 2;) {
    const std::uint64_t w = words[at], h = words[at + 1];
    if (w == 0 || h == 0 || w > 4096 || h > 4096 || words.size() - at - 2 < w * h) break;
    const bool fits = static_cast<int>(w) >= preferred;
    const bool bestFits = static_cast<int>(bestWidth) >= preferred;
    if (!found || (fits != bestFits ? fits : fits ? w < bestWidth : w > bestWidth)) {
      found = true;
      best = at;
      bestWidth = static_cast<std::uint32_t>(w);
    }
    at += 2 + w * h;
  }
  if (!found) {
    if (icon.width != 0 || icon.height != 0 || !icon.argb.empty()) __builtin_trap();
    return;
  }
  if (static_cast<std::uint32_t>(icon.width) != words[best] ||
      static_cast<std::uint32_t>(icon.height) != words[best + 1] ||
      icon.argb != std::vector<std::uint32_t>(words.begin() + best + 2,
                                              words.begin() + best + 2 + icon.width * icon.height))
    __builtin_trap();
}

std::u32string Points(std::string_view text) {
  std::u32string points;
  while (!text.empty()) {
    char32_t point = 0;
    const std::size_t length = DecodeUtf8(text, point);
    if (length == 0 || point == 0) __builtin_trap();  // not well-formed, or a NUL
    points += point;
    text.remove_prefix(length);
  }
  return points;
}

void CheckText(std::string_view bytes) {
  const std::string_view upToNul = bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
  const std::string utf8 = Utf8FromUtf8String(bytes);
  Points(utf8);
  if (Utf16Length(upToNul) && utf8 != upToNul) __builtin_trap();
  const std::u32string latin = Points(Utf8FromLatin1(bytes));
  if (latin.size() != upToNul.size()) __builtin_trap();
  for (std::size_t i = 0; i < latin.size(); ++i)
    if (latin[i] != static_cast<unsigned char>(upToNul[i])) __builtin_trap();
  const std::string compound = Utf8FromCompoundText(bytes);
  Points(compound);
  bool plain = true;
  for (unsigned char c : upToNul) plain = plain && c >= 0x20 && c < 0x7F;
  if (plain && compound != upToNul) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  switch (in.Byte() % 3) {
    case 0:
      CheckImage(in);
      break;
    case 1:
      CheckIcon(in);
      break;
    default:
      CheckText(std::string_view(reinterpret_cast<const char*>(in.Rest()), in.Left()));
      break;
  }
  return 0;
}
