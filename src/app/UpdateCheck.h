#pragma once
// The update check: asks the maker's web server once per start whether a newer version is
// published. The notice is the text file "/update/Korvalis.txt": a version, "|" and a message in
// which "/n" stands for a line break.

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>

namespace UpdateCheck {

// Settings key of the host that serves the notice, and its built-in default.
inline constexpr const char* kHostSetting = "UpdateHost";
inline constexpr const char* kDefaultHost = "www.korvalis.example";
inline constexpr const char* kPath = "/update/Korvalis.txt";

// What a fetched notice says, given the running version. Only a well-formed notice with a
// version that is numerically newer announces an update; its message is the second field,
// trimmed, with every "/n" turned into a line break (CR LF).
struct Verdict {
    bool newer = false;
    std::string message;
};
Verdict evaluateNotice(const std::string& body, const std::string& runningVersion);

// Compares two versions "major.minor[.more]" numerically. Answers nullopt when either is not such
// a version (empty, letters, blanks inside).
std::optional<int> compareVersions(const std::string& a, const std::string& b);

// Fetches the notice with an HTTP GET on `host` (a host name, optionally with ":port", or a full
// base address "http://..."). Answers the body only for status 200; nullopt on any failure,
// time-out or when `stop` is requested. Never throws.
std::optional<std::string> fetchNotice(const std::string& host, std::chrono::milliseconds timeout,
                                       std::stop_token stop = {});

}  // namespace UpdateCheck

namespace DECLenFUNCT {

// True when the program is up to date or the check failed; False when a newer version is
// published, in which case sUpdate holds the prepared message. Blocks for the fetch (at most
// `timeout`). `host` is the value of the setting UpdateHost (or its default), read by the caller.
bool Uptodate(const std::string& host, std::stop_token stop = {},
              std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace DECLenFUNCT
