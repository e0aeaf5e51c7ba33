#pragma once

// An engine as a side of a game: a UCI or UCCI engine program that Pellinor starts, gives
// positions to and takes moves from over its standard input and output, and ends. Every move it
// answers is checked against the rules before anyone sees it. Calls block; a run thread makes
// them, and a cancel flag set from elsewhere ends a search within about 100 ms.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engines/engine_protocol.h"
#include "platform/child_process.h"
#include "rules/game_position.h"

namespace pellinor {

// An engine option as the user writes it: "Hash=64", "Threads=2", "Skill Level=5".
struct EngineOption {
  std::string name;
  std::string value;
};

// Reads "Name=Value" (spaces around either part dropped). Empty when there is no '=' or no name.
std::optional<EngineOption> ParseEngineOption(std::string_view text);

// How long an engine may think. With both set, the engine stops at whichever comes first; with
// neither, a second per move.
struct EngineLimits {
  std::chrono::milliseconds moveTime{0};
  std::int32_t depth = 0;
};

// A game clock: both sides' remaining time and increment per move. Given to a search, it replaces
// the time per move (a depth limit still applies).
struct EngineClock {
  std::chrono::milliseconds redTime{0};
  std::chrono::milliseconds blackTime{0};
  std::chrono::milliseconds redIncrement{0};
  std::chrono::milliseconds blackIncrement{0};
};

struct EngineConfig {
  std::string path;
  std::vector<std::string> arguments;
  EngineProtocol protocol = EngineProtocol::Auto;
  std::vector<EngineOption> options;
  EngineLimits limits;
  // How long the engine may take to answer the handshake (uciok / ucciok, then readyok).
  std::chrono::milliseconds handshakeTime{10000};
  // How far past its time an engine may go before it is told to stop, and how long after that it
  // may take to answer before it counts as hung and is killed.
  std::chrono::milliseconds overtime{1000};
  std::chrono::milliseconds stopGrace{1000};
  // The longest search with a depth limit alone.
  std::chrono::milliseconds depthTime{std::chrono::minutes(5)};
};

enum class EngineError {
  None,
  CannotStart,  // the program could not be started
  NoHandshake,  // no uciok / ucciok / readyok within the handshake time
  BadOption,    // an option the engine does not list
  NotRunning,   // no engine started, or it already failed or quit
  Died,         // the engine ended
  Hung,         // no move past its time even after stop: killed
  IllegalMove,  // a move that is no move, or not legal in the position
  NoMove,       // nobestmove, or a bestmove without a move
  BadPosition,  // the game given is not legal from its start, or is over
  Cancelled,    // the caller's cancel flag ended the search
};

// What a call to an engine brought: on success the move (BestMove) and the last analysis; on
// failure which failure and a message for the user.
struct EngineReply {
  EngineError error = EngineError::None;
  std::string message;
  MoveRecord move;
  // The move as the engine wrote it.
  std::string moveText;
  Analysis analysis;
  bool Ok() const { return error == EngineError::None; }
};

class EngineSide {
 public:
  EngineSide() = default;
  ~EngineSide();  // Quit
  EngineSide(const EngineSide&) = delete;
  EngineSide& operator=(const EngineSide&) = delete;

  // Starts the engine, shakes hands (the protocol chosen, or UCI tried first and UCCI second) and
  // sets its options; fairy-stockfish's UCI_Variant is set to xiangqi when the engine lists it.
  // A failure leaves no process behind.
  EngineReply Start(const EngineConfig& config);

  EngineProtocol protocol() const { return protocol_; }
  // The engine's "id name", else its file name.
  const std::string& name() const { return name_; }
  // The options the engine listed in its handshake, as it spells them.
  const std::vector<std::string>& listedOptions() const { return listedOptions_; }
  bool Running();

  // The engine's move in the position after `moves` from `start`, under the configured limits or
  // `clock` when given. The move is legal there; its analysis is that of the last info line.
  EngineReply BestMove(const GamePosition& start, const std::vector<MoveRecord>& moves,
                       const EngineClock* clock, const std::atomic<bool>& cancel);

  // The engine's evaluation of the position after `moves` under `limits`; the reply's move is the
  // engine's choice there.
  EngineReply Analyse(const GamePosition& start, const std::vector<MoveRecord>& moves,
                      const EngineLimits& limits, const std::atomic<bool>& cancel);

  // The same with a cancel test asked every 20 ms, e.g. "Stop was pressed or the window closed".
  using CancelTest = std::function<bool()>;
  EngineReply BestMove(const GamePosition& start, const std::vector<MoveRecord>& moves,
                       const EngineClock* clock, const CancelTest& cancelled);
  EngineReply Analyse(const GamePosition& start, const std::vector<MoveRecord>& moves,
                      const EngineLimits& limits, const CancelTest& cancelled);

  // Tells the engine that the next position belongs to a new game ("ucinewgame"; UCCI has no
  // such command). False when the engine is not running.
  bool NewGame();

  // Tells the engine to quit and ends it (killed if it has not exited within a second).
  void Quit();

  // What starts a search: the checked position after the game and the two lines to write.
  struct SearchStart {
    GamePosition position;
    std::string positionCommand;
    std::string goCommand;
  };
  // Checks the game (BadPosition when it is not legal from its start or is over) and writes the
  // commands of a search under `limits`, or `clock` when given. Checked games are remembered: a
  // game that only grows costs the check of its new moves.
  EngineReply PrepareSearch(const GamePosition& start, const std::vector<MoveRecord>& moves,
                            const EngineLimits& limits, const EngineClock* clock,
                            SearchStart& search);
  // Converts and checks a "bestmove ..." line as a search does (IllegalMove / NoMove on failure).
  EngineReply ReadBestMove(std::string_view line, const GamePosition& position) const;
  // Sets the protocol and rank form without a process, for the benchmarks and tests.
  void AssumeProtocol(EngineProtocol protocol, RankBase ranks);

 private:
  EngineReply Fail(EngineError error, std::string message);
  EngineReply Search(const GamePosition& start, const std::vector<MoveRecord>& moves,
                     const EngineLimits& limits, const EngineClock* clock,
                     const CancelTest& cancelled);
  EngineReply Handshake(const EngineConfig& config);
  EngineReply SetOptions(const std::vector<EngineOption>& options);
  bool WaitForReady(std::chrono::milliseconds time, std::string& why);
  // The position after `moves`, each checked; reuses the last game's checked prefix.
  std::optional<GamePosition> CurrentPosition(const GamePosition& start,
                                              const std::vector<MoveRecord>& moves,
                                              std::string& why);
  std::string GoCommand(const GamePosition& position, const EngineLimits& limits,
                        const EngineClock* clock) const;
  std::string Describe(const char* what) const;
  std::string DeathMessage();

  ChildProcess process_;
  EngineConfig config_;
  EngineProtocol protocol_ = EngineProtocol::Auto;
  RankBase ranks_ = RankBase::Zero;
  std::string name_;
  std::vector<std::string> listedOptions_;
  bool started_ = false;
  // Searches stopped by a cancel whose bestmove has not come yet; such a late bestmove comes
  // before anything of the next search and is skipped.
  std::int32_t owedBestMoves_ = 0;
  // The last game whose moves were checked, and the position after them.
  GamePosition checkedStart_;
  std::vector<MoveRecord> checkedMoves_;
  GamePosition checkedPosition_;
};

}  // namespace pellinor
