// One language per window, end to end in the four interface languages: the body of the error report
// after a file that is no bank file was opened, and the explanation column of the sanctions
// screening, are written in the interface language (they were Dutch in every language).

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EndToEndSupport.h"
#include "app/Hoofdscherm.h"
#include "core/Globals.h"
#include "importexport/ErrorWindows.h"
#include "results/ADFWindowDetails.h"
#include "results/ModalHelper.h"
#include "ui/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(OneLanguageEndToEnd, ErrorReportBodyAndSanctionsExplanationFollowTheLanguage) {
    const fs::path home = e2e::startInFreshHome("one-language");
    Hoofdscherm* main = Hoofdscherm::instance();
    ASSERT_NE(main, nullptr);
    main->show();
    ASSERT_EQ(DECLenFUNCT::sTaal, "NL");
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    ASSERT_TRUE(e2e::importWithOpenButton(main, dialogs, fs::path(KV_FIXTURES) / "sanctions" / "screening_ing.sta"));
    const fs::path notes = home / "notes.sta";
    std::ofstream(notes) << "Boodschappen: melk, brood, kaas\n";

    struct Case {
        const char* language;
        std::vector<std::string> report;  // rows the error report shows
        const char* explanation;          // the heading of the explanation column
        const char* exact;                // the explanation of an exact hit
    };
    const Case cases[] = {
        {"NL",
         {"BESTAND NIET HERKEND", "Bestandsnaam        : notes.sta", "Niet herkend als bankbestand en genegeerd: notes.sta",
          "Darkmode "},
         "Uitleg", "Exacte match op genormaliseerde tegenpartijnaam"},
        {"EN",
         {"FILE NOT RECOGNISED", "File name           : notes.sta", "Not recognised as a bank file and skipped: notes.sta",
          "Dark mode "},
         "Explanation", "Exact match on the normalised counterparty name"},
        {"DE",
         {"DATEI NICHT ERKANNT", "Dateiname           : notes.sta",
          "Nicht als Bankdatei erkannt und übersprungen: notes.sta", "Dunkelmodus "},
         "Erläuterung", "Exakte Übereinstimmung mit dem normalisierten Namen der Gegenpartei"},
        {"FR",
         {"FICHIER NON RECONNU", "Nom du fichier      : notes.sta",
          "Non reconnu comme fichier bancaire et ignoré : notes.sta", "Mode sombre "},
         "Explication", "Correspondance exacte sur le nom normalisé de la contrepartie"},
    };
    const std::vector<std::string> dutch = {"Bestandsnaam", "Niet herkend", "BESTAND", "Darkmode", "Exacte match"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_EQ(DECLenFUNCT::sTaal, c.language);

        // The open button with a file that is no bank file: the error report.
        std::string body;
        {
            testsupport::ModalScript script;
            script.add([&body](QWidget* w) {
                auto* report = qobject_cast<WindowSHOWerror*>(w);
                if (!report) return false;
                body = report->TAerrorMessage()->toPlainText().toStdString();
                report->PBok()->click();
                return true;
            });
            dialogs.queueOpenFiles({notes});
            main->PBopen()->click();
            testsupport::pump(50);
            ASSERT_TRUE(script.done());
        }
        for (const std::string& row : c.report) EXPECT_TRUE(contains(body, row)) << row << "\n" << body;
        if (std::string(c.language) != "NL") {
            for (const std::string& word : dutch) EXPECT_FALSE(contains(body, word)) << word << "\n" << body;
        }

        // The sanctions screening: the explanation column and the exact hit's explanation.
        std::vector<std::string> headings;
        std::string explanationOfCuba;
        {
            testsupport::ModalScript script;
            script.add([&](QWidget* w) {
                auto* r = qobject_cast<ADFWindowDetails*>(w);
                if (!r) return false;
                headings = r->headings();
                for (std::int64_t i = 1; i <= r->DataSetAdd->rowcount; ++i)
                    if (r->DataSetAdd->GetCell(i, 1) == "National Bank of Cuba" && r->DataSetAdd->GetCell(i, 5) == "EXACT")
                        explanationOfCuba = r->DataSetAdd->GetCell(i, 7);
                r->close();
                return true;
            });
            main->item(QStringLiteral("MisanctiesPartyNM"))->trigger();
            testsupport::pump();
            ASSERT_TRUE(script.done());
        }
        ASSERT_EQ(headings.size(), 7u);
        EXPECT_EQ(headings[6], c.explanation);
        EXPECT_EQ(explanationOfCuba, c.exact);

        main->BBtaal()->click();
    }
    e2e::endMainWindow();
    fs::remove_all(home);
}
