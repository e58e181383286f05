/*
 * StopScope swaps its token into a thread-local slot and restores the earlier token when
 * destroyed, so nested scopes unwind innermost first.
 */
#include "web/transfer/stop_scope.h"

#include <utility>

namespace quillet {
namespace {

thread_local std::stop_token threadToken;

}  // namespace

std::stop_token CurrentStopToken() {
    return threadToken;
}

StopScope::StopScope(std::stop_token token) : previous_(std::exchange(threadToken, token)) {}

StopScope::~StopScope() {
    threadToken = std::move(previous_);
}

}  // namespace quillet
