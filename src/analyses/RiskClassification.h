#pragma once
// The risk classification: scores every transaction of the data database with eleven risk tests
// and a weighted risk score into the risk table RisicoclassificatieKV.
//
// Path of a run: the settings window puts the risk instruction string in DECLenFUNCT::sSHARE and
// starts task 60; the task worker creates a KVSfinRiskclassification with its stop token and calls
// BuildRiskClassification, which answers how the run ended and the messages to show. The worker
// never shows them itself: the task window shows them on the GUI thread.
//
// The run is all or nothing: the creation of the risk table, the delete of the previous rows and the
// refill are one database transaction. A cancelled or failed run leaves the previous table as it
// was. The main filter is not applied: every transaction with a known amount is classified.
//
// Letter case: the keys and values of the instruction string, the search terms within the texts,
// the statistics-group keys and the counterparty keys all compare ASCII letters without regard to
// case (the program's one text rule). NULL and empty text are the same in every grouping.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class Db;

namespace risk {

// The settings of one run, as read from a risk instruction string. The member initialisers are
// the engine's defaults for keys that a string lacks.
struct RiskSettings {
    bool zscore = true;        // "z2"
    bool round = true;         // "round"
    bool searchTerms = true;   // "zterm"
    bool weekend = true;       // "weekend"
    bool holiday = true;       // "feestdag"
    bool amount = true;        // "amnt"
    bool rareParty = true;     // "RareParty"
    bool foreignIban = true;   // "ForeignIBAN"
    bool currency = true;      // "Currency"
    bool batch = true;         // "Batch"
    bool missingParty = true;  // "missendeCP"
    bool bookingDate = true;   // "date": BOOK / BOTH
    bool valueDate = true;     // "date": VALUE / BOTH
    std::int64_t wZscore1 = 3, wZscore2 = 5, wZscore3 = 8;
    std::int64_t wRound = 2, wSearchTerm = 5, wAmount = 4, wRare = 3, wNoIban = 3, wOtherCurrency = 2, wBatch = 2,
                 wMissingParty = 4, wHoliday = 3, wWeekend = 2;
    double threshold = 10000.0;  // "amntsize"

    // The basis code of the holiday years: "B" both dates, "R" booking date only, "V" value date only.
    std::string holidayBasis() const;
};

// Reads a risk instruction string: fields split at "|", walked in pairs (key, value). Unknown keys
// are skipped with their value, a later pair of a key wins, a last key without a value is ignored.
// A weight keeps the whole part of its number (2.9 -> 2, -2.9 -> -2); the threshold keeps its
// fraction; an empty value or one that is no number gives 0.
RiskSettings readRiskInstructions(const std::string& instructions);

// A weight or threshold value as the engine reads it.
std::int64_t readWeight(const std::string& value);
double readThreshold(const std::string& value);

// The round-amount level of an absolute amount: 4 (whole part a multiple of 100000), 3 (10000),
// 2 (5000), 1 (1000), else 0; 0 when the whole part is 0.
int roundLevel(double absoluteAmount);

// Weekday of a date text "YYYY-MM-DD" (optionally followed by a blank or "T" and a time): 0 Sunday
// to 6 Saturday; -1 when the text cannot be read as a date.
int weekdayOf(std::string_view dateText);

// The active search terms and what went wrong while loading them (messages for the user). The run
// keeps its own copy; a worker does not write CAMTMT940::sZoektermen, which the GUI thread owns.
struct TermLoad {
    std::vector<std::string> terms;
    std::vector<std::string> notices;
};
// Loads the active search terms (distinct terms of the groups switched "aan", ascending) from the
// general database; notices "Kan geen verbinding maken met de database." or "Fout bij ophalen van
// zoektermen: " and the database's message. Replaceable for tests and by the search-term module.
using TermLoader = std::function<TermLoad()>;
TermLoad loadActiveSearchTerms();
void setTermLoader(TermLoader loader);  // an empty loader restores loadActiveSearchTerms

// How a run ended.
enum class RunEnd { Finished, Cancelled, Failed };

struct RunReport {
    RunEnd end = RunEnd::Failed;
    // Messages for the user, in order (search-term loading, the failure of the run).
    std::vector<std::string> messages;
    std::int64_t classified = 0;  // rows written (a finished run)
};

// The fixed texts of the run.
inline constexpr const char* kNoConnection = "Database connectie mislukt.";
inline constexpr const char* kTaskDescription = "Risicoclassificatie berekenen";

// The statement that creates the risk table.
inline constexpr const char* kCreateRiskTable =
    "CREATE TABLE IF NOT EXISTS RisicoclassificatieKV (trRowID INTEGER, Amt REAL, z2_abs REAL, roundScore INTEGER, "
    "flag_Z2 INTEGER, flag_Round INTEGER, flag_words INTEGER, Words TEXT, flag_weekend INTEGER, flag_holiday INTEGER, "
    "flag_amnt INTEGER, flag_rare_party INTEGER, flag_foreign_iban INTEGER, flag_currency INTEGER, flag_batch INTEGER, "
    "flag_missing_party INTEGER, RiskScore INTEGER, UNIQUE(trRowID))";

// Amount statistics of one group of like transactions (account, side, bank transaction code):
// the number of known amounts and the mean and population standard deviation of their absolute
// values (the mean of the squares minus the square of the mean, its root when above 0, else 0).
struct GroupStats {
    std::int64_t n = 0;
    double mean = 0;
    double std = 0;
};

// What the tests look up, gathered in one scan of Transactions before the classification pass.
struct DataSetFacts {
    // Key: StmtIBAN, CdtDbtInd, DomnCd, FmlyCd, SubFmlyCd in lower case joined by "|"; rows whose
    // signed amount is NULL are left out.
    std::unordered_map<std::string, GroupStats> groups;
    // Key: PartyIBAN, or PartyNm when PartyIBAN is empty, in lower case; every row counts.
    std::unordered_map<std::string, std::int64_t> parties;
    std::int64_t withBookingDate = 0;  // rows whose BookgDt is not NULL
    // The holiday dates "YYYY-MM-DD" of the years present in the dates of the basis ("R", "V",
    // else both): the same dates as KVSfinRiskclassification::FeestdagenUitTransacties.
    std::unordered_set<std::string> holidayDates;
};
// Throws DbError when the scan fails (for example without a Transactions table).
DataSetFacts collectFacts(Db& db, const std::string& holidayBasis);

// The year that SQLite's strftime('%Y', text) gives for a text of the form of the holiday-year
// pattern ("20[0-3][0-9]-[0-1][0-9]-[0-3][0-9]"): the year, or 0 when the text is no date there
// (month 00 or 13-19, day 00 or 32-39). -1 when the text does not have the pattern's form.
int patternYear(std::string_view text);

// Time spent in each phase of the last run of this thread (for the benchmark).
struct PhaseTimes {
    double settingsAndTerms = 0, statistics = 0, classify = 0, commit = 0;
};
const PhaseTimes& lastPhaseTimes();

}  // namespace risk

namespace risk {

// The inputs of one run, copied before the worker starts, and where it publishes its progress.
struct RunSetup {
    std::string instructions;      // the risk instruction string
    std::filesystem::path dataDb;  // data.sqlite (never created by the run)
    // The number of transactions with a booking date (set once) and the number of the row being
    // classified, 1 for the first (after a finished run: the rows classified).
    std::atomic<std::int64_t>* total = nullptr;
    std::atomic<std::int64_t>* current = nullptr;
};

// The setup from the program's state: DECLenFUNCT::sSHARE, DECLenFUNCT::fappDATA / "data.sqlite",
// CAMTMT940::iBANKtotal and CAMTMT940::iBANKcurrent. Call on the thread that owns those slots.
RunSetup setupFromGlobals();

// Whether the risk classification has run on this data database (its risk table exists). A file
// that is missing or cannot be read has no risk scores.
bool scoresCalculated(const std::filesystem::path& dataDb);
// The menu path of the risk calculation ("Analyse › Risicoscore › Risicoscore berekenen"), from the
// captions the menu shows in the interface language.
std::string calculationMenuPath();
// What the user is told when risk scores are asked for before they were calculated: the menu path
// of the calculation, in the interface language.
std::string calculateFirstText();
// The notice after a finished calculation, with the number of transactions classified.
std::string calculationFinishedText(std::int64_t classified);

}  // namespace risk

// One risk classification run. Create one per run, call BuildRiskClassification once.
class KVSfinRiskclassification {
public:
    // The stop token is checked between rows and interrupts a running statement.
    explicit KVSfinRiskclassification(std::stop_token stop = {}) : stop_(std::move(stop)) {}

    // The run with risk::setupFromGlobals(). The Boolean is not used (the task worker passes false).
    risk::RunReport BuildRiskClassification(bool unused = false);
    // The run with the given inputs. Never throws.
    risk::RunReport run(const risk::RunSetup& setup);

    // The Dutch public holidays of every year present in the booking dates ("R"), the value dates
    // ("V") or both (any other text; trimmed, any case) of Transactions: (date "YYYY-MM-DD", name)
    // in the order of the years and of each year's holidays, one entry per date. A date counts
    // only when it is exactly "YYYY-MM-DD" with a year 2000-2039. Throws DbError when the year query
    // fails (for example without a Transactions table).
    static std::vector<std::pair<std::string, std::string>> FeestdagenUitTransacties(Db& db, const std::string& choice);

    // Journal types of a bookkeeping's table Dagboek (jrnID, jrnTp, companyIdent, fiscalYear) on the
    // connection given: the key of jrnID, companyIdent and fiscalYear (sKeycombination) to jrnTp
    // trimmed and in upper case; a later row replaces an earlier one with the same key. A failing
    // query (the data database has no Dagboek table) throws DbError to the caller.
    static std::unordered_map<std::string, std::string> GetDagboekTypeDict(Db& db);
    // The three texts in order, each trimmed of surrounding blanks and in lower case, joined by "|".
    static std::string sKeycombination(std::string_view a, std::string_view b, std::string_view c);

private:
    std::stop_token stop_;
};
