#include "runtime/qt/exit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>

namespace quillet {
namespace {

constexpr std::array WatchedSignals{SIGTERM, SIGINT, SIGHUP};

// The pipe's writing end, for the signal handler; -1 while no watch lives.
volatile std::sig_atomic_t signalPipe = -1;
std::array<struct sigaction, WatchedSignals.size()> previousActions{};

// A signal handler may do little: it passes the signal's number through the pipe, and the
// event loop does the rest.
void OnSignal(int signal) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    if (signalPipe >= 0) {
        // A full pipe already holds a signal still to be handled: this one adds nothing.
        const ssize_t written = write(signalPipe, &byte, 1);
        static_cast<void>(written);
    }
    errno = savedErrno;
}

}  // namespace

ExitSignalWatch::ExitSignalWatch(std::function<void(int signal)> onSignal)
    : onSignal_(std::move(onSignal)) {
    if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_[0] = pipe_[1] = -1;
        return;  // the signals keep their usual course
    }
    signalPipe = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ExitSignalWatch::ReadSignals);
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < WatchedSignals.size(); ++i) {
        sigaction(WatchedSignals[i], &action, &previousActions[i]);
    }
}

ExitSignalWatch::~ExitSignalWatch() {
    if (pipe_[0] < 0) return;
    for (std::size_t i = 0; i < WatchedSignals.size(); ++i) {
        sigaction(WatchedSignals[i], &previousActions[i], nullptr);
    }
    signalPipe = -1;
    delete notifier_;
    close(pipe_[0]);
    close(pipe_[1]);
}

void ExitSignalWatch::ReadSignals() {
    unsigned char byte = 0;
    while (read(pipe_[0], &byte, 1) == 1) {
        if (onSignal_) onSignal_(byte);
    }
}

}  // namespace quillet
