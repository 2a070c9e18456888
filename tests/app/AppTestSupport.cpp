#include "AppTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "app/GeneralDb.h"

namespace apptest {

void ShellTest::storeSettingsBeforeStart(std::initializer_list<std::pair<const char*, const char*>> settings)
{
    DECLenFUNCT::sALGkey = DECLenFUNCT::kGeneralDatabaseKey;
    auto opened = GeneralDb::createOrOpen(dataFolder_);
    ASSERT_EQ(opened.outcome, GeneralDb::Outcome::Connected);
    opened.connection.close();
    for (const auto& [key, value] : settings) DECLenFUNCT::SetALGEMEEN(key, value);
}

TinyHttpServer::TinyHttpServer(int status, std::string body, bool silent)
    : status_(status), body_(std::move(body)), silent_(silent)
{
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

TinyHttpServer::~TinyHttpServer()
{
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
    ::close(listenFd_);
}

void TinyHttpServer::serve(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        pollfd pfd{listenFd_, POLLIN, 0};
        if (::poll(&pfd, 1, 50) <= 0) continue;
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        ++requests_;
        // Read the request head.
        std::string request;
        char buf[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd cfd{fd, POLLIN, 0};
            if (::poll(&cfd, 1, 1000) <= 0) break;
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            request.append(buf, static_cast<std::size_t>(n));
        }
        if (silent_) {
            while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::close(fd);
            return;
        }
        const std::string response = "HTTP/1.0 " + std::to_string(status_) + " X\r\nContent-Type: text/plain\r\n" +
                                     "Content-Length: " + std::to_string(body_.size()) +
                                     "\r\nConnection: close\r\n\r\n" + body_;
        (void)!::write(fd, response.data(), response.size());
        ::close(fd);
    }
}

}  // namespace apptest
