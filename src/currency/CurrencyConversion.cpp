/*
 * Reads exchange rates typed as text and converts the amounts in a data database from one currency
 * to another. The conversion first collects the matching rows with the rate of their date, then
 * updates them, then the balances of the accounts touched, and last the stored currency fact. One
 * rate cache serves both rows and balances, and one transaction spans all the steps, so a database
 * error undoes them together.
 */
#include "currency/CurrencyConversion.h"

#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/Db.h"
#include "core/NumberText.h"
#include "core/Text.h"
#include "core/Utilities.h"
#include "store/DataSetWork.h"

namespace Currency {

std::string today() { return localDateToday(); }

bool isEuro(const std::string& code) { return textEquals(code, "EUR"); }

// Only the first comma is replaced, so "1,450.5" becomes "1.450.5", which is no plain number and
// leaves *ok false.
double readRateText(const std::string& text, bool* ok) {
    std::string t = text;
    const auto comma = t.find(',');
    if (comma != std::string::npos) t[comma] = '.';
    return parseDouble(t, ok);
}

// With English signs "1,450.5" reads as 1450.5 in the language's way and fails in the plain way,
// so the result is Number 1450.5. If both readings fail, the kind stays NoNumber and the value 0.
TypedRate readTypedRate(const std::string& text, const numbertext::Signs& signs) {
    const std::optional<double> written = numbertext::typedNumber(text, signs);
    bool ok = false;
    const double plain = readRateText(text, &ok);
    TypedRate rate;
    if (written && ok && *written != plain) {
        rate.kind = TypedRate::Kind::Ambiguous;
        rate.value = *written;
        rate.otherValue = plain;
    } else if (written || ok) {
        rate.kind = TypedRate::Kind::Number;
        rate.value = written ? *written : plain;
    }
    return rate;
}

namespace {

// Rates per distinct date: a data set has a few thousand booking dates and a million rows.
class RateCache {
public:
    // Keeps a reference, not a copy: the function passed in must outlive the cache.
    explicit RateCache(const std::function<double(const std::string&)>& rateFor) : rateFor_(rateFor) {}
    double operator()(const std::string& date) {
        // Neighbouring rows often share a date, and this skips the hash lookup for them. haveLast_
        // is needed because an empty first date would equal the initial lastDate_ and return 0
        // without asking for a rate.
        if (haveLast_ && date == lastDate_) return lastRate_;
        auto it = rates_.find(date);
        // Stores an answer that means "no rate" as well, so rateFor is asked once per distinct
        // date whatever it returns.
        const double rate = it != rates_.end() ? it->second : rates_.emplace(date, rateFor_(date)).first->second;
        lastDate_ = date;
        lastRate_ = rate;
        haveLast_ = true;
        return rate;
    }

private:
    const std::function<double(const std::string&)>& rateFor_;
    std::unordered_map<std::string, double> rates_;
    std::string lastDate_;
    double lastRate_ = 0;
    bool haveLast_ = false;
};

// What the update needs from one row, held in memory so that reading is finished before writing
// starts.
struct Row {
    std::int64_t rowid;
    double amount;
    double detailAmount;
    bool amountNull;
    bool detail;  // Details = "true" with an AmtDtlsAmt
    double rate;
};

// Keeps a missing amount missing: SQLite reads NULL as 0 when asked for a double, and writing that
// product back would turn NULL into 0.
void bindAmount(Statement& st, int index, bool isNull, double value) {
    if (isNull)
        st.bindNull(index);
    else
        st.bind(index, value);
}

}  // namespace

ConversionReport convertDataDb(const ConversionRequest& request) {
    ConversionReport report;
    std::error_code ec;
    std::unique_ptr<Db> db;
    try {
        // The error_code overload keeps a file system error from throwing; a missing file then
        // ends in the same NoDatabase outcome as a failed open.
        if (!std::filesystem::is_regular_file(request.dataFile, ec)) throw DbError("no data database", 14);
        db = std::make_unique<Db>(request.dataFile.string());
    } catch (const DbError&) {
        report.outcome = ConversionOutcome::NoDatabase;
        return report;
    }
    try {
        RateCache rateOf(request.rateFor);
        // Immediate takes SQLite's write lock before the first read, so no other connection can
        // change the rows between the select and the updates.
        Transaction tx(*db, /*immediate=*/true);

        // Read first, then write: the rows and their rates, and the accounts they belong to.
        std::vector<Row> rows;
        std::set<std::string> accounts;
        {
            // The enclosing block ends this statement before the updates run, as those change the
            // very column it filters on.
            Statement select = db->prepare(
                "SELECT ROWID, Amt, BookgDt, Details, AmtDtlsAmt, StmtIBAN FROM Transactions WHERE StmtCcy = ?");
            select.bind(1, request.source);
            std::string lastAccount;
            bool haveAccount = false;
            while (select.step()) {
                Row r{};
                r.rowid = select.getInt64(0);
                r.amountNull = select.isNull(1);
                r.amount = select.getDouble(1);
                r.rate = rateOf(select.getText(2));
                // A detail row without an AmtDtlsAmt counts as a plain entry, so its NULL is left
                // untouched.
                r.detail = !select.isNull(4) && select.getText(3) == "true";
                r.detailAmount = select.getDouble(4);
                // Only an account with at least one convertible row gets its balances converted
                // later.
                if (r.rate > 0) {
                    std::string account = select.getText(5);
                    // Runs of rows from one account cost a string comparison instead of a set
                    // insertion.
                    if (!haveAccount || account != lastAccount) {
                        accounts.insert(account);
                        lastAccount = std::move(account);
                        haveAccount = true;
                    }
                }
                rows.push_back(r);
            }
        }
        if (rows.empty()) {
            tx.rollback();
            report.outcome = ConversionOutcome::NoRows;
            return report;
        }

        Statement entry = db->prepare("UPDATE Transactions SET Amt = ?, StmtCcy = ? WHERE ROWID = ?");
        Statement detail = db->prepare("UPDATE Transactions SET Amt = ?, StmtCcy = ?, AmtDtlsAmt = ? WHERE ROWID = ?");
        // The target is bound once for the whole loop, which relies on reset() keeping the
        // bindings.
        entry.bind(2, request.target);
        detail.bind(2, request.target);
        for (const Row& r : rows) {
            // Written as a negation so that a NaN rate is refused too; "rate <= 0" would let it
            // through.
            if (!(r.rate > 0)) {
                ++report.withoutRate;
                continue;
            }
            Statement& st = r.detail ? detail : entry;
            // An Amt of 200 at rate 1.5 becomes 300. The ROWID is parameter 4 in the detail
            // statement and 3 in the other.
            bindAmount(st, 1, r.amountNull, r.amount * r.rate);
            if (r.detail) {
                st.bind(3, r.detailAmount * r.rate);
                st.bind(4, r.rowid);
            } else {
                st.bind(3, r.rowid);
            }
            st.run();
            st.reset();
            ++report.converted;
        }
        // Gives the memory of the row list back before the balances are read.
        rows.clear();
        rows.shrink_to_fit();

        if (!accounts.empty() && db->tableExists("Balansen")) {
            struct Balance {
                std::int64_t rowid;
                double amount;
                bool amountNull;
                double rate;
            };
            std::vector<Balance> balances;
            {
                Statement select = db->prepare("SELECT ROWID, StmtIBAN, Amt, Dt FROM Balansen WHERE Ccy = ?");
                select.bind(1, request.source);
                while (select.step()) {
                    // Balances of other accounts are passed over without being counted in the
                    // report.
                    if (!accounts.count(select.getText(1))) continue;
                    // Uses the balance's own date, Dt, which may have no rate even though the
                    // account's rows had one.
                    balances.push_back(
                        {select.getInt64(0), select.getDouble(2), select.isNull(2), rateOf(select.getText(3))});
                }
            }
            Statement update = db->prepare("UPDATE Balansen SET Amt = ?, Ccy = ? WHERE ROWID = ?");
            update.bind(2, request.target);
            for (const Balance& b : balances) {
                if (!(b.rate > 0)) {
                    ++report.balancesWithoutRate;
                    continue;
                }
                bindAmount(update, 1, b.amountNull, b.amount * b.rate);
                update.bind(3, b.rowid);
                update.run();
                update.reset();
                ++report.balancesConverted;
            }
        }

        // The data set's currency, derived as an import derives it.
        if (report.converted > 0 && db->tableExists("Generiek")) {
            std::string currency;
            {
                // Runs after the updates and so sees the new currency. Rows left without a rate
                // keep the source currency; when several groups exist, the first one returned is
                // taken.
                Statement st = db->prepare("SELECT StmtCcy FROM Transactions GROUP by StmtCcy");
                if (st.step()) currency = st.getText(0);
            }
            // Deleting before inserting leaves a single Currency row, whether or not one existed.
            Statement del = db->prepare("DELETE FROM Generiek WHERE veld = ?");
            del.bind(1, "Currency");
            del.run();
            Statement ins = db->prepare("INSERT INTO Generiek (veld, info) VALUES (?, ?)");
            ins.bind(1, "Currency");
            ins.bind(2, currency);
            ins.run();
        }
        // Called before the commit on the same connection, and only when a row has really changed.
        if (report.converted > 0) DataSetWork::mark(*db, DataSetWork::Work::CurrencyConverted);
        tx.commit();
        // Also reached when no row had a rate: converted is then 0 and withoutRate holds the row
        // count, so the outcome alone does not tell that amounts changed.
        report.outcome = ConversionOutcome::Converted;
        return report;
    } catch (const DbError& e) {
        // The Transaction's destructor has rolled back by now.
        report = ConversionReport{};
        // The counters were reset just above because the work they counted has been undone.
        report.outcome = ConversionOutcome::DatabaseError;
        report.message = e.what();
        return report;
    }
}

}  // namespace Currency
