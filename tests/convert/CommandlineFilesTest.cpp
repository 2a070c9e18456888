// The files at both ends of the command-line conversion, with the program's own readers and
// writers: the output path exactly as given; a folder, device or pipe at the output never replaced;
// a split workbook named in a warning; an input from a pipe read once; a missing or unreadable input
// told as such.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include "convert/Commandline.h"
#include "convert/CommandlineFiles.h"
#include "convert/DriverTestSupport.h"
#include "core/Language.h"

using namespace drivertest;

namespace {

// An MT940 statement of `entries` entries of 1.00 each.
std::string mt940Statement(int entries) {
    std::string s = ":20:PIPED\r\n:25:NL91ABNA0417164300\r\n:28C:00001/001\r\n:60F:C240101EUR0,00\r\n";
    for (int i = 0; i < entries; ++i) s += ":61:2401010101C1,00NTRFNONREF\r\n:86:Post " + std::to_string(i) + "\r\n";
    s += ":62F:C240101EUR" + std::to_string(entries) + ",00\r\n-\r\n";
    return s;
}

bool isSqlite(const std::string& bytes) { return bytes.rfind(std::string("SQLite format 3\0", 16), 0) == 0; }

// Reads a FIFO to its end on a thread of its own. The FIFO is opened before the constructor returns,
// so a writer finds its reader in place.
class FifoReader {
public:
    explicit FifoReader(const fs::path& fifo) {
        fd_ = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        EXPECT_GE(fd_, 0);
        thread_ = std::thread([this] {
            char block[65536];
            for (;;) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 60000) <= 0) return;  // never a writer: give up
                const ssize_t n = ::read(fd_, block, sizeof block);
                if (n > 0) bytes_.append(block, static_cast<std::size_t>(n));
                if (n == 0) return;  // the writer has closed
            }
        });
    }
    ~FifoReader() {
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    std::string bytes() {
        if (thread_.joinable()) thread_.join();
        return bytes_;
    }

private:
    int fd_ = -1;
    std::thread thread_;
    std::string bytes_;
};

class CommandlineFiles : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        fs::create_directories(work());
        fs::copy_file(fixture("mt940_two_entries.sta"), in());
    }
    fs::path work() const { return root / "work"; }
    fs::path in() const { return work() / "in.sta"; }
    int run(const std::vector<std::string>& args) {
        err.str("");
        CAMTMT940class plain;
        return CommandlineExecute(args, err, plain);
    }
    int convert(const fs::path& input, const std::string& kind, const std::string& output) {
        return run({input.string(), "-e", kind, "-o", output});
    }
    std::vector<std::string> errLines() const {
        std::vector<std::string> lines;
        std::istringstream text(err.str());
        for (std::string l; std::getline(text, l);) lines.push_back(l);
        return lines;
    }
    bool errHas(const std::string& part) const { return err.str().find(part) != std::string::npos; }
    // A character device like /dev/null (1,3) or /dev/full (1,7) in the test's folder, where the
    // test may make one; otherwise the system's own when replacing it is impossible (not root).
    fs::path device(const std::string& name, unsigned minor) {
        const fs::path own = work() / name;
        if (::mknod(own.c_str(), S_IFCHR | 0666, ::makedev(1, minor)) == 0) return own;
        if (::geteuid() != 0) return fs::path("/dev") / name;
        return {};
    }

    std::ostringstream err;
};

TEST_F(CommandlineFiles, TheOutputPathIsTakenExactlyAsGiven) {
    // Each name is its own file: a blank or a quote at either end is part of it.
    writeText(work() / "report.sqlite", "an earlier report");
    const fs::path before = fs::current_path();
    fs::current_path(work());
    for (const std::string name : {"report.sqlite ", " report.sqlite", "'report.sqlite'", "report.sqlite'"}) {
        EXPECT_EQ(convert(in(), "DBASE", name), 0) << "[" << name << "] " << err.str();
        EXPECT_EQ(transactionRows(work() / name), 2) << "[" << name << "]";
    }
    fs::current_path(before);
    EXPECT_EQ(readText(work() / "report.sqlite"), "an earlier report");
}

TEST_F(CommandlineFiles, AFolderOrAPipeNobodyReadsAtTheOutputIsRefusedAndStays) {
    fs::create_directories(work() / "folder");
    ASSERT_EQ(::mkfifo((work() / "pipe").c_str(), 0600), 0);
    struct Case {
        std::string kind;
        std::string output;
        std::string says;
    };
    // The statement writer comes last: before, it waited for a reader for ever.
    const std::vector<Case> cases = {
        {"DBASE", "folder", "is een map"},   {"EXCEL", "folder", "is een map"},
        {"DBASE", "pipe", "leest uit de pijp"}, {"EXCEL", "pipe", "leest uit de pijp"},
        {"MT940", "pipe", "leest uit de pijp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind + " -o " + c.output);
        EXPECT_EQ(convert(in(), c.kind, (work() / c.output).string()), 4) << err.str();
        EXPECT_EQ(errLines().size(), 1u) << err.str();
        EXPECT_TRUE(errHas(c.says)) << err.str();
        EXPECT_TRUE(errHas((work() / c.output).string())) << err.str();
    }
    EXPECT_TRUE(fs::is_directory(work() / "folder"));
    EXPECT_TRUE(fs::is_empty(work() / "folder"));
    EXPECT_TRUE(fs::is_fifo(work() / "pipe"));
}

TEST_F(CommandlineFiles, ADeviceAtTheOutputIsWrittenDirectlyAndNeverReplaced) {
    const fs::path null = device("null", 3);
    const fs::path full = device("full", 7);
    if (null.empty() || full.empty()) GTEST_SKIP() << "no device node can be made here";
    for (const std::string kind : {"DBASE", "EXCEL", "CAMT53"}) {
        EXPECT_EQ(convert(in(), kind, null.string()), 0) << kind << " " << err.str();
        EXPECT_TRUE(fs::is_character_file(null)) << kind;
    }
    // A device that takes nothing: the failure names it, and it stays a device.
    EXPECT_EQ(convert(in(), "DBASE", full.string()), 4);
    EXPECT_TRUE(errHas(full.string())) << err.str();
    EXPECT_TRUE(fs::is_character_file(full));
    // A split workbook is several files, which one device cannot take: refused, no part left anywhere.
    DECLenFUNCT::ISplitSET = 1;
    EXPECT_EQ(convert(in(), "EXCEL", null.string()), 4);
    EXPECT_TRUE(errHas("hoogstens 1 rijen")) << err.str();
    EXPECT_TRUE(fs::is_character_file(null));
    for (const auto& e : fs::directory_iterator(null.parent_path()))
        EXPECT_EQ(e.path().string().find("_001"), std::string::npos) << e.path();
}

TEST_F(CommandlineFiles, APipeWithAReaderGetsTheWholeResult) {
    const fs::path pipe = work() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    {
        FifoReader reader(pipe);
        EXPECT_EQ(convert(in(), "DBASE", pipe.string()), 0) << err.str();
        const std::string bytes = reader.bytes();
        EXPECT_TRUE(isSqlite(bytes));
        writeText(work() / "received.sqlite", bytes);
        EXPECT_EQ(transactionRows(work() / "received.sqlite"), 2);
    }
    {
        FifoReader reader(pipe);
        EXPECT_EQ(convert(in(), "EXCEL", pipe.string()), 0) << err.str();
        EXPECT_EQ(reader.bytes().substr(0, 2), "PK");
    }
    EXPECT_TRUE(fs::is_fifo(pipe));
}

TEST_F(CommandlineFiles, ASplitWorkbookEndsWithAWarningThatNamesItsParts) {
    fs::copy_file(fs::path(KV_FIXTURES) / "cmdline" / "mt940_three_entries.sta", work() / "three.sta");
    // A part left by an older run of more rows is not one of this run's files.
    writeText(work() / "book_003.XLSX", "an older part");
    DECLenFUNCT::ISplitSET = 2;
    const fs::path out = work() / "book.xlsx";
    EXPECT_EQ(convert(work() / "three.sta", "EXCEL", out.string()), 1) << err.str();
    ASSERT_EQ(errLines().size(), 1u) << err.str();
    const fs::path one = work() / "book_001.XLSX";
    const fs::path two = work() / "book_002.XLSX";
    EXPECT_TRUE(errHas("2 deelbestanden: " + one.string() + ", " + two.string())) << err.str();
    EXPECT_FALSE(errHas("book_003")) << err.str();
    EXPECT_EQ(readText(one).substr(0, 2), "PK");
    EXPECT_EQ(readText(two).substr(0, 2), "PK");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(readText(work() / "book_003.XLSX"), "an older part");
    // Fewer rows than the split size: one workbook under the name given, no warning.
    DECLenFUNCT::ISplitSET = 5;
    EXPECT_EQ(convert(work() / "three.sta", "EXCEL", out.string()), 0) << err.str();
    EXPECT_TRUE(fs::exists(out));
}

TEST_F(CommandlineFiles, AnOlderFileAtTheOutputIsNoProofOfAWrite) {
    struct SilentWriter : CAMTMT940class {
        void WriteMT940(std::int64_t) override { CAMTMT940::bBANKklaar = true; }
    } silent;
    const fs::path out = work() / "out.sta";
    writeText(out, "an older export");
    err.str("");
    EXPECT_EQ(CommandlineExecute({in().string(), "-e", "MT940", "-o", out.string()}, err, silent), 4);
    EXPECT_TRUE(errHas("geen uitvoer geschreven")) << err.str();
    EXPECT_EQ(readText(out), "an older export");
}

TEST_F(CommandlineFiles, AnInputFromAPipeIsReadOnce) {
    // An anonymous pipe, as a shell's <(...) hands it over: larger than the pipe's own buffer.
    const std::string statement = mt940Statement(3000);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::thread producer([&] {
        std::size_t done = 0;
        while (done < statement.size()) {
            const ssize_t n = ::write(ends[1], statement.data() + done, statement.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(ends[1]);
    });
    const std::string name = std::to_string(ends[0]);
    const fs::path out = work() / "piped.sqlite";
    const int status = convert(fs::path("/dev/fd") / name, "DBASE", out.string());
    producer.join();
    ::close(ends[0]);
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(transactionRows(out), 3000);
    EXPECT_EQ(facts(out).at("FILE000"), name + "|MT940|3000");

    // A named FIFO whose writer comes after the conversion has started.
    const fs::path fifo = work() / "statement.sta";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for the conversion to open it
        if (fd < 0) return;
        const std::string text = readText(fixture("mt940_two_entries.sta"));
        [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
        ::close(fd);
    });
    const int fifoStatus = convert(fifo, "DBASE", (work() / "fifo.sqlite").string());
    writer.join();
    EXPECT_EQ(fifoStatus, 0) << err.str();
    EXPECT_EQ(transactionRows(work() / "fifo.sqlite"), 2);
    EXPECT_EQ(facts(work() / "fifo.sqlite").at("FILE000"), "statement.sta|MT940|2");
}

TEST_F(CommandlineFiles, APipeIsNeverWaitedOnForEverNorReadWithoutLimit) {
    const fs::path fifo = work() / "nobody.sta";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cmdfiles::PipeLimits limits;
    limits.firstDataWaitMs = 200;
    // No program ever writes: the wait ends with a message.
    cmdfiles::Input got = cmdfiles::prepareInput(fifo, root / "private", limits);
    EXPECT_FALSE(got.ok());
    EXPECT_NE(got.problem.find("niets uit de pijp"), std::string::npos) << got.problem;
    // More than the limit: refused, and the partial copy is gone.
    limits.maxBytes = 1000;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string bytes(4000, 'x');
    ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(ends[1]);
    got = cmdfiles::prepareInput(fs::path("/dev/fd") / std::to_string(ends[0]), root / "private", limits);
    ::close(ends[0]);
    EXPECT_FALSE(got.ok());
    EXPECT_NE(got.problem.find("groter dan"), std::string::npos) << got.problem;
    EXPECT_TRUE(!fs::exists(root / "private" / "input") || fs::is_empty(root / "private" / "input"));
}

TEST_F(CommandlineFiles, AMissingOrUnreadableInputIsToldAsSuch) {
    makeOldDataSet();
    const std::string dataBefore = readText(dataDb());
    fs::create_directories(work() / "folder.sta");
    const fs::path out = work() / "out.sqlite";
    struct Case {
        fs::path input;
        std::string says;
    };
    const std::vector<Case> cases = {
        {work() / "gone.sta", "invoerbestand niet gevonden: "},
        {work() / "in.sta" / "deeper.sta", "invoerbestand niet gevonden: "},
        {work() / "folder.sta", "de invoer is een map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.string());
        EXPECT_EQ(convert(c.input, "DBASE", out.string()), 3);
        ASSERT_EQ(errLines().size(), 1u) << err.str();
        EXPECT_TRUE(errHas(c.says)) << err.str();
        EXPECT_TRUE(errHas(c.input.string())) << err.str();
        EXPECT_FALSE(errHas("niet herkend")) << err.str();
        EXPECT_FALSE(fs::exists(out));
    }
    EXPECT_EQ(readText(dataDb()), dataBefore);

    // A file its reader may not open. (The superuser reads every file: the run goes as another user.)
    const fs::path secret = work() / "secret.sta";
    fs::copy_file(fixture("mt940_two_entries.sta"), secret);
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    if (::geteuid() != 0) {
        fs::permissions(secret, fs::perms::none);
        EXPECT_EQ(convert(secret, "DBASE", out.string()), 3);
        EXPECT_TRUE(errHas("kan niet worden gelezen: " + secret.string())) << err.str();
        return;
    }
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
        std::ostringstream childErr;
        CAMTMT940class plain;
        const int status = CommandlineExecute({secret.string(), "-e", "DBASE", "-o", "/tmp/never.sqlite"}, childErr, plain);
        const std::string text = childErr.str();
        [[maybe_unused]] const ssize_t n = ::write(channel[1], text.data(), text.size());
        ::_exit(status);
    }
    ::close(channel[1]);
    std::string childText;
    char block[4096];
    for (ssize_t n; (n = ::read(channel[0], block, sizeof block)) > 0;) childText.append(block, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "cannot run as another user here";
    EXPECT_EQ(WEXITSTATUS(status), 3) << childText;
    EXPECT_NE(childText.find("kan niet worden gelezen: " + secret.string()), std::string::npos) << childText;
    EXPECT_FALSE(fs::exists("/tmp/never.sqlite"));
}

}  // namespace

namespace {

TEST_F(CommandlineFiles, TheMessagesComeFromTheLanguageTable) {
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    EXPECT_EQ(convert(work() / "gone.sta", "DBASE", (work() / "out.sqlite").string()), 3);
    EXPECT_EQ(err.str(), "korvalis: input file not found: " + (work() / "gone.sta").string() + "\n");
    fs::create_directories(work() / "folder");
    EXPECT_EQ(convert(in(), "DBASE", (work() / "folder").string()), 4);
    EXPECT_EQ(err.str(), "korvalis: the output is a folder: " + (work() / "folder").string() + "\n");
}

}  // namespace
