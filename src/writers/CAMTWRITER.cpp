#include "writers/CAMTWRITER.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <map>
#include <unordered_map>
#include <vector>

#include "core/Db.h"
#include "core/Globals.h"
#include "core/Text.h"
#include "core/XmlLibrary.h"
#include "writers/ExportKernel.h"
#include "writers/PaymentText.h"

namespace {

const char* const kCamtNamespace = "urn:iso:std:iso:20022:tech:xsd:camt.053.001.02";

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// A query whose columns are looked up by name once; a name the result lacks is an error.
class Rows {
public:
    Rows(Db& db, const std::string& sql, const std::vector<std::string>& binds = {}) : st_(db.prepare(sql)) {
        for (std::size_t i = 0; i < binds.size(); ++i) st_.bind(static_cast<int>(i) + 1, binds[i]);
        for (int c = 0; c < st_.columnCount(); ++c) index_.emplace(st_.columnName(c), c);
    }
    int column(const char* name) const {
        auto it = index_.find(name);
        if (it == index_.end()) throw std::runtime_error(std::string("column missing in result: ") + name);
        return it->second;
    }
    bool next() { return onRow_ = st_.step(); }
    // Whether the column holds a number (an amount the reader could not read is stored empty or as text).
    bool isNumber(int column) const {
        if (!onRow_) return false;
        const int type = st_.columnType(column);
        return type == 1 || type == 2;
    }
    // Without a current row every column reads as empty text and 0.
    std::string text(int column) const { return onRow_ ? st_.getText(column) : std::string(); }
    double number(int column) const { return onRow_ ? st_.getDouble(column) : 0.0; }

private:
    Statement st_;
    std::unordered_map<std::string, int> index_;
    bool onRow_ = false;
};

// Appends elements in the document's default namespace; names come from the document's dictionary.
// Texts are cleaned (invalid UTF-8 repaired, characters XML 1.0 forbids removed) and cut to the
// schema's length; an optional element whose text would be empty is left out.
class Builder {
public:
    Builder(const xmllib::Functions& x, xmlDoc* doc, xmlNs* ns) : x_(x), doc_(doc), ns_(ns) {}
    xmlNode* element(xmlNode* parent, const char* name) {
        xmlNode* node = x_.xmlNewDocNode(doc_, ns_, X(name), nullptr);
        if (!node) throw std::bad_alloc();
        return x_.xmlAddChild(parent, node);
    }
    xmlNode* text(xmlNode* parent, const char* name, const std::string& value, std::size_t maxChars = 35) {
        xmlNode* node = element(parent, name);
        const std::string valid = exportkernel::cutChars(exportkernel::cleanText(value), maxChars);
        xmlNode* content = x_.xmlNewDocText(doc_, X(valid.c_str()));
        if (!content) throw std::bad_alloc();
        x_.xmlAddChild(node, content);
        return node;
    }
    // An optional element: nothing when the cleaned value is empty.
    void optional(xmlNode* parent, const char* name, const std::string& value, std::size_t maxChars = 35) {
        if (!trim(exportkernel::cleanText(value)).empty()) text(parent, name, value, maxChars);
    }
    xmlNode* amount(xmlNode* parent, const std::string& currency, double magnitude) {
        xmlNode* node = text(parent, "Amt", camtAmountText(magnitude));
        x_.xmlNewProp(node, X("Ccy"), X(currency.c_str()));
        return node;
    }
    // A date element holding Dt, when the text begins with a real day.
    void date(xmlNode* parent, const char* name, const std::string& value) {
        const std::string day = exportkernel::leadingDate(value);
        if (!day.empty()) text(element(parent, name), "Dt", day);
    }

private:
    const xmllib::Functions& x_;
    xmlDoc* doc_;
    xmlNs* ns_;
};

std::string twoDigits(int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// A code of the bank transaction code list (1 to 4 characters), or empty.
std::string bankCode(const std::string& raw) {
    const std::string s = trim(exportkernel::cleanText(raw));
    return !s.empty() && exportkernel::charCount(s) <= 4 ? s : std::string();
}

// An account: its IBAN, or anything else under Othr/Id.
void appendAccount(Builder& b, xmlNode* parent, const char* name, const std::string& raw) {
    xmlNode* id = b.element(b.element(parent, name), "Id");
    if (const std::string iban = exportkernel::compactIban(raw); !iban.empty())
        b.text(id, "IBAN", iban);
    else
        b.text(b.element(id, "Othr"), "Id", raw, 34);
}

// Related parties and agents of a row: the row's party is the debtor when PartyType is "Dbtr"
// (exactly), otherwise the creditor. Only what the row holds is written; the party's agent only
// with a BIC that can be one.
void appendParties(Builder& b, xmlNode* txDtls, const Rows& r, const std::unordered_map<std::string, int>& c) {
    const bool debtor = r.text(c.at("PartyType")) == "Dbtr";
    const std::string name = r.text(c.at("PartyNm"));
    const std::string iban = r.text(c.at("PartyIBAN"));
    const std::string country = toUpperAscii(trim(r.text(c.at("PartyCtry"))));
    const bool validCountry = country.size() == 2 && std::isupper(static_cast<unsigned char>(country[0])) &&
                              std::isupper(static_cast<unsigned char>(country[1]));
    std::vector<std::string> lines;
    for (const std::string& line : split(r.text(c.at("PartyAdress")), "|"))
        if (!trim(exportkernel::cleanText(line)).empty() && lines.size() < 7) lines.push_back(line);
    const std::string ultimate = r.text(c.at("PartyUltmtNm"));
    const bool hasName = !trim(exportkernel::cleanText(name)).empty();
    const bool hasIban = !trim(exportkernel::cleanText(iban)).empty();
    const bool hasUltimate = debtor && !trim(exportkernel::cleanText(ultimate)).empty();
    const bool hasAddress = debtor && (validCountry || !lines.empty());
    if (!hasName && !hasIban && !hasUltimate && !hasAddress) return;

    xmlNode* parties = b.element(txDtls, "RltdPties");
    if (hasName || hasAddress) {
        xmlNode* party = b.element(parties, debtor ? "Dbtr" : "Cdtr");
        b.optional(party, "Nm", name, 140);
        if (hasAddress) {
            xmlNode* address = b.element(party, "PstlAdr");
            if (validCountry) b.text(address, "Ctry", country);
            for (const std::string& line : lines) b.text(address, "AdrLine", line, 70);
        }
    }
    if (hasIban) appendAccount(b, parties, debtor ? "DbtrAcct" : "CdtrAcct", iban);
    if (hasUltimate) b.text(b.element(parties, "UltmtDbtr"), "Nm", ultimate, 140);

    const std::string bic = exportkernel::validBic(r.text(c.at("PartyBIC")));
    if (!bic.empty())
        b.text(b.element(b.element(b.element(txDtls, "RltdAgts"), debtor ? "DbtrAgt" : "CdtrAgt"), "FinInstnId"),
               "BIC", bic);
}

// One statement (Stmt) of the rows that rowsOf selects (" WHERE ..." of Transactions, its values in
// binds), with the balances balancesOf selects (" AND ..." of Balansen, its values in balanceBinds).
void writeStatement(Builder& b, Db& db, xmlNode* message, const std::string& rowsOf,
                    const std::vector<std::string>& binds, const std::string& balancesOf,
                    const std::vector<std::string>& balanceBinds, const std::string& created,
                    const std::string& stamp, const std::string& today) {
    // The currency: the first row's when it is a code, else the balances', else "XXX" (none).
    std::string currency;
    std::string firstDate, lastDate;

    // Statement header from the group's first row.
    xmlNode* stmt = nullptr;
    {
        Rows first(db, "SELECT * FROM Transactions" + rowsOf + " ORDER BY BookgDt, NTRYcount ASC limit 1", binds);
        first.next();
        stmt = b.element(message, "Stmt");
        const std::string stmtId = trim(exportkernel::cleanText(first.text(first.column("StmtId"))));
        b.text(stmt, "Id", stmtId.empty() ? "KORVALIS-" + stamp : stmtId);
        const std::string seq = trim(first.text(first.column("StmtElctrncSeqNb")));
        if (!seq.empty() && seq.size() <= 18 && seq.find_first_not_of("0123456789") == std::string::npos)
            b.text(stmt, "ElctrncSeqNb", seq);
        b.text(stmt, "CreDtTm", created);
        xmlNode* account = b.element(stmt, "Acct");
        xmlNode* id = b.element(account, "Id");
        const std::string iban = first.text(first.column("StmtIBAN"));
        if (const std::string compact = exportkernel::compactIban(iban); !compact.empty())
            b.text(id, "IBAN", compact);
        else
            b.text(b.element(id, "Othr"), "Id", trim(exportkernel::cleanText(iban)).empty() ? "NOTPROVIDED" : iban, 34);
        currency = exportkernel::currencyCode(first.text(first.column("StmtCcy")));
        if (!currency.empty()) b.text(account, "Ccy", currency);
        const std::string bic = exportkernel::validBic(first.text(first.column("StmtBIC")));
        if (!bic.empty()) b.text(b.element(b.element(account, "Svcr"), "FinInstnId"), "BIC", bic);
    }
    {
        Rows range(db, "SELECT min(substr(BookgDt, 1, 10)) AS f, max(substr(BookgDt, 1, 10)) AS l FROM Transactions" + rowsOf,
                   binds);
        if (range.next()) {
            firstDate = exportkernel::leadingDate(range.text(0));
            lastDate = exportkernel::leadingDate(range.text(1));
        }
    }

    // The earliest opening balance (stored as PRCD or as OPBD), then the latest closing balance. A
    // data set without one (a payment file) has an opening of 0, as every export takes it, and a
    // closing of the opening moved by its entries.
    struct Balance {
        bool found = false;
        std::string code, currency, date;
        double signedAmount = 0;
    };
    auto readBalance = [&](const std::string& sql) {
        Balance bal;
        Rows row(db, sql, balanceBinds);
        if (!row.next()) return bal;
        bal.found = true;
        bal.code = row.text(row.column("Tp"));
        bal.currency = exportkernel::currencyCode(row.text(row.column("Ccy")));
        bal.date = exportkernel::leadingDate(row.text(row.column("Dt")));
        const double amount = row.number(row.column("Amt"));
        bal.signedAmount = exportkernel::rowDebit(row.text(row.column("CdtDbtInd")), amount) ? -std::fabs(amount)
                                                                                              : std::fabs(amount);
        return bal;
    };
    Balance opening = readBalance("SELECT * FROM Balansen WHERE Tp IN ('PRCD', 'OPBD')" + balancesOf +
                                  " ORDER BY Dt ASC, CASE Tp WHEN 'PRCD' THEN 0 ELSE 1 END LIMIT 1");
    Balance closing = readBalance("SELECT * FROM Balansen WHERE Tp = 'CLBD'" + balancesOf + " ORDER BY Dt DESC LIMIT 1");
    if (currency.empty()) currency = !opening.currency.empty() ? opening.currency : closing.currency;
    if (currency.empty()) currency = "XXX";
    if (!opening.found) opening.code = "PRCD";
    if (opening.date.empty()) opening.date = firstDate.empty() ? today : exportkernel::sMinusOnedayDATA(firstDate);
    if (!closing.found) {
        closing.code = "CLBD";
        Rows sum(db, "SELECT total(CASE WHEN CdtDbtInd = 'DBIT' THEN -abs(Amt) ELSE abs(Amt) END) AS t FROM Transactions" +
                         rowsOf,
                 binds);
        closing.signedAmount = opening.signedAmount + (sum.next() ? sum.number(0) : 0.0);
    }
    if (closing.date.empty()) closing.date = lastDate.empty() ? today : lastDate;
    for (const Balance* bal : {&opening, &closing}) {
        if (!exportkernel::amountFits(bal->signedAmount))
            throw std::runtime_error("balance is not a finite number or has more than 15 digits");
        xmlNode* node = b.element(stmt, "Bal");
        b.text(b.element(b.element(node, "Tp"), "CdOrPrtry"), "Cd", bal->code);
        b.amount(node, currency, std::fabs(bal->signedAmount));
        b.text(node, "CdtDbtInd", bal->signedAmount < 0 ? "DBIT" : "CRDT");
        b.text(b.element(node, "Dt"), "Dt", bal->date);
    }

    // One entry per row whose amount a document can hold.
    Rows r(db, "SELECT * FROM Transactions" + rowsOf + " ORDER BY BookgDt, NTRYcount ASC", binds);
    std::unordered_map<std::string, int> c;
    for (const char* name :
         {"Amt",         "CdtDbtInd",    "BookgDt",   "ValDt",   "RefsAcctSvcrRef", "DomnCd",         "FmlyCd",
          "SubFmlyCd",   "PrtryCd",      "PrtryIssr", "Details", "RefsMsgId",       "RefsEndToEndId", "AmtDtlsAmt",
          "Ustrd",       "AddtlNtryInf", "PartyType", "PartyNm", "PartyIBAN",       "PartyBIC",       "PartyCtry",
          "PartyAdress", "PartyUltmtNm", "FileName", "StmtIBAN", "StmtElctrncSeqNb", "NTRYcount", "NtryRef"})
        c.emplace(name, r.column(name));
    while (r.next()) {
        // A row whose amount was not read, or cannot be written, is left out and reported: never 0.00.
        const double stored = r.number(c.at("Amt"));
        const bool read = r.isNumber(c.at("Amt"));
        if (!read || !exportkernel::amountFits(stored)) {
            exportkernel::reportAmountLeftOut(
                r.text(c.at("FileName")), r.text(c.at("StmtIBAN")), r.text(c.at("StmtElctrncSeqNb")),
                exportkernel::entryName(
                    exportkernel::leadingDate(r.text(c.at("BookgDt"))), r.text(c.at("NTRYcount")),
                    {r.text(c.at("NtryRef")), r.text(c.at("RefsAcctSvcrRef")), r.text(c.at("RefsEndToEndId"))}),
                read ? exportkernel::storedNumberText(stored) : r.text(c.at("Amt")), read);
            continue;
        }
        const bool debit = exportkernel::rowDebit(r.text(c.at("CdtDbtInd")), stored);
        // Written with two decimals: an amount with more (or more than its currency takes) is told.
        if (exportkernel::decimalsOf(stored) > std::min(2, exportkernel::currencyDecimals(currency)))
            exportkernel::reportRoundedAmount(
                r.text(c.at("FileName")), r.text(c.at("StmtIBAN")), r.text(c.at("StmtElctrncSeqNb")),
                exportkernel::entryName(
                    exportkernel::leadingDate(r.text(c.at("BookgDt"))), r.text(c.at("NTRYcount")),
                    {r.text(c.at("NtryRef")), r.text(c.at("RefsAcctSvcrRef")), r.text(c.at("RefsEndToEndId"))}),
                currency, debit ? -std::fabs(stored) : std::fabs(stored),
                exportkernel::formatAmount(debit ? -std::fabs(stored) : std::fabs(stored), true));
        xmlNode* ntry = b.element(stmt, "Ntry");
        b.amount(ntry, currency, std::fabs(stored));
        b.text(ntry, "CdtDbtInd", debit ? "DBIT" : "CRDT");
        b.text(ntry, "Sts", "BOOK");
        b.date(ntry, "BookgDt", r.text(c.at("BookgDt")));
        b.date(ntry, "ValDt", r.text(c.at("ValDt")));
        const std::string servicerRef = r.text(c.at("RefsAcctSvcrRef"));
        b.optional(ntry, "AcctSvcrRef", servicerRef);
        xmlNode* code = b.element(ntry, "BkTxCd");
        const std::string domain = bankCode(r.text(c.at("DomnCd")));
        const std::string familyCode = bankCode(r.text(c.at("FmlyCd")));
        const std::string subFamily = bankCode(r.text(c.at("SubFmlyCd")));
        if (!domain.empty() && !familyCode.empty() && !subFamily.empty()) {
            xmlNode* domainNode = b.element(code, "Domn");
            b.text(domainNode, "Cd", domain);
            xmlNode* family = b.element(domainNode, "Fmly");
            b.text(family, "Cd", familyCode);
            b.text(family, "SubFmlyCd", subFamily);
        }
        const std::string proprietary = r.text(c.at("PrtryCd"));
        if (!trim(exportkernel::cleanText(proprietary)).empty()) {
            xmlNode* prtry = b.element(code, "Prtry");
            b.text(prtry, "Cd", proprietary);
            b.optional(prtry, "Issr", r.text(c.at("PrtryIssr")));
        }

        // Transaction details: for a detail row, and for every row that names a counterparty,
        // a reference or a remittance text, so rows without details keep their counterparty.
        const bool details = r.text(c.at("Details")) == "true";
        const std::string msgId = r.text(c.at("RefsMsgId"));
        const std::string endToEnd = r.text(c.at("RefsEndToEndId"));
        const std::string remittance = trim(exportkernel::cleanText(r.text(c.at("Ustrd"))));
        const double detailAmount = r.number(c.at("AmtDtlsAmt"));
        const bool party = !trim(exportkernel::cleanText(r.text(c.at("PartyNm")))).empty() ||
                           !trim(exportkernel::cleanText(r.text(c.at("PartyIBAN")))).empty();
        const bool refs = !trim(exportkernel::cleanText(msgId + servicerRef + endToEnd)).empty();
        if (details || party || refs || !remittance.empty()) {
            xmlNode* tx = b.element(b.element(ntry, "NtryDtls"), "TxDtls");
            if (refs) {
                xmlNode* refsNode = b.element(tx, "Refs");
                b.optional(refsNode, "MsgId", msgId);
                b.optional(refsNode, "AcctSvcrRef", servicerRef);
                b.optional(refsNode, "EndToEndId", endToEnd);
            }
            if (details && r.isNumber(c.at("AmtDtlsAmt")) && exportkernel::amountFits(detailAmount))
                b.amount(b.element(b.element(tx, "AmtDtls"), "TxAmt"), currency, std::fabs(detailAmount));
            appendParties(b, tx, r, c);
            if (!remittance.empty()) {
                // The whole text, in pieces of the 140 characters an Ustrd holds.
                xmlNode* rmt = b.element(tx, "RmtInf");
                for (std::string rest = remittance; !rest.empty();) {
                    const std::string piece = exportkernel::cutChars(rest, 140);
                    b.text(rmt, "Ustrd", piece, 140);
                    rest = rest.substr(piece.size());
                }
            }
        }
        b.optional(ntry, "AddtlNtryInf", r.text(c.at("AddtlNtryInf")), 500);
    }

}

}  // namespace

LocalDateTime localNow() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
            tm.tm_min,         tm.tm_sec,     static_cast<int>(tm.tm_gmtoff / 60)};
}

std::string camtCreationTime(const LocalDateTime& t) {
    exportkernel::CreationInstant instant;
    instant.utcOffsetMinutes = t.utcOffsetMinutes;
    return std::to_string(t.year) + "-" + twoDigits(t.month) + "-" + twoDigits(t.day) + "T" + twoDigits(t.hour) + ":" +
           twoDigits(t.minute) + ":" + twoDigits(t.second) + ".000" + exportkernel::utcOffsetText(instant);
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

void XmlDocFree::operator()(xmlDoc* doc) const {
    // A document exists only when the library was loaded.
    xmllib::loader().library().functions->xmlFreeDoc(doc);
}

void CAMTWRITER::maakbestand() {
    const xmllib::Library& lib = xmllib::loader().library();
    if (!lib.functions)
        throw exportkernel::WriteFailure(exportkernel::WriteFailure::Explained{}, 0,
                                         lazylib::unavailableReason(lib.name, lib.failure));
    const xmllib::Functions& x = *lib.functions;
    if (DECLenFUNCT::fappDATA.empty()) throw std::runtime_error("no application data folder");
    const std::filesystem::path file = DECLenFUNCT::fappDATA / "data.sqlite";

    Db db;
    try {
        if (!std::filesystem::is_regular_file(file)) return;
        db = Db(file.string(), "", OpenMode::ReadOnly);
    } catch (const std::exception&) {
        return;  // a data set that cannot be connected builds nothing
    }

    XmlDocument doc(x.xmlNewDoc(X("1.0")));
    if (!doc) throw std::bad_alloc();
    doc->dict = x.xmlDictCreate();
    const LocalDateTime now = clock_();
    const std::string created = camtCreationTime(now);
    const std::string stamp = std::to_string(now.year) + twoDigits(now.month) + twoDigits(now.day) +
                              twoDigits(now.hour) + twoDigits(now.minute) + twoDigits(now.second);

    // Frame: namespace declarations in the order xsi, xsd, default, then the schema location.
    xmlNode* document = x.xmlNewDocNode(doc.get(), nullptr, X("Document"), nullptr);
    x.xmlDocSetRootElement(doc.get(), document);
    xmlNs* xsi = x.xmlNewNs(document, X("http://www.w3.org/2001/XMLSchema-instance"), X("xsi"));
    x.xmlNewNs(document, X("http://www.w3.org/2001/XMLSchema"), X("xsd"));
    xmlNs* camt = x.xmlNewNs(document, X(kCamtNamespace), nullptr);
    x.xmlSetNs(document, camt);
    x.xmlNewNsProp(document, xsi, X("schemaLocation"),
                 X("urn:iso:std:iso:20022:tech:xsd:camt.053.001.02 camt.053.001.02.xsd"));
    Builder b(x, doc.get(), camt);
    xmlNode* message = b.element(document, "BkToCstmrStmt");

    // Group header from the first row of the data set.
    {
        Rows first(db, "SELECT * FROM Transactions ORDER BY BookgDt, NTRYcount ASC limit 1");
        first.next();
        xmlNode* header = b.element(message, "GrpHdr");
        const std::string msgId = trim(exportkernel::cleanText(first.text(first.column("MsgId"))));
        b.text(header, "MsgId", msgId.empty() ? "KORVALIS-" + stamp : msgId);
        b.text(header, "CreDtTm", created);
        xmlNode* pages = b.element(header, "MsgPgntn");
        b.text(pages, "PgNb", "1");
        b.text(pages, "LastPgInd", "true");
    }
    const std::string today = std::to_string(now.year) + "-" + twoDigits(now.month) + "-" + twoDigits(now.day);

    // One statement per account, and per currency of an account whose rows are in several: no
    // amount is ever written in another currency than its own, no balance summed across them.
    struct Group {
        std::string account, currency;
        bool byCurrency = false;
    };
    std::vector<Group> groups;
    {
        Statement st = db.prepare(
            "SELECT ifnull(StmtIBAN, ''), upper(trim(ifnull(StmtCcy, ''))) AS k FROM Transactions GROUP BY 1, 2 "
            "ORDER BY min(BookgDt), min(NTRYcount)");
        std::map<std::string, std::vector<std::string>> currencies;  // of each account, its non-empty keys
        std::vector<std::string> order;
        while (st.step()) {
            const std::string account = st.getText(0), key = st.getText(1);
            auto [it, added] = currencies.try_emplace(account);
            if (added) order.push_back(account);
            if (!key.empty()) it->second.push_back(key);
        }
        for (const std::string& account : order) {
            const std::vector<std::string>& keys = currencies[account];
            if (keys.size() < 2) {
                groups.push_back({account, "", false});
                continue;
            }
            for (const std::string& key : keys) groups.push_back({account, key, true});
            // Rows of such an account without a currency: a statement of their own.
            Statement blank = db.prepare(
                "SELECT 1 FROM Transactions WHERE ifnull(StmtIBAN, '') = ? AND upper(trim(ifnull(StmtCcy, ''))) = '' "
                "LIMIT 1");
            blank.bind(1, account);
            if (blank.step()) groups.push_back({account, "", true});
        }
    }
    // A data set without rows still makes the one statement a document needs.
    if (groups.empty()) {
        writeStatement(b, db, message, "", {}, "", {}, created, stamp, today);
        CAMTXML = std::move(doc);
        return;
    }
    // The balances of a data set of one account are all its own, whatever account they name.
    const bool severalAccounts =
        std::any_of(groups.begin(), groups.end(), [&](const Group& g) { return g.account != groups[0].account; });
    for (const Group& group : groups) {
        const std::string rowsOf =
            std::string(" WHERE ifnull(StmtIBAN, '') = ?") +
            (group.byCurrency ? " AND upper(trim(ifnull(StmtCcy, ''))) = ?" : "");
        const std::string balancesOf =
            std::string(severalAccounts ? " AND ifnull(StmtIBAN, '') = ?" : "") +
            (group.byCurrency ? " AND upper(trim(ifnull(Ccy, ''))) = ?" : "");
        std::vector<std::string> rowBinds{group.account}, balanceBinds;
        if (severalAccounts) balanceBinds.push_back(group.account);
        if (group.byCurrency) {
            rowBinds.push_back(group.currency);
            balanceBinds.push_back(group.currency);
        }
        writeStatement(b, db, message, rowsOf, rowBinds, balancesOf, balanceBinds, created, stamp, today);
    }

    CAMTXML = std::move(doc);
}
