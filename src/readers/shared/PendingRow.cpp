/*
 * Makes the reading of one file all or nothing: readFileInTransaction lets a reader's body store
 * rows, then commits them, or rolls them back and restores the shared counters. The other
 * functions give readers strict parsing of dates and amounts, ASCII clean-up and blocks for the
 * error report. The counters, account list, stop request and done flag are globals in CAMTMT940,
 * so the mark must be taken before the body changes them.
 */
#include "readers/shared/PendingRow.h"

#include <cmath>
#include <optional>
#include <stdexcept>

#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "core/RunStop.h"
#include "core/Text.h"
#include "core/TextToolkit.h"

namespace pendingrow {

const char* const kReportRule = "------------------------------------------------------------------------------";

BatchMark BatchMark::take() {
    BatchMark m;
    m.ntry = CAMTMT940::iNTRYcount.load();
    m.detail = CAMTMT940::iDETAILcount.load();
    m.accounts = CAMTMT940::sIBANread.get();
    return m;
}

void BatchMark::restore() const {
    CAMTMT940::iDETAILcount = detail;
    // Entry numbers already handed out stay used: the next file simply continues after them.
    if (CAMTMT940::sIBANread.size() != accounts.size()) {
        // addAccount only adds to the list, so a differing size shows that the dropped file
        // brought new accounts. The list is then rebuilt from the copy, in its old order.
        CAMTMT940::sIBANread.clear();
        for (const auto& a : accounts) CAMTMT940::sIBANread.push_back(a);
    }
}

void addAccount(const std::string& account) { CAMTMT940::sIBANread.addUnique(account); }

// Dropped bytes leave no blank behind, so the text can become shorter and positions shift: a
// two-byte "é" disappears entirely. Use asciiLine where columns matter.
std::string cleanAscii(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text)
        if (c == 9 || c == 10 || c == 13 || (c >= 32 && c <= 127)) out.push_back(static_cast<char>(c));
    return out;
}

std::string asciiLine(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    std::size_t i = 0;
    while (i < line.size()) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < 0x80) {
            // LF and CR become blanks here too, unlike in cleanAscii.
            out.push_back(c < 32 && c != 9 ? ' ' : static_cast<char>(c));
            ++i;
            continue;
        }
        // One UTF-8 character, else a Latin-1 byte.
        unsigned cp = 0;
        std::size_t len = 0;
        // The bytes C3 A9 are read as one "é" and advance i by 2. A lone E9 is no valid UTF-8, so
        // it is taken as the Latin-1 "é" and advances i by 1; both add one character.
        if (texttool::utf8At(line, i, cp, len)) {
            out.push_back(texttool::latin1ToAscii(cp, texttool::Latin1Ascii::Full));
            i += len;
        } else {
            out.push_back(texttool::latin1ToAscii(c, texttool::Latin1Ascii::Full));
            ++i;
        }
    }
    return out;
}

bool isCalendarDate(std::string_view d) {
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
    // Each character's digit value; one that is no digit gives a value above 9.
    const auto digit = [d](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(d[i])) - '0'; };
    const unsigned y0 = digit(0), y1 = digit(1), y2 = digit(2), y3 = digit(3);
    const unsigned m0 = digit(5), m1 = digit(6), d0 = digit(8), d1 = digit(9);
    if (y0 > 9 || y1 > 9 || y2 > 9 || y3 > 9 || m0 > 9 || m1 > 9 || d0 > 9 || d1 > 9) return false;
    const unsigned m = m0 * 10 + m1;
    const unsigned day = d0 * 10 + d1;
    if (m < 1 || m > 12 || day < 1) return false;
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Only a day beyond the table's length goes on from here, and of those only 29 February can
    // still be right, so the year is worked out for that day alone.
    if (day <= kDays[m - 1]) return true;
    if (m != 2 || day != 29) return false;
    const unsigned y = y0 * 1000 + y1 * 100 + y2 * 10 + y3;
    // 2000 is a leap year through the division by 400; 1900 divides by 100 but not by 400 and is
    // refused.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The day and fraction in the result are views into t, so the caller's text must outlive them.
std::optional<DateTime> readDateTime(std::string_view t) {
    if (t.size() < 19 || t[10] != 'T' || t[13] != ':' || t[16] != ':' || !isCalendarDate(t.substr(0, 10)))
        return std::nullopt;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Gives -1 when either character is no digit, which the range checks below refuse. The caller
    // must make sure that both positions exist.
    const auto two = [&](std::size_t i) -> int {
        return digit(t[i]) && digit(t[i + 1]) ? (t[i] - '0') * 10 + (t[i + 1] - '0') : -1;
    };
    const int h = two(11), m = two(14), s = two(17);
    if (h < 0 || h > 24 || m < 0 || m > 59 || s < 0 || s > 59) return std::nullopt;
    DateTime out;
    out.day = t.substr(0, 10);
    // "13:45:30" gives (13 * 60 + 45) * 60 + 30 = 49530, and "24:00:00" gives 86400.
    out.second = (h * 60 + m) * 60 + s;
    std::size_t i = 19;
    if (i < t.size() && t[i] == '.') {
        const std::size_t from = ++i;
        while (i < t.size() && digit(t[i])) ++i;
        // A point without digits after it is refused.
        if (i == from) return std::nullopt;
        out.fraction = t.substr(from, i - from);
    }
    // An empty fraction also gives npos, so a plain "24:00:00" passes.
    if (h == 24 && (m != 0 || s != 0 || out.fraction.find_first_not_of('0') != std::string_view::npos))
        return std::nullopt;
    const std::string_view zone = t.substr(i);
    if (zone == "Z") {
        out.zoneMinutes = 0;
    } else if (!zone.empty()) {
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') return std::nullopt;
        // The positions count from the start of t, not of zone; the size check above keeps them
        // inside the text.
        const int zh = two(i + 1), zm = two(i + 4);
        // The bound is on the total: "+14:00" is 840 minutes and passes, "+14:01" does not.
        if (zh < 0 || zm < 0 || zm > 59 || zh * 60 + zm > 14 * 60) return std::nullopt;
        // The sign covers hours and minutes together, so "-05:30" gives -330.
        out.zoneMinutes = (zone[0] == '-' ? -1 : 1) * (zh * 60 + zm);
    }
    return out;
}

std::optional<double> plainAmount(std::string_view text, bool signAllowed, bool commaAllowed) {
    const std::string v = trim(text);
    if (v.empty() || (!signAllowed && (v[0] == '-' || v[0] == '+'))) return std::nullopt;
    std::size_t digits = 0;
    for (char c : v)
        if (c >= '0' && c <= '9') ++digits;
    // Leading zeros and decimals count towards the 18 digits as well.
    if (digits == 0 || digits > 18) return std::nullopt;
    // The whole text must be the number: with "." as decimal mark, or else with ",".
    texttool::NumberOptions options;
    options.skipLeadingBlanks = false;
    for (char mark : {'.', ','}) {
        if (mark == ',' && !commaAllowed) break;
        options.decimal = mark;
        const texttool::NumberAtStart n = texttool::numberAtStart(v, options);
        // A number that ends before the text does is refused. "12,50" fails with the point as mark
        // and passes with the comma as 12.5, whereas "1,000.50" fails with both.
        if (n.found && n.length == v.size() && std::isfinite(n.value)) return n.value;
    }
    return std::nullopt;
}

void reportFileProblem(const std::filesystem::path& file, const std::vector<std::string>& lines) {
    ErrorModule::bIsError = true;
    ErrorModule::AddERRORrow("READ, BANKTYPE : " + CAMTMT940::sBANKtype.get());
    ErrorModule::AddERRORrow("");
    ErrorModule::AddERRORrow("Bestandnaam / filename  : " + file.filename().string());
    for (const auto& l : lines) ErrorModule::AddERRORrow(l);
    ErrorModule::AddERRORrow("");
    ErrorModule::AddERRORrow(kReportRule);
}

std::string nothingKeptText(const std::string& fileName, const std::string& reason) {
    return tekst(TextId::StoringFile1Failed,
                 "Fout bij het opslaan van bestand %1 in de database: %2. Van dit bestand is niets bewaard.",
                 {fileName, reason}) +
           " " + openDataUnchangedText();
}

std::string openDataUnchangedText() {
    return tekst(TextId::TheOpenDataSet, "De geopende gegevens zijn ongewijzigd.");
}

void stopWhenCancelled() {
    // RunCancelled does not derive from std::exception, so a reader's handler for that type lets
    // it through; a catch-all in the body would have to throw it on.
    if (CAMTMT940::bStopRequested()) throw RunCancelled{};
}

void readFileInTransaction(const std::filesystem::path& file, const std::filesystem::path& database,
                           std::string_view failureLabel, const std::function<FileOutcome(Db&)>& body) {
    try {
        Db db;
        try {
            db = Db(database.string(), std::string(), OpenMode::ReadWrite);
        } catch (const std::exception& e) {
            reportFileProblem(file, {tekst(TextId::TheDatabaseCannotBe,
                                           "De database kan niet worden geopend / the database cannot be "
                                           "opened : %1",
                                           {e.what()})});
            // This return skips the assignment at the end of the function, so the done flag is set
            // here as well.
            CAMTMT940::bBANKklaar = true;
            return;
        }
        const BatchMark mark = BatchMark::take();
        const std::string label(failureLabel);
        try {
            CAMTMT940::prepareImportConnection(db);
            // Held in an optional so that a rollback can be forced before the report is written.
            // It is declared inside the try block, so an exception destroys it before a handler
            // runs.
            std::optional<Transaction> transaction(std::in_place, db);
            FileOutcome outcome = body(db);
            if (outcome.keep) {
                transaction->commit();
                // Published after the commit, so the summaries cannot describe rows that a failed
                // commit threw away.
                if (outcome.tally) StoredRowFacts::publish(database, *outcome.tally);
            } else {
                transaction.reset();  // rolls back
                mark.restore();
            }
            // A file can be kept and still have lines to report, so this applies to both outcomes.
            if (!outcome.report.empty()) reportFileProblem(file, outcome.report);
        } catch (const RunCancelled&) {
            // The transaction has rolled back on the way out; the run ends without this file.
            mark.restore();
        } catch (const DbError& e) {
            // A row or the commit could not be stored (a full disk): the transaction has rolled back
            // on the way out, so nothing of the file is in the data set.
            mark.restore();
            reportFileProblem(file, {nothingKeptText(file.filename().string(), e.what())});
        } catch (const std::exception& e) {
            // The transaction has rolled back on the way out.
            mark.restore();
            reportFileProblem(file, {label + " : " + e.what()});
        } catch (...) {
            mark.restore();
            // The exception's type is unknown and gives no message, so the label stands alone.
            reportFileProblem(file, {label});
        }
        // The transaction's scope has ended by now, whichever way the body finished.
        db.close();
    } catch (...) {
        // Out of memory while reporting: the connection has closed and rolled back on the way out.
        Platform::logUnexpectedError("readFileInTransaction", "failure while reporting " + file.filename().string());
    }
    // Also reached after the outer handler, so a failed file still counts as done.
    CAMTMT940::bBANKklaar = true;
}

}  // namespace pendingrow
