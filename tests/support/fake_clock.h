#pragma once

// A time-out clock that moves only when a test moves it. While one exists it is the clock
// every transfer's time-outs read, so a test of a time-out runs in a blink and asserts what
// happened, never how long it took.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <utility>

#include "web/transfer/clock.h"

namespace quillet::testing_support {

class FakeClock final : public Clock {
  public:
    FakeClock();
    ~FakeClock() override;
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    TimePoint Now() const override;
    void Advance(std::chrono::nanoseconds by);

  private:
    std::atomic<std::int64_t> nanoseconds_;
};

/// Runs `work` on a thread of its own and, until it returns, moves `clock` on by `step` after
/// each few milliseconds of real time: the time-outs `work` meets pass about ten times faster
/// than real time, fast enough for a test and slow enough for a loopback connection to stand.
/// Returns what `work` returns.
template <class Work>
auto WhileTimePasses(FakeClock& clock, Work work,
                     std::chrono::milliseconds step = std::chrono::milliseconds(50)) {
    auto done = std::async(std::launch::async, std::move(work));
    while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        clock.Advance(step);
    }
    return done.get();
}

}  // namespace quillet::testing_support
