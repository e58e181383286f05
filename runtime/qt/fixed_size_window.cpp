#include "runtime/qt/fixed_size_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace quillet {
namespace {

constexpr Qt::WindowStates FillingStates = Qt::WindowMaximized | Qt::WindowFullScreen;

bool OnWayland() {
    return QGuiApplication::platformName().startsWith(u"wayland");
}

// Keeps one window at its size. It watches the widget for the platform window it gets when
// shown, and that window for the states asked of it (the signal comes at once, before the
// window system has answered) and for the states the window system reports (spontaneous
// state change events).
class FixedSizeKeeper : public QObject {
  public:
    explicit FixedSizeKeeper(QWidget* window)
        : QObject(window), window_(window), size_(window->size()) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show) {
            Follow(window_->windowHandle());
        } else if (watched == handle_ && event->type() == QEvent::WindowStateChange &&
                   event->spontaneous()) {
            OnStatesReported(handle_->windowStates());
        } else if (leaving_ && ((watched == window_ && event->type() == QEvent::Paint) ||
                                (watched == handle_ && event->type() == QEvent::Expose))) {
            leaving_ = false;
            // Queued, so that it follows the drawing this event is part of.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (handle_) handle_->setWindowStates(handle_->windowStates() & ~FillingStates);
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    void Follow(QWindow* handle) {
        if (!handle || handle == handle_) return;
        if (handle_) {
            handle_->removeEventFilter(this);
            disconnect(handle_, nullptr, this, nullptr);
        }
        handle_ = handle;
        handle->installEventFilter(this);
        connect(handle, &QWindow::windowStateChanged, this, &FixedSizeKeeper::OnStateAsked);
    }

    void OnStateAsked(Qt::WindowState state) {
        // The compositor will send the size of the screen with the state and insists on it:
        // the window may take any size until it is back in the normal state.
        if (!(FillingStates & state) || !OnWayland()) return;
        window_->setMinimumSize(0, 0);
        window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }

    void OnStatesReported(Qt::WindowStates states) {
        if (states & FillingStates) {
            // Taken back once the window has been drawn in that state: a compositor ignores a
            // request to leave a state the window has not shown yet.
            leaving_ = true;
            window_->update();
        } else if (!(states & Qt::WindowMinimized)) {
            window_->setFixedSize(size_);
        }
    }

    QWidget* window_;
    const QSize size_;
    QPointer<QWindow> handle_;
    bool leaving_ = false;  ///< reported maximised or full screen; to be taken back
};

}  // namespace

void MakeFixedSizeWindow(QWidget* window) {
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint);
    window->setFixedSize(window->size());
    new FixedSizeKeeper(window);
}

}  // namespace quillet
