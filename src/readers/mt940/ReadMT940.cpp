// The MT940/MT942 reader: one statement file into the tables Transactions and Balansen.
//
// The file's kept lines (lines that are not blank, converted to ASCII) are counted first and then
// handed out in order as the reader reaches them (readers/mt940/MT940Lines.h). One main loop walks the
// kept lines with a parser phase:
//   1 waits for the account line ":25:", 2 for the statement number ":28:"/":28C:",
//   3 for the opening balance ":60F:"/":60M:" (MT942: the floor limit ":34F:"),
//   4 reads the entries (":61:" with its supplementary line and ":86:" information lines),
//   5 takes the closing line (":62F:"/":62M:"; MT942: ":90D:"/":90C:") and goes back to 1.
// A statement whose account line is missing is opened by its number, opening balance or first entry
// and read without an account; an entry after the closing line belongs to the statement just
// closed. Both are stored and reported. A value that is no value of the format (an amount with a
// third decimal or a letter, a missing debit/credit mark, a date that is not digits) is reported
// with its line as an editor numbers it, and the row stored without it, never with something else.
// An entry may end the file (its information the file's last line): it is stored, and a missing
// closing line reported. When a statement ends, what was stored of it is compared with its totals
// (opening balance plus entries against the closing balance; MT942: the count and sum of each side
// against ":90D:"/":90C:"), and a difference reported (readers/shared/StatementCheck.h). Every balance line
// goes to the same check: its currency against the statement's (":64:"/":65:" after the closing line
// as well), one without a currency reported as unreadable, and a page's opening ":60M:" against the
// closing ":62M:" of the account's page before it. Every row the
// storing thread stores passes the row check (readers/shared/RowCheck.h); what a row lacks is told in its
// place among the warnings, as the notes are.
// The dialect recognition looks at the first two kept lines: a file of one kept line fails with an
// error text naming the line.
//
// The reader is one class, mt940::Reader (readers/mt940/MT940Reader.h), with a file per concern: the
// statement walk (MT940Walk.cpp), the entry and its row (MT940Entry.cpp), the statement's figures and
// its check (MT940Figures.cpp), and here the hand-over to the storing thread and the file's frame.
// The storing thread is mt940::RowStore (readers/mt940/MT940Store.h), fed with the batches of
// readers/mt940/MT940Batch.h; it stores every row and passes it through the row check.

#include "readers/mt940/ReadMT940.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "core/Db.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "readers/mt940/MT940Reader.h"
#include "readers/shared/PendingRow.h"
#include "store/DataDb.h"
#include "store/StoredRowFacts.h"

using namespace mt940;

// ------------------------------------------------------------------------------ conversions

namespace {

// The whole number at the start of a text (optional sign), 0 when there is none.
long long leadingNumber(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    long long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000000000LL) v = v * 10 + (s[i++] - '0');
    return negative ? -v : v;
}

std::string fourDigits(long long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04lld", v);
    return buf;
}

}  // namespace

bool convDatumInto(std::string_view date, std::string_view reference, char (&out)[10]) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // "YYYY-MM-DD" from the year's four characters and the four of month and day.
    const auto put = [&out](const char* year, const char* monthDay) {
        std::memcpy(out, year, 4);
        out[4] = '-';
        out[5] = monthDay[0];
        out[6] = monthDay[1];
        out[7] = '-';
        out[8] = monthDay[2];
        out[9] = monthDay[3];
    };
    if (date.size() == 6) {
        const char year[4] = {'2', '0', date[0], date[1]};
        put(year, date.data() + 2);
        return true;
    }
    if (date.size() != 4 || reference.size() < 7 || !digit(reference[0]) || !digit(reference[1]) ||
        !digit(reference[2]) || !digit(reference[3]))
        return false;
    int year =
        (reference[0] - '0') * 1000 + (reference[1] - '0') * 100 + (reference[2] - '0') * 10 + (reference[3] - '0');
    // Across the turn of the year; a year that would leave four digits takes the general way.
    const auto is = [](std::string_view s, std::size_t at, char tens, char units) {
        return s[at] == tens && s[at + 1] == units;
    };
    if (is(reference, 5, '0', '1') && is(date, 0, '1', '2')) --year;
    if (is(reference, 5, '1', '2') && is(date, 0, '0', '1')) ++year;
    if (year < 0 || year > 9999) return false;
    const char digits[4] = {static_cast<char>('0' + year / 1000), static_cast<char>('0' + year / 100 % 10),
                            static_cast<char>('0' + year / 10 % 10), static_cast<char>('0' + year % 10)};
    put(digits, date.data());
    return true;
}

std::string sConvDatumMT940(std::string_view date, std::string_view reference) {
    char fixed[10];
    if (convDatumInto(date, reference, fixed)) return std::string(fixed, sizeof fixed);
    std::string year(reference.substr(0, 4));
    const std::string_view month = date.substr(0, 2);
    const std::string_view day = date.size() >= 2 ? date.substr(date.size() - 2) : date;
    const std::string_view refMonth = mid(reference, 6, 2);
    if (refMonth == "01" && month == "12") year = fourDigits(leadingNumber(year) - 1);
    if (refMonth == "12" && month == "01") year = fourDigits(leadingNumber(year) + 1);
    std::string out;
    out.reserve(year.size() + 6);
    out += year;
    out += '-';
    out += month;
    out += '-';
    out += day;
    return out;
}

std::string sConvAmntMT940(std::string_view s) {
    // Worked on the digits themselves, so the result is exact and no locale is involved.
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    std::size_t wholeBegin = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    const std::size_t wholeEnd = i;
    // The decimal mark: a point, or the text's first comma (no comma can come before this place).
    std::string_view fraction;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        const std::size_t begin = ++i;
        while (i < s.size() && isDigit(s[i])) ++i;
        fraction = s.substr(begin, i - begin);
    }
    if (wholeBegin == wholeEnd && fraction.empty()) return "0.00";
    while (wholeBegin < wholeEnd && s[wholeBegin] == '0') ++wholeBegin;

    std::string out;
    out.reserve(wholeEnd - wholeBegin + 5);
    if (negative) out += '-';
    const std::size_t first = out.size();  // the first digit
    if (wholeBegin == wholeEnd)
        out += '0';
    else
        out.append(s.substr(wholeBegin, wholeEnd - wholeBegin));
    out += '.';
    out += fraction.size() > 0 ? fraction[0] : '0';
    out += fraction.size() > 1 ? fraction[1] : '0';
    // Hundredths rounded half away from zero on the third decimal.
    if (fraction.size() > 2 && fraction[2] >= '5') {
        std::size_t k = out.size();
        while (true) {
            if (k == first) {
                out.insert(first, 1, '1');
                break;
            }
            --k;
            if (out[k] == '.') continue;
            if (out[k] != '9') {
                ++out[k];
                break;
            }
            out[k] = '0';
        }
    }
    if (negative && out == "-0.00") return "0.00";  // zero has no sign
    return out;
}

// ------------------------------------------------------------------------------------ reader
namespace mt940 {

// Appends an error text of a file to the batch's error text.
void appendError(const std::string& text) {
    std::string all = CAMTMT940::sERROR.get();
    if (!all.empty()) all += mt940MessageSeparator();
    all += text;
    CAMTMT940::sERROR.set(std::move(all));
}

// Hands the batch being filled to the storing thread; a failure of that thread ends the file.
void Reader::handOver() {
    std::string message;
    const bool ok = pipe_->handOver(message);
    drain();
    if (!ok) throw StoreFailed{};
}

void Reader::storeBalance(std::string_view tp, std::string_view amt, std::string_view ccy, std::string_view sign,
                          std::string_view dt) {
    PackedBytes& out = pipe_->filling().bytes;
    const std::size_t start = out.size();
    try {
        out.begin();
        out.byte(kBalRecord);
        out.number(editorLine(iRegel_));
        for (const std::string_view v : {std::string_view(sStmtIBAN_), tp, amt, ccy, sign, dt,
                                         std::string_view(sStmtId_), std::string_view(sStmtId_),
                                         std::string_view(fileName_)})
            out.text(v);
    } catch (...) {
        out.truncate(start);  // no record half written
        throw;
    }
}

// A warning, or an account read, in its place among the rows.
void Reader::note(std::string text, bool account) {
    Batch& batch = pipe_->filling();
    batch.bytes.begin();
    batch.notes.push_back(Note{account, std::move(text)});
    batch.bytes.byte(kNoteRecord);
}

// Hands the last rows to the storing thread and waits until they are stored; false when a row
// could not be stored (what came before it has then reached the report).
bool Reader::flush() {
    std::string message;
    const bool ok = pipe_->handOver(message) && pipe_->waitIdle(message);
    drain();
    if (!ok) storeMessage_ = message;
    return ok;
}

// flush(), reporting a row that could not be stored; then the rows the row check did not tell one
// by one.
void Reader::finish() {
    if (!flush()) reportStoreFailure();
    std::string message;
    pipe_->waitIdle(message);  // the storing thread has let go of the row check
    for (std::string& w : store_.rowCheck().finish()) appendError(w);
    for (std::string& w : cuts_.finish()) appendError(w);
}

// Takes what the storing thread passed on: the notes of the rows stored, in order, and their count.
void Reader::drain() {
    std::vector<Note> notes;
    std::int64_t stored = 0;
    pipe_->locked([&] { store_.passOn(notes, stored, storeLine_, storeEntryNumber_); });
    CAMTMT940::iDETAILcount += stored;
    stored_ += stored;
    for (Note& n : notes) {
        if (n.account)
            CAMTMT940::sIBANread.addUnique(n.text);
        else
            appendError(n.text);
    }
}

void Reader::reportStoreFailure() {
    // The entries read after the one that could not be stored were never part of the file's rows.
    if (storeEntryNumber_ < CAMTMT940::iNTRYcount) {
        const std::int64_t unread = CAMTMT940::iNTRYcount - storeEntryNumber_;
        CAMTMT940::iNTRYcount -= unread;
        CAMTMT940::iBANKcurrent -= unread;
    }
    reportStoreFailure(storeLine_, storeMessage_);
}

// A row that could not be stored is told once the file's transaction has ended: whether the
// rows before it were kept depends on its commit (a full disk takes the whole file back).
void Reader::reportStoreFailure(std::int64_t line, const std::string& what) {
    if (!storeFailure_) storeFailure_ = StoreFailure{line, what};
}

// Tells the row that could not be stored, if any: kept true when the file's transaction was
// committed (the rows before it are in the data set), false when nothing of the file was kept.
// Answers whether there was one.
bool Reader::reportStoredOrLost(bool kept) {
    if (!storeFailure_) return false;
    if (kept)
        appendError(tekst(TextId::ErrorWhileStoringFile,
                          "Fout bij het opslaan van bestand %1 in de database (regel %2): %3. De eerder ingelezen "
                          "regels van dit bestand zijn bewaard.",
                          {fileName_, std::to_string(storeFailure_->line), storeFailure_->what}));
    else
        appendError(pendingrow::nothingKeptText(fileName_, storeFailure_->what));
    storeFailure_.reset();
    return true;
}

}  // namespace mt940

// ------------------------------------------------------------------------------------ the file

namespace {

// One file, start to commit. The done flag is set by the caller.
void readMt940File(const std::filesystem::path& fFile, const std::filesystem::path& fDatabase, bool bMT942) {
    const std::string fileName = fFile.filename().string();
    Db db;
    std::optional<Transaction> transaction;
    try {
        // The storing thread sets the reader's pace: its page writes go to the system on a thread
        // of their own.
        db = Db(fDatabase.string(), "", OpenMode::ReadWrite, TempData::InMemory, Writes::Behind);
        CAMTMT940::prepareImportConnection(db);
        transaction.emplace(db);
    } catch (const std::exception& e) {
        appendError(tekst(TextId::TheDatabase1Cannot, "De database %1 kan niet worden geopend voor bestand %2: %3",
                          {fDatabase.string(), fileName, e.what()}));
        return;
    }

    FileLines lines;
    std::string reason;
    bool readOk = false;
    try {
        // The lines are counted while the reader already reads them.
        readOk = lines.open(fFile, reason, FileLines::Counting::Alongside);
    } catch (const std::exception& e) {
        reason = e.what();
    }
    if (!readOk) {
        appendError(
            tekst(TextId::TheFile1Cannot, "Het bestand %1 kan niet worden geopend of gelezen: %2", {fileName, reason}));
        return;  // the transaction rolls back
    }
    CAMTMT940::sBANKstatus.set("START");

    Reader reader(fFile, bMT942);
    try {
        reader.run(db, lines);
    } catch (const ReadFailure& e) {
        // The file could not be read to its end: nothing of it is kept.
        transaction.reset();  // rolls back
        CAMTMT940::iDETAILcount -= reader.stored();
        appendError(tekst(TextId::TheFile1Cannot, "Het bestand %1 kan niet worden geopend of gelezen: %2",
                          {fileName, e.what()}));
        return;
    }

    try {
        transaction->commit();
        if (const auto tally = reader.tally())
            StoredRowFacts::publish(fDatabase, *tally);
        else
            StoredRowFacts::forget();
        reader.reportStoredOrLost(true);
    } catch (const std::exception& e) {
        // Nothing of the file is kept (a full disk may already have taken the transaction back): a
        // row that could not be stored is the one reason told.
        StoredRowFacts::forget();
        transaction.reset();  // rolls back
        CAMTMT940::iDETAILcount -= reader.stored();
        // The commit refused (a full disk at the last pages): the sentence every reader tells when
        // nothing of a file was kept.
        if (!reader.reportStoredOrLost(false)) appendError(pendingrow::nothingKeptText(fileName, e.what()));
    }
}

}  // namespace

RunReport ReadMT940(const std::filesystem::path& fFile, const std::filesystem::path& fDatabase, bool bMT942) {
    const ReportScope scope;
    try {
        readMt940File(fFile, fDatabase, bMT942);
    } catch (const std::exception& e) {
        // Out of memory or the like: the open transaction is rolled back when its connection closes.
        try {
            appendError(tekst(TextId::TheFile1Cannot, "Het bestand %1 kan niet worden geopend of gelezen: %2",
                              {fFile.filename().string(), e.what()}));
        } catch (...) {
            Platform::logUnexpectedError("ReadMT940", e.what());
        }
    } catch (...) {
        Platform::logUnexpectedError("ReadMT940", "unknown error");
    }
    CAMTMT940::bBANKklaar = true;
    return scope.finish();
}
