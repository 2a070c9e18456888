// Currency conversion of a large data set: the conversion run with one fixed rate and with daily
// rates, each against one plain SQLite UPDATE that writes the same columns of the same rows with
// one rate (the reference), all measured in this run on copies of one generated data set.
//
// Generates a data database with TRANSACTIONS rows in euros (a tenth of them detail rows) and a
// twentieth more in US dollars, over 2019-2024, with balances per account and day. The daily series
// (every weekday of those years) is an SDMX answer built here and parsed offline.
//
// bench_currency_convert [TRANSACTIONS]

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/Db.h"
#include "currency/CurrencyConversion.h"
#include "currency/ECBfunctions.h"
#include "store/DataDb.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Linux reports ru_maxrss in kilobytes, so the division gives megabytes. The value is the highest
// of the whole process so far, so the figure printed at the end covers generating the data as well
// as the conversions.
long peakMemoryMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Day 0 is 2019-01-01; every date of 2019-2024 is reached.
std::string dateOf(int dayIndex) {
    // Works by subtraction: whole years first, then whole months, and what is left is the day
    // within the month. dateOf(424) takes off 365 for 2019, leaving 59 in 2020, then 31 for
    // January, leaving 28, which is below February's 29 and gives 2020-02-29. The index must not
    // be negative.
    static const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = 2019;
    for (;;) {
        // Division by four is enough for the years used here, where 2020 and 2024 are the leap
        // years; a range reaching 2100 would need the century rule.
        const bool leap = year % 4 == 0;
        const int days = leap ? 366 : 365;
        if (dayIndex < days) break;
        dayIndex -= days;
        ++year;
    }
    int month = 0;
    for (;; ++month) {
        const int days = monthDays[month] + (month == 1 && year % 4 == 0 ? 1 : 0);
        if (dayIndex < days) break;
        dayIndex -= days;
    }
    // Three ints at their widest take 11 characters each, so with two hyphens and the terminator
    // 36 bytes are enough.
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month + 1, dayIndex + 1);
    return text;
}
// Six years with two leap days make 2192 days, so valid indexes run from 0 to 2191, which is
// 2024-12-31.
constexpr int kDays = 6 * 365 + 2;

void generate(const fs::path& file, long transactions) {
    if (!CAMTMT940::CreateDatabase(file).empty()) throw std::runtime_error("cannot create " + file.string());
    Db db(file.string());
    // Loading without a rollback journal or syncs is faster, but a failure half-way can leave the
    // file unusable. That is acceptable here because main deletes the folder when generation
    // throws.
    db.exec("PRAGMA journal_mode = OFF");
    db.exec("PRAGMA synchronous = OFF");
    Transaction tx(db);
    Statement ins = db.prepare(CAMTMT940::insertTransactionSql());
    // SQLite numbers its parameters from 1, hence the added one. This relies on the insert
    // statement listing its parameters in the order of the column indexes.
    auto col = [](const char* name) { return CAMTMT940::transactionColumnIndex(name) + 1; };
    const int cIban = col("StmtIBAN"), cCcy = col("StmtCcy"), cStmt = col("StmtId"), cRef = col("NtryRef"),
              cAmt = col("Amt"), cInd = col("CdtDbtInd"), cBook = col("BookgDt"), cVal = col("ValDt"),
              cDetails = col("Details"), cDtls = col("AmtDtlsAmt"), cParty = col("PartyNm"),
              cPartyIban = col("PartyIBAN"), cInfo = col("AddtlNtryInf"), cFile = col("FileName"), cMsg = col("MsgId");
    // The fixed seed repeats the same amounts on every run with the same standard library. They
    // range from 1.00 to 25,000.00.
    std::mt19937 rng(26);
    std::uniform_int_distribution<int> cents(100, 2'500'000);
    const long dollars = transactions / 20;
    for (long i = 0; i < transactions + dollars; ++i) {
        const bool usd = i >= transactions;
        // Spreads the euro rows evenly and in ascending order over the days: of 1,000,000 rows,
        // row 500,000 gets day 1096, 2022-01-01. The remainder makes the dollar rows start again
        // at day 0, so they cover just the first twentieth of the period.
        const int day = static_cast<int>((i % transactions) * kDays / transactions);
        const std::string date = dateOf(day);
        // Euro rows rotate over twenty accounts whose number appears twice in the IBAN, so row 3
        // gets NL13ABNA0417164313. The balances below build the same strings and must stay in step
        // with this one.
        const std::string account =
            usd ? "NL20INGB0001234567"
                : "NL" + std::to_string(10 + i % 20) + "ABNA04171643" + std::to_string(10 + i % 20);
        const bool detail = !usd && i % 10 == 0;
        const double amount = cents(rng) / 100.0;
        // Bindings survive a reset, so without this a plain row would inherit the detail amount of
        // the detail row before it. Columns that are not bound are stored as NULL.
        ins.clearBindings();
        ins.bind(cMsg, "MSG" + std::to_string(i / 500));
        ins.bind(cIban, account);
        ins.bind(cCcy, usd ? "USD" : "EUR");
        ins.bind(cStmt, date.substr(0, 4) + "-" + std::to_string(day % 366));
        ins.bind(cRef, "REF" + std::to_string(i));
        ins.bind(cAmt, amount);
        ins.bind(cInd, i % 3 == 0 ? "CRDT" : "DBIT");
        ins.bind(cBook, date);
        ins.bind(cVal, date);
        // Stored as text because the reference UPDATE compares this column with 'true'.
        ins.bind(cDetails, detail ? "true" : "false");
        if (detail) ins.bind(cDtls, amount / 3);
        ins.bind(cParty, "Counterparty " + std::to_string(i % 5000));
        ins.bind(cPartyIban, "NL91RABO0" + std::to_string(300000000 + i % 5000));
        ins.bind(cInfo, "Payment for invoice " + std::to_string(i));
        ins.bind(cFile, "statement-" + date.substr(0, 7) + ".xml");
        ins.run();
        ins.reset();
    }
    Statement bal = db.prepare(CAMTMT940::insertBalansenSql());
    // One balance a week for each euro account: days 0, 7 and so on up to 2191 are 314 dates, so
    // 6280 balances in all. The dollar account gets none.
    for (int account = 0; account < 20; ++account)
        for (int day = 0; day < kDays; day += 7) {
            bal.clearBindings();
            bal.bind(1, "NL" + std::to_string(10 + account) + "ABNA04171643" + std::to_string(10 + account));
            bal.bind(2, "CLBD");
            bal.bind(3, 1000.0 + day);
            bal.bind(4, "EUR");
            bal.bind(5, "CRDT");
            bal.bind(6, dateOf(day));
            bal.run();
            bal.reset();
        }
    tx.commit();
}

std::string dailySeries() {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<message:GenericData "
        "xmlns:message=\"http://www.sdmx.org/resources/sdmxml/schemas/v2_1/message\" "
        "xmlns:generic=\"http://www.sdmx.org/resources/sdmxml/schemas/v2_1/data/generic\"><message:DataSet>"
        "<generic:Series>\n";
    for (int day = 0; day < kDays; ++day) {
        // Day 4 is that Saturday: (4 + 1) % 7 is 5, and the Sunday after it gives 6. Transactions
        // are booked on weekends too, so the data set holds dates for which the series has no
        // observation.
        if ((day + 1) % 7 == 5 || (day + 1) % 7 == 6) continue;  // weekends (2019-01-05 was a Saturday)
        char value[16];
        // Since 37 and 100 share no factor, the rate runs through 100 different values between
        // 1.0500 and 1.1490 before repeating; day 1 gives 1.0870.
        std::snprintf(value, sizeof value, "%.4f", 1.05 + 0.1 * ((day * 37) % 100) / 100.0);
        xml += "<generic:Obs><generic:ObsDimension value=\"" + dateOf(day) + "\"/><generic:ObsValue value=\"" + value +
               "\"/></generic:Obs>\n";
    }
    return xml + "</generic:Series></message:DataSet></message:GenericData>\n";
}

double sumOfAmounts(const fs::path& file) {
    Db db(file.string(), std::string(), OpenMode::ReadOnly);
    // Without COALESCE a table with no detail amounts would make the second SUM NULL, and with it
    // the whole result. Dollar rows are counted as well.
    Statement st = db.prepare("SELECT SUM(Amt) + SUM(COALESCE(AmtDtlsAmt, 0)) FROM Transactions");
    st.step();
    return st.getDouble(0);
}

double reference(const fs::path& file, double rate) {
    Db db(file.string());
    // The clock starts once the database is open and stops after the commit, so preparing the
    // statement and writing the changes both count.
    const auto start = Clock::now();
    Transaction tx(db, true);
    // One bound rate serves both amounts. The right-hand sides see the row's old values, and a
    // plain row gets its AmtDtlsAmt written back unchanged, so each matching row has the same
    // three columns written.
    Statement st = db.prepare(
        "UPDATE Transactions SET Amt = Amt * ?1, StmtCcy = ?2, "
        "AmtDtlsAmt = CASE WHEN Details = 'true' THEN AmtDtlsAmt * ?1 ELSE AmtDtlsAmt END WHERE StmtCcy = ?3");
    st.bind(1, rate);
    st.bind(2, "GBP");
    st.bind(3, "EUR");
    st.run();
    tx.commit();
    return seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    const long transactions = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    // The process id keeps the folders of runs at the same time apart.
    const fs::path dir = fs::temp_directory_path() / ("kv-bench-currency-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    try {
        const fs::path original = dir / "original.sqlite";
        auto t = Clock::now();
        generate(original, transactions);
        std::printf("generated %ld euro rows (+%ld dollar rows) in %.1f s, %.0f MB\n", transactions, transactions / 20,
                    seconds(t), fs::file_size(original) / 1e6);
        // Each run changes its database, so each starts from its own copy of the untouched
        // original. The copying stays outside the timed spans.
        auto copy = [&](const char* name) {
            const fs::path target = dir / name;
            fs::copy_file(original, target, fs::copy_options::overwrite_existing);
            return target;
        };

        // Reference: one plain UPDATE with one rate.
        const fs::path refFile = copy("reference.sqlite");
        const double refSeconds = reference(refFile, 0.85);

        // The conversion run with the same fixed rate.
        const fs::path fixedFile = copy("fixed.sqlite");
        t = Clock::now();
        // The callback ignores the date it is given and returns the rate the reference used, which
        // makes the two sums comparable.
        const auto fixed = Currency::convertDataDb({fixedFile, "EUR", "GBP", [](const std::string&) { return 0.85; }});
        const double fixedSeconds = seconds(t);
        if (fixed.outcome != Currency::ConversionOutcome::Converted) throw std::runtime_error(fixed.message);
        const double refSum = sumOfAmounts(refFile), fixedSum = sumOfAmounts(fixedFile);

        // The conversion run with daily rates from a series parsed offline.
        t = Clock::now();
        ECBfunctions ecb;
        ecb.ExchangeRates = ECBfunctions::GetExchangeRatesFromXML(dailySeries());
        const double parseSeconds = seconds(t);
        // Must come before the daily run and the final report, which dereferences the parsed
        // series for its size.
        if (!ecb.ExchangeRates) throw std::runtime_error("series not parsed");
        const fs::path dailyFile = copy("daily.sqlite");
        t = Clock::now();
        // The callback holds ecb by reference, so ecb has to outlive this call.
        const auto daily = Currency::convertDataDb(
            {dailyFile, "EUR", "USD", [&ecb](const std::string& d) { return ecb.GetRateForDate(d); }});
        const double dailySeconds = seconds(t);
        if (daily.outcome != Currency::ConversionOutcome::Converted) throw std::runtime_error(daily.message);

        std::printf("reference UPDATE (one rate)     %8.2f s  %10.0f rows/s\n", refSeconds, transactions / refSeconds);
        std::printf("conversion, fixed rate          %8.2f s  %10.0f rows/s  ratio %.2f  (%lld rows, %lld balances)\n",
                    fixedSeconds, transactions / fixedSeconds, fixedSeconds / refSeconds,
                    static_cast<long long>(fixed.converted), static_cast<long long>(fixed.balancesConverted));
        std::printf(
            "conversion, daily rates         %8.2f s  %10.0f rows/s  ratio %.2f  (%lld rows, %lld without rate; "
            "series of %zu days parsed in %.3f s)\n",
            dailySeconds, transactions / dailySeconds, dailySeconds / refSeconds,
            static_cast<long long>(daily.converted), static_cast<long long>(daily.withoutRate),
            ecb.ExchangeRates->size(), parseSeconds);
        // The tolerance is relative, because rounding depends on the order of the additions: sums
        // around 10,000,000 count as equal when less than 10 apart. A difference is printed but
        // leaves the exit status at 0.
        std::printf("sum of amounts: reference %.2f, fixed run %.2f (%s)\n", refSum, fixedSum,
                    std::abs(refSum - fixedSum) < 1e-6 * std::abs(refSum) ? "equal" : "DIFFERENT");
        std::printf("peak memory %ld MB\n", peakMemoryMb());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_currency_convert: %s\n", e.what());
        fs::remove_all(dir);
        return 1;
    }
    fs::remove_all(dir);
    return 0;
}
