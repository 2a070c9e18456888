// What the command line tells, against what the window's import tells of the same file: every line in
// the interface language stored in the general database (Dutch when none can be read), the same
// wording as the window's report, the language's number forms, the batch's own checks (a statement
// given twice), and a failed write said in words.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "convert/BatchRun.h"
#include "convert/Commandline.h"
#include "convert/DriverTestSupport.h"
#include "core/Language.h"
#include "core/NumberText.h"

using namespace drivertest;

namespace {

fs::path ownFixture(const std::string& name) { return fs::path(KV_FIXTURES) / "cmdline" / name; }

// Runs of blanks as one, as the command line writes a report row on its line.
std::string oneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The words of a line, in lower case (letters only; a file name's parts count as words too).
std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words(1);
    for (unsigned char c : line) {
        if (std::isalpha(c)) {
            words.back() += static_cast<char>(std::tolower(c));
        } else if (!words.back().empty()) {
            words.emplace_back();
        }
    }
    if (words.back().empty()) words.pop_back();
    return words;
}

// A word of one of the two languages that the program's texts were first written in, found in a
// line of another language: the sign of a line (or part of one) left in Dutch or English.
std::string foreignWord(const std::string& line, const std::string& language) {
    static const std::set<std::string> dutch = {"het",    "een",     "niet",     "geen",    "bestand", "regel",
                                                "regels", "afschrift", "rekening", "klopt", "volgens", "ingelezen",
                                                "verschil", "eindsaldo", "bewaard", "zijn",  "waarschuwing", "fout"};
    static const std::set<std::string> english = {"the",  "file",  "line",      "lines", "statement", "account",
                                                  "warning", "error", "kept", "read", "closing",   "balance"};
    for (const std::string& w : wordsOf(line)) {
        if (language != "NL" && dutch.count(w)) return w;
        if (language != "EN" && english.count(w)) return w;
    }
    return {};
}

class CommandlineReport : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        fs::create_directories(root / "work");
        fs::create_directories(root / "window");
    }

    // The interface language stored in the general database, as the window's language button
    // stores it.
    void storeLanguage(const std::string& code) {
        Db db(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey);
        db.exec("DELETE FROM Algemeen WHERE Tag = 'Taal'");
        Statement st = db.prepare("INSERT INTO Algemeen (Tag, Info) VALUES ('Taal', ?)");
        st.bind(1, code);
        st.run();
    }
    // A fresh process: no language chosen, no texts loaded.
    static void noLanguageLoaded() {
        DECLenFUNCT::sTaal.clear();
        DECLenFUNCT::sTeksten.assign(DECLenFUNCT::kTextCount, std::string());
    }
    // The window in this language (its start-up loads the texts).
    static void windowLanguage(const std::string& code) {
        DECLenFUNCT::sTaal = code;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    }

    // The rows the window's import of this one file adds to the error report, without the frame the
    // report window puts around a file's rows (the kind, the file name, blank and rule lines).
    std::vector<std::string> windowRows(const fs::path& file) {
        const fs::path copy = root / "window" / file.filename();
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        ErrorModule::ResetERROR();
        const std::size_t header = ErrorModule::sErrorData.get().size();
        CAMTMT940::fBankFiles = {copy};
        CAMTMT940::sBANKactie.set("READ");
        CAMTMT940class converter;
        importexport::RunStatus status;
        std::stop_source source;
        importexport::ThreadADF_Run(converter, status, source.get_token());
        EXPECT_EQ(status.result(), importexport::RunOutcome::Finished);
        std::vector<std::string> rows;
        const std::vector<std::string> all = ErrorModule::sErrorData.get();
        for (std::size_t i = header; i < all.size(); ++i) {
            const std::string row = oneLine(all[i]);
            if (row.empty() || row.find_first_not_of('-') == std::string::npos) continue;
            if (row.rfind("READ, BANKTYPE", 0) == 0 || row.rfind("Bestandnaam / filename", 0) == 0) continue;
            rows.push_back(row);
        }
        return rows;
    }

    // The command line's line for a warning, in the language loaded now.
    static std::string warningLine(const std::string& row) {
        return "korvalis: " + tekstRegel(TextId::NoOutputKindGiven, 12, "", {row});
    }

    // The conversion of a copy of the file (under the same name as the window's), as a user runs it.
    int convert(const fs::path& file, const std::string& kind, const fs::path& out) {
        const fs::path in = root / "work" / file.filename();
        fs::copy_file(file, in, fs::copy_options::overwrite_existing);
        err.str("");
        CAMTMT940class plain;
        return CommandlineExecute({in.string(), "-e", kind, "-o", out.string()}, err, plain);
    }

    std::ostringstream err;
};

// A file name holding terminal controls (a title change, a colour) and a line end: the warning that
// names it is one line on standard error, the controls written as escapes. Before, the name was
// printed raw: the terminal's title and colour changed, and the warning was split over two lines.
TEST_F(CommandlineReport, AFileNameChangesNothingInTheTerminal) {
    windowLanguage("NL");
    const fs::path named = root / "window-src" / "a\x1b]0;owned\x07\x1b[31m\nb.sta";
    fs::create_directories(named.parent_path());
    fs::copy_file(ownFixture("mt940_statement_twice.sta"), named);
    const fs::path out = root / "work" / "controls.sqlite";
    EXPECT_EQ(convert(named, "DBASE", out), 1) << err.str();
    const std::string printed = err.str();
    EXPECT_EQ(linesOf(printed).size(), 1u) << printed;
    EXPECT_NE(printed.find("meer dan eens ingelezen"), std::string::npos) << printed;
    EXPECT_NE(printed.find("a\\x1b]0;owned\\x07\\x1b[31m b.sta"), std::string::npos) << printed;
    for (char c : printed.substr(0, printed.size() - 1))
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) << static_cast<int>(c);
    EXPECT_EQ(printed.back(), '\n');
}

// One conversion with warnings (a CODA file with a short line, without its last record, whose
// statement does not add up) in each of the four languages: every line is the window's report row
// in that language, and no line holds a word of another language. Before, every line was Dutch
// whatever the stored language, and two of them Dutch and English at once.
TEST_F(CommandlineReport, EveryLineIsTheWindowsInTheStoredLanguage) {
    const fs::path file = ownFixture("coda_short_and_cut.cod");
    for (const std::string language : {"NL", "EN", "DE", "FR"}) {
        SCOPED_TRACE(language);
        windowLanguage(language);
        const std::vector<std::string> rows = windowRows(file);
        ASSERT_EQ(rows.size(), 3u) << importexport::errorReportText(rows);  // balance, short line, no trailer
        std::string expected;
        for (const std::string& row : rows) expected += warningLine(row) + "\n";

        noLanguageLoaded();
        storeLanguage(language);
        const fs::path out = root / "work" / ("april-" + language + ".sqlite");
        EXPECT_EQ(convert(file, "DBASE", out), 1) << err.str();
        EXPECT_EQ(err.str(), expected);
        for (const std::string& line : linesOf(err.str()))
            EXPECT_EQ(foreignWord(line, language), "") << line;
        EXPECT_EQ(transactionRows(out), 2);
    }
}

// A CAMT file that is no well-formed XML: one sentence in the language, where it breaks and the
// parser's own wording in parentheses, then what that means. Before: "lezen mislukt: Foutcode / naam
// : 7 ---> mismatched tag", the report window's Dutch label before the parser's English.
TEST_F(CommandlineReport, AnXmlErrorIsOneSentenceInTheLanguage) {
    const fs::path broken = fs::path(KV_FIXTURES) / "camt" / "broken" / "mismatched_tag.xml";
    for (const std::string language : {"EN", "FR"}) {
        SCOPED_TRACE(language);
        windowLanguage(language);
        // The reader's sentence alone, its words up to its first place (no "reading failed: " before it).
        const std::string sentence = tekst(TextId::TheFileIsNot);
        const std::string start = "korvalis: " + sentence.substr(0, sentence.find("%1"));
        const std::string meaning = tekst(TextId::MismatchedTagAnEnd);
        noLanguageLoaded();
        storeLanguage(language);
        EXPECT_EQ(convert(broken, "DBASE", root / "work" / "broken.sqlite"), 4);
        const std::string text = err.str();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_EQ(text.rfind(start, 0), 0u) << text << start;
        EXPECT_NE(text.find("(mismatched tag). " + meaning + "\n"), std::string::npos) << text;
        EXPECT_EQ(foreignWord(text, language), "") << text;
        EXPECT_EQ(text.find("base64"), std::string::npos) << text;
    }
}

// The numbers the command line writes itself follow the language too: a workbook split into parts
// of at most 1,000 rows says "1.000" in Dutch and German, "1,000" in English, "1 000" in French.
TEST_F(CommandlineReport, ItsOwnCountsTakeTheLanguagesNumberForms) {
    std::string text = ":20:SPLIT\r\n:25:NL91ABNA0417164300\r\n:28C:00001/001\r\n:60F:C240101EUR0,00\r\n";
    for (int n = 1; n <= 1200; ++n) text += ":61:2401020102C1,00NTRFNONREF\r\n:86:entry " + std::to_string(n) + "\r\n";
    text += ":62F:C240102EUR1200,00\r\n-\r\n";
    writeText(root / "split.sta", text);
    for (const std::string language : {"NL", "EN", "DE", "FR"}) {
        SCOPED_TRACE(language);
        noLanguageLoaded();
        storeLanguage(language);
        DECLenFUNCT::ISplitSET = 1000;
        const fs::path out = root / "work" / language / "split.xlsx";
        fs::create_directories(out.parent_path());
        EXPECT_EQ(convert(root / "split.sta", "EXCEL", out), 1) << err.str();
        const std::string thousand = numbertext::grouped(1000, 0, numbertext::signsFor(language));
        EXPECT_NE(err.str().find(" " + thousand + " "), std::string::npos) << err.str();
        EXPECT_EQ(foreignWord(err.str(), language), "") << err.str();
    }
}

// The figures of the warnings too, with the language loaded on a thread of its own while the readers
// and writers ask for number forms on theirs: a statement that does not add up and a page that does
// not follow on (read), an amount of 18 digits that the data set rounds (read) and that no statement
// file can hold (left out of the export). Before, each was in the file's form ("3000.01") in every
// language.
TEST_F(CommandlineReport, TheWarningsFiguresTakeTheLanguagesNumberForms) {
    const fs::path forms = fs::path(KV_FIXTURES) / "numberforms";
    const struct {
        const char* file;
        const char* kind;
        std::array<std::vector<std::string>, 4> told;  // NL, EN, DE, FR
    } cases[] = {
        {"statements.sta",
         "DBASE",
         {{{"volgens het bestand 3.000,01, ingelezen 3.000,00, verschil -0,01.",
            "beginsaldo :60M: 2.500,00, eindsaldo :62M: van afschrift 00302/001 1.500,00, verschil +1.000,00."},
           {"according to the file 3,000.01, stored 3,000.00, difference -0.01.",
            "opening balance :60M: 2,500.00, closing balance :62M: of statement 00302/001 1,500.00, difference "
            "+1,000.00."},
           {"laut Datei 3.000,01, eingelesen 3.000,00, Differenz -0,01.",
            "Anfangssaldo :60M: 2.500,00, Schlusssaldo :62M: des Auszugs 00302/001 1.500,00, Differenz +1.000,00."},
           {"selon le fichier 3\u00a0000,01, lu 3\u00a0000,00, écart -0,01.",
            "solde d’ouverture :60M: 2\u00a0500,00, solde de clôture :62M: du relevé 00302/001 1\u00a0500,00, écart "
            "+1\u00a0000,00."}}}},
        {"long_amount.xml",
         "MT940",
         {{{"met bedrag 1.234.567.890.123.456,78, in de database afgerond tot 1.234.567.890.123.456,75.",
            "referentie EIGHTEEN-DIGITS: bedrag '1.234.567.890.123.456,75' is geen eindig getal"},
           {"with the amount 1,234,567,890,123,456.78, rounded to 1,234,567,890,123,456.75 in the database.",
            "reference EIGHTEEN-DIGITS: amount '1,234,567,890,123,456.75' is not a finite number"},
           {"mit dem Betrag 1.234.567.890.123.456,78 (in der Datenbank auf 1.234.567.890.123.456,75 gerundet)",
            "Referenz EIGHTEEN-DIGITS: Betrag '1.234.567.890.123.456,75' ist keine endliche Zahl"},
           {"avec le montant 1\u00a0234\u00a0567\u00a0890\u00a0123\u00a0456,78, arrondi à "
            "1\u00a0234\u00a0567\u00a0890\u00a0123\u00a0456,75 dans la base de données.",
            "référence EIGHTEEN-DIGITS : le montant '1\u00a0234\u00a0567\u00a0890\u00a0123\u00a0456,75' n'est pas "
            "un nombre fini"}}}},
    };
    const char* const languages[] = {"NL", "EN", "DE", "FR"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        for (std::size_t l = 0; l < 4; ++l) {
            SCOPED_TRACE(languages[l]);
            noLanguageLoaded();
            storeLanguage(languages[l]);
            const fs::path out = root / "work" / languages[l] / (std::string(c.file) + ".out");
            fs::create_directories(out.parent_path());
            EXPECT_EQ(convert(forms / c.file, c.kind, out), 1) << err.str();
            for (const std::string& part : c.told[l])
                EXPECT_NE(err.str().find(part), std::string::npos) << part << "\n" << err.str();
            for (const std::string& line : linesOf(err.str())) EXPECT_EQ(foreignWord(line, languages[l]), "") << line;
        }
    }
}

// A statement file without any line end (here 300 KB, more than a piece of the reader): one sentence
// that says so, in the stored language, and nothing stored. Before, whatever its size: "Er is een
// fout opgetreden bij regel 0 van totaal 0 regels. Dit betreft transactie met datum : en met bedrag
// :" in every language.
TEST_F(CommandlineReport, AFileWithoutALineEndIsNamedAsSuch) {
    std::string text = ":20:STARTUMSE :25:NL91ABNA0417164300 :28C:00001/001 :60F:C240101EUR0,00 ";
    while (text.size() < 300000) text += ":61:2401020102C1,00NTRFNONREF :86:one line ";
    writeText(root / "oneline.sta", text);
    const struct {
        const char* language;
        const char* told;
    } cases[] = {{"NL", "heeft geen regeleinde"},
                 {"EN", "has no line ending"},
                 {"DE", "hat kein Zeilenende"},
                 {"FR", "n'a aucune fin de ligne"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        noLanguageLoaded();
        storeLanguage(c.language);
        const fs::path out = root / "work" / (std::string(c.language) + "-oneline.sqlite");
        EXPECT_EQ(convert(root / "oneline.sta", "DBASE", out), 4) << err.str();
        const std::string told = err.str();
        const std::string size =
            numbertext::grouped(static_cast<double>(text.size()), 0, numbertext::signsFor(c.language));
        EXPECT_NE(told.find(c.told), std::string::npos) << told;
        EXPECT_NE(told.find("(" + size + " "), std::string::npos) << told;
        EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
        EXPECT_EQ(foreignWord(told, c.language), "") << told;
        EXPECT_FALSE(fs::exists(out));
    }
}

// A general database that is missing, unreadable or locked, or a stored code that is no language:
// the conversion goes on, in Dutch, as the window starts.
TEST_F(CommandlineReport, WithoutAStoredLanguageItSpeaksDutch) {
    const fs::path file = ownFixture("coda_short_and_cut.cod");
    windowLanguage("NL");
    std::string dutch;
    for (const std::string& row : windowRows(file)) dutch += warningLine(row) + "\n";
    ASSERT_FALSE(dutch.empty());

    const fs::path general = DECLenFUNCT::DBfolderALG;
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    std::optional<Db> locker;
    const std::vector<Case> cases = {
        {"nothing stored", [] {}},
        {"no language", [&] { storeLanguage("XX"); }},
        {"locked",  // by another program, longer than the wait for it
         [&] {
             storeLanguage("EN");
             locker.emplace(general.string(), DECLenFUNCT::sALGkey);
             locker->exec("BEGIN EXCLUSIVE");
         }},
        {"missing", [&] { fs::remove(general); }},
        {"unreadable", [&] { writeText(general, std::string(4096, 'k')); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        noLanguageLoaded();
        c.prepare();
        const fs::path out = root / "work" / ("dutch-" + std::to_string(++n) + ".sqlite");
        EXPECT_EQ(convert(file, "DBASE", out), 1) << err.str();
        EXPECT_EQ(err.str(), dutch);
        EXPECT_EQ(transactionRows(out), 2);
        locker.reset();
    }
}

// A statement that a file gives twice (MT940, CAMT <Stmt>, OFX <STMTTRNRS>) is stored twice and told
// on the command line exactly as the window's import tells it, with status 1. Before, the command line
// stored both copies without a word and ended with 0. So too a report without a closing balance (a
// camt.052 <Rpt>, a camt.054 <Ntfctn>), which was stored twice without a word on both paths.
TEST_F(CommandlineReport, AStatementGivenTwiceIsToldAsTheWindowTellsIt) {
    const struct {
        fs::path file;
        std::int64_t rows;
    } cases[] = {
        {ownFixture("mt940_statement_twice.sta"), 2},
        {ownFixture("camt053_statement_twice.xml"), 2},
        {ownFixture("ofx_statement_twice.ofx"), 2},
        {fs::path(KV_FIXTURES) / "repeated" / "camt052_twice.xml", 4},
        {fs::path(KV_FIXTURES) / "repeated" / "camt054_twice.xml", 4},
    };
    for (const auto& c : cases) {
        const std::string name = c.file.filename().string();
        SCOPED_TRACE(name);
        windowLanguage("NL");
        const std::vector<std::string> rows = windowRows(c.file);
        ASSERT_EQ(rows.size(), 1u) << importexport::errorReportText(rows);
        EXPECT_NE(rows[0].find("meer dan eens ingelezen"), std::string::npos) << rows[0];
        EXPECT_NE(rows[0].find("2 keer"), std::string::npos) << rows[0];

        const fs::path out = root / "work" / (name + ".sqlite");
        EXPECT_EQ(convert(c.file, "DBASE", out), 1) << err.str();
        EXPECT_EQ(err.str(), warningLine(rows[0]) + "\n");
        EXPECT_EQ(transactionRows(out), c.rows);  // every copy stays stored, as in the window

        // The same through a writer.
        const fs::path written = root / "work" / (name + ".xml");
        EXPECT_EQ(convert(c.file, "CAMT053", written), 1) << err.str();
        EXPECT_EQ(err.str(), warningLine(rows[0]) + "\n");
        EXPECT_TRUE(fs::exists(written));
    }
}

// A write that the system refuses says so in one sentence: which file, why in words, the system's
// wording in parentheses; no codes or labels of the error report. Before: "schrijven mislukt:
// WRITE, BANKTYPE : 10 | Foutcode / naam : 2 ---> ...: No such file or directory | Regel / row : 3 |
// ...", three languages in one line.
TEST_F(CommandlineReport, AFailedWriteSaysWhatHappenedInWords) {
    const fs::path out = root / "work" / "nonexistdir" / "x.out";
    for (const std::string language : {"NL", "EN"}) {
        for (const char* kind : {"CAMT53", "MT940", "OFX", "EXCEL"}) {
            SCOPED_TRACE(language + " " + kind);
            noLanguageLoaded();
            storeLanguage(language);
            EXPECT_EQ(convert(ownFixture("mt940_three_entries.sta"), kind, out), 4);
            const std::string expected =
                language == "NL"
                    ? "korvalis: Het bestand " + out.string() +
                          " kon niet worden geschreven: het bestand of de map bestaat niet (No such file or "
                          "directory). Er is niets geschreven; een bestand dat er al stond, is ongewijzigd.\n"
                    : "korvalis: The file " + out.string() +
                          " could not be written: the file or folder does not exist (No such file or directory). "
                          "Nothing was written; a file that was already there is unchanged.\n";
            EXPECT_EQ(err.str(), expected);
            EXPECT_FALSE(fs::exists(out.parent_path()));
        }
    }
}

}  // namespace
