// Times what fresh memory costs on this machine: a region filled from its start (as the analyses fill
// their buffers), when its pages are fresh from the system right after the process gave back as many,
// and when they are fresh after the process has been idle a while, each with and without the helper
// that backs regions ahead (largepages::BackAhead); each against the same fill of a region whose pages
// the process holds already (the reference), timed in the same round.
//
//   bench_fresh_pages [MB] [ROUNDS] [PAUSES]
//
// MB: the region's size (default 64). ROUNDS: rounds of every case (default 7; the median is printed).
// PAUSES: milliseconds of idle before a fresh region, separated by "," (default 500,1000,2000,3000).
// On a virtual machine whose host takes back memory the guest leaves free (free page reporting), a
// fresh page costs several times more once the pages given back have been free for about a second.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "core/LargePages.h"

namespace {

using benchchild::median;

double now(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Times {
    std::vector<double> cpu, clock;  // ms per MB
};

// Fills [p, p + bytes) from its start, 64 KB at a time, telling the helper how far it got.
void fill(char* p, std::size_t bytes, largepages::BackAhead* ahead) {
    constexpr std::size_t kStep = std::size_t{64} << 10;
    for (std::size_t at = 0; at < bytes; at += kStep) {
        std::memset(p + at, static_cast<int>(at >> 16), std::min(kStep, bytes - at));
        if (ahead) ahead->reached(p + at + kStep);
    }
}

// One fill of `region` (a fresh one when null), timed; a fresh region is given back afterwards.
void timeFill(char* region, std::size_t bytes, bool backAhead, Times& into) {
    const double cpu0 = now(CLOCK_PROCESS_CPUTIME_ID), clock0 = now(CLOCK_MONOTONIC);
    char* p = region ? region : static_cast<char*>(largepages::mapRegion(bytes));
    if (!p) {
        std::fprintf(stderr, "no region of %zu bytes\n", bytes);
        std::exit(1);
    }
    largepages::BackAhead ahead;
    if (backAhead) ahead.start(p, p + bytes);
    fill(p, bytes, backAhead ? &ahead : nullptr);
    ahead.stop();
    const double cpu1 = now(CLOCK_PROCESS_CPUTIME_ID), clock1 = now(CLOCK_MONOTONIC);
    if (!region) largepages::unmapRegion(p, bytes);
    const double mb = static_cast<double>(bytes) / (1 << 20);
    into.cpu.push_back((cpu1 - cpu0) / mb);
    into.clock.push_back((clock1 - clock0) / mb);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mb = argc > 1 ? std::max(2L, std::atol(argv[1])) : 64;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    std::vector<long> pauses;
    const std::string list = argc > 3 ? argv[3] : "500,1000,2000,3000";
    for (std::size_t from = 0; from < list.size();) {
        std::size_t comma = list.find(',', from);
        if (comma == std::string::npos) comma = list.size();
        if (comma > from) pauses.push_back(std::atol(list.substr(from, comma - from).c_str()));
        from = comma + 1;
    }
    const std::size_t bytes = largepages::wholeLargePages(mb << 20);

    // The reference: a region the process holds, its pages backed by a first fill.
    auto* held = static_cast<char*>(largepages::mapRegion(bytes));
    if (!held) return 1;
    fill(held, bytes, nullptr);

    Times reused, fresh, freshAhead;
    std::vector<Times> afterPause(pauses.size()), afterPauseAhead(pauses.size());
    for (int round = 0; round < rounds; ++round) {
        timeFill(nullptr, bytes, false, fresh);  // warms up: pages given back just before the next
        fresh.cpu.pop_back();
        fresh.clock.pop_back();
        timeFill(held, bytes, false, reused);
        timeFill(nullptr, bytes, false, fresh);
        timeFill(nullptr, bytes, true, freshAhead);
        for (std::size_t i = 0; i < pauses.size(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauses[i]));
            timeFill(nullptr, bytes, false, afterPause[i]);
            std::this_thread::sleep_for(std::chrono::milliseconds(pauses[i]));
            timeFill(nullptr, bytes, true, afterPauseAhead[i]);
        }
    }
    largepages::unmapRegion(held, bytes);

    const double refCpu = median(reused.cpu), refClock = median(reused.clock);
    std::printf("region of %zu MB filled from its start, median of %d rounds\n\n", bytes >> 20, rounds);
    std::printf("%-52s %9s %9s %7s %7s\n", "pages", "cpu ms/MB", "clk ms/MB", "cpu x", "clock x");
    auto line = [&](const std::string& what, const Times& t) {
        const double c = median(t.cpu), w = median(t.clock);
        std::printf("%-52s %9.3f %9.3f %7.2f %7.2f\n", what.c_str(), c, w, c / refCpu, w / refClock);
    };
    line("held by the process (the reference)", reused);
    line("fresh, right after as many were given back", fresh);
    line("the same, backed ahead by the helper", freshAhead);
    for (std::size_t i = 0; i < pauses.size(); ++i) {
        line("fresh after " + std::to_string(pauses[i]) + " ms idle", afterPause[i]);
        line("the same, backed ahead by the helper", afterPauseAhead[i]);
    }
    return 0;
}
