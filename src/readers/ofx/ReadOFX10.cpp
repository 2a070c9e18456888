// OFX 1.x (SGML) import. Line based: an element is recognised by the text a trimmed line begins with.
// Lines that hold several elements (as many banks write the whole file on one line) are split into
// one piece per element as they are read, each keeping its line number; the file is read in pieces
// (readers/shared/LineStream.h), so a file on one line costs no more memory than one of many lines. Which tags are looked for
// depends on the phase, which follows the nesting of the statement aggregates; an aggregate whose closing tag is
// missing or garbled is closed where the next one begins, and that repair is reported. A statement
// whose <STMTTRNRS> cannot be read is read from its <STMTRS> on, and reported; a credit-card
// statement (<CCSTMTRS>) is not read, and reported. Every other transaction or synchronisation
// response (a transfer, a bill payment, a statement closing: <INTRATRNRS>, <PMTTRNRS>, ...) holds
// no statement transactions and is passed over whole, without a word.
//
// A statement is read as a whole: its currency (<CURDEF>), its account (<BANKACCTFROM>), its
// transactions (<BANKTRANLIST>) and its ledger balance (<LEDGERBAL>) may come in any order inside
// its <STMTRS>, and give the same rows. The transactions are stored as they are read (so memory
// stays the same whatever the statement's size); those stored before the account or the currency
// was known get them at the statement's end, with one UPDATE over the statement's rows. The ledger
// balance is stored at the statement's end too, beside the opening balance worked out from it and
// the transactions: the file carries no other total that the stored rows could be checked against.
// Every row passes the row check (readers/shared/RowCheck.h) where it is stored, or, when it was stored
// before the statement's account or currency was read, where the statement ends, after the UPDATE
// that gives it them: so a statement whose parts come in another order is judged as its rows end up.
// Text fields have their character references decoded ("&amp;", "&#38;"); a transaction's type
// (<TRNTYPE>) that names a side is compared with the sign of its amount.
#include "readers/ofx/ReadOFX10.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Globals.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/ReadProgress.h"
#include "core/Text.h"
#include "core/TextToolkit.h"
#include "readers/shared/LineStream.h"
#include "readers/shared/LongValue.h"
#include "readers/shared/PendingRow.h"
#include "readers/shared/RowCheck.h"
#include "readers/shared/StatementFingerprint.h"
#include "store/AccountText.h"

using pendingrow::bal;
using pendingrow::tx;

namespace {

// The line begins with the tag (letter case ignored); rest receives what follows it.
bool tagged(const std::string& line, std::string_view tag, std::string& rest) {
    if (!startsWithNoCase(line, tag)) return false;
    rest = line.substr(tag.size());
    return true;
}

// The value with the first closing tag removed (letter case ignored).
std::string withoutClosing(std::string value, std::string_view closing) {
    std::string upper = toUpperAscii(value);
    std::size_t at = upper.find(toUpperAscii(closing));
    if (at != std::string::npos) value.erase(at, closing.size());
    return value;
}

// The whole number that a field begins with; 0 when it begins with no digit.
int leadingInt(const std::string& s, std::size_t from, std::size_t length) {
    int v = 0;
    for (std::size_t i = from; i < from + length && i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') break;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

std::string pad(int value, int width) {
    std::string s = std::to_string(value);
    while (static_cast<int>(s.size()) < width) s = "0" + s;
    return s;
}

std::string ofxDate(const std::string& v) {
    return pad(leadingInt(v, 0, 4), 4) + "-" + pad(leadingInt(v, 4, 2), 2) + "-" + pad(leadingInt(v, 6, 2), 2);
}

std::string ofxDateTime(const std::string& v) {
    return ofxDate(v) + " " + pad(leadingInt(v, 8, 2), 2) + ":" + pad(leadingInt(v, 10, 2), 2) + ":" +
           pad(leadingInt(v, 12, 2), 2);
}

double roundCents(double v) { return std::round(v * 100.0) / 100.0; }

constexpr std::size_t kMaxTagName = 255;

bool tagNameChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'; }

// The length of the tag ("<NAME>" or "</NAME>") that begins at i, 0 when none does. OFX writes its
// element names in capitals, beginning with a letter, so a "<" in a text ("a < b", "<5%", "<april>")
// begins no tag. undecided: the text ends before that is known (more of the line may follow).
std::size_t tagAt(std::string_view t, std::size_t i, bool& undecided) {
    undecided = false;
    std::size_t j = i + 1;
    if (j < t.size() && t[j] == '/') ++j;
    if (j >= t.size()) {
        undecided = true;
        return 0;
    }
    if (!(t[j] >= 'A' && t[j] <= 'Z')) return 0;
    // A name longer than any OFX element's is no tag: so the undecided start of one stays short.
    const std::size_t nameStart = j;
    while (j < t.size() && tagNameChar(t[j])) {
        if (j - nameStart >= kMaxTagName) return 0;
        ++j;
    }
    if (j >= t.size()) {
        undecided = true;
        return 0;
    }
    return t[j] == '>' ? j + 1 - i : 0;
}

// The name of a tag as tagAt found it, without "<", "/" and ">".
std::string_view tagName(std::string_view tag) {
    tag.remove_prefix(tag.size() > 1 && tag[1] == '/' ? 2 : 1);
    tag.remove_suffix(1);
    return tag;
}

}  // namespace

namespace ofxreader {

void ElementSplitter::feed(std::string_view part, bool lineEnds, const Emit& emit) {
    // What was handed out before goes; the unfinished element moves to the front.
    if (start_ > 0) {
        text_.erase(0, start_);
        scan_ -= start_;
        valueFrom_ = valueFrom_ >= start_ ? valueFrom_ - start_ : 0;
        start_ = 0;
    }
    text_.append(part);
    const std::string_view t = text_;
    std::size_t i = scan_;
    while (i < t.size()) {
        i = t.find('<', i);
        if (i == std::string_view::npos) {
            i = t.size();
            break;
        }
        bool undecided = false;
        const std::size_t length = tagAt(t, i, undecided);
        if (undecided && !lineEnds) break;  // the rest of the tag comes with the next part
        if (length == 0) {
            ++i;
            continue;
        }
        const std::string_view tag = t.substr(i, length);
        const bool closing = tag[1] == '/';
        // A leaf's closing tag right after its value stays with it ("<NAME>Bakker </NAME>"), so the
        // value keeps every character it has; every other tag begins a piece of its own.
        const bool closesLeaf = closing && !opening_.empty() && i > valueFrom_ && textEquals(tagName(tag), opening_);
        if (!closesLeaf && i > start_) {
            emit(t.substr(start_, i - start_));
            emitted_ = true;
            dropped_ = 0;
            start_ = i;
        }
        if (closesLeaf) {
            opening_.clear();
        } else {
            opening_ = closing ? std::string_view() : tagName(tag);
            valueFrom_ = i + length;
        }
        i += length;
    }
    scan_ = i;
    if (!lineEnds) {
        dropExcess();
        return;
    }
    if (start_ < t.size() || !emitted_) emit(t.substr(start_));
    dropped_ = 0;
    text_.clear();
    start_ = scan_ = valueFrom_ = 0;
    opening_.clear();
    emitted_ = false;
}

void ElementSplitter::dropExcess() {
    // The text scanned beyond the element's first kKept bytes holds no tag that ends it: it goes,
    // counted. What is not scanned yet (the start of a tag cut between two parts) stays.
    const std::size_t keepEnd = std::max(start_ + kKept, valueFrom_);
    if (scan_ <= keepEnd) return;
    text_.erase(keepEnd, scan_ - keepEnd);
    dropped_ += scan_ - keepEnd;
    scan_ = keepEnd;
}

std::vector<std::string_view> splitElements(std::string_view line) {
    // The elements are handed out in order and joined are the line: each is the next stretch of it.
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    ElementSplitter splitter;
    splitter.feed(line, true, [&](std::string_view element) {
        pieces.push_back(line.substr(at, element.size()));
        at += element.size();
    });
    return pieces;
}

}  // namespace ofxreader

namespace {

// A transaction or synchronisation response that holds no statement to read (a transfer, a bill
// payment, a mail, a statement closing, a stop-cheque, an enrolment...): the name of the opening tag
// that the trimmed element is, or empty (an aggregate's opening tag is an element of its own). The
// bank statement's response is read, the credit-card statement's is reported, the investment
// statement's is left to the statement recovery as before.
std::string_view otherResponse(std::string_view l) {
    if (l.size() < 8 || l.back() != '>' || l[0] != '<' || l[1] == '/') return {};
    const std::string_view name = l.substr(1, l.size() - 2);
    const auto endsNoCase = [&](std::string_view suffix) {
        return name.size() >= suffix.size() && textEquals(name.substr(name.size() - suffix.size()), suffix);
    };
    if (!endsNoCase("TRNRS") && !endsNoCase("SYNCRS")) return {};
    if (name.find('>') != std::string_view::npos || textEquals(name, "STMTTRNRS") || textEquals(name, "CCSTMTTRNRS") ||
        textEquals(name, "INVSTMTTRNRS"))
        return {};
    return name;
}

class OfxReader {
public:
    OfxReader(Db& db, std::string fileName)
        : db_(db),
          rowCheck_(rowcheck::Format::Ofx, fileName),
          txWriter_(pendingrow::transactionsWriter(db, nullptr)),
          balWriter_(pendingrow::balansenWriter(db)),
          fileName_(std::move(fileName)) {
        cuts_.setFileName(fileName_);
    }

    bool sawStatement() const { return sawStatement_; }
    const std::vector<std::string>& problems() const { return problems_; }
    // The rows stored without a field a transaction carries (readers/shared/RowCheck.h); at the end.
    std::vector<std::string> rowWarnings() { return rowCheck_.finish(); }
    // The values longer than the bound, cut to it (readers/shared/LongValue.h); at the end.
    std::vector<std::string> valueCuts() { return cuts_.finish(); }

    // Lines where a credit-card statement begins (not read).
    const std::vector<std::size_t>& cardStatements() const { return cardLines_; }

    // At the end of the file: a statement that is still open (inside a transaction, a ledger
    // balance or the statement itself) means the file was cut short.
    void finish(std::size_t lineCount) {
        if (phase_ >= 3 && phase_ <= 5) endStatement();
        const std::string n = std::to_string(lineCount);
        if (phase_ == 4)
            problems_.push_back(tekst(TextId::TheFileEndsInside,
                                      "Het bestand houdt op binnen een transactie (na regel %1); die "
                                      "transactie is niet ingelezen / the file ends inside a transaction "
                                      "(after line %1); that transaction was not read",
                                      {n}));
        else if (phase_ == 3 || phase_ == 5)
            problems_.push_back(tekst(TextId::TheFileEndsBefore,
                                      "Het bestand houdt op voor het einde van het afschrift (na regel "
                                      "%1) / the file ends before the end of the statement (after line %1)",
                                      {n}));
    }

    // One element (a piece of a line, see ofxreader::splitElements) on the line of that number.
    // dropped: the bytes of the element beyond what the splitter kept of it (ElementSplitter::kKept).
    void element(std::string_view piece, std::size_t lineNumber, std::uint64_t dropped = 0) {
        lineNumber_ = lineNumber;
        dropped_ = dropped;
        const std::string l = trim(piece);
        std::string rest;
        if (phase_ == 7 && passedOver(l)) return;
        repairStructure(l);
        if (startsWithNoCase(l, "<CCSTMTTRNRS>") || startsWithNoCase(l, "<CCSTMTRS>")) {
            // A credit-card statement: passed over up to its end (or the next bank statement).
            if (phase_ != 6) cardLines_.push_back(lineNumber_);
            phase_ = 6;
            return;
        }
        if (phase_ == 1 || phase_ == 2) {
            if (const std::string_view response = otherResponse(l); !response.empty()) {
                passOver_ = toUpperAscii(response);
                // Another transaction response: passed over up to its closing tag.
                passOverFrom_ = phase_;
                passOverDepth_ = 1;
                phase_ = 7;
                return;
            }
        }
        if ((phase_ == 1 || phase_ == 2) && statementContent(l)) {
            // A statement's content while no statement is open: its <STMTRS> is missing or garbled.
            // The statement is read from here, and that is reported.
            sawStatement_ = true;
            if (phase_ == 1) statementId_ = looseId_;
            problem(TextId::Line12Without,
                    "Regel %1: %2 zonder leesbaar afschriftbegin (<STMTRS>) ervoor; het afschrift is vanaf hier "
                    "ingelezen",
                    l.substr(0, l.find('>') + 1));
            beginStatement();
        }
        switch (phase_) {
            case 1:
                if (tagged(l, "<DTSERVER>", rest)) {
                    // A time whose date is none is told and kept as written, as a posting date is.
                    serverTime_ = ofxDay(elementValue(rest)).empty() ? checkedDate(rest) : ofxDateTime(rest);
                } else if (tagged(l, "<STMTTRNRS>", rest)) {
                    phase_ = 2, sawStatement_ = true;
                } else if (tagged(l, "<TRNUID>", rest)) {
                    looseId_ = textValue(trim(rest), "</TRNUID>");
                } else if (tagged(l, "<STMTRS>", rest)) {
                    // The statement block around it is missing or garbled: the statement is read all the same.
                    sawStatement_ = true;
                    statementId_ = looseId_;
                    problem(TextId::Line1StatementSTMTRS,
                            "Regel %1: afschrift (<STMTRS>) zonder leesbaar afschriftblok <STMTTRNRS> ervoor; het "
                            "afschrift is toch ingelezen",
                            "");
                    beginStatement();
                }
                break;
            case 2:
                if (tagged(l, "<TRNUID>", rest)) {
                    statementId_ = textValue(trim(rest), "</TRNUID>");
                } else if (tagged(l, "<STMTRS>", rest)) {
                    beginStatement();
                }
                break;
            case 3:
                if (tagged(l, "<CURDEF>", rest)) {
                    // The currency as written (a code in small letters read in capitals); one that is
                    // no code of three letters is told and kept so, never cut to one. A second one
                    // that differs is told and the first kept: the rows read so far carry it.
                    const std::string own = toUpperAscii(elementValue(rest)).substr(0, 40);
                    if (sawCurrency_) {
                        if (own != currency_)
                            problem(TextId::Line1ASecond_2200,
                                    "Regel %1: een tweede munt (<CURDEF>) '%2' in één afschrift; de eerste, '%3', "
                                    "is bewaard",
                                    own, currency_);
                        break;
                    }
                    if (!rowcheck::isCurrency(own))
                        problem(TextId::Line1CURDEFCurrency,
                                "Regel %1: <CURDEF>-munt '%2' is geen code van drie letters; opgeslagen zoals "
                                "geschreven",
                                own);
                    currency_ = own;
                    sawCurrency_ = true;
                } else if (tagged(l, "<DTSTART>", rest)) {
                    periodStart_ = elementValue(rest);
                } else if (tagged(l, "<DTEND>", rest)) {
                    periodEnd_ = elementValue(rest);
                } else if (tagged(l, "<ACCTID>", rest)) {
                    account_ = textValue(trim(rest), "</ACCTID>");
                    if (accounttext::beyondAscii(account_)) {
                        // The account as stored (store/AccountText.h).
                        const std::string written = account_;
                        accounttext::Cleaned account = accounttext::clean(written);
                        account_ = std::move(account.text);
                        if (account.changed() && problems_.size() < kMaxProblems)
                            problems_.push_back(tekst(TextId::Line1OfFile_2056, "Regel %1 van bestand %2, %3: %4",
                                                      {std::to_string(lineNumber_), fileName_, "<ACCTID>",
                                                       accounttext::note(written, account)}));
                    }
                    pendingrow::addAccount(account_);
                } else if (tagged(l, "<STMTTRN>", rest)) {
                    CAMTMT940::iNTRYcount += 1;
                    ++transactionInStatement_;
                    row_.clear();
                    row_.setNumber(tx("NTRYcount"), CAMTMT940::iNTRYcount.load());
                    row_.set(tx("StmtId"), statementId_);
                    row_.set(tx("Nm"), "");
                    row_.set(tx("StmtElctrncSeqNb"), std::to_string(statementCounter_));
                    row_.set(tx("StmtIBAN"), account_);
                    row_.set(tx("StmtBIC"), "");
                    row_.set(tx("StmtCcy"), currency_);
                    row_.set(tx("StmtCreDtTm"), serverTime_);
                    row_.set(tx("FileName"), fileName_);
                    row_.set(tx("Details"), "false");
                    CAMTMT940::iBANKcurrent += 1;
                    transactionLine_ = lineNumber_;
                    transactionType_.clear();
                    inOriginalCurrency_ = false;
                    sawAmount_ = false;
                    sawPosted_ = false;
                    amount_ = 0;
                    exactAmount_.reset();
                    phase_ = 4;
                } else if (tagged(l, "<LEDGERBAL>", rest)) {
                    phase_ = 5;
                } else if (tagged(l, "</STMTRS>", rest)) {
                    endStatement();
                    phase_ = 2;
                }
                break;
            case 4:
                if (tagged(l, "<DTPOSTED>", rest)) {
                    sawPosted_ = true;
                    std::string d = checkedDate(rest);
                    row_.set(tx("BookgDt"), d);
                    row_.set(tx("ValDt"), d);
                    // The balances' dates from the days the file gives, never from a text that is none.
                    if (pendingrow::isCalendarDate(d)) {
                        if (firstDate_.empty() || d < firstDate_) firstDate_ = d;
                        if (lastDate_.empty() || d > lastDate_) lastDate_ = d;
                    }
                } else if (tagged(l, "<DTUSER>", rest)) {
                    row_.set(tx("ValDt"), checkedDate(rest));
                } else if (tagged(l, "<TRNAMT>", rest)) {
                    if (sawAmount_)
                        problem(TextId::Line1ASecond,
                                "Regel %1: tweede bedrag (<TRNAMT>) in één transactie; het laatste bedrag is "
                                "opgeslagen",
                                "");
                    sawAmount_ = true;
                    amountLine_ = lineNumber_;
                    const std::optional<texttool::Amount> read = checkedExact(rest);
                    const std::optional<double> amount = read ? std::optional<double>(read->value) : std::nullopt;
                    const bool debit = isDebit(amount, rest);
                    row_.set(tx("CdtDbtInd"), debit ? "DBIT" : "CRDT");
                    row_.set(tx("PartyType"), debit ? "Cdtr" : "Dbtr");
                    exactAmount_.reset();
                    amountWritten_.clear();
                    if (read) {
                        amountWritten_ = read->exact.text();
                        amount_ = read->value;
                        exactAmount_ = read->exact.abs();  // as stored: the side apart
                        row_.set(tx("Amt"), formatFixed(std::fabs(amount_), 2));
                    }
                } else if (tagged(l, "<TRNTYPE>", rest)) {
                    transactionType_ = toUpperAscii(elementValue(rest)).substr(0, 40);
                } else if (tagged(l, "<FITID>", rest)) {
                    row_.set(tx("NtryRef"), textValue(rest, "</FITID>"));
                } else if (tagged(l, "<NAME>", rest)) {
                    row_.set(tx("PartyNm"), textValue(rest, "</NAME>"));
                } else if (tagged(l, "<MEMO>", rest)) {
                    row_.set(tx("Ustrd"), textValue(rest, "</MEMO>"));
                } else if (tagged(l, "<ORIGCURRENCY>", rest)) {
                    inOriginalCurrency_ = true;
                } else if (tagged(l, "</ORIGCURRENCY>", rest) || tagged(l, "<CURRENCY>", rest)) {
                    inOriginalCurrency_ = false;
                } else if (tagged(l, "<CURSYM>", rest)) {
                    // The currency of the transaction's amount (<CURRENCY>): one other than the
                    // statement's is reported with the entry, once the statement's own is known.
                    // The currency of an original amount (<ORIGCURRENCY>) is the one the amount was
                    // converted from into the statement's: nothing to report.
                    if (inOriginalCurrency_) break;
                    std::string own = toUpperAscii(elementValue(rest)).substr(0, 40);
                    if (own.empty()) break;
                    if (sawCurrency_)
                        otherCurrency(lineNumber_, own);
                    else
                        rememberEntryCurrency(std::move(own));
                } else if (tagged(l, "</STMTTRN>", rest)) {
                    endTransaction();
                }
                break;
            case 5:
                if (tagged(l, "<BALAMT>", rest)) {
                    if (ledger_)
                        problem(TextId::Line1SecondLedger,
                                "Regel %1: tweede saldo (<LEDGERBAL>) in één afschrift; het laatste saldo is "
                                "opgeslagen",
                                "");
                    const std::optional<double> amount = checkedAmount(rest);
                    ledger_ = Ledger{amount, isDebit(amount, rest)};
                } else if (tagged(l, "</LEDGERBAL>", rest)) {
                    phase_ = 3;
                }
                break;
            default: break;
        }
    }

private:
    // The ledger balance of the statement being read, stored at its end.
    struct Ledger {
        std::optional<double> amount;  // none when it could not be read
        bool debit = false;
    };
    // A currency (<CURSYM>) that transactions named before the statement's own currency was read,
    // with the lines that named it.
    struct EntryCurrency {
        std::string currency;
        std::vector<std::size_t> lines;
    };

    // An element that only a bank statement's <STMTRS> holds directly.
    static bool statementContent(const std::string& l) {
        return startsWithNoCase(l, "<CURDEF>") || startsWithNoCase(l, "<BANKACCTFROM>") ||
               startsWithNoCase(l, "<BANKTRANLIST>") || startsWithNoCase(l, "<STMTTRN>") ||
               startsWithNoCase(l, "<LEDGERBAL>");
    }

    // Inside a response that is passed over: true when the element belongs to it. Its closing tag
    // ends it; so does, when that tag is missing or garbled, the start of a statement (which never
    // lies inside another response) or the end of the message set or the file.
    bool passedOver(const std::string& l) {
        if (startsWithNoCase(l, "</" + passOver_ + ">")) {
            if (--passOverDepth_ == 0) phase_ = passOverFrom_;
            return true;
        }
        if (startsWithNoCase(l, "<" + passOver_ + ">")) {
            ++passOverDepth_;
            return true;
        }
        const bool ends =
            startsWithNoCase(l, "<STMTTRNRS>") || startsWithNoCase(l, "<STMTRS>") ||
            startsWithNoCase(l, "<BANKTRANLIST>") || startsWithNoCase(l, "<LEDGERBAL>") ||
            startsWithNoCase(l, "<CCSTMTTRNRS>") || startsWithNoCase(l, "<CCSTMTRS>") ||
            startsWithNoCase(l, "</OFX>") ||
            (startsWithNoCase(l, "</") && endsWith(toUpperAscii(l.substr(0, l.find('>') + 1)), "MSGSRSV1>"));
        if (!ends) return true;
        phase_ = passOverFrom_;
        return false;
    }

    // A <STMTRS>: a statement begins; nothing of the one before it (account, currency) carries over.
    void beginStatement() {
        ++statementCounter_;
        transactionInStatement_ = 0;
        runningSum_ = 0;
        firstDate_.clear();
        lastDate_.clear();
        account_.clear();
        currency_.clear();
        periodStart_.clear();
        periodEnd_.clear();
        sawCurrency_ = false;
        ledger_.reset();
        entryCurrencies_.clear();
        transactionIds_.clear();
        firstRow_ = lastRow_ = 0;
        print_.reset();
        rowsWithoutAccount_ = rowsWithoutCurrency_ = false;
        waiting_.clear();
        waitingBeyond_ = {};
        waitingBeyondOwn_ = 0;
        statementLine_ = lineNumber_;
        phase_ = 3;
    }

    // The end of a statement (its "</STMTRS>", or where a repair or the end of the file closes it):
    // what the statement gave only after some of its transactions is put where it belongs.
    void endStatement() {
        completeRows();
        checkWaitingRows();
        compareEntryCurrencies();
        checkPeriod();
        storeBalances();
        // What the statement held, for the batch's check of statements read more than once.
        print_.end({fileName_, account_, statementId_, "", "", "OFX"}, currency_);
        if (!sawCurrency_ && problems_.size() < kMaxProblems)
            problems_.push_back(tekst(TextId::StatementWithoutACurrency,
                                      "Afschrift %2 van rekening %3 in bestand %1 (vanaf regel %4) heeft geen munt "
                                      "(<CURDEF>); de transacties en saldi ervan zijn zonder munt opgeslagen.",
                                      {fileName_, statementId_.empty() ? "-" : statementId_,
                                       account_.empty() ? "-" : account_, std::to_string(statementLine_)}));
        sawCurrency_ = true;  // reported once
    }

    // The period of the transaction list (<DTSTART>, <DTEND>): a start after its end is told (the
    // file's dates run backwards); a value that is no date is told where it stands in the rows only.
    void checkPeriod() {
        const std::string start = ofxDay(periodStart_), end = ofxDay(periodEnd_);
        if (!start.empty() && !end.empty() && start > end && problems_.size() < kMaxProblems)
            problems_.push_back(tekst(TextId::DatesRunBackwardsIn,
                                      "Data lopen terug in afschrift %2 van rekening %3 in bestand %1: het begin van "
                                      "de periode (<DTSTART>) %4 ligt na het einde (<DTEND>) %5.",
                                      {fileName_, statementId_.empty() ? "-" : statementId_,
                                       account_.empty() ? "-" : account_, start, end}));
        periodStart_.clear();
        periodEnd_.clear();
    }

    // The statement's account and currency for its rows stored before they were read: one UPDATE
    // over the rows of the statement that were stored without them.
    void completeRows() {
        const bool account = rowsWithoutAccount_ && !account_.empty();
        const bool currency = rowsWithoutCurrency_ && !currency_.empty();
        rowsWithoutAccount_ = rowsWithoutCurrency_ = false;
        if (!account && !currency) return;
        if (!completeRows_.valid())
            completeRows_ = db_.prepare(
                "UPDATE Transactions SET StmtIBAN = CASE WHEN StmtIBAN = '' THEN ?1 ELSE StmtIBAN END, "
                "StmtCcy = CASE WHEN StmtCcy = '' THEN ?2 ELSE StmtCcy END WHERE rowid BETWEEN ?3 AND ?4");
        completeRows_.bind(1, account_).bind(2, currency_).bind(3, firstRow_).bind(4, lastRow_);
        completeRows_.run();
        completeRows_.reset();
    }

    // The closing balance (the ledger balance, dated with the statement's last booking date) and the
    // opening balance worked out from it and the stored transactions (dated with the first).
    void storeBalances() {
        if (!ledger_) return;
        const double ledger = ledger_->amount.value_or(0.0);
        balance_.clear();
        balance_.set(bal("StmtIBAN"), account_);
        balance_.set(bal("Tp"), "CLBD");
        balance_.set(bal("CdtDbtInd"), ledger_->debit ? "DBIT" : "CRDT");
        balance_.set(bal("Ccy"), currency_);
        if (ledger_->amount) balance_.set(bal("Amt"), formatFixed(std::fabs(ledger), 2));
        balance_.set(bal("Dt"), lastDate_);
        balance_.set(bal("StmtId"), statementId_);
        balance_.set(bal("StmtElctrncSeqNb"), std::to_string(statementCounter_));
        balance_.set(bal("FileName"), fileName_);
        balWriter_.insert(balance_);
        print_.balanceText(true, balance_.get(bal("CdtDbtInd")), balance_.get(bal("Amt")), lastDate_);
        // The opening balance, rounded to cents before its sign is taken, so that a difference a
        // hair below zero is a credit of 0.00.
        double opening = roundCents(ledger - runningSum_);
        if (opening == 0) opening = 0;  // no negative zero
        balance_.set(bal("CdtDbtInd"), opening < 0 ? "DBIT" : "CRDT");
        balance_.set(bal("Tp"), "PRCD");
        // Without a valid ledger balance there is no opening balance to work out.
        if (ledger_->amount) balance_.set(bal("Amt"), formatFixed(std::fabs(opening), 2));
        balance_.set(bal("Dt"), firstDate_);
        balWriter_.insert(balance_);
        ledger_.reset();
    }

    // Kept until the statement's currency is known: at most kMaxProblems currencies with at most
    // kMaxProblems lines each, as no more can be reported.
    void rememberEntryCurrency(std::string own) {
        auto it = std::find_if(entryCurrencies_.begin(), entryCurrencies_.end(),
                               [&](const EntryCurrency& e) { return e.currency == own; });
        if (it == entryCurrencies_.end()) {
            if (entryCurrencies_.size() >= kMaxProblems) return;
            entryCurrencies_.push_back({std::move(own), {}});
            it = entryCurrencies_.end() - 1;
        }
        if (it->lines.size() < kMaxProblems) it->lines.push_back(lineNumber_);
    }

    // The currencies kept, now compared with the statement's; reported in the order of their lines.
    void compareEntryCurrencies() {
        std::vector<std::pair<std::size_t, const std::string*>> other;
        for (const EntryCurrency& e : entryCurrencies_)
            if (e.currency != currency_)
                for (std::size_t line : e.lines) other.emplace_back(line, &e.currency);
        std::sort(other.begin(), other.end());
        for (const auto& [line, currency] : other) otherCurrency(line, *currency);
        entryCurrencies_.clear();
    }

    // A transaction's own currency against the statement's: another one is reported.
    void otherCurrency(std::size_t line, const std::string& own) {
        if (own == currency_ || problems_.size() >= kMaxProblems) return;
        problems_.push_back(tekst(TextId::Line1TransactionIn,
                                  "Regel %1: transactie in %2, het afschrift is in %3; het bedrag is "
                                  "opgeslagen zoals geschreven, zonder omrekening",
                                  {std::to_string(line), own, currency_.empty() ? "-" : currency_}));
    }

    // The row check of the pending transaction. A row stored without the statement's account or
    // currency gets them at the statement's end (completeRows), so it is judged there, as it ends up:
    // kept until then (the first RowCheck::kMaxTold such rows; the rest are counted, with what they
    // lack of their own); every other row is judged now.
    void checkRow() {
        const auto value = [this](int column) -> std::optional<std::string_view> {
            if (!row_.has(column)) return std::nullopt;
            return row_.get(column);
        };
        rowcheck::Values v;
        v.bookingDate = value(tx("BookgDt"));
        if (exactAmount_)
            v.amountExact = *exactAmount_;
        else
            v.amountText = value(tx("Amt"));
        v.side = value(tx("CdtDbtInd"));
        const std::string_view account = row_.get(tx("StmtIBAN")), currency = row_.get(tx("StmtCcy"));
        v.account = account;
        v.currency = currency;
        const rowcheck::EntryName entry{row_.number(tx("NTRYcount")), transactionInStatement_,
                                        value(tx("NtryRef")).value_or(std::string_view())};
        const rowcheck::Fields waiting =
            (account.empty() ? rowcheck::Fields{rowcheck::kAccount} : 0) |
            (currency.empty() ? rowcheck::Fields{rowcheck::kCurrency} : 0);
        if (waiting == 0) {
            rowCheck_.row(v, statementId_, entry);
            return;
        }
        if (waiting_.size() < rowcheck::RowCheck::kMaxTold) {
            waiting_.push_back(WaitingRow{entry.running, entry.number, std::string(entry.reference),
                                          v.bookingDate ? std::optional(std::string(*v.bookingDate)) : std::nullopt,
                                          exactAmount_,
                                          v.amountText ? std::optional(std::string(*v.amountText)) : std::nullopt,
                                          v.side ? std::optional(std::string(*v.side)) : std::nullopt,
                                          std::string(account), std::string(currency)});
            return;
        }
        if (rowcheck::faults(v, rowCheck_.asked() & ~waiting) != 0)
            ++waitingBeyondOwn_;
        else
            ++waitingBeyond_[waitingIndex(waiting)];
    }

    // The rows kept by checkRow, judged with the account and currency the statement ended with.
    void checkWaitingRows() {
        for (const WaitingRow& r : waiting_) {
            rowcheck::Values v;
            if (r.bookingDate) v.bookingDate = *r.bookingDate;
            v.amountExact = r.amountExact;
            if (r.amountText) v.amountText = *r.amountText;
            if (r.side) v.side = *r.side;
            v.account = r.account.empty() ? std::string_view(account_) : std::string_view(r.account);
            v.currency = r.currency.empty() ? std::string_view(currency_) : std::string_view(r.currency);
            rowCheck_.row(v, statementId_, {r.entry, r.number, r.reference});
        }
        waiting_.clear();
        // The rows beyond them: those that lack something of their own, and those that still lack
        // the account or currency they waited for.
        std::int64_t beyond = waitingBeyondOwn_;
        for (const rowcheck::Fields waiting :
             {rowcheck::Fields{rowcheck::kAccount}, rowcheck::Fields{rowcheck::kCurrency},
              rowcheck::Fields{rowcheck::kAccount | rowcheck::kCurrency}}) {
            const bool lacking = ((waiting & rowcheck::kAccount) && !rowcheck::isAccount(account_)) ||
                                 ((waiting & rowcheck::kCurrency) && !rowcheck::isCurrency(currency_));
            if (lacking) beyond += waitingBeyond_[waitingIndex(waiting)];
        }
        rowCheck_.untold(beyond);
        waitingBeyond_ = {};
        waitingBeyondOwn_ = 0;
    }

    // The place in waitingBeyond_ of what a row waits for: the account, the currency or both.
    static std::size_t waitingIndex(rowcheck::Fields waiting) {
        return (waiting & rowcheck::kAccount ? 1u : 0u) + (waiting & rowcheck::kCurrency ? 2u : 0u) - 1u;
    }

    // The sign of an amount is the sign of the number read; of an amount that could not be read,
    // the first character of its text.
    static bool isDebit(const std::optional<double>& amount, const std::string& rest) {
        if (amount) return std::signbit(*amount);
        const std::string v = elementValue(rest);
        return !v.empty() && v[0] == '-';
    }

    // The pending transaction is written ("</STMTTRN>", or where a repair closes it).
    void endTransaction() {
        if (!sawAmount_)
            problems_.push_back(tekst(TextId::Line1TransactionWithout,
                                      "Regel %1: transactie zonder bedrag (<TRNAMT>), opgeslagen zonder bedrag / "
                                      "line %1: transaction without an amount (<TRNAMT>), stored without one",
                                      {std::to_string(transactionLine_)}));
        if (!sawPosted_ && problems_.size() < kMaxProblems)
            problems_.push_back(tekst(TextId::Line1TransactionWithout_985,
                                      "Regel %1: transactie zonder boekingsdatum (<DTPOSTED>), opgeslagen zonder datum",
                                      {std::to_string(transactionLine_)}));
        tellRepeatedId();
        tellSignAgainstType();
        CAMTMT940::iDETAILcount += 1;
        checkRow();
        txWriter_.insert(row_);
        print_.entryText(row_.get(tx("CdtDbtInd")), row_.get(tx("Amt")));
        print_.bookedOn(row_.get(tx("BookgDt")));
        print_.detail(row_.get(tx("NtryRef")), row_.get(tx("PartyIBAN")), row_.get(tx("PartyNm")));
        // The amount stored (the last one the transaction gave) counts in the opening balance.
        runningSum_ += amount_;
        const std::int64_t rowid = db_.lastInsertRowId();
        if (firstRow_ == 0) firstRow_ = rowid;
        lastRow_ = rowid;
        if (row_.get(tx("StmtIBAN")).empty()) rowsWithoutAccount_ = true;
        if (row_.get(tx("StmtCcy")).empty()) rowsWithoutCurrency_ = true;
        phase_ = 3;
    }

    // The transaction type (<TRNTYPE>) names the side of some transactions: a credit or deposit is
    // positive, a debit, cheque, cash withdrawal, payment, point-of-sale or cash-machine payment, fee
    // or service charge negative. An amount whose sign says the other side is told; it is stored as
    // written. Every other type (an interest, a transfer, a dividend, ...) may be either.
    void tellSignAgainstType() {
        if (transactionType_.empty() || !exactAmount_ || exactAmount_->isZero() || problems_.size() >= kMaxProblems)
            return;
        static constexpr std::string_view kCredits[] = {"CREDIT", "DEP"};
        static constexpr std::string_view kDebits[] = {"DEBIT", "CHECK", "CASH", "PAYMENT",
                                                       "POS",   "ATM",   "FEE",  "SRVCHG"};
        const auto named = [this](const auto& list) {
            return std::find(std::begin(list), std::end(list), transactionType_) != std::end(list);
        };
        const bool credit = named(kCredits), debit = named(kDebits);
        const bool storedDebit = row_.get(tx("CdtDbtInd")) == "DBIT";
        if ((!credit && !debit) || debit == storedDebit) return;
        problems_.push_back(
            tekstRegel(TextId::Line1Amount2, debit ? 1 : 0,
                       "Regel %1: bedrag %2 bij transactiesoort %3 (<TRNTYPE>), een bijschrijving; "
                       "het bedrag is opgeslagen zoals geschreven\nRegel %1: bedrag %2 bij "
                       "transactiesoort %3 (<TRNTYPE>), een afschrijving; het bedrag is opgeslagen "
                       "zoals geschreven",
                       {std::to_string(amountLine_), numbertext::shownDecimal(amountWritten_), transactionType_}));
    }

    // The FITID names one transaction of the account: one the statement already gave is told, with
    // the line of both (the transaction is stored as read). A statement given twice repeats all its
    // FITIDs; that is the batch's to tell, so the ids are compared within a statement only.
    void tellRepeatedId() {
        const std::string& id = row_.get(tx("NtryRef"));
        if (id.empty()) return;
        const auto [first, isNew] = transactionIds_.emplace(id, transactionLine_);
        if (isNew || problems_.size() >= kMaxProblems) return;
        problems_.push_back(tekst(TextId::Line1TransactionId,
                                  "Regel %1: transactie-id (<FITID>) %2 komt al voor op regel %3 van dit afschrift; "
                                  "de transactie is nogmaals opgeslagen",
                                  {std::to_string(transactionLine_), id.substr(0, 40), std::to_string(first->second)}));
    }

    // A tag that begins or ends an aggregate around the one still open means that the open one's
    // closing tag is missing (or garbled): the open transaction, ledger balance or statement is
    // closed here, as its closing tag would have closed it, and the repair is reported. Nothing that
    // follows is then read into the wrong aggregate or passed over.
    void repairStructure(const std::string& l) {
        if (phase_ < 3 || l.size() < 2 || l[0] != '<') return;
        const bool newTransaction = startsWithNoCase(l, "<STMTTRN>");
        if (phase_ == 6) {
            // The end of a credit-card statement, or a bank statement after it.
            if (startsWithNoCase(l, "</CCSTMTTRNRS>") || startsWithNoCase(l, "<STMTTRNRS>") ||
                startsWithNoCase(l, "<STMTRS>") || startsWithNoCase(l, "</OFX>"))
                phase_ = 1;
            return;
        }
        const bool newStatement = startsWithNoCase(l, "<STMTRS>") || startsWithNoCase(l, "<STMTTRNRS>") ||
                                  startsWithNoCase(l, "<TRNUID>") || startsWithNoCase(l, "<CCSTMTTRNRS>") ||
                                  startsWithNoCase(l, "<CCSTMTRS>") || !otherResponse(l).empty();
        const bool statementEnds = startsWithNoCase(l, "</STMTTRNRS>") || startsWithNoCase(l, "</BANKMSGSRSV1>") ||
                                   startsWithNoCase(l, "</OFX>");
        const bool listEnds = startsWithNoCase(l, "</BANKTRANLIST>") || startsWithNoCase(l, "</STMTRS>") ||
                              startsWithNoCase(l, "<LEDGERBAL>") || startsWithNoCase(l, "<AVAILBAL>");
        const bool ledgerEnds = newTransaction || startsWithNoCase(l, "</STMTRS>") ||
                                startsWithNoCase(l, "<AVAILBAL>") || startsWithNoCase(l, "<LEDGERBAL>") ||
                                startsWithNoCase(l, "<BANKTRANLIST>");
        const std::string tag = l.substr(0, l.find('>') + 1);
        if (phase_ == 4 && (newTransaction || newStatement || statementEnds || listEnds)) {
            repaired(tag, "<STMTTRN>");
            endTransaction();
        } else if (phase_ == 5 && (ledgerEnds || newStatement || statementEnds)) {
            repaired(tag, "<LEDGERBAL>");
            phase_ = 3;
        }
        if (phase_ == 3 && (newStatement || statementEnds)) {
            repaired(tag, "<STMTRS>");
            endStatement();
            phase_ = 2;
        }
    }

    void repaired(const std::string& found, const char* open) {
        if (problems_.size() >= kMaxProblems) return;
        problems_.push_back(tekst(TextId::Line12While,
                                  "Regel %1: %2 terwijl %3 nog open was; %3 is daar gesloten en bewaard / line %1: %2 "
                                  "while %3 was still open; %3 was closed there and kept",
                                  {std::to_string(lineNumber_), found.substr(0, 40), open}));
    }

    // A text field's value: its closing tag taken off, its character references decoded ("Jansen
    // &amp; Zn" is "Jansen & Zn"), and a character that gives, read as the file's other characters
    // are (pendingrow::asciiLine), what that character written out would give. A value longer than the
    // bound (readers/shared/LongValue.h) is cut to it and told.
    std::string textValue(const std::string& rest, std::string_view closing) {
        std::string v = pendingrow::asciiLine(texttool::decodeCharacterReferences(withoutClosing(rest, closing)));
        const std::uint64_t length = v.size() + dropped_;
        if (length > longvalue::kMaxBytes) {
            v.resize(longvalue::cutAt(v));
            rowcheck::EntryName entry;
            if (phase_ == 4) {
                entry.number = transactionInStatement_;
                entry.reference = row_.get(tx("NtryRef"));
            }
            cuts_.tell(statementId_, account_, entry, closing.substr(2, closing.size() - 3), length);
        }
        return v;
    }

    // The value of an element with its closing tag and blanks taken off.
    static std::string elementValue(const std::string& rest) {
        std::string v = rest;
        const std::size_t lt = v.find('<');
        if (lt != std::string::npos) v.erase(lt);
        return trim(v);
    }

    void problem(TextId id, const char* fallback, const std::string& value) {
        if (problems_.size() >= kMaxProblems) return;
        problems_.push_back(tekst(id, fallback, {std::to_string(lineNumber_), value.substr(0, 40)}));
    }
    // The same with two values after the line number.
    void problem(TextId id, const char* fallback, const std::string& value, const std::string& other) {
        if (problems_.size() >= kMaxProblems) return;
        problems_.push_back(tekst(id, fallback, {std::to_string(lineNumber_), value.substr(0, 40), other.substr(0, 40)}));
    }

    // An amount as OFX writes it (sign, digits, one decimal mark, blanks around it); anything else
    // is reported with its line and gives no amount, never a part of what was written.
    std::optional<double> checkedAmount(const std::string& rest) {
        const auto read = checkedExact(rest);
        return read ? std::optional<double>(read->value) : std::nullopt;
    }
    std::optional<texttool::Amount> checkedExact(const std::string& rest) {
        const std::string v = elementValue(rest);
        texttool::AmountOptions options;
        options.comma = true;
        std::optional<texttool::Amount> amount = texttool::readAmount(v, options);
        if (!amount)
            problem(TextId::Line1InvalidAmount,
                    "Regel %1: ongeldig bedrag, niet opgeslagen '%2' / line %1: invalid amount, not stored '%2'", v);
        return amount;
    }

    // A date as OFX writes it (YYYYMMDD, then an optional time) as "YYYY-MM-DD"; one that is no
    // calendar date is reported with its line and stored as written ("20240230", "15-01-2024"): never
    // in the form of a day, where it would sort and compare among the days as one the file does not hold.
    std::string checkedDate(const std::string& rest) {
        const std::string v = elementValue(rest);
        const std::string d = ofxDay(v);
        if (!d.empty()) return d;
        problem(TextId::Line1InvalidDate, "Regel %1: ongeldige datum '%2' / line %1: invalid date '%2'", v);
        return v;
    }
    // "YYYY-MM-DD" of a date as OFX writes it, or empty when it begins with no calendar date.
    static std::string ofxDay(const std::string& v) {
        bool digits = v.size() >= 8;
        for (std::size_t i = 0; digits && i < 8; ++i) digits = v[i] >= '0' && v[i] <= '9';
        const std::string d = digits ? ofxDate(v) : std::string();
        return pendingrow::isCalendarDate(d) ? d : std::string();
    }

    static constexpr std::size_t kMaxProblems = 50;
    std::vector<std::string> problems_;
    std::uint64_t dropped_ = 0;  // of the element being read
    longvalue::Cuts cuts_;       // the values cut to the bound
    std::size_t lineNumber_ = 0;
    std::size_t transactionLine_ = 0;  // where the pending transaction began
    std::size_t amountLine_ = 0;       // where its <TRNAMT> stands
    std::string amountWritten_;        // its amount as read, signed ("" when it could not be read)
    std::string transactionType_;      // its <TRNTYPE>, in capitals
    bool inOriginalCurrency_ = false;  // inside its <ORIGCURRENCY>
    bool sawAmount_ = false;           // the pending transaction has its <TRNAMT>
    bool sawPosted_ = false;           // the pending transaction has its <DTPOSTED>
    double amount_ = 0;                // its signed amount (0 when none could be read)
    std::optional<texttool::ExactAmount> exactAmount_;  // ... as written, for the row check
    bool sawCurrency_ = true;          // the statement being read has its <CURDEF>
    std::size_t statementLine_ = 0;    // where it began
    std::optional<Ledger> ledger_;     // its ledger balance, once read
    // Its transactions' currencies named before its own.
    std::vector<EntryCurrency> entryCurrencies_;
    std::unordered_map<std::string, std::size_t> transactionIds_;  // its FITIDs, each with its first line
    std::int64_t firstRow_ = 0;         // the rowid of its first stored transaction (0: none yet)
    std::int64_t lastRow_ = 0;          // ... and of its last
    bool rowsWithoutAccount_ = false;   // some of them were stored before its account was read
    bool rowsWithoutCurrency_ = false;  // ... before its currency was read
    // Its rows stored before its account or currency was read, judged at its end (checkRow).
    struct WaitingRow {
        std::int64_t entry;
        std::int64_t number;    // within its statement
        std::string reference;  // its FITID
        std::optional<std::string> bookingDate;
        std::optional<texttool::ExactAmount> amountExact;
        std::optional<std::string> amountText;
        std::optional<std::string> side;
        std::string account, currency;  // as stored ("" when it waits for the statement's)
    };
    std::vector<WaitingRow> waiting_;
    // Beyond those kept: the rows by what they wait for (waitingIndex: the account, the currency,
    // both), and those that lack something of their own.
    std::array<std::int64_t, 3> waitingBeyond_{};
    std::int64_t waitingBeyondOwn_ = 0;
    std::string looseId_;               // a <TRNUID> outside a readable statement block
    std::vector<std::size_t> cardLines_;
    std::string passOver_;   // the response being passed over (phase 7), its name in capitals
    int passOverDepth_ = 0;  // how many of it are open
    int passOverFrom_ = 1;   // the phase it was met in
    Db& db_;
    rowcheck::RowCheck rowCheck_;
    stmtprint::Builder print_;  // of the statement being read
    pendingrow::TxWriter txWriter_;
    pendingrow::BalWriter balWriter_;
    Statement completeRows_;
    std::string fileName_;
    // 1 outside a statement response, 2 inside one (before or after its statement), 3 in a statement,
    // 4 in one of its transactions, 5 in its ledger balance, 6 in a credit-card statement (passed
    // over), 7 in another transaction response (passed over).
    int phase_ = 1;
    int statementCounter_ = 0;
    std::int64_t transactionInStatement_ = 0;  // the number of the transaction read last within its statement
    double runningSum_ = 0;  // the signed amounts of the statement's stored transactions
    std::string firstDate_;
    std::string lastDate_;
    std::string serverTime_;
    std::string statementId_;
    std::string currency_;
    std::string account_;
    std::string periodStart_, periodEnd_;  // the statement's <DTSTART> and <DTEND> as written
    pendingrow::TxRow row_;
    pendingrow::BalRow balance_;
    bool sawStatement_ = false;
};

}  // namespace

RunReport ofxreader::read(const std::filesystem::path& fFile, const std::filesystem::path& fDatabase,
                          std::size_t pieceSize) {
    const ReportScope scope;
    pendingrow::readFileInTransaction(fFile, fDatabase, tekst(TextId::ErrorWhileReading, "Fout / error"), [&](Db& db) {
        CAMTMT940::sBANKstatus.set("START");
        // The file is read twice, a piece at a time: once to count its lines, once to read them (its
        // place in the file is the progress the window shows).
        linestream::LineStream file(pieceSize);
        file.open(fFile);
        linestream::Part part;
        while (file.next(part)) pendingrow::stopWhenCancelled();
        const std::int64_t lineCount = file.lines();
        CAMTMT940::iBANKtotal = lineCount - 1;
        CAMTMT940::sBANKstatus.set("TRAN");

        file.rewind();
        OfxReader reader(db, fFile.filename().string());
        ofxreader::ElementSplitter splitter;
        const ofxreader::ElementSplitter::Emit toReader = [&](std::string_view element) {
            reader.element(element, static_cast<std::size_t>(part.line), splitter.dropped());
        };
        readprogress::Meter progress;
        while (file.next(part)) {
            pendingrow::stopWhenCancelled();
            progress.at(file.position());
            splitter.feed(pendingrow::asciiLine(part.bytes), part.lineEnds, toReader);
        }
        reader.finish(static_cast<std::size_t>(lineCount));

        pendingrow::FileOutcome outcome;
        if (!reader.sawStatement() && lineCount > 0)
            outcome.report = {tekst(TextId::NoBankStatementFound,
                                    "Geen bankafschrift gevonden: het bestand bevat geen afschriftblok "
                                    "<STMTTRNRS> (creditcardafschriften worden niet gelezen).")};
        else
            for (std::size_t line : reader.cardStatements())
                outcome.report.push_back(tekst(TextId::Line1CreditCard,
                                               "Regel %1: creditcardafschrift (<CCSTMTRS>) naast het bankafschrift; "
                                               "creditcardafschriften worden niet gelezen, de transacties ervan zijn "
                                               "niet opgeslagen",
                                               {std::to_string(line)}));
        outcome.report.insert(outcome.report.end(), reader.problems().begin(), reader.problems().end());
        for (std::string& w : reader.rowWarnings()) outcome.report.push_back(std::move(w));
        for (std::string& w : reader.valueCuts()) outcome.report.push_back(std::move(w));
        return outcome;
    });
    return scope.finish();
}

RunReport ReadOFX10(const std::filesystem::path& fFile, const std::filesystem::path& fDatabase) {
    return ofxreader::read(fFile, fDatabase, linestream::LineStream::kDefaultPiece);
}
