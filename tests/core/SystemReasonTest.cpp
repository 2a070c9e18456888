// Reasons from the system and the network in the interface language, with the system's own wording
// in parentheses: "the file or folder does not exist (No such file or directory)".

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "ClosedPort.h"
#include "core/Globals.h"
#include "core/Http.h"
#include "core/Language.h"
#include "core/SystemReason.h"

namespace {

using kvtest::closedPort;

class SystemReasonTest : public ::testing::Test {
protected:
    void SetUp() override { DECLenFUNCT::resetToInitial(); }
    void TearDown() override { DECLenFUNCT::resetToInitial(); }
    // The English rows of the two reason lists, as the language table has them.
    static void english() {
        DECLenFUNCT::sTeksten[static_cast<int>(TextId::TheFileOrFolder)] =
            "the file or folder does not exist\naccess denied\nthe disk is full\nthe file already exists\nthis is a "
            "folder, not a file\npart of the path is not a folder\nthe disk is read-only\nthe name is too long\nthe "
            "file is in use\ndisk read or write error\ntoo many open files\nthe folder is not empty\nnot enough "
            "memory\ncannot move to another disk\nsystem error %1";
        DECLenFUNCT::sTeksten[static_cast<int>(TextId::TheServerNameWas)] =
            "the server name was not found\nno connection to the server\nthe server did not answer in time\nthe "
            "secure connection could not be verified\nthe connection was interrupted\nnetwork error %1";
    }
};

TEST_F(SystemReasonTest, FileReasonsAreOursWithTheSystemsWordingAfter) {
    struct Case {
        int error;
        const char* dutch;
        const char* english;
    };
    const Case cases[] = {
        {ENOENT, "het bestand of de map bestaat niet", "the file or folder does not exist"},
        {EACCES, "geen toegang", "access denied"},
        {ENOSPC, "de schijf is vol", "the disk is full"},
        {EFBIG, "de schijf is vol", "the disk is full"},  // a file-size limit (ulimit -f) is told the same
        {EROFS, "de schijf is alleen-lezen", "the disk is read-only"},
        {EDOM, "systeemfout 33", "system error 33"},  // no text of ours: its number
    };
    for (bool inEnglish : {false, true}) {
        if (inEnglish) english();
        for (const Case& c : cases) {
            const std::string system = std::generic_category().message(c.error);
            EXPECT_EQ(sysreason::fromErrno(c.error), std::string(inEnglish ? c.english : c.dutch) + " (" + system + ")");
        }
    }
    EXPECT_EQ(sysreason::fromErrno(0), "");
    // A filesystem error code reads the same.
    std::error_code ec;
    (void)std::filesystem::file_size("/no/such/folder/file.sta", ec);
    EXPECT_EQ(sysreason::fromCode(ec), "the file or folder does not exist (No such file or directory)");
    EXPECT_EQ(sysreason::fromCode(std::error_code()), "");
}

TEST_F(SystemReasonTest, ANetworkFailureIsSaidInTheLanguageWithLibcurlsWordingAfter) {
    english();
    http::Request request;
    request.url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/rates";
    request.allowPlainHttp = true;
    request.timeout = std::chrono::milliseconds(5000);
    const http::Result r = http::send(request);
    ASSERT_FALSE(r.completed);
    // Today's answer was libcurl's English only ("Failed to connect to 127.0.0.1 port ...").
    EXPECT_EQ(r.error.rfind("no connection to the server (", 0), 0u) << r.error;
    EXPECT_NE(r.error.find("127.0.0.1"), std::string::npos) << r.error;
}

}  // namespace
