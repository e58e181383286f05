#include "app/cli/json.h"

namespace quillet::cli {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, 0 when there is none
// (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut short).
std::size_t Utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

// The text with each byte that belongs to no well-formed sequence replaced by U+FFFD, one
// for every such byte.
std::string WellFormed(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = Utf8SequenceLength(text);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return out;
}

// The value as compact JSON. The library writes DEL, the C1 controls and U+FFFD as they are;
// they are escaped here, the controls so that none of the service's data reaches a terminal
// raw and U+FFFD so that a replaced byte shows in plain ASCII.
std::string Dump(const nlohmann::ordered_json& value) {
    const std::string text =
        value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    constexpr std::string_view Replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x7F') {
            out += "\\u007f";
        } else if (text[i] == '\xC2' && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080 to U+009F, C2 80 to C2 9F in UTF-8
            constexpr char Hex[] = "0123456789abcdef";
            const auto code = static_cast<unsigned char>(text[++i]);
            out += "\\u00";
            out += Hex[code >> 4];
            out += Hex[code & 0xF];
        } else if (text.compare(i, Replacement.size(), Replacement) == 0) {
            out += "\\ufffd";
            i += Replacement.size() - 1;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string JsonString(std::string_view text) {
    return Dump(WellFormed(text));
}

JsonObject& JsonObject::Add(std::string_view key, std::string_view utf8) {
    fields_[WellFormed(key)] = WellFormed(utf8);
    return *this;
}

JsonObject& JsonObject::Add(std::string_view key, std::int64_t number) {
    fields_[WellFormed(key)] = number;
    return *this;
}

JsonObject& JsonObject::Add(std::string_view key, bool value) {
    fields_[WellFormed(key)] = value;
    return *this;
}

JsonObject& JsonObject::AddList(std::string_view key, const std::vector<JsonObject>& items) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const JsonObject& item : items) list.push_back(item.fields_);
    fields_[WellFormed(key)] = std::move(list);
    return *this;
}

std::string JsonObject::Str() const {
    return Dump(fields_);
}

}  // namespace quillet::cli
