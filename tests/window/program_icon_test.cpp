// The program's icon: the icon theme's where the theme has one, else the one compiled in.

#include "runtime/qt/program_icon.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QStringList>
#include <algorithm>

#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

const QString Name = QStringLiteral("io.github.quillet.Quillet");

// An icon theme of the test's own, with or without the program's icon, in place of the
// machine's themes while the test runs.
class ProgramIconTest : public testing::Test {
  protected:
    ProgramIconTest() : savedTheme_(QIcon::themeName()), savedPaths_(QIcon::themeSearchPaths()) {}
    ~ProgramIconTest() override {
        QIcon::setThemeSearchPaths(savedPaths_);
        QIcon::setThemeName(savedTheme_);
    }

    /// Makes the theme current; `picture`, when not null, is its 48-pixel icon of the program.
    void UseTheme(const QImage& picture) {
        const QString root = QString::fromStdString(dir_.Path().string());
        const QString theme = root + QStringLiteral("/quillet-test");
        ASSERT_TRUE(QDir().mkpath(theme + QStringLiteral("/48x48/apps")));
        testing_support::WriteFileBytes(dir_.File("quillet-test/index.theme"),
                                        "[Icon Theme]\nName=quillet-test\nDirectories=48x48/apps\n"
                                        "\n[48x48/apps]\nSize=48\nType=Fixed\n");
        if (!picture.isNull()) {
            ASSERT_TRUE(picture.save(theme + QStringLiteral("/48x48/apps/") + Name +
                                     QStringLiteral(".png")));
        }
        QIcon::setThemeSearchPaths({root});
        QIcon::setThemeName(QStringLiteral("quillet-test"));
    }

    // Premultiplied, as a pixmap holds a picture with transparency.
    static QImage Drawn(const QIcon& icon, int size) {
        return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    testing_support::TempDir dir_;
    const QString savedTheme_;
    const QStringList savedPaths_;
};

TEST_F(ProgramIconTest, CompiledInWhereTheThemeHasNone) {
    UseTheme(QImage());
    const QIcon icon = ProgramIcon(Name);
    ASSERT_FALSE(icon.isNull());
    QList<int> sizes;
    for (const QSize& size : icon.availableSizes()) sizes.push_back(size.width());
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (QList<int>{48, 128, 256}));
    for (const int size : {48, 128, 256}) {
        const QImage compiled(QStringLiteral(":/icons/%1-%2.png").arg(Name).arg(size));
        ASSERT_FALSE(compiled.isNull()) << size;
        EXPECT_EQ(Drawn(icon, size), compiled.convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << size;
    }
}

TEST_F(ProgramIconTest, TheThemesWhereItHasOne) {
    QImage themed(48, 48, QImage::Format_ARGB32);
    themed.fill(QColor(0xd0, 0x30, 0x30));
    UseTheme(themed);
    EXPECT_EQ(Drawn(ProgramIcon(Name), 48),
              themed.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

}  // namespace
}  // namespace quillet
