#pragma once

// SIGTERM, SIGINT and SIGHUP (logout, kill, Ctrl+C in the terminal that started the program)
// turned into a call on the GUI thread, so that the program can end as closing its window
// ends it: workers stopped, their temporary files removed, exit code 0.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace quillet {

class ExitSignalWatch : public QObject {
  public:
    /// While it lives, each of the three signals runs `onSignal` with the signal's number on
    /// the thread that made the watch (which runs an event loop) instead of ending the
    /// process. One watch at a time; the signals' previous handling comes back with its end.
    explicit ExitSignalWatch(std::function<void(int signal)> onSignal);
    ~ExitSignalWatch() override;
    ExitSignalWatch(const ExitSignalWatch&) = delete;
    ExitSignalWatch& operator=(const ExitSignalWatch&) = delete;

  private:
    void ReadSignals();

    std::function<void(int)> onSignal_;
    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace quillet
