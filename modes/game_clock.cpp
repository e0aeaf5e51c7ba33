#include "modes/game_clock.h"

#include <algorithm>
#include <cstdint>

namespace pellinor {

using std::chrono::milliseconds;

GameClock::GameClock(ClockSettings settings) : settings_(settings) {
  Reset();
}

void GameClock::Reset() {
  red_ = black_ = settings_.start;
  running_.reset();
}

void GameClock::Start(Side side, TimePoint now) {
  if (running_ == side) return;
  Stop(now, false);
  if (side != Side::Red && side != Side::Black) return;
  running_ = side;
  since_ = now;
}

void GameClock::Stop(TimePoint now, bool moved) {
  if (!running_) return;
  milliseconds& left = Left(*running_);
  left -= std::chrono::duration_cast<milliseconds>(now - since_);
  if (moved && left >= milliseconds(0)) left += settings_.increment;
  running_.reset();
}

milliseconds GameClock::Remaining(Side side, TimePoint now) const {
  milliseconds left = side == Side::Red ? red_ : black_;
  if (running_ == side) left -= std::chrono::duration_cast<milliseconds>(now - since_);
  return left;
}

bool GameClock::RanOut(TimePoint now) const {
  return running_ && Remaining(*running_, now) < milliseconds(0);
}

EngineClock GameClock::ForSearch(TimePoint now) const {
  const auto atLeastZero = [](milliseconds time) { return std::max(time, milliseconds(0)); };
  return {atLeastZero(Remaining(Side::Red, now)), atLeastZero(Remaining(Side::Black, now)),
          settings_.increment, settings_.increment};
}

namespace {

// A decimal number with at most three decimals, in thousandths; empty when malformed or above
// `most` whole units.
std::optional<std::int64_t> Thousandths(std::string_view text, std::int64_t most) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view part = point == std::string_view::npos ? "" : text.substr(point + 1);
  if (whole.empty() || whole.size() > 6 || part.size() > 3 ||
      (point != std::string_view::npos && part.empty()))
    return std::nullopt;
  std::int64_t value = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  std::int64_t fraction = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const char c = i < part.size() ? part[i] : '0';
    if (c < '0' || c > '9') return std::nullopt;
    fraction = fraction * 10 + (c - '0');
  }
  const std::int64_t result = value * 1000 + fraction;
  if (result > most * 1000) return std::nullopt;
  return result;
}

// Thousandths as a decimal number without trailing zeros.
std::string Decimal(std::int64_t thousandths) {
  std::string text = std::to_string(thousandths / 1000);
  if (const std::int64_t part = thousandths % 1000; part != 0) {
    std::string digits = std::to_string(part);
    digits.insert(0, 3 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text;
}

}  // namespace

std::optional<ClockSettings> ParseClockSettings(std::string_view text) {
  const std::size_t plus = text.find('+');
  if (plus == std::string_view::npos) return std::nullopt;
  const auto minutes = Thousandths(text.substr(0, plus), 1440);
  const auto seconds = Thousandths(text.substr(plus + 1), 3600);
  if (!minutes || !seconds || *minutes == 0) return std::nullopt;
  return ClockSettings{milliseconds(*minutes * 60), milliseconds(*seconds)};
}

std::string FormatClockSettings(const ClockSettings& settings) {
  return Decimal(settings.start.count() / 60) + "+" + Decimal(settings.increment.count());
}

}  // namespace pellinor
