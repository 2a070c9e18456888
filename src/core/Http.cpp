#include "core/Http.h"

#include <curl/curl.h>

#include <mutex>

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
    if (plain && !(request.allowPlainHttp && isLoopbackUrl(request.url))) {
        result.error = tekst(TextId::PlainHTTPIsRefused, "gewoon HTTP wordt geweigerd; het adres moet met https:// beginnen");
        return result;
    }
    if (!plain && !startsWithNoCase(request.url, "https://")) {
        result.error = tekst(TextId::TheAddressMustStart, "het adres moet met https:// beginnen");
        return result;
    }
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.error = tekst(TextId::TheNetworkLibraryCould, "de netwerkbibliotheek kon niet worden gestart");
        return result;
    }
    Sink sink;
    sink.limit = request.maxBody;
    char errorText[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    for (const auto& h : request.headers) headers = curl_slist_append(headers, h.c_str());

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // A proxy (the environment's https_proxy, all_proxy) is used for https to another host only: a
    // request to this computer, or in plain HTTP, never passes through one, so a key it carries never
    // leaves the computer in clear and no proxy can answer in the server's place.
    if (plain || isLoopbackUrl(request.url)) curl_easy_setopt(curl, CURLOPT_PROXY, "");
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, plain ? "http,https" : "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, request.maxRedirects);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBody));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);

    if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        result.error = tekst(TextId::TheAnswerIsLarger, "het antwoord is groter dan %1 MB",
                             {std::to_string(request.maxBody / (1024 * 1024))});
        return result;
    }
    if (rc != CURLE_OK) {
        result.error = networkReason(rc, errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(rc)));
        return result;
    }
    result.completed = true;
    result.body = std::move(sink.body);
    return result;
}

}  // namespace http
