// The progress window on large statement files, opened as the open button opens them: the entry
// counter moves several times a second while a file is read, and Cancel half-way stops the reader
// and leaves the open data set exactly as it was, with no report of the file read half-way.

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "LargeStatementFiles.h"
#include "convert/DriverTestSupport.h"
#include "importexport/ImportExport.h"
#include "importexport/StatusBANK.h"
#include "results/ModalHelper.h"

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

// What the entry counter of the progress window showed on the screen: its text and the bar's
// value at each of its paint events.
struct Painted {
    Clock::time_point at;
    QString counter;
    int bar = 0;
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
            seen.push_back({Clock::now(), window_->LBvantot()->text(), window_->PB()->value()});
        return false;
    }

private:
    StatusBANK* window_ = nullptr;
    OnceWhen opened_;
};

// The entries read, from a counter text "12345 / 67890".
std::int64_t entriesOf(const QString& counter) { return counter.section(QLatin1Char(' '), 0, 0).toLongLong(); }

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
    // The open button's import of the given files, the error report recorded instead of shown.
    void open(const std::vector<fs::path>& files) {
        DriverContext ctx;
        ctx.givenFiles = files;
        ctx.showErrorReport = [this] { ++errorReports; };
        DECLenFUNCT::OpenBank(ctx);
    }
    int errorReports = 0;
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

    // The counts painted while the file was read, in the order they were painted.
    std::vector<std::int64_t> counts;
    int barBefore = 0;
    bool barMoved = false;
    for (const Painted& p : paints.seen) {
        if (p.at < span->first || p.at > span->second) continue;
        const std::int64_t n = entriesOf(p.counter);
        if (n <= 0 || n >= entries) continue;
        if (counts.empty() || counts.back() != n) counts.push_back(n);
        EXPECT_GE(p.bar, barBefore) << p.counter.toStdString();
        barMoved = barMoved || p.bar > barBefore;
        barBefore = p.bar;
    }
    const double seconds = std::chrono::duration<double>(span->second - span->first).count();
    EXPECT_GE(static_cast<double>(counts.size()), std::max(3.0, 2.0 * seconds))
        << counts.size() << " counts painted in " << seconds << " s of reading";
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_TRUE(barMoved);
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
    const std::vector<Case> cases = {{largefiles::Kind::Mt940, 60000},
                                     {largefiles::Kind::Camt, 60000},
                                     {largefiles::Kind::Coda, 40000},
                                     {largefiles::Kind::Ofx, 30000}};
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
        CAMTMT940::sBANKstatus.set("");
        std::int64_t atCancel = 0;
        const OnceWhen halfWay(
            [&] {
                return StatusBANK::openInstance() && CAMTMT940::sBANKstatus.get() == "TRAN" &&
                       CAMTMT940::iBANKcurrent >= c.entries / 2;
            },
            [&] {
                atCancel = CAMTMT940::iBANKcurrent;
                StatusBANK::openInstance()->PBannuleren()->click();
            });
        open({file});
        EXPECT_GE(atCancel, c.entries / 2);
        EXPECT_LT(CAMTMT940::iBANKcurrent.load(), c.entries) << "the reader read on to the end of the file";
        EXPECT_EQ(readText(dataDb()), before);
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
