// The network library is loaded on the first request, once per process. Each case runs in a child
// process of its own (the library's first use is once only), started afresh ("threadsafe" style).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ClosedPort.h"
#include "core/CurlLibrary.h"
#include "core/Globals.h"
#include "core/Http.h"

namespace {

using kvtest::closedPort;

http::Request localRequest(int port) {
    http::Request request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/rates";
    request.allowPlainHttp = true;
    request.timeout = std::chrono::milliseconds(5000);
    return request;
}

// In the child: requests with `name` as the network library; exits 0 when every one failed with the
// library's reason, printing the reason for the parent to match.
[[noreturn]] void requestsWithLibrary(const std::string& name) {
    DECLenFUNCT::resetToInitial();
    if (!curllib::setLibraryName(name)) {
        std::fprintf(stderr, "the library was loaded before the test\n");
        std::_Exit(2);
    }
    const http::Request request = localRequest(closedPort());
    const http::Result first = http::send(request);
    const http::Result again = http::send(request);  // not retried: the same answer
    std::fprintf(stderr, "%s\n", first.error.c_str());
    const std::string own = "de netwerkbibliotheek " + name + " kon niet worden geladen; ";
    const bool ok = !first.completed && !again.completed && first.error.rfind(own, 0) == 0 &&
                    again.error == first.error && !curllib::library().functions;
    std::exit(ok ? 0 : 1);
}

// In the child: several threads make the process's first requests at once; each gets libcurl's answer
// for a closed port, the library loaded once.
[[noreturn]] void firstRequestsFromThreads() {
    DECLenFUNCT::resetToInitial();
    const int port = closedPort();
    std::vector<http::Result> results(4);
    {
        std::vector<std::jthread> threads;
        for (auto& r : results) threads.emplace_back([&r, port] { r = http::send(localRequest(port)); });
    }
    bool ok = curllib::library().functions != nullptr;
    for (const auto& r : results) {
        std::fprintf(stderr, "%s\n", r.error.c_str());
        ok = ok && !r.completed && r.error.rfind("geen verbinding met de server (", 0) == 0;
    }
    std::exit(ok ? 0 : 1);
}

TEST(CurlLibraryTest, WithoutTheNetworkLibraryARequestSaysSoAndNothingCrashes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        const char* reason;  // the loader's, in parentheses after ours
    };
    const Case cases[] = {
        {"libkorvalis-absent-curl.so.4", "libkorvalis-absent-curl.so.4: cannot open shared object file"},
        // A library that loads but is not libcurl: its functions are absent.
        {"libz.so.1", "undefined symbol: curl_"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(requestsWithLibrary(c.name), ::testing::ExitedWithCode(0),
                    std::string("kon niet worden geladen; .*\\(.*") + c.reason)
            << c.name;
    }
}

TEST(CurlLibraryTest, TheFirstRequestsFromSeveralThreadsLoadTheLibraryOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(firstRequestsFromThreads(), ::testing::ExitedWithCode(0), "geen verbinding met de server");
}

}  // namespace
