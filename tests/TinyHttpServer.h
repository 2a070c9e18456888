#pragma once
// A small HTTP/1.0 server on 127.0.0.1 for tests: answers per path (or one answer for every path),
// records the requests it received, and can be silent (reads a request and never answers) to test
// time-outs. A transport factory can wrap each accepted connection, for example in TLS.
//
//   kvtest::TinyHttpServer server({{"/service/data/EXR/D.USD.EUR.SP00.A", {200, body}}});
//   ... request "http://" + server.host() + "/service/..." ...
//   EXPECT_EQ(server.seen().at(0).query, "startPeriod=2024-03-25&endPeriod=2024-04-05");

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <sys/types.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvtest {

struct HttpResponse {
    HttpResponse(int status_ = 200, std::string body_ = {}, std::string contentType_ = "text/plain",
                 std::vector<std::string> extraHeaders_ = {}, bool silent_ = false)
        : status(status_),
          body(std::move(body_)),
          contentType(std::move(contentType_)),
          extraHeaders(std::move(extraHeaders_)),
          silent(silent_) {}
    int status;
    std::string body;
    std::string contentType;
    std::vector<std::string> extraHeaders;  // "Name: value"
    bool silent;                            // read the request, never answer
};

struct HttpRequestSeen {
    std::string method;
    std::string path;                            // target without the query
    std::string query;                           // after "?", empty when none
    std::map<std::string, std::string> headers;  // names in small letters
};

// One accepted connection: plain socket or a wrapper (TLS).
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual long read(char* buffer, std::size_t size) = 0;
    virtual long write(const char* data, std::size_t size) = 0;
};

// Makes the transport of an accepted socket; nullptr refuses the connection (failed handshake).
// The socket stays owned by the server.
using HttpTransportFactory = std::function<std::unique_ptr<HttpTransport>(int fd)>;

class TinyHttpServer {
public:
    // One fixed answer for every path.
    TinyHttpServer(int status, std::string body, bool silent = false)
        : fallback_{status, std::move(body), "text/plain", {}, silent} {
        start();
    }
    // Answers per path; other paths get 404 with an empty body.
    explicit TinyHttpServer(std::map<std::string, HttpResponse> routes, HttpTransportFactory transport = {})
        : routes_(std::move(routes)), fallback_{404, "", "text/plain", {}, false}, transport_(std::move(transport)) {
        start();
    }
    ~TinyHttpServer() {
        thread_.request_stop();
        if (thread_.joinable()) thread_.join();
        heldIo_.clear();
        for (int fd : held_) ::close(fd);
        ::close(listenFd_);
    }
    TinyHttpServer(const TinyHttpServer&) = delete;
    TinyHttpServer& operator=(const TinyHttpServer&) = delete;

    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    int requests() const { return requests_.load(); }
    std::vector<HttpRequestSeen> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    class PlainTransport : public HttpTransport {
    public:
        explicit PlainTransport(int fd) : fd_(fd) {}
        long read(char* buffer, std::size_t size) override { return ::recv(fd_, buffer, size, 0); }
        long write(const char* data, std::size_t size) override { return ::send(fd_, data, size, MSG_NOSIGNAL); }

    private:
        int fd_;
    };

    void start() {
        std::signal(SIGPIPE, SIG_IGN);  // a client that stops reading must not end the test run
        listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listenFd_, 8);
        socklen_t len = sizeof addr;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
    }

    static HttpRequestSeen parse(const std::string& head) {
        HttpRequestSeen r;
        std::size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const auto s1 = first.find(' ');
        const auto s2 = first.find(' ', s1 + 1);
        r.method = first.substr(0, s1);
        const std::string target = s1 == std::string::npos ? std::string() : first.substr(s1 + 1, s2 - s1 - 1);
        const auto q = target.find('?');
        r.path = target.substr(0, q);
        if (q != std::string::npos) r.query = target.substr(q + 1);
        while (lineEnd != std::string::npos) {
            const std::size_t next = head.find("\r\n", lineEnd + 2);
            const std::string line =
                head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
            lineEnd = next;
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(value.begin());
            r.headers[name] = value;
        }
        return r;
    }

    void serve(std::stop_token stop) {
        while (!stop.stop_requested()) {
            pollfd pfd{listenFd_, POLLIN, 0};
            if (::poll(&pfd, 1, 50) <= 0) continue;
            const int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd < 0) continue;
            ++requests_;
            timeval tv{2, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            std::unique_ptr<HttpTransport> io = transport_ ? transport_(fd) : std::make_unique<PlainTransport>(fd);
            if (!io) {
                ::close(fd);
                continue;
            }
            std::string head;
            char buf[1024];
            while (head.find("\r\n\r\n") == std::string::npos) {
                const long n = io->read(buf, sizeof buf);
                if (n <= 0) break;
                head.append(buf, static_cast<std::size_t>(n));
            }
            HttpRequestSeen request = parse(head);
            {
                std::lock_guard lock(mutex_);
                seen_.push_back(request);
            }
            auto route = routes_.find(request.path);
            const HttpResponse& answer = route != routes_.end() ? route->second : fallback_;
            if (answer.silent) {
                held_.push_back(fd);  // answered never; closed when the server stops
                heldIo_.push_back(std::move(io));
                continue;
            }
            std::string response =
                "HTTP/1.0 " + std::to_string(answer.status) + " X\r\nContent-Type: " + answer.contentType +
                "\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: close\r\n";
            for (const auto& h : answer.extraHeaders) response += h + "\r\n";
            response += "\r\n";
            response += answer.body;
            std::size_t sent = 0;
            while (sent < response.size()) {
                const long n =
                    io->write(response.data() + sent, std::min<std::size_t>(response.size() - sent, 1 << 16));
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            io.reset();
            ::close(fd);
        }
    }

    std::map<std::string, HttpResponse> routes_;
    HttpResponse fallback_;
    HttpTransportFactory transport_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    std::vector<HttpRequestSeen> seen_;
    std::vector<int> held_;
    std::vector<std::unique_ptr<HttpTransport>> heldIo_;
    std::jthread thread_;
};

}  // namespace kvtest
