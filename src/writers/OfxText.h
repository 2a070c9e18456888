#pragma once
// Text forms of the OFX writer, open to its tests.
#include <cstdint>
#include <string>
#include <string_view>

namespace ofxtext {
// What the conversion to Windows-1252 had to replace.
struct Replaced {
    std::int64_t byLetter = 0;    // by the nearest plain letter ("Ł" -> "L")
    std::int64_t byQuestion = 0;  // by "?"
};
// UTF-8 (repaired where invalid, then composed, unicodetext::composed: "e" and U+0301 is "é") as
// Windows-1252: a character it cannot hold becomes its nearest plain letter where one exists
// (texttool::latinExtendedToAscii) and "?" otherwise, counted in replaced when given; a control
// character becomes a blank.
std::string toWindows1252(std::string_view utf8, Replaced* replaced = nullptr);
// A value from the data as written: Windows-1252, then "&", "<" and ">" escaped
// (exportkernel::escapeMarkup).
std::string value(std::string_view s, Replaced* replaced = nullptr);
}  // namespace ofxtext
