#include "core/Http.h"

#include <curl/curl.h>

#include "core/CurlLibrary.h"
#include "core/Language.h"
#include "core/Text.h"

namespace http {

namespace {

// A transfer's failure in the interface language, with libcurl's own wording (which names the host
// or the detail) in parentheses.
std::string networkReason(CURLcode rc, const std::string& detail) {
    enum Line { kNoHost, kNoConnection, kTimeOut, kNotVerified, kInterrupted, kOther };
    Line line = kOther;
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: line = kNoHost; break;
        case CURLE_COULDNT_CONNECT: line = kNoConnection; break;
        case CURLE_OPERATION_TIMEDOUT: line = kTimeOut; break;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM: line = kNotVerified; break;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE: line = kInterrupted; break;
        default: break;
    }
    const std::string own = tekstRegel(TextId::TheServerNameWas, line,
                                       "de servernaam is niet gevonden\ngeen verbinding met de server\n"
                                       "de server antwoordde niet op tijd\n"
                                       "de beveiligde verbinding kon niet worden gecontroleerd\n"
                                       "de verbinding werd onderbroken\nnetwerkfout %1",
                                       {std::to_string(static_cast<int>(rc))});
    return detail.empty() ? own : own + " (" + detail + ")";
}

}  // namespace

namespace {

struct Sink {
    std::string body;
    std::size_t limit = 0;
    bool tooLarge = false;
};

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;  // 1 aborts the transfer
}

size_t onData(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink->body.size() + n > sink->limit) {
        sink->tooLarge = true;
        return 0;  // aborts the transfer
    }
    sink->body.append(data, n);
    return n;
}

// The host part of "scheme://host[:port]/...", brackets of an IPv6 literal kept; empty when the
// address holds user information.
std::string hostOf(const std::string& url) {
    const auto start = url.find("://");
    if (start == std::string::npos) return {};
    std::string rest = url.substr(start + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (rest.find('@') != std::string::npos) return {};
    if (startsWith(rest, "[")) {
        const auto close = rest.find(']');
        return close == std::string::npos ? std::string() : rest.substr(0, close + 1);
    }
    return rest.substr(0, rest.find(':'));
}

}  // namespace

bool isLoopbackUrl(const std::string& url) {
    const std::string host = hostOf(url);
    return host == "127.0.0.1" || host == "[::1]" || textEquals(host, "localhost");
}

Result send(const Request& request) {
    Result result;
    const bool plain = startsWithNoCase(request.url, "http://");
    const bool plainAllowed = (request.allowPlainHttp && isLoopbackUrl(request.url)) ||
                              (request.plainGetToAnyHost && request.method == "GET");
    if (plain && !plainAllowed) {
        result.error = tekst(TextId::PlainHTTPIsRefused, "gewoon HTTP wordt geweigerd; het adres moet met https:// beginnen");
        return result;
    }
    if (!plain && !startsWithNoCase(request.url, "https://")) {
        result.error = tekst(TextId::TheAddressMustStart, "het adres moet met https:// beginnen");
        return result;
    }
    const curllib::Library& lib = curllib::library();
    if (!lib.functions) {
        result.error = curllib::unavailableReason(lib);
        return result;
    }
    const curllib::Functions& c = *lib.functions;
    CURL* curl = c.easyInit();
    if (!curl) {
        result.error = tekst(TextId::TheNetworkLibraryCould, "de netwerkbibliotheek kon niet worden gestart");
        return result;
    }
    Sink sink;
    sink.limit = request.maxBody;
    char errorText[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    for (const auto& h : request.headers) headers = c.slistAppend(headers, h.c_str());

    c.easySetopt(curl, CURLOPT_URL, request.url.c_str());
    // A proxy (the environment's https_proxy, all_proxy) is used for https to another host only: a
    // request to this computer, or in plain HTTP, never passes through one, so a key it carries never
    // leaves the computer in clear and no proxy can answer in the server's place.
    if (plain || isLoopbackUrl(request.url)) c.easySetopt(curl, CURLOPT_PROXY, "");
    if (request.method == "POST") {
        c.easySetopt(curl, CURLOPT_POST, 1L);
        c.easySetopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        c.easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else {
        c.easySetopt(curl, CURLOPT_HTTPGET, 1L);
    }
    c.easySetopt(curl, CURLOPT_HTTPHEADER, headers);
    c.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    c.easySetopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    c.easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout.count()));
    c.easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    c.easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty()) c.easySetopt(curl, CURLOPT_CAINFO, request.caFile.c_str());
    c.easySetopt(curl, CURLOPT_PROTOCOLS_STR, plain ? "http,https" : "https");
    c.easySetopt(curl, CURLOPT_FOLLOWLOCATION, request.maxRedirects > 0 ? 1L : 0L);
    c.easySetopt(curl, CURLOPT_MAXREDIRS, request.maxRedirects);
    c.easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    c.easySetopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBody));
    c.easySetopt(curl, CURLOPT_WRITEFUNCTION, onData);
    c.easySetopt(curl, CURLOPT_WRITEDATA, &sink);
    c.easySetopt(curl, CURLOPT_ERRORBUFFER, errorText);
    if (request.stop.stop_possible()) {
        c.easySetopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
        c.easySetopt(curl, CURLOPT_XFERINFODATA, const_cast<void*>(static_cast<const void*>(&request.stop)));
        c.easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode rc = c.easyPerform(curl);
    c.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    c.easyCleanup(curl);
    c.slistFreeAll(headers);

    if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        result.error = tekst(TextId::TheAnswerIsLarger, "het antwoord is groter dan %1 MB",
                             {std::to_string(request.maxBody / (1024 * 1024))});
        return result;
    }
    if (rc != CURLE_OK) {
        result.error = networkReason(rc, errorText[0] ? std::string(errorText) : std::string(c.easyStrerror(rc)));
        return result;
    }
    result.completed = true;
    result.body = std::move(sink.body);
    return result;
}

}  // namespace http
