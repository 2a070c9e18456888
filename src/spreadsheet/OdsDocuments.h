#pragma once
// The fixed texts of an OpenDocument spreadsheet package: the media type, meta.xml, styles.xml,
// META-INF/manifest.xml and the 26 lines that open content.xml. One tag per line, no indentation,
// CR LF after every line except the last line of meta.xml, styles.xml and the manifest (and the
// media type, which has no line end at all). Pure ASCII; nothing here reads state or files.

#include <chrono>
#include <string>
#include <string_view>

namespace ods {

// "application/vnd.oasis.opendocument.spreadsheet", no line end.
std::string_view mediaType();
// meta.xml stamped with the given moment, written in UTC as "2026-02-03T07:05:09Z".
std::string metaXml(std::chrono::system_clock::time_point now);
std::string stylesXml();
std::string manifestXml();
// The first 26 lines of content.xml, each followed by CR LF, up to the calculation settings.
std::string_view contentPrologue();
// The three lines that close content.xml, each followed by CR LF.
std::string_view contentClosing();

// The UTC stamp of meta.xml: year without leading zeros, then "-MM-DDTHH:MM:SSZ".
std::string utcStamp(std::chrono::system_clock::time_point moment);

}  // namespace ods
