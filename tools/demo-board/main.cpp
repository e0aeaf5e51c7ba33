// demo-board: a xiangqi board to try Pellinor on. It draws a lined board with round pieces in the
// opening position, black at the top, and moves a piece by a click on it and a click on the
// destination (no rules). Ctrl+N sets up a new game. Moves may slide, with a stop halfway, and the
// board can play a list of moves by itself once clicked, or play one side (legal moves) itself.

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QShortcut>
#include <QVBoxLayout>
#include <cstdio>
#include <utility>
#include <vector>

#include "board_widget.h"

namespace {

int Fail(const QString& message) {
  std::fprintf(stderr, "demo-board: %s\n", message.toLocal8Bit().constData());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // One device pixel per logical pixel, so that the board has exactly the spacing asked for.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication app(argc, argv);
  QApplication::setApplicationName("demo-board");

  QCommandLineParser parser;
  parser.setApplicationDescription("一个可以点击走子的象棋演示棋盘。");
  parser.addHelpOption();
  QCommandLineOption spacingOption("spacing", "格子间距（像素，20–200，默认 50）。", "N", "50");
  QCommandLineOption titleOption("title", "窗口标题。", "T", "演示棋盘");
  QCommandLineOption flippedOption("flipped", "红方在上。");
  QCommandLineOption childOption("child", "棋盘画在一个子窗口里。");
  QCommandLineOption positionOption("position", "开始局面（FEN 的棋盘部分）。", "FEN");
  QCommandLineOption sizeOption("size", "窗口大小，棋盘居中。", "WxH");
  QCommandLineOption printOption("print-moves", "每走一步在标准输出打印 \"move 行 列 行 列\"。");
  QCommandLineOption fixedOption("fixed-size", "窗口大小固定，不能最大化。");
  QCommandLineOption markOption(
      "mark-last-move",
      "标出最后一步：tint（两格半透明着色，盖在棋子上）、frame（两格画框）、"
      "dot（起点画圆点）或 none（默认）。",
      "KIND", "none");
  QCommandLineOption animationOption("animation-ms", "走子滑动的毫秒数（默认 0：不滑动）。", "N",
                                     "0");
  QCommandLineOption stallOption("stall-ms", "滑到一半时停顿的毫秒数（默认 0）。", "M", "0");
  QCommandLineOption autoplayOption(
      "autoplay", "自动走的着法（ICCS，如 \"h2e2 h9g7\"），点击棋盘后开始。", "MOVES");
  QCommandLineOption periodOption("move-ms", "自动走子的间隔毫秒数（默认 1000）。", "N", "1000");
  QCommandLineOption replyOption(
      "reply-side",
      "棋盘自己走这一方（red 或 black）：轮到它时，隔 --move-ms 毫秒走一步合法着法（能吃子就吃）。",
      "SIDE");
  QCommandLineOption seedOption("seed", "--reply-side 选着法用的随机种子（默认 1）。", "N", "1");
  parser.addOptions({spacingOption, titleOption, flippedOption, childOption, positionOption,
                     sizeOption, printOption, fixedOption, markOption, animationOption, stallOption,
                     autoplayOption, periodOption, replyOption, seedOption});
  parser.process(app);

  bool ok = false;
  const int spacing = parser.value(spacingOption).toInt(&ok);
  if (!ok || spacing < 20 || spacing > 200) return Fail("--spacing 须为 20 到 200 之间的整数");
  Position position = OpeningPosition();
  if (parser.isSet(positionOption)) {
    auto parsed = ParseFen(parser.value(positionOption).toStdString());
    if (!parsed) return Fail("无法读取局面：" + parser.value(positionOption));
    position = *parsed;
  }
  QSize size;
  if (parser.isSet(sizeOption)) {
    const QStringList parts = parser.value(sizeOption).split('x');
    bool okWidth = false, okHeight = false;
    if (parts.size() == 2) size = {parts[0].toInt(&okWidth), parts[1].toInt(&okHeight)};
    if (!okWidth || !okHeight || size.width() < 1 || size.height() < 1 || size.width() > 16384 ||
        size.height() > 16384)
      return Fail("--size 须形如 1920x1080");
  }

  const QString markName = parser.value(markOption);
  LastMoveMark mark = LastMoveMark::None;
  if (markName == "tint") {
    mark = LastMoveMark::Tint;
  } else if (markName == "frame") {
    mark = LastMoveMark::Frame;
  } else if (markName == "dot") {
    mark = LastMoveMark::Dot;
  } else if (markName != "none") {
    return Fail("--mark-last-move 须为 tint、frame、dot 或 none");
  }
  const int slideMs = parser.value(animationOption).toInt(&ok);
  if (!ok || slideMs < 0 || slideMs > 10000)
    return Fail("--animation-ms 须为 0 到 10000 之间的整数");
  const int stallMs = parser.value(stallOption).toInt(&ok);
  if (!ok || stallMs < 0 || stallMs > 10000) return Fail("--stall-ms 须为 0 到 10000 之间的整数");
  const int periodMs = parser.value(periodOption).toInt(&ok);
  if (!ok || periodMs < 1 || periodMs > 600000)
    return Fail("--move-ms 须为 1 到 600000 之间的整数");
  const QString replySide = parser.value(replyOption);
  if (parser.isSet(replyOption) && replySide != "red" && replySide != "black")
    return Fail("--reply-side 须为 red 或 black");
  const unsigned seed = parser.value(seedOption).toUInt(&ok);
  if (!ok) return Fail("--seed 须为非负整数");
  std::vector<std::pair<int, int>> autoplay;
  for (const QString& move :
       parser.value(autoplayOption).split(QRegularExpression("[\\s,]+"), Qt::SkipEmptyParts)) {
    const QByteArray text = move.toLatin1().toLower();
    const auto cell = [&](int at) {
      const int column = text[at] - 'a', rank = text[at + 1] - '0';
      return column >= 0 && column < 9 && rank >= 0 && rank <= 9 ? (9 - rank) * 9 + column : -1;
    };
    const int from = text.size() == 4 ? cell(0) : -1, to = text.size() == 4 ? cell(2) : -1;
    if (from < 0 || to < 0 || from == to) return Fail("无法读取着法：" + move);
    autoplay.emplace_back(from, to);
  }
  auto* board = new BoardWidget(spacing, parser.isSet(flippedOption), parser.isSet(printOption));
  board->SetLastMoveMark(mark);
  board->SetAnimation(slideMs, stallMs);
  if (!autoplay.empty()) board->SetAutoplay(std::move(autoplay), periodMs);
  board->SetPosition(position);
  if (parser.isSet(replyOption)) board->SetReplySide(replySide == "red", seed, periodMs);
  QWidget* window = board;
  if (parser.isSet(childOption)) {
    // The board in a native child window, below a line of text, away from the window's corner.
    window = new QWidget;
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(12, 8, 12, 12);
    layout->addWidget(new QLabel("点击棋子，再点击目标位置。Ctrl+N 重新开局。"));
    board->setAttribute(Qt::WA_NativeWindow);
    layout->addWidget(board, 1);
  }
  window->setWindowTitle(parser.value(titleOption));
  window->setWindowIcon(QIcon(QPixmap::fromImage(board->PieceImage(11))));
  auto* newGame = new QShortcut(QKeySequence::New, window);
  QObject::connect(newGame, &QShortcut::activated, board,
                   [board, position] { board->SetPosition(position); });
  if (size.isValid()) window->resize(size);
  // A window that cannot be maximised keeps its board where a scheme learned from it put it.
  if (parser.isSet(fixedOption)) window->setFixedSize(size.isValid() ? size : window->sizeHint());
  window->show();
  const int result = app.exec();
  delete window;
  return result;
}
