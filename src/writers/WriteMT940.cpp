// The MT940 writer: the data database as one statement file in the dialect of a bank profile
// (1 ING, 2 ABN AMRO plain information text, 6 ABN AMRO structured, 3 Rabobank, 5 SNS / ASN; a
// profile without an MT940 form writes as ING). The setting DAGAFSLUITINGAAN "true" writes one
// statement per imported statement, anything else one statement per account.
//
// Texts from the data never break the file's structure: control characters become blanks, and
// no line after a tag line begins with ":" or "-", so a text can neither start a field nor end a
// statement.
//
// An amount field holds 15 characters with its decimal comma: an amount that does not fit is never
// cut; the run stops with a report and writes no file.
//
// A date the format cannot hold (a year outside 2000-2099, a value date more than the turn of the
// year away from its booking date) is written in the format's form and told with the day it reads
// back as.
#include <string>

#include "core/Globals.h"
#include "core/NumberText.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "core/Utilities.h"
#include "readers/mt940/ReadMT940.h"
#include "store/Statements.h"
#include "writers/ExportKernel.h"
#include "writers/MT940Text.h"
#include "writers/Writers.h"

namespace mt940text {

using namespace exportkernel;

std::string flat(std::string_view s) {
    std::string out = cleanText(s);
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = ' ';
    }
    return out;
}

std::string commaAmount(double v) {
    std::string s = formatAmount(v, false);
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

std::string slashToStar(std::string s) {
    for (char& c : s)
        if (c == '/') c = '*';
    return s;
}

namespace {
bool startsField(const std::string& s, std::size_t at) { return at < s.size() && (s[at] == ':' || s[at] == '-'); }
// Byte offset of the character after the first n characters starting at byte from.
std::size_t advance(const std::string& s, std::size_t from, std::size_t n) {
    std::size_t i = from;
    while (n > 0 && i < s.size()) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        --n;
    }
    return i;
}
}  // namespace

std::vector<std::string> splitLines(std::string text, bool firstIsTag) {
    std::vector<std::string> lines;
    if (!firstIsTag && startsField(text, 0)) text.insert(0, " ");
    std::size_t from = 0;
    for (;;) {
        std::size_t end = advance(text, from, 65);
        if (end >= text.size()) {
            lines.push_back(text.substr(from));
            return lines;
        }
        // The next line must not begin with ":" or "-": cut earlier, or blank the character.
        std::size_t cut = end;
        while (cut > from && startsField(text, cut)) {
            std::size_t prev = cut - 1;
            while (prev > from && (static_cast<unsigned char>(text[prev]) & 0xC0) == 0x80) --prev;
            cut = prev;
        }
        if (cut <= from + (firstIsTag && from == 0 ? 4 : 0)) {
            text[end] = ' ';
            cut = end;
        }
        lines.push_back(text.substr(from, cut - from));
        from = cut;
    }
}

std::string limit390(const std::string& s) {
    if (charCount(s) <= 390) return s;
    return cutChars(s, 389) + "/";
}

}  // namespace mt940text

namespace {

using namespace exportkernel;
using namespace mt940text;

// The characters of an amount field (":61:" and the balances): digits, the decimal comma and two
// decimals, so at most twelve whole digits.
constexpr std::size_t kAmountWidth = 15;

// An amount's magnitude as its field writes it; one that does not fit (thirteen whole digits, or
// twelve nines that round up) is never cut: the run stops with a report naming it and its account.
std::string amountOrStop(double value, const std::string& iban) {
    std::string s = commaAmount(value < 0 ? -value : value);
    if (s.size() > kAmountWidth)
        throw FormatFailure(formatProblemText(FormatProblem::Mt940Amount,
                                              {numbertext::shownDecimal(formatAmount(value, true)), flat(iban)}));
    return s;
}

// The value date our reader gives for the month and day a statement line writes beside a booking
// date that reads back as bookingBack (its own rule, sConvDatumMT940); a value or booking that is no
// date is written as it is and comes back unchanged.
std::string monthDayReadBack(const std::string& bookingBack, const std::string& value, const std::string& written) {
    if (leadingDate(bookingBack).empty() || leadingDate(value).empty()) return value;
    return sConvDatumMT940(written, bookingBack);
}

class Mt940Writer {
public:
    Mt940Writer(std::int64_t profile, bool byAccount, ExportRun& run, StatementReader& rows)
        : p_(profile), byAccount_(byAccount), run_(run), out_(run.output()), rows_(rows) {
        const CreationInstant& t = run.instant();
        refDate_ = zeroPad(t.year, 4) + "-" + zeroPad(t.month, 2) + "-" + zeroPad(t.day, 2);
    }

    void write() {
        bool more = rows_.nextStatement();
        run_.begin(rows_.totalRows());
        while (more) {
            statement();
            run_.checkCancel();
            more = rows_.nextStatement();
        }
        if (p_ == 3) out_.write("\x1A");
        dates_.finish();
        balanceNotes_.finish();
    }

private:
    std::string balanceText(double v, const StatementTotals& t) const {
        std::string s = amountOrStop(v, t.iban);
        if (p_ == 3) s = Repeat("0", static_cast<std::int64_t>(kAmountWidth - s.size())) + s;
        return s;
    }
    void lines(const std::string& text, bool firstIsTag) {
        for (const auto& l : splitLines(text, firstIsTag)) out_.line(0, l);
    }
    // A line of its own holding a text from the data.
    void dataLine(std::string s) {
        if (!s.empty() && (s[0] == ':' || s[0] == '-')) s.insert(0, " ");
        out_.line(0, s);
    }

    void statement() {
        const StatementTotals& t = rows_.totals();
        const std::string iban = flat(t.iban);
        // Never empty: a balance line without its currency would read its amount as one.
        const std::string ccy = writtenCurrency(t);
        ++count_;
        rows_.nextRow();
        // Header
        switch (p_) {
            case 1:
                out_.line(0, "{1:F01INGBNL2ABXXX0000000000}");
                out_.line(0, "{2:I940INGBNL2AXXXN}");
                out_.line(0, "{4:");
                out_.line(0, ":20:P" + sGetMT940date(refDate_) + "000000001");
                out_.line(0, ":25:" + iban + ccy);
                out_.line(0, ":28:" + CAMTMT940::sAFSCHRNR(5));
                break;
            case 2:
            case 6:
                out_.line(0, "ABNANL2A");
                out_.line(0, "940");
                out_.line(0, "ABNANL2A");
                out_.line(0, ":20:ABN AMRO BANK NV");
                out_.line(0, ":25:" + iban);
                out_.line(0, ":28:" + CAMTMT940::sAFSCHRNR(5) + "/1");
                break;
            case 3: {
                if (count_ == 1) out_.line(0, ":940:");
                out_.line(0, ":20:940S" + sGetMT940date(rows_.valueDate()));
                out_.line(0, ":25:" + iban + " " + ccy);
                out_.line(0, ":28C:" + CAMTMT940::sAFSCHRNR(3));
                break;
            }
            case 5:
                out_.line(0, "{1:F01SNSBNL2AXXXX0000000000}{2:O940SNSBNL2AXXXXN}{3:}{4:");
                out_.line(0, ":20:0000000000");
                out_.line(0, ":25:" + iban);
                out_.line(0, ":28C:" + flat(t.number));
                break;
        }
        // Opening balance
        refDate_ = t.firstDate;
        const double opening = checkedBalance(run_.saldo().dGetSaldo(t.iban, t.number, t.firstDate, byAccount_, t.currencyKey), t);
        const double closing = checkedBalance(closingBalance(opening, t), t);
        const std::string openingDate = sMinusOnedayDATA(t.firstDate);
        dates_.balance(t, DateNotes::Balance::Opening, openingDate, sGetMT940date(openingDate),
                       twoDigitYearReadBack(openingDate));
        out_.line(0, std::string(":60F:") + (opening >= 0 ? "C" : "D") + sGetMT940date(openingDate) + ccy +
                         balanceText(opening, t));
        balanceNotes_.opening(t, opening);
        do {
            run_.entry();
            entry();
        } while (rows_.nextRow());
        // Closing
        const std::string closingDay = closingDate(t);
        dates_.balance(t, DateNotes::Balance::Closing, closingDay, sGetMT940date(closingDay),
                       twoDigitYearReadBack(closingDay));
        const std::string tail =
            std::string(closing > 0 ? "C" : "D") + sGetMT940date(closingDay) + ccy + balanceText(closing, t);
        out_.line(0, ":62F:" + tail);
        balanceNotes_.closing(t, opening, closing, true);
        switch (p_) {
            case 1:
                out_.line(0, ":64:" + tail);
                out_.line(0, ":65:" + tail);
                out_.line(0, ":65:" + tail);
                out_.line(0, ":86:/SUM/" + std::to_string(t.debitCount) + "/" + std::to_string(t.creditCount) + "/" +
                                 commaAmount(t.debitSum) + "/" + commaAmount(t.creditSum) + "/");
                out_.line(0, "-}");
                break;
            case 2:
            case 6: out_.line(0, "-"); break;
            case 5: out_.line(0, "-}{5:}"); break;
        }
    }

    void entry() {
        // The statement line needs a date: a row without booking date (value-date mode) shows its
        // value date there.
        const std::string value = rows_.valueDate();
        const std::string booking = rows_.bookingDate().empty() ? value : rows_.bookingDate();
        const bool debit = rows_.debit();
        const std::string mark = debit ? "D" : "C";
        const std::string amount = amountOrStop(rows_.amount(), rows_.totals().iban);
        const std::string description = flat(rows_.text(col("Ustrd"))) + " " + flat(rows_.text(col("AddtlNtryInf")));
        const std::string partyIban = flat(rows_.text(col("PartyIBAN")));
        const std::string partyNm = flat(rows_.text(col("PartyNm")));
        const std::string bookYmd = sGetMT940date(booking);
        const std::string entryDate = sGetMT940date(value).substr(2);
        // A year outside 2000-2099, or a value date the month and day beside the booking date do
        // not give back, is written as the format writes it and told.
        const std::string bookingBack = twoDigitYearReadBack(booking);
        if (!rows_.bookingDate().empty())
            dates_.entry(rows_, DateNotes::Kind::Booking, booking, bookYmd, bookingBack);
        if (p_ != 3)
            dates_.entry(rows_, DateNotes::Kind::Value, value, entryDate,
                         monthDayReadBack(bookingBack, value, entryDate));
        switch (p_) {
            case 1: {
                std::string number = std::to_string(CAMTMT940::iBANKcurrent.load());
                if (number.size() < 8) number = std::string(8 - number.size(), '0') + number;
                out_.line(0, ":61:" + bookYmd + entryDate + mark + amount + "NTRFNONREF//" + bookYmd + number);
                out_.line(0, "/TRCD/00100/");
                const std::string part = trim(partyIban + "//" + trim(slashToStar(partyNm)) + "///REMI/USTD//" +
                                              trim(slashToStar(description)));
                lines(limit390(":86:/CNTP/" + part + "/"), true);
                break;
            }
            case 2:
            case 6: {
                out_.line(0, ":61:" + bookYmd + entryDate + mark + amount + (p_ == 2 ? "N526NONREF" : "N654NONREF"));
                if (p_ == 2) {
                    const std::string name = partyNm.empty() ? "" : partyNm + " ";
                    lines(":86:" + trim(partyIban + " " + name + description), true);
                } else {
                    lines(":86:/TRTP/SEPA OVERBOEKING/IBAN/" + trim(slashToStar(partyIban)) + "/BIC/" +
                              trim(slashToStar(flat(rows_.text(col("PartyBIC"))))) + "/NAME/" + slashToStar(partyNm) +
                              "/REMI/" + slashToStar(description) + "/EREF/NOTPROVIDED",
                          true);
                }
                break;
            }
            case 3: {
                out_.line(0, ":61:" + bookYmd + mark +
                                 Repeat("0", static_cast<std::int64_t>(kAmountWidth - amount.size())) + amount + "N" +
                                 (debit ? "035" : "127") + "NONREF");
                const std::string account = trim(partyIban);
                if (!account.empty()) dataLine(account);
                lines(limit390(":86:/BENM//NAME/" + trim(slashToStar(partyNm)) + "/REMI/" + account + " " +
                               trim(slashToStar(description))),
                      true);
                break;
            }
            case 5: {
                const std::string account = trim(partyIban);
                out_.line(0, ":61:" + bookYmd + entryDate + mark + amount + (debit ? "NIOB" : "NOVB") + account);
                const std::string name = trim(slashToStar(partyNm));
                if (!name.empty()) dataLine(name);
                out_.line(0, cutChars(":86:" + account + " " + name, 65));
                out_.line(0, std::string(65, ' '));
                lines(trim(replaceAll(description, ":86:", "")), false);
                break;
            }
        }
    }

    std::int64_t p_;
    bool byAccount_;
    ExportRun& run_;
    OutputFile& out_;
    StatementReader& rows_;
    std::int64_t count_ = 0;
    std::string refDate_;
    DateNotes dates_;
    BalanceNotes balanceNotes_;
};

bool settingIsTrue(const char* tag) { return DECLenFUNCT::settingOr(tag) == "true"; }

}  // namespace

void WriteMT940(std::int64_t iBankProfile) {
    std::int64_t profile = iBankProfile;
    if (profile != 1 && profile != 2 && profile != 3 && profile != 5 && profile != 6) profile = 1;
    const bool byAccount = !settingIsTrue("DAGAFSLUITINGAAN");
    exportkernel::ExportRun run(kindcode::kMt940);
    run.execute([&](exportkernel::ExportRun& r) {
        exportkernel::StatementReader rows(r.db(), DECLenFUNCT::sGetFilter(1), DECLenFUNCT::bUSEvalDT, byAccount);
        Mt940Writer(profile, byAccount, r, rows).write();
    });
}
