#pragma once

#include <bitset>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/cell_reading.h"
#include "board/orientation.h"
#include "board/types.h"
#include "following/board_frame.h"
#include "following/followed_game.h"
#include "rules/explain.h"
#include "rules/game_position.h"

namespace pellinor {

// Where following a window stands.
enum class FollowState : std::uint8_t {
  Searching,  // no board located yet, or no position read that a game can start from
  Following,  // every settled position so far was explained by legal moves
  Lost,       // the last settled position could not be explained; nothing was recorded for it
};

// Why following is lost, for the user.
enum class LostReason : std::uint8_t {
  None,
  Unexplained,  // no legal move sequence of at most six plies leads to the position shown, and it
                // is no earlier position of the game, no opening and no set-up position
  Ambiguous,    // more than one shortest sequence does, and guessing could record a wrong game
  Resized,      // the window draws the board at another size, and its pieces could not be learned
                // there from the position known; following goes on when a readable size returns
};

struct FollowStatus {
  FollowState state = FollowState::Searching;
  LostReason reason = LostReason::None;
  std::optional<Orientation> orientation;  // how the window shows the board, once known
  GamePosition position;                   // the current position (board coordinates)
  // The game of the run being followed: 0 for the first, one more at each new game.
  std::uint32_t gameNumber = 0;
  // Takebacks in the current game (0 again at a new game), and how many plies the latest took
  // back.
  std::uint32_t takebacks = 0;
  std::uint32_t lastTakebackPlies = 0;
  // While lost: the cells (board coordinates, CellIndex) that keep the position shown from being
  // explained, those read as nothing known and those that differ from the current position.
  std::bitset<kCells> disputedCells;
  bool operator==(const FollowStatus&) const = default;
};

// A game and its status as published together.
struct FollowSnapshot {
  FollowedGame game;
  FollowStatus status;
};

// Turns the frames read from one window into a game: it finds how the window shows the board,
// starts the game at the first position it can trust, and explains every later settled position
// that differs by the legal move sequence that accounts for the most positions shown on the way,
// and of those the shortest, which it then records. A position the game had a few plies before,
// shown at once, takes those plies back; the opening or a set-up position shown after a game
// starts the next one. A position it cannot explain records nothing: it asks for a fresh read,
// tries longer sequences, and goes on when a later position is explainable again. Moves and the
// start are kept in board coordinates (red at the bottom).
class FollowInference {
 public:
  using Clock = std::chrono::steady_clock;
  using ChangeTimes = std::array<std::int32_t, kCells>;

  FollowInference();

  // Takes one frame; true when the game or the status changed. A settled frame (the window showed
  // it unchanged for a while) is explained in full. Any other is a waypoint: it splits a gap of
  // many plies into short legal steps, tells a piece in flight from a move, and says when each
  // cell began to change, which orders moves that several sequences put in either order. A board
  // that stayed the same for a moment is explained before it settles when no move to it may be a
  // rook or cannon stopped on its way further. In fast play, when the board does not settle, the
  // game moves on through the waypoints as far as later ones confirm.
  bool Feed(const BoardFrame& frame);
  // Lets time pass without a frame: a position shown with unknown cells that no move sequence
  // explains turns into a lost game once it has lasted kUntrustedGrace. True when it did.
  bool Tick(Clock::time_point now);

  // How long a settled position with unknown cells (an overlay, a piece in flight) may stay
  // unexplained before following counts as lost; a fully read one counts at once.
  static constexpr std::chrono::milliseconds kUntrustedGrace{1500};

  const FollowedGame& game() const { return game_; }
  // Every game of the run in order, the current one (game()) last.
  std::vector<FollowedGame> games() const;
  // True once after following became unsure of a position: the reader should read every cell of
  // the last image again and feed that frame (a cell read while something passed over it is
  // otherwise read again only when its pixels change).
  bool TakeFreshReadRequest();
  const FollowStatus& status() const { return status_; }

 private:
  bool Read(const BoardPosition& windowView, bool anyUnknown, Clock::time_point now);
  bool Start(const BoardPosition& board, const BoardPosition& hidden, bool anyUnknown);
  bool Follow(const BoardPosition& board, const BoardPosition& windowView, bool anyUnknown,
              Clock::time_point now);
  bool Lose(LostReason reason);
  // The ways on when no short sequence explains a position: the game's earlier positions (a
  // takeback), the opening (a new game), longer sequences, a set-up position (a new game).
  // Each only where no move sequence shorter than `forward` plies leads to the board.
  bool TakesBack(const BoardPosition& board, int forward);
  bool StartsNewGame(const BoardPosition& board, const BoardPosition& windowView, int forward);
  bool Recover(const BoardPosition& board);
  // Ends the current game, if any, and starts the next from `start`.
  void BeginGame(const GamePosition& start, bool sideKnown);
  GamePosition PositionAfter(std::size_t plies) const;
  // True when a waypoint fully read showed a board other than the current one and `target`.
  bool ShownOnTheWay(const BoardPosition& target) const;
  std::bitset<kCells> Disputed(const BoardPosition& board) const;
  bool Record(const std::vector<MoveRecord>& moves);
  // True when the sequence, made from `from`, makes another move than one clicked from a position
  // it passes.
  bool AgainstClicks(const GamePosition& from, const std::vector<MoveRecord>& moves) const;
  // The sequences of `explanation` (from `from`) that make the clicked moves, when some do and
  // some do not; all of them otherwise.
  Explanation WithClicks(const GamePosition& from, Explanation explanation) const;
  // Of several shortest sequences, the one whose moves began in the order the cells changed.
  const std::vector<MoveRecord>* ByChangeOrder(const Explanation& explanation,
                                               const ChangeTimes& changes) const;
  // True when every move of the sequence leaves from and lands on a cell that changed.
  bool TouchesOnlyChanged(const std::vector<MoveRecord>& moves, const ChangeTimes& changes) const;
  // The one sequence an explanation allows: its only one, or the one in change order.
  const std::vector<MoveRecord>* Resolved(const Explanation& explanation,
                                          const ChangeTimes& changes) const;
  // A position the window showed between two settled ones (board coordinates), with its unknown
  // cells and the first changes on the way to it.
  struct Waypoint {
    BoardPosition board;
    std::bitset<kCells> unknown;
    ChangeTimes changes;
    Clock::time_point shownSince;  // the time of the first image that showed it
    bool landedTried = false;      // FollowLanded looked at it
  };
  static bool ShowsInTransit(const Waypoint& seen, const BoardPosition& before,
                             const MoveRecord& move, const BoardPosition& after);
  int WaypointsShownOnTheWay(const GamePosition& from, const std::vector<MoveRecord>& moves,
                             std::size_t first, std::size_t last) const;
  struct Chained {
    std::vector<MoveRecord> moves;
    std::optional<std::size_t> lastWaypoint;  // the waypoint the last step began at, if any
    std::size_t pliesBefore = 0;              // the moves up to it
  };
  // The legal moves from the current position to `target` (without one, to any waypoint) that
  // account for the most waypoints in their order, and of those the fewest; nothing when there are
  // none, or more than one.
  std::optional<Chained> Chain(const BoardPosition* target) const;
  bool FollowWaypoints();
  // Follows a board that has stayed the same for kLandedTime, once, when the moves to it reached it
  // for certain: none of the last of them may be a piece stopped on its way further. True when it
  // recorded them.
  bool FollowLanded(Clock::time_point now);
  // Forgets the waypoints and changes once the game has moved on to a settled position.
  void ClearWaypoints();
  // What an image added to the waypoints: nothing (it shows the current position, or too little),
  // the newest waypoint again, or a new one.
  enum class WaypointNews : std::uint8_t { None, Same, Added };
  WaypointNews AddWaypoint();
  // The first changes since the last settled image, waypoints or not.
  ChangeTimes AllChanges() const;

  // Per cell, the number of the image since the last settled one in which it first changed after
  // the last waypoint (0: not yet).
  ChangeTimes firstChange_{};
  std::int32_t imagesSinceSettled_ = 0;
  // The positions shown since the game last moved on, each different from the one before.
  std::vector<Waypoint> waypoints_;
  // Since when an unexplained position with unknown cells has been shown, and why it is
  // unexplained.
  std::optional<Clock::time_point> untrustedSince_;
  LostReason untrustedReason_ = LostReason::None;
  std::array<CellReading, kCells> readings_{};
  bool startSideKnown_ = true;
  int movesShownAtOnce_ = 0;        // the last moves in a row that the window showed in one step
  std::size_t nextFollowingOnTry_;  // the number of waypoints at which to follow on next
  FollowedGame game_;
  std::vector<FollowedGame> finished_;  // the games of the run before the current one
  FollowStatus status_;
  bool wantsFreshRead_ = false;
  // For the log: the time of the frame being explained, and of the first change after the last
  // position followed.
  Clock::time_point frameTime_{};
  Clock::time_point changeBegan_{};
  bool changeSeen_ = false;
  std::bitset<kCells> disputed_;  // the cells of the last position not explained
  // Moves clicked into the window and not yet followed, the oldest first. A piece clicked on its
  // way may show in flight together with the answer that came at once (two animations at a time),
  // which other legal moves explain as well: of the explanations, those that make the clicked move
  // win.
  std::vector<ClickedMove> clicked_;
};

}  // namespace pellinor
