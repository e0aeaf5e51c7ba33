#include "following/follow_inference.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/log.h"
#include "rules/explain.h"
#include "rules/legal_moves.h"
#include "rules/notation.h"

namespace pellinor {

namespace {

// How far back a position shown may take the game (a takeback), and the longest gap of plies
// tried when a position is explained by nothing shorter.
constexpr std::size_t kMostTakebackPlies = 10;
constexpr std::int32_t kMostRecoveryPlies = 6;
// Independent moves of both sides come in many orders, of which the cells' change order picks one.
constexpr std::size_t kRecoverySequences = 64;
// Plies after the opening that a game may show when following begins (the program's start-up
// note hid the opening until the first move).
constexpr std::int32_t kStartPlies = 4;
// At most this many cells of the opening may be hidden (by such a note) when a game starts.
constexpr int kMostHiddenAtStart = 16;
// Waypoints kept between two settled positions, and explanations tried to chain through them.
constexpr std::size_t kMostWaypoints = 120;
constexpr std::size_t kChainWaypoints = 40;
// The most waypoints one step of a chain passes: a step is at most four plies, each shown in a few
// images.
constexpr std::size_t kChainStepWaypoints = 16;
// Waypoints that make following on without a settled board worth a try, and how many more after
// a try that moved the game on.
constexpr std::size_t kWaypointsBeforeFollowingOn = 8;
constexpr std::size_t kWaypointsBetweenTries = 4;
// Moves in a row that a program showed at once, without a frame between, before a steady board
// counts as settled.
constexpr int kMovesShownAtOnceToTrust = 3;
// The most step explanations one chain tries. The full search is kChainWaypoints waypoints, each
// stepping to up to kChainStepWaypoints later ones for either side to move (1,280) and to the
// target; the budget lets that through and bounds what a long run of unexplainable images can
// cost, so that the tracking thread keeps up with the captures.
constexpr int kChainBudget = 2000;

// How long a board must have stayed the same before moves that cannot have stopped on their way
// are followed to it without waiting for the board to settle: longer than a program takes between
// two frames of a slide, or to redraw a move's cells, on a loaded machine.
constexpr std::chrono::milliseconds kLandedTime{100};
// Clicks kept while the window has not yet shown them.
constexpr std::size_t kMostClicksAwaited = 4;

// Per cell the earlier of two first-change times, 0 counting as none.
FollowInference::ChangeTimes Earliest(const FollowInference::ChangeTimes& a,
                                      const FollowInference::ChangeTimes& b) {
  FollowInference::ChangeTimes earliest;
  for (int k = 0; k < kCells; ++k)
    earliest[k] = a[k] == 0 ? b[k] : b[k] == 0 ? a[k] : std::min(a[k], b[k]);
  return earliest;
}

// The first changes on the way from node `from` to node `to` of a chain.
FollowInference::ChangeTimes ChangesBetween(
    const std::vector<FollowInference::ChangeTimes>& segments, std::size_t from, std::size_t to) {
  FollowInference::ChangeTimes changes{};
  for (std::size_t k = from + 1; k <= to; ++k) changes = Earliest(changes, segments[k]);
  return changes;
}

// True when `move` may be a piece caught on its way to a cell further along its line: a rook or a
// cannon with a legal move on past its destination. Other pieces pass no crossing they may stop on
// (a horse's or an elephant's slide crosses between them; the others move one step).
bool MayBeOnItsWay(const GamePosition& before, const MoveRecord& move) {
  const std::int32_t kind = move.piece % kRedRook;
  if (kind != kBlackRook && kind != kBlackCannon) return false;
  const int rowStep = (move.toRow > move.fromRow) - (move.toRow < move.fromRow);
  const int colStep = (move.toCol > move.fromCol) - (move.toCol < move.fromCol);
  return std::ranges::any_of(LegalMoves(before), [&](const MoveRecord& other) {
    if (other.fromRow != move.fromRow || other.fromCol != move.fromCol) return false;
    const int rowBeyond = (other.toRow - move.toRow) * rowStep;
    const int colBeyond = (other.toCol - move.toCol) * colStep;
    return (rowStep != 0 ? other.toCol == move.toCol && rowBeyond > 0
                         : other.toRow == move.toRow && colBeyond > 0);
  });
}

}  // namespace

FollowInference::FollowInference() : nextFollowingOnTry_(kWaypointsBeforeFollowingOn) {}

const std::vector<MoveRecord>* FollowInference::ByChangeOrder(const Explanation& explanation,
                                                              const ChangeTimes& changes) const {
  if (explanation.moreSequences) return nullptr;
  const std::vector<MoveRecord>* chosen = nullptr;
  for (const std::vector<MoveRecord>& sequence : explanation.sequences) {
    // Each move began when its departure cell first changed; a later move began later.
    std::int32_t last = 0;
    bool ordered = true;
    for (const MoveRecord& move : sequence) {
      const MoveRecord view = ToWindowView(move, *status_.orientation);
      const std::int32_t began = changes[CellIndex(view.fromRow, view.fromCol)];
      ordered = ordered && began > last;
      last = began;
    }
    if (!ordered) continue;
    if (chosen) return nullptr;
    chosen = &sequence;
  }
  return chosen;
}

bool FollowInference::Tick(Clock::time_point now) {
  if (!untrustedSince_ || now - *untrustedSince_ < kUntrustedGrace) return false;
  untrustedSince_.reset();
  return Lose(untrustedReason_);
}

bool FollowInference::Lose(LostReason reason) {
  const FollowStatus before = status_;
  if (before.state != FollowState::Lost || before.reason != reason)
    PELLINOR_LOG(Warning) << "lost: "
                          << (reason == LostReason::Ambiguous ? "several move sequences fit"
                              : reason == LostReason::Resized
                                  ? "the board drawn at a size it cannot be read at"
                                  : "no legal moves lead to the position shown")
                          << "; " << disputed_.count() << " cells disputed";
  if (status_.state != FollowState::Lost && reason != LostReason::Resized) wantsFreshRead_ = true;
  status_.state = FollowState::Lost;
  status_.reason = reason;
  status_.disputedCells = disputed_;
  movesShownAtOnce_ = 0;
  return status_ != before;
}

bool FollowInference::Feed(const BoardFrame& read) {
  const Clock::time_point now = read.time;
  const Frame frame = read.kind;
  for (const ClickedMove& click : read.clicked) {
    if (clicked_.size() == kMostClicksAwaited) clicked_.erase(clicked_.begin());
    clicked_.push_back(click);
  }
  const bool lost = Tick(now);
  if (read.unreadable) {
    // Nothing can be seen until the window shows a board it can read again; what was shown on
    // the way before is of no use then.
    untrustedSince_.reset();
    waypoints_.clear();
    firstChange_.fill(0);
    imagesSinceSettled_ = 0;
    if (status_.state == FollowState::Searching) return lost;
    disputed_.reset();
    return Lose(LostReason::Resized) || lost;
  }
  frameTime_ = now;
  if (!changeSeen_) changeBegan_ = now;
  changeSeen_ = changeSeen_ || read.changed.any();
  ++imagesSinceSettled_;
  for (int k = 0; k < kCells; ++k)
    if (read.changed[k] && firstChange_[k] == 0) firstChange_[k] = imagesSinceSettled_;
  readings_ = read.cells;
  if (frame != Frame::Settled) {
    const WaypointNews news = AddWaypoint();
    const bool added = news == WaypointNews::Added;
    // A program that shows its moves at once has no frames of a piece in flight: a steady board
    // that came in one step is settled, unless a move was clicked from the position before (the
    // clicked piece may yet stop on its way).
    const bool clickAwaited = std::ranges::any_of(
        clicked_, [&](const ClickedMove& click) { return click.from == status_.position; });
    const bool cameAtOnce = frame == Frame::Steady && news != WaypointNews::None &&
                            waypoints_.size() == 1 && !clickAwaited &&
                            movesShownAtOnce_ >= kMovesShownAtOnceToTrust;
    const std::size_t played = game_.moves.size();
    if (!cameAtOnce && news != WaypointNews::None && FollowLanded(now)) {
      const bool oneAtOnce = game_.moves.size() == played + 1 && waypoints_.size() == 1;
      movesShownAtOnce_ = oneAtOnce ? movesShownAtOnce_ + 1 : 0;
      ClearWaypoints();
      return true;
    }
    if (!cameAtOnce) {
      // In fast play the board may not settle for many moves: a steady board, and every few
      // positions shown, let the game move on as far as later images confirm it.
      const bool due =
          frame == Frame::Steady || (added && waypoints_.size() >= nextFollowingOnTry_);
      if (!due) return lost;
      if (FollowWaypoints()) {
        movesShownAtOnce_ = 0;
        nextFollowingOnTry_ = waypoints_.size() + kWaypointsBetweenTries;
        return true;
      }
      // Positions that lead nowhere (a piece dragged about) are tried again ever more rarely.
      if (added) nextFollowingOnTry_ = std::max(nextFollowingOnTry_, waypoints_.size() * 3 / 2);
      return lost;
    }
  }

  BoardPosition windowView;
  int unknown = 0;
  for (int k = 0; k < kCells; ++k) {
    windowView[k] = readings_[k].code;
    unknown += readings_[k].look == CellLook::Unknown;
  }
  const bool anyUnknown = unknown > 0;
  // A capture that shows nearly nothing (a failed one is black) is no position at all.
  if (unknown > kCells * 9 / 10) return lost;
  const std::size_t movesBefore = game_.moves.size();
  const bool wasLost = status_.state == FollowState::Lost;
  const bool changed = Read(windowView, anyUnknown, now) || lost;
  if (wasLost && status_.state == FollowState::Following)
    PELLINOR_LOG(Info) << "following again at ply " << game_.moves.size();
  // The changes and waypoints before a position that was followed have served; those before a
  // position not yet explained (or a game not yet started) may yet explain a later one.
  if (status_.state == FollowState::Following && !untrustedSince_) {
    if (game_.moves.size() == movesBefore + 1 && waypoints_.size() <= 1) {
      ++movesShownAtOnce_;
    } else if (game_.moves.size() != movesBefore) {
      movesShownAtOnce_ = 0;
    }
    ClearWaypoints();
  }
  return changed;
}

void FollowInference::ClearWaypoints() {
  firstChange_.fill(0);
  imagesSinceSettled_ = 0;
  changeSeen_ = false;
  waypoints_.clear();
  nextFollowingOnTry_ = kWaypointsBeforeFollowingOn;
}

bool FollowInference::FollowLanded(Clock::time_point now) {
  if (status_.state != FollowState::Following || untrustedSince_ || waypoints_.empty())
    return false;
  Waypoint& newest = waypoints_.back();
  if (newest.landedTried || now - newest.shownSince < kLandedTime) return false;
  newest.landedTried = true;
  const BoardPosition board = newest.board;
  if (newest.unknown.any() || board == status_.position.board) return false;
  const std::optional<Chained> chained = Chain(&board);
  if (!chained || chained->moves.empty()) return false;
  GamePosition position = status_.position;
  for (std::size_t k = 0; k < chained->moves.size(); ++k) {
    if (k >= chained->pliesBefore && MayBeOnItsWay(position, chained->moves[k])) return false;
    position = ApplyMove(position, chained->moves[k]);
  }
  return Record(chained->moves);
}

FollowInference::ChangeTimes FollowInference::AllChanges() const {
  ChangeTimes all = firstChange_;
  for (const Waypoint& waypoint : waypoints_) all = Earliest(all, waypoint.changes);
  return all;
}

FollowInference::WaypointNews FollowInference::AddWaypoint() {
  BoardPosition windowView;
  std::bitset<kCells> unknownInView;
  for (int k = 0; k < kCells; ++k) {
    windowView[k] = readings_[k].code;
    unknownInView[k] = readings_[k].look == CellLook::Unknown;
  }
  if (unknownInView.count() > kCells / 10) return WaypointNews::None;
  // Before the game starts the waypoints lead from the opening, in the way this image shows it.
  const std::optional<Orientation> orientation =
      status_.state == FollowState::Searching ? FindOrientation(windowView) : status_.orientation;
  if (!orientation) return WaypointNews::None;
  Waypoint waypoint{ToBoardCoordinates(windowView, *orientation), {}, firstChange_, frameTime_};
  for (int k = 0; k < kCells; ++k) {
    const MoveRecord cell =
        ToBoardCoordinates(MoveRecord{0, k / kColumns, k % kColumns, 0, 0}, *orientation);
    waypoint.unknown[CellIndex(cell.fromRow, cell.fromCol)] = unknownInView[k];
  }
  if (waypoints_.empty() && waypoint.board == status_.position.board && waypoint.unknown.none())
    return WaypointNews::None;
  if (!waypoints_.empty() && waypoint.board == waypoints_.back().board &&
      waypoint.unknown == waypoints_.back().unknown)
    return WaypointNews::Same;
  if (waypoints_.size() >= kMostWaypoints) {
    waypoints_[1].changes = Earliest(waypoints_[0].changes, waypoints_[1].changes);
    waypoints_.erase(waypoints_.begin());
  }
  waypoints_.push_back(std::move(waypoint));
  firstChange_.fill(0);
  return WaypointNews::Added;
}

bool FollowInference::AgainstClicks(const GamePosition& from,
                                    const std::vector<MoveRecord>& moves) const {
  if (clicked_.empty()) return false;
  GamePosition position = from;
  for (const MoveRecord& move : moves) {
    for (const ClickedMove& click : clicked_)
      if (click.from == position && click.move != move) return true;
    position = ApplyMove(position, move);
  }
  return false;
}

Explanation FollowInference::WithClicks(const GamePosition& from, Explanation explanation) const {
  if (clicked_.empty() || explanation.sequences.size() < 2) return explanation;
  std::vector<std::vector<MoveRecord>> making;
  for (const std::vector<MoveRecord>& sequence : explanation.sequences)
    if (!AgainstClicks(from, sequence)) making.push_back(sequence);
  if (!making.empty()) explanation.sequences = std::move(making);
  return explanation;
}

const std::vector<MoveRecord>* FollowInference::Resolved(const Explanation& explanation,
                                                         const ChangeTimes& changes) const {
  if (!explanation.Found()) return nullptr;
  return explanation.Unique() ? &explanation.sequences.front()
                              : ByChangeOrder(explanation, changes);
}

// True when `seen` can show the board during `move` from `before`: every cell known shows what it
// held before the move or holds after it, except that the moving piece may show once on its way
// (an animation's frame, the piece over a cell it passes).
bool FollowInference::ShowsInTransit(const Waypoint& seen, const BoardPosition& before,
                                     const MoveRecord& move, const BoardPosition& after) {
  bool pieceOnItsWay = false;
  for (int k = 0; k < kCells; ++k) {
    if (seen.unknown[k] || seen.board[k] == before[k] || seen.board[k] == after[k]) continue;
    const int row = k / kColumns, col = k % kColumns;
    const bool onTheWay =
        seen.board[k] == move.piece && row >= std::min(move.fromRow, move.toRow) &&
        row <= std::max(move.fromRow, move.toRow) && col >= std::min(move.fromCol, move.toCol) &&
        col <= std::max(move.fromCol, move.toCol);
    if (!onTheWay || pieceOnItsWay) return false;
    pieceOnItsWay = true;
  }
  return true;
}

// How many of the waypoints first..last-1 the moves from `from` account for, in their order: each
// shows the board before, during or after one of the moves, no earlier one than the waypoint
// before it.
int FollowInference::WaypointsShownOnTheWay(const GamePosition& from,
                                            const std::vector<MoveRecord>& moves, std::size_t first,
                                            std::size_t last) const {
  std::vector<BoardPosition> boards = {from.board};
  GamePosition position = from;
  for (const MoveRecord& move : moves) {
    position = ApplyMove(position, move);
    boards.push_back(position.board);
  }
  int shown = 0;
  std::size_t step = 0;
  for (std::size_t w = first; w < last && !moves.empty(); ++w) {
    for (std::size_t s = step; s < moves.size(); ++s) {
      if (ShowsInTransit(waypoints_[w], boards[s], moves[s], boards[s + 1])) {
        ++shown;
        step = s;
        break;
      }
    }
  }
  return shown;
}

bool FollowInference::TouchesOnlyChanged(const std::vector<MoveRecord>& moves,
                                         const ChangeTimes& changes) const {
  for (const MoveRecord& move : moves) {
    const MoveRecord view = ToWindowView(move, *status_.orientation);
    if (changes[CellIndex(view.fromRow, view.fromCol)] == 0 ||
        changes[CellIndex(view.toRow, view.toCol)] == 0)
      return false;
  }
  return true;
}

std::optional<FollowInference::Chained> FollowInference::Chain(const BoardPosition* target) const {
  // Nodes: the current position, the waypoints in their order, the target if any. A chain steps
  // from node to node by legal moves, each step at most four plies; the waypoints it does not step
  // on must show the board on the way (a piece in flight, an overlay over unknown cells). The chain
  // that accounts for the most waypoints wins, and of those the one with the fewest plies: a
  // piece caught in flight over a cell is no move of its own, and a piece that went somewhere and
  // on is no shorter move. Without a target the chain may end at any waypoint.
  const std::size_t used = waypoints_.size();
  const std::size_t skip = used > kChainWaypoints ? used - kChainWaypoints : 0;
  const std::size_t nodes = used - skip + (target ? 2 : 1);
  const auto board = [&](std::size_t node) -> const BoardPosition& {
    if (node == 0) return status_.position.board;
    if (target && node + 1 == nodes) return *target;
    return waypoints_[skip + node - 1].board;
  };
  const auto partial = [&](std::size_t node) {
    return node > 0 && !(target && node + 1 == nodes) && waypoints_[skip + node - 1].unknown.any();
  };
  // The first changes on the way to each node; those of dropped waypoints go with the first kept.
  std::vector<ChangeTimes> segments(nodes);
  for (std::size_t w = 0; w < used; ++w) {
    const std::size_t node = w < skip ? 1 : w - skip + 1;
    segments[node] = Earliest(segments[node], waypoints_[w].changes);
  }
  if (target) segments.back() = firstChange_;
  struct Best {
    bool reached = false;
    bool ambiguous = false;
    bool againstClicks = false;  // makes another move than one clicked
    int shown = 0;               // waypoints accounted for
    std::vector<MoveRecord> moves;
    std::size_t lastNode = 0;     // the node the last step began at
    std::size_t pliesBefore = 0;  // the plies up to it
    // Negative when `other` is the better chain, positive when this one is, 0 when as good.
    int Compare(bool otherAgainstClicks, int otherShown, std::size_t otherPlies) const {
      if (againstClicks != otherAgainstClicks) return otherAgainstClicks ? 1 : -1;
      if (shown != otherShown) return shown > otherShown ? 1 : -1;
      if (moves.size() != otherPlies) return moves.size() < otherPlies ? 1 : -1;
      return 0;
    }
  };
  const auto sideIndex = [](Side side) { return side == Side::Black ? 1 : 0; };
  std::array<std::vector<Best>, 2> best{std::vector<Best>(nodes), std::vector<Best>(nodes)};
  best[sideIndex(status_.position.sideToMove)][0].reached = true;
  int budget = kChainBudget;
  for (std::size_t i = 0; i + 1 < nodes; ++i) {
    for (int s = 0; s < 2; ++s) {
      const Best& here = best[s][i];
      if (!here.reached || here.ambiguous) continue;
      const GamePosition from{board(i), s == 0 ? Side::Red : Side::Black};
      // A step passes at most kChainStepWaypoints waypoints; the target is always tried (the
      // images before it may all have led nowhere).
      const std::size_t lastNear = std::min(nodes - 1, i + kChainStepWaypoints);
      const auto next = [&](std::size_t j) {
        if (j < lastNear) return j + 1;
        return target && j + 1 < nodes ? nodes - 1 : nodes;
      };
      for (std::size_t j = i + 1; j < nodes && budget > 0; j = next(j)) {
        --budget;
        const Explanation step = WithClicks(from, ExplainPosition(from, board(j)));
        if (!step.Found() || step.moreSequences) continue;
        // Of the shortest sequences, those that account for the most waypoints passed; when
        // several do, the cells' change order picks one.
        const std::size_t passedFirst = skip + i, passedLast = skip + j - 1;
        Explanation fitting;
        int passed = -1;
        for (const std::vector<MoveRecord>& sequence : step.sequences) {
          const int shown = WaypointsShownOnTheWay(from, sequence, passedFirst, passedLast);
          if (shown < passed) continue;
          if (shown > passed) fitting.sequences.clear();
          passed = shown;
          fitting.sequences.push_back(sequence);
        }
        fitting.plies = step.plies;
        const std::vector<MoveRecord>* sequence = Resolved(fitting, ChangesBetween(segments, i, j));
        if (!sequence) continue;
        std::vector<MoveRecord> moves = here.moves;
        moves.insert(moves.end(), sequence->begin(), sequence->end());
        const int shown = here.shown + passed + (target && j + 1 == nodes ? 0 : 1);
        const bool againstClicks = here.againstClicks || AgainstClicks(from, *sequence);
        Best& there = best[sequence->size() % 2 == 1 ? 1 - s : s][j];
        const int order = there.reached ? there.Compare(againstClicks, shown, moves.size()) : -1;
        if (order < 0) {
          // A step without moves (the same board shown again) confirms nothing: the last step
          // stays the last one with moves. Nor does a step to a waypoint with unknown cells that
          // moves pieces on cells that did not change: read as empty, the unknown cells let a
          // sequence of captures explain a piece that only went out of sight (one stopped between
          // two cells in its slide).
          const bool moved =
              !sequence->empty() &&
              (!partial(j) || TouchesOnlyChanged(*sequence, ChangesBetween(segments, i, j)));
          there = {true,
                   false,
                   againstClicks,
                   shown,
                   std::move(moves),
                   moved ? i : here.lastNode,
                   moved ? here.moves.size() : here.pliesBefore};
        } else if (order == 0 && moves != there.moves) {
          there.ambiguous = true;
        }
      }
    }
  }
  const Best* chosen = nullptr;
  bool tie = false;
  for (std::size_t node = target ? nodes - 1 : 1; node < nodes; ++node) {
    for (const std::vector<Best>& side : best) {
      const Best& end = side[node];
      if (!end.reached) continue;
      const int order =
          chosen ? end.Compare(chosen->againstClicks, chosen->shown, chosen->moves.size()) : 1;
      if (order > 0) {
        chosen = &end;
        tie = false;
      } else if (order == 0) {
        tie = true;
      }
    }
  }
  if (!chosen || tie || chosen->ambiguous) return std::nullopt;
  Chained chained{chosen->moves, std::nullopt, chosen->pliesBefore};
  if (chosen->lastNode > 0) chained.lastWaypoint = skip + chosen->lastNode - 1;
  return chained;
}

// Follows on through the waypoints as far as the chain that accounts for the most of them, all but
// its last step, which later images may yet show otherwise.
bool FollowInference::FollowWaypoints() {
  if (status_.state != FollowState::Following || untrustedSince_ || waypoints_.size() < 2)
    return false;
  const std::optional<Chained> chained = Chain(nullptr);

  if (!chained || !chained->lastWaypoint || chained->pliesBefore == 0) return false;
  Record({chained->moves.begin(),
          chained->moves.begin() + static_cast<std::ptrdiff_t>(chained->pliesBefore)});
  waypoints_.erase(waypoints_.begin(),
                   waypoints_.begin() + static_cast<std::ptrdiff_t>(*chained->lastWaypoint) + 1);
  return true;
}

bool FollowInference::Read(const BoardPosition& windowView, bool anyUnknown,
                           Clock::time_point now) {
  if (status_.state == FollowState::Searching) {
    const auto orientation = FindOrientation(windowView);
    if (!orientation) return false;
    status_.orientation = orientation;
    BoardPosition hidden;  // kEmpty where the cell is unknown, in board coordinates
    for (int k = 0; k < kCells; ++k)
      hidden[k] = readings_[k].look == CellLook::Unknown ? kEmpty : kBlackRook;
    return Start(ToBoardCoordinates(windowView, *orientation),
                 ToBoardCoordinates(hidden, *orientation), anyUnknown);
  }
  return Follow(ToBoardCoordinates(windowView, *status_.orientation), windowView, anyUnknown, now);
}

bool FollowInference::Start(const BoardPosition& board, const BoardPosition& hidden,
                            bool anyUnknown) {
  const GamePosition opening;
  std::vector<MoveRecord> plies;
  GamePosition start;
  // The opening, perhaps with a program's start-up note over a few of its cells: every cell seen
  // is as the opening has it.
  int unknown = 0;
  bool rest = true;
  for (int k = 0; k < kCells; ++k) {
    if (hidden[k] == kEmpty) {
      ++unknown;
    } else {
      rest = rest && board[k] == opening.board[k];
    }
  }
  if (rest && unknown <= kMostHiddenAtStart) {
    start = opening;
  } else if (const Explanation fromOpening =
                 ExplainPosition(opening, board, ExplainLimits{kStartPlies, 2});
             fromOpening.Unique()) {
    start = opening;
    plies = fromOpening.sequences.front();
  } else if (auto chained = waypoints_.empty() ? std::nullopt : Chain(&board)) {
    // Played on from the opening while the start-up note hid it, through the positions shown.
    start = opening;
    plies = std::move(chained->moves);
  } else if (!anyUnknown) {
    // A game joined in the middle: which side moves shows with the first move.
    start.board = board;
    start.sideToMove = Side::Red;
    if (!PositionProblem(start).empty()) start.sideToMove = Side::Black;
    if (!PositionProblem(start).empty()) return false;
    startSideKnown_ = false;
  } else {
    return false;
  }
  BeginGame(start, startSideKnown_);
  game_.reconstructed = plies.size();
  Record(plies);
  return true;
}

bool FollowInference::Follow(const BoardPosition& board, const BoardPosition& windowView,
                             bool anyUnknown, Clock::time_point now) {
  const FollowStatus before = status_;
  if (board == status_.position.board) {
    untrustedSince_.reset();
    status_.state = FollowState::Following;
    status_.reason = LostReason::None;
    status_.disputedCells.reset();
    // Back where it was: moves and their reversal (a repetition) show only on the way.
    if (!waypoints_.empty()) {
      if (auto cycle = Chain(&board); cycle && !cycle->moves.empty()) {
        Record(cycle->moves);
        return true;
      }
    }
    return status_ != before;
  }
  Explanation explanation = WithClicks(status_.position, ExplainPosition(status_.position, board));
  // A board that jumped back to an earlier position of the game or to the opening, with nothing
  // shown on the way, is a takeback or a new game where no legal sequence of as few plies leads
  // there: pieces moved back to where they stood a few plies before (a repetition, which engines
  // play in quick succession) are moves.
  const int forward = explanation.Found() ? explanation.plies : std::numeric_limits<int>::max();
  const bool jumped = !explanation.Found() || !ShownOnTheWay(board);
  if (jumped && (StartsNewGame(board, windowView, forward) || TakesBack(board, forward)))
    return true;
  if (!startSideKnown_ && game_.moves.empty()) {
    // Either side may be to move in a game joined late: the shorter explanation tells.
    GamePosition other = status_.position;
    other.sideToMove = Opponent(other.sideToMove);
    Explanation otherSide = ExplainPosition(other, board);
    if (otherSide.Found() && (!explanation.Found() || otherSide.plies < explanation.plies)) {
      explanation = std::move(otherSide);
      status_.position = other;
      game_.firstMover = other.sideToMove;
    }
  }
  if (!explanation.Found()) {
    // A view turned round since (a program flips its board when the user takes black).
    const auto turned = FindOrientation(windowView);
    if (turned && turned != status_.orientation) {
      const BoardPosition turnedBoard = ToBoardCoordinates(windowView, *turned);
      Explanation inTurn = ExplainPosition(status_.position, turnedBoard);
      if (inTurn.Unique()) {
        status_.orientation = turned;
        explanation = std::move(inTurn);
      }
    }
  }
  // The positions shown on the way decide between sequences, and keep a piece caught in flight
  // from counting as a move; with none shown (or a view just turned) the cells' change order does.
  const std::vector<MoveRecord>* sequence = nullptr;
  std::optional<Chained> chained;
  if (!waypoints_.empty() && status_.orientation == before.orientation &&
      status_.position == before.position) {
    chained = Chain(&board);
    if (chained) sequence = &chained->moves;
  } else {
    sequence = Resolved(explanation, AllChanges());
  }
  if (sequence) {
    untrustedSince_.reset();
    startSideKnown_ = true;
    status_.state = FollowState::Following;
    status_.reason = LostReason::None;
    status_.disputedCells.reset();
    Record(*sequence);
    return true;
  }
  const LostReason reason = explanation.Found() ? LostReason::Ambiguous : LostReason::Unexplained;
  if (anyUnknown && status_.state == FollowState::Following) {
    // Perhaps a piece in flight or a passing overlay: lost only when it lasts. A fresh read of
    // every cell may tell sooner.
    if (!untrustedSince_) {
      untrustedSince_ = now;
      wantsFreshRead_ = true;
    }
    untrustedReason_ = reason;
    disputed_ = Disputed(board);
    return false;
  }
  untrustedSince_.reset();
  if (!anyUnknown && !explanation.Found() && Recover(board)) return true;
  disputed_ = Disputed(board);
  return Lose(reason);
}

std::bitset<kCells> FollowInference::Disputed(const BoardPosition& board) const {
  std::bitset<kCells> cells;
  for (int k = 0; k < kCells; ++k) {
    const MoveRecord cell =
        ToBoardCoordinates(MoveRecord{0, k / kColumns, k % kColumns, 0, 0},
                           status_.orientation.value_or(Orientation::RedAtBottom));
    const int index = CellIndex(cell.fromRow, cell.fromCol);
    cells[index] =
        readings_[k].look == CellLook::Unknown || board[index] != status_.position.board[index];
  }
  return cells;
}

bool FollowInference::ShownOnTheWay(const BoardPosition& target) const {
  for (const Waypoint& waypoint : waypoints_)
    if (waypoint.unknown.none() && waypoint.board != target &&
        waypoint.board != status_.position.board)
      return true;
  return false;
}

GamePosition FollowInference::PositionAfter(std::size_t plies) const {
  GamePosition position{game_.startPosition, game_.firstMover};
  for (std::size_t k = 0; k < plies && k < game_.moves.size(); ++k)
    position = ApplyMove(position, game_.moves[k]);
  return position;
}

bool FollowInference::TakesBack(const BoardPosition& board, int forward) {
  const std::size_t played = game_.moves.size();
  const std::size_t most =
      std::min<std::size_t>({played, kMostTakebackPlies, static_cast<std::size_t>(forward) - 1});
  for (std::size_t back = 1; back <= most; ++back) {
    const GamePosition earlier = PositionAfter(played - back);
    if (earlier.board != board) continue;
    game_.moves.resize(played - back);
    clicked_.clear();
    game_.reconstructed = std::min(game_.reconstructed, game_.moves.size());
    status_.position = earlier;
    status_.state = FollowState::Following;
    status_.reason = LostReason::None;
    ++status_.takebacks;
    status_.lastTakebackPlies = static_cast<std::uint32_t>(back);
    PELLINOR_LOG(Info) << "takeback of " << back << " plies, back to ply " << game_.moves.size();
    untrustedSince_.reset();
    return true;
  }
  return false;
}

bool FollowInference::StartsNewGame(const BoardPosition& board, const BoardPosition& windowView,
                                    int forward) {
  if (game_.moves.empty() && game_.startPosition == OpeningPosition()) return false;
  if (forward < 2) return false;
  // The opening as the window shows it now, perhaps turned round for the new game.
  std::optional<Orientation> orientation;
  if (board == OpeningPosition()) {
    orientation = status_.orientation;
  } else if (const auto turned = FindOrientation(windowView);
             turned && ToBoardCoordinates(windowView, *turned) == OpeningPosition()) {
    orientation = turned;
  }
  if (!orientation) return false;
  status_.orientation = orientation;
  BeginGame(GamePosition{}, true);
  return true;
}

void FollowInference::BeginGame(const GamePosition& start, bool sideKnown) {
  if (status_.state != FollowState::Searching) {
    finished_.push_back(game_);
    ++status_.gameNumber;
  }
  PELLINOR_LOG(Info) << "game " << status_.gameNumber + 1 << " starts from "
                     << (start.board == OpeningPosition() ? "the opening" : "a set-up position");
  game_ = FollowedGame{start.board, {}, start.sideToMove, 0};
  clicked_.clear();
  startSideKnown_ = sideKnown;
  status_.state = FollowState::Following;
  status_.reason = LostReason::None;
  status_.position = start;
  status_.takebacks = 0;
  status_.lastTakebackPlies = 0;
  status_.disputedCells.reset();
  untrustedSince_.reset();
}

bool FollowInference::Recover(const BoardPosition& board) {
  // Longer gaps than the usual explanations span (a window that missed several plies).
  const Explanation longer = WithClicks(
      status_.position, ExplainPosition(status_.position, board,
                                        ExplainLimits{kMostRecoveryPlies, kRecoverySequences}));
  if (const std::vector<MoveRecord>* sequence = Resolved(longer, AllChanges())) {
    status_.state = FollowState::Following;
    status_.reason = LostReason::None;
    startSideKnown_ = true;
    Record(*sequence);
    return true;
  }
  if (longer.Found()) return false;
  // A position set up in the program: too unlike the game's to be a misread of a few cells.
  int differing = 0;
  for (int k = 0; k < kCells; ++k) differing += board[k] != status_.position.board[k];
  if (differing <= 2 * kMostRecoveryPlies) return false;
  GamePosition start{board, Side::Red};
  if (!PositionProblem(start).empty()) start.sideToMove = Side::Black;
  if (!PositionProblem(start).empty()) return false;
  BeginGame(start, false);
  return true;
}

std::vector<FollowedGame> FollowInference::games() const {
  std::vector<FollowedGame> all = finished_;
  all.push_back(game_);
  return all;
}

bool FollowInference::TakeFreshReadRequest() {
  return std::exchange(wantsFreshRead_, false);
}

bool FollowInference::Record(const std::vector<MoveRecord>& moves) {
  for (const MoveRecord& move : moves) {
    PELLINOR_LOG(Info)
        << "recorded " << FormatIccs(move) << " (game " << status_.gameNumber + 1 << ", ply "
        << game_.moves.size() + 1 << "), "
        << std::chrono::duration_cast<std::chrono::milliseconds>(frameTime_ - changeBegan_).count()
        << " ms after the board began to change";
    std::erase_if(clicked_, [&](const ClickedMove& click) {
      if (click.from != status_.position) return false;
      if (click.move != move)
        PELLINOR_LOG(Warning) << "the window shows " << FormatIccs(move) << " where "
                              << FormatIccs(click.move) << " was clicked";
      return true;
    });
    game_.moves.push_back(move);
    status_.position = ApplyMove(status_.position, move);
  }
  return !moves.empty();
}

}  // namespace pellinor
