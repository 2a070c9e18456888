/*
 * Fetches a short notice from a web server and decides whether it announces a version newer than
 * the running one. Uptodate ties the steps together: fetchNotice gets the body, evaluateNotice
 * compares its version with sProgvers, and the message goes into sUpdate. A separate part owns one
 * background thread on which a caller can run such work; starting, waiting and stopping take the
 * same mutex.
 */
#include "app/UpdateCheck.h"

#include <cctype>
#include <mutex>
#include <thread>
#include <vector>

#include "core/Globals.h"
#include "core/Http.h"
#include "core/Platform.h"
#include "core/Text.h"

namespace UpdateCheck {

namespace {

constexpr std::size_t kMaxBody = 64 * 1024;  // a notice is a line of text; anything larger is refused

// Splits at the dots: "4.12" gives {4, 12}. An empty part makes the whole text invalid, so ".4",
// "4..1" and "4." are refused, as is a sign, a letter or a blank.
std::optional<std::vector<long>> parseVersion(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::vector<long> parts;
    long current = 0;
    int digits = 0;
    for (char c : text) {
        if (c == '.') {
            if (digits == 0) return std::nullopt;
            parts.push_back(current);
            current = 0;
            digits = 0;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            // At most six digits in a part, leading zeros included, so a part stays at 999999 or
            // below and cannot overflow a long.
            if (++digits > 6) return std::nullopt;
            current = current * 10 + (c - '0');
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) return std::nullopt;
    parts.push_back(current);
    return parts;
}

// The background check's thread. A static object: its destruction at program exit stops and joins a
// check that is still running (std::jthread does both).
struct Background {
    std::mutex mutex;
    std::jthread thread;
};

Background& background() {
    static Background b;
    return b;
}

}  // namespace

void startInBackground(std::function<void(std::stop_token)> work) {
    Background& b = background();
    const std::lock_guard lock(b.mutex);
    b.thread = std::jthread(std::move(work));  // the one before (if any) is stopped and joined first
}

void waitForBackground() {
    Background& b = background();
    const std::lock_guard lock(b.mutex);
    if (b.thread.joinable()) b.thread.join();
}

void stopBackground() {
    Background& b = background();
    const std::lock_guard lock(b.mutex);
    // Without a thread this does nothing, so stopping is allowed when no check was ever started.
    b.thread.request_stop();
    if (b.thread.joinable()) b.thread.join();
}

std::optional<int> compareVersions(const std::string& a, const std::string& b) {
    auto va = parseVersion(a);
    auto vb = parseVersion(b);
    if (!va || !vb) return std::nullopt;
    const std::size_t n = std::max(va->size(), vb->size());
    // A missing part counts as 0, so "2.1" equals "2.1.0". Parts compare as numbers, which puts
    // "2.10" above "2.9".
    for (std::size_t i = 0; i < n; ++i) {
        const long x = i < va->size() ? (*va)[i] : 0;
        const long y = i < vb->size() ? (*vb)[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// For the body "2.1|Fixes/nMore" and running version "2.0" the verdict is newer, with "Fixes", CR
// LF, "More" as message. The same body for running version "2.1" gives the empty verdict, as does
// a version that cannot be parsed.
Verdict evaluateNotice(const std::string& body, const std::string& runningVersion) {
    Verdict verdict;
    const auto fields = split(body, "|");
    if (fields.empty()) return verdict;
    const auto cmp = compareVersions(trim(fields[0]), trim(runningVersion));
    if (!cmp || *cmp <= 0) return verdict;
    verdict.newer = true;
    if (fields.size() > 1) verdict.message = replaceAll(trim(fields[1]), "/n", "\r\n");
    return verdict;
}

std::optional<std::string> fetchNotice(const std::string& host, std::chrono::milliseconds timeout, std::stop_token stop,
                                       const std::string& caFile) {
    // kPath begins with a slash, so trailing ones go; a host of nothing but slashes ends up empty
    // and gets no request.
    std::string base = trim(host);
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.empty() || stop.stop_requested()) return std::nullopt;
    http::Request request;
    request.method = "GET";
    request.timeout = timeout;
    request.maxBody = kMaxBody;
    request.maxRedirects = 0;
    request.plainGetToAnyHost = true;  // honoured for a plain http:// address only, never through a proxy
    request.stop = stop;
    request.caFile = caFile;
    const auto get = [&](const std::string& address) {
        request.url = address + kPath;
        return http::send(request);
    };
    http::Result answer;
    if (startsWithNoCase(base, "https://") || startsWithNoCase(base, "http://")) {
        answer = get(base);
    } else if (base.find("://") != std::string::npos) {
        return std::nullopt;  // another scheme
    } else {
        answer = get("https://" + base);
        // No answer at all over https (no status): the host has none.
        if (!answer.completed && answer.status == 0 && !stop.stop_requested()) answer = get("http://" + base);
    }
    if (!answer.completed || answer.status != 200) return std::nullopt;
    return std::move(answer.body);
}

}  // namespace UpdateCheck

namespace DECLenFUNCT {

bool Uptodate(const std::string& host, std::stop_token stop, std::chrono::milliseconds timeout) {
    // No exception leaves this function: one that escaped the function of a std::jthread would
    // terminate the program. A failure is logged and answered like "no update", with sUpdate
    // untouched.
    try {
        const auto body = UpdateCheck::fetchNotice(host, timeout, stop);
        if (!body) return true;
        const auto verdict = UpdateCheck::evaluateNotice(*body, sProgvers);
        if (!verdict.newer) return true;
        sUpdate.set(verdict.message);
        return false;
    } catch (const std::exception& e) {
        Platform::logUnexpectedError("ThreadUpdate_Run", e.what());
        return true;
    } catch (...) {
        Platform::logUnexpectedError("ThreadUpdate_Run", "unknown error");
        return true;
    }
}

}  // namespace DECLenFUNCT
