// The window program under a file-size limit (ulimit -f): a write past the limit fails and is told as
// a full disk is, as on the command line. The limit's signal would otherwise end the program at the
// first such write, without a word, whatever the user was doing.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

// An MT940 statement of `entries` entries, a data set of several hundred kilobytes.
void writeStatement(const fs::path& file, int entries) {
    std::ofstream out(file, std::ios::binary);
    out << ":20:STMT001\r\n:25:NL91ABNA0417164300\r\n:28C:00001/001\r\n:60F:C240201EUR500,00\r\n";
    for (int i = 0; i < entries; ++i)
        out << ":61:2402010201D1,00NTRFNONREF//\r\n:86:/TRTP/SEPA OVERBOEKING/IBAN/NL20INGB0001234567/NAME/J JANSEN "
            << i << "/REMI/KANTOORARTIKELEN " << i << "/\r\n";
    out << ":62F:C240201EUR" << 500 - entries << ",00\r\n-\r\n";
}

}  // namespace

TEST(WindowProgramFileSizeLimit, AnImportPastTheLimitIsAFailureNotTheProgramsEnd) {
    kvtest::TempDir dir{"kv-window-fsize"};
    const fs::path statement = dir.path() / "groot.sta";
    writeStatement(statement, 6000);
    const fs::path home = dir.path() / "home";
    fs::create_directories(home / ".local" / "share");
    const std::string program = std::string(KV_BINARY_DIR) + "/korvalis-window";
    ASSERT_TRUE(fs::exists(program));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As a shell with `ulimit -f 256` starts it: the signal at its default, the limit set.
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{256 * 1024, 256 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(98);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(program.c_str(), program.c_str(), statement.c_str(), static_cast<char*>(nullptr));
        ::_exit(99);
    }
    // The import of the given file runs at once; it is over well within these seconds. The program
    // is then still there, its failure told in its window (a message waits for the user).
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 50 && ended == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ended = ::waitpid(child, &status, WNOHANG);
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    } else {
        EXPECT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "ended by the file-size limit's signal";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 98 && WEXITSTATUS(status) != 99) << status;
    }
    // Nothing of the failed import was put in place.
    EXPECT_FALSE(fs::exists(home / ".local" / "share" / "Korvalis" / "data.sqlite"));
}
