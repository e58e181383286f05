/*
 * Tracks three time limits for one transfer: the total limit runs from the start, the connect
 * limit from the start until Connected, and the idle limit from the latest activity after that.
 */
#include "web/transfer/transfer_deadlines.h"

namespace quillet {

TransferDeadlines::TransferDeadlines(const TransferLimits& limits, Clock::TimePoint start)
    : limits_(limits), start_(start), lastActivity_(start) {}

void TransferDeadlines::Connected(Clock::TimePoint now) {
    // Only the first call resets the idle clock, so a repeated Connected cannot extend the silence
    // allowed.
    if (!connected_) lastActivity_ = now;
    connected_ = true;
}

void TransferDeadlines::Activity(Clock::TimePoint now) {
    lastActivity_ = now;
}

bool TransferDeadlines::Expired(Clock::TimePoint now) const {
    const auto over = [now](Clock::TimePoint from, std::chrono::milliseconds limit) {
        return limit.count() > 0 && now - from >= limit;
    };
    if (over(start_, limits_.total)) return true;
    return connected_ ? over(lastActivity_, limits_.idle) : over(start_, limits_.connect);
}

}  // namespace quillet
