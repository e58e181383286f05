#pragma once

// The stop token of the work the calling thread does. A worker sets it once for the routine it
// runs; every transfer started on that thread obeys it unless it is handed a token of its own,
// so requests deep inside a command end when the command is asked to stop.

#include <stop_token>

namespace quillet {

/// The calling thread's stop token; one that can never be stopped when none is set.
std::stop_token CurrentStopToken();

/// Sets the calling thread's stop token for its lifetime, then restores the previous one.
class StopScope {
  public:
    explicit StopScope(std::stop_token token);
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

  private:
    std::stop_token previous_;
};

}  // namespace quillet
