// Search terms and sanctions screening: normaliser, built-in groups, counts and details, screening,
// entity details, the OFAC builder, and the fast forms against the literal SQL.

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stop_token>
#include <string>
#include <tuple>
#include <vector>

#include "AnalysisTestSupport.h"
#include "analyses/ColumnEnrichment.h"
#include "analyses/SanctionsList.h"
#include "analyses/Screening.h"
#include "analyses/ScreeningLiteral.h"
#include "core/Platform.h"
#include "core/UnicodeText.h"
#include "store/DataSetChange.h"
#include "store/PagedRows.h"
#include "tables/ResultLogic.h"

using namespace analysestest;
using Dunmere::RunEnd;

namespace {

// ------------------------------------------------------------------ normaliser

TEST(NormalizeSanctionName, Examples) {
    // Legal forms go where they stand as a word, not just at the end: "GmbH & Co. KG" loses its
    // first word and becomes "& CO KG". A doubled form is dropped once, so "ACME BV BV" keeps one
    // BV. "B.V." with dots counts as a form, while "S.A." merely splits into "S A" although "SA"
    // disappears. A name that consists of a form alone becomes empty, so callers must expect an
    // empty result. Capitals are made outside ASCII too, and &, % and + stay.
    const std::pair<const char*, const char*> cases[] = {
        {"Acme B.V.", "ACME"},
        {"ACME BV", "ACME"},
        {"Acme, Ltd", "ACME"},
        {"L'Ami Ltd.", "L AMI"},
        {"GmbH & Co. KG", "& CO KG"},
        {"S.A.", "S A"},
        {"B.V.", ""},
        {"SA", ""},
        {"ACME BV BV", "ACME BV"},
        {"  Acme   Trading   Company Ltd  ", "ACME TRADING COMPANY"},
        {"\"Noor\" (Holding)/Group_1", "NOOR HOLDING GROUP 1"},
        {"élan limited", "ÉLAN"},
        {"Ünlü-Öz Inc", "ÜNLÜ ÖZ"},
        {"Газпром llc", "ГАЗПРОМ"},
        {"ŁÓDŹ sa", "ŁÓDŹ"},
        {"100% Gold + Co", "100% GOLD + CO"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Dunmere::NormalizeSanctionName(in), out) << in;
}

// ------------------------------------------------------------------ general database fixture

class ScreeningTest : public DataDbTest {
protected:
    // The general database path, its key and the resources folder are process-wide settings that
    // the code under test reads for itself. Each test therefore points them into its own folder
    // before it calls an analysis, and starts with both term tables empty and no sanctions list in
    // place.
    void SetUp() override {
        DataDbTest::SetUp();
        DECLenFUNCT::DBfolderALG = dir.path() / "main.sqlite";
        DECLenFUNCT::sALGkey = "test-key-0123456";
        Db general(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey, OpenMode::CreateReadWrite);
        // The two tables spell the group name differently: Zoektermen refers to it as Zoekgroep,
        // while the key column of the table Zoekgroep is Zoektgroep. Queries in the tests have to
        // follow that spelling per table.
        general.exec("CREATE TABLE Zoektermen (Zoekterm TEXT, Zoekgroep TEXT)");
        general.exec("CREATE TABLE Zoekgroep (Zoektgroep TEXT, GroepAanUit TEXT, versie TEXT)");
        Platform::setResourcesFolder(dir.path() / "res");
        std::filesystem::create_directories(dir.path() / "res");
    }
    // The resources folder outlives the fixture object, so it is set back to an empty path;
    // otherwise a later test would still look in the folder of this one. The base fixture is taken
    // down last, in the reverse order of SetUp.
    void TearDown() override {
        Platform::setResourcesFolder({});
        DataDbTest::TearDown();
    }
    // Opens a new connection per call on the path that DBfolderALG holds at that moment, so a test
    // that has redirected the path gets the redirected database here too. Used as
    // general().exec(...), the connection is a temporary that is gone at the end of the statement,
    // before the code under test opens its own.
    Db general() const { return Db(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey, OpenMode::ReadWrite); }
    // Writes one row for the group, with version '1', and one row per term. "aan" makes the terms
    // take part in a search and "uit" leaves them out. Nothing checks for duplicates, so the same
    // term can be put into several groups.
    void group(const std::string& name, const std::string& onOff, const std::vector<std::string>& terms) const {
        Db g = general();
        Statement st = g.prepare("INSERT INTO Zoekgroep VALUES (?, ?, '1')");
        st.bind(1, name).bind(2, onOff);
        st.run();
        for (const auto& t : terms) {
            Statement ins = g.prepare("INSERT INTO Zoektermen VALUES (?, ?)");
            ins.bind(1, t).bind(2, name);
            ins.run();
        }
    }
    // Turns a query result into one string per row, cells joined with "|", so that a whole result
    // compares with a plain list. Without an ORDER BY in the query the rows come in whatever order
    // the database gives, so an expectation on the order needs one.
    std::vector<std::string> dump(const std::string& sql) const {
        Db g = general();
        Statement st = g.prepare(sql);
        std::vector<std::string> rows;
        while (st.step()) {
            std::string line;
            // NULL is written as "<null>" so that it can be told from an empty string, which would
            // otherwise print the same.
            for (int c = 0; c < st.columnCount(); ++c)
                line += (c ? "|" : "") + (st.isNull(c) ? "<null>" : st.getText(c));
            rows.push_back(line);
        }
        return rows;
    }
    // Many rows through one connection and one transaction (the fixture's insert opens a connection
    // per row).
    struct Bulk {
        // Declared before the transaction, which is made on it in the constructor body. Members
        // are destroyed in reverse order, so the transaction object goes first and the connection
        // after it.
        Db db;
        std::optional<Transaction> tx;
        explicit Bulk(Db opened) : db(std::move(opened)) { tx.emplace(db); }
        // Builds the INSERT from the fields given, so columns that are not named get their
        // default. The fields PartyNm and Amt, for instance, give "INSERT INTO Transactions
        // (PartyNm, Amt) VALUES (?, ?)". The column names go into the SQL as text and must be real
        // column names; the values are bound in the same order, from parameter 1.
        void row(std::initializer_list<Field> fields) {
            std::string names, marks;
            for (const auto& f : fields) {
                names += (names.empty() ? "" : ", ") + std::string(f.first);
                marks += marks.empty() ? "?" : ", ?";
            }
            Statement st = db.prepare("INSERT INTO Transactions (" + names + ") VALUES (" + marks + ")");
            int i = 1;
            for (const auto& f : fields) bindValue(st, i++, f.second);
            st.run();
        }
        // The commit happens when the object leaves its scope. Other connections see the rows from
        // then on, which is why the tests put a Bulk in a block of its own and start the analysis
        // after the closing brace.
        ~Bulk() { tx->commit(); }
    };
    // A transaction with remittance texts.
    void text(const char* ustrd, const char* addtl, const char* booked = "2024-01-10", double amount = 10,
              const char* side = "CRDT") const {
        // A null pointer becomes an SQL NULL, not an empty string, so a test can leave one of the
        // two texts out. The booking date is a string in every case; rows without a date are
        // written through tx directly.
        tx({{"Amt", amount},
            {"CdtDbtInd", std::string(side)},
            {"BookgDt", std::string(booked)},
            {"Details", std::string("false")},
            {"Ustrd", ustrd ? SqlValue(std::string(ustrd)) : SqlValue(nullptr)},
            {"AddtlNtryInf", addtl ? SqlValue(std::string(addtl)) : SqlValue(nullptr)}});
    }
};

// ------------------------------------------------------------------ built-in groups

TEST_F(ScreeningTest, SyncWritesBothGroupsOnceAndKeepsTheSwitch) {
    // The tables are still empty here, so this run has to write both groups in full. An empty
    // answer means that there was nothing to report.
    EXPECT_TRUE(DECLenFUNCT::SyncZoekgroepen().empty());
    EXPECT_EQ(dump("SELECT Zoektgroep, GroepAanUit, versie FROM Zoekgroep ORDER BY rowid"),
              (std::vector<std::string>{"StandaardNL|aan|1", "StandaardEN|aan|1"}));
    // The two counts are the lengths of the built-in lists, and the total of 30 at the end of this
    // test builds on the first of them. A term added to or taken from a list changes these
    // numbers.
    EXPECT_EQ(dump("SELECT COUNT(*) FROM Zoektermen WHERE Zoekgroep = 'StandaardNL'")[0], "29");
    EXPECT_EQ(dump("SELECT COUNT(*) FROM Zoektermen WHERE Zoekgroep = 'StandaardEN'")[0], "27");
    EXPECT_EQ(dump("SELECT Zoekterm FROM Zoektermen WHERE Zoekgroep = 'StandaardNL' ORDER BY rowid").front(), "fraude");

    // A second start writes nothing, not even the row order.
    const auto before = dump("SELECT rowid, * FROM Zoektermen");
    EXPECT_TRUE(DECLenFUNCT::SyncZoekgroepen().empty());
    // The rowids are part of the dump, so rows that were deleted and written again under other
    // numbers would show up even if their terms were the same.
    EXPECT_EQ(dump("SELECT rowid, * FROM Zoektermen"), before);

    // Version repair: switched off stays off, foreign terms go, the list comes back.
    general().exec("UPDATE Zoekgroep SET GroepAanUit = 'uit', versie = NULL WHERE Zoektgroep = 'StandaardEN'");
    // The groups are damaged in two ways. StandaardEN has lost its version, so its list is written
    // anew: "extra" goes and 27 terms remain. StandaardNL keeps version 1, so it just gets back
    // the term it lacks. "Fraude" does not count as "fraude", since the comparison heeds letter
    // case, and it is left alone: 29 built-in terms and one made by hand give 30.
    general().exec("INSERT INTO Zoektermen VALUES ('extra', 'StandaardEN')");
    general().exec("DELETE FROM Zoektermen WHERE Zoekterm = 'fraude'");
    general().exec("INSERT INTO Zoektermen VALUES ('Fraude', 'StandaardNL')");
    EXPECT_TRUE(DECLenFUNCT::SyncZoekgroepen().empty());
    EXPECT_EQ(dump("SELECT GroepAanUit, versie FROM Zoekgroep WHERE Zoektgroep = 'StandaardEN'")[0], "uit|1");
    EXPECT_EQ(dump("SELECT COUNT(*) FROM Zoektermen WHERE Zoekgroep = 'StandaardEN'")[0], "27");
    EXPECT_EQ(dump("SELECT COUNT(*) FROM Zoektermen WHERE Zoekterm = 'extra'")[0], "0");
    // A missing term is restored; a hand-made term in other letter case stays beside it.
    EXPECT_EQ(dump("SELECT COUNT(*) FROM Zoektermen WHERE Zoekgroep = 'StandaardNL'")[0], "30");
}

// Without the group table both groups fail, and each failure is reported by itself in the order of
// the groups: the first does not keep the second from being tried. Just the start of a message is
// compared, because the database's own text follows it.
TEST_F(ScreeningTest, SyncReportsPerGroupAndConnection) {
    general().exec("DROP TABLE Zoekgroep");
    const auto messages = DECLenFUNCT::SyncZoekgroepen();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].rfind("Fout bij verwerken van groep StandaardNL: ", 0), 0u) << messages[0];
    EXPECT_EQ(messages[1].rfind("Fout bij verwerken van groep StandaardEN: ", 0), 0u) << messages[1];

    // The folder itself does not exist. SQLite makes a file but no folder, so the open fails even
    // in a mode that creates databases. That is one failure for the whole run, and hence a single
    // message instead of one per group.
    DECLenFUNCT::DBfolderALG = dir.path() / "missing" / "main.sqlite";
    EXPECT_EQ(DECLenFUNCT::SyncZoekgroepen(), (std::vector<std::string>{"Kan geen verbinding maken met de database."}));
}

// ------------------------------------------------------------------ counts and details

TEST_F(ScreeningTest, TermListIsDistinctActiveAndInByteOrder) {
    // "bonus" stands in two active groups and is listed once, whereas "Fraude" and "fraude" are
    // different terms and both stay. Group C is off and gives nothing. In byte order capitals
    // precede small letters, which puts "Zwart" before "bonus".
    group("A", "aan", {"fraude", "Zwart", "bonus"});
    group("B", "aan", {"bonus", "Fraude"});
    group("C", "uit", {"alleen uit"});
    const auto list = Dunmere::LaadZoektermenFraude(true);
    EXPECT_TRUE(list.notices.empty());
    EXPECT_EQ(list.terms, (std::vector<std::string>{"Fraude", "Zwart", "bonus", "fraude"}));
    // Loading also leaves the list in this global, so the result and the shared state have to
    // agree after a load.
    EXPECT_EQ(CAMTMT940::sZoektermen, list.terms);

    // No term table: the database's message; no general database: the connection message.
    general().exec("DROP TABLE Zoektermen");
    const auto broken = Dunmere::LaadZoektermenFraude();
    // A failed load answers one notice and an empty list and does not throw. A caller has to look
    // at the notices to tell this from a database in which no group is switched on.
    ASSERT_EQ(broken.notices.size(), 1u);
    EXPECT_EQ(broken.notices[0].rfind("Fout bij ophalen van zoektermen: ", 0), 0u) << broken.notices[0];
    EXPECT_TRUE(broken.terms.empty());
    DECLenFUNCT::DBfolderALG = dir.path() / "none.sqlite";
    EXPECT_EQ(Dunmere::LaadZoektermenFraude().notices,
              (std::vector<std::string>{"Kan geen verbinding maken met de database."}));
}

// The connection and term-table notices come in the loaded language.
TEST_F(ScreeningTest, TermNoticesInTheLoadedLanguage) {
    // A reference to the global table of texts: the assignments below change what the code under
    // test reads.
    auto& texts = DECLenFUNCT::sTeksten;
    // One loaded text holds several messages, one per line, and the code picks a line by its
    // position. The connection notice is the first line of this text, and the search-term error is
    // the second line of the next one, with %1 replaced by the reason. Reordering lines in a text
    // therefore changes which message appears.
    texts[static_cast<std::size_t>(TextId::CannotConnectToThe)] = "Cannot connect to the database.\nCould not connect.";
    texts[static_cast<std::size_t>(TextId::ErrorWhileReadingThe)] =
        "Error while reading the groups: %1\nError while reading the search terms: %1";
    general().exec("DROP TABLE Zoektermen");
    const auto broken = Dunmere::LaadZoektermenFraude();
    ASSERT_EQ(broken.notices.size(), 1u);
    EXPECT_EQ(broken.notices[0].rfind("Error while reading the search terms: ", 0), 0u) << broken.notices[0];
    DECLenFUNCT::DBfolderALG = dir.path() / "none.sqlite";
    EXPECT_EQ(Dunmere::LaadZoektermenFraude().notices, (std::vector<std::string>{"Cannot connect to the database."}));
    DECLenFUNCT::DBfolderALG = dir.path() / "missing" / "main.sqlite";
    EXPECT_EQ(DECLenFUNCT::SyncZoekgroepen(), (std::vector<std::string>{"Cannot connect to the database."}));
}

// A count is the number of transactions whose text matches, taken per column and without regard to
// letter case. Terms work as LIKE patterns: "_" stands for one character and "%" for any run of
// them. Of the seven terms "niets" matches nowhere, so six rows come back.
TEST_F(ScreeningTest, CountsPerFieldWithoutZeroRows) {
    group("G", "aan", {"fraude", "Fraude", "bonus", "n_tto", "10%", "o'brien", "niets"});
    text("Fraude bij levering", "fraude");     // fraude/Fraude in both
    text("bonus december", nullptr);           // bonus in Ustrd only
    text(nullptr, "Bonus uitgekeerd");         // bonus in AddtlNtryInf only
    text("netto bedrag", "10 % korting");      // n_tto matches "netto"; "10%" is "10" then anything
    text("korting 10% extra", "aan O'Brien");  // 10% and o'brien
    auto r = Dunmere::DSzoektermenFIN();
    ASSERT_EQ(r.end, RunEnd::Finished) << r.message;
    const Dataset& t = *r.table;
    EXPECT_EQ(heads(t), (std::vector<std::string>{"Zoekterm", "CountInUstrd", "CountInAddtlNtryInf"}));
    EXPECT_EQ(types(t), (std::vector<std::int64_t>{1, 5, 5}));
    EXPECT_FALSE(t.bRowtag);
    ASSERT_EQ(t.rowcount, 6);
    // "10%" counts once in Ustrd for "korting 10% extra" and once in AddtlNtryInf for "10 %
    // korting", where a space follows the 10. The rows come in the byte order of the terms, so the
    // digit comes first, then the capital, then the small letters.
    EXPECT_EQ(row(t, 1), (std::vector<std::string>{"10%", "1", "1"}));
    EXPECT_EQ(row(t, 2), (std::vector<std::string>{"Fraude", "1", "1"}));
    EXPECT_EQ(row(t, 3), (std::vector<std::string>{"bonus", "1", "1"}));
    EXPECT_EQ(row(t, 4), (std::vector<std::string>{"fraude", "1", "1"}));
    EXPECT_EQ(row(t, 5), (std::vector<std::string>{"n_tto", "1", "0"}));
    EXPECT_EQ(row(t, 6), (std::vector<std::string>{"o'brien", "0", "1"}));
    // The global total counts the terms that were searched, with "niets" among them, and so it is
    // 7 and not the six rows of the table.
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), 7);

    // The main filter does not narrow the counts.
    setMainFilter("StmtIBAN IN ('XX')", "");
    auto filtered = Dunmere::DSzoektermenFIN();
    EXPECT_EQ(filtered.table->rowcount, 6);
}

// The details give one row per pair of term and transaction. Transaction 3 holds both "borg" and
// "huur" and so appears twice, while transaction 1 has "huur" in both texts and appears once,
// marked BEIDE. The term "x" matches nothing and adds no row, which makes two rows for "Borg" and
// three for "huur".
TEST_F(ScreeningTest, DetailsMatchInSignsOrderAndTags) {
    group("G", "aan", {"huur", "Borg", "x"});
    text("huur maart", "huur", "2024-03-01", 500, "DBIT");     // rowid 1: BEIDE, negative
    text("huur januari", nullptr, "2024-01-01", 400, "CRDT");  // rowid 2: Ustrd, positive
    text(nullptr, "borg en huur", "2024-02-01", 300, "");      // rowid 3: AddtlNtryInf, negative (empty side)
    // With Details at "true" the amount comes from AmtDtlsAmt, so the list shows 7.5 and not the
    // 1.0 in Amt. The rows written through text() have "false" and show Amt.
    tx({{"Amt", 1.0},
        {"AmtDtlsAmt", 7.5},
        {"Details", std::string("true")},
        {"CdtDbtInd", std::string("CRDT")},
        {"BookgDt", std::string("2024-01-15")},
        {"Ustrd", std::string("borg")}});  // rowid 4: detail amount
    auto r = Dunmere::DSzoektermdetailsFIN();
    ASSERT_EQ(r.end, RunEnd::Finished) << r.message;
    const Dataset& t = *r.table;
    ASSERT_EQ(t.colcount, 12);
    EXPECT_EQ(t.GetHead(2), "MatchIn");
    EXPECT_EQ(types(t), (std::vector<std::int64_t>{1, 4, 1, 3, 3, 2, 4, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(t.bRowtag);
    ASSERT_EQ(t.rowcount, 5);
    // "Borg" comes before "huur" (byte order); within a term by booking date.
    EXPECT_EQ(column(t, 1), (std::vector<std::string>{"Borg", "Borg", "huur", "huur", "huur"}));
    EXPECT_EQ(column(t, 2), (std::vector<std::string>{"Ustrd", "AddtlNtryInf", "Ustrd", "AddtlNtryInf", "BEIDE"}));
    // The tag is the rowid of the transaction. Together with the dates it shows the order: for
    // "Borg" 15 January (4) comes before 1 February (3), and for "huur" the rows run from January
    // (2) through February (3) to March (1).
    EXPECT_EQ(tags(t), (std::vector<std::string>{"4", "3", "2", "3", "1"}));
    // Only CRDT leaves the amount positive. DBIT gives -500.0, and an empty side is treated as
    // money going out as well: -300.0.
    EXPECT_EQ(column(t, 6), (std::vector<std::string>{"7.5", "-300.0", "400.0", "-300.0", "-500.0"}));

    // Equal to the literal statement.
    Db data = open();
    auto lit = Dunmere::literal::searchTermDetails(data, {"Borg", "huur", "x"});
    EXPECT_EQ(lit->rowcount, t.rowcount);
    for (std::int64_t i = 1; i <= t.rowcount; ++i) EXPECT_EQ(row(*lit, i), row(t, i));
}

// Goes through the outcomes that give no hits: no terms, no data database, one that cannot be
// opened, and no general database. Having no terms is a finished run with headings and no rows;
// trouble with the data database is a failed run without a table. A caller can thus tell "nothing
// found" from "not searched".
TEST_F(ScreeningTest, EmptyListsAndMissingDatabase) {
    auto counts = Dunmere::DSzoektermenFIN();
    ASSERT_EQ(counts.end, RunEnd::Finished);
    EXPECT_EQ(counts.table->colcount, 3);
    EXPECT_EQ(counts.table->rowcount, 0);
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), 0);
    auto details = Dunmere::DSzoektermdetailsFIN();
    ASSERT_EQ(details.end, RunEnd::Finished);
    EXPECT_EQ(details.table->colcount, 12);
    EXPECT_FALSE(details.table->bRowtag);

    // There is now an active term, so the calls below have something to look for when they find
    // the data database gone.
    group("G", "aan", {"huur"});
    std::filesystem::remove(dataPath());
    // Nothing imported yet: the scans say so.
    auto noData = Dunmere::DSzoektermenFIN();
    EXPECT_EQ(noData.end, RunEnd::Failed);
    EXPECT_FALSE(noData.table);
    EXPECT_EQ(noData.message, Dunmere::noBankFilesYetText());
    EXPECT_EQ(Dunmere::DSzoektermdetailsFIN().message, Dunmere::noBankFilesYetText());
    // A data database that is there but cannot be opened (a folder in its place): the reason.
    std::filesystem::create_directories(dataPath());
    auto failed = Dunmere::DSzoektermenFIN();
    EXPECT_EQ(failed.end, RunEnd::Failed);
    EXPECT_FALSE(failed.table);
    EXPECT_EQ(failed.message.rfind("Verbinding met database mislukt: ", 0), 0u) << failed.message;
    EXPECT_EQ(Dunmere::DSzoektermdetailsFIN().end, RunEnd::Failed);
    // The folder is empty, so remove can delete it. The path has to be free again before
    // CreateDatabase can put a real database there; that function answers an empty string when it
    // succeeds.
    std::filesystem::remove(dataPath());

    // General database unreachable: a notice, and the count still runs with no terms.
    ASSERT_EQ(CAMTMT940::CreateDatabase(dataPath()), "");
    DECLenFUNCT::DBfolderALG = dir.path() / "gone.sqlite";
    auto noTerms = Dunmere::DSzoektermenFIN();
    EXPECT_EQ(noTerms.end, RunEnd::Finished);
    EXPECT_EQ(noTerms.notices, (std::vector<std::string>{"Kan geen verbinding maken met de database."}));
    EXPECT_EQ(noTerms.table->rowcount, 0);
}

// The stop is requested before the scan begins, so it has to be noticed during the run over the
// 3000 rows. A cancelled run gives no table at all, so a partial count cannot be taken for a full
// one.
TEST_F(ScreeningTest, CancelledScanAnswersNoTable) {
    group("G", "aan", {"huur"});
    {
        // The block ends the Bulk and commits the rows before the scans open the database.
        Bulk bulk(open());
        for (int i = 0; i < 3000; ++i) bulk.row({{"Ustrd", std::string("huur")}});
    }
    std::stop_source stop;
    stop.request_stop();
    Dunmere::ScanControl control;
    control.stop = stop.get_token();
    // Both analyses have the same signature, so one loop over their addresses holds them to the
    // same behaviour.
    for (auto scan : {&Dunmere::DSzoektermenFIN, &Dunmere::DSzoektermdetailsFIN}) {
        auto r = scan(control);
        EXPECT_EQ(r.end, RunEnd::Cancelled);
        EXPECT_FALSE(r.table);
    }
}

// Random texts of a small alphabet with wildcards, quotes, case variants and non-Latin letters.
std::string randomText(std::mt19937& rng, int words) {
    // The pieces are parts of one another ("a", "b" and "ab", or "net" and "n_t"), differ in
    // letter case, and contain the two wildcards and the quote. Short terms built from them hit
    // often, which makes the comparison of two search methods worth something.
    static const char* pieces[] = {"huur", "HUUR", "Huur", "fraude",  "bonus", "a",  "b", "ab",
                                   "_",    "%",    "10%",  "o'brien", "é",     "É",  "Ω", "net",
                                   "n_t",  " ",    "  ",   "x%y",     "borg",  "zzz"};
    std::string s;
    // Both bounds of this distribution are included, hence the size minus one.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    // About half of the joins get a space. The others run together, so a term can also match
    // across the border of two pieces: "a" followed by "b" is found by "ab". No space is drawn
    // before the first piece.
    for (int i = 0; i < words; ++i) s += (i && rng() % 2 ? " " : "") + std::string(pieces[pick(rng)]);
    return s;
}

TEST_F(ScreeningTest, FastCountsAndDetailsEqualTheLiteralStatements) {
    // One generator with a fixed seed serves all rounds. Each round gets other data because the
    // generator simply runs on, and a failing round comes back when the test is run again with the
    // same library.
    std::mt19937 rng(7);
    for (int round = 0; round < 4; ++round) {
        exec("DELETE FROM Transactions");
        {
            Bulk bulk(open());
            for (int i = 0; i < 300; ++i) {
                const std::string u = randomText(rng, 1 + static_cast<int>(rng() % 4));
                const std::string a = randomText(rng, 1 + static_cast<int>(rng() % 3));
                // 0 stands for a NULL booking date and 1 to 3 for the first of that month. With
                // 300 rows over four values there are many ties, which is where the order of the
                // two forms may differ.
                const int dates[] = {0, 1, 2, 3};
                const int d = dates[rng() % 4];
                // About one in seven Ustrd texts and one in five AddtlNtryInf texts are NULL, so
                // the forms must also agree on rows where one or both texts are absent.
                bulk.row({{"Ustrd", rng() % 7 == 0 ? SqlValue(nullptr) : SqlValue(u)},
                          {"AddtlNtryInf", rng() % 5 == 0 ? SqlValue(nullptr) : SqlValue(a)},
                          {"BookgDt", d == 0 ? SqlValue(nullptr) : SqlValue("2024-0" + std::to_string(d) + "-01")},
                          {"Amt", static_cast<double>(rng() % 1000) / 4},
                          {"CdtDbtInd", std::string(rng() % 2 ? "CRDT" : "DBIT")},
                          {"Details", std::string("false")}});
            }
        }
        // The set keeps the terms distinct and in byte order, the form in which the loader hands
        // them over. There are 22 pieces, so 25 distinct terms need some made of two pieces; with
        // one or two pieces per term the filling loop can reach its number.
        std::set<std::string> termSet;
        while (termSet.size() < 25) termSet.insert(randomText(rng, 1 + static_cast<int>(rng() % 2)));
        // The empty term is a border case: as a LIKE pattern with "%" on both sides it would match
        // every text that is not NULL. The fast form has to treat it just as the literal one does.
        termSet.insert("");
        std::vector<std::string> terms(termSet.begin(), termSet.end());  // byte order, as loaded

        Db data = open();
        auto fast = Dunmere::searchTermCounts(data, terms, {});
        auto lit = Dunmere::literal::searchTermCounts(data, terms);
        // The row counts are asserted before the cells are compared, so the loop does not read
        // rows that one of the tables lacks.
        ASSERT_EQ(fast->rowcount, lit->rowcount) << "round " << round;
        for (std::int64_t i = 1; i <= lit->rowcount; ++i) EXPECT_EQ(row(*fast, i), row(*lit, i));

        // Details: the same rows; rows of one term and date may come in any order in the literal form.
        auto key = [](const Dataset& t) {
            // Each row becomes one string: term, date and tag, then every cell. The separator 0x1f
            // does not occur in the generated texts, so two different rows cannot run together
            // into the same string.
            std::vector<std::string> rows;
            for (std::int64_t i = 1; i <= t.rowcount; ++i) {
                std::string line = t.GetCell(i, 1) + "\x1f" + t.GetCell(i, 4) + "\x1f" +
                                   std::string(t.tagView(static_cast<std::size_t>(i - 1)));
                for (const auto& c : analysestest::row(t, i)) line += "\x1f" + c;
                rows.push_back(line);
            }
            return rows;
        };
        auto fastDetails = Dunmere::searchTermDetails(data, terms, {});
        auto litDetails = Dunmere::literal::searchTermDetails(data, terms);
        auto a = key(*fastDetails), b = key(*litDetails);
        // The fast form's order is the literal order with ties broken by rowid.
        std::vector<std::string> termDate(a.size()), termDateLit(b.size());
        // The comparison is done in two halves. First the sequences of term and date are compared
        // in order, since both forms must sort by these. Then the complete rows are compared after
        // sorting, which leaves out the order within one term and date, where the literal
        // statement promises nothing.
        for (std::size_t i = 0; i < a.size(); ++i)
            termDate[i] = fastDetails->GetCell(static_cast<std::int64_t>(i + 1), 1) + "|" +
                          fastDetails->GetCell(static_cast<std::int64_t>(i + 1), 4);
        for (std::size_t i = 0; i < b.size(); ++i)
            termDateLit[i] = litDetails->GetCell(static_cast<std::int64_t>(i + 1), 1) + "|" +
                             litDetails->GetCell(static_cast<std::int64_t>(i + 1), 4);
        EXPECT_EQ(termDate, termDateLit) << "round " << round;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b) << "round " << round;
    }
}

// Random texts and terms with look-alikes beside plain pieces: hidden characters, letters of other
// scripts, full-width letters, accents both ways, no-break spaces, the ASCII characters that the
// skeleton makes one (0 and O, 1, I and l), wildcards. The fast forms give what the literal
// statements over the search forms give.
TEST_F(ScreeningTest, FastAndLiteralFormsAgreeOnLookAlikes) {
    // The plain words stand beside variants that look the same or nearly so: a Cyrillic letter
    // inside "fraude", a zero-width space, full-width letters, é as one character and as e with a
    // combining accent. The full-width low line stands beside the wildcard "_", and the backslash
    // is there because it often serves as an escape in patterns.
    static const char* pieces[] = {"fraude", "FRAUDE", "fr\u0410ude", "fr\u200Baude", "\uFF46\uFF52", "caf\u00E9",
                                   "CAFE\u0301", "cafe",  "\u00A0",       " ",            "  ",            "0",
                                   "O",      "1",      "I",           "l",            "_",             "%",
                                   "\uFF3F", "\u00AD", "\u202Eab\u202C", "ab",        "\\",          "\u039F"};
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    const auto text = [&](int words) {
        std::string s;
        for (int i = 0; i < words; ++i) s += pieces[pick(rng)];
        return s;
    };
    for (int round = 0; round < 3; ++round) {
        exec("DELETE FROM Transactions");
        {
            Bulk bulk(open());
            for (int i = 0; i < 200; ++i)
                bulk.row({{"Ustrd", rng() % 6 == 0 ? SqlValue(nullptr) : SqlValue(text(1 + static_cast<int>(rng() % 5)))},
                          {"AddtlNtryInf", SqlValue(text(1 + static_cast<int>(rng() % 3)))},
                          {"BookgDt", SqlValue("2024-0" + std::to_string(1 + i % 3) + "-01")},
                          {"Amt", 1.0},
                          {"CdtDbtInd", std::string("CRDT")},
                          {"Details", std::string("false")}});
        }
        // There are 24 pieces, so 30 distinct terms cannot come from single pieces alone; terms of
        // two pieces fill the rest. Every term has at least one piece, so the set holds no empty
        // term.
        std::set<std::string> termSet;
        while (termSet.size() < 30) termSet.insert(text(1 + static_cast<int>(rng() % 2)));
        std::vector<std::string> terms(termSet.begin(), termSet.end());

        Db data = open();
        const auto fast = Dunmere::searchTermCounts(data, terms, {});
        const auto lit = Dunmere::literal::searchTermCounts(data, terms);
        ASSERT_EQ(fast->rowcount, lit->rowcount) << "round " << round;
        for (std::int64_t i = 1; i <= lit->rowcount; ++i) EXPECT_EQ(row(*fast, i), row(*lit, i)) << "round " << round;
        // Puts the tag before the cells and sorts the rows, so that the comparison below covers
        // which transactions are listed and what they show, but not their order within a term and
        // date.
        const auto tagged = [](const Dataset& t) {
            std::vector<std::string> rows;
            for (std::int64_t i = 1; i <= t.rowcount; ++i) {
                std::string line(t.tagView(static_cast<std::size_t>(i - 1)));
                for (const auto& c : analysestest::row(t, i)) line += "\x1f" + c;
                rows.push_back(line);
            }
            std::sort(rows.begin(), rows.end());
            return rows;
        };
        const auto details = Dunmere::searchTermDetails(data, terms, {});
        EXPECT_EQ(tagged(*details), tagged(*Dunmere::literal::searchTermDetails(data, terms))) << "round " << round;
        // The drill-down to one term's transactions lists the rows the details give for it.
        std::map<std::string, std::set<std::string>> rowsOf;
        // Collects the rowids per term from the details. A set is enough, because a transaction
        // stands at most once under one term even when both texts match.
        for (std::int64_t i = 1; i <= details->rowcount; ++i)
            rowsOf[details->GetCell(i, 1)].insert(std::string(details->tagView(static_cast<std::size_t>(i - 1))));
        for (const auto& term : terms) {
            if (term.empty()) continue;
            const auto list = Dunmere::DSanalyse(20, {}, Dunmere::ModeInputs::forTerm(term));
            // For a term without hits rowsOf[term] makes an empty set, so the drill-down has to
            // list nothing for it as well. The terms without a result are thus checked along with
            // the others.
            const std::vector<std::string> listTags = tags(*list);
            EXPECT_EQ(std::set<std::string>(listTags.begin(), listTags.end()), rowsOf[term])
                << unicodetext::visible(term);
        }
    }
}

// The details are a list read by page: per hit the row's number, with the term and where it matched
// held beside it. Its rows, cells, tags and order are those of the literal statement with ties of a
// term and date taken by rowid (the order of the table held whole), with look-alikes, rows without a
// booking date, a row hit by several terms and in both texts; the drill-down from a term's count
// lists the same rows in the same order; lists derived from it and a column added stay paged and equal
// the same steps on the table held whole; rows changed in place make it stale.
TEST_F(ScreeningTest, DetailsAreReadByPageAndEqualTheTableHeldWhole) {
    // The terms are in byte order, as the loader gives them, because the same list goes straight
    // to the literal statement further down. "h_ur" matches whatever "huur" matches, so a
    // transaction with "huur" gives a row under each of the two.
    const std::vector<std::string> terms = {"Borg", "caf\u00E9", "fraude", "h_ur", "huur"};
    group("G", "aan", terms);
    text("huur maart borg", "huur", "2024-03-01", 500, "DBIT");           // huur BEIDE, Borg Ustrd
    text("fr\u200Baude bij de huur", nullptr, "2024-01-01", 400, "CRDT");  // zero-width space
    // Written through tx because text() cannot leave out the booking date. The empty side also
    // brings a negative amount into the list.
    tx({{"Amt", 300.0}, {"CdtDbtInd", std::string("")}, {"BookgDt", SqlValue(nullptr)},
        {"Details", std::string("false")}, {"AddtlNtryInf", std::string("borg en huur")}});  // no booking date
    text("CAFE\u0301 Centraal", "FR\u0410UDE", "2024-01-01", 12.5);        // combining accent, Cyrillic А
    text("niets", "ook niets", "2024-01-01", 1);
    text("hoor huur", "Borg", "2024-01-01", 2, "DBIT");                    // ties on term and date
    text("cafe", "huur", "2024-02-29", 3);
    // The month is 1 + 7i mod 9, so rows 0, 1 and 2 fall in months 1, 8 and 6. An order by date
    // therefore differs from the order by rowid, and a list that just followed the rowids would
    // fail.
    for (int i = 0; i < 600; ++i)  // several pages, dates not in rowid order
        text(i % 3 ? "borg terug" : "huur", i % 5 ? nullptr : "fraude?",
             ("2024-0" + std::to_string(1 + (i * 7) % 9) + "-1" + std::to_string(i % 10)).c_str(), i);

    auto r = Dunmere::DSzoektermdetailsFIN();
    ASSERT_EQ(r.end, RunEnd::Finished) << r.message;
    const Dataset& t = *r.table;
    ASSERT_TRUE(t.isPaged());
    EXPECT_TRUE(t.bRowtag);
    EXPECT_EQ(heads(t), heads(*Dunmere::emptyDetailTable()));
    EXPECT_EQ(types(t), types(*Dunmere::emptyDetailTable()));

    // The literal statement's rows, ties of a term and date by rowid: tag first, then the twelve cells.
    Db data = open();
    // The literal statement runs over the same data with the same terms and serves as the
    // reference. Its order within one term and date is open, so the expected rows are put in rowid
    // order there before they are compared.
    const auto lit = Dunmere::literal::searchTermDetails(data, terms);
    std::vector<std::vector<std::string>> want;
    for (std::int64_t i = 1; i <= lit->rowcount; ++i) {
        // The tag takes index 0, so cell c of the table, counted from 1, is element c of the line:
        // the term is [1], MatchIn [2] and the booking date [4]. The comparisons below rely on
        // these positions.
        std::vector<std::string> line = {std::string(lit->tagView(static_cast<std::size_t>(i - 1)))};
        for (auto& c : row(*lit, i)) line.push_back(c);
        want.push_back(std::move(line));
    }
    std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) {
        if (a[1] != b[1] || a[4] != b[4]) return false;  // the literal order stands
        return std::stoll(a[0]) < std::stoll(b[0]);
    });
    // Makes sure that the list is long enough for the paging to matter. The loop alone gives 400
    // hits on "Borg", 200 each on "huur" and "h_ur" and 120 on "fraude", 920 in all.
    ASSERT_GT(want.size(), 600u);
    ASSERT_EQ(t.rowcount, static_cast<std::int64_t>(want.size()));
    std::vector<std::vector<std::string>> got;
    for (std::int64_t i = 1; i <= t.rowcount; ++i) {
        std::vector<std::string> line = {std::string(t.tagView(static_cast<std::size_t>(i - 1)))};
        for (auto& c : row(t, i)) line.push_back(c);
        got.push_back(std::move(line));
    }
    EXPECT_EQ(got, want);
    // The same cells read in order, as an export reads them.
    ASSERT_EQ(t.cellCount(), want.size() * 12);
    // Cells are numbered across the rows from 0, twelve to a row. Cell 49 is row 4, cell 1, which
    // is want[4][2] because the tag comes first in a line. The step of 7 shares no factor with 12,
    // so the samples reach all twelve columns.
    for (std::size_t i = 0; i < t.cellCount(); i += 7) EXPECT_EQ(t.cellAt(i), want[i / 12][i % 12 + 1]) << i;
    // A row hit by three terms stands once for each; a row without a booking date comes first.
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const auto& l) { return l[0] == "1"; }), 3);
    EXPECT_EQ(got[0][0], "3");
    EXPECT_EQ(got[0][2], "AddtlNtryInf");

    // The drill-down from a term's count lists the term's rows in the same order with the same cells.
    for (const auto& term : terms) {
        std::vector<std::vector<std::string>> ofTerm;
        // The drill-down concerns one term and has no columns for the term and where it matched.
        // Elements 1 and 2 are therefore left out, and the tag and the other ten cells are
        // compared.
        for (const auto& l : got)
            if (l[1] == term) ofTerm.push_back({l[0], l[3], l[4], l[5], l[6], l[7], l[8], l[9], l[10], l[11], l[12]});
        const auto list = Dunmere::DSanalyse(20, {}, Dunmere::ModeInputs::forTerm(term));
        ASSERT_TRUE(list->isPaged());
        std::vector<std::vector<std::string>> listed;
        for (std::int64_t i = 1; i <= list->rowcount; ++i) {
            std::vector<std::string> line = {std::string(list->tagView(static_cast<std::size_t>(i - 1)))};
            for (auto& c : row(*list, i)) line.push_back(c);
            listed.push_back(std::move(line));
        }
        EXPECT_EQ(listed, ofTerm) << unicodetext::visible(term);
    }

    // Lists derived from the details and a column added: paged, and as the table held whole gives them.
    auto held = std::make_shared<Dataset>();
    // Copies headings, types, cells and tags out of the paged list into a table that holds
    // everything in memory. The row count is updated after the cells are in. From here this copy
    // is the reference for the derived lists.
    for (std::int64_t c = 1; c <= t.colcount; ++c) held->AddHead(t.GetHead(c), t.GetType(c));
    for (std::size_t i = 0; i < t.cellCount(); ++i) held->appendCell(t.cellAt(i));
    for (std::size_t i = 0; i < t.tagCount(); ++i) held->sRowtag.push_back(t.tagView(i));
    held->bRowtag = true;
    held->updateRowcount();
    // The paged list keeps little per hit and reads the transaction's cells from the database, so
    // it has to take less than a quarter of the memory of the full copy.
    EXPECT_LT(t.memoryBytes(), held->memoryBytes() / 4);
    const enrich::Context ctx{dataPath(), {}, nullptr, enrich::IdLookup::Automatic};
    using Step = std::function<std::shared_ptr<Dataset>(const std::shared_ptr<Dataset>&)>;
    // Each step takes a table and answers a new one. Through the common function type the same
    // step can be put on the paged list and on the copy held whole.
    const std::vector<std::pair<const char*, Step>> steps = {
        {"a field", [&](const auto& d) { return enrich::addTransactionField(d, ctx, 2, "Details", "Soort"); }},
        {"quick filter", [](const auto& d) { return results::quickFilterRows(*d, "BEIDE", 1, true, {}); }},
        {"search", [](const auto& d) { return results::searchRows(*d, "borg"); }},
        {"a column removed", [](const auto& d) { return enrich::removeColumn(d, 1); }},
    };
    // Every step is tried directly on the details and also on the results of earlier ones: the
    // first chain has four steps, the next three, then two and one. That covers, for instance, a
    // search in a list that already has an added column and a filter.
    for (std::size_t first = 0; first < steps.size(); ++first) {
        std::shared_ptr<Dataset> paged = r.table, whole = held;
        for (std::size_t s = first; s < steps.size(); ++s) {
            const auto& [name, step] = steps[s];
            paged = step(paged);
            whole = step(whole);
            ASSERT_TRUE(paged && whole) << name;
            // Equal cells are not enough: a step that quietly read the whole list into memory
            // would give the same rows. This catches such a step.
            EXPECT_TRUE(paged->isPaged()) << name;
            EXPECT_EQ(paged->sHead, whole->sHead) << name;
            ASSERT_EQ(paged->rowcount, whole->rowcount) << name;
            for (std::int64_t i = 1; i <= whole->rowcount; ++i) {
                ASSERT_EQ(row(*paged, i), row(*whole, i)) << name << " row " << i;
                // rowTag counts rows from 0 while row() counts from 1, hence the i - 1. The tags
                // must survive every step, since they tie a row of a derived list to its
                // transaction.
                EXPECT_EQ(results::rowTag(*paged, i - 1), results::rowTag(*whole, i - 1)) << name;
            }
        }
    }

    // Rows changed in place: every cell of the list reads as empty, the held ones too.
    exec("UPDATE Transactions SET PartyNm = 'veranderd'");
    // The change is announced by the path of the data file, and the announcement is what the
    // list's source reacts to. After it the list gives empty cells instead of setting the held
    // term beside a transaction whose text may have changed.
    DataSetChange::dataSetChanged(dataPath());
    EXPECT_TRUE(t.paged->source()->stale());
    for (std::int64_t c = 1; c <= t.colcount; ++c) EXPECT_EQ(t.GetCell(1, c), "") << c;
}

TEST_F(ScreeningTest, DetailsTakeMoreTermsThanTheParameterLimit) {
    std::vector<std::string> terms;
    // The numbers run from 1000 to 2199, so all terms have five characters and none is part of
    // another. The text below can then hit exactly the two terms it names.
    for (int i = 0; i < 1200; ++i) terms.push_back("t" + std::to_string(1000 + i));
    std::sort(terms.begin(), terms.end());
    text("betaling t1500 en t2199", nullptr);
    Db data = open();
    // Shows that this many terms really is too much for a statement that binds them as parameters.
    // The fast form then gets the same terms on the same connection and must answer.
    EXPECT_THROW(Dunmere::literal::searchTermDetails(data, terms), DbError);
    auto fast = Dunmere::searchTermDetails(data, terms, {});
    EXPECT_EQ(column(*fast, 1), (std::vector<std::string>{"t1500", "t2199"}));
}

// ------------------------------------------------------------------ sanctions fixture

class SanctionsTest : public ScreeningTest {
protected:
    std::filesystem::path listPath() const { return dir.path() / "res" / "sanctions.db"; }
    // Puts a new list in place of whatever was there. The old file has to go first, because
    // creating the table would fail in a database that already has it. An empty vector gives a
    // list that has the table but no names.
    void makeList(const std::vector<std::tuple<std::string, std::string, std::string>>& names) const {
        std::filesystem::remove(listPath());
        Db list(listPath().string(), std::string(), OpenMode::CreateReadWrite);
        list.exec(
            "CREATE TABLE SanctionSearchName (EntityLogicalId TEXT, NameOriginal TEXT, NameNormalized TEXT, "
            "SubjectTypeCode TEXT, Programme TEXT)");
        for (const auto& [id, original, programme] : names) {
            Statement st = list.prepare("INSERT INTO SanctionSearchName VALUES (?, ?, ?, 'E', ?)");
            // The normalised name comes from the same function that the expectations on
            // counterparties are based on. A listed "Acme Trading Company Ltd" is thus stored as
            // "ACME TRADING COMPANY".
            st.bind(1, id).bind(2, original).bind(3, Dunmere::NormalizeSanctionName(original)).bind(4, programme);
            st.run();
        }
    }
    // Writes the same counterparty the given number of times; that number comes back as "Hits
    // count". The rows are committed when the function returns.
    void party(const std::string& name, int times = 1) const {
        Bulk bulk(open());
        for (int i = 0; i < times; ++i) bulk.row({{"PartyNm", name}, {"Amt", 1.0}, {"CdtDbtInd", std::string("DBIT")}});
    }
    // Writes many counterparties in one transaction, where a call of party() per name would open a
    // connection and commit for each of them.
    void parties(const std::vector<std::pair<std::string, int>>& names) const {
        Bulk bulk(open());
        for (const auto& [name, times] : names)
            for (int i = 0; i < times; ++i)
                bulk.row({{"PartyNm", name}, {"Amt", 1.0}, {"CdtDbtInd", std::string("DBIT")}});
    }
};

TEST_F(SanctionsTest, ExactAndContainsHitsInOrderWithTags) {
    makeList({{"42", "ACME", "SDGT"},
              {"7", "Acme Trading Company Ltd", "CUBA"},
              {"7", "Acme Trading Co", "CUBA"},
              {"9", "AB", "X"},
              {"11", "Globex International", "IRAN"}});
    // The first three spellings all normalise to "ACME" but stay three separate rows with their
    // own counts, since the result goes by the name as written. "S.A." and the name of spaces give
    // nothing, and neither does "AB", although it is on the list. "Acme Trading" gets no hit on
    // entity 42 even though "ACME" is a part of it.
    party("Acme B.V.", 3);
    party("ACME BV", 1);
    party("Acme, Ltd", 2);
    party("Acme Trading", 5);
    party("S.A.", 4);
    party("AB", 9);
    party("Globex International Holding", 1);
    party("   ", 2);
    auto r = Dunmere::DSSanctionPartyHits();
    ASSERT_EQ(r.end, RunEnd::Finished) << r.message;
    const Dataset& t = *r.table;
    EXPECT_EQ(heads(t), (std::vector<std::string>{"PartyNm", "Hits count", "SanctionNm", "ProgramNm", "MatchType",
                                                  "Score", "Uitleg"}));
    EXPECT_EQ(types(t), (std::vector<std::int64_t>{1, 5, 1, 1, 1, 5, 1}));
    // "Acme Trading" contains two names of entity 7: one hit, shown with the first of them.
    ASSERT_EQ(t.rowcount, 5);
    EXPECT_EQ(row(t, 1), (std::vector<std::string>{"Acme B.V.", "3", "ACME", "SDGT", "EXACT", "100",
                                                   "Exacte match op genormaliseerde tegenpartijnaam"}));
    // The score decides first and the count second. The exact hits come as 3, 2 and 1, and after
    // them the partial hits as 5 and 1, so "Acme Trading" with five transactions stands below
    // "ACME BV" with one.
    EXPECT_EQ(column(t, 1), (std::vector<std::string>{"Acme B.V.", "Acme, Ltd", "ACME BV", "Acme Trading",
                                                      "Globex International Holding"}));
    EXPECT_EQ(column(t, 3), (std::vector<std::string>{"ACME", "ACME", "ACME", "Acme Trading Co",
                                                      "Globex International"}));
    EXPECT_EQ(column(t, 5), (std::vector<std::string>{"EXACT", "EXACT", "EXACT", "CONTAINS", "CONTAINS"}));
    // The tag is the id of the listed entity, not a rowid as in the transaction lists. It is the
    // key with which the entity's details are fetched.
    EXPECT_EQ(t.sRowtag, (std::vector<std::string>{"42", "42", "42", "7", "11"}));
    EXPECT_EQ(t.GetCell(4, 7), "Mogelijke match: naam bevat sanctienaam of sanctienaam bevat tegenpartijnaam");
    EXPECT_TRUE(t.bRowtag);

    // A rerun replaces the hit table.
    exec("DELETE FROM Transactions");
    party("Acme Trading", 1);
    auto again = Dunmere::DSSanctionPartyHits();
    ASSERT_EQ(again.end, RunEnd::Finished);
    EXPECT_EQ(again.table->rowcount, 1);
    Db data = open();
    Statement count = data.prepare("SELECT COUNT(*) FROM SanctionPartyHits");
    ASSERT_TRUE(count.step());
    // The stored table has two rows where the answer has one: both names of entity 7 match "Acme
    // Trading" and are kept, and the answer shows one hit per entity. Rows left from the first run
    // would make the number higher.
    EXPECT_EQ(count.getInt64(0), 2);
}

// An empty name is nothing to screen. The run still finishes, with the seven headings and a hit
// table that exists but holds no rows, so a later reader of that table does not stumble over its
// absence.
TEST_F(SanctionsTest, EmptyDataSetGivesHeadingsAndAnEmptyHitTable) {
    makeList({{"1", "ACME", "P"}});
    party("", 1);
    auto r = Dunmere::DSSanctionPartyHits();
    ASSERT_EQ(r.end, RunEnd::Finished) << r.message;
    EXPECT_EQ(r.table->colcount, 7);
    EXPECT_EQ(r.table->rowcount, 0);
    Db data = open();
    EXPECT_TRUE(data.tableExists("SanctionPartyHits"));
}

// An answer without hits means that no counterparty is on the list, so a list that could not be
// used must not look like that. Every case here has to end as Failed with a reason. The
// counterparty is there so that there is something to screen.
TEST_F(SanctionsTest, AListThatCannotBeReadFailsInsteadOfAnsweringNoHits) {
    party("Acme B.V.");
    // Missing file.
    auto missing = Dunmere::DSSanctionPartyHits();
    EXPECT_EQ(missing.end, RunEnd::Failed);
    EXPECT_EQ(missing.message, "sanctions.db niet gevonden in Resources.");
    // Not a database.
    { std::ofstream(listPath()) << "this is not a database"; }
    auto garbage = Dunmere::DSSanctionPartyHits();
    EXPECT_EQ(garbage.end, RunEnd::Failed);
    EXPECT_EQ(garbage.message.rfind("Sanctieanalyse mislukt: ", 0), 0u) << garbage.message;
    // A database without the name table.
    std::filesystem::remove(listPath());
    { Db(listPath().string(), std::string(), OpenMode::CreateReadWrite).exec("CREATE TABLE Other (x)"); }
    auto noTable = Dunmere::DSSanctionPartyHits();
    EXPECT_EQ(noTable.end, RunEnd::Failed);
    // The message must name the table that is absent, which tells the user that a database was
    // found but not a sanctions list.
    EXPECT_NE(noTable.message.find("SanctionSearchName"), std::string::npos) << noTable.message;
    EXPECT_FALSE(noTable.table);
    // A name table without a single name (or only empty ones) screens against nothing.
    makeList({});
    auto noNames = Dunmere::DSSanctionPartyHits();
    EXPECT_EQ(noNames.end, RunEnd::Failed);
    EXPECT_EQ(noNames.message, "Sanctieanalyse mislukt: sanctions.db bevat geen namen");
    EXPECT_FALSE(noNames.table);
    {
        Db list(listPath().string(), std::string(), OpenMode::ReadWrite);
        // The list now has a row, but both its names are NULL. Counting rows would let it through;
        // it has to count as a list without names.
        list.exec("INSERT INTO SanctionSearchName VALUES ('1', NULL, NULL, 'E', 'P')");
    }
    EXPECT_EQ(Dunmere::DSSanctionPartyHits().end, RunEnd::Failed);
    // No data database.
    makeList({{"1", "ACME", "P"}});
    // The list is in order again, so the failures below can come only from the data database.
    std::filesystem::remove(dataPath());
    auto noData = Dunmere::DSSanctionPartyHits();
    EXPECT_EQ(noData.end, RunEnd::Failed);
    EXPECT_EQ(noData.message, Dunmere::noBankFilesYetText());
    // One that cannot be opened (a folder in its place): the reason.
    std::filesystem::create_directories(dataPath());
    auto unreadable = Dunmere::DSSanctionPartyHits();
    EXPECT_EQ(unreadable.end, RunEnd::Failed);
    EXPECT_EQ(unreadable.message.rfind("Kan data.sqlite niet openen: ", 0), 0u) << unreadable.message;
}

TEST_F(SanctionsTest, ResourcesPathWithQuoteAndPercentIsAttachedReadOnly) {
    // Each odd character has a meaning somewhere on the way to the file: a quote ends an SQL
    // string, and in an SQLite URI "%" starts an escape, "?" the parameters and "#" a fragment. A
    // path put in without escaping would open another file or none.
    const auto odd = dir.path() / "it's 100% #res?";
    std::filesystem::create_directories(odd);
    Platform::setResourcesFolder(odd);
    {
        Db list((odd / "sanctions.db").string(), std::string(), OpenMode::CreateReadWrite);
        list.exec(
            "CREATE TABLE SanctionSearchName (EntityLogicalId TEXT, NameOriginal TEXT, NameNormalized TEXT, "
            "SubjectTypeCode TEXT, Programme TEXT)");
        // The normalised name is written out by hand here: the quote becomes a space. "O'Brien
        // Shipping Ltd" loses its "Ltd" and comes to the same text.
        list.exec("INSERT INTO SanctionSearchName VALUES ('5', 'O''Brien Shipping', 'O BRIEN SHIPPING', 'E', 'P')");
    }
    party("O'Brien Shipping Ltd");
    auto r = Dunmere::DSSanctionPartyHits();
    ASSERT_EQ(r.end, RunEnd::Finished) << r.message;
    ASSERT_EQ(r.table->rowcount, 1);
    EXPECT_EQ(r.table->sRowtag[0], "5");
    // The attachment is read-only: a write through it is refused.
    Db data = open();
    data.attachReadOnly((odd / "sanctions.db").string(), "sanc");
    EXPECT_THROW(data.exec("DELETE FROM sanc.SanctionSearchName"), DbError);
}

// Makes a name of one to four words. Among them are legal forms, the LIKE wildcards, a lone dash,
// and capitals and small letters from several scripts, so the normaliser and both kinds of match
// are exercised. A name such as "Ltd" alone can normalise to nothing.
std::string randomName(std::mt19937& rng) {
    static const char* words[] = {"ACME", "Trading",       "GLOBAL",   "Bank", "al",   "Noor",    "Co",
                                  "Ltd",  "B.V.",          "S.A.",     "%",    "_",    "Ω",       "Élan",
                                  "x",    "INTERNATIONAL", "O'Brien",  "-",    "gmbh", "Holding", "noor",
                                  "Газ",  "100%",          "Shipping", "Inc",  "a_b"};
    std::string s;
    const int n = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::string(words[rng() % std::size(words)]);
    return s;
}

TEST_F(SanctionsTest, FastScreeningEqualsTheLiteralPasses) {
    std::mt19937 rng(11);
    for (int round = 0; round < 5; ++round) {
        std::vector<std::tuple<std::string, std::string, std::string>> listed;
        std::vector<std::string> names;
        for (int i = 0; i < 120; ++i) names.push_back(randomName(rng));
        for (int i = 0; i < 150; ++i) {
            std::string name = randomName(rng);
            // Some listed names are parts or extensions of counterparty names.
            if (i % 3 == 0) name = names[rng() % names.size()] + (rng() % 2 ? " Holding" : "");
            // Every fifth name is replaced, also where the step above has just set it, as for i =
            // 15. The cut counts bytes and can fall inside a character: "Газ Co" has 9 bytes, and
            // its first 5 end halfway through the third letter. Both forms have to agree on such a
            // broken name too.
            if (i % 5 == 0) {
                const std::string& p = names[rng() % names.size()];
                name = p.substr(0, p.size() / 2 + 1);
            }
            // 150 names share 90 ids, so the first 60 entities have two names. Since 90 is not a
            // multiple of 4, the two names also differ in programme: entity 0 has P0 from name 0
            // and P2 from name 90.
            listed.emplace_back(std::to_string(i % 90), name, "P" + std::to_string(i % 4));
        }
        makeList(listed);
        exec("DELETE FROM Transactions");
        std::vector<std::pair<std::string, int>> rows;
        for (const auto& p : names) rows.emplace_back(p, 1 + static_cast<int>(rng() % 3));
        parties(rows);

        auto fast = Dunmere::DSSanctionPartyHits();
        ASSERT_EQ(fast.end, RunEnd::Finished) << fast.message;
        // Reads the hit table back as sorted lines, so that the order in which a form wrote its
        // rows plays no part. It opens its own connection each time and sees what the last run has
        // stored.
        auto hitRows = [&] {
            Db data = open();
            Statement st = data.prepare("SELECT * FROM SanctionPartyHits");
            std::vector<std::string> lines;
            while (st.step()) {
                std::string line;
                for (int c = 0; c < st.columnCount(); ++c) line += (st.isNull(c) ? "<null>" : st.getText(c)) + "|";
                lines.push_back(line);
            }
            std::sort(lines.begin(), lines.end());
            return lines;
        };
        // Has to be read before the literal passes run, because they write their hits to the same
        // table.
        const auto fastRows = hitRows();
        Db data = open();
        auto lit = Dunmere::literal::sanctionHits(data, listPath().string());
        const auto litRows = hitRows();
        // Two empty tables would be equal as well; this makes sure that the round compares real
        // hits.
        EXPECT_GT(litRows.size(), 0u);
        EXPECT_EQ(fastRows, litRows) << "round " << round;
        EXPECT_EQ(fast.table->rowcount, lit->rowcount);
        // Both tables are ordered by score and count alike.
        EXPECT_EQ(column(*fast.table, 6), column(*lit, 6));
        // Just the score and count columns are compared row by row. Rows that are equal in both
        // may stand in another order in the two tables, and their contents have already been
        // compared through the stored hits.
        EXPECT_EQ(column(*fast.table, 2), column(*lit, 2));
    }
}

// A counterparty name of megabytes, which a data set made elsewhere may hold (no reader stores one),
// is screened as any other name: its hits are found, with a LIKE wildcard in it too, and the memory
// the screening takes stays a small multiple of the names rather than a state of the matching
// automaton (about a hundred bytes) for every byte of them. In a process of its own, so that its peak
// of memory is its own.
TEST_F(SanctionsTest, ANameOfMegabytesIsScreenedInBoundedMemory) {
    // In this style the death test starts the test program anew and runs this test up to the
    // statement, instead of merely forking. The child does not inherit the memory peak of the
    // tests that ran before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto screen = [this] {
        makeList({{"7", "Acme Trading Company Ltd", "CUBA"}, {"42", "ACME", "SDGT"}});
        constexpr std::size_t kNameBytes = std::size_t{8} << 20;
        std::string name;
        // The running number keeps the text from being one repeated phrase. The loop stops once 8
        // MiB is reached, so the name is slightly longer than that.
        for (int i = 0; name.size() < kNameBytes; ++i) name += "Acme Trading Company " + std::to_string(i) + " ";
        // The name contains "ACME TRADING COMPANY" a great many times, but that must give one hit
        // with a count of 2 for its two transactions. With "%" at the end it is a different name,
        // one byte longer, and gets a row of its own.
        party(name, 2);
        party(name + "%", 1);
        party("Acme B.V.", 1);
        // ru_maxrss is a peak that does not go down. It is taken after the names have been built
        // and stored, so the difference shows only what the screening needs above that earlier
        // peak.
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        const auto r = Dunmere::DSSanctionPartyHits();
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        // Linux gives the peak in KiB. The bound is forty times the two long names: 2 x 8 MiB x 40
        // is 640 MiB, or 655360 KiB.
        const long grownKiB = after.ru_maxrss - before.ru_maxrss;
        // About seven times the two names here; a state of the automaton per byte took some sixty-five.
        const long boundKiB = static_cast<long>(2 * kNameBytes * 40 / 1024);
        bool ok = r.end == RunEnd::Finished && r.table && r.table->rowcount == 3;
        if (ok) {
            // Each hit is reduced to the length of the name, the count and the match type, which
            // keeps megabytes of text out of the comparison. "Acme B.V." has 9 bytes, hence "9 1
            // EXACT". A multiset is used because the order of the rows is not at issue here.
            std::multiset<std::string> hits;
            for (std::int64_t row = 1; row <= 3; ++row)
                hits.insert(std::to_string(r.table->GetCell(row, 1).size()) + " " + r.table->GetCell(row, 2) + " " +
                            r.table->GetCell(row, 5));
            ok = hits == std::multiset<std::string>{std::to_string(name.size()) + " 2 CONTAINS",
                                                    std::to_string(name.size() + 1) + " 1 CONTAINS", "9 1 EXACT"};
        }
        std::fprintf(stderr, "hits %s, memory grown by %ld KiB (bound %ld KiB)\n", ok ? "as expected" : "wrong",
                     grownKiB, boundKiB);
        // The verdict goes to the parent as the exit code: 0 if both the hits and the memory are
        // as wanted. _Exit ends the child at once, without running destructors or exit handlers.
        std::_Exit(ok && grownKiB < boundKiB ? 0 : 1);
    };
    EXPECT_EXIT(screen(), ::testing::ExitedWithCode(0), "");
}

// ------------------------------------------------------------------ entity details

class DetailsTest : public SanctionsTest {
protected:
    // Makes a list with the four detail tables but without the table of search names, so it serves
    // the details and not the screening. Entity 42 has something in every section; entity 43 has
    // nothing but its id.
    void makeFullList() const {
        std::filesystem::remove(listPath());
        Db list(listPath().string(), std::string(), OpenMode::CreateReadWrite);
        list.exec(
            "CREATE TABLE SanctionEntity (EntityLogicalId TEXT, EUReferenceNumber TEXT, UnitedNationId TEXT, "
            "DesignationDate TEXT, SubjectTypeCode TEXT, SubjectType TEXT, Programme TEXT, "
            "RegulationNumberTitle TEXT, PublicationUrl TEXT, Remark TEXT, FileGenerationDate TEXT)");
        list.exec(
            "CREATE TABLE SanctionAlias (EntityLogicalId TEXT, WholeName TEXT, LastName TEXT, FirstName TEXT, "
            "MiddleName TEXT, Gender TEXT, Function TEXT)");
        list.exec(
            "CREATE TABLE SanctionAddress (EntityLogicalId TEXT, Street TEXT, City TEXT, ZipCode TEXT, "
            "Region TEXT, CountryIso2Code TEXT, CountryDescription TEXT)");
        list.exec(
            "CREATE TABLE SanctionIdentification (EntityLogicalId TEXT, Number TEXT, TypeDescription TEXT, "
            "CountryIso2Code TEXT, ValidFrom TEXT, ValidTo TEXT)");
        list.exec(
            "INSERT INTO SanctionEntity VALUES ('42', 'EU.1', NULL, '2020-01-01', 'P', 'person', '[SDGT]', NULL, "
            "NULL, 'DOB 1970', '2021-07-07')");
        list.exec(
            "INSERT INTO SanctionEntity VALUES ('43', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
        // The four aliases cover the combinations: a name with spaces around it and a function, a
        // function without a name, blanks in both, and a name without a function. The blank one
        // must leave no trace in the details.
        list.exec("INSERT INTO SanctionAlias VALUES ('42', ' SMITH, John ', NULL, NULL, NULL, NULL, 'Director')");
        list.exec("INSERT INTO SanctionAlias VALUES ('42', '', NULL, NULL, NULL, NULL, 'Treasurer')");
        list.exec("INSERT INTO SanctionAlias VALUES ('42', '  ', NULL, NULL, NULL, NULL, ' ')");
        list.exec("INSERT INTO SanctionAlias VALUES ('42', 'ACME', NULL, NULL, NULL, NULL, NULL)");
        list.exec(
            "INSERT INTO SanctionAddress VALUES ('42', 'Main Street 1', 'Utrecht', NULL, '', 'NL', 'Netherlands')");
        // An address in which each field is empty, blank or NULL must not give an "Adres" row, so
        // entity 42 shows one address and not two.
        list.exec("INSERT INTO SanctionAddress VALUES ('42', '', NULL, ' ', NULL, NULL, '')");
        list.exec("INSERT INTO SanctionIdentification VALUES ('42', 'X123', 'Passport', 'NL', '2019-01-01', NULL)");
        list.exec("INSERT INTO SanctionIdentification VALUES ('42', ' 55 ', NULL, NULL, NULL, NULL)");
    }
};

TEST_F(DetailsTest, EntityAliasesAddressesAndIdentifications) {
    makeFullList();
    auto r = Dunmere::DSGetSanctionDetails("42");
    ASSERT_TRUE(r.table) << r.message;
    const Dataset& t = *r.table;
    EXPECT_EQ(heads(t), (std::vector<std::string>{"Onderdeel", "Waarde"}));
    EXPECT_FALSE(t.bRowtag);
    const std::vector<std::string> captions = column(t, 1);
    const std::vector<std::string> values = column(t, 2);
    // The ten fields of the entity get a row even when they are NULL. After them each section
    // starts with an empty row and a heading. An alias gives up to two rows, the function before
    // the name, and a part that is absent is skipped: 10 + 6 + 3 + 4 makes 23 rows.
    const std::vector<std::string> wantCaptions = {"EntityLogicalId",
                                                   "EU referentie",
                                                   "VN ID",
                                                   "Datum aanwijzing",
                                                   "Type",
                                                   "Programma",
                                                   "Regeling",
                                                   "Publicatie URL",
                                                   "Opmerking",
                                                   "Lijstdatum",
                                                   "",
                                                   "Aliassen / namen",
                                                   "Functie",
                                                   "Naam",
                                                   "Functie",
                                                   "Naam",
                                                   "",
                                                   "Adressen",
                                                   "Adres",
                                                   "",
                                                   "Identificaties",
                                                   "Identificatie",
                                                   "Identificatie"};
    EXPECT_EQ(captions, wantCaptions);
    EXPECT_EQ(values[0], "42");
    // The type shown is the SubjectType, "person", and not the code "P" in the column before it.
    EXPECT_EQ(values[4], "person");
    EXPECT_EQ(values[9], "2021-07-07");
    // Aliases by whole name as stored (" SMITH, John " sorts before "ACME"), shown stripped.
    EXPECT_EQ(values[12], "Treasurer");
    EXPECT_EQ(values[13], "SMITH, John");
    EXPECT_EQ(values[14], "Director");
    EXPECT_EQ(values[15], "ACME");
    // The postal code is NULL and the region empty, and neither leaves a double space in the line.
    EXPECT_EQ(values[18], "Main Street 1 Utrecht Netherlands (NL)");
    EXPECT_EQ(values[21], "Passport: X123 NL vanaf 2019-01-01");
    EXPECT_EQ(values[22], "55");

    // An entity with nothing else: 16 rows; an unknown id: the three blank rows and headings.
    EXPECT_EQ(Dunmere::DSGetSanctionDetails("43").table->rowcount, 16);
    // An unknown id is not a failure: a table comes back with an empty row and a heading for each
    // of the three sections. Together with the ten rows of the entity's fields these six make the
    // 16 of entity 43.
    auto unknown = Dunmere::DSGetSanctionDetails("nope");
    EXPECT_EQ(column(*unknown.table, 1),
              (std::vector<std::string>{"", "Aliassen / namen", "", "Adressen", "", "Identificaties"}));
}

TEST_F(DetailsTest, LinesAndFailures) {
    EXPECT_EQ(Dunmere::sanctionAddressLine("Main Street 1", "Utrecht", "", "", "NL", "Netherlands"),
              "Main Street 1 Utrecht Netherlands (NL)");
    EXPECT_EQ(Dunmere::sanctionAddressLine(" ", "", "", "", "", ""), "");
    // The arguments are street, city, postal code, but the line puts the postal code before the
    // city. Runs of spaces inside a field shrink to one, so "Dam  1" becomes "Dam 1".
    EXPECT_EQ(Dunmere::sanctionAddressLine("Dam  1", "Amsterdam", "1012 JS", "NH", "", ""),
              "Dam 1 1012 JS Amsterdam NH");
    EXPECT_EQ(Dunmere::sanctionIdentificationLine("X123", "Passport", "NL", "2019-01-01", ""),
              "Passport: X123 NL vanaf 2019-01-01");
    // Parts that are empty take their surrounding text along: without a type there is no colon,
    // and without a start date no "vanaf". An identification with nothing in it gives an empty
    // line.
    EXPECT_EQ(Dunmere::sanctionIdentificationLine("X1", "", "", "", "2030-01-01"), "X1 t/m 2030-01-01");
    EXPECT_EQ(Dunmere::sanctionIdentificationLine("", "", "", "", ""), "");

    // Missing list: nothing and no message; a list without the tables: a message.
    auto missing = Dunmere::DSGetSanctionDetails("42");
    // Unlike the screening, which fails with a message when there is no list, the details answer
    // neither a table nor a message. A caller must therefore test the table itself and not wait
    // for a text.
    EXPECT_FALSE(missing.table);
    EXPECT_TRUE(missing.message.empty());
    // This list has just the table of search names, so the file opens but the query for the entity
    // fails.
    makeList({{"1", "ACME", "P"}});
    auto broken = Dunmere::DSGetSanctionDetails("1");
    EXPECT_FALSE(broken.table);
    EXPECT_EQ(broken.message.rfind("Details ophalen mislukt: ", 0), 0u) << broken.message;
}

// ------------------------------------------------------------------ builder

TEST_F(DetailsTest, BuilderReadsTheOfacFilesAndScreensAgainstThem) {
    const auto source = std::filesystem::path(KV_FIXTURES) / "sanctions";
    // The list is built at the place in the resources folder where the screening looks for it, so
    // the second half of the test uses the built file itself.
    Dunmere::buildSanctionsDb(source, listPath());
    Db list(listPath().string(), std::string(), OpenMode::ReadOnly);
    // Reads the names of an entity in the order in which they were stored, each with its
    // normalised form, so both the set of names and the normalising at build time are checked.
    auto names = [&](const std::string& id) {
        Statement st = list.prepare(
            "SELECT NameOriginal || ' = ' || NameNormalized FROM SanctionSearchName "
            "WHERE EntityLogicalId = ? ORDER BY rowid");
        st.bind(1, id);
        std::vector<std::string> out;
        while (st.step()) out.push_back(st.getText(0));
        return out;
    };
    EXPECT_EQ(names("306"), (std::vector<std::string>{"BANCO NACIONAL DE CUBA = BANCO NACIONAL DE CUBA",
                                                      "NATIONAL BANK OF CUBA = NATIONAL BANK OF CUBA", "BNC = BNC"}));
    // A name with a comma is stored twice, as "ALLANE, Hacene" and turned round as "Hacene
    // ALLANE", because the normalised form keeps the order of the words and a payment usually has
    // the first name in front. The names without a comma are stored once.
    EXPECT_EQ(names("8219"),
              (std::vector<std::string>{"ALLANE, Hacene = ALLANE HACENE", "Hacene ALLANE = HACENE ALLANE",
                                        "ABU AL-FOUTOUH = ABU AL FOUTOUH", "BOULAHIA = BOULAHIA",
                                        "HASSAN THE OLD = HASSAN THE OLD"}));
    Statement e = list.prepare(
        "SELECT SubjectType, Programme, Remark, FileGenerationDate, EUReferenceNumber "
        "FROM SanctionEntity WHERE EntityLogicalId = '28263'");
    ASSERT_TRUE(e.step());
    EXPECT_EQ(e.getText(0), "individual");
    EXPECT_EQ(e.getText(1), "[CYBER2] [DPRK3]");
    EXPECT_EQ(e.getText(2),
              "Gender Male; a.k.a. 'Kim Il'; Email Address kim@example.org; alt. name 'Jo"
              "hn'; Linked To: LAZARUS GROUP.");
    EXPECT_EQ(e.getText(3), "2021-07-07");
    EXPECT_TRUE(e.isNull(4));
    // OFAC leaves an entity's type empty ("-0-"): it is stored as an entity, in both tables.
    Statement entity = list.prepare(
        "SELECT e.SubjectType, e.SubjectTypeCode, n.SubjectTypeCode FROM SanctionEntity e JOIN SanctionSearchName n "
        "ON n.EntityLogicalId = e.EntityLogicalId WHERE e.EntityLogicalId = '306'");
    // The join gives a row for each name of the entity, and one is enough: the type is compared in
    // both tables.
    ASSERT_TRUE(entity.step());
    EXPECT_EQ(entity.getText(0), "entity");
    EXPECT_EQ(entity.getText(1), "entity");
    EXPECT_EQ(entity.getText(2), "entity");
    Statement a = list.prepare(
        "SELECT Street, City, CountryDescription, CountryIso2Code FROM SanctionAddress "
        "WHERE EntityLogicalId = '173'");
    ASSERT_TRUE(a.step());
    EXPECT_EQ(a.getText(0), "Ibex House, The Minories");
    EXPECT_EQ(a.getText(1), "London EC3N 1DY");
    EXPECT_EQ(a.getText(2), "United Kingdom");
    // No ISO code is stored for these addresses, so a line made from one ends in the name of the
    // country, without a code in brackets.
    EXPECT_TRUE(a.isNull(3));
    list.close();

    // A counterparty of the built list drills down to its entity.
    party("National Bank of Cuba");
    // The name is the second one of entity 306, not its first. The hit must still carry the id of
    // the entity, so that the details open for the whole entity.
    auto hits = Dunmere::DSSanctionPartyHits();
    ASSERT_EQ(hits.end, RunEnd::Finished) << hits.message;
    ASSERT_EQ(hits.table->rowcount, 1);
    EXPECT_EQ(hits.table->sRowtag[0], "306");
    auto details = Dunmere::DSGetSanctionDetails(hits.table->sRowtag[0]);
    ASSERT_TRUE(details.table);
    EXPECT_EQ(details.table->GetCell(1, 2), "306");
    EXPECT_EQ(details.table->GetCell(6, 2), "[CUBA]");
    EXPECT_NE(std::find(column(*details.table, 2).begin(), column(*details.table, 2).end(),
                        "Zweierstrasse 35 Zurich CH-8022 Switzerland"),
              column(*details.table, 2).end());
}

TEST_F(DetailsTest, BuilderNamesTheLineOfBrokenQuotingAndWritesNothing) {
    const auto source = dir.path() / "broken";
    std::filesystem::create_directories(source);
    // The main file is a good copy, so the broken quoting in the other file is what the builder
    // has to trip over.
    std::filesystem::copy_file(std::filesystem::path(KV_FIXTURES) / "sanctions" / "sdn.csv", source / "sdn.csv");
    {
        std::ofstream out(source / "alt.csv", std::ios::binary);
        out << "36,12,\"aka\",\"AERO-CARIBBEAN\",-0- \r\n173,57,\"aka\",\"AVIA IMPORT,-0- \r\n";
    }
    const auto target = dir.path() / "out.db";
    try {
        Dunmere::buildSanctionsDb(source, target);
        // Reached only if the builder accepts the broken file. FAIL records this and returns from
        // the test.
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("alt.csv, line 2"), std::string::npos) << e.what();
    }
    // A list with part of the names would be screened against as if it were complete, so a failed
    // build must leave no file at the target.
    EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
