/*
 * Checks MakeFixedSizeWindow on a plain QWidget. After the call, the flags keep minimise, close
 * and the system menu but drop maximise, and the minimum and maximum sizes both equal the size the
 * widget had at the call. The second test shows the window and asks in four ways for it to fill
 * the screen. It waits until the window system has really grown it past 300 pixels, then waits for
 * it to return to no window state at 300 × 200.
 */
#include "runtime/qt/fixed_size_window.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>

namespace quillet {
namespace {

TEST(FixedSizeWindowTest, OffersNoMaximiseAndHasOneSize) {
    QWidget window;
    // The size is set before the call because the test expects the call to pin both minimum and
    // maximum to whatever size the widget has at that moment.
    window.resize(300, 200);
    MakeFixedSizeWindow(&window);
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_EQ(window.minimumSize(), QSize(300, 200));
    EXPECT_EQ(window.maximumSize(), QSize(300, 200));
}

// One way of asking the window to fill the screen; name labels any failure through SCOPED_TRACE.
struct FillCase {
    const char* name;
    std::function<void(QWidget&)> ask;
};

// However the window is made to fill the screen, the window system's answer is taken back and
// the window ends at its size.
TEST(FixedSizeWindowTest, GoesBackToItsSizeWhenMaximisedAnyway) {
    const FillCase cases[] = {
        {"maximised through its window (as a frame's button does)",
         [](QWidget& w) { w.windowHandle()->setWindowStates(Qt::WindowMaximized); }},
        {"full screen through its window",
         [](QWidget& w) { w.windowHandle()->setWindowStates(Qt::WindowFullScreen); }},
        {"showMaximized", [](QWidget& w) { w.showMaximized(); }},
        {"showFullScreen", [](QWidget& w) { w.showFullScreen(); }},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(300, 200);
        MakeFixedSizeWindow(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // widest keeps the largest width the native window has reported. The first wait can then
        // see that the window really grew, even if the growth was taken back before the wait
        // looked.
        int widest = 0;
        QObject::connect(window.windowHandle(), &QWindow::widthChanged,
                         [&widest](int width) { widest = std::max(widest, width); });

        c.ask(window);
        EXPECT_TRUE(QTest::qWaitFor([&] { return widest > 300; }, 5000))
            << "the window system never filled the screen";
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Both the widget's state and its native window's states must be clear, not only
                // the size, before the case counts as back to normal.
                return window.windowState() == Qt::WindowNoState &&
                       window.windowHandle()->windowStates() == Qt::WindowNoState &&
                       window.size() == QSize(300, 200);
            },
            5000));
        EXPECT_EQ(window.minimumSize(), QSize(300, 200));
        EXPECT_EQ(window.maximumSize(), QSize(300, 200));
    }
}

}  // namespace
}  // namespace quillet
