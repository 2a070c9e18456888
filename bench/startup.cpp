// Times the start of the program, offscreen, with an existing general database and a data set of
// ROWS transactions, until its main window is shown with the status line filled, against the start of
// a bare Qt program that shows one empty main window (bench_bare_qt_window), measured in the same run.
//
//   bench_startup [ROWS] [FOLDER] [RUNS]
//
// ROWS transactions (default 1000000) are written once into FOLDER/xdg/Korvalis/data.sqlite (default
// FOLDER: a new temporary folder, removed at the end); an existing data set with rows is reused.
// Both programs run RUNS times (default 7) alternately after one unmeasured start each; a start is
// timed from the spawn to the line "shown" that both write on their window's first paint (Korvalis
// under KORVALIS_STARTUP_PROBE). The ratio compares the medians.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "GeneratedDataSet.h"
#include "core/Db.h"
#include "core/Settings.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Start {
    double seconds = 0;
    std::string line;  // what the program wrote after "shown"
};

// Starts the program with the extra environment, waits for its "shown" line and for its end.
Start timeStart(const fs::path& program, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const auto& extra : extraEnv)
            if (entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};

    int pipeFd[2];
    if (::pipe(pipeFd) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFd[1]);

    const auto begin = Clock::now();
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFd[1]);
    if (rc != 0) {
        ::close(pipeFd[0]);
        throw std::runtime_error("cannot start " + path + ": " + std::strerror(rc));
    }
    Start result;
    std::string output;
    char buffer[4096];
    bool shown = false;
    while (!shown) {
        const ssize_t n = ::read(pipeFd[0], buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, static_cast<std::size_t>(n));
        const auto at = output.find("shown");
        if (at != std::string::npos) {
            const auto end = output.find('\n', at);
            if (end != std::string::npos) {
                result.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
                result.line = output.substr(at + 5, end - at - 5);
                if (!result.line.empty() && result.line.front() == '\t') result.line.erase(0, 1);
                shown = true;
            }
        }
    }
    while (::read(pipeFd[0], buffer, sizeof buffer) > 0) {
    }
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!shown) throw std::runtime_error(path + " ended without showing its window");
    return result;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const bool temporary = argc <= 2;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    fs::path folder;
    if (temporary) {
        std::string pattern = (fs::temp_directory_path() / "kv-bench-start-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return 1;
        folder = pattern;
    } else {
        folder = argv[2];
    }
    const fs::path binaries = fs::canonical("/proc/self/exe").parent_path();
    const fs::path program = binaries / "korvalis";
    const fs::path bare = binaries / "bench_bare_qt_window";
    const fs::path home = folder / "home";
    const fs::path xdg = folder / "xdg";
    const fs::path dataFolder = xdg / "Korvalis";
    const fs::path runtime = folder / "runtime";
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                          "KORVALIS_STARTUP_PROBE=1",
                                          "HOME=" + home.string(),
                                          "XDG_DATA_HOME=" + xdg.string(),
                                          "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                          "XDG_RUNTIME_DIR=" + runtime.string()};
    try {
        fs::create_directories(home);
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directories(dataFolder);
        const fs::path data = dataFolder / "data.sqlite";
        if (benchdata::countRows(data) == 0) {
            fs::remove(data);
            const auto start = Clock::now();
            benchdata::generate(data, rows);
            std::printf("generated %lld transactions in %.1f s\n", static_cast<long long>(rows),
                        std::chrono::duration<double>(Clock::now() - start).count());
        }
        // The first start creates the general database; the update check is then pointed at a
        // closed local port so no start waits on (or reaches) the network.
        const Start first = timeStart(program, env);
        {
            Db general((dataFolder / "main.sqlite").string(), DECLenFUNCT::kGeneralDatabaseKey, OpenMode::ReadWrite);
            general.exec("DELETE FROM Algemeen WHERE Tag = 'UpdateHost'");
            general.exec("INSERT INTO Algemeen (Tag, Info) VALUES ('UpdateHost', 'http://127.0.0.1:9')");
        }
        if (first.line.find("IBAN") == std::string::npos)
            throw std::runtime_error("the status line does not name the data set: " + first.line);
        (void)timeStart(bare, env);
        std::printf("data set: %s, %lld transactions\nstatus line: %s\n\n", data.string().c_str(),
                    static_cast<long long>(benchdata::countRows(data)), first.line.c_str());

        std::vector<double> korvalis, reference;
        for (int i = 0; i < runs; ++i) {
            reference.push_back(timeStart(bare, env).seconds);
            korvalis.push_back(timeStart(program, env).seconds);
        }
        const double k = median(korvalis), r = median(reference);
        std::printf("%-44s %9.3f s  median of %d (best %.3f s)\n", "korvalis start to filled main window", k, runs,
                    *std::min_element(korvalis.begin(), korvalis.end()));
        std::printf("%-44s %9.3f s  median of %d (best %.3f s)\n", "bare Qt start to empty main window", r, runs,
                    *std::min_element(reference.begin(), reference.end()));
        std::printf("%-44s %9.2f    goal 3\n", "ratio", k / r);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        if (temporary) fs::remove_all(folder);
        return 1;
    }
    if (temporary) fs::remove_all(folder);
    return 0;
}
