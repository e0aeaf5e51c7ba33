#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pellinor {

// Wakes a thread that waits for news from several sources at once (a run driver waiting on both
// of its windows): each source notifies, the waiter remembers how much news it has seen.
class NewsSignal {
 public:
  void Notify() {
    {
      std::lock_guard lock(mutex_);
      ++news_;
    }
    changed_.notify_all();
  }
  // Waits until there is news that `seen` does not count, or the timeout passes; true when there
  // was news. `seen` then counts it.
  bool Wait(std::uint64_t& seen, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const bool news = changed_.wait_for(lock, timeout, [&] { return news_ != seen; });
    seen = news_;
    return news;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t news_ = 0;
};

}  // namespace pellinor
