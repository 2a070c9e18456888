// The CAMT event reader's values (readers/camt/CamtEventReader.h): the text of an element, once it has
// ended, taken into the pending row or balance by the phase it stands in, and checked against what
// its element allows (amounts, dates, indicators, counts); a value that is not valid is reported.

#include <expat.h>

#include <algorithm>
#include <string>

#include "core/Globals.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/Text.h"
#include "core/TextToolkit.h"
#include "readers/camt/CamtElements.h"
#include "readers/camt/CamtRowPipe.h"
#include "readers/shared/RowCheck.h"
#include "store/AccountText.h"
#include "store/IBANclass.h"

using pendingrow::bal;
using pendingrow::tx;
using namespace camtreader;

// ---------------------------------------------------------------- value checks

void Camt053reader::problem(TextId id, const char* fallback, std::string_view element, const std::string& value,
                            const std::string& extra, const std::string& extra2) {
    if (++problemCount_ > kMaxProblems) {
        ++problemsNotListed_;
        return;
    }
    const std::string line = std::to_string(XML_GetCurrentLineNumber(parser_));
    problems_.push_back(tekst(id, fallback, {line, entryNamed(), value.substr(0, 40), std::string(element), extra, extra2}));
}

// The entry being read as the row check names it: its number within its statement, with its own
// reference where it has one; "-" outside an entry.
std::string Camt053reader::entryNamed() const {
    if (!inEntry_) return "-";
    const std::string number = std::to_string(entryInStatement_);
    const std::string& own = DBtransaction.get(tx("NtryRef"));
    const std::string reference = trim(own.empty() ? DBtransaction.get(tx("RefsAcctSvcrRef")) : own).substr(0, 40);
    return reference.empty() ? number : tekst(TextId::Text1Reference2, "%1 (referentie %2)", {number, reference});
}

// The statement being read, by its sequence number or else its identification ("-" before either).
std::string Camt053reader::statementNamed() const {
    const std::string& sequence = DBtransaction.get(tx("StmtElctrncSeqNb"));
    const std::string& id = sequence.empty() ? DBtransaction.get(tx("StmtId")) : sequence;
    return id.empty() ? std::string("-") : trim(id).substr(0, 40);
}

std::optional<texttool::Amount> Camt053reader::validAmount(const std::string& value, std::string_view element,
                                                           bool summarySum) {
    // The side of an amount is its CdtDbtInd: an amount is never negative (read as a number, "-10.00"
    // with DBIT would count as a credit). A "+" is valid for a decimal of the schema and changes nothing.
    texttool::AmountOptions options;
    options.minusAllowed = false;
    options.maxDigits = 18;
    options.maxDecimals = summarySum ? texttool::ExactAmount::kDecimals : 5;
    options.withValue = false;  // the reader works with the exact amount; the text is what is stored
    if (std::optional<texttool::Amount> amount = texttool::readAmount(value, options)) return amount;
    problem(TextId::Line1Entry2,
            "Regel %1, post %2: ongeldig bedrag, niet opgeslagen '%3' in %4 / line %1, entry %2: invalid amount, not "
            "stored '%3' in %4",
            element, value);
    return std::nullopt;
}

std::optional<double> Camt053reader::validRate(const std::string& value, std::string_view element) {
    // An exchange rate is no amount: a plain decimal number, with as many decimals as it has.
    if (const std::optional<double> rate = pendingrow::plainAmount(value, true, false)) return rate;
    problem(TextId::Line1Entry2,
            "Regel %1, post %2: ongeldig bedrag, niet opgeslagen '%3' in %4 / line %1, entry %2: invalid amount, not "
            "stored '%3' in %4",
            element, value);
    return std::nullopt;
}

std::optional<std::int64_t> Camt053reader::summaryCount(const std::string& value, const char* element) {
    // A count of the summary: 1 to 15 digits, blanks around them allowed.
    const std::string v = trim(value);
    bool digits = !v.empty() && v.size() <= 15;
    for (char c : v) digits = digits && c >= '0' && c <= '9';
    if (digits) return std::stoll(v);
    problem(TextId::Line1Entry2_953,
            "Regel %1, post %2: ongeldig aantal, niet overgenomen '%3' in %4 / line %1, entry %2: invalid number, not "
            "taken '%3' in %4",
            element, value);
    return std::nullopt;
}

namespace {

// The date of an ISO date with a time zone ("2024-01-05+01:00", "2024-01-05Z"): the zone says where
// the day lies, not which day it is. Empty when the text is no such date.
std::string_view dateOfZonedDate(std::string_view v) {
    if (v.size() <= 10) return {};
    const std::string_view zone = v.substr(10);
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const bool offset = zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digit(zone[1]) && digit(zone[2]) &&
                        zone[3] == ':' && digit(zone[4]) && digit(zone[5]) &&
                        (zone[1] - '0') * 10 + (zone[2] - '0') <= 14 && (zone[4] - '0') * 10 + (zone[5] - '0') <= 59;
    if (zone != "Z" && !offset) return {};
    return v.substr(0, 10);
}

}  // namespace

std::string Camt053reader::checkedDate(const std::string& value, std::string_view element) {
    if (pendingrow::isCalendarDate(value)) return value;
    const std::string_view date = dateOfZonedDate(value);
    if (!date.empty() && pendingrow::isCalendarDate(date)) return std::string(date);
    problem(TextId::Line1Entry2_459,
            "Regel %1, post %2: ongeldige datum, opgeslagen zoals geschreven '%3' in %4 / line %1, entry %2: "
            "invalid date, stored as written '%3' in %4",
            element, value);
    return value;
}

// The day of an ISO date-time ("2024-01-05T10:30:00+01:00" is 2024-01-05: the day as written). A
// text that is no date-time (hour 25, no seconds) is reported and kept as written.
std::string Camt053reader::checkedDateTime(const std::string& value, std::string_view element) {
    if (const auto t = pendingrow::readDateTime(value)) return std::string(t->day);
    problem(TextId::Line1Entry2_1462,
            "Regel %1, post %2: ongeldige datum en tijd, opgeslagen zoals geschreven '%3' in %4 / line %1, entry "
            "%2: invalid date-time, stored as written '%3' in %4",
            element, value);
    return value;
}

// An account as stored: its hidden characters out and its look-alike letters read as Latin ones
// (store/AccountText.h), with a note naming the element (`holder` and the path below it).
std::string Camt053reader::cleanAccount(const std::string& value, Tag holder, const char* path) {
    accounttext::Cleaned account = accounttext::clean(value);
    if (account.changed())
        problem(TextId::Line1Entry2_2054, "Regel %1, post %2, %4: %5", elementName(holder) + path, std::string(),
                accounttext::note(value, account));
    return std::move(account.text);
}

// An IBAN as the account's key: in its electronic form (capitals, no blanks). One written in paper
// form ("nl91 abna 0417 1643 00") is stored so, with a note naming the element (`holder` and the
// path below it); a text that has no IBAN's shape in either form ("my acct 1234": two letters, two
// digits, then letters and digits) is kept as written and told.
namespace {

// Two capitals, two digits, then capitals and digits, 5 to 34 of them: an IBAN's shape.
bool ibanShape(std::string_view t) {
    const auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    bool shape = t.size() >= 5 && t.size() <= 34 && letter(t[0]) && letter(t[1]) && digit(t[2]) && digit(t[3]);
    for (char c : t) shape = shape && (letter(c) || digit(c));
    return shape;
}

}  // namespace

void Camt053reader::setIban(int column, const std::string& written, Tag holder, const char* path) {
    // Capitals and digits in an IBAN's shape: ASCII, so nothing to clean, and the electronic form
    // already (the common case, set without a copy of its own).
    if (ibanShape(written))
        setTx(column, written);
    else
        setTx(column, electronicIban(written, holder, path));
}

std::string Camt053reader::electronicIban(const std::string& written, Tag holder, const char* path) {
    // Capitals and digits in an IBAN's shape: ASCII, so nothing to clean, and the electronic form
    // already (the common case, taken as written).
    if (ibanShape(written)) return written;
    const std::string value = cleanAccount(written, holder, path);
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const auto small = [](char c) { return c >= 'a' && c <= 'z'; };
    bool electronic = true;
    for (char c : value) electronic = electronic && !small(c) && !blank(c);
    const auto noIban = [&] {
        problem(TextId::Line1Entry2_2203,
                "Regel %1, post %2: '%3' in %4 is geen IBAN; opgeslagen zoals geschreven / line %1, entry %2: '%3' "
                "in %4 is no IBAN; stored as written",
                elementName(holder) + path, value);
        return value;
    };
    // The electronic form is its own compact form (no blanks, no small letters): the common case.
    if (electronic) return ibanShape(value) ? value : noIban();
    std::string compact;
    for (char c : value)
        if (!blank(c)) compact.push_back(small(c) ? static_cast<char>(c - 'a' + 'A') : c);
    if (!ibanShape(compact)) return noIban();
    const std::int64_t length = IBANclass::iBepaalIBANLengte(compact.substr(0, 2));
    if (length != 0 && length != static_cast<std::int64_t>(compact.size())) return value;
    if (!inEntry_) {
        // The statement's own account: a note of the statement.
        if (++problemCount_ > kMaxProblems) {
            ++problemsNotListed_;
        } else {
            problems_.push_back(tekst(TextId::Line1Statement2,
                                      "Regel %1, afschrift %2: IBAN '%3' in %4 staat in papieren vorm; opgeslagen als %5",
                                      {std::to_string(XML_GetCurrentLineNumber(parser_)), statementNamed(),
                                       value.substr(0, 40), elementName(holder) + path, compact}));
        }
        return compact;
    }
    problem(TextId::Line1Entry2_1461,
            "Regel %1, post %2: IBAN '%3' in %4 staat in papieren vorm; opgeslagen als %5 / line %1, entry %2: "
            "IBAN '%3' in %4 is written in paper form; stored as %5",
            elementName(holder) + path, value, compact);
    return compact;
}

void Camt053reader::checkCurrency(const std::string& value, const char* element) {
    // An amount is stored as one of the statement's currency: one in another currency is said so.
    const std::string& statement = DBtransaction.get(tx("StmtCcy"));
    if (collectCcy_.empty() || statement.empty() || textEquals(collectCcy_, statement)) return;
    problem(TextId::Line1Entry2_951,
            "Regel %1, post %2: bedrag '%3' in %4 staat in %5, het afschrift in %6; het is zonder omrekening "
            "opgeslagen / line %1, entry %2: amount '%3' in %4 is in %5 but the statement is in %6; it was stored "
            "without conversion",
            element, numbertext::shownDecimal(trim(value)), collectCcy_, statement);
}

// "CRDT" or "DBIT"; the same letters in another case are read as meant, anything else is reported
// and kept as written (never counted as the other side in silence).
std::string Camt053reader::checkedIndicator(const std::string& value, std::string_view element) {
    if (value == "CRDT" || value == "DBIT") return value;
    const std::string trimmed = trim(value);
    const char* const upper = textEquals(trimmed, "CRDT") ? "CRDT" : textEquals(trimmed, "DBIT") ? "DBIT" : nullptr;
    if (upper) {
        problem(TextId::Line1Entry2_460,
                "Regel %1, post %2: aanduiding gelezen als %5: '%3' in %4 / line %1, entry %2: indicator read as %5: "
                "'%3' in %4",
                element, value, upper);
        return upper;
    }
    problem(TextId::Line1Entry2_461,
            "Regel %1, post %2: onbekende credit/debet-aanduiding '%3' in %4 / line %1, entry %2: unknown credit/debit "
            "indicator '%3' in %4",
            element, value);
    return value;
}

void Camt053reader::secondValue(const std::string& value, const char* element) {
    problem(TextId::Line1Entry2_539,
            "Regel %1, post %2: een tweede %4 '%3' in de post is niet overgenomen; de eerste is bewaard / line %1, "
            "entry %2: a second %4 '%3' in the entry was not taken; the first is kept",
            element, value);
}

void Camt053reader::statementCurrencyFrom(const std::string& ccy) {
    // A statement that does not name its currency (Acct/Ccy) has the currency of its first balance
    // or entry amount; without it the rows would carry no currency at all.
    if (stmtCcyOwn_ || ccy.empty() || !DBtransaction.blank(tx("StmtCcy"))) return;
    setTx(tx("StmtCcy"), rowcheck::currencyCode(ccy));
}

// ---------------------------------------------------------------- element values

void Camt053reader::storeValue() {
    const std::int64_t phase = iXMLfase;
    const Tag tag = xmlTag_;
    const Tag p = tagParent_;
    // Read in place (the collected text keeps its storage for the next element); only a text that is
    // no valid UTF-8 is copied, to be repaired (its bytes read as Latin-1). Only a text that holds
    // masked bytes put back, or bytes beyond ASCII met before masking began, needs the test: the
    // parser's own text is ASCII or the UTF-8 of a character reference.
    const bool repair = !sDataAscii_ && !texttool::isValidUtf8(sDataIN);
    std::string repaired;
    if (repair) repaired = texttool::repairUtf8(sDataIN);
    std::string& held = repair ? repaired : sDataIN;
    // A value longer than the bound is stored cut to it, and told once it is stored.
    const std::uint64_t length = std::max<std::uint64_t>(sDataLength_, held.size());
    const bool cut = length > longvalue::kMaxBytes;
    if (cut) held.resize(longvalue::cutAt(held));
    const std::string& value = held;
    bool stored = true;
    // A text stored as it is, and not looked at after, is taken over by the row instead of copied
    // (the collected text is emptied at the end of its element all the same).
    const auto takeTx = [&](int column) { DBtransaction.take(column, repair ? repaired : sDataIN); };

    auto both = [&](int txColumn, int balColumn) {
        DBtransaction.set(txColumn, value);
        DBbalans.set(balColumn, value);
    };

    switch (phase) {
        case kGroupHeader:
            if (tag == eMsgId)
                setTx(tx("MsgId"), value);
            else if (tag == eCreDtTm)
                setTx(tx("CreDtTm"), value);
            else if (tag == eNm)
                setTx(tx("Nm"), value);
            else
                stored = false;
            break;
        case kStatement:
            if (tag == eId && isStatementElement(p))
                both(tx("StmtId"), bal("StmtId"));
            else if (tag == eElctrncSeqNb && isStatementElement(p))
                both(tx("StmtElctrncSeqNb"), bal("StmtElctrncSeqNb"));
            else if (tag == eCreDtTm && isStatementElement(p))
                setTx(tx("StmtCreDtTm"), value);
            else if (tag == ePgNb && p == eStmtPgntn)
                page_.number = trim(value).substr(0, 20);
            else if (tag == eLastPgInd && p == eStmtPgntn)
                page_.last = trim(value) == "true" || trim(value) == "1";
            else if (tag == eCcy) {
                setTx(tx("StmtCcy"), rowcheck::currencyCode(value));
                stmtCcyOwn_ = true;
            } else if (tag == eBIC)
                setTx(tx("StmtBIC"), value);
            else if (tag == eFrDtTm && p == eFrToDt)
                periodFrom_ = value;
            else if (tag == eToDtTm && p == eFrToDt)
                periodTo_ = value;
            else
                stored = false;
            break;
        case kAccount:
            if (tag == eIBAN) {
                const std::string iban = electronicIban(value, eAcct, "/Id/IBAN");
                DBtransaction.set(tx("StmtIBAN"), iban);
                DBbalans.set(bal("StmtIBAN"), iban);
                pendingrow::addAccount(iban);
            } else if (tag == eCcy) {
                setTx(tx("StmtCcy"), rowcheck::currencyCode(value));
                stmtCcyOwn_ = true;
            } else {
                stored = false;
            }
            break;
        case kAccountOther:
            if (tag == eId) {
                const std::string account = cleanAccount(value, eAcct, "/Id/Othr/Id");
                DBtransaction.set(tx("StmtIBAN"), account);
                DBbalans.set(bal("StmtIBAN"), account);
                pendingrow::addAccount(account);
            } else {
                stored = false;
            }
            break;
        case kEntry:
            if (tag == eNtryRef) {
                takeTx(tx("NtryRef"));
            } else if (tag == eAmt && p == eNtry) {
                if (entryAmtSeen_) {
                    secondValue(value, "Ntry/Amt");
                } else {
                    entryAmtSeen_ = true;
                    const std::optional<texttool::Amount> amount = validAmount(value, "Ntry/Amt");
                    if (amount) {
                        entryAmount_ = amount->exact;
                        setTx(tx("Amt"), value);
                    } else {
                        DBtransaction.unset(tx("Amt"));
                    }
                    entryCcy_ = collectCcy_;
                    statementCurrencyFrom(collectCcy_);
                    checkCurrency(value, "Ntry/Amt");
                }
            } else if (tag == eCdtDbtInd && p == eNtry) {
                if (entryIndSeen_) {
                    secondValue(value, "Ntry/CdtDbtInd");
                } else {
                    entryIndSeen_ = true;
                    entryIndicator_ = checkedIndicator(value, "Ntry/CdtDbtInd");
                    setTx(tx("CdtDbtInd"), *entryIndicator_);
                }
            } else if ((tag == eSts && p == eNtry) || (tag == eCd && p == eSts)) {
                // The status as text (up to version 7) or as its code (from version 8 on).
                entryStatus_ = trim(value);
            } else if (tag == eAddtlNtryInf) {
                entryInfo_ = value;
                if (!bDetails) {
                    setTx(tx("AddtlNtryInf"), value);
                } else {
                    for (std::size_t k = 0; k < detailCount_; ++k) details_[k].set(tx("AddtlNtryInf"), value);
                    if (detailsWritten_ > 0) {
                        waitForRows();
                        Statement st =
                            db_.prepare("UPDATE Transactions SET AddtlNtryInf = ? WHERE rowid >= ? AND rowid <= ?");
                        st.bind(1, value).bind(2, firstDetailRowId_).bind(3, firstDetailRowId_ + detailsWritten_ - 1);
                        st.run();
                    }
                }
            } else {
                stored = false;
            }
            break;
        case kEntryDate:
            if ((tag == eDt || tag == eDtTm) && (sDateType == eBookgDt || sDateType == eValDt)) {
                const std::string_view element = sDateType == eBookgDt ? (tag == eDt ? "BookgDt/Dt" : "BookgDt/DtTm")
                                                                       : (tag == eDt ? "ValDt/Dt" : "ValDt/DtTm");
                const std::string d = tag == eDt ? checkedDate(value, element) : checkedDateTime(value, element);
                setTx(sDateType == eBookgDt ? tx("BookgDt") : tx("ValDt"), d);
                if (sDateType == eBookgDt) bookedAt_ = tag == eDt ? d : value;
            } else
                stored = false;
            break;
        case kDomain:
            if (tag == eCd)
                takeTx(sDateType == eFmly ? tx("FmlyCd") : tx("DomnCd"));
            else if (tag == eSubFmlyCd)
                takeTx(tx("SubFmlyCd"));
            else
                stored = false;
            break;
        case kProprietaryCode:
            if (tag == eCd)
                takeTx(tx("PrtryCd"));
            else if (tag == eIssr)
                setTx(tx("PrtryIssr"), value);
            else
                stored = false;
            break;
        case kTxDetails:
            if (tag == eAddtlTxInf)
                setTx(tx("Ustrd"), value);
            else if (tag == eAmt && p == eTxDtls) {
                const std::optional<texttool::Amount> amount = validAmount(value, "TxDtls/Amt");
                detailAmtValue_.reset();
                if (amount) detailAmtValue_ = amount->exact;
                detailAmt_ = amount ? value : "";
                detailAmtCcy_ = collectCcy_;
            } else if (tag == eCdtDbtInd && p == eTxDtls) {
                // The detail's own side: its row keeps it.
                setTx(tx("CdtDbtInd"), checkedIndicator(value, "TxDtls/CdtDbtInd"));
            } else
                stored = false;
            break;
        case kBatch:
            if (tag == ePmtInfId)
                setTx(tx("BtchPmtInfId"), value);
            else if (tag == eNbOfTxs) {
                setTx(tx("BtchNbOfTxs"), value);
                block_.count = summaryCount(value, "Btch/NbOfTxs");
            } else if (tag == eTtlAmt) {
                const std::optional<texttool::Amount> total = validAmount(value, "Btch/TtlAmt");
                setTx(tx("BtchTtlAmt"), total ? value : "");
                if (total) block_.total = total->exact;
            } else if (tag == eCdtDbtInd) {
                const std::string side = checkedIndicator(value, "Btch/CdtDbtInd");
                setTx(tx("BtchCdtDbtInd"), side);
                block_.side = side;
            } else
                stored = false;
            if (tag == ePmtInfId) block_.name = trim(value);
            break;
        case kCharges:
            if (tag == eAmt && (p == eRcrd || p == eChrgs)) {
                charge_.amount.reset();
                if (const auto amount = validAmount(value, elementName(p) + "/Amt")) charge_.amount = amount->exact;
            } else if (tag == eCdtDbtInd && (p == eRcrd || p == eChrgs)) {
                charge_.credit = checkedIndicator(value, elementName(p) + "/CdtDbtInd") == "CRDT";
            } else if (tag == eChrgInclInd && p == eRcrd) {
                // An xs:boolean; anything else says nothing.
                const std::string v = trim(value);
                if (v == "true" || v == "1")
                    charge_.included = true;
                else if (v == "false" || v == "0")
                    charge_.included = false;
            } else if (tag == eTtlChrgsAndTaxAmt && p == eChrgs) {
                chargeTotal_.reset();
                if (const auto total = validAmount(value, "Chrgs/TtlChrgsAndTaxAmt")) chargeTotal_ = total->exact;
            } else {
                stored = false;
            }
            break;
        case kRefsAmounts:
            if (tag == eMsgId)
                setTx(tx("RefsMsgId"), value);
            else if (tag == eAcctSvcrRef)
                takeTx(tx("RefsAcctSvcrRef"));
            else if (tag == eEndToEndId)
                takeTx(tx("RefsEndToEndId"));
            else if (tag == eMndtId)
                setTx(tx("RefsMndtId"), value);
            else if (tag == eAmt && p == eTxAmt) {
                const std::optional<texttool::Amount> amount = validAmount(value, "TxAmt/Amt");
                txAmtValue_.reset();
                if (amount) txAmtValue_ = amount->exact;
                txAmt_ = amount ? value : "";
                txAmtCcy_ = collectCcy_;
            } else if (tag == eAmt && p == eCntrValAmt) {
                const std::optional<texttool::Amount> amount = validAmount(value, "CntrValAmt/Amt");
                counterValue_.reset();
                if (amount) counterValue_ = amount->exact;
                counterValueText_ = amount ? value : "";
                counterValueCcy_ = collectCcy_;
            } else
                stored = false;
            break;
        case kProprietaryAmount:
            if (tag == eTp)
                setTx(tx("PrtryAmtTp"), value);
            else
                stored = false;
            break;
        case kInstructedAmount:
            // The instructed amount is what the payer ordered, possibly in another currency; it
            // never stands in for the booked amount. Its currency goes to the source currency
            // unless an exchange block names one.
            if (tag == eAmt || tag == eInstdAmt) {
                setTx(tx("InstdAmt"), validAmount(value, "InstdAmt") ? value : "");
                if (!collectCcy_.empty() && DBtransaction.blank(tx("SrcCcy"))) setTx(tx("SrcCcy"), collectCcy_);
            } else {
                stored = false;
            }
            break;
        case kCurrencyExchange:
            if (tag == eSrcCcy)
                setTx(tx("SrcCcy"), value);
            else if (tag == eTrgtCcy)
                setTx(tx("TrgtCcy"), value);
            else if (tag == eUnitCcy)
                setTx(tx("UnitCcy"), value);
            else if (tag == eXchgRate)
                setTx(tx("XchgRate"), validRate(value, "XchgRate") ? value : "");
            else
                stored = false;
            break;
        case kPartiesRemittance:
            if (tag == eUstrd) {
                // Several unstructured texts of one transaction are kept together.
                const std::string& before = DBtransaction.get(tx("Ustrd"));
                if (before.empty())
                    takeTx(tx("Ustrd"));
                else
                    setTx(tx("Ustrd"), before + " " + value);
            } else if (tag == eRef) {
                setTx(tx("RmtInfRef"), value);
            } else if (tag == eAddtlRmtInf) {
                setTx(tx("AddtlRmtInf"), value);
            } else {
                stored = false;
            }
            break;
        case kCounterparty:
            if (tag == eNm && isPartyElement(p)) {
                takeTx(tx("PartyNm"));
            } else if (tag == eCtry && p == ePstlAdr && isPartyElement(tagGrand_)) {
                takeTx(tx("PartyCtry"));
            } else if (tag == eAdrLine && p == ePstlAdr && isPartyElement(tagGrand_)) {
                const std::string& before = DBtransaction.get(tx("PartyAdress"));
                if (before.empty()) {
                    setTx(tx("PartyAdress"), value);
                } else {
                    // The lines joined in a text kept from value to value (no new one each time).
                    joined_.assign(before);
                    joined_ += '|';
                    joined_ += value;
                    setTx(tx("PartyAdress"), joined_);
                }
            } else if (tag == eIBAN) {
                setIban(tx("PartyIBAN"), value, p, "/IBAN");
            } else if (isBicElement(tag)) {
                setTx(tx("PartyBIC"), value);
            } else {
                stored = false;
            }
            break;
        case kCounterpartyAccount:
            if (tag == eIBAN)
                setIban(tx("PartyIBAN"), value, tagGrand_, "/Id/IBAN");
            else
                stored = false;
            break;
        case kCounterpartyAccountOther:
            if (tag == eId)
                setTx(tx("PartyIBAN"), cleanAccount(value, p, "/Id"));
            else
                stored = false;
            break;
        case kProprietaryParty:
            if (tag == eTp)
                setTx(tx("PrtryTp"), value);
            else
                stored = false;
            break;
        case kProprietaryPartyOther:
            if (tag == eId)
                setTx(tx("PrvtId"), value);
            else
                stored = false;
            break;
        case kAgentInstitution:
            if (isBicElement(tag)) {
                setTx(tx("PartyBIC"), value);
            } else if (tag == eNm) {
                // The agent's name stands in for a BIC only when there is none.
                if (DBtransaction.blank(tx("PartyBIC"))) setTx(tx("PartyBIC"), value);
            } else {
                stored = false;
            }
            break;
        case kUltimateDebtor:
            if (tag == eNm)
                setTx(tx("PartyUltmtNm"), value);
            else
                stored = false;
            break;
        case kInitiatingParty:
            if (tag == eNm)
                setTx(tx("InitgPtyNm"), value);
            else
                stored = false;
            break;
        case kBalance:
            if (p == eCdOrPrtry) balTyped_ = true;  // a code, or a proprietary kind (not stored)
            if (tag == eCd && p == eCdOrPrtry)
                DBbalans.set(bal("Tp"), value);
            else if (tag == eAmt && p == eBal) {
                const std::optional<texttool::Amount> amount = validAmount(value, "Bal/Amt");
                balAmountSeen_ = true;
                balCcy_ = collectCcy_;
                balWritten_ = value;
                balAmount_.reset();
                if (amount) {
                    balAmount_ = amount->exact;
                    DBbalans.set(bal("Amt"), value);
                } else {
                    DBbalans.unset(bal("Amt"));
                }
                statementCurrencyFrom(collectCcy_);
            } else if (tag == eCdtDbtInd && p == eBal) {
                DBbalans.set(bal("CdtDbtInd"), checkedIndicator(value, "Bal/CdtDbtInd"));
            } else if (tag == eDt && p == eDt && tagGrand_ == eBal) {
                DBbalans.set(bal("Dt"), checkedDate(value, "Bal/Dt"));
                balDate_ = value;
            } else if (tag == eDtTm && p == eDt && tagGrand_ == eBal) {
                // Stored as its day, as a balance dated with Dt is; the statement check keeps the time,
                // where an interim balance stands. One that is no date-time is stored as written and
                // leaves the balance uncompared.
                const std::string day = checkedDateTime(value, "Bal/Dt/DtTm");
                DBbalans.set(bal("Dt"), day);
                if (day.size() == 10) balDate_ = value;
            } else
                stored = false;
            break;
        case kTotalEntries:
        case kTotalCredit:
        case kTotalDebit: stored = summaryValue(phase, tag, p, value); break;
        default: stored = false; break;
    }
    if (stored) collecting_ = false;
    if (stored && cut) tellCut(tag, length);
}

void Camt053reader::tellCut(Tag tag, std::uint64_t length) {
    // Named as the row check names the entry: its statement, account, number and reference.
    const int seq = tx("StmtElctrncSeqNb");
    const std::int64_t phase = iXMLfase;
    const bool outsideEntry = phase <= kStatement || (phase >= kBalance && phase <= kTotalDebit) ||
                              phase == kAccount || phase == kAccountOther;
    rowcheck::EntryName entry;
    if (!outsideEntry) {
        entry.number = entryInStatement_;
        if (DBtransaction.has(tx("NtryRef"))) entry.reference = DBtransaction.get(tx("NtryRef"));
    }
    cuts_.setFileName(sFileName);
    cuts_.tell(DBtransaction.blank(seq) ? DBtransaction.get(tx("StmtId")) : DBtransaction.get(seq),
               DBtransaction.get(tx("StmtIBAN")), entry, elementName(tag), length);
}
