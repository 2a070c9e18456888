// The rows an export selects (writers/ExportKernel.h): the statement reader's query under the main
// filter, the order of its rows kept once as a temporary list of row ids, the main cursor that
// hands them out one by one and the values of the row it stands on; whether a data set has rows
// to export at all.
#include "writers/ExportKernel.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/Text.h"
#include "store/Statements.h"
#include "writers/ExportRowSql.h"

namespace fs = std::filesystem;

namespace exportkernel {

using namespace rowsql;

double rowAmount(double amt, double detailAmt, std::string_view details) {
    return textEquals(details, "true") ? detailAmt : amt;
}

bool rowDebit(std::string_view indicator, double amount) { return textEquals(indicator, "DBIT") != (amount < 0); }

namespace {

// The select list of Transactions columns: the column where the table has it, NULL under its name
// where an older data database lacks it.
std::string selectList(Db& db, const std::vector<std::string_view>& wanted) {
    const std::vector<std::string> present = db.columnNames("Transactions");
    std::string list = "t.rowid";
    for (std::string_view name : wanted) {
        bool found = false;
        for (const auto& p : present)
            if (textEquals(p, name)) found = true;
        list += ", ";
        list += found ? "t." : "NULL AS ";
        list += name;
    }
    return list;
}

// SQL: whether the column begins with a real day "YYYY-MM-DD" (as leadingDate reads it): a day read
// as a Julian day and written back is the same text only when that day exists ("2024-02-30" comes
// back as "2024-03-01").
std::string validDateSql(const std::string& column) {
    if (column == "NULL") return "0";
    return "(" + column + " IS NOT NULL AND date(julianday(substr(" + column + ", 1, 10))) IS substr(" + column +
           ", 1, 10) AND (length(" + column + ") = 10 OR substr(" + column + ", 11, 1) IN ('T', ' ')))";
}

}  // namespace

StatementReader::StatementReader(Db& db, const std::string& filterSql, bool useValDt, bool byAccount)
    : db_(db), filter_(filterSql), useValDt_(useValDt), byAccount_(byAccount) {
    // One read transaction: the order and both cursors see the same rows. Nothing in it is kept:
    // it ends by rolling back, which also takes the order table away.
    read_ = std::make_unique<Transaction>(db_);
    const std::vector<std::string> present = db_.columnNames("Transactions");
    const std::string booking = columnOrNull(present, "BookgDt");
    const std::string value = columnOrNull(present, "ValDt");
    const std::string validBooking = validDateSql(booking);
    const std::string validValue = validDateSql(value);
    // A row's date: the kind the export orders by, or the other one where that is no date.
    const std::string dateKey = useValDt_ ? "CASE WHEN " + validValue + " THEN " + value + " ELSE " + booking + " END"
                                          : "CASE WHEN " + validBooking + " THEN " + booking + " ELSE " + value + " END";
    const std::string amount = rowAmountSql(present);
    // An amount that was read is a number; one the reader could not read is stored empty (NULL) or
    // as the text it found, and is never written as 0.00.
    const std::string writable = "(" + validBooking + " OR " + validValue + ") AND typeof(" + amount +
                                 ") IN ('integer', 'real') AND abs(" + amount + ") < " + kAmountLimitSql;
    // An account with statements in several currencies is written as statements of one currency
    // each: its rows are grouped by account, currency and number, never summed across currencies.
    const std::string currency = "upper(trim(ifnull(" + columnOrNull(present, "StmtCcy") + ", '')))";
    {
        Statement several = db_.prepare("SELECT StmtIBAN FROM Transactions" + withCondition(filter_, writable) +
                                        " GROUP BY StmtIBAN HAVING MIN(NULLIF(" + currency + ", '')) <> MAX(NULLIF(" +
                                        currency + ", ''))");
        while (several.step()) multiCurrency_.insert(several.getText(0));
    }
    db_.exec(std::string("DROP TABLE IF EXISTS ") + kAccountsTable);
    db_.exec(std::string("CREATE TABLE ") + kAccountsTable + " (a TEXT PRIMARY KEY)");
    {
        Statement add = db_.prepare(std::string("INSERT INTO ") + kAccountsTable + " (a) VALUES (?)");
        for (const std::string& account : multiCurrency_) {
            add.bind(1, account);
            add.run();
            add.reset();
        }
    }
    currencyKeySql_ = multiCurrency_.empty() ? std::string("''")
                                             : std::string("CASE WHEN StmtIBAN IN (SELECT a FROM ") + kAccountsTable +
                                                   ") THEN " + currency + " ELSE '' END";
    db_.exec(std::string("DROP TABLE IF EXISTS ") + kOrderTable);
    db_.exec(std::string("CREATE TABLE ") + kOrderTable + " (r INTEGER, k TEXT)");
    db_.exec(std::string("INSERT INTO ") + kOrderTable + " (r, k) SELECT rowid, " + currencyKeySql_ +
             " FROM Transactions" + withCondition(filter_, writable) + " ORDER BY StmtIBAN, " + currencyKeySql_ +
             ", " + (byAccount_ ? "" : "CAST(StmtElctrncSeqNb AS INTEGER), ") + dateKey + " ASC, rowid");
    reportLeftOut(writable, dateKey);
    if (!leftOut_.empty()) readHeldClosings();

    // Currencies of the balances, for statements whose rows name none.
    try {
        Statement balances = db_.prepare(
            "SELECT ifnull(StmtIBAN, ''), ifnull(StmtElctrncSeqNb, ''), Ccy FROM Balansen WHERE Ccy IS NOT NULL "
            "ORDER BY rowid");
        while (balances.step()) {
            const std::string code = currencyCode(balances.getText(2));
            if (code.empty()) continue;
            balanceCcy_.emplace(std::make_pair(balances.getText(0), balances.getText(1)), code);
            accountCcy_.emplace(balances.getText(0), code);
        }
    } catch (const DbError&) {
        // An older data database without Balansen: no balance currencies.
    }

    std::vector<std::string_view> all(CAMTMT940::kTransactionColumns.begin(), CAMTMT940::kTransactionColumns.end());
    main_ = db_.prepare(ordered(selectList(db_, all)));
    ahead_ = db_.prepare(ordered(selectList(db_, {"StmtIBAN", "StmtElctrncSeqNb", "StmtCcy", "CdtDbtInd", "Details",
                                                  "Amt", "AmtDtlsAmt", "BookgDt", "ValDt", "MsgId", "StmtId",
                                                  "FileName"}) +
                                 ", o.k"));
}

StatementReader::~StatementReader() {
    main_ = Statement();
    ahead_ = Statement();
    read_.reset();
    db_.execIgnore(std::string("DROP TABLE IF EXISTS ") + kOrderTable);
    db_.execIgnore(std::string("DROP TABLE IF EXISTS ") + kAccountsTable);
}

std::int64_t StatementReader::totalRows() {
    Statement st = db_.prepare(std::string("SELECT COUNT(*) FROM ") + kOrderTable);
    return st.step() ? st.getInt64(0) : 0;
}

StatementTotals StatementReader::writtenTotals() {
    const std::vector<std::string> present = db_.columnNames("Transactions");
    const std::string amount = rowAmountSql(present);
    // A debit when marked DBIT, turned round by a negative amount (rowDebit).
    const std::string debit =
        "((lower(ifnull(" + columnOrNull(present, "CdtDbtInd") + ", '')) = 'dbit') <> (" + amount + " < 0))";
    Statement st = db_.prepare("SELECT COUNT(*), total(CASE WHEN " + debit + " THEN 1 ELSE 0 END), total(CASE WHEN " +
                               debit + " THEN abs(" + amount + ") ELSE 0 END), total(CASE WHEN " + debit +
                               " THEN 0 ELSE abs(" + amount + ") END) FROM " + kOrderTable +
                               " o JOIN Transactions t ON t.rowid = o.r");
    StatementTotals all;
    if (st.step()) {
        all.rows = st.getInt64(0);
        all.debitCount = static_cast<std::int64_t>(st.getDouble(1));
        all.creditCount = all.rows - all.debitCount;
        all.debitSum = st.getDouble(2);
        all.creditSum = st.getDouble(3);
        all.net = all.creditSum - all.debitSum;
    }
    return all;
}

bool StatementReader::nextRow() {
    if (remaining_ <= 0) return false;
    if (!main_.step()) throw DbError("de rijen van de export veranderden tijdens het lezen", 0);
    --remaining_;
    if (checkDecimals_) checkDecimals();
    // After the statement's last row: how many more rows were told than listed.
    if (remaining_ == 0 && aheadDone_ && roundedRows_ > kReportedRows) {
        ErrorModule::AddERRORrow(tekst(TextId::FurtherTransactionsWithThe,
                                       "Nog meer transacties met hetzelfde probleem: %1.",
                                       {numbertext::shownCount(roundedRows_ - kReportedRows)}));
        roundedRows_ = kReportedRows;
    }
    if (current_ && totals_.heldClosing) moved_ += debit() ? -amount() : amount();
    return true;
}

double StatementReader::amount() const {
    return std::fabs(
        rowAmount(main_.getDouble(col("Amt")), main_.getDouble(col("AmtDtlsAmt")), main_.getText(col("Details"))));
}

bool StatementReader::debit() const {
    return rowDebit(
        main_.getText(col("CdtDbtInd")),
        rowAmount(main_.getDouble(col("Amt")), main_.getDouble(col("AmtDtlsAmt")), main_.getText(col("Details"))));
}

std::string StatementReader::bookingDate() const {
    std::string booking = leadingDate(main_.getText(col("BookgDt")));
    if (booking.empty() && !useValDt_) return leadingDate(main_.getText(col("ValDt")));
    return booking;
}

std::string StatementReader::valueDate() const {
    std::string value = leadingDate(main_.getText(col("ValDt")));
    return value.empty() ? leadingDate(main_.getText(col("BookgDt"))) : value;
}

std::string StatementReader::rowDate() const { return useValDt_ ? valueDate() : bookingDate(); }

ExportData exportData(const std::filesystem::path& dataDb, const std::string& filterSql) {
    std::error_code ec;
    if (dataDb.empty() || !fs::is_regular_file(dataDb, ec)) return ExportData::None;
    try {
        Db db(dataDb.string(), std::string(), OpenMode::ReadOnly);
        Statement any = db.prepare("SELECT EXISTS (SELECT 1 FROM Transactions)");
        if (!any.step() || any.getInt64(0) == 0) return ExportData::None;
        Statement kept = db.prepare("SELECT EXISTS (SELECT 1 FROM Transactions" + filterSql + ")");
        return kept.step() && kept.getInt64(0) != 0 ? ExportData::Rows : ExportData::AllFiltered;
    } catch (const DbError&) {
        return ExportData::None;
    }
}

}  // namespace exportkernel
