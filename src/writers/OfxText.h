#pragma once
// Text forms of the OFX writer, open to its tests.
#include <string>
#include <string_view>

namespace ofxtext {
// UTF-8 (repaired where invalid) as Windows-1252: a character it cannot hold becomes "?", a control
// character a blank.
std::string toWindows1252(std::string_view utf8);
// A value from the data as written: Windows-1252, then "&", "<" and ">" escaped
// (exportkernel::escapeMarkup).
std::string value(std::string_view s);
}  // namespace ofxtext
