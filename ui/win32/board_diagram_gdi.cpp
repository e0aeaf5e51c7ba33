/*
 * Draws a board diagram into a device context: the grid with its river and palace diagonals, a
 * square round both ends of the last move, then each piece as a disc with its glyph. Everything is
 * drawn into an off-screen bitmap sized to the area and copied to the screen with one BitBlt.
 * Selected scopes each pen and font, so every GDI object is put back and deleted in order.
 */
#include "ui/win32/board_diagram_gdi.h"

#include <algorithm>
#include <string>

#include "ui/win32/win32_dialog_support.h"

namespace pellinor::win32 {
namespace {

constexpr COLORREF kBoardColour = RGB(0xf0, 0xd9, 0xa0);
constexpr COLORREF kLineColour = RGB(0x5a, 0x3a, 0x1a);
constexpr COLORREF kMarkColour = RGB(0x20, 0x70, 0xd0);
constexpr COLORREF kRedInk = RGB(0xc0, 0x1c, 0x1c);
constexpr COLORREF kBlackInk = RGB(0x20, 0x20, 0x20);
constexpr COLORREF kDiscColour = RGB(0xfb, 0xf0, 0xd8);

// A GDI object selected into a context for a scope, and deleted after.
class Selected {
 public:
  Selected(HDC context, HGDIOBJ object)
      : context_(context), object_(object), old_(SelectObject(context, object)) {}
  // The old object goes back before the owned one is deleted, because GDI objects should not be
  // deleted while selected into a context.
  ~Selected() {
    SelectObject(context_, old_);
    DeleteObject(object_);
  }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC context_;
  HGDIOBJ object_;
  HGDIOBJ old_;
};

void Line(HDC context, POINT from, POINT to) {
  MoveToEx(context, from.x, from.y, nullptr);
  LineTo(context, to.x, to.y);
}

}  // namespace

void DrawBoardDiagram(HDC context, const RECT& area, const BoardDiagram& diagram) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  // Drawn off screen first, so that a move does not flicker.
  HDC memory = CreateCompatibleDC(context);
  // At least 1×1 so an empty area still gets a bitmap; it is made from the target context, not the
  // memory one, to share the screen's colour format.
  HBITMAP bitmap = CreateCompatibleBitmap(context, std::max(1, width), std::max(1, height));
  HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
  HBRUSH background = CreateSolidBrush(kBoardColour);
  const RECT whole{0, 0, width, height};
  FillRect(memory, &whole, background);
  DeleteObject(background);

  // One cell per intersection, with half a cell of margin around the lines.
  const double cell = std::min(width / double(kColumns), height / double(kRows));
  // Centres the grid and indents half a cell; e.g. width 400, cell 40, 9 columns gives left = (400
  // − 360) / 2 + 20 = 40.
  const double left = (width - cell * kColumns) / 2 + cell / 2;
  const double top = (height - cell * kRows) / 2 + cell / 2;
  const auto at = [&](int row, int col) {
    // Adding 0.5 before truncating rounds the non-negative coordinates to the nearest pixel.
    return POINT{static_cast<LONG>(left + col * cell + 0.5),
                 static_cast<LONG>(top + row * cell + 0.5)};
  };
  {
    Selected pen(memory, CreatePen(PS_SOLID, 1, kLineColour));
    for (int row = 0; row < kRows; ++row) Line(memory, at(row, 0), at(row, kColumns - 1));
    for (int col = 0; col < kColumns; ++col) {
      // The river cuts the inner files.
      if (col == 0 || col == kColumns - 1) {
        Line(memory, at(0, col), at(kRows - 1, col));
      } else {
        // Inner files stop at row 4 and resume at row 5, leaving the river gap; the two edge files
        // run through.
        Line(memory, at(0, col), at(4, col));
        Line(memory, at(5, col), at(kRows - 1, col));
      }
    }
    // Each palace's diagonals span three rows from `palace` and columns 3 to 5.
    for (int palace : {0, 7}) {
      Line(memory, at(palace, 3), at(palace + 2, 5));
      Line(memory, at(palace, 5), at(palace + 2, 3));
    }
  }

  if (diagram.lastMove) {
    const MoveRecord& move = *diagram.lastMove;
    const int thickness = std::max(2, static_cast<int>(cell / 12));
    Selected pen(memory, CreatePen(PS_SOLID, thickness, kMarkColour));
    // The null brush makes Rectangle draw outlines only; it is a stock object, so it is swapped
    // back by hand rather than through Selected.
    HGDIOBJ oldBrush = SelectObject(memory, GetStockObject(NULL_BRUSH));
    const int half = static_cast<int>(cell * 0.47);
    for (const POINT centre : {at(move.fromRow, move.fromCol), at(move.toRow, move.toCol)})
      Rectangle(memory, centre.x - half, centre.y - half, centre.x + half + 1, centre.y + half + 1);
    SelectObject(memory, oldBrush);
  }

  LOGFONTW face{};
  // A negative height asks for the character height rather than the cell height; never below 6.
  face.lfHeight = -std::max(6, static_cast<int>(cell * 0.6));
  face.lfWeight = FW_BOLD;
  face.lfCharSet = GB2312_CHARSET;
  face.lfQuality = ANTIALIASED_QUALITY;
  wcscpy_s(face.lfFaceName, L"SimSun");
  Selected font(memory, CreateFontIndirectW(&face));
  SetBkMode(memory, TRANSPARENT);
  HBRUSH disc = CreateSolidBrush(kDiscColour);
  HGDIOBJ oldBrush = SelectObject(memory, disc);
  const int radius = static_cast<int>(cell * 0.42);
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      const std::int32_t piece = diagram.board[CellIndex(row, col)];
      const std::string glyph = DiagramGlyph(piece);
      // An empty glyph marks an empty point, so nothing is drawn there.
      if (glyph.empty()) continue;
      const COLORREF ink = PieceSide(piece) == Side::Red ? kRedInk : kBlackInk;
      const POINT centre = at(row, col);
      RECT box{centre.x - radius, centre.y - radius, centre.x + radius + 1, centre.y + radius + 1};
      // A fresh pen in the side's ink for each piece, deleted when the iteration ends.
      Selected pen(memory, CreatePen(PS_SOLID, 1, ink));
      Ellipse(memory, box.left, box.top, box.right, box.bottom);
      SetTextColor(memory, ink);
      const std::wstring text = Wide(glyph);
      DrawTextW(memory, text.c_str(), static_cast<int>(text.size()), &box,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
  }
  SelectObject(memory, oldBrush);
  DeleteObject(disc);

  BitBlt(context, area.left, area.top, width, height, memory, 0, 0, SRCCOPY);
  // The original bitmap is restored before the bitmap and the memory context are deleted.
  SelectObject(memory, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

}  // namespace pellinor::win32
