#pragma once
// Starting another program from a benchmark: no shell, its output in a file, its wall-clock time,
// CPU time and peak memory measured as a whole process.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Db.h"

extern char** environ;

namespace benchchild {

struct Run {
    int status = -1;           // exit status; -1 when it could not be started or did not exit
    double seconds = 0;        // wall clock, from before the start to after the end
    double cpuSeconds = 0;     // user and system time of the process
    double systemSeconds = 0;  // the system's part of it
    double peakMb = 0;         // its peak resident memory
};

// Runs a program found on PATH with the extra environment entries, standard output and error
// into `output`.
inline Run run(const std::vector<std::string>& args, const std::filesystem::path& output,
               const std::vector<std::string>& extraEnv = {}) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
    for (const auto& e : extraEnv) envStore.push_back(e);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    Run result;
    const auto begin = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return result;
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    result.cpuSeconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                        static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    result.systemSeconds = static_cast<double>(ru.ru_stime.tv_sec) + static_cast<double>(ru.ru_stime.tv_usec) / 1e6;
    result.peakMb = static_cast<double>(ru.ru_maxrss) / 1024.0;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':'))
        if (!dir.empty() && ::access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0) return true;
    return false;
}

// Runs `rounds` rounds of every side, in turns that give no side the same place each time: the sides
// in order in even rounds and in reverse in odd ones (A B, B A, A B, ... for two sides).
// run(side, round) runs one side once.
template <class F>
void inTurns(std::size_t sides, int rounds, F&& run) {
    for (int r = 0; r < rounds; ++r)
        for (std::size_t i = 0; i < sides; ++i) run(r % 2 ? sides - 1 - i : i, r);
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The rows of Transactions in a data database a conversion wrote; -1 when it cannot be read.
inline std::int64_t storedRows(const std::filesystem::path& db) {
    try {
        Db check(db.string(), "", OpenMode::ReadOnly);
        Statement st = check.prepare("SELECT COUNT(*) FROM Transactions");
        return st.step() ? st.getInt64(0) : 0;
    } catch (const std::exception&) {
        return -1;
    }
}

// The machine's load average of the last minute, as /proc/loadavg gives it.
inline double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

// The reference a benchmark's child runs: the file read in pieces of 256 KB, its lines counted and
// every byte touched, the count and the sum printed; 2 when it cannot be read.
inline int bareRead(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return 2;
    std::vector<char> piece(std::size_t{256} << 10);
    unsigned long long lines = 0, sum = 0;
    ssize_t got = 0;
    while ((got = ::read(fd, piece.data(), piece.size())) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            const auto c = static_cast<unsigned char>(piece[static_cast<std::size_t>(i)]);
            lines += c == '\n';
            sum += c;
        }
    }
    ::close(fd);
    std::printf("%llu %llu\n", lines, sum);
    return got < 0 ? 2 : 0;
}

}  // namespace benchchild
