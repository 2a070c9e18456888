// Times the smart-filter task (task 1) on a generated data database against a plain SQLite pass.
//
//   bench_smart_filter [ROWS] [FOLDER] [CASE]
//
// ROWS transactions (default 1000000) are written once into FOLDER/data.sqlite (default: a new
// temporary folder, removed at the end); an existing FOLDER/data.sqlite with rows is reused. CASE runs
// only the cases whose name holds that text (and no cancel timing).
// For each case it prints the task's seconds, rows per second and peak memory, and the reference:
// the same statements stepped to their end through Db with every column read as text (best of three
// alternating runs each). A second line gives the ratio of the first run alone (the task then takes
// all of its memory fresh) and the processor time of the task (all its threads) against that of the
// reference, the steadier figure while other work competes for the machine.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include <QStringList>
#include <QStringListModel>

#include "GeneratedDataSet.h"
#include "analyses/FilterQuery.h"
#include "core/Db.h"
#include "core/ProcessHeap.h"
#include "core/TaskRun.h"
#include "filters/DistinctValues.h"
#include "store/DataDb.h"
#include "store/Dataset.h"
#include "tasks/TaskRunner.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

long peakMemoryKb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    std::fclose(f);
    return kb;
}

constexpr int kParties = 60000;
constexpr int kCodes = 300;

void generate(const fs::path& file, std::int64_t rows) {
    const std::string message = CAMTMT940::CreateDatabase(file);
    if (!message.empty()) throw std::runtime_error(message);
    Db db(file.string(), "", OpenMode::ReadWrite);
    db.exec("PRAGMA journal_mode=OFF");
    db.exec("PRAGMA synchronous=OFF");
    Transaction tx(db);
    std::mt19937_64 rng(1405);
    Statement st = db.prepare(
        "INSERT INTO Transactions (StmtIBAN, Amt, CdtDbtInd, BookgDt, ValDt, PartyNm, PartyIBAN, Ustrd, Details) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'false')");
    for (std::int64_t i = 0; i < rows; ++i) {
        char date[16], account[24], iban[24];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", 2016 + static_cast<int>(rng() % 9),
                      1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28));
        std::snprintf(account, sizeof account, "NL%02dBANK%010d", 10 + static_cast<int>(i % 7),
                      static_cast<int>(i % 7));
        const int party = static_cast<int>(rng() % kParties);
        std::snprintf(iban, sizeof iban, "NL%02dBANK%010d", 10 + party % 89, party);
        st.reset();
        st.bind(1, account);
        st.bind(2, std::round(std::exp(std::uniform_real_distribution<double>(0, 10)(rng)) * 100) / 100);
        st.bind(3, i % 2 ? "DBIT" : "CRDT");
        st.bind(4, date);
        st.bind(5, date);
        st.bind(6, "Partij " + std::to_string(party));
        st.bind(7, iban);
        st.bind(8, "Code " + std::to_string(rng() % kCodes));
        st.run();
    }
    tx.commit();
}

std::int64_t tableRows(const fs::path& file) {
    try {
        Db db(file.string(), "", OpenMode::ReadOnly);
        Statement st = db.prepare("SELECT COUNT(*) FROM Transactions");
        return st.step() ? st.getInt64(0) : 0;
    } catch (const DbError&) {
        return 0;
    }
}

// The reference: the statements stepped to their end, every column read as text.
double reference(const fs::path& file, const std::vector<std::string>& statements, std::int64_t* rows,
                 double* cpu = nullptr) {
    const auto start = Clock::now();
    const double cpuStart = benchdata::cpuSeconds();
    Db db(file.string(), "", OpenMode::ReadOnly);
    *rows = 0;
    std::size_t bytes = 0;
    for (const auto& sql : statements) {
        Statement st = db.prepare(sql);
        const int n = st.columnCount();
        while (st.step()) {
            for (int c = 0; c < n; ++c) bytes += st.getText(c).size();
            ++*rows;
        }
    }
    if (bytes == 0) std::printf("  (reference read no text)\n");
    if (cpu) *cpu = benchdata::cpuSeconds() - cpuStart;
    return since(start);
}

struct Outcome {
    double seconds = 0;
    double cpu = 0;
    std::int64_t rows = 0;
    bool ok = false;
};

Outcome runTask1(const fs::path& file, const SmartFilterDefinition& def) {
    TaskInputs in;
    in.dataDb = file;
    in.filter = def;
    const auto start = Clock::now();
    const double cpuStart = benchdata::cpuSeconds();
    TaskWorker worker;
    worker.start(findTask(1)->routine, in);
    worker.join();
    const TaskResult r = worker.result();
    Outcome o;
    o.seconds = since(start);
    o.cpu = benchdata::cpuSeconds() - cpuStart;
    o.ok = r.outcome == TaskOutcome::Finished && r.table;
    if (!o.ok) std::printf("  task failed: %s\n", r.message.c_str());
    if (r.table) o.rows = r.table->rowcount;
    return o;
}

// The statements the task runs (as the reference runs them).
std::vector<std::string> statementsOf(const fs::path& file, const SmartFilterDefinition& def) {
    Db db(file.string(), "", OpenMode::ReadOnly);
    const auto columns = db.columnNames(def.table);
    if (!def.pivot) return {FilterQuery::buildFilter(def, columns).sql};
    const auto distinct = FilterQuery::buildPivotDistinct(def, columns);
    std::vector<std::string> values;
    Statement st = db.prepare(distinct.sql);
    while (values.size() < FilterQuery::kMaxPivotValues && st.step()) values.push_back(st.getText(0));
    return {distinct.sql, FilterQuery::buildPivot(def, columns, values).sql};
}

const char* gOnly = nullptr;
constexpr int kRepeats = 3;  // run only the cases whose name holds this text

void report(const char* name, const fs::path& file, const SmartFilterDefinition& def, double goal) {
    if (gOnly && !std::strstr(name, gOnly)) return;
    const auto statements = statementsOf(file, def);
    // The machine is shared: both are run in turn a few times and the best time of each counts.
    std::int64_t refRows = 0;
    double ref = 1e300, refCpu = 1e300, firstRatio = 0;
    Outcome task;
    task.seconds = 1e300;
    double taskCpu = 1e300;
    for (int i = 0; i < kRepeats; ++i) {
        double cpu = 0;
        const double r = reference(file, statements, &refRows, &cpu);
        ref = std::min(ref, r);
        refCpu = std::min(refCpu, cpu);
        const Outcome o = runTask1(file, def);
        if (i == 0) firstRatio = r > 0 ? o.seconds / r : 0;
        if (o.seconds < task.seconds) task = o;
        taskCpu = std::min(taskCpu, o.cpu);
    }
    const double ratio = ref > 0 ? task.seconds / ref : 0;
    std::printf(
        "%-34s task %7.3f s  %10.0f rows/s  %8lld rows  peak %7ld MB | reference %7.3f s  ratio %.2f (goal %.1f)%s\n",
        name, task.seconds, task.seconds > 0 ? static_cast<double>(task.rows) / task.seconds : 0,
        static_cast<long long>(task.rows), peakMemoryKb() / 1024, ref, ratio, goal, task.ok ? "" : "  FAILED");
    std::printf("%-34s first run ratio %.2f; CPU time task %.3f s, reference %.3f s, ratio %.2f\n", "", firstRatio,
                taskCpu, refCpu, refCpu > 0 ? taskCpu / refCpu : 0);
}

// The value picker: its query and the filling of its list model, as the picker window does it,
// against the bare statement stepped to its end.
void reportPicker(const fs::path& file, const char* field, double goal) {
    const std::string name = std::string("picker: distinct ") + field;
    if (gOnly && !std::strstr(name.c_str(), gOnly)) return;
    double ref = 1e300;
    double picker = 1e300;
    std::int64_t refRows = 0;
    qsizetype shown = 0;
    for (int i = 0; i < kRepeats; ++i) {
        ref = std::min(ref, reference(file, {filterpicker::distinctSql("Transactions", field)}, &refRows));
        const auto start = Clock::now();
        const auto read = filterpicker::distinctValues(file, "Transactions", field);
        QStringList rows;
        rows.reserve(static_cast<qsizetype>(read.values.size()));
        for (const auto& v : read.values) rows.push_back(QString::fromStdString(v));
        QStringListModel model;
        model.setStringList(rows);
        picker = std::min(picker, since(start));
        shown = model.rowCount();
    }
    std::printf(
        "%-34s task %7.3f s  %10.0f rows/s  %8lld rows  peak %7ld MB | reference %7.3f s  ratio %.2f (goal %.1f)%s\n",
        name.c_str(), picker, picker > 0 ? static_cast<double>(shown) / picker : 0, static_cast<long long>(shown),
        peakMemoryKb() / 1024, ref, ref > 0 ? picker / ref : 0, goal, shown == refRows ? "" : "  ROWS DIFFER");
}

}  // namespace

int main(int argc, char** argv) {
    shareOneHeap();  // as the program does at its start
    const std::int64_t rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    fs::path folder;
    bool temporary = false;
    if (argc > 2) {
        folder = argv[2];
        fs::create_directories(folder);
    } else {
        folder = fs::temp_directory_path() / ("kv-bench-smartfilter-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        temporary = true;
    }
    if (argc > 3) gOnly = argv[3];
    const fs::path file = folder / "data.sqlite";
    if (tableRows(file) == 0) {
        fs::remove(file);
        const auto start = Clock::now();
        generate(file, rows);
        std::printf("generated %lld transactions in %.1f s\n", static_cast<long long>(rows), since(start));
    }
    std::printf("data set: %lld transactions\n", static_cast<long long>(tableRows(file)));

    SmartFilterDefinition half;
    half.table = "Transactions";
    half.fields = {"StmtIBAN", "BookgDt", "ValDt", "Amt", "CdtDbtInd", "PartyNm"};
    half.condField = {"CdtDbtInd"};
    half.condOperator = {"gelijk aan"};
    half.condValue = {"DBIT"};
    report("filter: 6 fields, half the rows", file, half, 2.0);

    SmartFilterDefinition list;
    list.table = "Transactions";
    list.fields = {"PartyNm", "Amt", "BookgDt"};
    list.condField = {"PartyNm"};
    list.condOperator = {"gelijk aan"};
    list.condValue = {""};
    for (int p = 0; p < 30000; ++p) list.condValue[0] += (p ? "|Partij " : "Partij ") + std::to_string(p * 2);
    report("filter: IN list of 30,000 values", file, list, 2.0);

    SmartFilterDefinition sum;
    sum.table = "Transactions";
    sum.pivot = true;
    sum.pivotColumn = "CdtDbtInd";
    sum.pivotRow = "PartyNm";
    sum.pivotValue = "Amt";
    sum.pivotAggregate = "Som";
    report("pivot: PartyNm x CdtDbtInd (Som)", file, sum, 1.2);

    SmartFilterDefinition wide;
    wide.table = "Transactions";
    wide.pivot = true;
    wide.pivotColumn = "Ustrd";
    wide.pivotRow = "StmtIBAN";
    wide.pivotValue = "Amt";
    wide.pivotAggregate = "Gemiddeld";
    report("pivot: 255 columns (Gemiddeld)", file, wide, 1.2);

    reportPicker(file, "PartyNm", 1.5);
    reportPicker(file, "CdtDbtInd", 1.5);

    // Delay from cancel to the worker's end, in the middle of each kind of run.
    if (!gOnly)
        for (const auto* def : {&half, &wide}) {
            TaskInputs in;
            in.dataDb = file;
            in.filter = *def;
            TaskWorker worker;
            worker.start(findTask(1)->routine, in);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const auto start = Clock::now();
            worker.cancel();
            worker.join();
            std::printf("cancel after 0.3 s of the %s: worker ended %.1f ms later (%s)\n",
                        def->pivot ? "pivot" : "filter", since(start) * 1000.0,
                        worker.result().outcome == TaskOutcome::Cancelled ? "cancelled" : "had already ended");
        }
    if (temporary) fs::remove_all(folder);
    return 0;
}
