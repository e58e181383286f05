#pragma once

// The clock every time-out reads. It is the steady clock unless a test has put a clock of its
// own in place (tests/support/fake_clock.h), so that a test of a time-out moves time forward
// instead of waiting for it.

#include <chrono>

namespace quillet {

class Clock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint Now() const = 0;

    /// The current time of the clock in place.
    static TimePoint CurrentTime();

  protected:
    /// Puts `clock` in place of the steady clock (nullptr: the steady clock again). Only one
    /// replacement is in place at a time.
    static void Replace(const Clock* clock);
};

}  // namespace quillet
