#pragma once
// The update check: asks the maker's web server once per start whether a newer version is
// published. The notice is the text file "/update/Korvalis.txt": a version, "|" and a message in
// which "/n" stands for a line break.

#include <chrono>
#include <functional>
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

// Fetches the notice with a GET on `host` through core/Http.h. A host name (optionally with ":port")
// is asked over https first, through the environment's proxy where one is set (TLS checks the host,
// so the proxy cannot write the notice); only when no answer comes over https (the host has none) is
// it asked in plain http, straight to the host and never through a proxy. A full base address asks
// its own scheme only ("https://...", or "http://..." straight to the host). Answers the body only
// for status 200; nullopt on any failure, time-out or when `stop` is requested. Never throws.
// `caFile`: trusted certificates in place of the system's (tests).
std::optional<std::string> fetchNotice(const std::string& host, std::chrono::milliseconds timeout,
                                       std::stop_token stop = {}, const std::string& caFile = {});

// The check of a run, on a thread of its own that this module owns (not a window, which may outlive
// the application object or never be destroyed). At most one runs: starting one stops and joins the
// one before. `work` must watch its stop token; fetchNotice does, so a stop ends the fetch within
// about a second. The thread is stopped and joined when the main window goes, when the application
// quits, and at the latest when the program's static objects are destroyed: no thread outlives main.
void startInBackground(std::function<void(std::stop_token)> work);
// Waits until the running check has ended by itself (tests).
void waitForBackground();
// Asks the running check to stop and waits for its thread.
void stopBackground();

}  // namespace UpdateCheck

namespace DECLenFUNCT {

// True when the program is up to date or the check failed; False when a newer version is
// published, in which case sUpdate holds the prepared message. Blocks for the fetch (at most
// `timeout` for each of its two tries). `host` is the value of the setting UpdateHost (or its
// default), read by the caller.
bool Uptodate(const std::string& host, std::stop_token stop = {},
              std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace DECLenFUNCT
