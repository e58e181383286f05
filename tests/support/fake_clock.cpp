#include "tests/support/fake_clock.h"

namespace quillet::testing_support {

// Starts at an arbitrary hour, far from the steady clock's zero.
FakeClock::FakeClock() : nanoseconds_(std::chrono::nanoseconds(std::chrono::hours(1)).count()) {
    Replace(this);
}

FakeClock::~FakeClock() {
    Replace(nullptr);
}

FakeClock::TimePoint FakeClock::Now() const {
    return TimePoint(std::chrono::nanoseconds(nanoseconds_.load()));
}

void FakeClock::Advance(std::chrono::nanoseconds by) {
    nanoseconds_ += by.count();
}

}  // namespace quillet::testing_support
