// The export kernel shared by the statement writers: text, amounts, dates, the output file and the
// statement reader.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "GoneProcess.h"
#include "WriterTestSupport.h"
#include "core/TempFiles.h"
#include "core/Text.h"
#include "writers/XlsxBook.h"

using namespace writertest;
using namespace exportkernel;

namespace {

TEST(ExportText, EscapingRepeatAndTabs) {
    const std::pair<std::string, std::string> escapes[] = {
        {"", ""},
        {"A&B", "A&amp;B"},
        {"&amp;", "&amp;amp;"},  // an entity in the data is data
        {"<'>\"", "&lt;&apos;&gt;&quot;"},
        {"twee\r\nwoorden", "twee&#xD;&#xA;woorden"},
        {"a\nb", "a&#xA;b"},
        {"A\x1A"
         "B",
         "AB"},
        {"\x1A\x1A", ""},
        {"tab\tblijft", "tab\tblijft"},
        {"café", "café"},
    };
    for (const auto& [in, out] : escapes) EXPECT_EQ(escapeXMLdata(in), out) << in;

    EXPECT_EQ(Repeat("ab", 3), "ababab");
    EXPECT_EQ(Repeat("0", 27), std::string(27, '0'));
    EXPECT_EQ(Repeat("xyz", 1), "xyz");
    EXPECT_EQ(Repeat("ab", 0), "");
    EXPECT_EQ(Repeat("ab", -4), "");
    EXPECT_EQ(Repeat("", 5), "");
    EXPECT_EQ(Repeat("é", 3), "ééé");
    EXPECT_EQ(Repeat("a", 5), "aaaaa");
    EXPECT_EQ(Repeat("ab", 1000).size(), 2000u);
    EXPECT_EQ(sTabs(0), "");
    EXPECT_EQ(sTabs(-1), "");
    EXPECT_EQ(sTabs(3), "\t\t\t");
    EXPECT_EQ(sTabs(20), std::string(20, '\t'));
    EXPECT_EQ(zeroPad(7, 3), "007");
    EXPECT_EQ(zeroPad(1234, 3), "1234");
    EXPECT_EQ(zeroPad(1, 27), std::string(26, '0') + "1");
}

TEST(ExportText, CleaningRepairsUtf8AndDropsWhatXmlForbids) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain text", "plain text"},
        {"café Müller", "café Müller"},
        {"\x41\xE9\x42\x43", "ABC"},   // a lead byte without its sequence
        {"\x41\xE9\x42", "AB"},        // a sequence that would run past the end
        {"\x41\x80\x42", "AB"},        // a lone continuation byte
        {"\x41\xC3", "A"},             // a lead byte at the end
        {"\xC0\x80", ""},              // overlong form
        {"\xF8\x88\x80\x80\x80", ""},  // five-byte form
        {"\xED\xA0\x80x", "x"},        // a surrogate
        {"a\x01"
         "b\x1F"
         "c\x1A"
         "d",
         "abcd"},                      // control characters XML forbids
        {"t\te\nx\rt", "t\te\nx\rt"},  // TAB, LF and CR are allowed
        {"\xEF\xBF\xBF"
         "z",
         "z"},  // U+FFFF
        {"€ 5", "€ 5"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(cleanText(in), out) << in;
}

TEST(ExportText, CutsCountCharactersNeverBytes) {
    std::string accents;
    for (int i = 0; i < 150; ++i) accents += "é";
    EXPECT_EQ(cutChars(accents, 140), std::string(accents, 0, 280));
    EXPECT_EQ(charCount(cutChars(accents, 140)), 140u);
    // 139 ASCII characters and then two-byte characters: the cut falls between whole characters.
    const std::string mixed = std::string(139, 'a') + "éé";
    EXPECT_EQ(cutChars(mixed, 140), std::string(139, 'a') + "é");
    EXPECT_EQ(cutChars("kort", 140), "kort");
    EXPECT_EQ(lastChars("NL91ABNA0417164300", 10), "0417164300");
    EXPECT_EQ(lastChars("SHORT", 10), "SHORT");
    EXPECT_EQ(lastChars("ééééé", 2), "éé");
    // The schema-ready value: cleaned, cut and then escaped, so entities never count.
    EXPECT_EQ(xmlData(std::string(140, '&'), 140), [] {
        std::string s;
        for (int i = 0; i < 140; ++i) s += "&amp;";
        return s;
    }());
    EXPECT_EQ(removeFirst(":86:a:86:b", ":86:"), "a:86:b");
    EXPECT_EQ(removeFirst("zonder", ":86:"), "zonder");
}

TEST(ExportNumbers, AmountsHaveTwoDecimalsAPointAndRoundHalfAwayFromZero) {
    struct Case {
        double value;
        bool sign;
        const char* text;
    };
    const Case cases[] = {
        {1.005, true, "1.01"},
        {-1.005, true, "-1.01"},
        {2.675, true, "2.68"},
        {0.125, true, "0.13"},
        {1.004, true, "1.00"},
        {9.995, true, "10.00"},
        {99.999, true, "100.00"},
        {0, true, "0.00"},
        {-0.004, true, "0.00"},
        {-0.004, false, "0.00"},
        {-12.5, false, "12.50"},
        {-12.5, true, "-12.50"},
        {1234567.89, true, "1234567.89"},
        {1e6, true, "1000000.00"},
        {1234.5, false, "1234.50"},
        {0.1 + 0.2, true, "0.30"},
        {1e20, true, "100000000000000000000.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatAmount(c.value, c.sign), c.text) << c.value;
    EXPECT_THROW(formatAmount(std::nan(""), true), FormatFailure);  // never a made-up 0.00
}

// A balance is taken at its decimal value: as stored, or, reckoned in doubles, without the noise
// of the sum in its last digits; a balance a conversion left with more decimals keeps them.
TEST(ExportNumbers, ABalanceIsTakenAtItsDecimalValueWithoutTheNoiseOfItsSum) {
    double cents = 0, swing = 1234567.89;
    for (int i = 0; i < 10000; ++i) cents += 0.01;  // 100.00 and noise
    for (int i = 0; i < 1000; ++i) swing += i % 2 ? -1234.57 : 1234.57;  // back to 1234567.89
    struct Case {
        double value, scale;
        const char* text;
    };
    const Case cases[] = {
        {100.005, 100.005, "100.005"},
        {-50.125, 50.125, "-50.125"},
        {1234.5, 1234.5, "1234.5"},
        {100, 100, "100"},
        {0.1 + 0.2, 0.3, "0.3"},
        {100.1 + 8.22, 108.32, "108.32"},
        {cents, 100, "100"},
        {swing, 1234567.89 + 1000 * 1234.57, "1234567.89"},
        {1234567.89 - 1234567.39, 1234567.89, "0.5"},  // the scale of what was summed
        {9999999999.0 + 0.99, 9999999999.99, "9999999999.99"},
        {1000 * 1.0856789, 1085.6789, "1085.6789"},
        {-1e-12, 1, "0"},
        // An opening moved by a long history: the noise of sums far larger than the opening itself.
        {12.34 + 2e-9, 12.34, "12.34"},
        {100.000001, 100.000001, "100.000001"},
    };
    for (const auto& c : cases) EXPECT_EQ(balanceDecimalText(c.value, c.scale), c.text) << c.value;
}

TEST(ExportDates, LeadingDatesAndTheDayBefore) {
    EXPECT_EQ(leadingDate("2024-02-29"), "2024-02-29");
    EXPECT_EQ(leadingDate("2024-02-29T10:15:00"), "2024-02-29");
    EXPECT_EQ(leadingDate("2024-02-29 10:15"), "2024-02-29");
    EXPECT_EQ(leadingDate("2024-02-30"), "");
    EXPECT_EQ(leadingDate("2023-02-29"), "");
    EXPECT_EQ(leadingDate(""), "");
    EXPECT_EQ(leadingDate("20240229"), "");
    EXPECT_EQ(leadingDate("2024-01-011"), "");
    EXPECT_EQ(sMinusOnedayDATA("2024-03-01"), "2024-02-29");
    EXPECT_EQ(sMinusOnedayDATA("2023-03-01"), "2023-02-28");
    EXPECT_EQ(sMinusOnedayDATA("2024-01-01"), "2023-12-31");
    EXPECT_EQ(sMinusOnedayDATA("2024-03-01T08:00:00"), "2024-02-29");
    EXPECT_EQ(sMinusOnedayDATA("2024-02-30"), "2024-02-30");
    EXPECT_EQ(sGetMT940date("2024-02-29"), "240229");
    EXPECT_EQ(sGetMT940date("2024-02-29T08:00"), "2024-02-29T08:00");
}

// ---------------------------------------------------------------- output file

TEST(ExportOutput, LinesEndInCrLfAndTheTargetIsReplacedOnlyByACompleteFile) {
    kvtest::TempDir dir("kv-out");
    const fs::path target = dir / "out.xml";
    writeFile(target, "old content");
    {
        OutputFile out(target);
        out.line(0, "<a>");
        out.line(2, "<b/>");
        out.write("x");
        EXPECT_EQ(readFile(target), "old content");  // nothing in place before commit
        out.commit();
    }
    EXPECT_EQ(readFile(target), "<a>\r\n\t\t<b/>\r\nx");
    {
        OutputFile out(target);
        out.line(0, "half");
        out.discard();
    }
    EXPECT_EQ(readFile(target), "<a>\r\n\t\t<b/>\r\nx");
    {
        OutputFile out(target);
        out.line(0, "dropped by the destructor");
    }
    EXPECT_EQ(readFile(target), "<a>\r\n\t\t<b/>\r\nx");
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);  // no temporary file left behind
}

// A legal name at the folder's limit (255 bytes) is written: the temporary name beside it is
// shortened to fit, for the statement files and for a workbook alike. A temporary file that a killed
// run left beside an output goes when the next output is written there.
TEST(ExportOutput, ANameAtTheLengthLimitIsWrittenAndLeftoversOfKilledRunsGo) {
    kvtest::TempDir dir("kv-out");
    const pid_t gone = kvtest::goneProcess();
    const std::string leftover = tempfiles::temporaryName("out.xml", gone, 0);
    writeFile(dir / leftover, "half an export");
    const std::vector<std::string> names = {std::string(251, 'm') + ".sta", std::string(250, 'x') + ".xlsx"};
    {
        OutputFile out(dir / names[0]);
        out.line(0, ":20:REF");
        out.commit();
    }
    EXPECT_EQ(readFile(dir / names[0]), ":20:REF\r\n");
    EXPECT_FALSE(fs::exists(dir / leftover));
    {
        xlsx::Workbook book(dir / names[1]);
        book.addSheet("Info").writeString(0, 0, "long name", -1);
        book.saveAs(dir / names[1]);
    }
    EXPECT_GT(fs::file_size(dir / names[1]), 0u);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{names[0], names[1]}));
}

TEST(ExportOutput, FailuresToCreateOrWriteAreWriteFailures) {
    kvtest::TempDir dir("kv-out");
    try {
        OutputFile out(dir / "no such folder" / "out.xml");
        FAIL() << "created a file in a missing folder";
    } catch (const WriteFailure& e) {
        EXPECT_EQ(e.code(), ENOENT);
        EXPECT_NE(std::string(e.what()).find("no such folder"), std::string::npos);
    }
    writeFile(dir / "plain", "a file, not a folder");
    EXPECT_THROW(OutputFile(dir / "plain" / "out.xml"), WriteFailure);
    EXPECT_THROW(OutputFile(dir.path()), WriteFailure);  // a folder is no target
    // A pipe that no program reads is refused at once instead of being waited on.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    try {
        OutputFile out(dir / "pipe");
        FAIL() << "a pipe without a reader was opened";
    } catch (const WriteFailure& e) {
        EXPECT_EQ(e.code(), ENXIO);
    }
    if (fs::exists("/dev/full")) {
        try {
            OutputFile out("/dev/full");
            for (int i = 0; i < 100000; ++i) out.line(3, "<Ntry>vol</Ntry>");
            out.commit();
            FAIL() << "a full disk took the file";
        } catch (const WriteFailure& e) {
            EXPECT_EQ(e.code(), ENOSPC);
        }
    }
}

// ---------------------------------------------------------------- statement reader

class ReaderTest : public ExportTest {
protected:
    struct Seen {
        std::string iban, number;
        std::int64_t rows;
        std::vector<std::string> ids;
    };
    std::vector<Seen> readAll(const std::string& filter = "") {
        Db db(data.string(), "", OpenMode::ReadOnly);
        StatementReader rows(db, filter, DECLenFUNCT::bUSEvalDT);
        std::vector<Seen> out;
        while (rows.nextStatement()) {
            Seen s{rows.totals().iban, rows.totals().number, rows.totals().rows, {}};
            while (rows.nextRow()) s.ids.push_back(rows.text(col("NtryRef")));
            out.push_back(s);
        }
        return out;
    }
    void row(const std::string& iban, const std::string& seq, const std::string& date, const std::string& ref,
             const std::string& amt = "1", const std::string& ind = "CRDT") {
        insertRow({{"StmtIBAN", iban},
                   {"StmtElctrncSeqNb", seq},
                   {"BookgDt", date},
                   {"ValDt", date},
                   {"NtryRef", ref},
                   {"Amt", amt},
                   {"CdtDbtInd", ind},
                   {"Details", "false"}});
    }
};

TEST_F(ReaderTest, StatementsFollowAccountNumberAndDateWithTiesInStoredOrder) {
    freshDataDb();
    row("NL02", "10", "2024-01-05", "b10");
    row("NL02", "9", "2024-01-04", "b9");
    row("NL01", "007", "2024-01-03", "a007-3");
    row("NL01", "7", "2024-01-02", "a7-2");
    row("NL01", "7", "2024-01-04", "a7-4");
    row("NL01", "7", "2024-01-02", "a7-2bis");  // same keys as a7-2: stored order decides
    const auto seen = readAll();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].ids, (std::vector<std::string>{"a7-2", "a7-2bis"}));
    EXPECT_EQ(seen[1].ids, (std::vector<std::string>{"a007-3"}));  // "7" and "007" interleave by date
    EXPECT_EQ(seen[1].number, "007");
    EXPECT_EQ(seen[2].ids, (std::vector<std::string>{"a7-4"}));
    EXPECT_EQ(seen[3].ids, (std::vector<std::string>{"b9"}));  // 9 before 10
    EXPECT_EQ(seen[4].ids, (std::vector<std::string>{"b10"}));
    for (const auto& s : seen) EXPECT_EQ(s.rows, static_cast<std::int64_t>(s.ids.size()));

    // A writer that skips rows still lands on the next statement's first row.
    Db db(data.string(), "", OpenMode::ReadOnly);
    StatementReader rows(db, "", false);
    ASSERT_TRUE(rows.nextStatement());
    ASSERT_TRUE(rows.nextStatement());
    ASSERT_TRUE(rows.nextRow());
    EXPECT_EQ(rows.text(col("NtryRef")), "a007-3");
    EXPECT_EQ(rows.totalRows(), 6);
}

TEST_F(ReaderTest, TotalsUseTheDetailAmountAndTheIndicator) {
    freshDataDb();
    insertRow({{"StmtIBAN", "NL01"},
               {"StmtElctrncSeqNb", "1"},
               {"BookgDt", "2024-03-04"},
               {"ValDt", "2024-03-02"},
               {"Amt", "300"},
               {"AmtDtlsAmt", "100"},
               {"Details", "true"},
               {"CdtDbtInd", "DBIT"}});
    insertRow({{"StmtIBAN", "NL01"},
               {"StmtElctrncSeqNb", "1"},
               {"BookgDt", "2024-03-05"},
               {"ValDt", "bad"},
               {"Amt", "300"},
               {"AmtDtlsAmt", "200"},
               {"Details", "true"},
               {"CdtDbtInd", "DBIT"}});
    insertRow({{"StmtIBAN", "NL01"},
               {"StmtElctrncSeqNb", "1"},
               {"BookgDt", "2024-03-06T10:00:00"},
               {"ValDt", "2024-03-06"},
               {"Amt", "50.5"},
               {"CdtDbtInd", ""}});
    insertRow({{"StmtIBAN", "NL01"},
               {"StmtElctrncSeqNb", "1"},
               {"BookgDt", "2024-03-07"},
               {"ValDt", "2024-03-07"},
               {"Amt", "-20"},
               {"CdtDbtInd", "CRDT"}});  // a negative credit is a debit
    Db db(data.string(), "", OpenMode::ReadOnly);
    {
        StatementReader rows(db, "", false);
        ASSERT_TRUE(rows.nextStatement());
        const StatementTotals& t = rows.totals();
        EXPECT_EQ(t.rows, 4);
        EXPECT_EQ(t.debitCount, 3);
        EXPECT_EQ(t.creditCount, 1);
        EXPECT_DOUBLE_EQ(t.debitSum, 320);
        EXPECT_DOUBLE_EQ(t.creditSum, 50.5);
        EXPECT_DOUBLE_EQ(t.net, -269.5);
        EXPECT_EQ(t.firstDate, "2024-03-04");
        EXPECT_EQ(t.lastDate, "2024-03-07");
        ASSERT_TRUE(rows.nextRow());
        EXPECT_DOUBLE_EQ(rows.amount(), 100);
        EXPECT_TRUE(rows.debit());
        ASSERT_TRUE(rows.nextRow());
        EXPECT_EQ(rows.valueDate(), "2024-03-05");  // an unreadable value date falls back
        ASSERT_TRUE(rows.nextRow());
        EXPECT_EQ(rows.bookingDate(), "2024-03-06");
        EXPECT_FALSE(rows.debit());
        ASSERT_TRUE(rows.nextRow());
        EXPECT_DOUBLE_EQ(rows.amount(), 20);
        EXPECT_TRUE(rows.debit());
        EXPECT_FALSE(rows.nextRow());
        EXPECT_FALSE(rows.nextStatement());
    }
    {
        // By value date: the row with an unreadable value date is dated and ordered by its booking
        // date, so the statement still ends on its latest day.
        StatementReader rows(db, "", true);
        ASSERT_TRUE(rows.nextStatement());
        EXPECT_EQ(rows.totals().firstDate, "2024-03-02");
        EXPECT_EQ(rows.totals().lastDate, "2024-03-07");
        ASSERT_TRUE(rows.nextRow());
        ASSERT_TRUE(rows.nextRow());
        EXPECT_EQ(rows.rowDate(), "2024-03-05");
    }
}

// Rows without a booking date (a pending entry), without any date, or with an amount no file can
// hold: the export goes on without the rows it cannot write, and says so.
TEST_F(ReaderTest, RowsWithoutDatesOrWithUnwritableAmountsNeverStopTheExport) {
    freshDataDb();
    {
        Db db(data.string());
        db.exec(
            "INSERT INTO Transactions (StmtIBAN, StmtElctrncSeqNb, BookgDt, ValDt, NtryRef, Amt, CdtDbtInd, Details, "
            "FileName) VALUES "
            "('NL01', '1', '2024-03-04', '2024-03-04', 'ok', 10, 'CRDT', 'false', 'a.xml'),"
            "('NL01', '1', NULL, '2024-03-05', 'pending', 5, 'DBIT', 'false', 'a.xml'),"
            "('NL01', '1', '2024-02-30', '2024-03-02', 'feb30', 1, 'CRDT', 'false', 'a.xml'),"
            "('NL01', '1', '', 'later', 'nodate', 7, 'CRDT', 'false', 'a.xml'),"
            "('NL01', '1', '2024-03-06', '2024-03-06', 'huge', 1e300, 'CRDT', 'false', 'a.xml'),"
            "('NL01', '1', '2024-03-06', '2024-03-06', 'infinite', 1e999, 'CRDT', 'false', 'a.xml'),"
            "('NL01', '1', '2024-03-07', '2024-03-07', 'detail', 1, 'CRDT', 'true', 'a.xml')");
        db.exec("UPDATE Transactions SET AmtDtlsAmt = -1e999 WHERE NtryRef = 'detail'");
    }
    struct Case {
        bool byValue;
        std::vector<std::string> refs;       // in export order
        std::vector<std::string> bookings;   // bookingDate() of each
        std::string first, last;
        std::size_t reports;                 // rows added to the error report
    };
    const Case cases[] = {
        // Booking-date mode: a row without booking date is dated (and ordered) by its value date.
        {false, {"feb30", "ok", "pending"}, {"2024-03-02", "2024-03-04", "2024-03-05"}, "2024-03-02", "2024-03-05", 6},
        // Value-date mode: the value date dates the row, the booking date stays as stored (none).
        {true, {"feb30", "ok", "pending"}, {"", "2024-03-04", ""}, "2024-03-02", "2024-03-05", 4},
    };
    for (const Case& c : cases) {
        ErrorModule::ResetERROR();
        const std::size_t before = ErrorModule::sErrorData.size();
        Db db(data.string(), "", OpenMode::ReadOnly);
        StatementReader rows(db, "", c.byValue);
        EXPECT_EQ(rows.totalRows(), 3);
        ASSERT_TRUE(rows.nextStatement());
        EXPECT_EQ(rows.totals().rows, 3);
        EXPECT_DOUBLE_EQ(rows.totals().net, 6);
        EXPECT_EQ(rows.totals().firstDate, c.first);
        EXPECT_EQ(rows.totals().lastDate, c.last);
        for (std::size_t i = 0; i < c.refs.size(); ++i) {
            ASSERT_TRUE(rows.nextRow());
            EXPECT_EQ(rows.text(col("NtryRef")), c.refs[i]) << c.byValue;
            EXPECT_EQ(rows.bookingDate(), c.bookings[i]) << c.refs[i];
            EXPECT_FALSE(rows.rowDate().empty());
        }
        EXPECT_FALSE(rows.nextRow());
        EXPECT_FALSE(rows.nextStatement());
        const auto all = ErrorModule::sErrorData.get();
        const std::vector<std::string> reported(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        ASSERT_EQ(reported.size(), c.reports) << c.byValue;
        EXPECT_NE(reported[0].find("'later'"), std::string::npos) << reported[0];  // no date at all
        EXPECT_NE(reported[0].find("a.xml"), std::string::npos) << reported[0];
        EXPECT_NE(reported[1].find("e+300"), std::string::npos) << reported[1];
        EXPECT_NE(reported[2].find("Inf"), std::string::npos) << reported[2];
        EXPECT_NE(reported[3].find("-Inf"), std::string::npos) << reported[3];  // the detail amount counts
        if (!c.byValue) {
            EXPECT_NE(reported[4].find("2024-02-30"), std::string::npos) << reported[4];
            EXPECT_NE(reported[5].find("2024-03-05"), std::string::npos) << reported[5];
        }
        EXPECT_FALSE(ErrorModule::bIsError);  // warnings: the export goes on
    }
}

TEST(ExportNumbers, AmountsThatFitAndThoseThatDoNot) {
    const std::pair<double, bool> cases[] = {
        {0, true},          {-1234.5, true},     {9999999999999.99, true}, {-9999999999999.99, true},
        {9999999999999.999, false}, {-9999999999999.999, false}, {1e13, false}, {1e300, false},
        {std::numeric_limits<double>::infinity(), false}, {-std::numeric_limits<double>::infinity(), false},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const auto& [v, fits] : cases) EXPECT_EQ(amountFits(v), fits) << v;
    EXPECT_THROW(formatAmount(std::numeric_limits<double>::infinity(), true), FormatFailure);
    EXPECT_THROW(formatAmount(std::numeric_limits<double>::quiet_NaN(), false), FormatFailure);
    EXPECT_EQ(formatAmount(9999999999999.99, true), "9999999999999.99");
}

TEST(ExportClock, OffsetFromUtcAsIsoWritesIt) {
    const std::pair<int, std::string> cases[] = {{60, "+01:00"}, {120, "+02:00"}, {0, "+00:00"},
                                                 {-300, "-05:00"}, {330, "+05:30"}, {-570, "-09:30"}};
    for (const auto& [minutes, text] : cases) {
        CreationInstant t;
        t.utcOffsetMinutes = minutes;
        EXPECT_EQ(utcOffsetText(t), text);
    }
    // The real clock answers the machine's own offset, whatever the time of year.
    setClock({});
    const CreationInstant now = creationInstant();
    std::time_t clock = std::time(nullptr);
    std::tm local{};
    localtime_r(&clock, &local);
    EXPECT_EQ(now.utcOffsetMinutes, static_cast<int>(local.tm_gmtoff / 60));
}

TEST_F(ReaderTest, AnOlderDataDatabaseWithoutSomeColumnsIsRead) {
    {
        Db db(data.string(), "", OpenMode::CreateReadWrite);
        db.exec(
            "CREATE TABLE Transactions (StmtIBAN TEXT, StmtElctrncSeqNb TEXT, BookgDt TEXT, Amt REAL, "
            "CdtDbtInd TEXT)");
        db.exec("INSERT INTO Transactions VALUES ('NL01', '1', '2024-01-01', 5, 'DBIT')");
    }
    Db db(data.string(), "", OpenMode::ReadOnly);
    StatementReader rows(db, "", false);
    ASSERT_TRUE(rows.nextStatement());
    EXPECT_DOUBLE_EQ(rows.totals().net, -5);
    ASSERT_TRUE(rows.nextRow());
    EXPECT_EQ(rows.text(col("PartyNm")), "");
}

}  // namespace
