#pragma once
// An HTTP server on 127.0.0.1 for tests of the program's network clients: it answers every request
// with one fixed response and keeps the last request (head and body). With `silent` it reads the
// request and never answers until it is stopped.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace kvtest {

class LocalHttpServer {
public:
    LocalHttpServer(int status, std::string body, std::string extraHeaders = "", bool silent = false)
        : status_(status), body_(std::move(body)), extraHeaders_(std::move(extraHeaders)), silent_(silent) {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listenFd_, 8);
        socklen_t len = sizeof addr;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
    }
    ~LocalHttpServer() {
        thread_.request_stop();
        if (thread_.joinable()) thread_.join();
        ::close(listenFd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int requests() const { return requests_.load(); }
    std::string lastHead() const {
        std::lock_guard lock(mutex_);
        return head_;
    }
    std::string lastBody() const {
        std::lock_guard lock(mutex_);
        return requestBody_;
    }

private:
    void serve(std::stop_token stop) {
        while (!stop.stop_requested()) {
            pollfd pfd{listenFd_, POLLIN, 0};
            if (::poll(&pfd, 1, 50) <= 0) continue;
            const int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd < 0) continue;
            std::string request;
            char buf[4096];
            std::size_t headEnd = std::string::npos, needed = 0;
            while (true) {
                if (headEnd == std::string::npos && (headEnd = request.find("\r\n\r\n")) != std::string::npos) {
                    const auto at = request.find("Content-Length: ");
                    const std::size_t length = at < headEnd ? std::strtoul(request.c_str() + at + 16, nullptr, 10) : 0;
                    needed = headEnd + 4 + length;
                }
                if (headEnd != std::string::npos && request.size() >= needed) break;
                pollfd cfd{fd, POLLIN, 0};
                if (::poll(&cfd, 1, 1000) <= 0) break;
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n <= 0) break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            {
                std::lock_guard lock(mutex_);
                head_ = request.substr(0, std::min(headEnd, request.size()));
                requestBody_ = headEnd == std::string::npos ? std::string() : request.substr(headEnd + 4);
            }
            ++requests_;
            if (silent_) {
                while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ::close(fd);
                return;
            }
            const std::string response = "HTTP/1.0 " + std::to_string(status_) + " X\r\n" + extraHeaders_ +
                                         "Content-Length: " + std::to_string(body_.size()) +
                                         "\r\nConnection: close\r\n\r\n" + body_;
            std::size_t sent = 0;
            while (sent < response.size()) {
                const ssize_t n = ::write(fd, response.data() + sent, response.size() - sent);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::close(fd);
        }
    }

    int listenFd_ = -1;
    int port_ = 0;
    int status_;
    std::string body_, extraHeaders_;
    bool silent_;
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    std::string head_, requestBody_;
    std::jthread thread_;
};

}  // namespace kvtest
