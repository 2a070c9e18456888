// The risk engine: one pass over the transactions with everything a test needs prepared before the
// pass (group statistics, counterparty counts and holiday years from one scan, the holiday dates in
// a hash set, the search terms in one automaton), one prepared insert and one database transaction.
// The literal forms (the grouped queries, the year query, the per-term search) stay in the tests,
// which compare both on random data.

#include "analyses/RiskClassification.h"

#include "core/Language.h"
#include "core/NumberText.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "analyses/AnalysisSupport.h"
#include "analyses/Dunmere.h"
#include "analyses/RiskTermSearch.h"
#include "analyses/Screening.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Text.h"

namespace risk {

namespace {

using Dunmere::support::kSignedAmount;

// Appends without clearing, so callers can build a key from several columns. Only A-Z changes; the
// bytes of accented letters stay as they are, so "É" and "é" give different keys. collectFacts and
// the pass in run must both fold this way, or their keys no longer meet.
void toLowerInto(std::string& out, std::string_view text) {
    for (char c : text) out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c);
}

// Any value other than "true" switches a setting off, "1" and "yes" included.
bool isTrue(const std::string& value) { return textEquals(value, "true"); }

// A key of the risk instructions and the setting its value goes to.
template <class T>
struct InstructionKey {
    const char* key;
    // The member's type is part of the table's type, so switches (bool) and weights (64-bit) need
    // a table each.
    T RiskSettings::*member;
};

// Gives every setting the table names for the key (letter case ignored) the value read(); answers
// whether the table names the key.
template <class T, std::size_t N, class Read>
bool setNamed(RiskSettings& settings, const InstructionKey<T> (&table)[N], const std::string& key, Read read) {
    // The loop does not stop at a match, so one key may set several settings. read() runs only for
    // a matching key, so a value is not parsed on behalf of a table that does not know it.
    bool known = false;
    for (const InstructionKey<T>& k : table)
        if (textEquals(key, k.key)) {
            settings.*k.member = read();
            known = true;
        }
    return known;
}

// Guards loaderSlot. Both are function-local statics, built on first use, so a loader can be set
// even while other globals are still being initialised.
std::mutex& loaderMutex() {
    static std::mutex m;
    return m;
}
// Empty until setTermLoader fills it; run then falls back to loadActiveSearchTerms. Take
// loaderMutex before touching it.
TermLoader& loaderSlot() {
    static TermLoader loader;
    return loader;
}

// One set of times per thread, so runs on different threads do not overwrite each other's figures.
thread_local PhaseTimes tPhases;

}  // namespace

// With neither date chosen the answer is "B": collectFacts then gathers the years of both columns,
// but run tests no date against them, because it looks at the two switches again for each row.
std::string RiskSettings::holidayBasis() const {
    if (bookingDate && valueDate) return "B";
    if (bookingDate) return "R";
    if (valueDate) return "V";
    return "B";
}

// Cuts towards zero: "2.9" gives 2 and "-2.9" gives -2. Text that is no number gives 0, so the
// test still sets its flag but adds nothing to the score.
std::int64_t readWeight(const std::string& value) {
    bool ok = false;
    double d = parseDouble(value, &ok);
    // NaN has to be caught here: it would pass through std::clamp unchanged, and converting it to
    // an integer is undefined.
    if (!ok || std::isnan(d)) return 0;
    // Far beyond any weight the window can hold; keeps the sum of thirteen weights exact.
    constexpr double kLimit = 1e15;
    // Clamping before the conversion keeps the value inside the 64-bit range, also for an infinite
    // one.
    d = std::clamp(std::trunc(d), -kLimit, kLimit);
    return static_cast<std::int64_t>(d);
}

// Unlike a weight, the threshold keeps its fraction. Unreadable text gives 0.0, a threshold that
// every absolute amount reaches.
double readThreshold(const std::string& value) {
    bool ok = false;
    double d = parseDouble(value, &ok);
    if (!ok || std::isnan(d)) return 0.0;
    return d;
}

// Reads alternating keys and values: "round|true|fct_round|5|date|BOTH" turns the round-amount
// test on, gives it weight 5 and selects both dates. A key given twice takes its last value, an
// unknown key is passed over, and a setting that is not named keeps its default.
RiskSettings readRiskInstructions(const std::string& instructions) {
    RiskSettings s;
    const std::vector<std::string> fields = split(instructions, "|");
    // Eleven switches stand against thirteen weights because the Z-score test alone has three
    // weights, one per severity.
    static constexpr InstructionKey<bool> kSwitches[] = {
        {"z2", &RiskSettings::zscore},
        {"round", &RiskSettings::round},
        {"zterm", &RiskSettings::searchTerms},
        {"weekend", &RiskSettings::weekend},
        {"feestdag", &RiskSettings::holiday},
        {"amnt", &RiskSettings::amount},
        {"RareParty", &RiskSettings::rareParty},
        {"ForeignIBAN", &RiskSettings::foreignIban},
        {"Currency", &RiskSettings::currency},
        {"Batch", &RiskSettings::batch},
        {"missendeCP", &RiskSettings::missingParty},
    };
    static constexpr InstructionKey<std::int64_t> kWeights[] = {
        {"fct_zscore1", &RiskSettings::wZscore1},
        {"fct_zscore2", &RiskSettings::wZscore2},
        {"fct_zscore3", &RiskSettings::wZscore3},
        {"fct_round", &RiskSettings::wRound},
        {"fct_zterm", &RiskSettings::wSearchTerm},
        {"fct_amnt", &RiskSettings::wAmount},
        {"fct_rare", &RiskSettings::wRare},
        {"fct_NOIBAN", &RiskSettings::wNoIban},
        {"fct_OTHCUR", &RiskSettings::wOtherCurrency},
        {"fct_BATCH", &RiskSettings::wBatch},
        {"fct_OntbrCP", &RiskSettings::wMissingParty},
        {"fct_feestdag", &RiskSettings::wHoliday},
        {"fct_weekend", &RiskSettings::wWeekend},
    };
    // Pairs from the first field on; a key in the last field has no value and is ignored.
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
        const std::string& key = fields[i];
        const std::string& value = fields[i + 1];
        // No key stands in both tables, so the order of these two lookups does not affect the
        // result.
        if (setNamed(s, kSwitches, key, [&] { return isTrue(value); })) continue;
        if (setNamed(s, kWeights, key, [&] { return readWeight(value); })) continue;
        // A value other than the three below leaves both date switches as they were.
        if (textEquals(key, "date")) {
            if (textEquals(value, "VALUE")) {
                s.bookingDate = false;
                s.valueDate = true;
            } else if (textEquals(value, "BOOK")) {
                s.bookingDate = true;
                s.valueDate = false;
            } else if (textEquals(value, "BOTH")) {
                s.bookingDate = true;
                s.valueDate = true;
            }
        } else if (textEquals(key, "amntsize")) {
            s.threshold = readThreshold(value);
        }
    }
    return s;
}

// Levels run from 0 (not round) to 4. Cents are dropped first: 250000.75 becomes 250000, which is
// no multiple of 100000 but is one of 10000, so level 3; 15000 gives level 2.
int roundLevel(double absoluteAmount) {
    double whole = std::trunc(std::fabs(absoluteAmount));
    // Zero divides evenly by everything, so without this test an amount of 0.40 would get level 4.
    // The negated comparison also turns NaN away.
    if (!(whole >= 1.0) || std::isinf(whole)) return 0;
    // The largest step comes first: a multiple of 100000 is also one of 10000, 5000 and 1000 and
    // would otherwise stop at a lower level.
    if (std::fmod(whole, 100000.0) == 0.0) return 4;
    if (std::fmod(whole, 10000.0) == 0.0) return 3;
    if (std::fmod(whole, 5000.0) == 0.0) return 2;
    if (std::fmod(whole, 1000.0) == 0.0) return 1;
    return 0;
}

// Answers 0 for Sunday to 6 for Saturday, or -1 for a date that cannot be read. Text longer than a
// date is accepted only when a space or "T" follows the tenth character.
int weekdayOf(std::string_view dateText) {
    if (dateText.size() > 10 && dateText[10] != ' ' && dateText[10] != 'T') return -1;
    auto days = Dunmere::support::daysFromIsoDate(dateText);
    if (!days) return -1;
    // 1970-01-01 was a Thursday (4).
    std::int64_t w = (*days + 4) % 7;
    // The remainder is negative for days before 1970: 1969-12-27 is day -5, (-5 + 4) % 7 is -1,
    // and adding 7 gives 6, a Saturday.
    return static_cast<int>(w < 0 ? w + 7 : w);
}

// The source of terms for a run when no loader has been set.
TermLoad loadActiveSearchTerms() {
    // The search-term module's list; from a worker it does not touch CAMTMT940::sZoektermen.
    Dunmere::TermList list = Dunmere::LaadZoektermenFraude(false);
    return TermLoad{std::move(list.terms), std::move(list.notices)};
}

// Replaces the loader for later runs on every thread. A run that has already taken its copy keeps
// using that one; an empty loader brings back loadActiveSearchTerms.
void setTermLoader(TermLoader loader) {
    std::lock_guard lock(loaderMutex());
    loaderSlot() = std::move(loader);
}

// Call it on the thread that did the run. The reference points at that thread's own record, which
// its next run overwrites.
const PhaseTimes& lastPhaseTimes() { return tPhases; }

// Has three kinds of answer: -1 when the text does not fit the GLOB pattern of
// FeestdagenUitTransacties, 0 when it fits but month or day is impossible, otherwise the year.
// "1999-05-01" gives -1, "2023-13-05" gives 0 and "2023-02-31" gives 2023.
int patternYear(std::string_view t) {
    auto digit = [&](std::size_t i, char lo = '0', char hi = '9') { return t[i] >= lo && t[i] <= hi; };
    // The length is tested first because the digit tests after it index the text without a check
    // of their own.
    if (t.size() != 10 || t[0] != '2' || t[1] != '0' || !digit(2, '0', '3') || !digit(3) || t[4] != '-' ||
        !digit(5, '0', '1') || !digit(6) || t[7] != '-' || !digit(8, '0', '3') || !digit(9))
        return -1;
    const int month = (t[5] - '0') * 10 + (t[6] - '0');
    const int day = (t[8] - '0') * 10 + (t[9] - '0');
    // strftime takes month 1-12 and day 1-31 (a day past the month's end rolls into the next month
    // of the same year); anything else gives NULL, which the year reading turns into 0.
    if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
    return 2000 + (t[2] - '0') * 10 + (t[3] - '0');
}

// One scan yields the group statistics, the counterparty counts, the number of rows with a booking
// date and the holiday dates. A row without an amount stays out of the groups but does count for
// the rest.
DataSetFacts collectFacts(Db& db, const std::string& holidayBasis) {
    DataSetFacts facts;
    const std::string basis = trim(holidayBasis);
    // Only "V" leaves the booking dates out and only "R" the value dates; any other basis takes
    // both.
    const bool bookYears = !textEquals(basis, "V");
    const bool valueYears = !textEquals(basis, "R");
    // Running sums per group: count, sum and sum of squares of the absolute amounts.
    struct Sums {
        std::int64_t n = 0;
        double sum = 0, squares = 0;
    };
    std::unordered_map<std::string, Sums> sums;
    std::set<int> years;
    std::string key;
    Statement st = db.prepare(std::string("SELECT ") + kSignedAmount +
                              ", StmtIBAN, CdtDbtInd, DomnCd, FmlyCd, SubFmlyCd, PartyIBAN, PartyNm, BookgDt, ValDt "
                              "FROM Transactions");
    while (st.step()) {
        if (!st.isNull(0)) {
            // The key must be formed exactly as groupKeyInto forms it in the pass: the same five
            // columns, order, separator and folding. Change both together.
            key.clear();
            for (int c = 1; c <= 5; ++c) {
                if (c > 1) key.push_back('|');
                toLowerInto(key, st.textView(c));
            }
            // Statistics are taken over absolute amounts because the pass also compares absolute
            // amounts.
            const double a = std::fabs(st.getDouble(0));
            Sums& g = sums[key];
            ++g.n;
            g.sum += a;
            g.squares += a * a;
        }
        // A counterparty is known by its IBAN, or by its name when the IBAN is empty. Rows with
        // neither share the empty key and are counted together.
        key.clear();
        std::string_view party = st.textView(6);
        toLowerInto(key, party.empty() ? st.textView(7) : party);
        ++facts.parties[key];
        if (!st.isNull(8)) ++facts.withBookingDate;
        if (bookYears) {
            int y = patternYear(st.textView(8));
            // A year of 0 is kept as well, as the query form does with a NULL year; only -1 is
            // left out.
            if (y >= 0) years.insert(y);
        }
        if (valueYears) {
            int y = patternYear(st.textView(9));
            if (y >= 0) years.insert(y);
        }
    }
    for (const auto& [k, g] : sums) {
        // A group is created only when a row is counted in it, so n is at least 1 and the
        // divisions are sound.
        const double n = static_cast<double>(g.n);
        const double mean = g.sum / n;
        // Population variance, the mean of the squares less the square of the mean. Amounts 2 and
        // 4 give sum 6, squares 20 and mean 3, so 10 - 9 = 1.
        const double var = g.squares / n - mean * mean;
        // Rounding can push the variance of equal amounts just below zero, where the root would be
        // NaN. Such a group gets 0.0, which makes the pass skip its Z-score.
        facts.groups.emplace(k, GroupStats{g.n, mean, var > 0 ? std::sqrt(var) : 0.0});
    }
    // Dates are stored as text, because the pass looks up the column's text directly.
    for (int y : years)
        for (const auto& h : Dunmere::FeestdagenNL(y)) facts.holidayDates.insert(h.date.text());
    return facts;
}

// Looks only at whether the risk table exists; an empty table also answers true. A database that
// cannot be opened is logged and answers false.
bool scoresCalculated(const std::filesystem::path& dataDb) {
    std::error_code ec;
    // The form with an error code answers false on a file system error instead of throwing, which
    // matters because this line stands outside the try block.
    if (!std::filesystem::is_regular_file(dataDb, ec)) return false;
    try {
        Db db(dataDb.string(), std::string(), OpenMode::ReadOnly);
        return db.tableExists("RisicoclassificatieKV");
    } catch (const std::exception& e) {
        Dunmere::support::logFailure("scoresCalculated", e);
        return false;
    }
}

std::string calculationMenuPath() {
    return tekst(TextId::Analysis, "Analyse") + " \xE2\x80\xBA " + tekst(TextId::RiskScore, "Risicoscore") +
           " \xE2\x80\xBA " + tekst(TextId::CalculateRiskScore, "Risicoscore berekenen");
}

std::string calculateFirstText() {
    return tekst(TextId::CalculateTheRiskScores, "Bereken eerst de risicoscores: kies %1.", {calculationMenuPath()});
}

std::string calculationFinishedText(std::int64_t classified) {
    return tekst(TextId::RiskScoresCalculatedTransactions,
                 "Risicoscores berekend. Aantal geclassificeerde transacties: %1.",
                 {numbertext::shownCount(classified)});
}

}  // namespace risk

// ---------------------------------------------------------------------------------------- engine

std::vector<std::pair<std::string, std::string>> KVSfinRiskclassification::FeestdagenUitTransacties(
    Db& db, const std::string& choice) {
    // Gives (date, name) pairs in order of year. The choice "R" takes years from booking dates,
    // "V" from value dates, anything else from both; patternYear follows the same pattern and
    // strftime rules for collectFacts.
    static const char* kBooking =
        "SELECT DISTINCT strftime('%Y', BookgDt) AS Jaar FROM Transactions WHERE BookgDt IS NOT NULL AND BookgDt GLOB "
        "'20[0-3][0-9]-[0-1][0-9]-[0-3][0-9]' ORDER BY Jaar";
    static const char* kValue =
        "SELECT DISTINCT strftime('%Y', ValDt) AS Jaar FROM Transactions WHERE ValDt IS NOT NULL AND ValDt GLOB "
        "'20[0-3][0-9]-[0-1][0-9]-[0-3][0-9]' ORDER BY Jaar";
    // UNION, unlike UNION ALL, drops duplicates, so a year found in both columns comes out once.
    static const char* kBoth =
        "SELECT Jaar FROM ( SELECT strftime('%Y', BookgDt) AS Jaar FROM Transactions WHERE BookgDt IS NOT NULL AND "
        "BookgDt GLOB '20[0-3][0-9]-[0-1][0-9]-[0-3][0-9]' UNION  SELECT strftime('%Y', ValDt) AS Jaar FROM "
        "Transactions WHERE ValDt IS NOT NULL AND ValDt GLOB '20[0-3][0-9]-[0-1][0-9]-[0-3][0-9]') ORDER BY Jaar";
    const std::string c = trim(choice);
    const char* sql = textEquals(c, "R") ? kBooking : textEquals(c, "V") ? kValue : kBoth;

    std::vector<std::pair<std::string, std::string>> result;
    // Maps a date to its index in result, so a repeated date is found without searching the list.
    std::unordered_map<std::string, std::size_t> position;
    Statement st = db.prepare(sql);
    while (st.step()) {
        // The try block sits inside the loop so that a failure in one year is logged and the
        // remaining years are still handled.
        try {
            const std::string text = st.getText(0);
            std::int64_t year = 0;
            // strftime gives NULL for an impossible month or day; that reads as empty text and
            // leaves the year at 0.
            if (!text.empty()) year = static_cast<std::int64_t>(parseDouble(text));
            for (const auto& h : Dunmere::FeestdagenNL(year)) {
                std::string date = h.date.text();
                auto [it, added] = position.emplace(date, result.size());
                if (added)
                    result.emplace_back(std::move(date), h.name);
                else
                    result[it->second].second = h.name;  // a date named twice keeps its place, the later name
            }
        } catch (const std::exception& e) {
            Dunmere::support::logFailure("FeestdagenUitTransacties", e);
        }
    }
    return result;
}

std::unordered_map<std::string, std::string> KVSfinRiskclassification::GetDagboekTypeDict(Db& db) {
    std::unordered_map<std::string, std::string> types;
    // The key is made of jrnID, companyIdent and fiscalYear (columns 0, 2 and 3) and the value of
    // jrnTp (column 1). When rows share a key, the one read last wins.
    Statement st = db.prepare("SELECT jrnID, jrnTp, companyIdent, fiscalYear FROM Dagboek");
    while (st.step())
        types[sKeycombination(st.textView(0), st.textView(2), st.textView(3))] = toUpperAscii(trim(st.textView(1)));
    return types;
}

// Look-ups in the dictionary of GetDagboekTypeDict need this same form. The separator keeps "1",
// "23" apart from "12", "3".
std::string KVSfinRiskclassification::sKeycombination(std::string_view a, std::string_view b, std::string_view c) {
    return toLowerAscii(trim(a)) + "|" + toLowerAscii(trim(b)) + "|" + toLowerAscii(trim(c));
}

namespace {

// Reads an SQL text column that may be NULL as text (NULL is empty).
inline std::string_view textAt(const Statement& st, int column) { return st.textView(column); }

// Appends the statistics-group key of the current row (columns first..first+4) in lower case.
void groupKeyInto(std::string& key, const Statement& st, int first) {
    // Clears first, unlike toLowerInto, so one string can serve every row of the pass.
    key.clear();
    for (int c = first; c < first + 5; ++c) {
        if (c > first) key.push_back('|');
        risk::toLowerInto(key, textAt(st, c));
    }
}

// The steady clock does not jump when the system time is changed, so a duration cannot turn
// negative.
double secondsSince(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

}  // namespace

// Gathers the global inputs in one place; run takes them from the setup, so a caller can pass
// other values. The two counters are pointers, and run accepts null for either.
risk::RunSetup risk::setupFromGlobals() {
    RunSetup setup;
    setup.instructions = DECLenFUNCT::sSHARE;
    setup.dataDb = DECLenFUNCT::fappDATA / "data.sqlite";
    setup.total = &CAMTMT940::iBANKtotal;
    setup.current = &CAMTMT940::iBANKcurrent;
    return setup;
}

risk::RunReport KVSfinRiskclassification::BuildRiskClassification(bool /*unused*/) {
    return run(risk::setupFromGlobals());
}

// Loads settings and terms, empties the risk table, collects the facts in a first scan and scores
// each row in a second, then commits. Failures are reported through the messages and the end state
// rather than thrown.
risk::RunReport KVSfinRiskclassification::run(const risk::RunSetup& setup) {
    using namespace risk;
    using Clock = std::chrono::steady_clock;
    RunReport report;
    PhaseTimes& times = tPhases;
    // Reset at the start, so a run that ends early does not show phase times of the run before it.
    times = PhaseTimes{};

    // 1. The connection; a missing data database is not created.
    std::optional<Db> db;
    try {
        db.emplace(setup.dataDb.string(), std::string(), OpenMode::ReadWrite);
    } catch (const std::exception&) {
        report.messages.push_back(kNoConnection);
        report.end = RunEnd::Failed;
        return report;
    }
    db->stopWhen(&stop_);

    try {
        // Settings and search terms (the terms are loaded also when their test is off).
        auto phase = Clock::now();
        const RiskSettings settings = readRiskInstructions(setup.instructions);
        TermLoader loader;
        {
            std::lock_guard lock(loaderMutex());
            // The loader is copied under the lock but called outside it, so a slow loader does not
            // block setTermLoader, and a loader that calls setTermLoader does not deadlock.
            loader = loaderSlot();
        }
        TermLoad terms = loader ? loader() : loadActiveSearchTerms();
        report.messages.insert(report.messages.end(), terms.notices.begin(), terms.notices.end());
        TermSearch matcher(terms.terms);
        times.settingsAndTerms = secondsSince(phase);

        // Set before the transaction begins, since SQLite refuses to change temp_store inside one.
        db->execIgnore("PRAGMA temp_store = MEMORY");
        // A negative cache_size counts in KiB, so this is 64 MiB.
        db->execIgnore("PRAGMA cache_size = -65536");
        // Opened before the table is emptied, so the DELETE and all inserts take effect together
        // or not at all.
        Transaction tx(*db);
        db->exec(kCreateRiskTable);
        db->exec("DELETE FROM RisicoclassificatieKV");

        // Everything the tests look up, from one scan of the transactions.
        phase = Clock::now();
        DataSetFacts facts = collectFacts(*db, settings.holidayBasis());
        // The total counts rows with a booking date, while the current counter counts rows with an
        // amount, so the two need not end on the same number.
        if (setup.total) setup.total->store(facts.withBookingDate);
        const auto& groups = facts.groups;
        const auto& parties = facts.parties;
        const auto& holidays = facts.holidayDates;
        std::string key;
        times.statistics = secondsSince(phase);

        const std::string s = kSignedAmount;
        // The pass.
        phase = Clock::now();
        // The selected columns must stay in the order of enum Col below. A row without an amount
        // is left out and gets no risk row.
        Statement rows = db->prepare(
            "SELECT rowid AS trRowID, " + s +
            " AS Amount, StmtIBAN, CdtDbtInd, DomnCd, FmlyCd, SubFmlyCd, BookgDt, "
            "ValDt, PartyNm, PartyIBAN, AddtlNtryInf, AddtlRmtInf, Ustrd, Details, StmtCcy, SrcCcy, TrgtCcy, XchgRate, "
            "BtchPmtInfId, BtchNbOfTxs, BtchTtlAmt FROM Transactions WHERE " +
            s + " IS NOT NULL ORDER BY rowid");
        // No columns are named, so the seventeen values go in by position and the bind calls must
        // follow the column order of kCreateRiskTable.
        Statement insert = db->prepare("INSERT INTO RisicoclassificatieKV VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        enum Col {
            cRow,
            cAmount,
            cStmtIBAN,
            cSide,
            cDomn,
            cFmly,
            cSubFmly,
            cBook,
            cVal,
            cPartyNm,
            cPartyIBAN,
            cAddtlNtryInf,
            cAddtlRmtInf,
            cUstrd,
            cDetails,
            cStmtCcy,
            cSrcCcy,
            cTrgtCcy,
            cXchgRate,
            cBtchPmtInfId,
            cBtchNbOfTxs,
            cBtchTtlAmt
        };
        std::string words;
        std::string dateKey;
        std::int64_t counter = 0;
        while (rows.step()) {
            if (stop_.stop_requested()) {
                report.end = RunEnd::Cancelled;
                return report;  // the transaction rolls back: the previous table stays
            }
            ++counter;
            // Relaxed order is enough: the counter reports progress, and no other data is handed
            // over through it.
            if (setup.current) setup.current->store(counter, std::memory_order_relaxed);
            const std::int64_t rowId = rows.getInt64(cRow);
            const double amount = rows.getDouble(cAmount);
            const double absolute = std::fabs(amount);

            double z2 = 0;
            int flagZ2 = 0;
            if (settings.zscore) {
                groupKeyInto(key, rows, cStmtIBAN);
                auto it = groups.find(key);
                // Groups under ten rows are too small to judge by, and a deviation of 0 would mean
                // dividing by zero. In both cases z2 stays 0.
                if (it != groups.end() && it->second.n >= 10 && it->second.std > 0) {
                    const double z = (absolute - it->second.mean) / it->second.std;
                    // With mean 100 and deviation 20 an amount of 190 gives z = 4.5 and z2 =
                    // 20.25. Squaring drops the sign, so an amount far below the mean is flagged
                    // too. z2 is stored even when it stays under the limit of 9.
                    z2 = z * z;
                    flagZ2 = z2 >= 9.0 ? 1 : 0;
                }
            }
            int level = 0, flagRound = 0;
            if (settings.round) {
                level = roundLevel(absolute);
                flagRound = level > 0 ? 1 : 0;
            }
            // The threshold itself counts as reached.
            const int flagAmount = settings.amount && absolute >= settings.threshold ? 1 : 0;

            int flagWords = 0;
            words.clear();
            if (settings.searchTerms && matcher.termCount() > 0) {
                // The single spaces keep a term from matching across the end of one column and the
                // start of the next, unless the term itself holds a space there.
                const auto& hits = matcher.find(
                    {textAt(rows, cAddtlNtryInf), " ", textAt(rows, cAddtlRmtInf), " ", textAt(rows, cUstrd)});
                // Each hit is an index into terms.terms, so that list must keep its order after
                // the matcher is built. flagWords doubles as the sign that a separator is needed.
                for (std::uint32_t t : hits) {
                    if (flagWords) words.push_back('|');
                    words += terms.terms[t];
                    flagWords = 1;
                }
            }

            int flagWeekend = 0;
            if (settings.weekend) {
                // A date that cannot be read ends the test; no booking date leaves the value date untested.
                const int bookDay = weekdayOf(textAt(rows, cBook));
                if (bookDay >= 0) {
                    if (settings.bookingDate && (bookDay == 0 || bookDay == 6)) flagWeekend = 1;
                    const int valueDay = weekdayOf(textAt(rows, cVal));
                    if (valueDay >= 0 && settings.valueDate && (valueDay == 0 || valueDay == 6)) flagWeekend = 1;
                }
            }

            int flagHoliday = 0;
            if (settings.holiday && !holidays.empty()) {
                if (settings.bookingDate) {
                    // The whole text must equal a holiday's date text; a column value with
                    // anything after the date finds nothing.
                    dateKey.assign(textAt(rows, cBook));
                    if (holidays.count(dateKey)) flagHoliday = 1;
                }
                if (!flagHoliday && settings.valueDate) {
                    dateKey.assign(textAt(rows, cVal));
                    if (holidays.count(dateKey)) flagHoliday = 1;
                }
            }

            const std::string_view partyIban = textAt(rows, cPartyIBAN);
            int flagRare = 0;
            if (settings.rareParty) {
                key.clear();
                // Same key as in collectFacts, so the row finds the count it was part of. Rare
                // means one or two rows, and rows without an amount counted there as well.
                toLowerInto(key, partyIban.empty() ? textAt(rows, cPartyNm) : partyIban);
                auto it = parties.find(key);
                if (it != parties.end() && it->second < 3) flagRare = 1;
            }
            int flagForeign = 0;
            if (settings.foreignIban) {
                const std::string_view own = textAt(rows, cStmtIBAN);
                // The country is the first two characters of the IBAN. If either account is empty
                // there is nothing to compare and the flag stays 0.
                const std::string ownCountry(own.substr(0, 2));
                const std::string_view party = textAt(rows, cPartyIBAN);
                const std::string_view partyCountry = party.substr(0, 2);
                if (!ownCountry.empty() && !partyCountry.empty() && !textEquals(ownCountry, partyCountry))
                    flagForeign = 1;
            }
            // A NULL rate reads as 0.0 and is not flagged; any other rate is, 1.0 included.
            const int flagCurrency = settings.currency && rows.getDouble(cXchgRate) != 0.0 ? 1 : 0;
            // A batch of a single transaction does not count as a batch.
            const int flagBatch = settings.batch && rows.getDouble(cBtchNbOfTxs) > 1.0 ? 1 : 0;
            int flagMissing = 0;
            if (settings.missingParty)
                flagMissing = textAt(rows, cPartyNm).empty() && textAt(rows, cPartyIBAN).empty() ? 1 : 0;

            std::int64_t score = 0;
            if (flagZ2) {
                // Limits on the square: 25, 16 and 9 stand for five, four and three deviations.
                // The z2 of 20.25 above takes wZscore2.
                if (z2 >= 25.0)
                    score += settings.wZscore3;
                else if (z2 >= 16.0)
                    score += settings.wZscore2;
                else
                    score += settings.wZscore1;
            }
            // Each flag is 0 or 1, so a weight counts once or not at all; the round weight does
            // not grow with the level.
            score += settings.wRound * flagRound + settings.wSearchTerm * flagWords + settings.wAmount * flagAmount +
                     settings.wRare * flagRare + settings.wNoIban * flagForeign +
                     settings.wOtherCurrency * flagCurrency + settings.wBatch * flagBatch +
                     settings.wMissingParty * flagMissing + settings.wHoliday * flagHoliday +
                     settings.wWeekend * flagWeekend;

            // SQLite does not accept new bindings on a statement that has run until it is reset.
            insert.reset();
            insert.bind(1, rowId);
            insert.bind(2, amount);
            insert.bind(3, z2);
            insert.bind(4, level);
            insert.bind(5, flagZ2);
            insert.bind(6, flagRound);
            insert.bind(7, flagWords);
            insert.bind(8, std::string_view(words));
            insert.bind(9, flagWeekend);
            insert.bind(10, flagHoliday);
            insert.bind(11, flagAmount);
            insert.bind(12, flagRare);
            insert.bind(13, flagForeign);
            insert.bind(14, flagCurrency);
            insert.bind(15, flagBatch);
            insert.bind(16, flagMissing);
            insert.bind(17, score);
            insert.run();
        }
        times.classify = secondsSince(phase);
        // Catches a stop request that came after the last check in the loop, so it still prevents
        // the commit.
        if (stop_.stop_requested()) {
            report.end = RunEnd::Cancelled;
            return report;
        }
        phase = Clock::now();
        // Both statements are released first, so that neither is still open on the connection when
        // the table is dropped and the transaction committed.
        rows = Statement();
        insert = Statement();
        db->exec("DROP TABLE IF EXISTS temp.BankStats");
        tx.commit();
        times.commit = secondsSince(phase);
        // Set only after the commit, so a cancelled or failed run does not report rows that were
        // rolled back.
        report.classified = counter;
        report.end = RunEnd::Finished;
    } catch (const std::exception& e) {
        // The transaction has rolled back: the previous risk table is kept.
        if (stop_.stop_requested()) {
            // An exception that arrives once a stop has been requested counts as a cancellation
            // and adds no error message.
            report.end = RunEnd::Cancelled;
        } else {
            report.messages.push_back(tekst(TextId::RiskClassificationFailed, "Risicoclassificatie mislukt: ") +
                                      e.what());
            report.end = RunEnd::Failed;
        }
    }
    return report;
}
