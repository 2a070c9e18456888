// The payment-file writers: SepaPain001::Write (pain.001.001.03 credit transfers) and
// SepaPain008::Write (pain.008.001.02 direct debits). Plain text, one element a line, TAB
// indentation by depth, CR LF line ends, no byte-order mark. Values are written with "&", "<" and
// ">" escaped, after the UTF-8 repair and without the characters XML 1.0 forbids; what is stored
// back into the object (defaults, generated ids, looked-up BICs) is the unescaped value.
//
// Whatever the object holds, the file is a valid document of its schema: every text is cut to its
// element's length, an optional element that would be empty is left out, a code outside its list
// and a date that is no date take their default, an account that is no IBAN goes under Othr/Id,
// and a BIC that cannot be one is never written (an optional agent is left out, a mandatory one is
// written as Othr/Id "NOTPROVIDED"). An amount the schema cannot hold (negative, not finite, more
// than 15 digits) is never written, nor is an object without payment blocks: Write then throws
// exportkernel::FormatFailure and leaves no file. A payment whose amount the reader could not read
// (TRANSamountRead false) is left out of the file, its counts and its sums, and reported in the
// error report; it is never written as 0.00. The file
// is the export kernel's OutputFile: written beside the target and put in its place only when
// whole, so a failed write leaves no cut-off payment file and the earlier file as it was.
//
// Counts and control sums always come from TRANSACTIONS (without the payments left out for an amount
// that was not read); a transaction belongs to the block whose
// 1-based position is its BATCHnr, in the order of TRANSACTIONS. The transactions are grouped by
// block in one pass; sums are still added in array order.

#include <filesystem>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

#include "core/NumberText.h"
#include "core/Text.h"
#include "readers/pain/SepaPain001.h"
#include "readers/pain/SepaPain008.h"
#include "writers/ExportKernel.h"
#include "writers/PaymentText.h"
#include "writers/SEPAtoolsMOD.h"

namespace {

using exportkernel::CreationInstant;
using exportkernel::zeroPad;

using exportkernel::OutputFile;

// Schema lengths of the texts written.
constexpr std::size_t kId = 35, kName = 140, kRemittance = 140, kAddressLine = 70, kAccount = 34;

// After the UTF-8 repair, without characters XML 1.0 forbids, cut to max characters; then "&", "<"
// and ">" escaped.
std::string escape(const std::string& value, std::size_t max) {
    return exportkernel::escapeMarkup(exportkernel::cutChars(exportkernel::cleanText(value), max));
}
// Whether the value leaves anything to write.
bool present(const std::string& value) { return !trim(exportkernel::cleanText(value)).empty(); }

// A leaf: the start tag, the value (cleaned, cut and escaped here) and the end tag.
void leaf(OutputFile& out, int depth, const char* tag, const std::string& value, std::size_t max = kId) {
    out.element(depth, tag, escape(value, max));
}
// A leaf of an optional element: left out when the value is empty.
void optionalLeaf(OutputFile& out, int depth, const char* tag, const std::string& value, std::size_t max) {
    if (present(value)) leaf(out, depth, tag, value, max);
}

// An amount as the schema holds it: never negative, at most 15 digits.
std::string amountText(double value) {
    const std::string text = exportkernel::formatAmount(value, true);
    if (!exportkernel::amountFits(value) || text[0] == '-')
        throw exportkernel::FormatFailure(
            exportkernel::formatProblemText(exportkernel::FormatProblem::PaymentAmount, {numbertext::shownDecimal(text)}));
    return text;
}

// A value of a code list: the value when it is one of the list, else the default (stored back).
void code(std::string& field, std::initializer_list<const char*> list, const char* fallback) {
    for (const char* c : list)
        if (field == c) return;
    field = fallback;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a text is, as a whole, an ISO date-time the schema takes: "YYYY-MM-DDThh:mm:ss", then
// decimals (".250") and an offset ("Z", "+02:00", at most 14 hours) where given, nothing else.
bool isDateTime(const std::string& s) {
    if (s.size() < 19 || exportkernel::leadingDate(s).empty() || s[10] != 'T' || s[13] != ':' || s[16] != ':')
        return false;
    for (std::size_t i : {11u, 12u, 14u, 15u, 17u, 18u})
        if (!isDigit(s[i])) return false;
    if ((s[11] - '0') * 10 + (s[12] - '0') >= 24 || s[14] > '5' || s[17] > '5') return false;
    std::size_t i = 19;
    if (i < s.size() && s[i] == '.') {
        const std::size_t first = ++i;
        while (i < s.size() && isDigit(s[i])) ++i;
        if (i == first) return false;
    }
    if (i == s.size()) return true;
    if (s[i] == 'Z') return i + 1 == s.size();
    if ((s[i] != '+' && s[i] != '-') || s.size() - i != 6 || s[i + 3] != ':') return false;
    for (std::size_t k : {1u, 2u, 4u, 5u})
        if (!isDigit(s[i + k])) return false;
    const int hours = (s[i + 1] - '0') * 10 + (s[i + 2] - '0');
    const bool noMinutes = s[i + 4] == '0' && s[i + 5] == '0';
    return s[i + 4] <= '5' && (hours < 14 || (hours == 14 && noMinutes));
}
// Whether a text is exactly an ISO date "YYYY-MM-DD".
bool isDate(const std::string& s) { return s.size() == 10 && !exportkernel::leadingDate(s).empty(); }

std::string dateTimeText(const CreationInstant& t) {
    return std::to_string(t.year) + "-" + zeroPad(t.month, 2) + "-" + zeroPad(t.day, 2) + "T" + zeroPad(t.hour, 2) +
           ":" + zeroPad(t.minute, 2) + ":" + zeroPad(t.second, 2);
}
std::string dateText(const CreationInstant& t) {
    return std::to_string(t.year) + "-" + zeroPad(t.month, 2) + "-" + zeroPad(t.day, 2);
}
std::string batchId(const CreationInstant& t, std::size_t n) {
    return std::to_string(t.year) + zeroPad(t.month, 2) + zeroPad(t.day, 2) + zeroPad(t.hour, 2) +
           zeroPad(t.minute, 2) + zeroPad(t.second, 2) + zeroPad(static_cast<std::int64_t>(n), 4);
}
std::string endToEndId(const CreationInstant& t, std::size_t index) {
    return std::to_string(t.year) + zeroPad(t.month, 2) + zeroPad(t.day, 2) +
           zeroPad(static_cast<std::int64_t>(index), 5);
}

// The positions in TRANSACTIONS of each block's transactions, in array order. A payment whose
// amount could not be read is left out (never written as 0.00) and reported once, by its block (its
// id, else its number), its place in TRANSACTIONS and its end-to-end reference.
template <class B, class T>
std::vector<std::vector<std::size_t>> byBlock(const std::vector<T>& transactions, const std::vector<B>& blocks,
                                              const std::filesystem::path& file, std::string T::*account) {
    std::vector<std::vector<std::size_t>> groups(blocks.size());
    for (std::size_t i = 0; i < transactions.size(); ++i) {
        const std::int64_t nr = transactions[i].BATCHnr;
        if (nr < 1 || static_cast<std::uint64_t>(nr) > blocks.size()) continue;
        if (!transactions[i].TRANSamountRead) {
            const std::string& blockId = blocks[static_cast<std::size_t>(nr - 1)].BATCHid;
            exportkernel::reportAmountLeftOut(
                file.filename().string(), transactions[i].*account, present(blockId) ? blockId : std::to_string(nr),
                exportkernel::entryName({}, std::to_string(i + 1), {transactions[i].TRANSEndToEndId}), std::string(),
                false);
            continue;
        }
        groups[static_cast<std::size_t>(nr - 1)].push_back(i);
    }
    return groups;
}
// The number of payments in TRANSACTIONS and the sum of their amounts, those whose amount could not
// be read left out.
template <class T>
std::pair<std::size_t, double> writtenTotals(const std::vector<T>& transactions) {
    std::size_t count = 0;
    double sum = 0;
    for (const T& t : transactions)
        if (t.TRANSamountRead) {
            ++count;
            sum += t.TRANSamount;
        }
    return {count, sum};
}

void header(OutputFile& out, const char* ns, const char* root, std::string& id, std::string& created,
            const std::string& initiator, std::pair<std::size_t, double> totals, const CreationInstant& now) {
    out.line(0, "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
    out.line(0, std::string("<Document xmlns=\"") + ns + "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">");
    out.line(1, std::string("<") + root + ">");
    out.line(2, "<GrpHdr>");
    if (!present(id)) id = batchId(now, 0);
    leaf(out, 3, "MsgId", id);
    if (!isDateTime(created)) created = dateTimeText(now);
    // Written whole: a date and time the schema takes holds no character to escape, and a cut
    // could leave one it does not (an offset without its minutes).
    out.element(3, "CreDtTm", created);
    leaf(out, 3, "NbOfTxs", std::to_string(totals.first));
    leaf(out, 3, "CtrlSum", amountText(totals.second));
    out.line(3, "<InitgPty>");
    optionalLeaf(out, 4, "Nm", initiator, kName);
    out.line(3, "</InitgPty>");
    out.line(2, "</GrpHdr>");
}

// The end of the document that header began, and the file put in its place.
void documentEnd(OutputFile& out, const char* root) {
    out.line(1, std::string("</") + root + ">");
    out.line(0, "</Document>");
    out.commit();
}

// Name, then the postal address lines (at most seven, empty ones left out) and the country only
// when there are address lines; the country only when it is a country code.
void party(OutputFile& out, int depth, const char* tag, const std::string& name, const std::vector<std::string>& lines,
           const std::string& country) {
    out.line(depth, std::string("<") + tag + ">");
    optionalLeaf(out, depth + 1, "Nm", name, kName);
    std::vector<const std::string*> written;
    for (const std::string& l : lines)
        if (present(l) && written.size() < 7) written.push_back(&l);
    if (!written.empty()) {
        out.line(depth + 1, "<PstlAdr>");
        for (const std::string* l : written) leaf(out, depth + 2, "AdrLine", *l, kAddressLine);
        out.line(depth + 1, "</PstlAdr>");
        if (const std::string c = toUpperAscii(trim(country));
            c.size() == 2 && c[0] >= 'A' && c[0] <= 'Z' && c[1] >= 'A' && c[1] <= 'Z')
            out.element(depth + 1, "CtryOfRes", c);
    }
    out.line(depth, std::string("</") + tag + ">");
}

// An account: "<tag><Id><IBAN>...</IBAN></Id>[<Ccy>EUR</Ccy>]</tag>"; an account that is no IBAN
// (blanks aside) goes under Othr/Id, "NOTPROVIDED" when there is none.
void account(OutputFile& out, int depth, const char* tag, const std::string& iban, bool withCurrency) {
    out.line(depth, std::string("<") + tag + ">");
    out.line(depth + 1, "<Id>");
    if (const std::string compact = exportkernel::compactIban(iban); !compact.empty()) {
        out.element(depth + 2, "IBAN", compact);
    } else {
        out.line(depth + 2, "<Othr>");
        leaf(out, depth + 3, "Id", present(iban) ? iban : std::string("NOTPROVIDED"), kAccount);
        out.line(depth + 2, "</Othr>");
    }
    out.line(depth + 1, "</Id>");
    if (withCurrency) out.line(depth + 1, "<Ccy>EUR</Ccy>");
    out.line(depth, std::string("</") + tag + ">");
}

// An agent identified by its BIC. Without a valid BIC a mandatory agent is written in the form
// without one (Othr/Id "NOTPROVIDED") and an optional one is left out.
void agent(OutputFile& out, int depth, const char* tag, const std::string& bic, bool mandatory) {
    const std::string valid = exportkernel::validBic(bic);
    if (valid.empty() && !mandatory) return;
    out.line(depth, std::string("<") + tag + ">");
    out.line(depth + 1, "<FinInstnId>");
    if (!valid.empty()) {
        out.element(depth + 2, "BIC", valid);
    } else {
        out.line(depth + 2, "<Othr>");
        out.line(depth + 3, "<Id>NOTPROVIDED</Id>");
        out.line(depth + 2, "</Othr>");
    }
    out.line(depth + 1, "</FinInstnId>");
    out.line(depth, std::string("</") + tag + ">");
}

// The BIC of an account when none is set: the looked-up one, stored back only when it is a BIC.
void fillBic(std::string& bic, const std::string& iban) {
    if (!bic.empty()) return;
    const std::string found = SEPAtoolsMOD::sBIClookup(iban);
    if (!exportkernel::validBic(found).empty()) bic = found;
}

// The unstructured remittance text, UTF-8 repaired first; nothing when there is none.
void remittance(OutputFile& out, int depth, const std::string& text) {
    if (!present(text)) return;
    out.line(depth, "<RmtInf>");
    leaf(out, depth + 1, "Ustrd", MakeValidUTF8(text, false), kRemittance);
    out.line(depth, "</RmtInf>");
}

// The start of a payment block: "<PmtInf>", its id and its payment method (defaults filled in).
void blockStart(OutputFile& out, std::string& id, std::string& method,
                std::initializer_list<const char*> methods, const char* defaultMethod, const CreationInstant& now,
                std::size_t number) {
    out.line(2, "<PmtInf>");
    if (!present(id)) id = batchId(now, number);
    leaf(out, 3, "PmtInfId", id);
    code(method, methods, defaultMethod);
    leaf(out, 3, "PmtMtd", method);
}

// The service level of a block's payment type, "SEPA" when none is set.
void serviceLevel(OutputFile& out, std::string& service) {
    out.line(4, "<SvcLvl>");
    if (!present(service)) service = "SEPA";
    leaf(out, 5, "Cd", service, 4);
    out.line(4, "</SvcLvl>");
}

// Who bears the charges, "SLEV" when none (or no code of the list) is set.
void chargeBearer(OutputFile& out, std::string& bearer) {
    code(bearer, {"DEBT", "CRED", "SHAR", "SLEV"}, "SLEV");
    leaf(out, 3, "ChrgBr", bearer);
}

// A payment's end-to-end id, generated from the instant and its position when none is set.
void paymentId(OutputFile& out, std::string& endToEnd, const CreationInstant& now, std::size_t index) {
    out.line(4, "<PmtId>");
    if (!present(endToEnd)) endToEnd = endToEndId(now, index);
    leaf(out, 5, "EndToEndId", endToEnd);
    out.line(4, "</PmtId>");
}

// A requested date: the date set when it is one, else today (stored back).
void requestedDate(OutputFile& out, const char* tag, std::string& date, const CreationInstant& now) {
    if (!isDate(date)) date = dateText(now);
    leaf(out, 3, tag, date);
}

template <class T>
void blockTotals(OutputFile& out, const std::vector<T>& transactions, const std::vector<std::size_t>& members) {
    double sum = 0;
    for (std::size_t i : members) sum += transactions[i].TRANSamount;
    leaf(out, 3, "NbOfTxs", std::to_string(members.size()));
    leaf(out, 3, "CtrlSum", amountText(sum));
}

}  // namespace

void SepaPain001::Write() {
    const CreationInstant now = exportkernel::creationInstant();
    // A payment file holds at least one payment block: without one there is no valid file to write.
    if (BATCHES.empty()) throw exportkernel::FormatFailure(exportkernel::formatProblemText(exportkernel::FormatProblem::NoPaymentBlock));
    const auto groups = byBlock(TRANSACTIONS, BATCHES, fSEPAfile, &PAIN01transactions::CREDITORiban);
    OutputFile out(fSEPAfile);
    header(out, "urn:iso:std:iso:20022:tech:xsd:pain.001.001.03", "CstmrCdtTrfInitn", HEADid, HEADcrtdateTime,
           HEADinitpartyNM, writtenTotals(TRANSACTIONS), now);
    for (std::size_t k = 0; k < BATCHES.size(); ++k) {
        PAIN01batch& b = BATCHES[k];
        blockStart(out, b.BATCHid, b.BATCHmethod, {"CHK", "TRF", "TRA"}, "TRF", now, k + 1);
        out.line(3, "<BtchBookg>false</BtchBookg>");
        blockTotals(out, TRANSACTIONS, groups[k]);
        out.line(3, "<PmtTpInf>");
        serviceLevel(out, b.BATCHservice);
        out.line(3, "</PmtTpInf>");
        requestedDate(out, "ReqdExctnDt", b.BATCHexecuteDate, now);
        party(out, 3, "Dbtr", b.DEBTORname, b.DEBTORadres, b.DEBTORcountry);
        account(out, 3, "DbtrAcct", b.DEBTORiban, true);
        fillBic(b.DEBTORbic, b.DEBTORiban);
        agent(out, 3, "DbtrAgt", b.DEBTORbic, true);
        chargeBearer(out, b.BATCHChrgBr);

        for (std::size_t i : groups[k]) {
            PAIN01transactions& t = TRANSACTIONS[i];
            out.line(3, "<CdtTrfTxInf>");
            paymentId(out, t.TRANSEndToEndId, now, i);
            out.line(4, "<Amt>");
            out.line(5, "<InstdAmt Ccy=\"EUR\">" + amountText(t.TRANSamount) + "</InstdAmt>");
            out.line(4, "</Amt>");
            fillBic(t.CREDITORbic, t.CREDITORiban);
            agent(out, 4, "CdtrAgt", t.CREDITORbic, false);
            party(out, 4, "Cdtr", t.CREDITORname, t.CREDITORadres, t.CREDITORcountry);
            account(out, 4, "CdtrAcct", t.CREDITORiban, false);
            remittance(out, 4, t.TRANSdescription);
            out.line(3, "</CdtTrfTxInf>");
        }
        out.line(2, "</PmtInf>");
    }
    documentEnd(out, "CstmrCdtTrfInitn");
}

void SepaPain008::Write() {
    const CreationInstant now = exportkernel::creationInstant();
    // A payment file holds at least one payment block: without one there is no valid file to write.
    if (BATCHES.empty()) throw exportkernel::FormatFailure(exportkernel::formatProblemText(exportkernel::FormatProblem::NoPaymentBlock));
    const auto groups = byBlock(TRANSACTIONS, BATCHES, fSEPAfile, &PAIN08transactions::DEBTORiban);
    OutputFile out(fSEPAfile);
    header(out, "urn:iso:std:iso:20022:tech:xsd:pain.008.001.02", "CstmrDrctDbtInitn", HEADid, HEADcrtdateTime,
           HEADinitpartyNM, writtenTotals(TRANSACTIONS), now);
    for (std::size_t k = 0; k < BATCHES.size(); ++k) {
        PAIN08batch& b = BATCHES[k];
        blockStart(out, b.BATCHid, b.BATCHmethod, {"DD"}, "DD", now, k + 1);
        code(b.BATCHBtchBookg, {"true", "false", "1", "0"}, "true");
        leaf(out, 3, "BtchBookg", b.BATCHBtchBookg);
        blockTotals(out, TRANSACTIONS, groups[k]);
        out.line(3, "<PmtTpInf>");
        serviceLevel(out, b.BATCHservice);
        out.line(4, "<LclInstrm>");
        if (!present(b.BATCHincassoINSTR)) b.BATCHincassoINSTR = "CORE";
        leaf(out, 5, "Cd", b.BATCHincassoINSTR);
        out.line(4, "</LclInstrm>");
        code(b.BATCHsequence, {"FRST", "RCUR", "FNAL", "OOFF"}, "FRST");
        leaf(out, 4, "SeqTp", b.BATCHsequence);
        out.line(3, "</PmtTpInf>");
        requestedDate(out, "ReqdColltnDt", b.BATCHcollectDate, now);
        party(out, 3, "Cdtr", b.CREDITORname, b.CREDITORadres, b.CREDITORcountry);
        account(out, 3, "CdtrAcct", b.CREDITORiban, true);
        agent(out, 3, "CdtrAgt", b.CREDITORbic, true);
        chargeBearer(out, b.BATCHChrgBr);
        if (present(b.CREDITORidentifier)) {
            out.line(3, "<CdtrSchmeId>");
            out.line(4, "<Id>");
            out.line(5, "<PrvtId>");
            out.line(6, "<Othr>");
            leaf(out, 7, "Id", b.CREDITORidentifier);
            out.line(7, "<SchmeNm>");
            out.line(8, "<Prtry>SEPA</Prtry>");
            out.line(7, "</SchmeNm>");
            out.line(6, "</Othr>");
            out.line(5, "</PrvtId>");
            out.line(4, "</Id>");
            out.line(3, "</CdtrSchmeId>");
        }

        for (std::size_t i : groups[k]) {
            PAIN08transactions& t = TRANSACTIONS[i];
            out.line(3, "<DrctDbtTxInf>");
            paymentId(out, t.TRANSEndToEndId, now, i);
            out.line(4, "<InstdAmt Ccy=\"EUR\">" + amountText(t.TRANSamount) + "</InstdAmt>");
            out.line(4, "<DrctDbtTx>");
            out.line(5, "<MndtRltdInf>");
            optionalLeaf(out, 6, "MndtId", t.DEBTORmandaatID, kId);
            if (isDate(t.DEBTORmandaatDate)) leaf(out, 6, "DtOfSgntr", t.DEBTORmandaatDate);
            out.line(5, "</MndtRltdInf>");
            out.line(4, "</DrctDbtTx>");
            // The debtor's agent is mandatory: without a BIC it is written in the IBAN-only form.
            agent(out, 4, "DbtrAgt", t.DEBTORbic, true);
            party(out, 4, "Dbtr", t.DEBTORname, t.DEBTORadres, t.DEBTORcountry);
            account(out, 4, "DbtrAcct", t.DEBTORiban, false);
            remittance(out, 4, t.TRANSdescription);
            out.line(3, "</DrctDbtTxInf>");
        }
        out.line(2, "</PmtInf>");
    }
    documentEnd(out, "CstmrDrctDbtInitn");
}
