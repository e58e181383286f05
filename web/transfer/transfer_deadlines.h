#pragma once

// When a transfer has taken too long: three limits read from the time-out clock (clock.h).

#include <chrono>

#include "web/transfer/clock.h"

namespace quillet {

struct TransferLimits {
    /// From the start until the connection stands, TLS handshake included; zero: none.
    std::chrono::milliseconds connect{30000};
    /// Once connected, the longest silence: neither a header line nor body bytes arrive for
    /// this long (a limit per read, which a trickle keeps satisfied); zero: none.
    std::chrono::milliseconds idle{30000};
    /// The whole exchange, however it goes; zero: none.
    std::chrono::milliseconds total{0};
};

class TransferDeadlines {
  public:
    TransferDeadlines(const TransferLimits& limits, Clock::TimePoint start);

    /// The connection stands: the idle limit counts from `now`.
    void Connected(Clock::TimePoint now);
    /// Bytes arrived at `now`.
    void Activity(Clock::TimePoint now);
    /// Some limit has run out at `now`.
    bool Expired(Clock::TimePoint now) const;

  private:
    TransferLimits limits_;
    Clock::TimePoint start_;
    Clock::TimePoint lastActivity_;
    bool connected_ = false;
};

}  // namespace quillet
