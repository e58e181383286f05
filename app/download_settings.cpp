#include "app/download_settings.h"

#include "runtime/ini_file.h"

namespace quillet {
namespace {

// A switch of the [download] section: "0" turns it off, any other value or none leaves it on.
bool SwitchedOn(std::string_view settingsPath, std::string_view key) {
    return ReadIniValue(settingsPath, "download", key, "1") != "0";
}

}  // namespace

bool SongTagsEnabled(std::string_view settingsPath) {
    return SwitchedOn(settingsPath, "tags");
}

bool LyricsEnabled(std::string_view settingsPath) {
    return SwitchedOn(settingsPath, "lyrics");
}

}  // namespace quillet
