/*
 * CurrentTime reads the clock that Replace last stored in an atomic pointer, and falls back to the
 * steady clock while none is stored.
 */
#include "web/transfer/clock.h"

#include <atomic>

namespace quillet {
namespace {

std::atomic<const Clock*> replacement{nullptr};

}  // namespace

Clock::TimePoint Clock::CurrentTime() {
    const Clock* clock = replacement.load(std::memory_order_acquire);
    return clock != nullptr ? clock->Now() : std::chrono::steady_clock::now();
}

void Clock::Replace(const Clock* clock) {
    replacement.store(clock, std::memory_order_release);
}

}  // namespace quillet
