// Look-alike names and accounts, through the real import and the real screening: a statement file of
// ours (tests/fixtures/lookalike) whose counterparty names are "NATIONAL BANK OF CUBA" written with
// hidden characters, control characters, accents, look-alike letters of other scripts, full-width
// letters, small capitals and reversed under a right-to-left override, and whose counterparty IBANs
// hide characters or letters the same way. The names are found on the sanctions list built with the
// program, the IBANs form one counterparty, and the import says what it stored otherwise than
// written.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "analyses/Dunmere.h"
#include "analyses/RiskClassification.h"
#include "analyses/SanctionsList.h"
#include "analyses/Screening.h"
#include "analyses/ScreeningLiteral.h"
#include "convert/BatchRun.h"
#include "convert/DriverTestSupport.h"
#include "core/Platform.h"
#include "core/Text.h"
#include "core/UnicodeText.h"
#include "store/Dataset.h"

using drivertest::DriverTest;
namespace fs = std::filesystem;

namespace {

const std::string kIban = "DE89370400440532013000";

class LookAlikeImport : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        // The sanctions list the build made from the list it ships.
        fs::create_directories(root / "res");
        fs::copy_file(fs::path(KV_BINARY_DIR) / "resources" / "sanctions.db", root / "res" / "sanctions.db");
        Platform::setResourcesFolder(root / "res");
    }
    void TearDown() override {
        Platform::setResourcesFolder({});
        DriverTest::TearDown();
    }
    // Imports the files as the window's open button does (the worker of a batch).
    void import(const std::vector<fs::path>& files) {
        ErrorModule::ResetERROR();
        CAMTMT940::fBankFiles = files;
        CAMTMT940::sBANKactie.set("READ");
        CAMTMT940class converter;
        importexport::RunStatus status;
        std::stop_source source;
        importexport::ThreadADF_Run(converter, status, source.get_token());
        ASSERT_EQ(status.result(), importexport::RunOutcome::Finished);
    }
    std::string report() const {
        std::string all;
        for (const std::string& row : ErrorModule::sErrorData.get()) all += row + "\n";
        return all;
    }
    std::map<std::string, std::pair<std::string, std::string>> accounts() const {
        std::map<std::string, std::pair<std::string, std::string>> out;
        Db db(dataDb().string(), "", OpenMode::ReadOnly);
        Statement st = db.prepare("SELECT NtryRef, StmtIBAN, PartyIBAN FROM Transactions");
        while (st.step()) out[st.getText(0)] = {st.getText(1), st.getText(2)};
        return out;
    }
};

}  // namespace

TEST_F(LookAlikeImport, HiddenAndLookAlikeCharactersAreSeenThrough) {
    import({fs::path(KV_FIXTURES) / "lookalike" / "lookalike.json"});
    const std::string told = report();

    // The counterparty IBANs: a zero-width space, a Cyrillic Е, a byte-order mark, no-break spaces
    // between the groups and a right-to-left override are taken out (or read as the Latin letter),
    // each with a note naming what was found.
    const auto stored = accounts();
    ASSERT_EQ(stored.size(), 20u);
    for (const char* entry : {"LA-01", "LA-02", "LA-03", "LA-04", "LA-05", "LA-06", "LA-07", "LA-17"})
        EXPECT_EQ(stored.at(entry).second, kIban) << entry;
    for (const auto& [entry, account] : stored) EXPECT_EQ(account.first, "NL91ABNA0417164300") << entry;
    for (const char* code : {"\u27E8U+200B\u27E9", "\u27E8U+FEFF\u27E9", "\u27E8U+00A0\u27E9", "\u27E8U+202E\u27E9",
                             "\u27E8U+2800\u27E9",
                             "\u0415 (U+0415) = E"})
        EXPECT_NE(told.find(code), std::string::npos) << code << "\n" << told;
    // A letter without a Latin look-alike stays: the IBAN is no valid one, and the note names it.
    EXPECT_EQ(stored.at("LA-12").second, "D\u043689370400440532013000");
    EXPECT_NE(told.find("\u0436 (U+0436)"), std::string::npos) << told;
    // The notes show the hidden characters as codes, never as themselves.
    EXPECT_EQ(told.find("\u200B"), std::string::npos);
    EXPECT_EQ(told.find("\u202E"), std::string::npos);

    // "Sum per counterparty": one group of the seven transactions of that IBAN, beside the one with
    // the letter that has no Latin look-alike.
    const auto sums = Dunmere::DSanalyse(2);
    std::map<std::string, std::string> lines;  // counterparty account -> its number of transactions
    for (std::int64_t row = 1; row <= sums->rowcount; ++row) lines[sums->GetCell(row, 1)] = sums->GetCell(row, 3);
    EXPECT_EQ(lines, (std::map<std::string, std::string>{
                         {kIban, "8"}, {"NL02ABNA0123456789", "11"}, {"D\u043689370400440532013000", "1"}}));

    // The screening finds the listed entity behind every way of writing its name; the names that
    // hold hidden, control or text-direction characters are marked so.
    const auto hits = Dunmere::DSSanctionPartyHits();
    ASSERT_EQ(hits.end, Dunmere::RunEnd::Finished) << hits.message;
    std::map<std::string, std::string> explanationOf;  // of the hit on the listed name
    for (std::int64_t row = 1; row <= hits.table->rowcount; ++row)
        if (hits.table->GetCell(row, 3) == "NATIONAL BANK OF CUBA")
            explanationOf[hits.table->GetCell(row, 1)] = hits.table->GetCell(row, 7);
    const struct {
        const char* kind;
        std::string name;
        bool marked;
    } names[] = {
        {"zero-width space", "NATIONAL BA\u200BNK OF CUBA", true},
        {"zero-width joiner", "NATIONAL BANK OF C\u200DUBA", true},
        {"Cyrillic A", "N\u0410TIONAL BANK OF CUBA", false},
        {"soft hyphen", "NATIO\u00ADNAL BANK OF CUBA", true},
        {"precomposed accent", "NATIONAL BANK OF C\u00DABA", false},
        {"combining accent", "NATIONAL BANK OF CU\u0301BA", false},
        {"no-break spaces", "NATIONAL\u00A0BANK\u00A0OF\u00A0CUBA", true},
        {"full-width letters", "\uFF2E\uFF21\uFF34\uFF29\uFF2F\uFF2E\uFF21\uFF2C BANK OF CUBA", false},
        {"Greek O", "NATI\u039FNAL BANK OF CUBA", false},
        {"left-to-right mark", "NATIONAL\u200E BANK OF CUBA", true},
        {"right-to-left override", "\u202EABUC FO KNAB LANOITAN\u202C", true},
        {"small capitals",
         "\u0274\u1D00\u1D1B\u026A\u1D0F\u0274\u1D00\u029F \u0299\u1D00\u0274\u1D0B \u1D0F\uA730 "
         "\u1D04\u1D1C\u0299\u1D00",
         false},
        {"delete character", "NATIONAL BANK OF CU\u007FBA", true},
        {"C1 control character", "NATIONAL BANK OF CU\u0090BA", true},
        {"Braille blanks", "NATIONAL\u2800BANK\u2800OF\u2800CUBA", true},
        {"enclosing circle", "NATIONAL BANK OF CU\u20DDBA", false},
        {"letters with a stroke", "NATIONAL BANK OF \u023BU\u0243A", false},
        {"Hangul fillers", "NATIONAL\u3164BANK\u3164OF\u3164CUBA", true},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.kind);
        const auto it = explanationOf.find(n.name);
        ASSERT_NE(it, explanationOf.end());
        EXPECT_EQ(it->second, Dunmere::sanctionExplanation(true, n.marked));
    }
}

// A counterparty that writes a listed name's hyphen or apostrophe with a character that looks the
// same (a Unicode hyphen, a curly apostrophe) is found by the real screening, as the name written with
// the ASCII characters is; a name of no listed entity gives no hit.
TEST_F(LookAlikeImport, LookAlikesOfASeparatorAreSeenThroughByTheScreening) {
    import({fs::path(KV_FIXTURES) / "lookalike" / "separators.json"});
    const auto hits = Dunmere::DSSanctionPartyHits();
    ASSERT_EQ(hits.end, Dunmere::RunEnd::Finished) << hits.message;
    std::map<std::string, std::set<std::string>> listedOf;  // counterparty name -> the listed names it hit
    for (std::int64_t row = 1; row <= hits.table->rowcount; ++row)
        listedOf[hits.table->GetCell(row, 1)].insert(hits.table->GetCell(row, 3));
    EXPECT_TRUE(listedOf["AERO\u2010CARIBBEAN"].count("AERO-CARIBBEAN")) << hits.table->rowcount;
    EXPECT_TRUE(listedOf["GAMA\u2019A AL\u2011ISLAMIYYA"].count("GAMA'A AL-ISLAMIYYA")) << hits.table->rowcount;
    EXPECT_FALSE(listedOf.count("Bakkerij De Korenbloem"));
}

// A list of ours in OFAC's form (tests/fixtures/lookalike/list) built by the program's own builder,
// and a statement file of ours whose counterparties write a listed name with the capital sharp s
// (a German name in capitals), or use a name the list gives in a remark as formerly or now known by
// (f.k.a., n.k.a.): each is found as the listed name; a name of no listed entity gives no hit.
TEST_F(LookAlikeImport, SharpSInCapitalsAndFormerNamesAreFound) {
    Dunmere::buildSanctionsDb(fs::path(KV_FIXTURES) / "lookalike" / "list", root / "res" / "sanctions.db");
    import({fs::path(KV_FIXTURES) / "lookalike" / "listed_names.json"});
    const auto hits = Dunmere::DSSanctionPartyHits();
    ASSERT_EQ(hits.end, Dunmere::RunEnd::Finished) << hits.message;
    std::map<std::string, std::string> hitOf;  // counterparty name -> listed name, kind, entity
    for (std::int64_t row = 1; row <= hits.table->rowcount; ++row)
        hitOf[hits.table->GetCell(row, 1)] = hits.table->GetCell(row, 3) + " " + hits.table->GetCell(row, 5) + " " +
                                             hits.table->sRowtag[static_cast<std::size_t>(row - 1)];
    const struct {
        const char* kind;
        std::string name;
        std::string hit;  // empty: none
    } cases[] = {
        {"small sharp s", "Gro\u00DFmann Handelskontor", "GROSSMANN HANDELSKONTOR EXACT 91001"},
        {"capital sharp s", "GRO\u1E9EMANN HANDELSKONTOR", "GROSSMANN HANDELSKONTOR EXACT 91001"},
        {"as listed", "GROSSMANN HANDELSKONTOR", "GROSSMANN HANDELSKONTOR EXACT 91001"},
        {"formerly known as", "Baltic Star Shipping", "BALTIC STAR SHIPPING EXACT 91002"},
        {"now known as", "POLARIS MARITIME LLC", "POLARIS MARITIME LLC EXACT 91002"},
        {"listed name", "Nordlicht Shipping LLC", "NORDLICHT SHIPPING LLC EXACT 91002"},
        {"no listed entity", "Bakkerij De Korenbloem", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto it = hitOf.find(c.name);
        EXPECT_EQ(it == hitOf.end() ? std::string() : it->second, c.hit);
    }
    EXPECT_EQ(hits.table->rowcount, 6);
    // The entity's details name its former names among its names.
    const auto details = Dunmere::DSGetSanctionDetails("91002");
    ASSERT_TRUE(details.table);
    std::set<std::string> names;
    for (std::int64_t row = 1; row <= details.table->rowcount; ++row)
        if (details.table->GetCell(row, 1) == "Naam") names.insert(details.table->GetCell(row, 2));
    EXPECT_EQ(names, (std::set<std::string>{"NORDLICHT SHIPPING LLC", "BALTIC STAR SHIPPING", "POLARIS MARITIME LLC",
                                            "NORDLICHT"}));
    // The search terms fold alike: a term with the small sharp s finds the capital one.
    EXPECT_EQ(Dunmere::searchTermForm("Gro\u00DFmann"), Dunmere::searchTermForm("GRO\u1E9EMANN"));
    // and a term in plain letters finds a name written with a letter with a stroke.
    EXPECT_EQ(Dunmere::searchTermForm("\u0141\u00F3d\u017A"), Dunmere::searchTermForm("LODZ"));
}

// The fold behind the screening: every kind of character above folds to the listed name's form, and
// an ASCII name folds as ICU folds it (the quick path for ASCII agrees with the whole one). A name the
// list builder stores (its normal form) meets the name written either way too.
TEST(SanctionMatchForm, LookAlikesFoldToTheListedForm) {
    const std::string listed = Dunmere::SanctionMatchForm("NATIONAL BANK OF CUBA");
    for (const std::string name :
         {"National Bank of Cuba", "NATIONAL BA\u200BNK OF CUBA", "NATIONAL BANK OF C\u200DUBA",
          "NATIONAL\u200C BANK OF CUBA", "N\u0410TIONAL BANK OF CUBA", "NATIO\u00ADNAL BANK OF CUBA",
          "NATIONAL BANK OF C\u00DABA", "national bank of cu\u0301ba", "NATIONAL\u00A0BANK\u00A0OF\u2009CUBA",
          "\uFF2E\uFF21\uFF34\uFF29\uFF2F\uFF2E\uFF21\uFF2C BANK OF CUBA", "NATI\u039FNAL BANK OF CUBA",
          "NATIONAL\u200E BANK OF CUBA", "\uFEFFNATIONAL BANK OF CUBA", "\u202EABUC FO KNAB LANOITAN\u202C",
          "\u202EABUC FO KNAB LANOITAN", "NATIONAL \u2067BANK\u2069 OF CUBA", "  NATIONAL   BANK OF CUBA Ltd. ",
          // Control characters that are no white space: C0, DEL, C1, in ASCII text and beside other letters.
          "NATIONAL BANK OF CU\u0001BA", "NATIONAL BANK OF CU\u007FBA", "NATIONAL BANK OF CU\u001BBA",
          "NATIONAL\u001F BANK OF CUBA", "\u0002NATIONAL BANK OF CUBA\u0003", "NATIONAL BANK \u001C OF CUBA",
          "NATIONAL BANK OF CU\u0090BA", "NATIONAL BANK OF CU\u009BBA", "N\u0410TIONAL BANK OF CU\u0001BA",
          "\u202EABUC FO\u0001 KNAB LANOITAN\u202C",
          // Small capitals, all of them or one among capitals.
          "\u0274\u1D00\u1D1B\u026A\u1D0F\u0274\u1D00\u029F \u0299\u1D00\u0274\u1D0B \u1D0F\uA730 "
          "\u1D04\u1D1C\u0299\u1D00",
          "NATIONAL BANK OF CU\u0299A", "NATIONAL BANK OF CUB\u1D00", "NAT\u026AONAL BANK OF CUBA",
          "NATIONAL BAN\u1D0B OF CUBA", "NATIONAL BANK O\uA730 CUBA", "\u0274ational \u0299ank of \u1D04uba",
          // Marks that enclose a letter, and characters that show as a blank without being white space.
          "NATIONAL BANK OF CU\u20DDBA", "NATIONAL BANK OF C\u0489UBA", "NATIONAL BANK OF CUBA\u20DE",
          "NATIONAL\u2800BANK\u2800OF\u2800CUBA", "NATIONAL\u3164BANK OF\uFFA0CUBA", "\u2800NATIONAL BANK OF CUBA\u3164"})
        for (const std::string& stored : {name, Dunmere::NormalizeSanctionName(name)})
            EXPECT_EQ(Dunmere::SanctionMatchForm(stored), listed) << unicodetext::visible(stored);
    // Every small capital of a Latin letter is that letter.
    EXPECT_EQ(
        Dunmere::SanctionMatchForm("\u1D00\u0299\u1D04\u1D05\u1D07\uA730\u0262\u029C\u026A\u1D0A\u1D0B\u029F"
                                   "\u1D0D\u0274\u1D0F\u1D18\uA7AF\u0280\uA731\u1D1B\u1D1C\u1D20\u1D21\u028F\u1D22"),
        Dunmere::SanctionMatchForm("ABCDEFGHIJKLMNOPQRSTUVWYZ"));
    // Names that only look alike to a careless eye stay apart, however they are written.
    for (const std::string other :
         {"NATIONAL BANK OF CUBAN", "NATIONAL BANK OF ARUBA", "BANCO NACIONAL DE CUBA", "NATIONAL BANK OF CUBA\u0001N",
          "\u0274\u1D00\u1D1B\u026A\u1D0F\u0274\u1D00\u029F \u0299\u1D00\u0274\u1D0B \u1D0F\uA730 "
          "\u1D00\u0280\u1D1C\u0299\u1D00"})
        EXPECT_NE(Dunmere::SanctionMatchForm(other), listed) << unicodetext::visible(other);
    // A control character that is white space (tab, the line ends, U+0085) separates words as a
    // blank does: between words it is a blank, inside one it parts it.
    for (const std::string blank : {"\t", "\n", "\v", "\f", "\r", "\r\n", "\u0085", "\u2800", "\u3164"}) {
        EXPECT_EQ(Dunmere::SanctionMatchForm("NATIONAL" + blank + "BANK OF CUBA"), listed)
            << unicodetext::visible(blank);
        EXPECT_EQ(Dunmere::SanctionMatchForm("NATIONAL BANK OF CU" + blank + "BA"),
                  Dunmere::SanctionMatchForm("NATIONAL BANK OF CU BA"))
            << unicodetext::visible(blank);
    }
    // Look-alikes of the separators a listed name is normalised on (hyphen, apostrophe, slash)
    // separate words as those do.
    const struct {
        const char* listedName;
        const char* written;
    } separators[] = {
        {"AERO-CARIBBEAN", "AERO\u2010CARIBBEAN"},       // hyphen
        {"AERO-CARIBBEAN", "AERO\u2011CARIBBEAN"},       // non-breaking hyphen
        {"AERO-CARIBBEAN", "AERO\u2013CARIBBEAN"},       // en dash
        {"AERO-CARIBBEAN", "AERO\u2212CARIBBEAN"},       // minus sign
        {"AERO-CARIBBEAN", "AERO\u02D7CARIBBEAN"},       // modifier minus
        {"AERO-CARIBBEAN", "AERO\u2014CARIBBEAN"},       // em dash
        {"AERO-CARIBBEAN", "AERO \u2015 CARIBBEAN"},     // horizontal bar between blanks
        {"AERO-CARIBBEAN", "AERO\uFE58CARIBBEAN"},       // small em dash
        {"GAMA'A AL-ISLAMIYYA", "GAMA\u2019A AL-ISLAMIYYA"},  // right single quotation mark
        {"GAMA'A AL-ISLAMIYYA", "GAMA\u02BCA AL-ISLAMIYYA"},  // modifier apostrophe
        {"GAMA'A AL-ISLAMIYYA", "GAMA\u2018A AL\u2010ISLAMIYYA"},
        {"CARIBBEAN/TRADING", "CARIBBEAN\u2044TRADING"},  // fraction slash
        {"ACME TRADING BV", "ACME TRADING \u0412V"},       // a legal form written with a Cyrillic letter
    };
    for (const auto& s : separators)
        EXPECT_EQ(Dunmere::SanctionMatchForm(s.written), Dunmere::SanctionMatchForm(s.listedName))
            << unicodetext::visible(s.written);
    // Accented listed names match their own writing, with or without the accents.
    EXPECT_EQ(Dunmere::SanctionMatchForm("Soci\u00E9t\u00E9 G\u00E9n\u00E9rale"),
              Dunmere::SanctionMatchForm("SOCIETE GENERALE"));
    EXPECT_EQ(Dunmere::SanctionMatchForm("M\u00FCller GmbH"), Dunmere::SanctionMatchForm("MULLER"));
    // A letter with a stroke or bar through it, or with a hook, is written as its plain letter in a
    // listed Latin name; the Latin alpha is an a.
    const struct {
        const char* listedName;
        const char* written;
    } strokes[] = {
        {"LUKASZ KOWALSKI", "Łukasz Kowalski"},   // Ł
        {"ORSTED TRADING", "ØRSTED TRADING"},     // Ø
        {"ORSTED TRADING", "ørsted trading"},     // ø
        {"DANG VAN LONG", "ĐẶNG VĂN LONG"},  // Đ, with Ặ and Ă
        {"HAMRUN SPARTANS", "ĦAMRUN SPARTANS"},   // Ħ
        {"TROMSO SHIPPING", "TROMSǾ SHIPPING"},   // Ǿ (Ø with an acute)
        {"BELLO DANGOTE", "Ɓello Ɗangote"},        // Ɓ, Ɗ (Hausa)
        {"BELLO DANGOTE", "ɓello ɗangote"},        // ɓ, ɗ
        {"NATIONAL BANK OF CUBA", "NATIONAL BANK OF ƇUƁA"},  // Ƈ, Ɓ
        {"KANO TRADING", "Ƙano Trading"},          // Ƙ
        {"YAYA FOFANA", "Ƴaya Ƒofana"},            // Ƴ, Ƒ
        {"NATIONAL BANK OF CUBA", "NATIONAL BANK OF CUʙɑ"},  // a small capital B and the Latin alpha
        // Strokes and bars that the confusables leave on their letter.
        {"NATIONAL BANK OF CUBA", "NATIONAL BANK OF ȻUɃA"},  // Ȼ, Ƀ
        {"NATIONAL BANK OF CUBA", "nationaƚ bank of ȼuƀa"},            // ƚ, ȼ, ƀ
        {"AERO-CARIBBEAN", "AERO-CAɌIBBEAN"},                       // Ɍ
        {"PETROPARS", "ꝐETROⱣARS"},                            // Ꝑ, Ᵽ
        {"SEPAH BANK", "ꞨEPAH BANꝂ"},                          // Ꞩ, Ꝃ
        {"ALBORZ", "ȺLBORZ"},                                       // Ⱥ
    };
    for (const auto& s : strokes)
        EXPECT_EQ(Dunmere::SanctionMatchForm(s.written), Dunmere::SanctionMatchForm(s.listedName))
            << unicodetext::visible(s.written);
    EXPECT_NE(Dunmere::SanctionMatchForm("ŁUKASZ"), Dunmere::SanctionMatchForm("UKASZ"));
    // The quick paths for ASCII give what ICU's whole path gives, for every pair of ASCII characters
    // (the control characters among them): the fold of the text with a hidden character in it, the
    // skeleton of the text followed by a letter that stays (Ж).
    const std::string zhe = "\u0416";
    for (int a = 0; a < 0x80; ++a)
        for (int b = 0; b < 0x80; ++b) {
            const std::string ascii{'a', static_cast<char>(a), static_cast<char>(b), 'z'};
            const std::string hidden = ascii.substr(0, 2) + "\u200B" + ascii.substr(2);
            ASSERT_EQ(unicodetext::foldText(ascii), unicodetext::foldText(hidden)) << unicodetext::visible(ascii);
            const std::string folded = unicodetext::foldText(ascii);
            ASSERT_EQ(unicodetext::skeleton(folded) + unicodetext::skeleton(zhe), unicodetext::skeleton(folded + zhe))
                << unicodetext::visible(ascii);
        }
}

// The display forms: hidden characters as marked codes, a terminal line without controls, a title
// in its own direction.
TEST(UnicodeText, DisplayFormsShowWhatIsHidden) {
    EXPECT_EQ(unicodetext::visible("DE89\u200B3704"), "DE89\u27E8U+200B\u27E93704");
    EXPECT_EQ(unicodetext::visible("a\u202Eb\u00ADc\tx"), "a\u27E8U+202E\u27E9b\u27E8U+00AD\u27E9c\tx");
    EXPECT_EQ(unicodetext::visible("Caf\u00E9 \u0410"), "Caf\u00E9 \u0410");
    EXPECT_EQ(unicodetext::terminalLine("a\x1b]0;title\x07\x1b[31mb\nc.sta"), "a\\x1b]0;title\\x07\\x1b[31mb c.sta");
    EXPECT_EQ(unicodetext::terminalLine("x\u202Ey\xC2\x9B"), "x\\u202ey\\x9b");
    EXPECT_EQ(unicodetext::isolatedTitle("Details"), "Details");
    EXPECT_EQ(unicodetext::isolatedTitle("\u202Eabc\n\x1b"), "\u2068\u202Eabc \\x1b\u2069");
    EXPECT_EQ(unicodetext::shownCell("NL91"), "NL91");
    EXPECT_EQ(unicodetext::shownCell("\u202Eabc"), "\u2068\u27E8U+202E\u27E9abc\u2069");
}

// The search terms through the real scans on a statement file of ours (tests/fixtures/lookalike)
// whose descriptions hide the words behind look-alikes, and terms that do the same to plain text. A
// plain term in plain text is looked for as before; the drill-down to a term's transactions and the
// literal statements find the same rows.
TEST_F(LookAlikeImport, SearchTermsSeeThroughLookAlikes) {
    import({fs::path(KV_FIXTURES) / "lookalike" / "searchterms.json"});
    const struct {
        const char* kind;
        std::string term;
        std::vector<std::string> entries;  // the transactions it finds, in booking order
    } cases[] = {
        // In the data: a zero-width space, a Cyrillic А, full-width letters, reversed under a
        // right-to-left override.
        {"look-alikes in the text", "fraude", {"ST-01", "ST-02", "ST-05", "ST-11"}},
        {"a wildcard in a term, look-alikes in the text", "fr_ude", {"ST-01", "ST-02", "ST-05", "ST-11"}},
        {"soft hyphen in the text", "omkoping", {"ST-03"}},
        {"no-break space in the text", "zwarte kas", {"ST-04"}},
        // An accented term finds its word as before (precomposed), and now also written with a
        // combining accent, in capitals, or without the accent.
        {"accents", "caf\u00E9", {"ST-06", "ST-07", "ST-08", "ST-13"}},
        // In the term: a Cyrillic о, a zero-width space, full-width letters.
        {"Cyrillic letter in the term", "r\u043Elex", {"ST-09"}},
        {"zero-width space in the term", "hot\u200Bel", {"ST-12"}},
        {"full-width term", "\uFF52\uFF45\uFF49\uFF53", {"ST-14"}},
        // Small capitals in the text or in the term, a control character (DEL in ASCII text, a C1
        // control beside other letters) inside a word of the text.
        {"small capitals in the text", "boete", {"ST-15"}},
        {"small capitals in the term", "\u0262\u026A\uA730\u1D1B\u1D04\u1D00\u0280\u1D05", {"ST-17"}},
        {"delete character in plain text", "schikking", {"ST-16"}},
        {"C1 control character in the text", "verduistering", {"ST-18"}},
        // Plain text and a plain term compare as they are: a zero is no letter O, an I no 1.
        {"plain stays plain", "bonus IO", {}},
        {"plain term in plain text", "bonus 1", {"ST-10"}},
    };
    // The texts are stored as written: the search itself must see through them.
    std::map<std::string, std::string> ustrd;
    std::map<std::string, std::string> entryOfRow;
    {
        Db db(dataDb().string(), "", OpenMode::ReadOnly);
        Statement st = db.prepare("SELECT rowid, NtryRef, Ustrd FROM Transactions");
        while (st.step()) {
            entryOfRow[st.getText(0)] = st.getText(1);
            ustrd[st.getText(1)] = st.getText(2);
        }
    }
    ASSERT_EQ(ustrd.size(), 18u);
    EXPECT_EQ(ustrd.at("ST-01"), "Betaling fr\u200Baude dossier 12");
    EXPECT_EQ(ustrd.at("ST-11"), "\u202Eeduarf\u202C");
    EXPECT_EQ(ustrd.at("ST-16"), "Betaling schik\u007Fking");
    EXPECT_EQ(ustrd.at("ST-18"), "verduis\u0090tering kas");

    {
        Db general(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey, OpenMode::ReadWrite);
        general.exec("CREATE TABLE Zoektermen (Zoekterm TEXT, Zoekgroep TEXT)");
        general.exec("CREATE TABLE Zoekgroep (Zoektgroep TEXT, GroepAanUit TEXT, versie TEXT)");
        general.exec("INSERT INTO Zoekgroep VALUES ('Eigen', 'aan', '1')");
        for (const auto& c : cases) {
            Statement st = general.prepare("INSERT INTO Zoektermen VALUES (?, 'Eigen')");
            st.bind(1, c.term);
            st.run();
        }
    }
    const auto counts = Dunmere::DSzoektermenFIN();
    ASSERT_EQ(counts.end, Dunmere::RunEnd::Finished) << counts.message;
    const auto details = Dunmere::DSzoektermdetailsFIN();
    ASSERT_EQ(details.end, Dunmere::RunEnd::Finished) << details.message;
    std::map<std::string, std::string> countOf;
    for (std::int64_t row = 1; row <= counts.table->rowcount; ++row)
        countOf[counts.table->GetCell(row, 1)] = counts.table->GetCell(row, 2) + "/" + counts.table->GetCell(row, 3);
    std::map<std::string, std::vector<std::string>> found;
    for (std::int64_t row = 1; row <= details.table->rowcount; ++row) {
        EXPECT_EQ(details.table->GetCell(row, 2), "Ustrd");
        found[details.table->GetCell(row, 1)].push_back(
            entryOfRow.at(std::string(details.table->tagView(static_cast<std::size_t>(row - 1)))));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto it = found.find(c.term);
        EXPECT_EQ(it == found.end() ? std::vector<std::string>{} : it->second, c.entries);
        if (c.entries.empty())
            EXPECT_EQ(countOf.count(c.term), 0u);
        else
            EXPECT_EQ(countOf[c.term], std::to_string(c.entries.size()) + "/0");
        // The drill-down from the count to the term's transactions lists the same ones.
        const auto list = Dunmere::DSanalyse(20, {}, Dunmere::ModeInputs::forTerm(c.term));
        std::vector<std::string> listed;
        for (std::size_t r = 0; r < list->tagCount(); ++r) listed.push_back(entryOfRow.at(std::string(list->tagView(r))));
        EXPECT_EQ(listed, c.entries);
    }

    // A hidden control at either end of a text leaves the blank beside it, which a term " gift " asks for.
    for (const std::string text : {"\u0001 gift \u007F", "\u0090 gift\t\u001B", "\u200B\u0002 gift \u0090"})
        EXPECT_EQ(Dunmere::searchTermForm(text), Dunmere::searchTermForm(" gift ")) << unicodetext::visible(text);

    // The literal statements over the search forms give the same tables.
    std::vector<std::string> terms;
    for (const auto& c : cases) terms.push_back(c.term);
    std::sort(terms.begin(), terms.end());
    Db data(dataDb().string(), "", OpenMode::ReadOnly);
    const auto literalCounts = Dunmere::literal::searchTermCounts(data, terms);
    ASSERT_EQ(literalCounts->rowcount, counts.table->rowcount);
    for (std::int64_t row = 1; row <= counts.table->rowcount; ++row)
        for (int col = 1; col <= 3; ++col) EXPECT_EQ(literalCounts->GetCell(row, col), counts.table->GetCell(row, col));
    const auto literalDetails = Dunmere::literal::searchTermDetails(data, terms);
    ASSERT_EQ(literalDetails->tagCount(), details.table->tagCount());
    for (std::size_t row = 0; row < details.table->tagCount(); ++row)
        EXPECT_EQ(literalDetails->tagView(row), details.table->tagView(row));
    ASSERT_EQ(literalDetails->rowcount, details.table->rowcount);
    for (std::int64_t row = 1; row <= details.table->rowcount; ++row)
        for (int col = 1; col <= 12; ++col)
            EXPECT_EQ(literalDetails->GetCell(row, col), details.table->GetCell(row, col));
}

// The risk classification's keyword flag looks for the active search terms as the search terms do,
// on a statement file of ours (tests/fixtures/lookalike) whose descriptions write "casino" in
// capitals, with a Cyrillic а, a Ukrainian і, a combining accent, a zero-width space, in
// full-width letters, in small capitals and with a control character (DEL): every one of them is
// flagged, a term written with a look-alike finds plain text too, and plain text and a plain term
// still compare as written. The words the flag names for each transaction are the terms whose
// details list it.
TEST_F(LookAlikeImport, RiskKeywordsSeeThroughLookAlikesAsTheSearchTermsDo) {
    import({fs::path(KV_FIXTURES) / "lookalike" / "keywords.json"});
    const std::vector<std::string> terms = {"casino", "caf\u00E9", "bonus IO", "huur", "\u0421asino"};
    risk::setTermLoader([&terms] { return risk::TermLoad{terms, {}}; });
    struct Restore {
        ~Restore() { risk::setTermLoader({}); }
    } restore;
    DECLenFUNCT::sSHARE = "zterm|true|fct_zterm|5";
    ASSERT_EQ(KVSfinRiskclassification().BuildRiskClassification(false).end, risk::RunEnd::Finished);

    std::map<std::string, std::string> words;  // entry -> the flag's words
    std::map<std::string, std::string> entryOfRow;
    {
        Db db(dataDb().string(), "", OpenMode::ReadOnly);
        Statement st = db.prepare(
            "SELECT t.rowid, t.NtryRef, r.flag_words, r.Words FROM Transactions t JOIN RisicoclassificatieKV r "
            "ON r.trRowID = t.rowid");
        while (st.step()) {
            entryOfRow[st.getText(0)] = st.getText(1);
            EXPECT_EQ(st.getInt64(2), st.getText(3).empty() ? 0 : 1) << st.getText(1);
            words[st.getText(1)] = st.getText(3);
        }
    }
    const std::string casino = "casino|\u0421asino";
    EXPECT_EQ(words, (std::map<std::string, std::string>{{"KW-01", casino},  // capitals
                                                         {"KW-02", casino},  // Cyrillic а
                                                         {"KW-03", casino},  // Ukrainian і
                                                         {"KW-04", casino},  // combining accent
                                                         {"KW-05", casino},  // zero-width space
                                                         {"KW-06", casino},  // full-width letters
                                                         {"KW-07", "caf\u00E9"},
                                                         {"KW-08", ""},  // a zero is no letter O
                                                         {"KW-09", "huur"},
                                                         {"KW-10", ""},
                                                         {"KW-11", casino},     // small capitals
                                                         {"KW-12", casino}}));  // delete character

    // The search terms' details find the same terms in the same transactions.
    Db data(dataDb().string(), "", OpenMode::ReadOnly);
    const auto details = Dunmere::searchTermDetails(data, terms, {});
    std::map<std::string, std::vector<std::string>> found;  // entry -> terms, in list order
    for (const std::string& term : terms)
        for (std::int64_t row = 1; row <= details->rowcount; ++row)
            if (details->GetCell(row, 1) == term)
                found[entryOfRow.at(std::string(details->tagView(static_cast<std::size_t>(row - 1))))].push_back(term);
    for (const auto& [entry, flagged] : words) {
        const auto it = found.find(entry);
        EXPECT_EQ(flagged, it == found.end() ? "" : join(it->second, "|")) << entry;
    }
}
