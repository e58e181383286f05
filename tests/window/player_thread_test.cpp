/*
 * Checks that LoadPlayerModule hands back an engine maker only for a module built with the current
 * version, and refuses a stale module, an unversioned module or a path with no file at all.
 */
#include "runtime/qt/player_thread.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(LoadPlayerModule, TakesOnlyAModuleOfThisVersion) {
    struct Case {
        const char* name;
        const char* path;
        bool taken;
    };
    for (const Case c : {Case{"SameVersion", QUILLET_CURRENT_PLAYER_MODULE, true},
                         Case{"OtherVersion", QUILLET_STALE_PLAYER_MODULE, false},
                         Case{"NoVersion", QUILLET_UNVERSIONED_PLAYER_MODULE, false},
                         Case{"NoFile", "/nonexistent/quillet-player.so", false}}) {
        const PlayerEngineMaker maker = LoadPlayerModule(QString::fromUtf8(c.path));
        EXPECT_EQ(maker != nullptr, c.taken) << c.name;
        if (maker) {
            // A module that is taken must still make no engine, because the stub's maker ignores
            // its reports and always returns null.
            EXPECT_EQ(maker({}), nullptr) << c.name;  // the stub's entry
        }
    }
}

}  // namespace
}  // namespace quillet
