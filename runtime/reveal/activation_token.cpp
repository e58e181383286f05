#include "runtime/reveal/activation_token.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QTimer>
#include <array>

namespace quillet {
namespace {

// An X server that has not told its time by then leaves the token empty.
constexpr int ServerTimeBoundMs = 1000;

// Asks the X server for its current time the way the ICCCM describes: a property of a window
// of our own is appended nothing to, and the server's PropertyNotify event carries its time.
// The event reaches Qt's event handling on the GUI thread, where this filter takes it.
class ServerTimeRequest : public QObject, public QAbstractNativeEventFilter {
  public:
    ServerTimeRequest(xcb_connection_t* connection,
                      std::function<void(const std::string& token)> done)
        : connection_(connection), done_(std::move(done)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &events);
        QCoreApplication::instance()->installNativeEventFilter(this);
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, window_, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(connection_);
        QTimer::singleShot(ServerTimeBoundMs, this, [this] { Finish({}); });
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != QByteArrayView("xcb_generic_event_t")) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
        if (notify->window != window_) return false;
        Finish(StartupId(notify->time));
        return true;
    }

  private:
    void Finish(const std::string& token) {
        if (!done_) return;
        QCoreApplication::instance()->removeNativeEventFilter(this);
        xcb_destroy_window(connection_, window_);
        xcb_flush(connection_);
        const auto done = std::move(done_);
        done_ = nullptr;
        deleteLater();
        done(token);
    }

    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
    std::function<void(const std::string& token)> done_;
};

}  // namespace

std::string StartupId(unsigned long serverTime) {
    std::array<char, 256> host{};
    if (gethostname(host.data(), host.size() - 1) != 0) host[0] = '\0';
    return "quillet-" + std::to_string(getpid()) + "-" + host.data() + "-_TIME" +
           std::to_string(serverTime);
}

void MakeActivationToken(std::function<void(const std::string& token)> done) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) {
        done({});
        return;
    }
    new ServerTimeRequest(x11->connection(), std::move(done));  // deletes itself when done
}

}  // namespace quillet
