/*
 * Turns the Set-Cookie lines of a reply's header block into one cookie text and merges such text
 * into a held jar. MergeCookies splits both sides at ";", keeps every received item, adds the held
 * items whose names were not received, then drops deleted items and exact repeats. CookieName,
 * HasCookieNamed, JoinDistinct and IndexOfText do the name tests and the repeat removal for that
 * merge.
 */
#include "web/cookie_merge.h"

#include "text/text_extraction.h"
#include "text/text_primitives.h"
#include "web/spaces.h"

namespace quillet {
namespace {

constexpr std::string_view DeletedSuffix = "=deleted";

bool IsDeleted(std::string_view item) {
    return item.size() >= DeletedSuffix.size() &&
           item.substr(item.size() - DeletedSuffix.size()) == DeletedSuffix;
}

}  // namespace

std::optional<Text> SetCookieValues(std::string_view headers) {
    std::optional<Text> values;
    std::size_t pos = 0;
    while (pos < headers.size()) {
        const std::size_t end = headers.find("\r\n", pos);
        const std::string_view line = headers.substr(pos, end - pos);
        // Without a further CR LF the rest of the block is the last line.
        pos = end == std::string_view::npos ? headers.size() : end + 2;
        // A line counts when "Set-Cookie" appears anywhere in it, not only at its start.
        if (line.find("Set-Cookie") == std::string_view::npos) continue;
        const Text value = line.find(';') == std::string_view::npos
                               ? ReplaceText(line, "Set-Cookie:", {})
                               : TextBetween(line, "Set-Cookie:", ";");
        // The separator goes only between values, so a single value comes back without one.
        if (values) {
            *values += "; ";
        } else {
            values.emplace();
        }
        *values += TrimSpaces(value);
    }
    return values;
}

Text MergeCookies(Text& held, Text& received) {
    held = RemoveSpaces(held);
    received = RemoveSpaces(received);
    const std::vector<Text> heldList = SplitText(held, ";");
    std::vector<Text> merged = SplitText(received, ";");
    // The test also sees held items appended before, so of several held items with one name
    // only the first is taken.
    for (const Text& item : heldList) {
        // A received "a=deleted" still claims the name "a", so a held "a=1" is kept out and the
        // deleted item is dropped below: held "a=1; b=2" with received "a=deleted" becomes "b=2".
        if (!HasCookieNamed(merged, CookieName(item))) merged.push_back(item);
    }
    held.clear();
    for (const Text& item : merged) {
        if (IsDeleted(item)) continue;
        held += item;
        held += "; ";
    }
    // This strips the trailing "; "; an empty jar stays empty.
    held.resize(held.size() >= 2 ? held.size() - 2 : 0);
    held = JoinDistinct(held, "; ");
    return held;
}

Text CookieName(std::string_view item) {
    return TrimSpaces(item.substr(0, item.find('=')));
}

bool HasCookieNamed(const std::vector<Text>& list, std::string_view name) {
    for (const Text& item : list) {
        if (CookieName(item) == name) return true;
    }
    return false;
}

Text JoinDistinct(std::string_view text, std::string_view separator) {
    std::vector<Text> kept;
    Text result;
    for (Text& part : SplitText(text, separator)) {
        if (IndexOfText(kept, part) != -1) continue;
        result += part;
        result += separator;
        kept.push_back(std::move(part));
    }
    result.resize(result.size() >= separator.size() ? result.size() - separator.size() : 0);
    return result;
}

int IndexOfText(const std::vector<Text>& list, std::string_view text) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == text) return static_cast<int>(i) + 1;
    }
    return -1;
}

}  // namespace quillet
