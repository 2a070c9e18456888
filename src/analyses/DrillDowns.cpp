// Drill-downs: the transactions behind one clicked cell of a result table, as a table and a caption
// for the next result window. Every value from the cell is bound, never placed in the SQL text.

#include <cctype>
#include <cmath>
#include <map>

#include "analyses/AnalysisSupport.h"
#include "analyses/Dunmere.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Text.h"

namespace Dunmere {

using namespace support;

namespace {

// The date column named by a heading of a weekday or holiday table: "TOTALBookDt" -> "BookgDT",
// "TOTALValDt" -> "ValDt"; checked against the two date columns (empty for anything else).
std::string dateColumnOfHeading(const std::string& heading, std::string& shown) {
    shown = heading;
    auto pos = shown.find("TOTAL");
    if (pos != std::string::npos) shown.erase(pos, 5);
    pos = shown.find("BookDt");
    if (pos != std::string::npos) shown.replace(pos, 6, "BookgDT");
    if (textEquals(shown, "BookgDt")) return "BookgDt";
    if (textEquals(shown, "ValDt")) return "ValDt";
    return {};
}

// Narrows a drill-down to one counterparty IBAN, or to the rows without one when the cell has none.
// The caption shows the condition; the query binds the value.
void addCounterpartyCondition(const std::string& iban, std::string& shownCondition, SqlCondition& c) {
    if (!iban.empty()) {
        shownCondition += " AND PartyIBAN = '" + iban + "'";
        c.sql += " AND PartyIBAN = ?";
        c.params.emplace_back(iban);
    } else {
        shownCondition += " AND (PartyIBAN IS NULL OR PartyIBAN = '')";
        c.sql += " AND (PartyIBAN IS NULL OR PartyIBAN = '')";
    }
}

// The normalised form of a counterparty name: ASCII upper case (as the database's UPPER), without
// ".", "'", "’", blanks and "-".
std::string normalisedName(const std::string& name) {
    std::string s = toUpperAscii(name);
    for (const char* remove : {".", "'", "\xE2\x80\x99", " ", "-"}) s = replaceAll(std::move(s), remove, "");
    return s;
}

// The rows the day-of-the-week and holiday tables count: those whose signed own amount is a number
// other than 0 (a row of amount 0 or without an amount is neither money in nor money out). The same
// expression as the tables read, so a text amount counts here exactly when it counts there.
std::string withAnAmount() { return std::string(kSignedAmount) + " <> 0"; }

const char* kNormalisedPartyNm =
    "REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(UPPER(COALESCE(PartyNm, '')), '.', ''), '''', ''), "
    "'\xE2\x80\x99', ''), ' ', ''), '-', '')";

}  // namespace

void handOver(const DrillDown& drill) {
    DECLenFUNCT::Dshare = drill.table ? drill.table : std::make_shared<Dataset>();
    DECLenFUNCT::sWindowName = drill.windowName;
    DECLenFUNCT::sInstruct = "1";
}

DrillDown ShowIBANTable(const std::string& iban) {
    DrillDown d;
    d.windowName = tekst(TextId::TransactionsWithCounterAccount) + " IBAN #" + iban;
    d.table = DSanalyse(1, {"PartyIBAN = ?", {iban}});
    return d;
}

DrillDown ShowAMNTTable(const std::string& amountText) {
    DrillDown d;
    // Read back as the list shows it: digit groups may be set apart by blanks (French and others).
    std::string amount = pointDecimal(withoutDigitGroupBlanks(amountText));
    d.windowName = tekst(TextId::TransactionsWithAmount) + " " + amount;
    // The rows whose own amount is the cell's, as the lists of amounts group them: a negative stored
    // amount apart from its positive, a text amount (never equal to a number) as that text.
    const std::string own = kOwnAmount;
    const std::string stored = trim(amountText);
    bool plain = false;
    const double exact = parseDouble(stored, &plain);
    if (plain) {
        // The number itself is bound: a cell's text of an amount with more digits than the database
        // writes back exactly (a converted amount) reads as that very number here.
        d.table = DSanalyse(1, {own + " = ?", {exact}});
        return d;
    }
    bool ok = false;
    const double value = parseDouble(amount, &ok);
    // A text that is no number as it stands is a text amount of the data when a row holds it (the
    // list shows it as it is stored), otherwise an amount as a list shows it ("1.234,50").
    SqlCondition c{own + " = ?", {stored}};
    if (ok) {
        c.sql += " OR (" + own + " = ? AND NOT EXISTS (SELECT 1 FROM Transactions WHERE " + own + " = ?))";
        c.params.emplace_back(value);
        c.params.emplace_back(stored);
    }
    d.table = DSanalyse(1, c);
    return d;
}

DrillDown ShowGetalfreqentieTable(std::int64_t digit, bool /*unused*/) {
    DrillDown d;
    CAMTMT940::getal = digit;
    d.table = DSanalyse(8, {}, ModeInputs::forDigit(digit));
    d.windowName = tekst(TextId::AmountsWithFirstDigit) + " " + std::to_string(CAMTMT940::getal);
    return d;
}

DrillDown ShowweekdaytransactionsTable(const std::string& day, const std::string& heading) {
    DrillDown d;
    std::string shown;
    std::string column = dateColumnOfHeading(heading, shown);
    std::string dayName;
    bool ok = false;
    double n = parseDouble(day, &ok);
    if (ok && n >= 0 && n <= 6 && std::floor(n) == n) dayName = tekst(weekdayText(static_cast<int>(n)));
    d.windowName = tekst(TextId::TransactionsOn) + " " + dayName + " " + tekst(TextId::By) + " " + shown;
    if (column.empty()) {
        d.table = std::make_shared<Dataset>();
        return d;
    }
    d.table = DSanalyse(1, {"strftime('%w', Transactions." + column + ") = ? AND " + withAnAmount(), {day}});
    return d;
}

DrillDown ShowDoublesTable(const std::string& shownAmount, const std::string& side, const std::string& iban,
                           const std::string& /*name*/) {
    DrillDown d;
    const std::string amount = withoutDigitGroupBlanks(shownAmount);
    const std::string own = kOwnAmount;
    bool ok = false;
    const double value = parseDouble(amount, &ok);
    // The group's own amount: a number; no amount (the group of rows without one, shown empty); or a
    // text that is no number, which groups as that text.
    std::string shownCondition;
    SqlCondition c;
    if (ok) {
        shownCondition = own + " = " + amount;
        c.sql = own + " = ?";
        c.params = {value};
    } else if (trim(shownAmount).empty()) {
        shownCondition = "(" + own + " IS NULL OR " + own + " = '')";
        c.sql = shownCondition;
    } else {
        shownCondition = own + " = '" + trim(shownAmount) + "'";
        c.sql = own + " = ?";
        c.params = {trim(shownAmount)};
    }
    shownCondition += " AND CdtDbtInd = '" + side + "'";
    c.sql += " AND CdtDbtInd = ?";
    c.params.emplace_back(side);
    addCounterpartyCondition(iban, shownCondition, c);
    d.windowName = tekst(TextId::DuplicateTransactions) + " " + shownCondition;
    d.table = DSanalyse(1, c);
    return d;
}

DrillDown ShowPeriodTransactionsTable(const std::string& month, const std::string& side, const std::string& iban) {
    DrillDown d;
    std::string shownCondition = "strftime('%Y-%m', BookgDt) = '" + month + "' AND CdtDbtInd = '" + side + "'";
    SqlCondition c;
    c.sql = "strftime('%Y-%m', BookgDt) = ? AND CdtDbtInd = ?";
    c.params = {month, side};
    addCounterpartyCondition(iban, shownCondition, c);
    d.windowName = tekst(TextId::DuplicateTransactions) + " " + shownCondition;
    d.table = DSanalyse(1, c);
    return d;
}

DrillDown ShowFeestdagTransactionsTable(const std::string& date, const std::string& heading, const std::string& name) {
    DrillDown d;
    std::string shown;
    std::string column = dateColumnOfHeading(heading, shown);
    d.windowName = tekst(TextId::TransactionsOn) + " " + name + " (" + date + ") " + tekst(TextId::By) + " " + shown;
    if (column.empty()) {
        d.table = std::make_shared<Dataset>();
        return d;
    }
    d.table = DSanalyse(1, {"Transactions." + column + " = ? AND " + withAnAmount(), {date}});
    return d;
}

DrillDown ShowNMTable(const std::string& name) {
    DrillDown d;
    d.windowName = tekst(TextId::TransactionsWithCounterAccount) + " PartyNM #" + name;
    d.table = DSanalyse(1, {std::string(kNormalisedPartyNm) + " = ?", {normalisedName(name)}});
    return d;
}

DrillDown ShowGENTransactionDTLTable(const std::string& kind, const std::string& value) {
    DrillDown d;
    if (kind == "RISKSC") {
        d.windowName = "Transacties met Riskscore: " + value;
        bool ok = false;
        double score = parseDouble(value, &ok);
        CAMTMT940::iRiskScore =
            ok && std::isfinite(score) && std::fabs(score) < 9.0e18 ? static_cast<std::int64_t>(std::trunc(score)) : 0;
        d.table = DSanalyse(72, {}, ModeInputs::forRiskScore(CAMTMT940::iRiskScore));
    } else if (kind == "RISKFL") {
        d.windowName = "Transacties met Risicoflag: " + value;
        CAMTMT940::sFlag = value;
        d.table = DSanalyse(73, {}, ModeInputs::forFlag(value));
    } else {
        d.table = std::make_shared<Dataset>();
    }
    return d;
}

// ------------------------------------------------------------------ data-set information

namespace {

// The leading number of a text ("12abc" -> 12, "abc" -> 0), "." as decimal mark.
double leadingNumber(const std::string& text) {
    std::string t = trim(text);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    std::size_t digitsFrom = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    }
    if (i == digitsFrom) return 0;
    bool ok = false;
    double v = parseDouble(t.substr(0, i), &ok);
    return ok ? v : 0;
}

std::string factKey(std::int64_t position) {
    std::string digits = std::to_string(position);
    while (digits.size() < 3) digits.insert(digits.begin(), '0');
    return "FILE" + digits;
}

}  // namespace

DrillDown ShowInfoTable() {
    DrillDown d;
    d.windowName = tekst(TextId::BankFileInfo);
    auto table = std::make_shared<Dataset>();
    d.table = table;
    table->AddHead("Field", kTypeText);
    table->AddHead("Info", kTypeText);

    // All facts in one read; a fact counts only when exactly one row holds its key.
    std::map<std::string, std::vector<std::string>> facts;
    if (auto db = openDataDb()) {
        try {
            Statement st = db->prepare("SELECT veld, info FROM Generiek");
            while (st.step()) facts[st.getText(0)].push_back(st.getText(1));
        } catch (const std::exception& e) {
            logFailure("ShowInfo", e);
            facts.clear();
        }
    }
    auto fact = [&](const std::string& key) -> std::string {
        auto it = facts.find(key);
        return it != facts.end() && it->second.size() == 1 ? it->second.front() : std::string();
    };
    auto row = [&](const std::string& field, const std::string& info) {
        table->appendCell(field);
        table->appendCell(info);
    };
    row("IBAN(s)", fact("IBAN"));
    row("TOTAL transactions", fact("transactions"));
    row("CREDIT transactions", fact("transactionsCdt"));
    row("DEBIT transactions", fact("transactionsDbt"));
    row("CREDIT Amnt total", fact("TOTamtCdt"));
    row("DEBIT Amnt total", fact("TOTamtDbt"));
    auto total = [&](const std::string& key) {
        std::string t = fact(key);
        auto comma = t.find(',');
        if (comma != std::string::npos) t[comma] = '.';
        return leadingNumber(t);
    };
    row("MUTATION Amnt", formatFixed(total("TOTamtCdt") - total("TOTamtDbt"), 2));
    row("Start date", fact("StartDate"));
    row("End date", fact("EndDate"));
    row("File count", fact("FileCount"));
    row("FileType", fact("FileType"));

    // Per-file facts FILE000, FILE001, ... below the file count; labels count from FILE001.
    double fileCount = leadingNumber(fact("FileCount"));
    std::map<std::int64_t, std::string> files;
    for (const auto& [key, values] : facts) {
        if (key.size() < 7 || key.compare(0, 4, "FILE") != 0) continue;
        bool digits = true;
        for (std::size_t i = 4; i < key.size(); ++i)
            if (!std::isdigit(static_cast<unsigned char>(key[i]))) digits = false;
        if (!digits || key.size() > 22) continue;
        std::int64_t position = std::stoll(key.substr(4));
        if (factKey(position) != key || static_cast<double>(position) >= fileCount) continue;
        if (values.size() != 1 || values.front().empty()) continue;
        files[position] = split(values.front(), "|").front();
    }
    for (const auto& [position, fileName] : files) row(factKey(position + 1), fileName);
    table->updateRowcount();
    return d;
}

}  // namespace Dunmere
