/*
 * Runs routines on threads that share one stop source and a State (mutex, running count, idle
 * condition, exit deadline) held through a shared pointer, so threads that outlive the group keep
 * it alive. Start counts a routine as running before its thread exists. Each thread body marks
 * itself finished and lowers the count, and JoinFinished reaps those threads under workersMutex_.
 * RequestStopAndWait, also run by the destructor, stops every worker, waits until one deadline,
 * then detaches whatever remains.
 */
#include "runtime/worker_group.h"

#include <system_error>
#include <utility>

#include "web/transfer/stop_scope.h"

namespace quillet {

WorkerGroup::WorkerGroup()
    : state_(std::make_shared<State>()),
      starter_([](std::function<void()> body) { return std::jthread(std::move(body)); }) {}

WorkerGroup::~WorkerGroup() {
    RequestStopAndWait();
}

void WorkerGroup::SetThreadStarter(ThreadStarter starter) {
    std::lock_guard lock(workersMutex_);
    starter_ = std::move(starter);
}

void WorkerGroup::JoinFinished() {
    // Called with workersMutex_ held; a finished thread only has its last instructions left.
    for (auto it = workers_.begin(); it != workers_.end();) {
        bool done = false;
        {
            std::lock_guard lock(state_->mutex);
            done = *it->finished;
        }
        if (done) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

bool WorkerGroup::Start(Routine routine) {
    std::lock_guard workersLock(workersMutex_);
    JoinFinished();
    std::shared_ptr<State> state = state_;
    auto finished = std::make_shared<bool>(false);
    std::stop_token token;
    {
        std::lock_guard lock(state->mutex);
        // Once a stop has been requested, no new worker starts.
        if (state->stop.stop_requested()) return false;
        token = state->stop.get_token();
        // Counting before the thread exists keeps WaitUntilIdle from seeing zero in the gap before
        // the routine starts; a failed start undoes the count.
        ++state->running;
    }
    // The body holds the shared state, not this, so a detached thread never touches a destroyed
    // group.
    auto body = [state, finished, token, routine = std::move(routine)] {
        {
            // Every transfer the routine starts obeys the group's stop request.
            const StopScope scope(token);
            routine(token);
        }
        std::lock_guard lock(state->mutex);
        *finished = true;
        if (--state->running == 0) state->idle.notify_all();
    };
    try {
        // The starter throws system_error when no thread can be created.
        workers_.push_back({starter_(std::move(body)), finished});
    } catch (const std::system_error&) {
        std::lock_guard lock(state->mutex);
        if (--state->running == 0) state->idle.notify_all();
        return false;
    }
    return true;
}

int WorkerGroup::Running() const {
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

bool WorkerGroup::WaitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    return state_->idle.wait_for(lock, timeout, [this] { return state_->running == 0; });
}

bool WorkerGroup::RequestStopAndWait(std::chrono::milliseconds bound) {
    bool idle = false;
    {
        std::unique_lock lock(state_->mutex);
        state_->stop.request_stop();
        // The first request sets the one deadline of the exit; later ones wait no longer.
        if (!state_->exitDeadline) state_->exitDeadline = std::chrono::steady_clock::now() + bound;
        // Example: a first call with a 2 s bound sets the deadline, and a second call 1.5 s later
        // waits at most 0.5 s. The result is false when workers still run at the deadline.
        idle = state_->idle.wait_until(lock, *state_->exitDeadline,
                                       [this] { return state_->running == 0; });
    }
    std::lock_guard workersLock(workersMutex_);
    JoinFinished();
    // Whatever still runs keeps only the shared state alive and ends by itself.
    for (Worker& worker : workers_) worker.thread.detach();
    workers_.clear();
    return idle;
}

}  // namespace quillet
