/*
 * Drives the main window through the WindowTest fixture. OpenMain builds and shows the window,
 * Find looks a control up by its object name, and DeliverPosted runs queued events so the view
 * catches up with ReportList changes. messages_, folderTitles_ and folderStarts_ collect the
 * message boxes and folder dialogs the client asks for, and folderAnswers_ supplies the dialog's
 * answers. The tests cover every control's class, place and text, the song list's columns, focus
 * and keyboard handling, the quality buttons over column 5's header, the popup menu and how a run
 * ends. The last test builds its own runtime and saves a picture.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <mutex>

#include "app/song_list.h"
#include "app/texts.h"
#include "runtime/file_ops.h"
#include "runtime/qt/font_families.h"
#include "runtime/qt/gbk_qt.h"
#include "tests/window/window_fixture.h"

namespace quillet {
namespace {

using testing_support::DeliverPosted;

using testing_support::ReadFileBytes;
using testing_support::WindowTest;
using namespace Qt::Literals::StringLiterals;

using MainWindowTest = WindowTest;

// One expected control: its object name, its class name as metaObject reports it, its geometry
// within the window, and its text, or nullptr where no text is checked.
struct ControlCase {
    const char16_t* name;
    const char* kind;
    QRect geometry;
    const char16_t* text;
};

TEST_F(MainWindowTest, CaptionSizeAndEveryControl) {
    QWidget* window = OpenMain();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), u"Quillet音乐V2.3");
    EXPECT_EQ(window->size(), QSize(644, 369));  // client area of the 650 × 397 frame
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    Qt::WindowFlags flags = window->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);

    const ControlCase controls[] = {
        {u"超级列表框1", "QTableView", {5, 5, 635, 299}, nullptr},
        {u"单选框1", "QRadioButton", {453, 13, 12, 12}, u"标准"},
        {u"单选框2", "QRadioButton", {499, 13, 12, 12}, u"高品"},
        {u"透明标签2", "QLabel", {14, 321, 80, 24}, u"下载保存目录："},
        {u"编辑框_保存", "QLineEdit", {102, 320, 144, 25}, nullptr},
        {u"透明标签1", "QLabel", {258, 321, 90, 24}, u"输入歌曲/歌手："},
        {u"编辑框_搜索", "QLineEdit", {345, 320, 168, 25}, u"让我们一起微笑吧"},
        {u"按钮_搜索", "QPushButton", {526, 319, 106, 28}, u"搜索"},
    };
    for (const ControlCase& c : controls) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        QWidget* control = Find<QWidget>(QString::fromUtf16(c.name));
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->metaObject()->className(), c.kind);
        EXPECT_EQ(control->geometry(), c.geometry);
        // A null text skips the text checks, as for the song list and the save box, whose text
        // depends on the machine's desktop folder.
        if (!c.text) continue;
        QString text = QString::fromUtf16(c.text);
        // Each matching cast checks the text. QRadioButton and QPushButton both pass the
        // QAbstractButton cast, while QLabel and QLineEdit pass only their own.
        if (auto* label = qobject_cast<QLabel*>(control)) {
            EXPECT_EQ(label->text(), text);
        }
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            EXPECT_EQ(edit->text(), text);
        }
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            EXPECT_EQ(button->text(), text);
        }
    }

    auto* standard = Find<QRadioButton>(u"单选框1"_s);
    auto* high = Find<QRadioButton>(u"单选框2"_s);
    EXPECT_TRUE(standard->isChecked());
    EXPECT_FALSE(high->isChecked());
    // The runtime's control registry must agree with the widget about which quality is checked.
    EXPECT_TRUE(runtime_.Controls().IsChecked("单选框1"));
    auto* saveBox = Find<QLineEdit>(u"编辑框_保存"_s);
    EXPECT_TRUE(saveBox->isReadOnly());
    // Only the horizontal alignment bits are compared; the vertical part is left out of the check.
    EXPECT_EQ(saveBox->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(Find<QLineEdit>(u"编辑框_搜索"_s)->alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    auto* button = Find<QPushButton>(u"按钮_搜索"_s);
    EXPECT_FALSE(button->isDefault());
    EXPECT_FALSE(button->autoDefault());
    // The radio buttons lie above the list (later siblings paint on top).
    QList<QObject*> children = window->children();
    EXPECT_GT(children.indexOf(high), children.indexOf(Find<QTableView>(u"超级列表框1"_s)));
}

TEST_F(MainWindowTest, SongListColumnsAndSettings) {
    OpenMain();
    auto* view = Find<QTableView>(u"超级列表框1"_s);
    ASSERT_NE(view, nullptr);
    // Pairs of header text and width. A width of 0 marks a hidden column, whose width is not
    // checked.
    const std::pair<const char16_t*, int> columns[] = {
        {u"id", 35}, {u"歌曲名称", 150},        {u"歌手", 100},     {u"专辑", 150},
        {u"rid", 0}, {u"    标准   高品", 120}, {u"artist_pic", 0}, {u"大小", 55}};
    ASSERT_EQ(view->model()->columnCount(), 8);
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(view->model()->headerData(c, Qt::Horizontal).toString(),
                  QString::fromUtf16(columns[c].first));
        EXPECT_EQ(view->isColumnHidden(c), columns[c].second == 0) << c;
        if (columns[c].second) {
            EXPECT_EQ(view->columnWidth(c), columns[c].second) << c;
        }
    }
    EXPECT_TRUE(view->showGrid());
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(view->isSortingEnabled());
    EXPECT_FALSE(view->horizontalHeader()->sectionsMovable());
    // The selection shows only while the list has the focus.
    view->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->window()));
    Find<QPushButton>(u"按钮_搜索"_s)->setFocus();
    // Highlight equal to Base is how the unfocused look is recognised. Focus goes to the button,
    // then the list, then the search box, so the change is seen in both directions.
    EXPECT_EQ(view->palette().color(QPalette::Highlight), view->palette().color(QPalette::Base));
    view->setFocus();
    EXPECT_NE(view->palette().color(QPalette::Highlight), view->palette().color(QPalette::Base));
    Find<QLineEdit>(u"编辑框_搜索"_s)->setFocus();
    EXPECT_EQ(view->palette().color(QPalette::Highlight), view->palette().color(QPalette::Base));

    // A header click sorts nothing.
    ReportList& list = runtime_.SongList();
    // Rows b, a, c are added out of order, so any sort caused by the header click would bring a to
    // the top.
    for (const char* name : {"b", "a", "c"}) list.SetCell(list.AppendRow(), 1, name);
    DeliverPosted();
    QHeaderView* header = view->horizontalHeader();
    // The click lands 5 pixels inside column 1's section, halfway down the header.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    DeliverPosted();
    // Both the view's model and the ReportList itself must still have b first.
    EXPECT_EQ(view->model()->data(view->model()->index(0, 1)).toString(), u"b"_s);
    EXPECT_EQ(list.Cell(0, 1), "b");
}

TEST_F(MainWindowTest, FirstStartShowsTheDesktopFolder) {
    QWidget* window = OpenMain();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    DeliverPosted();
    // Activating the window alone leaves the search box's starting text in place.
    EXPECT_EQ(Find<QLineEdit>(u"编辑框_搜索"_s)->text(), u"让我们一起微笑吧"_s);
    Text desktop = runtime_.DesktopFolder();
    ASSERT_FALSE(desktop.empty());
    // The desktop folder ends in '/', and the save box shows it converted from GBK.
    EXPECT_EQ(desktop.back(), '/');
    EXPECT_EQ(Find<QLineEdit>(u"编辑框_保存"_s)->text(), GbkToQString(desktop));
    // Showing the desktop folder on first start writes no yyst.ini. MenuItemsAndChangeFolder shows
    // that file being written once the folder is changed.
    EXPECT_FALSE(std::filesystem::exists(dir_.File("yyst.ini")));
}

TEST_F(MainWindowTest, FocusClearsSearchBoxAndEnterSearches) {
    std::vector<Text> searched;
    // The hook collects each keyword passed to the search, so the test can count searches without
    // a service.
    client_.Hooks().searchSongs = [&](const Text& keyword) { searched.push_back(keyword); };
    QWidget* window = OpenMain();
    auto* search = Find<QLineEdit>(u"编辑框_搜索"_s);
    window->activateWindow();
    // Mouse focus stands for a click into the box, which empties the starting text.
    search->setFocus(Qt::MouseFocusReason);
    DeliverPosted();
    EXPECT_EQ(search->text(), u""_s);

    // Enter on the empty box gives one information message and starts no search. The final count
    // of five abc searches shows that this Enter added none.
    QTest::keyClick(search, Qt::Key_Return);
    DeliverPosted();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, u"你要听什么歌尽管跟我说=^_^= "_s);
    EXPECT_EQ(messages_[0].flags, MessageInformation);

    QTest::keyClicks(search, QStringLiteral("abc"));
    EXPECT_EQ(search->text(), u"abc"_s);  // other keys are typed as usual
    // Return with no modifier, with Ctrl and with Shift+Alt each search. With keypad Enter and the
    // button click, that makes five searches for abc.
    for (Qt::KeyboardModifiers held :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier),
          Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::AltModifier)}) {
        QTest::keyClick(search, Qt::Key_Return, held);
    }
    QTest::keyClick(search, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::mouseClick(Find<QPushButton>(u"按钮_搜索"_s), Qt::LeftButton);
    EXPECT_EQ(searched, std::vector<Text>(5, "abc"));

    // Coming back to the box empties it again.
    Find<QTableView>(u"超级列表框1"_s)->setFocus();
    // Tab focus also clears the box, so clearing does not depend on the focus reason being a mouse
    // click.
    search->setFocus(Qt::TabFocusReason);
    DeliverPosted();
    EXPECT_EQ(search->text(), u""_s);
}

TEST_F(MainWindowTest, QualityMessageOnEveryHighQualityClickOnly) {
    OpenMain();
    auto* standard = Find<QRadioButton>(u"单选框1"_s);
    auto* high = Find<QRadioButton>(u"单选框2"_s);
    // QPoint(6, 6) is the middle of the 12 × 12 button.
    QTest::mouseClick(high, Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_TRUE(high->isChecked());
    EXPECT_FALSE(standard->isChecked());
    EXPECT_FALSE(runtime_.Controls().IsChecked("单选框1"));
    // A second click on the already checked high button still gives the message. The click on
    // standard gives none, which makes two messages in all.
    QTest::mouseClick(high, Qt::LeftButton, {}, QPoint(6, 6));  // already checked
    QTest::mouseClick(standard, Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_TRUE(standard->isChecked());
    EXPECT_TRUE(runtime_.Controls().IsChecked("单选框1"));
    ASSERT_EQ(messages_.size(), 2u);
    for (const auto& message : messages_) {
        EXPECT_EQ(message.text, u"切换音质，并不需要重新搜索歌曲，直接重新召唤地址即可。"_s);
        EXPECT_EQ(message.flags, MessageInformation);
    }
}

// The headers are drawn in the font the presenter names for them (column 5's blanks line up
// with the quality buttons only in that one), where the system has it.
TEST_F(MainWindowTest, HeadersUseThePresentersFont) {
    // The expected font is built from the presenter's GBK family name and pixel size. The skip
    // check and the comparison both use the family name as QFont holds it.
    QFont wanted(GbkToQString(SongListHeaderFont.family));
    wanted.setPixelSize(SongListHeaderFont.pixelSize);
    if (!HasFontFamily(wanted.family())) {
        GTEST_SKIP() << "the header's font is not installed";
    }
    OpenMain();
    auto* view = Find<QTableView>(u"超级列表框1"_s);
    ASSERT_NE(view, nullptr);
    for (const int column : {column::Number, column::Status}) {
        const QVariant font = view->model()->headerData(column, Qt::Horizontal, Qt::FontRole);
        ASSERT_TRUE(font.canConvert<QFont>()) << column;
        EXPECT_EQ(font.value<QFont>().family(), wanted.family()) << column;
        // The pixel size is checked against the literal 12 rather than SongListHeaderFont, so a
        // change on either side shows here.
        EXPECT_EQ(font.value<QFont>().pixelSize(), 12) << column;
    }
}

// Dark pixels (text) of `image` inside `area`.
int InkIn(const QImage& image, const QRect& area) {
    int ink = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) ++ink;
        }
    }
    return ink;
}

// The quality buttons lie on column 5's header: each on blanks of "    标准   高品", its label
// drawn beside it. This holds in every locale the tests run under.
TEST_F(MainWindowTest, QualityButtonsLieOnTheHeadersBlanks) {
    if (!HasFontFamily(GbkToQString(SongListHeaderFont.family))) {
        GTEST_SKIP() << "the header's font is not installed";
    }
    QWidget* window = OpenMain();
    auto* view = Find<QTableView>(u"超级列表框1"_s);
    ASSERT_NE(view, nullptr);
    QHeaderView* header = view->horizontalHeader();
    const QImage image = header->grab().toImage();
    // Button rectangles are in logical pixels. A ratio of 1 lets them index the grabbed image
    // directly.
    ASSERT_EQ(image.devicePixelRatio(), 1.0);
    // The right end of column 5's section in header coordinates; it bounds the search for the 高品
    // label.
    const int sectionEnd =
        header->sectionViewportPosition(column::Status) + header->sectionSize(column::Status);
    auto onHeader = [&](const char16_t* name) {
        const QWidget* button = Find<QRadioButton>(QString::fromUtf16(name));
        EXPECT_NE(button, nullptr);
        // An empty QRect is invalid, so a missing button stops the test at the ASSERT below
        // instead of measuring ink.
        if (!button) return QRect();
        // The button's top left is mapped from window to header coordinates so that its rectangle
        // can index the header's image.
        const QRect area(header->mapFrom(window, button->geometry().topLeft()), button->size());
        EXPECT_TRUE(header->rect().contains(area)) << "the button is not over the header";
        return area;
    };
    const QRect standard = onHeader(u"单选框1");
    const QRect high = onHeader(u"单选框2");
    ASSERT_TRUE(standard.isValid() && high.isValid());
    EXPECT_EQ(InkIn(image, standard), 0) << "text under the standard quality button";
    EXPECT_EQ(InkIn(image, high), 0) << "text under the high quality button";
    // "标准" between the buttons, "高品" after the second one.
    EXPECT_GT(InkIn(image, QRect(QPoint(standard.right() + 1, 0),
                                 QPoint(high.left() - 1, image.height() - 1))),
              0);
    // Covers the strip from just right of the high button to the section's last pixel column, over
    // the full header height.
    EXPECT_GT(InkIn(image,
                    QRect(QPoint(high.right() + 1, 0), QPoint(sectionEnd - 1, image.height() - 1))),
              0);
}

TEST_F(MainWindowTest, MenuItemsAndChangeFolder) {
    OpenMain();
    auto* view = Find<QTableView>(u"超级列表框1"_s);
    // A right click on the empty list still opens the full menu, with every item enabled.
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, QPoint(50, 50));  // empty list
    QMenu* menu = runtime_.OpenMenu();
    ASSERT_NE(menu, nullptr);
    QStringList labels;
    for (QAction* action : menu->actions()) {
        // Separators are written as "-" so the expected list shows where the separator sits.
        labels << (action->isSeparator() ? u"-"_s : action->text());
        EXPECT_TRUE(action->isEnabled());
        EXPECT_FALSE(action->isCheckable());
        EXPECT_TRUE(action->shortcut().isEmpty());
    }
    EXPECT_EQ(labels, (QStringList{u"试听歌曲"_s, u"下载歌曲"_s, u"复制歌曲地址"_s,
                                   u"定位歌曲文件"_s, u"-"_s, u"更改保存目录"_s}));

    // The folder dialog will answer with a path that ends in "/".
    folderAnswers_.push_back(QString::fromStdString(dir_.File("music/")));
    const QString current = GbkToQString(client_.SaveDirectory());
    ASSERT_FALSE(current.isEmpty());
    // The last action is 更改保存目录, which opens the folder dialog.
    menu->actions().last()->trigger();
    ASSERT_EQ(folderTitles_.size(), 1u);
    EXPECT_EQ(folderTitles_[0], u"请选择要保存的文件夹"_s);
    EXPECT_EQ(folderStarts_[0], current);  // opens at the folder in use
    // The dialog's answer loses its trailing "/".
    EXPECT_EQ(client_.SaveDirectory(), dir_.File("music"));
    EXPECT_EQ(Find<QLineEdit>(u"编辑框_保存"_s)->text().toStdString(), dir_.File("music"));
    // The new folder is stored in yyst.ini as key a under section a, with CRLF line ends.
    EXPECT_EQ(ReadFileBytes(dir_.File("yyst.ini")), "[a]\r\na=" + dir_.File("music") + "\r\n");
    menu->close();
}

TEST_F(MainWindowTest, ClicksSelectTheRowFirst) {
    OpenMain();
    ReportList& list = runtime_.SongList();
    // Three empty rows are enough to click on; their cells are not needed.
    for (int i = 0; i < 3; ++i) list.AppendRow();
    DeliverPosted();
    std::vector<int> seen;
    runtime_.SetEventHandler("超级列表框1", ControlEvent::LeftClick,
                             [&](int) { seen.push_back(list.SelectedRow()); });
    auto* view = Find<QTableView>(u"超级列表框1"_s);
    QRect second = view->visualRect(view->model()->index(1, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    // Three pixels above the viewport's bottom lies below the three rows, so this click hits no
    // row.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint(10, view->viewport()->height() - 3));
    // The handler already sees the updated selection: 1 after clicking the second row, and -1
    // after the click on empty space cleared it.
    EXPECT_EQ(seen, (std::vector<int>{1, -1}));
}

TEST_F(MainWindowTest, KeyboardReachesTheListsCommands) {
    std::vector<int> resolved;
    std::mutex resolvedMutex;
    // The hook runs on a worker thread, hence the mutex around the vector. It records only the row
    // it was handed.
    client_.Hooks().resolveSongAddress = [&](const ReportList::RowRef& row, std::stop_token) {
        std::lock_guard lock(resolvedMutex);
        resolved.push_back(row.row);
    };
    QWidget* window = OpenMain();
    ReportList& list = runtime_.SongList();
    for (int i = 0; i < 3; ++i) list.AppendRow();
    DeliverPosted();
    auto* view = Find<QTableView>(u"超级列表框1"_s);
    window->activateWindow();
    view->setFocus(Qt::TabFocusReason);
    // Row 0 is made current so that Down moves the selection to row 1.
    view->setCurrentIndex(view->model()->index(0, 0));

    // The arrows move the selection; Enter resolves that row on a worker, as a left click.
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClick(view, Qt::Key_Enter, Qt::KeypadModifier);
    // Both resolutions run on workers, so the test waits for the workers to go idle before reading
    // resolved.
    ASSERT_TRUE(runtime_.Workers().WaitUntilIdle(std::chrono::seconds(10)));
    // Return and keypad Enter each resolve row 1 once.
    EXPECT_EQ(resolved, (std::vector<int>{1, 1}));
    EXPECT_EQ(list.SelectedRow(), 1);

    // The menu key and Shift+F10 open the popup menu at the selected row, not at the cursor,
    // with its first item active so Enter chooses it.
    const QRect row = view->visualRect(view->model()->index(1, 0));
    for (auto [key, modifiers] :
         {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
          std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        // The cursor is parked near the window's bottom right, far from row 1, so a menu opened at
        // the cursor would fail the position check.
        QCursor::setPos(window->mapToGlobal(QPoint(600, 340)));
        QTest::keyClick(view, key, modifiers);
        QMenu* menu = runtime_.OpenMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->parentWidget(), window);
        // The menu's top left must fall inside row 1's rectangle in global coordinates.
        EXPECT_TRUE(
            QRect(view->viewport()->mapToGlobal(row.topLeft()), row.size()).contains(menu->pos()))
            << menu->pos().x() << "," << menu->pos().y();
        ASSERT_NE(menu->activeAction(), nullptr);
        EXPECT_EQ(menu->activeAction()->text(), u"试听歌曲"_s);
        menu->close();
        // The menu is closed and posted events run before the next key opens another menu.
        DeliverPosted();
    }

    // Tab leaves the list for the next control instead of moving within it.
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_FALSE(view->hasFocus());
    EXPECT_EQ(list.SelectedRow(), 1);
}

TEST_F(MainWindowTest, TabVisitsEveryControlInOrder) {
    QWidget* window = OpenMain();
    window->activateWindow();
    auto* view = Find<QTableView>(u"超级列表框1"_s);
    view->setFocus(Qt::TabFocusReason);
    QStringList visited;
    QWidget* focus = view;
    // After five Tab presses from the list, the focus must come round to the list again.
    for (int i = 0; i < 5; ++i) {
        visited << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
        focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
    }
    EXPECT_EQ(focus, view);  // round again
    // One stop for the quality pair (the arrows move between them).
    EXPECT_EQ(visited, (QStringList{u"超级列表框1"_s, u"单选框1"_s, u"编辑框_保存"_s,
                                    u"编辑框_搜索"_s, u"按钮_搜索"_s}));
}

TEST_F(MainWindowTest, QualityButtonsHoldTheirWholeIndicator) {
    OpenMain();
    for (const QString& name : {u"单选框1"_s, u"单选框2"_s}) {
        auto* radio = Find<QRadioButton>(name);
        ASSERT_NE(radio, nullptr);
        // The option initialised from the radio gives the style's indicator rectangle for that
        // button. The check requires that rectangle to fit inside the 12 × 12 widget.
        EXPECT_EQ(radio->size(), QSize(12, 12));
        QStyleOptionButton option;
        option.initFrom(radio);
        const QRect indicator =
            radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
        EXPECT_TRUE(radio->rect().contains(indicator))
            << indicator.x() << "," << indicator.y() << " " << indicator.width() << "x"
            << indicator.height();
    }
}

TEST_F(MainWindowTest, EscapeEndsTheRunWithZero) {
    ASSERT_TRUE(client_.Show());
    // The Escape is sent from a zero timer so that it arrives only once Run has started its event
    // loop.
    QTimer::singleShot(0, [this] {
        QWidget* window = runtime_.Window("MainWindow");
        ASSERT_NE(window, nullptr);
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        // Pressed in the search box, the key still closes the window.
        QTest::keyClick(window->findChild<QLineEdit*>(u"编辑框_搜索"_s), Qt::Key_Escape);
    });
    // Should Escape not close it, the loop still ends, with another code, so nothing hangs.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(5000);
    // Run returns the loop's exit code: 0 means Escape closed the window, while 7 would mean the
    // guard fired.
    EXPECT_EQ(runtime_.Run(), 0);
    EXPECT_EQ(runtime_.Window("MainWindow"), nullptr);  // closed and gone
}

TEST_F(MainWindowTest, CloseWhileAMessageBoxIsOpenDismissesItAndEndsTheRun) {
    // A real message box, owned by the main window, whose own loop runs when the close comes
    // (as a signal to end can close the window under it).
    runtime_.SetMessageBoxHandler([this](const QString& text, int flags) {
        QtRuntime::ShowMessageBox(text, flags, runtime_.Window("MainWindow"));
    });
    ASSERT_TRUE(client_.Show());
    // The high quality click raises the quality message during the run. Through the handler above,
    // that opens a modal box with its own loop.
    QTimer::singleShot(0, [this] { client_.OnHighQualityClick(); });
    QTimer poll;
    // Every 10 ms the poll looks for the modal box, and once the box is up it closes the main
    // window beneath it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!QApplication::activeModalWidget()) return;
        poll.stop();
        runtime_.CloseMainWindow();
    });
    poll.start(10);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(5000);
    // Run still returns 0 and no modal widget is left, so closing the window also dismissed the
    // box.
    EXPECT_EQ(runtime_.Run(), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(MainWindowRender, SavesPictureUnderBuildFolder) {
    // Renders the main window with a few rows to main_window.png beside this test program,
    // so that anyone can look at it: build/tests/main_window.png.
    QtRuntime runtime(column::Count);
    // Message boxes are swallowed so that none can block the render.
    runtime.SetMessageBoxHandler([](const QString&, int) {});
    MusicClient client(runtime);
    client.BindMainWindow();
    ASSERT_TRUE(runtime.LoadWindow(MainWindowSpec));
    ReportList& list = runtime.SongList();
    const char* rows[][4] = {{"1", "夏日晴天", "林一", "四季"},
                             {"2", "让我们一起微笑吧", "微笑乐队", "微笑专辑"},
                             {"3", "微笑的海", "微笑乐队", "海边"}};
    for (const auto& row : rows) {
        int r = list.AppendRow();
        for (int c = 0; c < 4; ++c) list.SetCell(r, c, row[c]);
        list.SetCell(r, column::Status, status::Listed);
    }
    // Row 1 gets an address in its status and a size, so the picture shows a resolved song beside
    // listed ones.
    list.SetCell(1, column::Status, "http://example.invalid/song.mp3");
    list.SetCell(1, column::Size, "4.12MB");
    DeliverPosted();
    QImage image = runtime.Window("MainWindow")->grab().toImage();
    // The image is in device pixels, so its size is the window's 644 × 369 times the ratio; at a
    // ratio of 2 that is 1288 × 738.
    EXPECT_EQ(image.size(), QSize(644, 369) * image.devicePixelRatio());
    std::string path = RunDirectory() + "/main_window.png";
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace quillet
