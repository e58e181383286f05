#include "runtime/qt/font_families.h"

#include <gtest/gtest.h>

#include <QString>

namespace quillet {
namespace {

struct FamilyCase {
    const char* name;
    const char16_t* family;
    bool installed;
};

// Any name of a family finds it, whatever the locale; WenQuanYi's fonts carry English and
// Chinese names (the fonts-wqy-microhei package the tests install).
TEST(FontFamiliesTest, FindsAFamilyByAnyOfItsNames) {
    if (!HasFontFamily(QStringLiteral("WenQuanYi Micro Hei Mono"))) {
        GTEST_SKIP() << "fonts-wqy-microhei is not installed";
    }
    const FamilyCase cases[] = {
        {"English name", u"WenQuanYi Micro Hei Mono", true},
        {"simplified Chinese name", u"文泉驿等宽微米黑", true},
        {"traditional Chinese name", u"文泉驛等寬微米黑", true},
        {"other letter case", u"wenquanyi micro hei mono", true},
        {"the proportional sister", u"WenQuanYi Micro Hei", true},
        {"a family nobody has", u"Quillet No Such Family", false},
        {"a generic alias, no family", u"sans-serif", false},
        {"empty", u"", false},
    };
    for (const FamilyCase& c : cases) {
        EXPECT_EQ(HasFontFamily(QString::fromUtf16(c.family)), c.installed) << c.name;
    }
}

}  // namespace
}  // namespace quillet
