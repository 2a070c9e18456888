// The progress window on large statement files, opened as the open button opens them: the counter
// moves several times a second while a file is read, the bar of every reader tells how far the file
// is read, and Cancel half-way stops the reader, leaves the open data set exactly as it was, with no
// report of the file read half-way, and the open button's import says it was cancelled.

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "LargeStatementFiles.h"
#include "convert/DriverTestSupport.h"
#include "core/ReadProgress.h"
#include "importexport/ImportExport.h"
#include "importexport/StatusBANK.h"
#include "results/ModalHelper.h"
#include "ui/ScriptedDialogs.h"

using namespace drivertest;
using importexport::RunOutcome;

namespace {

using Clock = std::chrono::steady_clock;

// Runs `action` on the GUI thread once `condition` holds, polled every 5 ms while a modal loop runs;
// polling ends with this object.
class OnceWhen {
public:
    OnceWhen(std::function<bool()> condition, std::function<void()> action) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout,
                         [this, condition = std::move(condition), action = std::move(action)] {
                             if (!condition()) return;
                             timer_.stop();
                             action();
                         });
        timer_.start();
    }

private:
    QTimer timer_;
};

// When the worker read entries (status "TRAN", file not finished), as a thread of its own sees it:
// it knows of that time also when the window's thread does not.
class ReadingWatch {
public:
    ReadingWatch()
        : thread_([this](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  const bool reading = CAMTMT940::sBANKstatus.get() == "TRAN" && !CAMTMT940::bBANKklaar;
                  const auto now = Clock::now();
                  {
                      std::lock_guard lock(mutex_);
                      if (reading && !begun_) begun_ = now;
                      if (!reading && begun_ && !ended_) ended_ = now;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    // The time of reading, once it has ended.
    std::optional<std::pair<Clock::time_point, Clock::time_point>> span() {
        thread_.request_stop();
        thread_.join();
        if (!begun_ || !ended_) return std::nullopt;
        return std::make_pair(*begun_, *ended_);
    }

private:
    std::mutex mutex_;
    std::optional<Clock::time_point> begun_, ended_;
    std::jthread thread_;
};

// What the counter of the progress window showed on the screen: its text and the bar's value at
// each of its paint events, with the entries the reader had read by then and whether it was reading.
struct Painted {
    Clock::time_point at;
    QString counter;
    int bar = 0;
    std::int64_t entries = 0;
    bool reading = false;
};

// Follows the counter of the progress window once it is open.
class CounterPaints : public QObject {
public:
    std::vector<Painted> seen;

    CounterPaints()
        : opened_([] { return StatusBANK::openInstance() != nullptr; },
                  [this] {
                      window_ = StatusBANK::openInstance();
                      window_->LBvantot()->installEventFilter(this);
                  }) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && window_ && watched == window_->LBvantot())
            seen.push_back({Clock::now(), window_->LBvantot()->text(), window_->PB()->value(),
                            CAMTMT940::iBANKcurrent.load(),
                            CAMTMT940::sBANKstatus.get() == "TRAN" && !CAMTMT940::bBANKklaar});
        return false;
    }

private:
    StatusBANK* window_ = nullptr;
    OnceWhen opened_;
};

// Holds the reader at the first place it publishes from a mark on (core/ReadProgress.h), until the
// window's thread lets it go (at most half a minute, so that a test that fails never hangs).
class HalfWay {
public:
    explicit HalfWay(std::int64_t mark) {
        const std::lock_guard lock(mutex_);
        mark_ = mark;
        reached_ = false;
        letGo_ = false;
        readprogress::watchPlaces(&HalfWay::watch);
    }
    ~HalfWay() {
        letGo();
        readprogress::watchPlaces(nullptr);
    }
    static bool reached() {
        const std::lock_guard lock(mutex_);
        return reached_;
    }
    static void letGo() {
        {
            const std::lock_guard lock(mutex_);
            letGo_ = true;
        }
        wake_.notify_all();
    }

private:
    static void watch(std::int64_t place) {
        std::unique_lock lock(mutex_);
        if (place < mark_ || reached_) return;
        reached_ = true;
        wake_.wait_for(lock, std::chrono::seconds(30), [] { return letGo_; });
    }
    static inline std::mutex mutex_;
    static inline std::condition_variable wake_;
    static inline std::int64_t mark_ = 0;
    static inline bool reached_ = false, letGo_ = false;
};

class ImportProgressTest : public DriverTest {
protected:
    void SetUp() override {
        testsupport::app();
        DriverTest::SetUp();
        StatusBANK::timerPeriodMs = StatusBANK::kDefaultTimerPeriodMs;  // the window as the user gets it
        StatusBANK::endWaitMs = 0;
    }
    void TearDown() override {
        StatusBANK::endWaitMs = 1000;
        DriverTest::TearDown();
    }
    // The open button's import of the given files, the error report and the messages recorded
    // instead of shown.
    void open(const std::vector<fs::path>& files) {
        DriverContext ctx;
        ctx.givenFiles = files;
        ctx.showErrorReport = [this] { ++errorReports; };
        ui::ScopedDialogs installed(dialogs);
        DECLenFUNCT::OpenBank(ctx);
    }
    int errorReports = 0;
    ui::ScriptedDialogs dialogs;
};

}  // namespace

// A large MT940 file read through the real window at its own display rate: while the reader reads,
// the counter on the screen shows rising entry counts at least twice a second (the display ticks five
// times a second; it used to tick once, so a file read in two seconds showed "0 / 0" and then its
// end), and the bar moves with it.
TEST_F(ImportProgressTest, TheCounterRisesOnTheScreenSeveralTimesASecondWhileAFileIsRead) {
    const long entries = 300000;
    const fs::path file = root / "in" / "large.sta";
    largefiles::write(largefiles::Kind::Mt940, file, entries);
    CounterPaints paints;
    ReadingWatch watch;
    open({file});
    const auto span = watch.span();
    ASSERT_TRUE(span) << "the worker never read entries";
    EXPECT_EQ(transactionRows(dataDb()), entries);
    EXPECT_EQ(errorReports, 0);

    // The counters painted while the file was read (neither its start nor its end), in the order
    // they were painted.
    std::vector<QString> counts;
    int barBefore = 0;
    bool barMoved = false;
    for (const Painted& p : paints.seen) {
        if (p.at < span->first || p.at > span->second) continue;
        if (p.counter.startsWith(QStringLiteral("0 ")) || p.bar >= 100) continue;
        if (counts.empty() || counts.back() != p.counter) counts.push_back(p.counter);
        EXPECT_GE(p.bar, barBefore) << p.counter.toStdString();
        barMoved = barMoved || p.bar > barBefore;
        barBefore = p.bar;
    }
    const double seconds = std::chrono::duration<double>(span->second - span->first).count();
    EXPECT_GE(static_cast<double>(counts.size()), std::max(3.0, 2.0 * seconds))
        << counts.size() << " counts painted in " << seconds << " s of reading";
    EXPECT_TRUE(barMoved);
}

// Every reader of a large file, through the real window: the bar tells how much of the file is
// read. It follows the entries read (spread evenly through each file) at every paint, rises and
// ends at the whole file, and the counter shows the bytes read against the file's size in the
// language's number form, ending at the size. (The bar used to count entries against the file's
// lines and stop at a third (MT940) or an eighth (OFX), to be full from the start (CAMT, whose
// total grew with its count) or to stand at nothing while a JSON file was read.)
TEST_F(ImportProgressTest, TheBarOfEveryReaderFollowsTheFileRead) {
    struct Case {
        largefiles::Kind kind;
        long entries;
    };
    const std::vector<Case> cases = {{largefiles::Kind::Mt940, 200000}, {largefiles::Kind::Camt, 40000},
                                     {largefiles::Kind::Coda, 60000},   {largefiles::Kind::Ofx, 60000},
                                     {largefiles::Kind::Json, 60000},   {largefiles::Kind::Pain001, 40000}};
    StatusBANK::timerPeriodMs = 50;  // more paints of the same reading
    for (const Case& c : cases) {
        const fs::path file = root / "in" / (std::string("large.") + largefiles::extensionOf(c.kind));
        SCOPED_TRACE(file.filename().string() + (c.kind == largefiles::Kind::Pain001 ? " (pain.001)" : ""));
        largefiles::write(c.kind, file, c.entries);
        const auto size = static_cast<std::int64_t>(fs::file_size(file));
        ErrorModule::ResetERROR();
        fs::remove(dataDb());
        CounterPaints paints;
        open({file});
        ASSERT_EQ(transactionRows(dataDb()), c.entries);

        std::vector<int> bars;  // while reading
        const bool countsEntries = c.kind != largefiles::Kind::Pain001;  // the payment files count none
        for (const Painted& p : paints.seen) {
            if (!p.reading) continue;
            if (bars.empty() || bars.back() != p.bar) bars.push_back(p.bar);
            if (countsEntries) {
                const double entriesRead = 100.0 * static_cast<double>(p.entries) / static_cast<double>(c.entries);
                EXPECT_NEAR(p.bar, entriesRead, 12.0) << p.counter.toStdString() << ", entries " << p.entries;
            }
        }
        EXPECT_TRUE(std::is_sorted(bars.begin(), bars.end()));
        EXPECT_GE(bars.size(), 3u) << "bar values painted while reading";
        for (std::size_t i = 1; i < bars.size(); ++i) EXPECT_LE(bars[i] - bars[i - 1], 40) << "a jump of the bar";
        ASSERT_FALSE(paints.seen.empty());
        EXPECT_EQ(paints.seen.back().bar, 100);
        EXPECT_EQ(paints.seen.back().counter.toStdString(), importexport::bytesCounterText(size, size));
        // Dutch number form: groups of three with ".", one decimal after ",".
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,3}(\\.\\d{3})*(,\\d)? / \\d{1,3}(\\.\\d{3})*(,\\d)? [kM]B$"))
                        .match(paints.seen.back().counter)
                        .hasMatch())
            << paints.seen.back().counter.toStdString();
        fs::remove(file);
    }
}

// Cancel, pressed when half of a large file is read, for every kind that comes that large: the reader
// stops where it is (it no longer reads the file to its end first), the open data set stays byte for
// byte as it was, nothing of the new data set is left beside it and no error report follows.
TEST_F(ImportProgressTest, CancelledBatchesLeaveTheDataSetAsItWas) {
    struct Case {
        largefiles::Kind kind;
        long entries;
    };
    // CAMT is parsed in pieces of about 12,000 of these entries and stops at the end of the piece.
    const std::vector<Case> cases = {{largefiles::Kind::Mt940, 60000}, {largefiles::Kind::Camt, 60000},
                                     {largefiles::Kind::Coda, 40000},  {largefiles::Kind::Ofx, 30000},
                                     {largefiles::Kind::Json, 40000},  {largefiles::Kind::Pain001, 40000}};
    makeOldDataSet();
    const std::string before = readText(dataDb());
    for (const Case& c : cases) {
        const fs::path file = root / "in" / (std::string("large.") + largefiles::extensionOf(c.kind));
        SCOPED_TRACE(file.filename().string());
        largefiles::write(c.kind, file, c.entries);
        ErrorModule::ResetERROR();
        errorReports = 0;
        // What the run before left in the counters.
        CAMTMT940::iBANKcurrent = 0;
        CAMTMT940::iBANKbytesRead = 0;
        CAMTMT940::sBANKstatus.set("");
        const auto size = static_cast<std::int64_t>(fs::file_size(file));
        // The reader waits half-way until Cancel is pressed: the window's thread, which polls for that
        // place, may be kept waiting by a loaded machine while the reader reads on.
        std::int64_t atCancel = 0;
        const HalfWay hold(size / 2);
        const OnceWhen halfWay([&] { return StatusBANK::openInstance() && HalfWay::reached(); },
                               [&] {
                                   atCancel = CAMTMT940::iBANKbytesRead;
                                   StatusBANK::openInstance()->PBannuleren()->click();
                                   HalfWay::letGo();
                               });
        const std::size_t messagesBefore = dialogs.messages().size();
        open({file});
        EXPECT_GE(atCancel, size / 2);
        EXPECT_LT(CAMTMT940::iBANKbytesRead.load(), size * 9 / 10) << "the reader read on to the end of the file";
        EXPECT_EQ(readText(dataDb()), before);
        // The main window says so, in the interface language (here the Dutch of unloaded texts).
        ASSERT_EQ(dialogs.messages().size(), messagesBefore + 1);
        EXPECT_EQ(dialogs.messages().back().toStdString(),
                  "Het inlezen is geannuleerd; de geopende dataset is ongewijzigd.");
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(DECLenFUNCT::fappDATA))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"data.sqlite", "main.sqlite"}));
        EXPECT_EQ(errorReports, 0);
        EXPECT_FALSE(ErrorModule::bIsError.load());
        fs::remove(file);
    }
}
