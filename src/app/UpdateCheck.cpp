#include "app/UpdateCheck.h"

#include <curl/curl.h>

#include <cctype>
#include <mutex>
#include <thread>
#include <vector>

#include "core/CurlLibrary.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Text.h"

namespace UpdateCheck {

namespace {

constexpr std::size_t kMaxBody = 64 * 1024;  // a notice is a line of text; anything larger is refused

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

struct Transfer {
    std::string body;
    std::stop_token stop;
    bool tooLarge = false;
};

size_t onData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->body.size() + n > kMaxBody) {
        t->tooLarge = true;
        return 0;  // aborts the transfer
    }
    t->body.append(data, n);
    return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    return t->stop.stop_requested() ? 1 : 0;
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
    b.thread.request_stop();
    if (b.thread.joinable()) b.thread.join();
}

std::optional<int> compareVersions(const std::string& a, const std::string& b) {
    auto va = parseVersion(a);
    auto vb = parseVersion(b);
    if (!va || !vb) return std::nullopt;
    const std::size_t n = std::max(va->size(), vb->size());
    for (std::size_t i = 0; i < n; ++i) {
        const long x = i < va->size() ? (*va)[i] : 0;
        const long y = i < vb->size() ? (*vb)[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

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

std::optional<std::string> fetchNotice(const std::string& host, std::chrono::milliseconds timeout,
                                       std::stop_token stop) {
    const std::string h = trim(host);
    if (h.empty() || stop.stop_requested()) return std::nullopt;
    std::string url = h.find("://") == std::string::npos ? "http://" + h : h;
    while (!url.empty() && url.back() == '/') url.pop_back();
    url += kPath;

    // Without the network library there is no notice, as without a connection.
    const curllib::Functions* c = curllib::library().functions;
    if (!c) return std::nullopt;
    CURL* curl = c->easyInit();
    if (!curl) return std::nullopt;
    Transfer transfer;
    transfer.stop = stop;
    c->easySetopt(curl, CURLOPT_URL, url.c_str());
    c->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    c->easySetopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    c->easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    c->easySetopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    c->easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    c->easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
#if LIBCURL_VERSION_NUM >= 0x075500
    c->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
#endif
    c->easySetopt(curl, CURLOPT_WRITEFUNCTION, onData);
    c->easySetopt(curl, CURLOPT_WRITEDATA, &transfer);
    c->easySetopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    c->easySetopt(curl, CURLOPT_XFERINFODATA, &transfer);
    c->easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode rc = c->easyPerform(curl);
    long status = 0;
    c->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    c->easyCleanup(curl);
    if (rc != CURLE_OK || status != 200 || transfer.tooLarge) return std::nullopt;
    return transfer.body;
}

}  // namespace UpdateCheck

namespace DECLenFUNCT {

bool Uptodate(const std::string& host, std::stop_token stop, std::chrono::milliseconds timeout) {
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
