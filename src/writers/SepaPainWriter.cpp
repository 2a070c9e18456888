// The payment-file writers: SepaPain001::Write (pain.001.001.03 credit transfers) and
// SepaPain008::Write (pain.008.001.02 direct debits). Plain text, one element a line, TAB
// indentation by depth, CR LF line ends, no byte-order mark. Values are written with "&", "<" and
// ">" escaped, after the UTF-8 repair and without the characters XML 1.0 forbids; what is stored
// back into the object (defaults, generated ids, looked-up BICs) is the unescaped value. The file
// is the export kernel's OutputFile: written beside the target and put in its place only when
// whole, so a failed write leaves no cut-off payment file and the earlier file as it was.
//
// Counts and control sums always come from TRANSACTIONS; a transaction belongs to the block whose
// 1-based position is its BATCHnr, in the order of TRANSACTIONS. The transactions are grouped by
// block in one pass; sums are still added in array order.

#include <string>
#include <vector>

#include "readers/SepaPain001.h"
#include "readers/SepaPain008.h"
#include "writers/ExportKernel.h"
#include "writers/PaymentText.h"
#include "writers/SEPAtoolsMOD.h"

namespace {

using exportkernel::CreationInstant;
using exportkernel::zeroPad;

using exportkernel::OutputFile;

// "&", "<" and ">" escaped, after the UTF-8 repair and without characters XML 1.0 forbids.
std::string escape(const std::string& value) { return exportkernel::escapeMarkup(exportkernel::cleanText(value)); }

// A leaf: the start tag, the value (escaped here) and the end tag.
void leaf(OutputFile& out, int depth, const char* tag, const std::string& value) {
    out.element(depth, tag, escape(value));
}

std::string amountText(double value) { return exportkernel::formatAmount(value, true); }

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

void fill(std::string& field, const std::string& value) {
    if (field.empty()) field = value;
}

// The positions in TRANSACTIONS of each block's transactions, in array order.
template <class T>
std::vector<std::vector<std::size_t>> byBlock(const std::vector<T>& transactions, std::size_t blocks) {
    std::vector<std::vector<std::size_t>> groups(blocks);
    for (std::size_t i = 0; i < transactions.size(); ++i) {
        const std::int64_t nr = transactions[i].BATCHnr;
        if (nr >= 1 && static_cast<std::uint64_t>(nr) <= blocks) groups[static_cast<std::size_t>(nr - 1)].push_back(i);
    }
    return groups;
}

template <class T>
void header(OutputFile& out, const char* ns, const char* root, std::string& id, std::string& created,
            const std::string& initiator, const std::vector<T>& transactions, const CreationInstant& now) {
    out.line(0, "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
    out.line(0, std::string("<Document xmlns=\"") + ns + "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">");
    out.line(1, std::string("<") + root + ">");
    out.line(2, "<GrpHdr>");
    leaf(out, 3, "MsgId", id);
    fill(created, dateTimeText(now));
    leaf(out, 3, "CreDtTm", created);
    leaf(out, 3, "NbOfTxs", std::to_string(transactions.size()));
    double sum = 0;
    for (const T& t : transactions) sum += t.TRANSamount;
    leaf(out, 3, "CtrlSum", amountText(sum));
    out.line(3, "<InitgPty>");
    leaf(out, 4, "Nm", initiator);
    out.line(3, "</InitgPty>");
    out.line(2, "</GrpHdr>");
}

// The end of the document that header began, and the file put in its place.
void documentEnd(OutputFile& out, const char* root) {
    out.line(1, std::string("</") + root + ">");
    out.line(0, "</Document>");
    out.commit();
}

// Name, then the postal address lines and country only when there are address lines.
void party(OutputFile& out, int depth, const char* tag, const std::string& name, const std::vector<std::string>& lines,
           const std::string& country) {
    out.line(depth, std::string("<") + tag + ">");
    leaf(out, depth + 1, "Nm", name);
    if (!lines.empty()) {
        out.line(depth + 1, "<PstlAdr>");
        for (const std::string& l : lines) leaf(out, depth + 2, "AdrLine", l);
        out.line(depth + 1, "</PstlAdr>");
        leaf(out, depth + 1, "CtryOfRes", country);
    }
    out.line(depth, std::string("</") + tag + ">");
}

// An account: "<tag><Id><IBAN>...</IBAN></Id>[<Ccy>EUR</Ccy>]</tag>".
void account(OutputFile& out, int depth, const char* tag, const std::string& iban, bool withCurrency) {
    out.line(depth, std::string("<") + tag + ">");
    out.line(depth + 1, "<Id>");
    leaf(out, depth + 2, "IBAN", iban);
    out.line(depth + 1, "</Id>");
    if (withCurrency) out.line(depth + 1, "<Ccy>EUR</Ccy>");
    out.line(depth, std::string("</") + tag + ">");
}

// An agent identified by its BIC.
void agent(OutputFile& out, int depth, const char* tag, const std::string& bic) {
    out.line(depth, std::string("<") + tag + ">");
    out.line(depth + 1, "<FinInstnId>");
    leaf(out, depth + 2, "BIC", bic);
    out.line(depth + 1, "</FinInstnId>");
    out.line(depth, std::string("</") + tag + ">");
}

// The unstructured remittance text, UTF-8 repaired first.
void remittance(OutputFile& out, int depth, const std::string& text) {
    out.line(depth, "<RmtInf>");
    leaf(out, depth + 1, "Ustrd", MakeValidUTF8(text, false));
    out.line(depth, "</RmtInf>");
}

// The start of a payment block: "<PmtInf>", its id and its payment method (defaults filled in).
void blockStart(OutputFile& out, std::string& id, std::string& method, const char* defaultMethod,
                const CreationInstant& now, std::size_t number) {
    out.line(2, "<PmtInf>");
    fill(id, batchId(now, number));
    leaf(out, 3, "PmtInfId", id);
    fill(method, defaultMethod);
    leaf(out, 3, "PmtMtd", method);
}

// The service level of a block's payment type, "SEPA" when none is set.
void serviceLevel(OutputFile& out, std::string& service) {
    out.line(4, "<SvcLvl>");
    fill(service, "SEPA");
    leaf(out, 5, "Cd", service);
    out.line(4, "</SvcLvl>");
}

// Who bears the charges, "SLEV" when none is set.
void chargeBearer(OutputFile& out, std::string& bearer) {
    fill(bearer, "SLEV");
    leaf(out, 3, "ChrgBr", bearer);
}

// A payment's end-to-end id, generated from the instant and its position when none is set.
void paymentId(OutputFile& out, std::string& endToEnd, const CreationInstant& now, std::size_t index) {
    out.line(4, "<PmtId>");
    fill(endToEnd, endToEndId(now, index));
    leaf(out, 5, "EndToEndId", endToEnd);
    out.line(4, "</PmtId>");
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
    OutputFile out(fSEPAfile);
    header(out, "urn:iso:std:iso:20022:tech:xsd:pain.001.001.03", "CstmrCdtTrfInitn", HEADid, HEADcrtdateTime,
           HEADinitpartyNM, TRANSACTIONS, now);
    const auto groups = byBlock(TRANSACTIONS, BATCHES.size());
    for (std::size_t k = 0; k < BATCHES.size(); ++k) {
        PAIN01batch& b = BATCHES[k];
        blockStart(out, b.BATCHid, b.BATCHmethod, "TRF", now, k + 1);
        out.line(3, "<BtchBookg>false</BtchBookg>");
        blockTotals(out, TRANSACTIONS, groups[k]);
        out.line(3, "<PmtTpInf>");
        serviceLevel(out, b.BATCHservice);
        out.line(3, "</PmtTpInf>");
        fill(b.BATCHexecuteDate, dateText(now));
        leaf(out, 3, "ReqdExctnDt", b.BATCHexecuteDate);
        party(out, 3, "Dbtr", b.DEBTORname, b.DEBTORadres, b.DEBTORcountry);
        account(out, 3, "DbtrAcct", b.DEBTORiban, true);
        fill(b.DEBTORbic, SEPAtoolsMOD::sBIClookup(b.DEBTORiban));
        agent(out, 3, "DbtrAgt", b.DEBTORbic);
        chargeBearer(out, b.BATCHChrgBr);

        for (std::size_t i : groups[k]) {
            PAIN01transactions& t = TRANSACTIONS[i];
            out.line(3, "<CdtTrfTxInf>");
            paymentId(out, t.TRANSEndToEndId, now, i);
            out.line(4, "<Amt>");
            out.line(5, "<InstdAmt Ccy=\"EUR\">" + amountText(t.TRANSamount) + "</InstdAmt>");
            out.line(4, "</Amt>");
            fill(t.CREDITORbic, SEPAtoolsMOD::sBIClookup(t.CREDITORiban));
            agent(out, 4, "CdtrAgt", t.CREDITORbic);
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
    OutputFile out(fSEPAfile);
    header(out, "urn:iso:std:iso:20022:tech:xsd:pain.008.001.02", "CstmrDrctDbtInitn", HEADid, HEADcrtdateTime,
           HEADinitpartyNM, TRANSACTIONS, now);
    const auto groups = byBlock(TRANSACTIONS, BATCHES.size());
    for (std::size_t k = 0; k < BATCHES.size(); ++k) {
        PAIN08batch& b = BATCHES[k];
        blockStart(out, b.BATCHid, b.BATCHmethod, "DD", now, k + 1);
        fill(b.BATCHBtchBookg, "true");
        leaf(out, 3, "BtchBookg", b.BATCHBtchBookg);
        blockTotals(out, TRANSACTIONS, groups[k]);
        out.line(3, "<PmtTpInf>");
        serviceLevel(out, b.BATCHservice);
        out.line(4, "<LclInstrm>");
        fill(b.BATCHincassoINSTR, "CORE");
        leaf(out, 5, "Cd", b.BATCHincassoINSTR);
        out.line(4, "</LclInstrm>");
        fill(b.BATCHsequence, "FRST");
        leaf(out, 4, "SeqTp", b.BATCHsequence);
        out.line(3, "</PmtTpInf>");
        fill(b.BATCHcollectDate, dateText(now));
        leaf(out, 3, "ReqdColltnDt", b.BATCHcollectDate);
        party(out, 3, "Cdtr", b.CREDITORname, b.CREDITORadres, b.CREDITORcountry);
        account(out, 3, "CdtrAcct", b.CREDITORiban, true);
        agent(out, 3, "CdtrAgt", b.CREDITORbic);
        chargeBearer(out, b.BATCHChrgBr);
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

        for (std::size_t i : groups[k]) {
            PAIN08transactions& t = TRANSACTIONS[i];
            out.line(3, "<DrctDbtTxInf>");
            paymentId(out, t.TRANSEndToEndId, now, i);
            out.line(4, "<InstdAmt Ccy=\"EUR\">" + amountText(t.TRANSamount) + "</InstdAmt>");
            out.line(4, "<DrctDbtTx>");
            out.line(5, "<MndtRltdInf>");
            leaf(out, 6, "MndtId", t.DEBTORmandaatID);
            leaf(out, 6, "DtOfSgntr", t.DEBTORmandaatDate);
            out.line(5, "</MndtRltdInf>");
            out.line(4, "</DrctDbtTx>");
            // The debtor's agent is mandatory: without a BIC it is written in the IBAN-only form.
            if (!t.DEBTORbic.empty()) {
                agent(out, 4, "DbtrAgt", t.DEBTORbic);
            } else {
                out.line(4, "<DbtrAgt>");
                out.line(5, "<FinInstnId>");
                out.line(6, "<Othr>");
                out.line(7, "<Id>NOTPROVIDED</Id>");
                out.line(6, "</Othr>");
                out.line(5, "</FinInstnId>");
                out.line(4, "</DbtrAgt>");
            }
            party(out, 4, "Dbtr", t.DEBTORname, t.DEBTORadres, t.DEBTORcountry);
            account(out, 4, "DbtrAcct", t.DEBTORiban, false);
            remittance(out, 4, t.TRANSdescription);
            out.line(3, "</DrctDbtTxInf>");
        }
        out.line(2, "</PmtInf>");
    }
    documentEnd(out, "CstmrDrctDbtInitn");
}
