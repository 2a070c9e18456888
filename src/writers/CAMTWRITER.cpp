#include "writers/CAMTWRITER.h"

#include <charconv>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <unordered_map>

#include <libxml/dict.h>

#include "core/Db.h"
#include "core/Globals.h"
#include "core/Text.h"
#include "writers/PaymentText.h"

namespace {

const char* const kCamtNamespace = "urn:iso:std:iso:20022:tech:xsd:camt.053.001.02";
const char* const kOppositeAgentBic = "ABNANL2A";

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// A query whose columns are looked up by name once; a name the result lacks is an error.
class Rows {
public:
    Rows(Db& db, const std::string& sql) : st_(db.prepare(sql)) {
        for (int c = 0; c < st_.columnCount(); ++c) index_.emplace(st_.columnName(c), c);
    }
    int column(const char* name) const {
        auto it = index_.find(name);
        if (it == index_.end()) throw std::runtime_error(std::string("column missing in result: ") + name);
        return it->second;
    }
    bool next() { return onRow_ = st_.step(); }
    // Without a current row every column reads as empty text and 0.
    std::string text(int column) const { return onRow_ ? st_.getText(column) : std::string(); }
    double number(int column) const { return onRow_ ? st_.getDouble(column) : 0.0; }

private:
    Statement st_;
    std::unordered_map<std::string, int> index_;
    bool onRow_ = false;
};

// Appends elements in the document's default namespace; names come from the document's dictionary.
class Builder {
public:
    Builder(xmlDoc* doc, xmlNs* ns) : doc_(doc), ns_(ns) {}
    xmlNode* element(xmlNode* parent, const char* name) {
        xmlNode* node = xmlNewDocNode(doc_, ns_, X(name), nullptr);
        if (!node) throw std::bad_alloc();
        return xmlAddChild(parent, node);
    }
    xmlNode* text(xmlNode* parent, const char* name, const std::string& value) {
        xmlNode* node = element(parent, name);
        const std::string valid = MakeValidUTF8(value);
        xmlNode* content = xmlNewDocText(doc_, X(valid.c_str()));
        if (!content) throw std::bad_alloc();
        xmlAddChild(node, content);
        return node;
    }
    xmlNode* amount(xmlNode* parent, const std::string& currency, double value) {
        xmlNode* node = text(parent, "Amt", camtAmountText(value));
        xmlNewProp(node, X("Ccy"), X(MakeValidUTF8(currency).c_str()));
        return node;
    }

private:
    xmlDoc* doc_;
    xmlNs* ns_;
};

std::string twoDigits(int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// Related parties and agents of a detail row: the row's party is the debtor when PartyType is
// "Dbtr" (exactly), otherwise the creditor; the agent opposite the party gets the fixed BIC.
void appendParties(Builder& b, xmlNode* txDtls, const Rows& r, const std::unordered_map<std::string, int>& c) {
    xmlNode* parties = b.element(txDtls, "RltdPties");
    const bool debtor = r.text(c.at("PartyType")) == "Dbtr";
    const std::string name = r.text(c.at("PartyNm"));
    const std::string iban = r.text(c.at("PartyIBAN"));
    const std::string bic = r.text(c.at("PartyBIC"));
    if (debtor) {
        xmlNode* dbtr = b.element(parties, "Dbtr");
        b.text(dbtr, "Nm", name);
        xmlNode* address = b.element(dbtr, "PstlAdr");
        b.text(address, "Ctry", r.text(c.at("PartyCtry")));
        const std::string lines = r.text(c.at("PartyAdress"));
        if (!lines.empty())
            for (const std::string& line : split(lines, "|")) b.text(address, "AdrLine", line);
        b.text(b.element(b.element(parties, "DbtrAcct"), "Id"), "IBAN", iban);
        b.text(b.element(parties, "UltmtDbtr"), "Nm", r.text(c.at("PartyUltmtNm")));
    } else {
        b.text(b.element(parties, "Cdtr"), "Nm", name);
        b.text(b.element(b.element(parties, "CdtrAcct"), "Id"), "IBAN", iban);
    }
    xmlNode* agents = b.element(txDtls, "RltdAgts");
    b.text(b.element(b.element(agents, "DbtrAgt"), "FinInstnId"), "BIC", debtor ? bic : kOppositeAgentBic);
    b.text(b.element(b.element(agents, "CdtrAgt"), "FinInstnId"), "BIC", debtor ? kOppositeAgentBic : bic);
}

}  // namespace

LocalDateTime localNow() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string camtCreationTime(const LocalDateTime& t) {
    return std::to_string(t.year) + "-" + twoDigits(t.month) + "-" + twoDigits(t.day) + "T" + twoDigits(t.hour) + ":" +
           twoDigits(t.minute) + ":" + twoDigits(t.second) + ".000+01:00";
}

std::string camtAmountText(double amount) {
    char buf[400];
    const bool negative = amount < 0;
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, negative ? -amount : amount, std::chars_format::fixed, 2);
    if (ec != std::errc()) return negative ? "-000000000000000.00" : "000000000000000.00";
    std::string digits(buf, end);
    const std::size_t integerDigits = digits.find('.');
    if (integerDigits < 15) digits.insert(0, 15 - integerDigits, '0');
    // -0.001 rounds to zero: no sign in front of it.
    return negative && digits.find_first_not_of("0.") != std::string::npos ? "-" + digits : digits;
}

void CAMTWRITER::maakbestand() {
    if (DECLenFUNCT::fappDATA.empty()) throw std::runtime_error("no application data folder");
    const std::filesystem::path file = DECLenFUNCT::fappDATA / "data.sqlite";

    Db db;
    try {
        if (!std::filesystem::is_regular_file(file)) return;
        db = Db(file.string(), "", OpenMode::ReadOnly);
    } catch (const std::exception&) {
        return;  // a data set that cannot be connected builds nothing
    }

    XmlDocument doc(xmlNewDoc(X("1.0")));
    if (!doc) throw std::bad_alloc();
    doc->dict = xmlDictCreate();
    const std::string created = camtCreationTime(clock_());

    // Frame: namespace declarations in the order xsi, xsd, default, then the schema location.
    xmlNode* document = xmlNewDocNode(doc.get(), nullptr, X("Document"), nullptr);
    xmlDocSetRootElement(doc.get(), document);
    xmlNs* xsi = xmlNewNs(document, X("http://www.w3.org/2001/XMLSchema-instance"), X("xsi"));
    xmlNewNs(document, X("http://www.w3.org/2001/XMLSchema"), X("xsd"));
    xmlNs* camt = xmlNewNs(document, X(kCamtNamespace), nullptr);
    xmlSetNs(document, camt);
    xmlNewNsProp(document, xsi, X("schemaLocation"),
                 X("urn:iso:std:iso:20022:tech:xsd:camt.053.001.02 camt.053.001.02.xsd"));
    Builder b(doc.get(), camt);
    xmlNode* message = b.element(document, "BkToCstmrStmt");

    // Group header and statement header from the first row.
    xmlNode* stmt = nullptr;
    {
        Rows first(db, "SELECT * FROM Transactions ORDER BY BookgDt, NTRYcount ASC limit 1");
        first.next();
        xmlNode* header = b.element(message, "GrpHdr");
        b.text(header, "MsgId", first.text(first.column("MsgId")));
        b.text(header, "CreDtTm", created);
        xmlNode* pages = b.element(header, "MsgPgntn");
        b.text(pages, "PgNb", "1");
        b.text(pages, "LastPgInd", "true");

        stmt = b.element(message, "Stmt");
        b.text(stmt, "Id", first.text(first.column("StmtId")));
        b.text(stmt, "ElctrncSeqNb", first.text(first.column("StmtElctrncSeqNb")));
        b.text(stmt, "CreDtTm", created);
        xmlNode* account = b.element(stmt, "Acct");
        b.text(b.element(account, "Id"), "IBAN", first.text(first.column("StmtIBAN")));
        b.text(account, "Ccy", first.text(first.column("StmtCcy")));
        b.text(b.element(b.element(account, "Svcr"), "FinInstnId"), "BIC", first.text(first.column("StmtBIC")));
    }

    // The earliest opening balance, then the latest closing balance.
    const std::pair<const char*, const char*> passes[] = {
        {"PRCD", "SELECT * FROM Balansen WHERE Tp = 'PRCD' ORDER BY Dt ASC LIMIT 1"},
        {"CLBD", "SELECT * FROM Balansen WHERE Tp = 'CLBD' ORDER BY Dt DESC LIMIT 1"},
    };
    for (const auto& [code, sql] : passes) {
        Rows balance(db, sql);
        balance.next();
        xmlNode* bal = b.element(stmt, "Bal");
        b.text(b.element(b.element(bal, "Tp"), "CdOrPrtry"), "Cd", code);
        b.amount(bal, balance.text(balance.column("Ccy")), balance.number(balance.column("Amt")));
        b.text(bal, "CdtDbtInd", balance.text(balance.column("CdtDbtInd")));
        b.text(b.element(bal, "Dt"), "Dt", balance.text(balance.column("Dt")));
    }

    // One entry per row.
    Rows r(db, "SELECT * FROM Transactions ORDER BY BookgDt, NTRYcount ASC");
    std::unordered_map<std::string, int> c;
    for (const char* name :
         {"Amt",         "CdtDbtInd",    "BookgDt",   "ValDt",   "RefsAcctSvcrRef", "DomnCd",         "FmlyCd",
          "SubFmlyCd",   "PrtryCd",      "PrtryIssr", "Details", "RefsMsgId",       "RefsEndToEndId", "AmtDtlsAmt",
          "Ustrd",       "AddtlNtryInf", "PartyType", "PartyNm", "PartyIBAN",       "PartyBIC",       "PartyCtry",
          "PartyAdress", "PartyUltmtNm"})
        c.emplace(name, r.column(name));
    while (r.next()) {
        xmlNode* ntry = b.element(stmt, "Ntry");
        b.amount(ntry, "EUR", r.number(c.at("Amt")));
        b.text(ntry, "CdtDbtInd", r.text(c.at("CdtDbtInd")));
        b.text(ntry, "Sts", "BOOK");
        b.text(b.element(ntry, "BookgDt"), "Dt", r.text(c.at("BookgDt")));
        b.text(b.element(ntry, "ValDt"), "Dt", r.text(c.at("ValDt")));
        const std::string servicerRef = r.text(c.at("RefsAcctSvcrRef"));
        b.text(ntry, "AcctSvcrRef", servicerRef);
        xmlNode* code = b.element(ntry, "BkTxCd");
        xmlNode* domain = b.element(code, "Domn");
        b.text(domain, "Cd", r.text(c.at("DomnCd")));
        xmlNode* family = b.element(domain, "Fmly");
        b.text(family, "Cd", r.text(c.at("FmlyCd")));
        b.text(family, "SubFmlyCd", r.text(c.at("SubFmlyCd")));
        xmlNode* proprietary = b.element(code, "Prtry");
        b.text(proprietary, "Cd", r.text(c.at("PrtryCd")));
        b.text(proprietary, "Issr", r.text(c.at("PrtryIssr")));

        if (r.text(c.at("Details")) == "true") {
            xmlNode* tx = b.element(b.element(ntry, "NtryDtls"), "TxDtls");
            xmlNode* refs = b.element(tx, "Refs");
            const std::string msgId = r.text(c.at("RefsMsgId"));
            const std::string endToEnd = r.text(c.at("RefsEndToEndId"));
            if (!msgId.empty()) b.text(refs, "MsgId", msgId);
            if (!servicerRef.empty()) b.text(refs, "AcctSvcrRef", servicerRef);
            if (!endToEnd.empty()) b.text(refs, "EndToEndId", endToEnd);
            b.amount(b.element(b.element(tx, "AmtDtls"), "TxAmt"), "EUR", r.number(c.at("AmtDtlsAmt")));
            appendParties(b, tx, r, c);
            b.text(b.element(tx, "RmtInf"), "Ustrd", r.text(c.at("Ustrd")));
        }
        b.text(ntry, "AddtlNtryInf", r.text(c.at("AddtlNtryInf")));
    }

    CAMTXML = std::move(doc);
}
