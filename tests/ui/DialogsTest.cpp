#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QPushButton>
#include <QTimer>

#include "UiTestSupport.h"
#include "ui/Dialogs.h"
#include "ui/ScriptedDialogs.h"

namespace fs = std::filesystem;
using ui::Answer;
using ui::QuestionButtons;

TEST(ScriptedDialogs, AnswersInOrderAndRecordsEveryCall) {
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    script.queueOpenFiles({"/data/a.sta", "/data/b.xml"});
    script.queueAnswer(Answer::Yes);
    script.queueSaveFile("/out/x.xlsx");
    script.queueFolder("/in");
    script.queueAnswer(Answer::Cancel);

    auto& d = ui::dialogs();
    EXPECT_EQ(d.openFiles(nullptr, "Open", "/start", "Bank (*.sta)", true),
              (std::vector<fs::path>{"/data/a.sta", "/data/b.xml"}));
    d.message(nullptr, ui::MessageIcon::Warning, "Let op", "Bestand is niet meer aanwezig!");
    EXPECT_EQ(d.question(nullptr, "Vraag", "Doorgaan?"), Answer::Yes);
    EXPECT_EQ(d.saveFile(nullptr, "Save", "/out", "Excel (*.xlsx)"), fs::path("/out/x.xlsx"));
    EXPECT_EQ(d.chooseFolder(nullptr, "Folder", "/"), fs::path("/in"));
    EXPECT_EQ(d.question(nullptr, "Vraag", "Opslaan?", QuestionButtons::YesNoCancel), Answer::Cancel);

    EXPECT_TRUE(script.allConsumed());
    EXPECT_EQ(script.unexpectedCalls(), 0);
    ASSERT_EQ(script.calls().size(), 6u);
    EXPECT_EQ(script.calls()[0].start, fs::path("/start"));
    EXPECT_EQ(script.calls()[0].filter, "Bank (*.sta)");
    EXPECT_TRUE(script.calls()[0].multiple);
    EXPECT_EQ(script.messages(), (std::vector<QString>{"Bestand is niet meer aanwezig!"}));
    EXPECT_EQ(script.calls()[1].icon, ui::MessageIcon::Warning);
    EXPECT_EQ(script.questions(), (std::vector<QString>{"Doorgaan?", "Opslaan?"}));
}

TEST(ScriptedDialogs, AnUnscriptedCallCountsAndIsAnsweredAsCancelled) {
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    script.queueAnswer(Answer::Yes);
    // The next queued answer is a question's, so the file dialog is cancelled and the answer stays.
    EXPECT_TRUE(ui::dialogs().openFiles(nullptr, "Open", {}, {}, false).empty());
    EXPECT_EQ(script.unexpectedCalls(), 1);
    EXPECT_FALSE(script.allConsumed());
    EXPECT_EQ(ui::dialogs().question(nullptr, "t", "q"), Answer::Yes);
    EXPECT_EQ(ui::dialogs().question(nullptr, "t", "q"), Answer::No);
    EXPECT_EQ(ui::dialogs().question(nullptr, "t", "q", QuestionButtons::YesNoCancel), Answer::Cancel);
    EXPECT_TRUE(ui::dialogs().saveFile(nullptr, "s", {}, {}).empty());
    EXPECT_EQ(script.unexpectedCalls(), 4);

    // A cancelled choice is scripted with an empty answer; a single-file dialog gets one file.
    script.clear();
    script.queueOpenFiles({});
    script.queueOpenFiles({"/a", "/b"});
    EXPECT_TRUE(ui::dialogs().openFiles(nullptr, "Open", {}, {}, true).empty());
    EXPECT_EQ(ui::dialogs().openFiles(nullptr, "Open", {}, {}, false), (std::vector<fs::path>{"/a"}));
    EXPECT_EQ(script.unexpectedCalls(), 0);
}

TEST(Dialogs, ScopedInstallationIsUndone) {
    uitest::app();
    ui::Dialogs* real = &ui::dialogs();
    EXPECT_NE(dynamic_cast<ui::QtDialogs*>(real), nullptr);
    {
        ui::ScriptedDialogs outer;
        ui::ScopedDialogs a(outer);
        {
            ui::ScriptedDialogs inner;
            ui::ScopedDialogs b(inner);
            EXPECT_EQ(&ui::dialogs(), &inner);
        }
        EXPECT_EQ(&ui::dialogs(), &outer);
    }
    EXPECT_EQ(&ui::dialogs(), real);
}

namespace {

// Runs `check` on the message box once it is shown, then closes it with `button`.
void whenBoxShows(std::function<void(QMessageBox*)> check, QMessageBox::StandardButton button) {
    QTimer::singleShot(0, [check, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        check(box);
        if (button == QMessageBox::NoButton)
            box->reject();
        else
            box->button(button)->click();
    });
}

}  // namespace

TEST(QtDialogs, MessageAndQuestionShowPlainTextAndMapTheButtons) {
    uitest::app();
    ui::QtDialogs real;
    const QString html = "<b>not bold</b> & <a href='x'>no link</a>";
    whenBoxShows(
        [&](QMessageBox* box) {
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->text(), html);
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
        },
        QMessageBox::Ok);
    real.message(nullptr, ui::MessageIcon::Critical, "Fout", html);

    whenBoxShows(
        [](QMessageBox* box) {
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::Yes));
            EXPECT_EQ(box->button(QMessageBox::Cancel), nullptr);
        },
        QMessageBox::Yes);
    EXPECT_EQ(real.question(nullptr, "Vraag", "Doorgaan?", QuestionButtons::YesNo, Answer::Yes), Answer::Yes);

    // Closing the box without a button counts as No, or as Cancel when Cancel is offered.
    whenBoxShows([](QMessageBox*) {}, QMessageBox::NoButton);
    EXPECT_EQ(real.question(nullptr, "Vraag", "Doorgaan?", QuestionButtons::YesNo, Answer::No), Answer::No);
    whenBoxShows([](QMessageBox* box) { EXPECT_NE(box->button(QMessageBox::Cancel), nullptr); }, QMessageBox::NoButton);
    EXPECT_EQ(real.question(nullptr, "Vraag", "Opslaan?", QuestionButtons::YesNoCancel, Answer::Cancel),
              Answer::Cancel);
    whenBoxShows([](QMessageBox*) {}, QMessageBox::No);
    EXPECT_EQ(real.question(nullptr, "Vraag", "Opslaan?", QuestionButtons::YesNoCancel, Answer::Yes), Answer::No);

    // OK and Cancel: exactly those two buttons; closing the box is Cancel.
    whenBoxShows(
        [](QMessageBox* box) {
            EXPECT_NE(box->button(QMessageBox::Ok), nullptr);
            EXPECT_NE(box->button(QMessageBox::Cancel), nullptr);
            EXPECT_EQ(box->button(QMessageBox::Yes), nullptr);
            EXPECT_EQ(box->button(QMessageBox::No), nullptr);
            EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::Cancel));
        },
        QMessageBox::Ok);
    EXPECT_EQ(real.question(nullptr, "", "Verwijderen?", QuestionButtons::OkCancel, Answer::Cancel), Answer::Ok);
    whenBoxShows([](QMessageBox*) {}, QMessageBox::NoButton);
    EXPECT_EQ(real.question(nullptr, "", "Verwijderen?", QuestionButtons::OkCancel, Answer::Cancel), Answer::Cancel);
}

namespace {

// Runs `check` on the message box once it is shown, then clicks the button with the caption `press`
// (or closes the box when `press` is empty).
void whenConfirmShows(std::function<void(QMessageBox*)> check, const QString& press) {
    QTimer::singleShot(0, [check, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        check(box);
        if (press.isEmpty()) {
            box->reject();
            return;
        }
        for (QAbstractButton* b : box->buttons())
            if (b->text() == press) return b->click();
        ADD_FAILURE() << "no button " << press.toStdString();
        box->reject();
    });
}

QStringList captions(QMessageBox* box) {
    QStringList out;
    for (QAbstractButton* b : box->buttons()) out << b->text();
    out.sort();
    return out;
}

}  // namespace

TEST(QtDialogs, ChooseShowsTwoActionsAndACancelThatEscapeAndReturnPress) {
    uitest::app();
    ui::QtDialogs real;
    const ui::ButtonCaptions captions3{"Eerst parkeren", "Annuleren", "Vervangen zonder parkeren"};
    struct Case {
        const char* press;  // empty: the box is closed (Escape)
        Answer expected;
    };
    const Case cases[] = {{"Eerst parkeren", Answer::Yes},
                          {"Vervangen zonder parkeren", Answer::No},
                          {"Annuleren", Answer::Cancel},
                          {"", Answer::Cancel}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        whenConfirmShows(
            [](QMessageBox* box) {
                EXPECT_EQ(captions(box), (QStringList{"Annuleren", "Eerst parkeren", "Vervangen zonder parkeren"}));
                EXPECT_EQ(box->text(), "<i>Open</i> bankbestand niet geparkeerd");
                EXPECT_EQ(box->informativeText(), "uitleg");
                EXPECT_EQ(box->textFormat(), Qt::PlainText);
                EXPECT_EQ(box->defaultButton()->text(), "Annuleren");
                EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->escapeButton());
            },
            c.press);
        EXPECT_EQ(real.choose(nullptr, ui::MessageIcon::Warning, "", "<i>Open</i> bankbestand niet geparkeerd", "uitleg",
                              captions3),
                  c.expected);
    }

    // The test double: Yes and No as queued, anything else and nothing queued are Cancel.
    ui::ScriptedDialogs script;
    for (Answer a : {Answer::Yes, Answer::No, Answer::Ok}) script.queueAnswer(a);
    EXPECT_EQ(script.choose(nullptr, ui::MessageIcon::Warning, "", "Vraag", "", captions3), Answer::Yes);
    EXPECT_EQ(script.choose(nullptr, ui::MessageIcon::Warning, "", "Vraag", "", captions3), Answer::No);
    EXPECT_EQ(script.choose(nullptr, ui::MessageIcon::Warning, "", "Vraag", "", captions3), Answer::Cancel);
    EXPECT_EQ(script.choose(nullptr, ui::MessageIcon::Warning, "", "Vraag", "", captions3), Answer::Cancel);
    EXPECT_EQ(script.unexpectedCalls(), 1);
    ASSERT_EQ(script.calls().size(), 4u);
    EXPECT_EQ(script.calls()[0].captions.alternative, "Vervangen zonder parkeren");
    EXPECT_EQ(script.calls()[0].buttons, ui::QuestionButtons::YesNoCancel);
}

TEST(QtDialogs, ConfirmShowsTheWindowsOwnCaptionsAndOnlyTheActionGoesOn) {
    uitest::app();
    ui::QtDialogs real;
    const ui::ButtonCaptions delCaptions{"Verwijderen", "Annuleren"};
    whenConfirmShows(
        [](QMessageBox* box) {
            EXPECT_EQ(captions(box), (QStringList{"Annuleren", "Verwijderen"}));
            EXPECT_EQ(box->text(), "Query uit de historie verwijderen?");
            EXPECT_EQ(box->informativeText(), "<b>titel</b>");
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            EXPECT_EQ(box->defaultButton()->text(), "Annuleren");
        },
        "Verwijderen");
    EXPECT_EQ(real.confirm(nullptr, ui::MessageIcon::Warning, "", "Query uit de historie verwijderen?", "<b>titel</b>",
                           delCaptions),
              Answer::Yes);
    whenConfirmShows([](QMessageBox*) {}, "Annuleren");
    EXPECT_EQ(real.confirm(nullptr, ui::MessageIcon::Warning, "", "Weg?", "", delCaptions), Answer::No);
    whenConfirmShows([](QMessageBox* box) { EXPECT_EQ(box->icon(), QMessageBox::Question); }, "");
    EXPECT_EQ(real.confirm(nullptr, ui::MessageIcon::Question, "", "Weg?", "", {"Ja", "Annuleer"}), Answer::No);

    // The test double records the captions and answers Yes only when Yes is queued.
    ui::ScriptedDialogs script;
    script.queueAnswer(Answer::Yes);
    script.queueAnswer(Answer::Cancel);
    EXPECT_EQ(script.confirm(nullptr, ui::MessageIcon::Question, "", "Weg?", "uitleg", {"Ja", "Annuleer"}),
              Answer::Yes);
    EXPECT_EQ(script.confirm(nullptr, ui::MessageIcon::Question, "", "Weg?", "", {"Ja", "Annuleer"}), Answer::No);
    EXPECT_EQ(script.confirm(nullptr, ui::MessageIcon::Question, "", "Weg?", "", {"Ja", "Annuleer"}), Answer::No);
    EXPECT_EQ(script.unexpectedCalls(), 1);
    ASSERT_EQ(script.calls().size(), 3u);
    EXPECT_EQ(script.calls()[0].captions.action, "Ja");
    EXPECT_EQ(script.calls()[0].captions.cancel, "Annuleer");
    EXPECT_EQ(script.calls()[0].explanation, "uitleg");
    EXPECT_EQ(script.questions().front(), "Weg?");
}

// Every box fits its screen: a text of hundreds of lines (or one endless line) is cut so that the
// box takes at most 90 % of the screen's height and its buttons are inside it; the lines left out
// are counted. A short text stays whole. The box that does not wait (notify) fits alike.
TEST(QtDialogs, EveryBoxFitsTheScreenWithItsButtonsInside) {
    uitest::app();
    ui::QtDialogs real;
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const int limit = screen->availableGeometry().height() * 9 / 10;
    QStringList lines;
    for (int i = 1; i <= 300; ++i) lines << QStringLiteral("Regel %1 van de lijst").arg(i);
    const QString many = lines.join(QLatin1Char('\n'));
    QString endless;
    for (int i = 0; i < 3000; ++i) endless += QStringLiteral("NL%1BANK ").arg(i);
    auto fits = [limit](QMessageBox* box) {
        EXPECT_LE(box->height(), limit);
        const QRect inside(QPoint(0, 0), box->size());
        for (QAbstractButton* b : box->buttons())
            EXPECT_TRUE(inside.contains(QRect(b->mapTo(box, QPoint(0, 0)), b->size()))) << b->text().toStdString();
    };
    whenBoxShows(
        [&](QMessageBox* box) {
            fits(box);
            EXPECT_TRUE(box->text().startsWith(QStringLiteral("Regel 1 van de lijst\nRegel 2 van de lijst")));
            EXPECT_FALSE(box->text().contains(QStringLiteral("Regel 300 ")));
            EXPECT_TRUE(box->text().endsWith(QStringLiteral(" regels)")) || box->text().endsWith(QStringLiteral(" lines)")))
                << box->text().right(40).toStdString();
        },
        QMessageBox::Ok);
    real.message(nullptr, ui::MessageIcon::Warning, "Lijst", many);
    whenBoxShows(
        [&](QMessageBox* box) {
            fits(box);
            EXPECT_TRUE(box->text().endsWith(QChar(0x2026)));
        },
        QMessageBox::Yes);
    EXPECT_EQ(real.question(nullptr, "Vraag", endless, QuestionButtons::YesNo, Answer::No), Answer::Yes);
    // A question with its own captions and a long explanation under it.
    whenConfirmShows([&](QMessageBox* box) { fits(box); }, QStringLiteral("Doorgaan"));
    EXPECT_EQ(real.confirm(nullptr, ui::MessageIcon::Warning, "Vraag", QStringLiteral("Doorgaan?"), many,
                           {QStringLiteral("Doorgaan"), QStringLiteral("Stoppen")}),
              Answer::Yes);
    // A short text stays whole.
    whenBoxShows([](QMessageBox* box) { EXPECT_EQ(box->text(), QStringLiteral("Kort")); }, QMessageBox::Ok);
    real.message(nullptr, ui::MessageIcon::Information, "", QStringLiteral("Kort"));
    // The box that does not wait.
    real.notify(nullptr, ui::MessageIcon::Information, "", many);
    QMessageBox* shown = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) shown = box;
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->isModal());
    fits(shown);
    shown->close();
}
