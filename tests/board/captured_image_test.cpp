#include <gtest/gtest.h>

#include "board/board_locator.h"
#include "board/captured_image.h"
#include "board/cell_table.h"
#include "tests/support/board_renderer.h"
#include "tests/support/fake_board_window.h"
#include "tests/support/fake_window_system.h"

namespace pellinor {
namespace {

using test::Colour;

CapturedImage Capture(FakeWindowSystem& system, WindowHandle window) {
  CapturedImage image;
  EXPECT_TRUE(CaptureWindowImage(system, image, window, system.AcquireCaptureContext(window)));
  return image;
}

TEST(PixelAccess, RowsAreStoredTopDown) {
  CapturedImage image;
  AllocateImage(image, 8, 5);
  ASSERT_EQ(image.Stride(), 24u);
  ASSERT_EQ(image.pixels.size(), 8u * 5 * 3);
  EXPECT_EQ(PixelAt(image, 0, 1), image.pixels.data());           // top row
  EXPECT_EQ(PixelAt(image, 0, 5), image.pixels.data() + 4 * 24);  // bottom row
  EXPECT_EQ(PixelAt(image, 7, 1), image.pixels.data() + 21);
}

TEST(PixelAccess, ReadableImagesHoldAllTheirPixels) {
  CapturedImage image;
  EXPECT_FALSE(IsReadable(image));
  AllocateImage(image, 8, 5);
  EXPECT_TRUE(IsReadable(image));
  image.pixels.pop_back();
  EXPECT_FALSE(IsReadable(image));
  AllocateImage(image, 0, 5);
  EXPECT_FALSE(IsReadable(image));
  image.width = -4;
  image.pixels.assign(60, 0);
  EXPECT_FALSE(IsReadable(image));
}

TEST(PixelAccess, SizesBeyondAnyWindowGiveAnEmptyImage) {
  for (auto [width, height] :
       {std::pair{INT32_MAX, 1}, std::pair{1, INT32_MAX}, std::pair{kMaxImageSide + 1, 2},
        std::pair{2, kMaxImageSide + 1}, std::pair{INT32_MIN, 5}, std::pair{-1, -1}}) {
    CapturedImage image;
    AllocateImage(image, width, height);
    EXPECT_FALSE(IsReadable(image)) << width << " x " << height;
    EXPECT_TRUE(image.pixels.empty());
    CellTable table;
    LocateBoard(image, table);
    EXPECT_FALSE(IsValidCellTable(table));
  }
  CapturedImage largest;
  AllocateImage(largest, kMaxImageSide, 1);
  EXPECT_TRUE(IsReadable(largest));
}

TEST(Capture, ExtremeWindowSizesStayInRange) {
  FakeWindowSystem system;
  FakeWindowSystem::Window huge;
  huge.rect = {0, 0, 40001, 3};  // wider than any X11 window; no pixels: the capture fails
  CapturedImage image = Capture(system, system.AddWindow(huge));
  EXPECT_EQ(image.width, kMaxImageSide);  // cut to the largest image
  EXPECT_EQ(image.height, 3);
  EXPECT_TRUE(IsReadable(image));

  FakeWindowSystem::Window wide;
  wide.rect = {0, 0, 8, 4};
  wide.pixels.width = INT32_MAX;  // a delivery that claims far more than it holds
  wide.pixels.height = 1;
  wide.pixels.rows.assign(64, 0xFF);
  image = Capture(system, system.AddWindow(wide));
  EXPECT_EQ(image.width, 8);
  EXPECT_EQ(image.pixels, std::vector<std::uint8_t>(8 * 4 * 3, 0));
}

TEST(PixelAccess, WordIsStorageOrder) {
  CapturedImage image;
  AllocateImage(image, 4, 2);
  test::SetPixel(image, 2, 1, Colour{0x12, 0x34, 0x56});
  EXPECT_EQ(PixelWord(image, 2, 1), 0x123456u);  // blue × 65536 + green × 256 + red
  EXPECT_EQ(PixelWord(image, 3, 2), 0u);
}

TEST(PixelAccess, StrideOfEveryDepth) {
  struct Case {
    std::int32_t width;
    int bits;
    std::int32_t stride;
  };
  for (const Case& c : {Case{397, 24, 1192}, Case{400, 24, 1200}, Case{5, 8, 8}, Case{9, 4, 8},
                        Case{33, 1, 8}, Case{32, 1, 4}}) {
    EXPECT_EQ(RowStride(c.width, c.bits), c.stride) << c.width << " × " << c.bits;
  }
}

TEST(Capture, WidthIsRoundedUpToFour) {
  test::BoardDrawing drawing;
  drawing.imageWidth = 397;
  drawing.imageHeight = 60;
  const CapturedImage drawn = test::RenderBoard(drawing);
  FakeWindowSystem system;
  const WindowHandle window = test::AddBoardWindow(system, drawn).top;
  const CapturedImage image = Capture(system, window);
  EXPECT_EQ(image.width, 400);
  EXPECT_EQ(image.height, 60);
  ASSERT_EQ(image.pixels.size(), 400u * 60 * 3);
  for (std::int32_t y = 1; y <= 60; ++y) {
    ASSERT_EQ(PixelWord(image, 396, y), PixelWord(drawn, 396, y));
    ASSERT_EQ(PixelWord(image, 397, y), 0u);  // not window content
  }
}

TEST(Capture, AnUnroundedDeliveryIsPaddedWithBlack) {
  FakeWindowSystem system;
  FakeWindowSystem::Window window;
  window.rect = {0, 0, 5, 2};
  window.pixels.width = 5;  // rows of 15 bytes, not rounded up
  window.pixels.height = 2;
  for (int i = 0; i < 30; ++i) window.pixels.rows.push_back(static_cast<std::uint8_t>(i + 1));
  const CapturedImage image = Capture(system, system.AddWindow(window));
  ASSERT_EQ(image.width, 8);
  EXPECT_EQ(PixelWord(image, 0, 1), 0x010203u);  // delivered row 0: the top row
  EXPECT_EQ(PixelWord(image, 4, 2), 0x1C1D1Eu);
  EXPECT_EQ(PixelWord(image, 5, 2), 0u);
  EXPECT_EQ(PixelWord(image, 7, 1), 0u);
}

// A backend that says which buffer it was handed and which it delivered.
class BufferWatchingSystem : public FakeWindowSystem {
 public:
  bool CaptureWindow(WindowHandle window, CaptureContext context, WindowPixels& pixels) override {
    handed = pixels.rows.data();
    const bool captured = FakeWindowSystem::CaptureWindow(window, context, pixels);
    delivered = pixels.rows.data();
    return captured;
  }
  const std::uint8_t* handed = nullptr;
  const std::uint8_t* delivered = nullptr;
};

TEST(Capture, RoundedTrueColourRowsAreTakenOverWithoutACopy) {
  const CapturedImage drawn = test::RenderBoard(test::BoardDrawing{});
  BufferWatchingSystem system;
  const WindowHandle window = test::AddBoardWindow(system, drawn).top;
  CapturedImage image;
  ASSERT_TRUE(CaptureWindowImage(system, image, window, 0));
  EXPECT_EQ(image.pixels.data(), system.delivered);
  EXPECT_EQ(image.pixels, drawn.pixels);
  // The next capture into the same image fills the same buffer again.
  const std::uint8_t* buffer = image.pixels.data();
  ASSERT_TRUE(CaptureWindowImage(system, image, window, 0));
  EXPECT_EQ(system.handed, buffer);
  EXPECT_EQ(image.pixels.data(), buffer);
  EXPECT_EQ(image.pixels, drawn.pixels);
}

TEST(Capture, RestoresAMinimisedWindow) {
  FakeWindowSystem system;
  FakeWindowSystem::Window window;
  window.rect = {0, 0, 40, 30};
  window.minimized = true;
  const WindowHandle handle = system.AddWindow(window);
  Capture(system, handle);
  EXPECT_FALSE(system.IsMinimized(handle));
}

TEST(Capture, FailedCaptureGivesABlackImageOfTheWindowsSize) {
  FakeWindowSystem system;
  FakeWindowSystem::Window window;
  window.rect = {10, 10, 10 + 125, 10 + 90};  // no pixels: the capture fails
  const WindowHandle handle = system.AddWindow(window);
  const CapturedImage image = Capture(system, handle);
  EXPECT_EQ(image.width, 128);
  EXPECT_EQ(image.height, 90);
  EXPECT_EQ(image.pixels, std::vector<std::uint8_t>(128 * 90 * 3, 0));
  CellTable table;
  LocateBoard(image, table);
  EXPECT_FALSE(IsValidCellTable(table));
}

TEST(Capture, VanishedWindowGivesAnEmptyImage) {
  FakeWindowSystem system;
  CapturedImage image;
  EXPECT_TRUE(CaptureWindowImage(system, image, 0x4242, 0));
  EXPECT_EQ(image.width, 0);
  EXPECT_TRUE(image.pixels.empty());
  CellTable table;
  LocateBoard(image, table);
  EXPECT_FALSE(IsValidCellTable(table));
}

TEST(Capture, MalformedDeliveryGivesABlackImage) {
  FakeWindowSystem system;
  FakeWindowSystem::Window window;
  window.rect = {0, 0, 8, 4};
  window.pixels.width = 8;
  window.pixels.height = 4;
  window.pixels.rows.assign(10, 0xFF);  // far fewer bytes than 8 × 4 pixels
  const WindowHandle handle = system.AddWindow(window);
  const CapturedImage image = Capture(system, handle);
  EXPECT_EQ(image.width, 8);
  EXPECT_EQ(image.pixels, std::vector<std::uint8_t>(8 * 4 * 3, 0));
}

// Palette captures are expanded to 24 bits: indices packed from the high bits, rows top-down,
// each row padded to 4 bytes.
TEST(Capture, PaletteImagesAreExpanded) {
  struct Case {
    int bits;
    std::vector<std::uint8_t> rows;  // two rows of 4 pixels, top row first
  };
  const std::vector<std::uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  // Top row: indices 1, 2, 3, 0; bottom row: 3, 3, 0, 1 (1-bit: 1, 0, 1, 0 and 0, 1, 1, 1).
  const std::vector<Case> cases = {
      {8, {1, 2, 3, 0, 3, 3, 0, 1}},
      {4, {0x12, 0x30, 0, 0, 0x33, 0x01, 0, 0}},
      {2, {0x6C, 0, 0, 0, 0xF1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    FakeWindowSystem system;
    FakeWindowSystem::Window window;
    window.rect = {0, 0, 4, 2};
    window.pixels = {4, 2, c.bits, palette, c.rows};
    const CapturedImage image = Capture(system, system.AddWindow(window));
    ASSERT_EQ(image.width, 4) << c.bits;
    ASSERT_EQ(image.pixels.size(), 4u * 2 * 3) << c.bits;
    const std::uint32_t top[] = {0x0000FF, 0x00FF00, 0xFF0000, 0};  // PixelWord is b, g, r
    const std::uint32_t bottom[] = {0xFF0000, 0xFF0000, 0, 0x0000FF};
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(PixelWord(image, x, 1), top[x]) << c.bits << " bits, x " << x;
      EXPECT_EQ(PixelWord(image, x, 2), bottom[x]) << c.bits << " bits, x " << x;
    }
  }
  FakeWindowSystem system;
  FakeWindowSystem::Window window;
  window.rect = {0, 0, 4, 1};
  window.pixels = {4, 1, 1, {0x000000, 0xFFFFFF}, {0xA0, 0, 0, 0}};
  const CapturedImage image = Capture(system, system.AddWindow(window));
  EXPECT_EQ(PixelWord(image, 0, 1), 0xFFFFFFu);
  EXPECT_EQ(PixelWord(image, 1, 1), 0u);
  EXPECT_EQ(PixelWord(image, 2, 1), 0xFFFFFFu);
}

TEST(Capture, BoardInAPaletteCaptureIsLocatedAsInTrueColour) {
  test::BoardDrawing drawing;
  const CapturedImage drawn = test::RenderBoard(drawing);
  // The same picture as an 8-bit capture: each distinct colour becomes a palette entry.
  WindowPixels palette;
  palette.width = drawn.width;
  palette.height = drawn.height;
  palette.bitsPerPixel = 8;
  for (std::int32_t row = 0; row < palette.height; ++row) {
    for (std::int32_t x = 0; x < palette.width; ++x) {
      const std::uint8_t* p = drawn.pixels.data() + row * drawn.Stride() + 3 * x;
      const std::uint32_t rgb = p[2] << 16 | p[1] << 8 | p[0];
      auto it = std::find(palette.palette.begin(), palette.palette.end(), rgb);
      if (it == palette.palette.end()) it = palette.palette.insert(palette.palette.end(), rgb);
      palette.rows.push_back(static_cast<std::uint8_t>(it - palette.palette.begin()));
    }
  }
  ASSERT_LE(palette.palette.size(), 256u);
  FakeWindowSystem system;
  FakeWindowSystem::Window window;
  window.rect = {0, 0, palette.width, palette.height};
  window.pixels = palette;
  const CapturedImage image = Capture(system, system.AddWindow(window));
  EXPECT_EQ(image.pixels, drawn.pixels);
  CellTable fromPalette, fromTrueColour;
  LocateBoard(image, fromPalette);
  LocateBoard(drawn, fromTrueColour);
  EXPECT_TRUE(IsValidCellTable(fromPalette));
  EXPECT_EQ(fromPalette, fromTrueColour);
}

TEST(CopyImage, IsIndependent) {
  CapturedImage source;
  AllocateImage(source, 8, 3);
  test::SetPixel(source, 1, 1, Colour{1, 2, 3});
  CapturedImage copy;
  AllocateImage(copy, 2, 2);
  EXPECT_TRUE(CopyImage(copy, source));
  EXPECT_EQ(copy.width, 8);
  EXPECT_EQ(copy.height, 3);
  EXPECT_EQ(copy.pixels, source.pixels);
  test::SetPixel(copy, 1, 1, Colour{9, 9, 9});
  EXPECT_EQ(PixelWord(source, 1, 1), 0x010203u);
}

TEST(ReleaseImage, FreesThePixels) {
  CapturedImage image;
  AllocateImage(image, 16, 16);
  ReleaseImage(image);
  EXPECT_TRUE(image.pixels.empty());
  EXPECT_EQ(image.width, 0);
  EXPECT_EQ(image.height, 0);
}

}  // namespace
}  // namespace pellinor
