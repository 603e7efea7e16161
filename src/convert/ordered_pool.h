// An ordered worker pool: runs one task per item on worker threads of its
// own and hands the results back to the calling thread in item order.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orvane {

/// Runs `task(index, state)` for the items 0 to count - 1 on `workers`
/// threads, each with a `State` of its own (a writer and its buffers, say),
/// and hands the results back in item order through Take.
///
/// Items start in order, and only as the calling thread asks for them: while
/// it waits for item i, items up to i + 2 x workers - 2 may be under way or
/// done. A pool of one worker thus starts item i + 1 only once the caller
/// has asked for it, as a loop on one thread would. While the pool is held
/// (Hold), no item starts; after Stop, none does, and the items under way
/// finish. An exception that a task throws reaches the caller from Take.
template <typename Result, typename State>
class OrderedPool {
 public:
  using Task = std::function<Result(std::size_t index, State& state)>;

  /// `mayStart` is asked by a worker before it starts an item (from several
  /// threads at once); false stops the pool.
  OrderedPool(std::size_t count, int workers, Task task, std::function<bool()> mayStart = {})
      : task_(std::move(task)),
        mayStart_(std::move(mayStart)),
        slots_(count),
        window_(2 * static_cast<std::size_t>(std::max(workers, 1)) - 1) {
    const std::size_t threads =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(workers, 1)), count);
    try {
      for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
    } catch (...) {
      Stop();
      throw;  // the threads made so far are joined on the way out
    }
  }

  ~OrderedPool() { Stop(); }
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  /// Waits for the result of item `index` (asked for in order, each once),
  /// calling `whileWaiting` every tenth of a second meanwhile (it may call
  /// Stop). Nothing when the item was never started because the pool was
  /// stopped; no later item was started then either.
  std::optional<Result> Take(std::size_t index, const std::function<void()>& whileWaiting = {}) {
    std::unique_lock lock(mutex_);
    limit_ = std::max(limit_, index + window_);
    changed_.notify_all();
    while (!slots_[index].done) {
      if (stop_ && index >= next_) return std::nullopt;
      if (changed_.wait_for(lock, kPollInterval) == std::cv_status::timeout && whileWaiting) {
        lock.unlock();
        whileWaiting();
        lock.lock();
      }
    }
    Slot slot = std::move(slots_[index]);
    lock.unlock();
    if (slot.error) std::rethrow_exception(slot.error);
    return std::move(slot.result);
  }

  /// True when item `index` has been started.
  bool Started(std::size_t index) {
    std::lock_guard lock(mutex_);
    return index < next_;
  }

  /// True once the pool has been stopped (by Stop or by `mayStart`).
  bool Stopped() {
    std::lock_guard lock(mutex_);
    return stop_;
  }

  /// Starts no further item; the items under way finish.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
  }

  /// While held, no item starts. Holds nest.
  void Hold() {
    std::lock_guard lock(mutex_);
    ++held_;
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      --held_;
    }
    changed_.notify_all();
  }

  /// Waits for every item started after `index` and calls `visit` with its
  /// result (not with an item whose task threw). For a caller that stops the
  /// pool and must know what the items under way did.
  void VisitStartedAfter(std::size_t index, const std::function<void(const Result&)>& visit) {
    std::unique_lock lock(mutex_);
    for (std::size_t later = index + 1; later < next_; ++later) {
      changed_.wait(lock, [&] { return slots_[later].done; });
      if (slots_[later].result) visit(*slots_[later].result);
    }
  }

 private:
  static constexpr auto kPollInterval = std::chrono::milliseconds(100);

  struct Slot {
    std::optional<Result> result;
    std::exception_ptr error;
    bool done = false;
  };

  // True when a worker may start the next item now.
  bool MayTakeNext() const { return next_ < slots_.size() && next_ < limit_ && held_ == 0; }

  void Work() {
    State state;
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stop_ || next_ >= slots_.size() || MayTakeNext(); });
      if (stop_ || next_ >= slots_.size()) return;
      if (mayStart_) {
        lock.unlock();
        const bool may = mayStart_();
        lock.lock();
        if (!may) {
          stop_ = true;
          changed_.notify_all();  // the caller may wait for an item nobody takes now
          return;
        }
        if (stop_ || !MayTakeNext()) continue;  // things moved meanwhile: look again
      }
      const std::size_t index = next_++;
      lock.unlock();
      Slot slot;
      try {
        slot.result.emplace(task_(index, state));
      } catch (...) {
        slot.error = std::current_exception();
      }
      lock.lock();
      slots_[index] = std::move(slot);
      slots_[index].done = true;
      changed_.notify_all();
    }
  }

  const Task task_;
  const std::function<bool()> mayStart_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  const std::size_t window_;  // items that may be started beyond the one asked for, plus one
  std::size_t next_ = 0;      // the next item to start
  std::size_t limit_ = 0;     // items from this index on may not start yet
  int held_ = 0;
  bool stop_ = false;
  std::vector<std::jthread> threads_;  // last: joined before the rest goes
};

}  // namespace orvane
