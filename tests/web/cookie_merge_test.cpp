/*
 * Checks MergeCookies and the name and list helpers it relies on. In the merged jar, the received
 * items come first, joined by "; ". Held items follow, minus any whose name was received. A
 * received value of exactly "deleted" removes that name altogether. The merge rewrites both
 * arguments: held becomes the jar, and received loses its spaces and is joined by ";". Spaces,
 * including the full-width space, are removed only where a whole character forms them, so a
 * double-byte character is never cut.
 */
#include "web/cookie_merge.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

// jar is both the return value and the new held text. receivedAfter is what the received argument
// holds after the call.
struct MergeCase {
    const char* name;
    Text held;
    Text received;
    Text jar;
    Text receivedAfter;
};

class MergeCookiesCases : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeCookiesCases, Merges) {
    const MergeCase& c = GetParam();
    Text held = c.held;
    Text received = c.received;
    // Both arguments go in as copies, so the next two checks can see how MergeCookies rewrote
    // them.
    EXPECT_EQ(MergeCookies(held, received), c.jar);
    EXPECT_EQ(held, c.jar);
    EXPECT_EQ(received, c.receivedAfter);
}

// Traced on "HeldKeepsOrderBehindReceived": "a=9; e=5" lead, then held "c=3" and "d=4" keep their
// order, and held "a=1" drops because "a" was received. Held repeats of a name keep only the
// first, while received items drop only exact repeats.
INSTANTIATE_TEST_SUITE_P(
    Table, MergeCookiesCases,
    testing::Values(MergeCase{"ReceivedReplacesHeld", "a=1; b=2", "b=3", "b=3; a=1", "b=3"},
                    MergeCase{"DeletedDropsHeld", "a=1", "a=deleted", "", "a=deleted"},
                    MergeCase{"FirstOfHeldNameWins", "a=1;a=2", "", "a=1", ""},
                    MergeCase{"EmptyJarTakesReceived", "", "x=1; y=2", "x=1; y=2", "x=1;y=2"},
                    MergeCase{"SpacesCarryNoMeaning", "k = v", "", "k=v", ""},
                    MergeCase{"FullWidthSpaceRemoved", "k\xA1\xA1=v", "", "k=v", ""},
                    MergeCase{"ExactRepeatOnce", "", "b=2;b=2", "b=2", "b=2;b=2"},
                    MergeCase{"SameNameOtherValueKept", "", "b=2;b=3", "b=2; b=3", "b=2;b=3"},
                    MergeCase{"NamesKeepLetterCase", "A=1", "a=2", "a=2; A=1", "a=2"},
                    MergeCase{"BothEmpty", "", "", "", ""},
                    MergeCase{"HeldKeepsOrderBehindReceived", "c=3; a=1; d=4", "a=9; e=5",
                              "a=9; e=5; c=3; d=4", "a=9;e=5"},
                    MergeCase{"DeletedOnlyAtEnd", "a=deletedx", "", "a=deletedx", ""},
                    MergeCase{"EmptyItemsBetweenSeparators", "a=1;;b=2", "", "a=1; ; b=2", ""},
                    MergeCase{"NamePrefixIsAnotherName", "ab=1", "a=2", "a=2; ab=1", "a=2"},
                    MergeCase{"ItemWithoutEqualsNamedWhole", "flag", "flag=1", "flag=1", "flag=1"},
                    // "唉" is B0 A1 and "∧" A1 C4: the A1 A1 in the middle is no space.
                    MergeCase{"DoubleByteNotTakenForSpace", "k=\xB0\xA1\xA1\xC4", "",
                              "k=\xB0\xA1\xA1\xC4", ""}),
    [](const auto& row) { return row.param.name; });

// The name is the text before the first '=', trimmed. With no '=', the whole item is trimmed.
TEST(CookieName, IsTrimmedPartBeforeFirstEquals) {
    EXPECT_EQ(CookieName(" a =1=2"), "a");
    EXPECT_EQ(CookieName("  flag "), "flag");
    EXPECT_EQ(CookieName("=v"), "");
    EXPECT_EQ(CookieName(""), "");
}

// Each item's name is taken as CookieName takes it, then compared case-sensitively with the whole
// argument, so "a=1" matches no name.
TEST(HasCookieNamed, ComparesNamesExactly) {
    const std::vector<Text> list{"a=1", " B = 2", "c"};
    EXPECT_TRUE(HasCookieNamed(list, "a"));
    EXPECT_TRUE(HasCookieNamed(list, "B"));
    EXPECT_TRUE(HasCookieNamed(list, "c"));
    EXPECT_FALSE(HasCookieNamed(list, "b"));
    EXPECT_FALSE(HasCookieNamed(list, "a=1"));
    EXPECT_FALSE(HasCookieNamed({}, ""));
}

// Only exact, case-sensitive repeats are dropped, and the first occurrence keeps its place.
TEST(JoinDistinct, DropsExactRepeatsKeepingFirstPlace) {
    EXPECT_EQ(JoinDistinct("a; b; a; c; b", "; "), "a; b; c");
    EXPECT_EQ(JoinDistinct("a; A", "; "), "a; A");
    EXPECT_EQ(JoinDistinct("", "; "), "");
    // A trailing separator adds no item.
    EXPECT_EQ(JoinDistinct("a; ", "; "), "a");
}

// The position is 1-based and case-sensitive, and -1 means the text is absent.
TEST(IndexOfText, IsOneBasedFirstExactMatch) {
    const std::vector<Text> list{"x", "y", "x", "X"};
    EXPECT_EQ(IndexOfText(list, "x"), 1);
    EXPECT_EQ(IndexOfText(list, "y"), 2);
    EXPECT_EQ(IndexOfText(list, "X"), 4);
    EXPECT_EQ(IndexOfText(list, "z"), -1);
    EXPECT_EQ(IndexOfText({}, ""), -1);
}

}  // namespace
}  // namespace quillet
