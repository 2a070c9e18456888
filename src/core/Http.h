#pragma once
// The program's thin layer over libcurl for its requests to outside services (update notice, AI
// service). libcurl is loaded on the first request (core/CurlLibrary.h); when it cannot be loaded,
// every request fails with that reason. Nothing else in core uses curl.h.
//
// TLS peer and host checks are always on. Plain HTTP is used only when the caller allows it and the
// address's host is a loopback host (localhost, 127.0.0.1 or [::1]): local model servers and the tests'
// own servers; or, for a GET of public text that may come in clear (the update notice of a host
// without https), straight to the host. A proxy of the environment is used for https to another host
// only, never for a loopback host or plain HTTP, so no proxy can answer a plain request in the
// server's place. Redirects are followed only when maxRedirects > 0, and then only to HTTPS. A
// failed transfer's reason is the program's text, the network library's own after it in parentheses.

#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>
#include <vector>

namespace http {

struct Request {
    std::string method = "GET";                // "GET" or "POST"
    std::string url;                           // "https://host[:port]/path?query"
    std::vector<std::string> headers;          // "Name: value"
    std::string body;                          // sent with POST
    std::chrono::milliseconds timeout{30000};  // whole transfer, connection included
    std::size_t maxBody = 8u * 1024u * 1024u;  // a longer answer is a failure
    long maxRedirects = 0;
    bool allowPlainHttp = false;  // honoured only for a loopback host
    // A GET in plain HTTP to any host, never through a proxy (public text only, never a key).
    bool plainGetToAnyHost = false;
    // A stop request ends the transfer (noticed within about a second) as a failure.
    std::stop_token stop;
    // An additional file of trusted CA certificates (PEM) in place of the system's store. The
    // program never sets it; tests use it for a TLS server whose CA they made themselves.
    std::string caFile;
};

struct Result {
    bool completed = false;  // the transfer ended with an answer (any status)
    long status = 0;         // the HTTP status of the answer
    std::string body;        // the answer's body
    std::string error;       // why the transfer did not complete
};

// Never throws. A refused address, a failed connection, a time-out or an oversized body gives
// completed == false with the reason in error.
Result send(const Request& request);

// Whether the address "scheme://host[:port]..." names a loopback host: localhost (any case),
// 127.0.0.1 or [::1].
bool isLoopbackUrl(const std::string& url);

}  // namespace http
