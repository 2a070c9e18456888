#pragma once
// The currency folder's one thin layer over libcurl: a single GET with the limits the caller sets.
// Nothing else in this folder includes curl.h.
//
// TLS peer and host checks are always on. Plain HTTP is used only when the caller allows it
// (allowPlainHttp) and the address's host is a loopback literal (127.0.0.1 or [::1]); redirects
// are followed only to HTTPS addresses, whatever the first address was.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace http {

struct GetRequest {
    std::string url;                      // "https://host[:port]/path?query"
    std::vector<std::string> headers;     // "Name: value"
    std::chrono::milliseconds timeout{30000};  // whole transfer, connection included
    std::size_t maxBody = 20u * 1024u * 1024u;
    long maxRedirects = 5;
    bool allowPlainHttp = false;          // honoured only for a loopback literal host
    // An additional file of trusted CA certificates (PEM) in place of the system's store. The
    // program never sets it; tests use it for a server whose CA they made themselves.
    std::string caFile;
};

struct GetResult {
    bool completed = false;  // the transfer ended with an answer (any status)
    long status = 0;         // the HTTP status of the last answer
    std::string body;        // the answer's body (up to maxBody)
    std::string error;       // why the transfer did not complete
};

// Never throws; a refused address, a failed connection, a time-out or an oversized body gives
// completed == false with the reason in error.
GetResult get(const GetRequest& request);

// Whether the address "scheme://host[:port]..." names a loopback literal (127.0.0.1 or [::1]).
bool isLoopbackAddress(const std::string& url);

}  // namespace http
