// What a screen reader is told of both windows, through Qt's accessibility interfaces (the
// ones its AT-SPI bridge serves): names and roles of the controls, and the song list as a
// table of the columns it shows.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTableView>
#include <functional>
#include <set>

#include "app/main_window.h"
#include "app/placeholder_picture.h"
#include "app/preview_window.h"
#include "app/song_list.h"
#include "tests/window/window_fixture.h"

namespace quillet {
namespace {

using testing_support::DeliverPosted;
using testing_support::WindowTest;
using namespace Qt::Literals::StringLiterals;

using AccessibilityTest = WindowTest;

QAccessibleInterface* Accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// Roles of controls a user works or reads; each needs a name to be told apart.
bool IsControl(QAccessible::Role role) {
    static const std::set<QAccessible::Role> controls = {
        QAccessible::Button,      QAccessible::RadioButton,  QAccessible::CheckBox,
        QAccessible::Slider,      QAccessible::EditableText, QAccessible::Table,
        QAccessible::Graphic,     QAccessible::ComboBox,     QAccessible::SpinBox,
        QAccessible::ColumnHeader};
    return controls.contains(role);
}

// Every control below `root` in the tree a screen reader walks, by role and name.
std::vector<std::pair<QAccessible::Role, QString>> ControlsBelow(QAccessibleInterface* root) {
    std::vector<std::pair<QAccessible::Role, QString>> found;
    const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            if (!child) continue;  // an empty place of the song list's table
            if (IsControl(child->role()))
                found.emplace_back(child->role(), child->text(QAccessible::Name));
            walk(child);
        }
    };
    walk(root);
    return found;
}

struct ControlCase {
    const char16_t* object;
    QAccessible::Role role;
    const char16_t* name;
};

TEST_F(AccessibilityTest, MainWindowIsAFrameAndNamesEveryControl) {
    QWidget* window = OpenMain();
    ASSERT_NE(window, nullptr);
    const ControlCase cases[] = {
        {u"MainWindow", QAccessible::Window, u"Quillet音乐V2.3"},
        {u"超级列表框1", QAccessible::Table, u"歌曲列表"},
        {u"单选框1", QAccessible::RadioButton, u"标准音质"},
        {u"单选框2", QAccessible::RadioButton, u"高品音质"},
        // The edit boxes are named by the labels before them.
        {u"编辑框_保存", QAccessible::EditableText, u"下载保存目录："},
        {u"编辑框_搜索", QAccessible::EditableText, u"输入歌曲/歌手："},
        {u"按钮_搜索", QAccessible::Button, u"搜索"},
    };
    for (const ControlCase& c : cases) {
        const QString name = QString::fromUtf16(c.object);
        SCOPED_TRACE(name.toStdString());
        QObject* object = name == u"MainWindow"_s ? window : window->findChild<QWidget*>(name);
        ASSERT_NE(object, nullptr);
        QAccessibleInterface* control = Accessible(object);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->role(), c.role);
        EXPECT_EQ(control->text(QAccessible::Name), QString::fromUtf16(c.name));
    }
    // The window is what the program offers at the top, as a window manager shows it.
    QAccessibleInterface* application = Accessible(qApp);
    bool listed = false;
    for (int i = 0; i < application->childCount(); ++i) {
        listed = listed || application->child(i)->object() == window;
    }
    EXPECT_TRUE(listed);
    for (const auto& [role, name] : ControlsBelow(Accessible(window))) {
        EXPECT_FALSE(name.isEmpty()) << "a control of role " << role << " has no name";
    }
}

TEST_F(AccessibilityTest, PreviewWindowIsAFrameAndNamesEveryControl) {
    OpenMain();
    ASSERT_TRUE(runtime_.LoadWindow(PreviewWindowSpec));
    runtime_.SetCaption("PreviewWindow", "微笑乐队 - 晴天");
    runtime_.SetPicture("图片框1", PlaceholderPicture());
    QWidget* preview = runtime_.Window("PreviewWindow");
    ASSERT_NE(preview, nullptr);
    QAccessibleInterface* window = Accessible(preview);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), u"微笑乐队 - 晴天"_s);
    QAccessibleInterface* picture = Accessible(preview->findChild<QWidget*>(u"图片框1"_s));
    EXPECT_EQ(picture->role(), QAccessible::Graphic);
    EXPECT_EQ(picture->text(QAccessible::Name), u"歌手图片"_s);

    // The picture and the player's bar: its button and its position and volume sliders.
    std::multiset<QAccessible::Role> roles;
    for (const auto& [role, name] : ControlsBelow(window)) {
        roles.insert(role);
        EXPECT_FALSE(name.isEmpty()) << "a control of role " << role << " has no name";
    }
    EXPECT_EQ(roles.count(QAccessible::Graphic), 1u);
    EXPECT_GE(roles.count(QAccessible::Button), 1u);
    EXPECT_EQ(roles.count(QAccessible::Slider), 2u);
}

class SongListTable : public AccessibilityTest {
  protected:
    void SetUp() override {
        OpenMain();
        view_ = Find<QTableView>(u"超级列表框1"_s);
        ASSERT_NE(view_, nullptr);
        ReportList& list = runtime_.SongList();
        const char* rows[][8] = {
            {"1", "夏日晴天", "林一", "四季", "1001", "歌曲下载中...", "http://p.invalid/1.jpg",
             "4.12MB"},
            {"2", "微笑的海", "微笑乐队", "海边", "1002", "   点击召唤地址", "", ""}};
        for (const auto& cells : rows) {
            const int r = list.AppendRow();
            for (int c = 0; c < column::Count; ++c) list.SetCell(r, c, cells[c]);
        }
        list.SetProgress(0, ReportList::Progress{420, 1000});
        DeliverPosted();
        table_ = Accessible(view_);
        ASSERT_NE(table_, nullptr);
        ASSERT_NE(table_->tableInterface(), nullptr);
    }

    QTableView* view_ = nullptr;
    QAccessibleInterface* table_ = nullptr;
};

TEST_F(SongListTable, OffersTheShownColumnsOnly) {
    QAccessibleTableInterface* table = table_->tableInterface();
    ASSERT_EQ(table->columnCount(), 6);
    EXPECT_EQ(table->rowCount(), 2);
    const QStringList headers = {u"id"_s,   u"歌曲名称"_s,        u"歌手"_s,
                                 u"专辑"_s, u"    标准   高品"_s, u"大小"_s};
    const int modelColumns[] = {column::Number, column::SongName, column::Artist,
                                column::Album,  column::Status,   column::Size};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(table->columnDescription(c), headers[c]) << c;
        for (int r = 0; r < 2; ++r) {
            QAccessibleInterface* cell = table->cellAt(r, c);
            ASSERT_NE(cell, nullptr) << r << "," << c;
            EXPECT_EQ(cell->role(), QAccessible::Cell);
            const QModelIndex index = view_->model()->index(r, modelColumns[c]);
            if (r == 0 && modelColumns[c] == column::Status) {
                // Read as drawn, with the share done; the cell's text itself stays.
                EXPECT_EQ(cell->text(QAccessible::Name), u"歌曲下载中... 42%"_s);
                EXPECT_EQ(index.data().toString(), u"歌曲下载中..."_s);
            } else {
                EXPECT_EQ(cell->text(QAccessible::Name), index.data().toString()) << r << "," << c;
            }
            QAccessibleTableCellInterface* place = cell->tableCellInterface();
            ASSERT_NE(place, nullptr);
            EXPECT_EQ(place->rowIndex(), r);
            EXPECT_EQ(place->columnIndex(), c);
            ASSERT_EQ(place->columnHeaderCells().size(), 1);
            EXPECT_EQ(place->columnHeaderCells()[0]->text(QAccessible::Name), headers[c]);
            EXPECT_EQ(cell->parent(), table_);
            EXPECT_EQ(table_->child(table_->indexOfChild(cell)), cell);
        }
    }
    EXPECT_EQ(table->cellAt(0, 6), nullptr);

    // Walking the children, as a screen reader does, meets no hidden cell and no hidden
    // header: six headers and six cells a row.
    int headerCount = 0;
    int cellCount = 0;
    for (int i = 0; i < table_->childCount(); ++i) {
        QAccessibleInterface* child = table_->child(i);
        if (!child) continue;
        const QString name = child->text(QAccessible::Name);
        for (const QString& hidden :
             {u"rid"_s, u"artist_pic"_s, u"1001"_s, u"1002"_s, u"http://p.invalid/1.jpg"_s}) {
            EXPECT_NE(name, hidden) << "child " << i;
        }
        (child->role() == QAccessible::ColumnHeader ? headerCount : cellCount) += 1;
    }
    EXPECT_EQ(headerCount, 6);
    EXPECT_EQ(cellCount, 12);
}

TEST_F(SongListTable, SelectionAndRowsReadAsTheListShowsThem) {
    QAccessibleTableInterface* table = table_->tableInterface();
    EXPECT_TRUE(table->selectRow(1));
    EXPECT_EQ(runtime_.SongList().SelectedRow(), 1);  // the row the commands then act on
    EXPECT_EQ(table->selectedRows(), QList<int>{1});
    EXPECT_EQ(table->selectedCellCount(), 6);
    EXPECT_TRUE(table->cellAt(1, 0)->tableCellInterface()->isSelected());
    EXPECT_FALSE(table->cellAt(0, 0)->tableCellInterface()->isSelected());
    EXPECT_FALSE(table->selectColumn(1));

    // A new search: the rows are replaced, and so are the cells that read them.
    ReportList& list = runtime_.SongList();
    list.DeleteAll();
    const int r = list.AppendRow();
    list.SetCell(r, column::SongName, "让我们一起微笑吧");
    DeliverPosted();
    EXPECT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->cellAt(0, 1)->text(QAccessible::Name), u"让我们一起微笑吧"_s);
    EXPECT_EQ(table->cellAt(1, 1), nullptr);
}

}  // namespace
}  // namespace quillet
