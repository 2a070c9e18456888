#pragma once
// Text forms of the OFX writer, open to its tests.
#include <string>
#include <string_view>

namespace ofxtext {
// "&", "<" and ">" as entities ("&" first); nothing else changes.
std::string escapeOFXdata(std::string_view s);
// UTF-8 (repaired where invalid) as Windows-1252: a character it cannot hold becomes "?", a control
// character a blank.
std::string toWindows1252(std::string_view utf8);
// A value from the data as written: Windows-1252, then escaped.
std::string value(std::string_view s);
}  // namespace ofxtext
