// The task window over each task code with stand-in routines (finished, cancelled mid-way, failed,
// total 0, messages, keys), and the real smart-filter task through runTask.

#include <gtest/gtest.h>

#include "core/Language.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "TempDir.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "filters/DistinctValues.h"
#include "results/ModalHelper.h"
#include "store/DataDb.h"
#include "store/Dataset.h"
#include "tasks/TaskRunner.h"
#include "tasks/WindowSTATUSgeneral.h"
#include "ui/ScriptedDialogs.h"

namespace {

using namespace std::chrono_literals;

// Builds a data set of one text column and one row. The row count is updated after the cell is
// appended. The tests compare the returned pointers, so two tables with equal cells still count as
// different results.
std::shared_ptr<Dataset> table(const std::string& cell) {
    auto t = std::make_shared<Dataset>();
    t->AddHead("Kolom", kTypeText);
    t->appendCell(cell);
    t->updateRowcount();
    return t;
}

// A routine that works until it is told to stop, publishing a counter and a step text.
TaskRoutine endless(std::string step = {}, std::int64_t total = 1000) {
    // Step and total are captured by value, because the routine runs after endless() has returned
    // and its parameters are gone.
    return [step, total](TaskContext& t) {
        t.status.total = total;
        t.status.setStep(step);
        // The loop has no end of its own: a test that uses this routine must press cancel, or the
        // task keeps running.
        for (std::int64_t i = 1;; ++i) {
            if (t.stopRequested()) return TaskResult::cancelled();
            // The counter stops at the total while the loop goes on. With total 10 it stays at 10
            // from the tenth round, and with total 0 it stays at 0, so a script can wait for a
            // final text that no longer changes.
            t.status.count = std::min(i, total);
            std::this_thread::sleep_for(1ms);
        }
    };
}

// Base for tests that call runTask, which keeps the window open until the task ends. Whatever a
// test does to the window must therefore be queued in a ModalScript before the call. Messages land
// in the scripted dialogs, and Dshare shows whether a run published its table.
class TaskWindowRun : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::app();
        DECLenFUNCT::resetToInitial();
        // Each text becomes "T" and its index, so text 30 reads "T30" and a test can tell from a
        // caption which entry the window used.
        DECLenFUNCT::sTeksten.assign(DECLenFUNCT::kTextCount, std::string());
        for (int n = 0; n < DECLenFUNCT::kTextCount; ++n)
            DECLenFUNCT::sTeksten[static_cast<std::size_t>(n)] = "T" + std::to_string(n);
        // The task lines and run messages the tests read in Dutch stay unloaded: their Dutch shows.
        for (TextId id :
             {TextId::CalculateRiskClassification, TextId::ScanningTheTransactionsFor, TextId::ScanningForSearchTerms,
              TextId::TheTaskIsNot, TextId::TheConditionsAreIncomplete, TextId::TheSmartFilterFailed})
            DECLenFUNCT::sTeksten[static_cast<std::size_t>(id)].clear();
        DECLenFUNCT::fappDATA = dir.path();
        // The window refreshes on this timer, so a short period keeps the many runs quick.
        WindowSTATUSgeneral::timerPeriodMs = 20;
        previous = table("vorige");
        // A known table is in place before each run: if Dshare still points to it afterwards, the
        // run published nothing.
        DECLenFUNCT::Dshare = previous;
    }
    void TearDown() override {
        // The period is static and outlives the fixture, so it is put back for tests that run
        // later in the same process.
        WindowSTATUSgeneral::timerPeriodMs = 500;
        DECLenFUNCT::resetToInitial();
    }
    // Presses cancel once the window shows `ready`.
    void cancelWhen(testsupport::ModalScript& script, std::function<bool(WindowSTATUSgeneral*)> ready) {
        // The condition is copied into the step, which runs later, inside runTask. Locals that the
        // condition captures by reference must therefore live until runTask returns.
        script.add([ready](QWidget* w) {
            auto* win = qobject_cast<WindowSTATUSgeneral*>(w);
            // Returning false leaves the step pending, so it is tried again: another widget may be
            // in front, or the window may not be ready yet.
            if (!win || !ready(win)) return false;
            win->PushButton1()->click();
            return true;
        });
    }

    kvtest::TempDir dir;
    // Must be declared before installed, which refers to it: members are destroyed in reverse
    // order, so the dialogs outlast their installation.
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed{dialogs};
    std::shared_ptr<Dataset> previous;
};

// For each task code, checks the opening line, the starting phase and whether the result replaces
// Dshare. Codes 2 and 60 give no table, so the earlier one must stay.
TEST_F(TaskWindowRun, EveryCodeFinishesAndPublishesItsTable) {
    struct Case {
        std::int64_t code;
        bool givesTable;
        QString opening;
    };
    const std::vector<Case> cases = {
        {1, true, "T260"},
        {2, false, "T261"},
        {60, false, "Risicoclassificatie berekenen"},
        {90, true, "Transacties doorlopen op zoektermen"},
        {91, true, ""},
        {92, true, "Transacties doorlopen op zoektermen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // An earlier case may have published its own table, so the starting point is restored for
        // the comparison below.
        DECLenFUNCT::Dshare = previous;
        auto result = table("code " + std::to_string(c.code));
        // Atomic because the routine does not run on the thread that serves the window; -1 shows
        // that it never ran.
        std::atomic<int> phaseSeen{-1};
        ScopedTaskRoutine standIn(c.code, [&, give = c.givesTable](TaskContext& t) {
            phaseSeen = t.status.phase.load();
            return TaskResult::finished(give ? result : nullptr);
        });
        QString opening;
        QString title;
        testsupport::ModalScript script;
        script.add([&](QWidget* w) {
            auto* win = qobject_cast<WindowSTATUSgeneral*>(w);
            if (!win) return false;
            // The texts are copied while the window is open; after runTask there is no open
            // instance to read them from.
            opening = win->LBtaskDESC()->text();
            title = win->windowTitle();
            return true;
        });
        TaskResult r = runTask(c.code);
        EXPECT_EQ(r.outcome, TaskOutcome::Finished);
        EXPECT_EQ(DECLenFUNCT::iTaskprogressBar.load(), c.code);
        // Compares pointers, so the very table the routine returned must have been published, not
        // an equal copy.
        EXPECT_EQ(DECLenFUNCT::Dshare, c.givesTable ? result : previous);
        EXPECT_EQ(opening, c.opening);
        EXPECT_EQ(title, "T30");
        // The query sets phase 2 itself once it knows its total; the others start in phase 2.
        EXPECT_EQ(phaseSeen.load(), c.code == 1 ? 1 : 2);
        EXPECT_EQ(WindowSTATUSgeneral::openInstance(), nullptr);
        EXPECT_TRUE(dialogs.messages().empty());
    }
}

TEST_F(TaskWindowRun, CancelledMidwayPublishesNothing) {
    for (std::int64_t code : {1, 2, 60, 90, 91, 92}) {
        SCOPED_TRACE(code);
        ScopedTaskRoutine standIn(code, [](TaskContext& t) {
            // Task 1 opens in phase 1 and leaves the change to its routine, so phase 2 is set here
            // to give all six codes the same state.
            t.status.phase = 2;
            return endless()(t);
        });
        testsupport::ModalScript script;
        // Waiting for a count above 5 makes sure that the cancel hits a routine that is already
        // working, not one about to start.
        cancelWhen(script, [](WindowSTATUSgeneral* w) { return w->status().count.load() > 5; });
        TaskResult r = runTask(code);
        EXPECT_EQ(r.outcome, TaskOutcome::Cancelled);
        EXPECT_EQ(r.table, nullptr);
        EXPECT_EQ(DECLenFUNCT::Dshare, previous);
        EXPECT_TRUE(dialogs.messages().empty());
        // Proves that the click took place, so the outcome comes from the cancel button.
        EXPECT_TRUE(script.done());
    }
}

// Goes through the ways a run can fail: a result marked failed, an exception, a code without a
// routine, and codes that are no task. Each must end as Failed with exactly one message, in the
// loaded language.
TEST_F(TaskWindowRun, FailedTaskClosesTheWindowAndShowsItsMessage) {
    // The failure messages come from the language table, here the Dutch one.
    DECLenFUNCT::sTaal = "NL";
    // Loading the language replaces the fixture's numbered texts with real sentences, which the
    // expected messages need.
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    {
        ScopedTaskRoutine standIn(
            91, [](TaskContext&) { return TaskResult::failed("Sanctieanalyse mislukt: geen lijst"); });
        EXPECT_EQ(runTask(91).outcome, TaskOutcome::Failed);
    }
    {
        // The exception must not leave runTask: it becomes a Failed result, with the text of
        // what() after a general sentence.
        ScopedTaskRoutine standIn(90, [](TaskContext&) -> TaskResult { throw std::runtime_error("stuk"); });
        EXPECT_EQ(runTask(90).outcome, TaskOutcome::Failed);
    }
    {
        // An empty routine takes the place of the real one, so code 60 is known but has nothing to
        // run. That gives another message than an unknown code such as 5.
        ScopedTaskRoutine noRoutine(60, {});
        EXPECT_EQ(runTask(60).outcome, TaskOutcome::Failed);
    }
    EXPECT_EQ(runTask(0).outcome, TaskOutcome::Failed);
    EXPECT_EQ(runTask(5).outcome, TaskOutcome::Failed);
    // The messages have piled up over the five runs, so their order is checked as well as their
    // text.
    EXPECT_EQ(dialogs.messages(),
              (std::vector<QString>{"Sanctieanalyse mislukt: geen lijst", "Onverwachte fout: stuk",
                                    "Taak 60 is nog niet beschikbaar.", "Onbekende taak: 0.", "Onbekende taak: 5."}));

    // In English the failure messages come from the language table.
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    // Drops the five Dutch messages, so the next comparison sees the English ones alone.
    dialogs.clear();
    {
        ScopedTaskRoutine standIn(90, [](TaskContext&) -> TaskResult { throw std::runtime_error("broken"); });
        runTask(90);
    }
    {
        ScopedTaskRoutine noRoutine(60, {});
        runTask(60);
    }
    runTask(5);
    EXPECT_EQ(dialogs.messages(), (std::vector<QString>{"An unexpected error occurred: broken",
                                                        "This task is not available yet: 60.", "No task has code 5."}));
    // None of the eight failed runs may have touched the published table.
    EXPECT_EQ(DECLenFUNCT::Dshare, previous);
    EXPECT_EQ(WindowSTATUSgeneral::openInstance(), nullptr);
}

// Checks how the running line is built for each code: 90 and 92 put the step after their own
// sentence, 91 shows the step alone, and 60 ignores it. The bar is a percentage, so 1000 of 1000
// gives 100, while total 0 gives 0 instead of a division by zero.
TEST_F(TaskWindowRun, CounterLineBarAndDescriptionFollowTheRun) {
    struct Case {
        std::int64_t code;
        std::string step;
        std::int64_t total;
        QString line, counter;
        int bar;
    };
    const std::vector<Case> cases = {
        {90, "fraude", 1000, "Transacties doorlopen op zoektermen, huidige term :fraude", "1000 / 1000", 100},
        {92, "kas", 1000, "Transacties doorlopen op zoektermen, huidige term :kas", "1000 / 1000", 100},
        {91, "Stap 2: namen vergelijken", 1000, "Stap 2: namen vergelijken", "1000 / 1000", 100},
        {60, "genegeerd", 1000, "Risicoclassificatie berekenen", "1000 / 1000", 100},
        {90, "", 0, "Transacties doorlopen op zoektermen, huidige term :", "0 / 0", 0},  // total 0 shows 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ScopedTaskRoutine standIn(c.code, endless(c.step, c.total));
        testsupport::ModalScript script;
        QString line, counter;
        int bar = -1;
        cancelWhen(script, [&](WindowSTATUSgeneral* w) {
            // The counter line shows from the opening; the running line from the first tick.
            if (w->LBstatus()->text() != c.counter || w->LBtaskDESC()->text() != c.line) return false;
            line = w->LBtaskDESC()->text();
            counter = w->LBstatus()->text();
            // Read in the same call as the two labels, so the three values belong to the same
            // moment of the run.
            bar = w->ProgressBaruitv()->value();
            return true;
        });
        runTask(c.code);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(counter, c.counter);
        EXPECT_EQ(bar, c.bar);
    }
}

// Title, button and the running line follow the loaded language; without loaded texts the window
// keeps its Dutch captions.
TEST_F(TaskWindowRun, CaptionsAndRunningLineInTheLoadedLanguage) {
    struct Case {
        const char* language;  // nullptr: no texts loaded
        QString title, button, line;
    };
    const Case cases[] = {
        {"FR", "Progression", "Annuler", "Recherche des termes, terme actuel : fraude"},
        {nullptr, "Status", "Annuleren", "Transacties doorlopen op zoektermen, huidige term :fraude"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language ? c.language : "none");
        if (c.language) {
            DECLenFUNCT::sTaal = c.language;
            ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        } else {
            // Empties the whole table, which still holds the French texts of the case before, so
            // that the window has only its built-in captions.
            DECLenFUNCT::sTeksten.assign(DECLenFUNCT::kTextCount, std::string());
        }
        ScopedTaskRoutine standIn(90, endless("fraude", 10));
        testsupport::ModalScript script;
        QString title, button, line;
        cancelWhen(script, [&](WindowSTATUSgeneral* w) {
            // With total 10 the counter stays at "10 / 10", so this text holds until the click.
            if (w->LBstatus()->text() != "10 / 10") return false;
            title = w->windowTitle();
            button = w->PushButton1()->text();
            line = w->LBtaskDESC()->text();
            return true;
        });
        runTask(90);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(button, c.button);
        EXPECT_EQ(line, c.line);
    }
}

// A grouped total such as "1.234.567" would not end in " / 1234567", so the condition would never
// hold and cancel would not be pressed.
TEST_F(TaskWindowRun, ThousandsAreNotGrouped) {
    ScopedTaskRoutine standIn(60, endless({}, 1234567));
    testsupport::ModalScript script;
    QString counter;
    cancelWhen(script, [&](WindowSTATUSgeneral* w) {
        // Stored before the test of its ending, so a failure can print the last text seen.
        counter = w->LBstatus()->text();
        return counter.endsWith(" / 1234567");
    });
    runTask(60);
    EXPECT_TRUE(counter.endsWith(" / 1234567")) << counter.toStdString();
}

TEST_F(TaskWindowRun, MessagesOfARunningTaskReachTheUser) {
    ScopedTaskRoutine standIn(91, [](TaskContext& t) {
        t.status.message("Let op: de lijst is oud.");
        // Keeps the task running for about five ticks of 20 ms after the message, so the window
        // can pick it up before the result arrives.
        std::this_thread::sleep_for(100ms);
        return TaskResult::finished(table("x"));
    });
    EXPECT_EQ(runTask(91).outcome, TaskOutcome::Finished);
    EXPECT_EQ(dialogs.messages(), (std::vector<QString>{"Let op: de lijst is oud."}));
}

// The first step tries to get rid of the window by Escape, Return and close(). The second looks at
// it afterwards and ends the run with the one control meant for it.
TEST_F(TaskWindowRun, WindowHasNoCloseButtonAndIgnoresEscapeAndClose) {
    ScopedTaskRoutine standIn(90, endless("x"));
    testsupport::ModalScript script;
    bool stillOpen = false;
    QSize size;
    Qt::WindowFlags flags;
    script.add([&](QWidget* w) {
        auto* win = qobject_cast<WindowSTATUSgeneral*>(w);
        if (!win) return false;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(win, &esc);
        // Return is sent too, because in a dialog it can press the default button, which here
        // would cancel the task.
        QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(win, &ret);
        win->close();
        return true;
    });
    script.add([&](QWidget* w) {
        auto* win = qobject_cast<WindowSTATUSgeneral*>(w);
        if (!win) return false;
        // Visible is not enough: the button must also be enabled, so that the user can still
        // cancel after the ignored keys.
        stillOpen = win->isVisible() && win->PushButton1()->isEnabled();
        size = win->size();
        flags = win->windowFlags();
        win->PushButton1()->click();
        return true;
    });
    EXPECT_EQ(runTask(90).outcome, TaskOutcome::Cancelled);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(size, QSize(600, 252));
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
}

// The routine returns at once, so the time measured is the window's wait for its timer. The
// fixture's 20 ms would be too short to tell apart from ordinary overhead, hence the longer
// period.
TEST_F(TaskWindowRun, QuickTaskStillWaitsForTheFirstTick) {
    WindowSTATUSgeneral::timerPeriodMs = 500;
    ScopedTaskRoutine standIn(90, [](TaskContext&) { return TaskResult::finished(table("x")); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runTask(90).outcome, TaskOutcome::Finished);
    // The bound lies 50 ms under the period, leaving room for a timer that fires slightly early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 450ms);
}

// ------------------------------------------------------------------------- the real query task

class QueryTaskRun : public TaskWindowRun {
protected:
    void SetUp() override {
        TaskWindowRun::SetUp();
        // An empty string means success. A fatal failure here also keeps the test body from
        // running on a missing database.
        ASSERT_EQ(CAMTMT940::CreateDatabase(dir / "data.sqlite"), "");
        Db db((dir / "data.sqlite").string());
        // One transaction around the loop spares SQLite a separate commit for each of the 2000
        // rows.
        Transaction t(db);
        Statement st =
            db.prepare("INSERT INTO Transactions (PartyNm, Amt, CdtDbtInd, BookgDt) VALUES (?, ?, ?, '2024-01-02')");
        for (int i = 0; i < 2000; ++i) {
            // Odd i gives "Huur BV", so each name has 1000 rows. Amounts run from 0 to 1999
            // without repeats. Multiples of 3 are CRDT: 0 to 1998 makes 667 rows, leaving 1333
            // DBIT.
            st.bind(1, i % 2 ? "Huur BV" : "Bakker").bind(2, i * 1.0).bind(3, i % 3 ? "DBIT" : "CRDT");
            st.run();
            // SQLite accepts new bindings only after the statement is reset, so this must come
            // before the next round.
            st.reset();
        }
        t.commit();
    }
};

TEST_F(QueryTaskRun, FilterAndPivotRunAsTaskOne) {
    TaskInputs in;
    in.filter.table = "Transactions";
    in.filter.fields = {"PartyNm", "Amt"};
    in.filter.condField = {"PartyNm"};
    in.filter.condOperator = {"bevat"};
    // Lower case on purpose: it must still match the 1000 rows of "Huur BV".
    in.filter.condValue = {"huur"};
    TaskResult r = runTask(1, in);
    ASSERT_EQ(r.outcome, TaskOutcome::Finished) << r.message;
    EXPECT_EQ(DECLenFUNCT::Dshare, r.table);
    EXPECT_EQ(r.table->rowcount, 1000);
    // Every row of a fresh result is expected to be tagged.
    EXPECT_EQ(r.table->tagCount(), 1000u);

    TaskInputs p;
    p.filter.table = "Transactions";
    p.filter.pivot = true;
    p.filter.pivotColumn = "CdtDbtInd";
    p.filter.pivotRow = "PartyNm";
    p.filter.pivotAggregate = "Aantal";
    TaskResult piv = runTask(1, p);
    ASSERT_EQ(piv.outcome, TaskOutcome::Finished) << piv.message;
    // The row field comes first, followed by one column per distinct value of the pivot column;
    // the two rows are the two names.
    EXPECT_EQ(piv.table->sHead, (std::vector<std::string>{"PartyNm", "CRDT", "DBIT"}));
    EXPECT_EQ(piv.table->rowcount, 2);
}

// A number typed on a number field as the user's language writes it ("1000,5" and "1 000,5" in
// French, "1,000.5" in English) or in the plain form ("1000.5") filters as that number: the rows
// match the statement's own count. A value that is no number is told, never an empty result.
TEST_F(QueryTaskRun, NumbersTypedInTheLanguagesFormFilterNumberFields) {
    std::int64_t expected = 0;
    {
        Db db((dir / "data.sqlite").string(), "", OpenMode::ReadOnly);
        Statement st = db.prepare("SELECT COUNT(*) FROM Transactions WHERE Amt > 1000.5");
        ASSERT_TRUE(st.step());
        expected = st.getInt64(0);
    }
    // Amounts are whole, so 1001 to 1999 lie above 1000.5, which is 999 rows. The fixed number
    // guards against a reference count that is wrong in the same way as the filter.
    ASSERT_EQ(expected, 999);
    struct Case {
        const char* language;
        const char* typed;
        const char* caption;
    };
    // The bytes C2 A0 are a no-break space in UTF-8. The literal is split after them because a hex
    // escape would otherwise take in the digits that follow.
    const Case cases[] = {{"FR", "1000,5", "supérieur à"},       {"FR", "1\xC2\xA0" "000,5", "supérieur à"},
                          {"FR", "1 000,5", "supérieur à"},      {"FR", "1000.5", "supérieur à"},
                          {"EN", "1,000.5", "greater than"},     {"EN", "1000.5", "greater than"},
                          {"NL", "1.000,5", "groter dan"},       {"DE", "1000,5", "größer als"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.typed);
        // Only the language code changes. Taalkeuze is not called, so the fixture's numbered texts
        // stay loaded, which the check on "T2303" below relies on.
        DECLenFUNCT::sTaal = c.language;
        TaskInputs in;
        in.filter.table = "Transactions";
        in.filter.fields = {"PartyNm", "Amt"};
        in.filter.condField = {"Amt"};
        in.filter.condOperator = {c.caption};
        in.filter.condValue = {c.typed};
        TaskResult r = runTask(1, in);
        ASSERT_EQ(r.outcome, TaskOutcome::Finished) << r.message;
        EXPECT_EQ(r.table->rowcount, expected);
    }
    // A list of values on a number field, each in the language's form.
    DECLenFUNCT::sTaal = "FR";
    TaskInputs list;
    list.filter.table = "Transactions";
    list.filter.fields = {"Amt"};
    list.filter.condField = {"Amt"};
    list.filter.condOperator = {"égal à"};
    // The bar separates the values: 1500, 12 and 7. Each amount occurs once in the data, so three
    // rows must come back.
    list.filter.condValue = {"1\xC2\xA0" "500,0|12|7,00"};
    TaskResult listed = runTask(1, list);
    ASSERT_EQ(listed.outcome, TaskOutcome::Finished) << listed.message;
    EXPECT_EQ(listed.table->rowcount, 3);
    // No number in the language's form nor in the plain one: told, with the value and the field.
    TaskInputs bad = list;
    bad.filter.condOperator = {"supérieur à"};
    // The number is valid French, but the currency after it makes the whole value unusable; it may
    // not be cut down to 1000.5.
    bad.filter.condValue = {"1000,5 EUR"};
    TaskResult refused = runTask(1, bad);
    EXPECT_EQ(refused.outcome, TaskOutcome::Failed);
    // (This fixture's texts are "T" and their number: the sentence of the value that is no number.)
    EXPECT_NE(refused.message.find("T2303"), std::string::npos) << refused.message;
    DECLenFUNCT::sTaal = "NL";
}

TEST_F(QueryTaskRun, FailingQueryKeepsDshareAndSaysWhy) {
    TaskInputs in;
    in.filter.table = "Transactions";
    in.filter.fields = {"Bestaatniet"};
    TaskResult r = runTask(1, in);
    EXPECT_EQ(r.outcome, TaskOutcome::Failed);
    EXPECT_EQ(DECLenFUNCT::Dshare, previous);
    // The opening words are Dutch because the fixture leaves that text empty; the reason after the
    // colon names the unknown field.
    EXPECT_EQ(dialogs.messages(), (std::vector<QString>{"Smartfilter mislukt: Onbekend veld: Bestaatniet"}));
}

// A data set another program holds is told in the user's language as the file's state, whole: not
// with the database's own sentence, the data set's path and an English verb ("open /home/...:").
// The smart filter and its pivot, the screening and the value picker, in English and in German.
TEST_F(QueryTaskRun, ADataSetAnotherProgramHoldsIsToldInTheUsersWords) {
    TaskInputs filter;
    filter.filter.table = "Transactions";
    filter.filter.fields = {"PartyNm", "Amt"};
    TaskInputs pivot;
    pivot.filter.table = "Transactions";
    pivot.filter.pivot = true;
    pivot.filter.pivotColumn = "CdtDbtInd";
    pivot.filter.pivotRow = "PartyNm";
    pivot.filter.pivotAggregate = "Aantal";
    // The inputs are held by reference, so filter and pivot must outlive this array.
    const struct {
        const char* language;
        int task;
        const TaskInputs& inputs;
        const char* message;
    } cases[] = {
        {"EN", 1, filter, "The smart filter failed: another program holds the file"},
        {"EN", 1, pivot, "The pivot table failed: another program holds the file"},
        {"EN", 91, filter, "Cannot open data.sqlite: another program holds the file"},
        {"DE", 1, filter, "Smartfilter fehlgeschlagen: ein anderes Programm hält die Datei belegt"},
        {"DE", 91, filter, "data.sqlite kann nicht geöffnet werden: ein anderes Programm hält die Datei belegt"},
    };
    Db holder((dir / "data.sqlite").string());
    // The open exclusive transaction keeps SQLite's lock on the file, so connections opened by the
    // tasks find it busy until the ROLLBACK below.
    holder.exec("BEGIN EXCLUSIVE");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " task " + std::to_string(c.task) + " " + c.message);
        DECLenFUNCT::sTaal = c.language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        dialogs.clear();
        const TaskResult r = runTask(c.task, c.inputs);
        EXPECT_EQ(r.outcome, TaskOutcome::Failed);
        EXPECT_EQ(r.message, c.message);
        ASSERT_EQ(dialogs.messages().size(), 1u);
        // The user must see the same sentence as the caller gets, and only once.
        EXPECT_EQ(dialogs.messages().front().toStdString(), c.message);
        EXPECT_EQ(DECLenFUNCT::Dshare, previous);
    }
    // The value picker's values: the reason it tells, while the log keeps the database's own text.
    const filterpicker::Values values = filterpicker::distinctValues(dir / "data.sqlite", "Transactions", "PartyNm");
    EXPECT_TRUE(values.readFailed);
    // German, because the last case of the loop left that language loaded.
    EXPECT_EQ(values.reason, "ein anderes Programm hält die Datei belegt");
    EXPECT_NE(values.error.find("data.sqlite"), std::string::npos) << values.error;
    // Releases the lock. The same filter must then succeed with all 2000 rows, which shows that
    // the failures left nothing behind that blocks a later run.
    holder.exec("ROLLBACK");
    const TaskResult after = runTask(1, filter);
    ASSERT_EQ(after.outcome, TaskOutcome::Finished) << after.message;
    EXPECT_EQ(after.table->rowcount, 2000);
}

TEST_F(QueryTaskRun, GlobalsOfTheSmartFilterBecomeTheDefinition) {
    CAMTMT940::filterveldenAAN = {"Amt"};
    CAMTMT940::filterVELD = {"CdtDbtInd"};
    CAMTMT940::filterOPERATOR = {"gelijk aan"};
    CAMTMT940::filterWAARDE = {"CRDT"};
    TaskInputs in;
    in.filter = SmartFilterDefinition::fromGlobals("Transactions");
    CAMTMT940::resetToInitial();  // the task works on its copy
    TaskResult r = runTask(1, in);
    ASSERT_EQ(r.outcome, TaskOutcome::Finished) << r.message;
    // Multiples of 3 from 0 to 1998 are CRDT, which makes 667 rows. Had the task read the globals
    // after their reset, the condition would be missing.
    EXPECT_EQ(r.table->rowcount, 667);
}

}  // namespace

namespace {

// Cancelling must also work while the database is busy inside a single statement, when no code
// between rows of a loop can look at the stop request.
TEST_F(QueryTaskRun, CancelStopsARunningStatement) {
    // 600,000 rows with 300 distinct texts: a pivot over 255 of them takes several seconds.
    {
        Db db((dir / "data.sqlite").string());
        db.exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600000) "
            "INSERT INTO Transactions (PartyNm, Ustrd, Amt) SELECT 'P' || (i % 50), 'U' || (i % 300), i FROM n");
    }
    TaskInputs p;
    p.filter.table = "Transactions";
    p.filter.pivot = true;
    p.filter.pivotColumn = "Ustrd";
    p.filter.pivotRow = "PartyNm";
    p.filter.pivotValue = "Amt";
    p.filter.pivotAggregate = "Gemiddeld";
    testsupport::ModalScript script;
    // A zero time point means "not seen yet"; the first call of the script step sets it.
    std::chrono::steady_clock::time_point shown{};
    std::chrono::steady_clock::time_point pressed{};
    cancelWhen(script, [&](WindowSTATUSgeneral*) {
        if (shown == std::chrono::steady_clock::time_point{}) shown = std::chrono::steady_clock::now();
        // Holds the click back for 150 ms after the window is first seen, so that the pivot
        // statement is under way when the stop request arrives.
        if (std::chrono::steady_clock::now() - shown < 150ms) return false;
        pressed = std::chrono::steady_clock::now();
        return true;
    });
    TaskResult r = runTask(1, p);
    EXPECT_EQ(r.outcome, TaskOutcome::Cancelled);
    EXPECT_EQ(DECLenFUNCT::Dshare, previous);
    // The statement stopped; the window did not wait for the whole pivot.
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, 2s);
    EXPECT_TRUE(dialogs.messages().empty());
}

}  // namespace
