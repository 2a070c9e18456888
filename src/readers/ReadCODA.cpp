// Belgian CODA 2 import: fixed-width records of 128 characters. Opening (record 1) and closing
// (record 8) balances become Balansen rows; every movement (record 21 with its continuations 22 and 23
// and the information records 31 after it) becomes one Transactions row.
#include "readers/ReadCODA.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/Language.h"
#include "core/Text.h"
#include "core/TextToolkit.h"
#include "readers/CamtRow.h"

using camtrow::bal;
using camtrow::tx;

namespace {

constexpr std::size_t kRecordLength = 128;

// Byte offset of the character at 1-based position pos of a UTF-8 line; the line's size when it
// has fewer characters.
std::size_t byteOfChar(const std::string& line, std::size_t pos) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;  // continuation byte
        if (++chars == pos) return i;
    }
    return line.size();
}

std::size_t charCount(const std::string& line) {
    std::size_t n = 0;
    for (char c : line) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Characters at 1-based positions from..to of the line (positions count characters, not bytes);
// shorter when the line ends sooner.
std::string raw(const std::string& line, std::size_t from, std::size_t to) {
    if (from == 0 || to < from) return std::string();
    const std::size_t begin = byteOfChar(line, from);
    if (begin >= line.size()) return std::string();
    const std::size_t end = byteOfChar(line, to + 1);
    return line.substr(begin, end - begin);
}

// The file's records as UTF-8 lines. Banks deliver CODA either as UTF-8 or in a one-byte code page
// (Latin-1 or Windows-1252, which agree on every letter): a file that is valid UTF-8 as a whole is
// read as UTF-8, any other as Windows-1252, so accented names (é, ü, ß) are kept. A byte-order mark
// is skipped; control characters other than TAB become blanks, so every field keeps its position.
std::vector<std::string> codaLines(const std::filesystem::path& file) {
    const std::string data = camtrow::readWholeFile(file);
    const std::string_view rest = texttool::withoutByteOrderMark(data);
    const bool utf8 = texttool::isValidUtf8(rest);
    std::vector<std::string> lines;
    for (std::string_view bytes : texttool::splitLines(rest)) {
        std::string line = utf8 ? std::string(bytes) : texttool::windows1252ToUtf8(bytes);
        for (char& c : line)
            if (static_cast<unsigned char>(c) < 32 && c != '\t') c = ' ';
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string text(const std::string& line, std::size_t from, std::size_t to) { return trim(raw(line, from, to)); }

// DDMMYY as "20YY-MM-DD"; built from the characters present.
std::string date(const std::string& line, std::size_t from) {
    std::string d = raw(line, from, from + 5);
    std::string dd = d.substr(0, std::min<std::size_t>(2, d.size()));
    std::string mm = d.size() > 2 ? d.substr(2, std::min<std::size_t>(2, d.size() - 2)) : std::string();
    std::string yy = d.size() > 4 ? d.substr(4) : std::string();
    return "20" + yy + "-" + mm + "-" + dd;
}

// Fifteen digits in thousandths as an amount with two decimals, rounded half away from zero.
std::string amount(const std::string& line, std::size_t from) {
    std::string digits = raw(line, from, from + 14);
    std::int64_t thousandths = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') break;
        thousandths = thousandths * 10 + (c - '0');
    }
    std::int64_t cents = (thousandths + 5) / 10;
    std::string frac = std::to_string(cents % 100);
    if (frac.size() < 2) frac = "0" + frac;
    return std::to_string(cents / 100) + "." + frac;
}

std::string sign(const std::string& line, std::size_t pos) { return raw(line, pos, pos) == "0" ? "CRDT" : "DBIT"; }

// A line of blanks only (such as a blank line at the end of the file) holds no record.
bool isBlankLine(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

std::string removeAll(std::string s, const std::string& what) {
    if (what.empty()) return s;
    return replaceAll(std::move(s), what, "");
}

struct Context {
    std::string creationDate;
    std::string bic;
    std::string statement;
    std::string account;
    std::string currency;
    std::string holder;
};

class CodaReader {
public:
    CodaReader(Db& db, std::string fileName)
        : db_(db),
          txWriter_(camtrow::transactionsWriter(db)),
          balWriter_(camtrow::balansenWriter(db)),
          fileName_(std::move(fileName)) {}

    // True when the file's last record is a trailer record (9); a file without one was cut short.
    bool sawTrailer() const { return sawTrailer_; }

    void run(const std::vector<std::string>& lines) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            if (isBlankLine(line)) continue;
            sawTrailer_ = line[0] == '9';  // the trailer must be the file's last record
            switch (line[0]) {
                case '0':
                    flushMovement();
                    ctx_.creationDate = date(line, 6);
                    ctx_.bic = text(line, 61, 71);
                    break;
                case '1':
                    flushMovement();
                    openingBalance(line);
                    break;
                case '2':
                    flushMovement();
                    i = movement(lines, i);
                    break;
                case '3':
                    if (line.size() >= 2 && line[1] == '1') information(line);
                    break;
                case '8':
                    flushMovement();
                    closingBalance(line);
                    break;
                case '9': flushMovement(); break;
                default: break;
            }
        }
        flushMovement();
    }

private:
    void openingBalance(const std::string& line) {
        ctx_.statement = text(line, 3, 5);
        std::string accountText = text(line, 6, 42);
        std::string ccy = accountText.size() >= 3 ? accountText.substr(accountText.size() - 3) : accountText;
        ccy = trim(ccy);
        if (ccy.empty()) ccy = "EUR";
        ctx_.currency = ccy;
        ctx_.account = trim(removeAll(accountText, ccy));
        ctx_.holder = text(line, 65, 90);
        camtrow::addAccount(ctx_.account);
        storeBalance("PRCD", amount(line, 44), sign(line, 43), date(line, 59), raw(line, 126, 128));
    }

    void closingBalance(const std::string& line) {
        storeBalance("CLBD", amount(line, 43), sign(line, 42), date(line, 58), raw(line, 2, 4));
    }

    // A balance of the current account and statement; its sequence number is the one later movements
    // carry.
    void storeBalance(const char* type, const std::string& amt, const std::string& ind, const std::string& dt,
                      const std::string& sequence) {
        camtrow::BalRow b;
        b.set(bal("StmtIBAN"), ctx_.account);
        b.set(bal("Tp"), type);
        b.set(bal("Amt"), amt);
        b.set(bal("Ccy"), ctx_.currency);
        b.set(bal("CdtDbtInd"), ind);
        b.set(bal("Dt"), dt);
        b.set(bal("StmtId"), ctx_.statement);
        b.set(bal("StmtElctrncSeqNb"), sequence);
        b.set(bal("FileName"), fileName_);
        balWriter_.insert(b);
        lastSeq_ = sequence;
    }

    // Reads the movement at index i with its continuation records; answers the index of the last
    // line it took.
    std::size_t movement(const std::vector<std::string>& lines, std::size_t i) {
        const std::string& line = lines[i];
        CAMTMT940::iNTRYcount += 1;
        CAMTMT940::iBANKcurrent += 1;
        camtrow::TxRow r;
        r.setNumber(tx("NTRYcount"), CAMTMT940::iNTRYcount.load());
        r.set(tx("StmtId"), ctx_.statement);
        r.set(tx("Nm"), ctx_.holder);
        r.set(tx("StmtElctrncSeqNb"), lastSeq_ ? *lastSeq_ : std::string());
        r.set(tx("StmtIBAN"), ctx_.account);
        r.set(tx("StmtBIC"), ctx_.bic);
        r.set(tx("StmtCcy"), ctx_.currency);
        r.set(tx("StmtCreDtTm"), ctx_.creationDate);
        r.set(tx("FileName"), fileName_);
        r.set(tx("Details"), "false");
        std::string ind = sign(line, 32);
        r.set(tx("CdtDbtInd"), ind);
        r.set(tx("PartyType"), ind == "CRDT" ? "Dbtr" : "Cdtr");
        r.set(tx("Amt"), amount(line, 33));
        std::string booking = date(line, 116);
        r.set(tx("BookgDt"), booking);
        r.set(tx("ValDt"), raw(line, 48, 53) == "000000" ? booking : date(line, 48));
        std::string communication = text(line, 63, 115);

        auto startsWith2 = [&](std::size_t k, const char* two) {
            return k < lines.size() && lines[k].size() >= 2 && lines[k].compare(0, 2, two) == 0;
        };
        if (startsWith2(i + 1, "22")) {
            ++i;
            communication += text(lines[i], 11, 63);
            r.set(tx("PartyBIC"), text(lines[i], 99, 109));
        }
        if (startsWith2(i + 1, "23")) {
            ++i;
            communication += text(lines[i], 83, 125);
            r.set(tx("PartyIBAN"), trim(removeAll(raw(lines[i], 11, 47), ctx_.currency)));
            r.set(tx("PartyNm"), text(lines[i], 48, 82));
        }
        r.set(tx("Ustrd"), communication);
        pending_ = std::move(r);
        return i;
    }

    // A record 31 adds its communication to the movement before it; one without a movement is passed
    // over.
    void information(const std::string& line) {
        if (!pending_) return;
        std::string communication = raw(line, 40, 40) == "1" ? raw(line, 44, 112) : raw(line, 41, 112);
        pending_->set(tx("Ustrd"), trim(pending_->get(tx("Ustrd")) + " " + communication));
    }

    void flushMovement() {
        if (!pending_) return;
        txWriter_.insert(*pending_);
        CAMTMT940::iDETAILcount += 1;
        pending_.reset();
    }

    Db& db_;
    camtrow::TxWriter txWriter_;
    camtrow::BalWriter balWriter_;
    std::string fileName_;
    Context ctx_;
    std::optional<std::string> lastSeq_;
    std::optional<camtrow::TxRow> pending_;
    bool sawTrailer_ = false;
};

}  // namespace

RunReport ReadCODA(const std::filesystem::path& fFile, const std::filesystem::path& fDatabase) {
    const ReportScope scope;
    camtrow::readFileInTransaction(fFile, fDatabase, tekst(TextId::ErrorWhileReading, "Fout / error"), [&](Db& db) {
        CAMTMT940::sBANKstatus.set("START");
        const std::vector<std::string> lines = codaLines(fFile);
        std::size_t shortLines = 0;
        std::size_t firstShort = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!isBlankLine(lines[i]) && charCount(lines[i]) < kRecordLength && shortLines++ == 0) firstShort = i + 1;
        }
        CAMTMT940::iBANKtotal = static_cast<std::int64_t>(lines.size()) - 1;
        CAMTMT940::sBANKstatus.set("TRAN");

        CodaReader reader(db, fFile.filename().string());
        reader.run(lines);

        camtrow::FileOutcome outcome;
        if (shortLines > 0)
            outcome.report = {tekst(TextId::Text1LineSShorter,
                                    "%1 regel(s) korter dan 128 tekens, eerste: regel %2 / %1 line(s) "
                                    "shorter than 128 characters, first: line %2",
                                    {std::to_string(shortLines), std::to_string(firstShort)})};
        bool anyRecord = false;
        for (const auto& l : lines) anyRecord = anyRecord || !isBlankLine(l);
        if (anyRecord && !reader.sawTrailer())
            outcome.report.push_back(tekst(TextId::TheFileHasNo,
                                           "Het bestand heeft geen afsluitend record 9 en is mogelijk "
                                           "afgebroken; de ingelezen regels zijn bewaard / the file has "
                                           "no trailer record 9 and may be cut short; the rows read are "
                                           "kept"));
        return outcome;
    });
    return scope.finish();
}
