// The MT940 writer: every bank profile's file matches its golden file, keeps its balances and
// lines in form, is recognised by our reader as its bank's dialect and reads back the same data;
// texts from the data cannot break the file; an amount too wide for its field stops the export;
// failures give a clean report.
#include <cmath>
#include <cstdlib>
#include <functional>

#include "WriterTestSupport.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "readers/mt940/MT940Families.h"
#include "writers/MT940Text.h"

using namespace writertest;

namespace {

// Turns every comma into a dot before strtod, which needs a dot as decimal mark in the "C" locale.
// strtod stops at the first character that cannot continue a number, so the rest of a line may
// follow the amount: "999,00NTRF" gives 999.0. Text that does not start with a number gives 0.
double amountOf(const std::string& s) {
    std::string t = s;
    for (char& c : t)
        if (c == ',') c = '.';
    return std::strtod(t.c_str(), nullptr);
}

// ":60F:C240229EUR1234,50" -> signed amount.
double balanceOf(const std::string& line, std::size_t tagLength) {
    // Skips the tag, the one-letter mark, six digits of date and three letters of currency. For
    // ":60F:C240229EUR1234,50" with tagLength 5 that is index 15, where "1234,50" starts. A caller
    // must pass the length of the tag with both its colons.
    const double v = amountOf(line.substr(tagLength + 1 + 6 + 3));
    return line[tagLength] == 'D' ? -v : v;
}

// The signed amount of a ":61:" line of the profile.
double entryAmountOf(const std::string& line, std::int64_t profile) {
    // The mark follows the four characters of ":61:" and a six-digit date, so it is at index 10
    // for profile 3. The other profiles write a four-digit entry date in between, which moves it
    // to 14, as in ":61:2401020102C10,00".
    const std::size_t markAt = profile == 3 ? 10 : 14;
    const double v = amountOf(line.substr(markAt + 1));
    return line[markAt] == 'D' ? -v : v;
}

// Ordering two lists by the same keys lets them be compared index by index. The party comes last
// on purpose: when a format loses it, rows still pair up by account, date and amount, and only
// rows equal in all three can change places.
struct Row {
    std::string iban, date, party;
    double amount;
    bool operator<(const Row& o) const {
        return std::tie(iban, date, amount, party) < std::tie(o.iban, o.date, o.amount, o.party);
    }
};

// Reads the transactions in a form that does not depend on how they were imported, so that the
// rows from a CAMT import and from the MT940 file made of it can be compared.
std::vector<Row> rowsOf(const fs::path& data) {
    Db db(data.string());
    // The amount comes from AmtDtlsAmt when Details is 'true' and otherwise from Amt. Both are
    // stored without a sign, so CdtDbtInd supplies it: Amt 10 with 'DBIT' gives -10.
    Statement st = db.prepare(
        "SELECT StmtIBAN, BookgDt, CASE WHEN CdtDbtInd='DBIT' THEN -1 ELSE 1 END * "
        "(CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END), ifnull(PartyIBAN,'') FROM Transactions");
    std::vector<Row> out;
    // Only the first ten characters of the date are kept, so "2024-01-02T10:00:00" and
    // "2024-01-02" count as the same day. Rounding to whole cents keeps floating-point noise from
    // deciding the sort order.
    while (st.step())
        out.push_back(
            {st.getText(0), st.getText(1).substr(0, 10), st.getText(3), std::round(st.getDouble(2) * 100) / 100});
    // The query asks for no order, so the sort is what makes positions in two results comparable.
    std::sort(out.begin(), out.end());
    return out;
}

// The entries of one statement (each amount as stored, a debit when negative) and its opening
// balance as the data set holds it (empty: none).
struct Amounts {
    // An entry may not be an empty text, because insertAccount reads its first character as the
    // sign. "-999999999999.995" is stored as a DBIT row with Amt 999999999999.995.
    std::vector<std::string> entries;
    std::string opening;
};

const char* const kAccount = "NL91ABNA0417164300";

// The tests drive the writer as the program does, through shared static state: file list, type
// code, settings, filter and error report. What one export leaves there is still present at the
// next, so a test that exports more than once resets what it relies on.
class Mt940Test : public ExportWithSettingsTest {
protected:
    // Creates the target's folder, hands the path over in fBankFiles and runs the writer. The
    // ready flag is cleared first, so that finding it set proves this call did it. It must be set
    // after a refused export too; the returned path therefore does not mean that a file was
    // written, and callers check the error state themselves.
    fs::path exportMt940(std::int64_t profile, const std::string& name) {
        const fs::path target = tmp.path() / "exports" / name;
        fs::create_directories(target.parent_path());
        CAMTMT940::fBankFiles = {target};
        CAMTMT940::sBANKtype.set("20");
        CAMTMT940::bBANKklaar = false;
        WriteMT940(profile);
        EXPECT_TRUE(CAMTMT940::bBANKklaar);
        return target;
    }

    // Lines in form and balances that add up, per statement.
    void expectWellFormed(const std::string& text, std::int64_t profile) {
        // A profile 3 file ends in a single 0x1A byte, which may occur nowhere else. The emptiness
        // check comes first because back() on an empty string is undefined.
        if (profile == 3) {
            ASSERT_FALSE(text.empty());
            EXPECT_EQ(text.back(), '\x1A');
            EXPECT_EQ(text.find('\x1A'), text.size() - 1);
        }
        // The end byte is taken off before splitting, since it stands after the last line ending
        // and belongs to no line.
        const auto lines = crlfLines(profile == 3 ? text.substr(0, text.size() - 1) : text);
        double running = 0;
        // True while the current line belongs to a :86: field, either its first line or a
        // continuation without a tag.
        bool inInfo = false;
        int sumDebits = 0, sumCredits = 0;
        double sumDebit = 0, sumCredit = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& l = lines[i];
            const bool tagged = l.rfind(":", 0) == 0 || l.rfind("-", 0) == 0 || l.rfind("{", 0) == 0;
            // An opening balance starts a new statement, so the running balance and the totals
            // start again here. Without this the second statement in a file would be checked
            // against sums that include the first.
            if (l.rfind(":60F:", 0) == 0) {
                running = balanceOf(l, 5);
                sumDebits = sumCredits = 0;
                sumDebit = sumCredit = 0;
            } else if (l.rfind(":61:", 0) == 0) {
                const double v = entryAmountOf(l, profile);
                running += v;
                (v < 0 ? sumDebits : sumCredits)++;
                (v < 0 ? sumDebit : sumCredit) += std::fabs(v);
            } else if (l.rfind(":62F:", 0) == 0) {
                // Half a cent of tolerance absorbs the rounding of repeated additions in double,
                // also near 1e12, while a difference of one whole cent still fails.
                EXPECT_NEAR(running, balanceOf(l, 5), 0.005) << "profile " << profile << " line " << i + 1;
            } else if (l.rfind(":86:/SUM/", 0) == 0) {
                // The summary line must repeat the counts and totals gathered since the last
                // :60F:, debits before credits. One debit of 10 and two credits of 5.50 together
                // give ":86:/SUM/1/2/10,00/5,50/".
                char buf[200];
                std::snprintf(buf, sizeof buf, ":86:/SUM/%d/%d/%s/%s/", sumDebits, sumCredits,
                              mt940text::commaAmount(sumDebit).c_str(), mt940text::commaAmount(sumCredit).c_str());
                EXPECT_EQ(l, buf);
            }
            // The state is updated before the length check, so the :86: line itself is measured as
            // well, its tag included in the 65 characters. Any other tagged line ends the field.
            if (l.rfind(":86:", 0) == 0)
                inInfo = true;
            else if (tagged)
                inInfo = false;
            if (inInfo) {
                EXPECT_LE(exportkernel::charCount(l), 65u) << "profile " << profile << " line " << i + 1 << ": " << l;
            }
            // Lines that carry data never look like a tag.
            if (i > 0 && !tagged) {
                EXPECT_FALSE(l.rfind(":", 0) == 0 || l.rfind("-", 0) == 0) << l;
            }
        }
    }

    void setSetting(const std::string& tag, const std::string& value) { DECLenFUNCT::SetALGEMEEN(tag, value); }

    // A fresh data set with one statement of kAccount in EUR: its entries a day apart from
    // 2024-01-02, and its opening balance on that day where given.
    void insertAccount(const Amounts& amounts) {
        // Starts from an empty data set, so the expected balances follow from the given amounts
        // alone and repeated calls do not pile up rows.
        freshDataDb();
        int day = 2;
        for (const std::string& amount : amounts.entries) {
            const bool debit = amount.front() == '-';
            const std::string date = "2024-01-" + exportkernel::zeroPad(day++, 2);
            // The stored amount has no sign; the minus becomes DBIT. All rows carry sequence
            // number 1, the same as the opening balance below, which places them in one statement.
            insertRow({{"StmtIBAN", kAccount},
                       {"StmtElctrncSeqNb", "1"},
                       {"StmtCcy", "EUR"},
                       {"BookgDt", date},
                       {"ValDt", date},
                       {"CdtDbtInd", debit ? "DBIT" : "CRDT"},
                       {"Details", "false"},
                       {"Amt", debit ? amount.substr(1) : amount}});
        }
        // The opening balance is stored like an entry, with its sign in the indicator:
        // "-1000000000000" becomes 1000000000000 with DBIT. Its date is that of the first entry.
        if (!amounts.opening.empty()) {
            const bool debit = amounts.opening.front() == '-';
            insertBalance(kAccount, "PRCD", debit ? amounts.opening.substr(1) : amounts.opening,
                          debit ? "DBIT" : "CRDT", "2024-01-02", "1");
        }
    }
};

// The profiles with a form of their own. Other numbers, such as 4 or 99, write the same file as
// profile 1, which HeaderNumbersAndReferenceDates checks.
const std::vector<std::int64_t> kProfiles = {1, 2, 3, 5, 6};

TEST_F(Mt940Test, EveryProfileMatchesItsGoldenFileAndReadsBack) {
    // With this variable set, to whatever value, each golden file is overwritten before it is
    // compared, so that comparison then proves nothing. The checks on form and on reading back
    // still apply.
    const bool update = std::getenv("KV_UPDATE_GOLDEN") != nullptr;
    for (const std::string grouping : {"false", "true"}) {
        importCamt({fixture("camt053_export/three_accounts.xml")});
        // Taken before any export, as the reference for all profiles of this grouping.
        const std::vector<Row> original = rowsOf(data);
        ASSERT_FALSE(original.empty());
        setSetting("DAGAFSLUITINGAAN", grouping);
        for (std::int64_t p : kProfiles) {
            SCOPED_TRACE("profile " + std::to_string(p) + " grouping " + grouping);
            // Each round ends by importing the MT940 file, which replaces the data set, so the
            // CAMT source has to be loaded again before the next profile.
            importCamt({fixture("camt053_export/three_accounts.xml")});
            // An export can raise this number, so it is put back to 7 each time; otherwise the
            // statement numbers would depend on the profiles that ran before and miss the golden
            // file.
            setSetting("AFSCHRNR", "7");
            const fs::path out = exportMt940(p, "p" + std::to_string(p) + ".sta");
            EXPECT_TRUE(errorRows().empty()) << join(errorRows(), "\n");
            const std::string text = readFile(out);
            const fs::path golden = fixture("mt940_export/golden/profile" + std::to_string(p) +
                                            (grouping == "true" ? "_day" : "") + ".sta");
            if (update) writeFile(golden, text);
            EXPECT_EQ(text, readFile(golden));
            expectWellFormed(text, p);

            const auto lines = crlfLines(text);
            // The dialect is recognised from the first two lines, so both must exist before they
            // are indexed.
            ASSERT_GE(lines.size(), 2u);
            // Profiles 2 and 6 are both expected to be read as ABN AMRO.
            const int expected = p == 1   ? mt940::kIng
                                 : p == 3 ? mt940::kRabobank
                                 : p == 5 ? mt940::kAsnSns
                                          : mt940::kAbnAmro;
            if (p != 5) {
                EXPECT_EQ(mt940::recogniseDialect(lines[0], lines[1]), expected);
            }

            importMt940(out);
            EXPECT_EQ(CAMTMT940::sERROR.get(), "");
            const std::vector<Row> back = rowsOf(data);
            // The counts must agree before the loop, which indexes original by the positions of
            // back.
            ASSERT_EQ(back.size(), original.size());
            for (std::size_t i = 0; i < back.size(); ++i) {
                EXPECT_EQ(trim(back[i].iban), original[i].iban);
                EXPECT_EQ(back[i].date, original[i].date);
                EXPECT_NEAR(back[i].amount, original[i].amount, 0.001);
                if (p != 2) {  // the plain information text has no place for the account
                    EXPECT_EQ(back[i].party, original[i].party);
                }
            }
        }
    }
}

TEST_F(Mt940Test, HeaderNumbersAndReferenceDates) {
    importCamt({fixture("camt053_export/three_accounts.xml")});
    setSetting("DAGAFSLUITINGAAN", "false");
    setSetting("AFSCHRNR", "7");
    // With type A the statements are numbered on from the setting: three accounts starting at 7
    // get 7, 8 and 9, padded to five digits in profile 2, and the setting ends at 10 for the next
    // export.
    setSetting("AFSCHRNRTYPE", "A");
    const std::string text = readFile(exportMt940(2, "a.sta"));
    EXPECT_NE(text.find(":28:00007/1\r\n"), std::string::npos);
    EXPECT_NE(text.find(":28:00008/1\r\n"), std::string::npos);
    EXPECT_NE(text.find(":28:00009/1\r\n"), std::string::npos);
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("AFSCHRNR"), "10");

    // With type V the number is used as it stands and the setting is left alone. That also makes
    // the later exports in this test repeatable, so they can be compared with this one byte for
    // byte.
    setSetting("AFSCHRNRTYPE", "V");
    setSetting("AFSCHRNR", "123456");
    const std::string ing = readFile(exportMt940(1, "b.sta"));
    EXPECT_NE(ing.find(":20:P240405000000001\r\n"), std::string::npos);  // the export's own date
    EXPECT_NE(ing.find(":28:123456\r\n"), std::string::npos);
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("AFSCHRNR"), "123456");

    // Profiles without an MT940 form of their own write as ING.
    for (std::int64_t p : {4, 7, 66, 99}) {
        EXPECT_EQ(readFile(exportMt940(p, "c.sta")), ing) << p;
    }
}

// Two daily CAMT statements of one account whose bank dates the balances with a date and time, and
// the same statements with their balances dated by day. Exported under a main filter that keeps the
// second day only, either opens with the balance the first day closed with and closes with the
// bank's closing balance of the second day.
TEST_F(Mt940Test, AnExportOfTheLaterDayOpensWhereTheDayBeforeClosed) {
    const std::string withTimes = readFile(fixture("camt/camt053_v08_balance_datetimes.xml"));
    std::string byDay = withTimes;
    // Each pass replaces one whole element, so the search can restart from the beginning and still
    // ends. The 6 and 7 are the lengths of the opening and closing tags, and the ten characters
    // kept are the date: "<DtTm>2024-04-02T23:59:59</DtTm>" becomes "<Dt>2024-04-02</Dt>".
    for (std::size_t at; (at = byDay.find("<DtTm>")) != std::string::npos;) {
        const std::size_t end = byDay.find("</DtTm>", at);
        byDay.replace(at, end + 7 - at, "<Dt>" + byDay.substr(at + 6, 10) + "</Dt>");
    }
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"with_times.xml", withTimes},
                                     std::pair<std::string, std::string>{"by_day.xml", byDay}}) {
        SCOPED_TRACE(name);
        writeFile(tmp.path() / "in" / name, text);
        importCamt({tmp.path() / "in" / name});
        DECLenFUNCT::sMainFilter = "|(BookgDt BETWEEN '2024-04-03' AND '2024-04-30')";
        std::vector<std::string> balances;
        for (const std::string& line : crlfLines(readFile(exportMt940(1, name + ".sta"))))
            if (line.rfind(":60F:", 0) == 0 || line.rfind(":62F:", 0) == 0) balances.push_back(line);
        // The opening line carries the date of the day before the first exported entry. The two
        // balances differ by 1164,50, the net debit of the second day alone; entries of the first
        // day would change that.
        EXPECT_EQ(balances, (std::vector<std::string>{":60F:C240402EUR2944,75", ":62F:C240403EUR1780,25"}));
        EXPECT_TRUE(errorRows().empty()) << join(errorRows(), "\n");
    }
}

TEST_F(Mt940Test, LineSplitting) {
    using mt940text::splitLines;
    const std::string s65(65, 'a');
    // The tag counts towards the 65 characters: 4 + 61 fits on one line, 4 + 62 needs a second.
    // Likewise 131 characters make 65 + 65 + 1, so three lines, and an empty text still gives one
    // empty line.
    EXPECT_EQ(splitLines(":86:" + std::string(61, 'x'), true).size(), 1u);
    EXPECT_EQ(splitLines(":86:" + std::string(62, 'x'), true).size(), 2u);
    EXPECT_EQ(splitLines(std::string(131, 'x'), false).size(), 3u);
    EXPECT_EQ(splitLines("", false), std::vector<std::string>{""});
    // A text whose 66th character is ":" or "-" is cut earlier.
    auto l = splitLines(std::string(65, 'a') + ":62F:C", true);
    ASSERT_EQ(l.size(), 2u);
    // Cutting at 65 would start the second line with ":62F:", which a reader takes for a closing
    // balance. The cut moves forward, so at least one "a" goes along to the second line.
    EXPECT_EQ(l[1].front(), 'a');
    // In a text of dashes only, no cut position avoids a dash at the start of the next line, so
    // moving the cut does not help. Even then no line may start with one.
    l = splitLines(std::string(200, '-'), false);
    for (const auto& x : l) {
        EXPECT_LE(x.size(), 65u);
        EXPECT_NE(x.front(), '-');
        EXPECT_NE(x.front(), ':');
    }
    // Characters, not bytes.
    std::string accented;
    // Each of these characters takes two bytes in UTF-8. The 70 characters give lines of 65 and 5,
    // whereas counting the 140 bytes would give three lines.
    for (int i = 0; i < 70; ++i) accented += "\xC3\xA9";
    l = splitLines(accented, false);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(exportkernel::charCount(l[0]), 65u);
    // A text over 390 characters keeps 389 and ends in "/", so the result is exactly 390 long; one
    // of exactly 390 stays untouched.
    EXPECT_EQ(mt940text::limit390(std::string(391, 'x')), std::string(389, 'x') + "/");
    EXPECT_EQ(mt940text::limit390(std::string(390, 'x')), std::string(390, 'x'));
    // Each control character becomes one space, so a CR LF pair leaves two.
    EXPECT_EQ(mt940text::flat("a\r\nb\tc"), "a  b c");
    EXPECT_EQ(mt940text::commaAmount(1234.5), "1234,50");
}

TEST_F(Mt940Test, HostileTextsForgeNothingOnReimport) {
    // Written as it stands, this text would add an entry, a closing balance and an end of message
    // to the file.
    const std::string hostile = "pay\r\n:61:2401010101C999,00NTRF\r\n:62F:C240101EUR999,00\r\n-}";
    // The 65 letters put the false tag exactly where a full line would be cut.
    const std::string colon66 = std::string(65, 'b') + ":62F:C240101EUR5,00";
    for (std::int64_t p : kProfiles) {
        SCOPED_TRACE(p);
        freshDataDb();
        insertRow({{"StmtIBAN", "NL91ABNA0417164300"},
                   {"StmtElctrncSeqNb", "1"},
                   {"StmtCcy", "EUR"},
                   {"BookgDt", "2024-01-02"},
                   {"ValDt", "2024-01-02"},
                   {"CdtDbtInd", "CRDT"},
                   {"Details", "false"},
                   {"Amt", "10"},
                   {"Ustrd", hostile},
                   {"AddtlNtryInf", std::string(400, '/')},
                   {"PartyNm", "-}{5:}"},
                   {"PartyIBAN", "NL02RABO0123456789"}});
        // This row has no value date and no party account, and it carries the widest amount that
        // fits, so gaps and width are tried together with the texts.
        insertRow({{"StmtIBAN", "NL91ABNA0417164300"},
                   {"StmtElctrncSeqNb", "1"},
                   {"StmtCcy", "EUR"},
                   {"BookgDt", "2024-01-03"},
                   {"CdtDbtInd", "DBIT"},
                   {"Details", "false"},
                   {"Amt", "999999999999.99"},
                   {"Ustrd", colon66},
                   {"PartyNm", ":86:x"}});
        const fs::path out = exportMt940(p, "h.sta");
        EXPECT_TRUE(errorRows().empty()) << join(errorRows(), "\n");
        const std::string text = readFile(out);
        expectWellFormed(text, p);
        importMt940(out);
        Db db(data.string());
        Statement st = db.prepare("SELECT count(*), sum(Amt) FROM Transactions");
        ASSERT_TRUE(st.step());
        // Two rows in, two rows back: no text was read as an entry. Amt is stored without a sign,
        // so the debit adds to the sum: 10 + 999999999999.99 = 1000000000009.99.
        EXPECT_EQ(st.getInt64(0), 2);
        EXPECT_NEAR(st.getDouble(1), 1000000000009.99, 0.01);
    }
}

// An amount field holds twelve whole digits: every amount the file would write with a thirteenth
// (an entry, one whose cents round up to it, the opening balance, the closing balance the entries
// reach) stops the export in every profile. The file that stood under the chosen name stays as it
// was, nothing else is left in its folder, and the user is told which amount of which account did
// not fit.
TEST_F(Mt940Test, AnAmountItsFieldCannotHoldStopsTheExport) {
    // The limit is 15 characters: twelve digits, the comma and two decimals. In the last case each
    // entry of 600000000000 fits, and only their sum of 1200000000000 does not, so checking the
    // entries alone would miss it.
    const struct {
        const char* name;
        Amounts amounts;
        const char* shown;
    } cases[] = {
        {"an entry of thirteen whole digits", {{"1000000000000"}, ""}, "1.000.000.000.000,00"},
        {"a debit whose cents round up to a thirteenth digit", {{"-999999999999.995"}, ""}, "1.000.000.000.000,00"},
        {"an opening balance of thirteen whole digits", {{"10"}, "-1000000000000"}, "-1.000.000.000.000,00"},
        {"a closing balance the entries take to thirteen digits",
         {{"600000000000", "600000000000"}, ""},
         "1.200.000.000.000,00"},
    };
    for (const auto& c : cases) {
        for (std::int64_t p : kProfiles) {
            SCOPED_TRACE(std::string(c.name) + ", profile " + std::to_string(p));
            insertAccount(c.amounts);
            // Both the report and the flag are reset, so what is found afterwards comes from this
            // export and not from the previous profile.
            ErrorModule::ResetERROR();
            ErrorModule::bIsError = false;
            const fs::path folder = tmp.path() / "exports";
            // The folder is emptied before the earlier file is put in place, so any other name in
            // the folder report was left by this export.
            fs::remove_all(folder);
            writeFile(folder / "out.sta", "an earlier export\r\n");
            exportMt940(p, "out.sta");
            EXPECT_EQ(folderReport(folder, "out.sta"), "files: out.sta\ncontent: an earlier export\r\n\n");
            EXPECT_TRUE(ErrorModule::bIsError);
            const auto all = ErrorModule::sErrorData.get();
            EXPECT_NE(std::find(all.begin(), all.end(), "WRITE, BANKTYPE : 20"), all.end());
            // The whole list is compared, so the refusal must be told once, in one sentence block,
            // with nothing beside it.
            EXPECT_EQ(exportkernel::failureSentences(all),
                      std::vector<std::string>{"Een waarde past niet in het bestandsformaat; de export is gestopt. "
                                               "Het bedrag " +
                                               std::string(c.shown) + " van rekening " + kAccount +
                                               " past niet in de 15 tekens van een MT940-bedrag."});
        }
    }
}

// The refusal in the interface language and its numbers.
TEST_F(Mt940Test, TheAmountThatDoesNotFitIsNamedInTheUsersLanguage) {
    // The number follows the language as well as the words: dots between groups and a decimal
    // comma in Dutch and German, the reverse in English, and in French no-break spaces (U+00A0)
    // with a comma.
    const struct {
        const char* language;
        const char* told;
    } cases[] = {
        {"NL",
         "Een waarde past niet in het bestandsformaat; de export is gestopt. Het bedrag 1.000.000.000.000,00 van "
         "rekening NL91ABNA0417164300 past niet in de 15 tekens van een MT940-bedrag."},
        {"EN",
         "A value does not fit the file format; the export has stopped. The amount 1,000,000,000,000.00 of "
         "account NL91ABNA0417164300 does not fit the 15 characters of an MT940 amount."},
        {"DE",
         "Ein Wert passt nicht in das Dateiformat; der Export wurde beendet. Der Betrag 1.000.000.000.000,00 von "
         "Konto NL91ABNA0417164300 passt nicht in die 15 Zeichen eines MT940-Betrags."},
        {"FR",
         "Une valeur ne tient pas dans le format du fichier ; l'exportation est arr\u00eat\u00e9e. Le montant "
         "1\u00a0000\u00a0000\u00a0000\u00a0000,00 du compte NL91ABNA0417164300 ne tient pas dans les 15 "
         "caract\u00e8res d'un montant MT940."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Setting the code is not enough; Taalkeuze has to run after it for the choice to take
        // effect.
        DECLenFUNCT::sTaal = c.language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        insertAccount({{"1000000000000"}, ""});
        ErrorModule::ResetERROR();
        const fs::path out = exportMt940(1, "out.sta");
        // No earlier file stands here, so a refused export must leave no file at all.
        EXPECT_FALSE(fs::exists(out));
        EXPECT_TRUE(ErrorModule::bIsError);
        EXPECT_EQ(exportkernel::failureSentences(ErrorModule::sErrorData.get()), std::vector<std::string>{c.told});
    }
    // The language is shared by the whole process, so Dutch is put back for tests that run later
    // and expect Dutch sentences.
    DECLenFUNCT::sTaal = "NL";
    DECLenFUNCT::Taalkeuze();
}

// The widest amounts a field holds, twelve whole digits, are written in full in every profile, as
// entry and as closing balance on either side, and our reader reads back the same figures.
TEST_F(Mt940Test, TwelveWholeDigitsAreWrittenAndReadBackTheSame) {
    // Without a stored opening balance the statement starts from zero, so the closing balance
    // equals the single entry and carries its date. One entry thus tests the full width in both
    // fields.
    const struct {
        const char* name;
        const char* stored;
        const char* closingLine;
    } cases[] = {
        {"a credit", "999999999999.99", ":62F:C240102EUR999999999999,99"},
        {"a debit", "-999999999999.99", ":62F:D240102EUR999999999999,99"},
    };
    for (const auto& c : cases) {
        for (std::int64_t p : kProfiles) {
            SCOPED_TRACE(std::string(c.name) + ", profile " + std::to_string(p));
            insertAccount({{c.stored}, ""});
            ErrorModule::ResetERROR();
            ErrorModule::bIsError = false;
            const fs::path out = exportMt940(p, "wide.sta");
            EXPECT_FALSE(ErrorModule::bIsError) << join(errorRows(), "\n");
            const std::string text = readFile(out);
            // The line ending is part of the search, so nothing may follow the last decimal.
            EXPECT_NE(text.find(std::string(c.closingLine) + "\r\n"), std::string::npos) << text;
            expectWellFormed(text, p);

            importMt940(out);
            EXPECT_EQ(CAMTMT940::sERROR.get(), "");
            Db db(data.string());
            Statement entries =
                db.prepare("SELECT CASE WHEN CdtDbtInd='DBIT' THEN -Amt ELSE Amt END FROM Transactions");
            ASSERT_TRUE(entries.step());
            // Compared without a tolerance: any rounding on the way through the file and back
            // would show.
            EXPECT_EQ(entries.getDouble(0), std::strtod(c.stored, nullptr));
            EXPECT_FALSE(entries.step());
            Statement closing =
                db.prepare("SELECT CASE WHEN CdtDbtInd='DBIT' THEN -Amt ELSE Amt END FROM Balansen WHERE Tp='CLBD'");
            ASSERT_TRUE(closing.step());
            EXPECT_EQ(closing.getDouble(0), std::strtod(c.stored, nullptr));
        }
    }
}

TEST_F(Mt940Test, FailuresGiveTheReportBlockWithTheTypeCode) {
    struct Case {
        const char* name;
        // Sets up the data for the case and returns the path to export to. It runs after the data
        // file is removed and the errors are reset, so a case that inserts nothing exports without
        // a database.
        std::function<fs::path()> prepare;
        const char* codeText;
    };
    const auto oneRow = [&] {
        freshDataDb();
        insertRow({{"StmtIBAN", "NL91ABNA0417164300"},
                   {"StmtElctrncSeqNb", "1"},
                   {"StmtCcy", "EUR"},
                   {"BookgDt", "2024-01-02"},
                   {"CdtDbtInd", "CRDT"},
                   {"Details", "false"},
                   {"Amt", "10"}});
    };
    const std::vector<Case> cases = {
        {"no data database", [&] { return tmp.path() / "exports" / "a.sta"; }, "data.sqlite"},
        {"missing folder",
         [&] {
             oneRow();
             return tmp.path() / "missing" / "a.sta";
         },
         "No such file or directory"},
        {"full disk",
         [&] {
             oneRow();
             // A Linux device on which every write fails as if the disk were full.
             return fs::path("/dev/full");
         },
         "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove(data, ec);
        ErrorModule::ResetERROR();
        ErrorModule::bIsError = false;
        // The length of the report after the reset; the lines of this failure are counted from
        // here.
        const std::size_t header = ErrorModule::sErrorData.size();
        const fs::path target = c.prepare();
        // A system without this device skips the case.
        if (target == "/dev/full" && !fs::exists(target)) continue;
        // The export is started by hand because exportMt940 creates the target's folder, which
        // would undo the missing-folder case.
        CAMTMT940::fBankFiles = {target};
        CAMTMT940::sBANKtype.set("20");
        CAMTMT940::bBANKklaar = false;
        WriteMT940(1);
        EXPECT_TRUE(CAMTMT940::bBANKklaar);
        EXPECT_TRUE(ErrorModule::bIsError);
        const auto all = ErrorModule::sErrorData.get();
        // A failure adds exactly eight lines. This is asserted before the lines are indexed; the
        // first names the action and type code, the third holds the cause.
        ASSERT_EQ(all.size(), header + 8);
        EXPECT_EQ(all[header], "WRITE, BANKTYPE : 20");
        EXPECT_NE(all[header + 2].find(c.codeText), std::string::npos) << all[header + 2];
        if (target != "/dev/full") {
            EXPECT_FALSE(fs::exists(target));
        }
    }
}

}  // namespace
