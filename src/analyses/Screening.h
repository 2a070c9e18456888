#pragma once
// Search terms and sanctions screening, headless: the built-in search groups, the active term
// list, the search-term hit counts and details, the screening of counterparty names against the
// sanctions list and the details of one listed entity.
//
// The three scans run on a task worker. Each answers a ScanResult: finished (with its table),
// cancelled (no table) or failed (no table; the message says why). Messages that the user must see
// while the scan goes on (the term list could not be read) come back in `notices`, in order; the
// caller shows them on the GUI thread. A scan never touches a widget and never shows anything.
//
// Progress: a counter with its total and a status text (the term or the step being worked on),
// through the hooks of ScanControl (by default the counters CAMTMT940::iBANKcurrent / iBANKtotal).
// Cancellation: the scan checks ScanControl::stop at every pass of its loops.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "store/Dataset.h"

class Db;

namespace Dunmere {

enum class RunEnd { Finished, Cancelled, Failed };

struct ScanResult {
    RunEnd end = RunEnd::Failed;
    std::shared_ptr<Dataset> table;    // only when finished
    std::vector<std::string> notices;  // messages to show, in order (also after a finished run)
    std::string message;               // why it failed
};

struct ScanControl {
    std::stop_token stop;
    // The term or step being worked on (the task window's description line); may be empty.
    std::function<void(const std::string& text)> onStep;
    // Counter and total; when empty they go to CAMTMT940::iBANKcurrent / iBANKtotal.
    std::function<void(std::int64_t count, std::int64_t total)> onProgress;
    // The data database; empty: DECLenFUNCT::fappDATA / "data.sqlite".
    std::filesystem::path dataDb;
    // The main filter the scan reads under: DECLenFUNCT::sGetFilter(1) (" WHERE ..." or empty),
    // taken by the caller before the scan starts.
    std::string where;

    bool stopRequested() const { return stop.stop_requested(); }
    void setStatus(const std::string& text) const {
        if (onStep) onStep(text);
    }
    void progress(std::int64_t count, std::int64_t total) const;
    std::filesystem::path dataPath() const;
};

// What a scan answers when there is no data database yet (nothing imported, or the data set was
// deleted): that bank files must be imported first, in the interface language.
std::string noBankFilesYetText();

// ------------------------------------------------------------------ search terms

// The active terms of the general database (DECLenFUNCT::DBfolderALG with DECLenFUNCT::sALGkey):
// the distinct terms of the groups switched on ("aan"), in byte order. Also stored in
// CAMTMT940::sZoektermen when `store` is true (only from the GUI thread or before workers start).
// Problems come back as notices ("Kan geen verbinding maken met de database.", "Fout bij ophalen van
// zoektermen: ..."); the list then holds what could be read.
struct TermList {
    std::vector<std::string> terms;
    std::vector<std::string> notices;
};
TermList LaadZoektermenFraude(bool store = false);

// How a term is looked for in a text (the counts, the details and their literal forms alike). A term
// and a text that are both plain (one byte per character as the database's LENGTH counts them, as
// ASCII is, and no control character but tab and the line ends) compare as the database's LIKE
// '%term%' compares them: ASCII letters without regard to case, "%" any run of characters, "_" one
// character. When either of them holds any other character, their search forms are compared instead
// (searchTermForm): folded (core/UnicodeText.h: in the order displayed, NFKC, hidden characters,
// hidden controls and accents removed, white space one blank, capitals) and put in their confusable
// skeleton (UTS #39), so that a zero-width space, a soft hyphen, a no-break space, a control
// character such as U+0001, a Cyrillic А, a full-width letter, a small capital or an accent written
// either way, in the term or in the text, hides no hit; the "%" and "_" of the term keep their
// meaning (searchTermPattern). "Café" finds "café", "CAFÉ", "cafe" with a combining accent and
// "Cafe"; "fraude" finds "FRАUDE" with a Cyrillic А and "fr\x01aude"; plain "IO" does not find plain
// "10" (the skeleton, which would make them one, is only asked for text that is not plain).
bool plainSearchText(std::string_view text);
// The SQL condition that the text of the SQL expression `value` is plain as plainSearchText tells
// (by the function of giveSearchFunctions).
std::string plainSearchTextCondition(const std::string& value);
// The search form: foldTextKeepingEdges, then the skeleton in capitals. A scan folds a text once for
// all terms (the fast forms once per row, the literal forms once per distinct text), and only where
// a term or the text is not plain.
std::string searchTermForm(std::string_view text);
// The LIKE pattern, escape character "\", that a text's search form is tested with: "%", the pieces
// of the term between its "%" and "_" each in its search form (with "%", "_" and "\" escaped), its
// wildcards as they are, "%".
std::string searchTermPattern(std::string_view term);
// The name of the SQL function searchTermForm is given as on a connection whose statements look for a
// term (giveSearchFunctions): the literal forms and the drill-down to the transactions of one term.
inline constexpr const char* kSearchFormFunction = "kv_search_form";
// Gives the connection kSearchFormFunction and the test plainSearchTextCondition asks for.
void giveSearchFunctions(Db& db);
// The SQL condition that `column` holds a term as described above: `term` and `pattern` are SQL
// expressions (parameters) of the term and its searchTermPattern, `form` one of the column's search
// form (the function of the column, or a look-up of it in a table of folded texts), asked only when
// the term or the column's text is not plain. Every name in it is the caller's own.
std::string searchTermCondition(const std::string& column, const std::string& term, const std::string& pattern,
                                const std::string& form);

// Hit counts (task 90): Zoekterm, CountInUstrd, CountInAddtlNtryInf; one row per term with a hit,
// in term order. Transactions (the rows of the main filter in ScanControl::where) is read once for all terms.
ScanResult DSzoektermenFIN(const ScanControl& control = {});
// The counts for a given term list on an open data database (the scan's core; also for tests).
std::shared_ptr<Dataset> searchTermCounts(Db& data, const std::vector<std::string>& terms, const ScanControl& control);

// Details (task 92): Zoekterm, MatchIn, StmtIBAN, BookgDt, ValDt, Amount, StmtCcy, Ustrd, RmtInfRef,
// PartyNm, PartyIBAN, AddtlNtryInf; row tag = transaction rowid; by term (byte order), then booking
// date, then rowid. Transactions (under ScanControl::where) is read once; any number of terms. The
// table is a list read by page (store/PagedRows.h): per hit only the rowid, with the term and where it
// matched held beside it; the other cells are read from the data file (data.path()) by page.
ScanResult DSzoektermdetailsFIN(const ScanControl& control = {});
std::shared_ptr<Dataset> searchTermDetails(Db& data, const std::vector<std::string>& terms, const ScanControl& control);

// Headings of the two tables (the table for an empty list, and for failures before any row).
std::shared_ptr<Dataset> emptyCountTable();
std::shared_ptr<Dataset> emptyDetailTable();

// ------------------------------------------------------------------ sanctions

// The normal form on which names are matched: upper case, trimmed, the nine punctuation marks
// . , - _ / ' " ( ) made blanks, the legal-form words B V, BV, LTD, LIMITED, GMBH, SA, LLC, INC
// removed when they stand alone, blanks collapsed, trimmed. "Acme B.V." gives "ACME".
std::string NormalizeSanctionName(const std::string& name);

// The form on which the screening compares a counterparty name with a listed one (both sides alike):
// the text folded (core/UnicodeText.h: in its displayed order, NFKC, hidden characters, hidden
// controls and accents removed, white space folded, capitals), NormalizeSanctionName, then its
// confusable skeleton (UTS #39) in capitals. "NATIONAL BANK OF CUBA" with a zero-width space, a
// control character such as U+0001, a Cyrillic А, a soft hyphen, full-width letters, small capitals
// or reversed under a right-to-left override has the form of the name itself.
std::string SanctionMatchForm(const std::string& name);

// The explanation a hit is stored with: exact or containing, and whether the counterparty name holds
// hidden characters, hidden controls or text-direction characters (unicodetext::hasHidden: the
// auditor is told to look at the name itself).
const std::string& sanctionExplanation(bool exact, bool hiddenInName);

// Upper case of a UTF-8 text: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters; other
// characters (and invalid bytes) unchanged.
std::string upperCaseUtf8(const std::string& text);

// The sanctions list that DSSanctionPartyHits and DSGetSanctionDetails read:
// Platform::resourcesFolder() / "sanctions.db".
std::string sanctionsDbPath();

// The date of the sanctions list (its FileGenerationDate, "YYYY-MM-DD"); empty when the list is
// missing, cannot be read or names no date.
std::string sanctionsListDate();
// Whether a list of `listDate` is more than a year older than `today` (both "YYYY-MM-DD"); a date
// that cannot be read counts as old.
bool sanctionsListIsOld(const std::string& listDate, const std::string& today);

// Screening (task 91): the counterparty names of the transactions under ScanControl::where.
// Replaces SanctionPartyHits in the data database and answers PartyNm,
// Hits count, SanctionNm, ProgramNm, MatchType, Score, Uitleg with the entity id as row tag.
// Fails ("Kan data.sqlite niet openen: ", "sanctions.db niet gevonden in Resources.",
// "Sanctieanalyse mislukt: " + reason) when the list cannot be read: never "no hits" for a list
// that was not read.
ScanResult DSSanctionPartyHits(const ScanControl& control = {});

// The hit table's schema and the result query (shared with the reference form).
extern const char* const kCreateSanctionPartyHits;
extern const char* const kSelectSanctionHits;
// Turns the rows of kSelectSanctionHits into the result table.
std::shared_ptr<Dataset> readSanctionHits(Db& data, const ScanControl& control);
// The hit table as the user reads it: the heading "Uitleg" and the explanations written in the
// interface language. The table as the scan answers it (and as the cache keeps it) holds the words
// the hits were stored with, so that a cached table is shown in the language of the moment.
void showSanctionHitsInLanguage(Dataset& table);

// The record of one listed entity: Onderdeel / Waarde rows (entity fields, aliases, addresses,
// identifications). Nothing (null table, empty message) when the data database or sanctions.db is
// missing; a null table with "Details ophalen mislukt: ..." when the list cannot be read.
struct DetailsResult {
    std::shared_ptr<Dataset> table;
    std::string message;
};
DetailsResult DSGetSanctionDetails(const std::string& entityId);

// Address and identification lines of the entity details.
std::string sanctionAddressLine(const std::string& street, const std::string& city, const std::string& zip,
                                const std::string& region, const std::string& countryIso2,
                                const std::string& countryDescription);
std::string sanctionIdentificationLine(const std::string& number, const std::string& typeDescription,
                                       const std::string& countryIso2, const std::string& validFrom,
                                       const std::string& validTo);

}  // namespace Dunmere

namespace DECLenFUNCT {

// The two built-in search groups and their terms, in insertion order.
struct BuiltInGroup {
    const char* name;
    std::vector<const char*> terms;
};
const std::vector<BuiltInGroup>& builtInSearchGroups();
bool isBuiltInSearchGroup(const std::string& name);

// Makes sure both built-in groups and all their terms are in the general database (see
// builtInSearchGroups). Answers the messages to show, in order (none when all went well).
std::vector<std::string> SyncZoekgroepen();

}  // namespace DECLenFUNCT
