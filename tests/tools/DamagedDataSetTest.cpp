// A data set that cannot be opened or read, through the main window's real start and handlers: the
// start names it and says why; before an import, a .KVS copy or a parked set takes its place, it is
// kept in its folder under a name with the date and time, and the user is told where. A data set of
// another user is never replaced, nor narrowed.

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <random>

#include "ToolsTestSupport.h"
#include "core/Db.h"
#include "store/ParkedDataSets.h"
#include "tools/SWAPwindow.h"
#include "ui/ScriptedDialogs.h"

namespace fs = std::filesystem;
using toolstest::readAll;
using toolstest::ToolsTest;
using toolstest::writeFile;

namespace {

const fs::path kStatements = fs::path(KV_FIXTURES) / "day_statements" / "two_statements_one_day.sta";

// A count with the Dutch thousands separator ("20.480").
std::string dutchCount(std::uintmax_t n) {
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ".");
    return digits;
}

std::int64_t transactions(const fs::path& dataFile) {
    Db db(dataFile.string(), "", OpenMode::ReadOnly);
    Statement st = db.prepare("SELECT COUNT(*) FROM Transactions");
    return st.step() ? st.getInt64(0) : -1;
}

class DamagedDataSetTest : public ToolsTest {
protected:
    // The files beside the data set that hold a kept one ("data-kept-...sqlite").
    std::vector<fs::path> keptFiles() const {
        std::vector<fs::path> kept;
        for (const auto& e : fs::directory_iterator(dataFolder_))
            if (e.path().filename().string().starts_with("data-kept-")) kept.push_back(e.path());
        return kept;
    }
    void removeKept() {
        for (const fs::path& f : keptFiles()) fs::remove(f);
    }
    // The three kinds of damage the user meets, each written at data.sqlite; answers what the
    // reason names.
    struct Damage {
        const char* name;
        std::function<std::string(DamagedDataSetTest&)> make;
    };
    static std::vector<Damage> damages() {
        return {
            {"random bytes",
             [](DamagedDataSetTest& t) {
                 std::mt19937 random(64);
                 std::string bytes(65536, '\0');
                 for (char& c : bytes) c = static_cast<char>(random());
                 writeFile(t.dataFile(), bytes);
                 return std::string("het bestand is geen SQLite-database");
             }},
            {"cut in the middle",
             [](DamagedDataSetTest& t) {
                 t.makeDataSet({"NL91ABNA0417164300"}, 600);
                 const auto whole = fs::file_size(t.dataFile());
                 const auto cut = whole / 2 + 100;
                 fs::resize_file(t.dataFile(), cut);
                 return "het bestand is afgebroken: het bevat " + dutchCount(cut) + " van zijn " + dutchCount(whole) +
                        " bytes";
             }},
            {"damaged schema",
             [](DamagedDataSetTest& t) {
                 t.makeDataSet({"NL91ABNA0417164300"});
                 std::string bytes = readAll(t.dataFile());
                 for (std::size_t i = 100; i < 600 && i < bytes.size(); ++i) bytes[i] = '\xFF';
                 writeFile(t.dataFile(), bytes);
                 return std::string("het bestand is beschadigd");
             }},
        };
    }
};

}  // namespace

// Each damage: told at start by name and reason, the file untouched; the next import keeps it under
// another name, says where, and puts the new data set in place.
TEST_F(DamagedDataSetTest, AnUnusableDataSetIsToldAtStartAndKeptBeforeAnImportReplacesIt) {
    fs::create_directories(dataFolder_);
    for (const Damage& damage : damages()) {
        SCOPED_TRACE(damage.name);
        const std::string reason = damage.make(*this);
        const std::string bytes = readAll(dataFile());
        ui::ScriptedDialogs script;
        ui::ScopedDialogs installed(script);
        Hoofdscherm* w = startMainWindow();
        ASSERT_EQ(script.messages().size(), 1u);
        const std::string told = script.messages()[0].toStdString();
        EXPECT_EQ(told, "De dataset " + dataFile().string() + " kan niet worden geopend: " + reason +
                            ". Het bestand blijft bewaard: voordat een nieuwe dataset zijn plaats inneemt, wordt het "
                            "opzijgezet onder een naam met datum en tijd.");
        EXPECT_EQ(readAll(dataFile()), bytes);

        script.clear();
        w->openGivenFiles({kStatements});
        const std::vector<fs::path> kept = keptFiles();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(readAll(kept[0]), bytes);
        ASSERT_FALSE(script.messages().empty());
        EXPECT_EQ(script.messages()[0].toStdString(), "De dataset " + dataFile().string() +
                                                          " kon niet worden geopend (" + reason +
                                                          ") en is bewaard als " + kept[0].string() + ".");
        EXPECT_GT(transactions(dataFile()), 0);
        EXPECT_TRUE(w->LBcurrentFile()->text().contains(QStringLiteral("NL91ABNA0417164300")));
        removeKept();
    }
}

// A .KVS copy brought back and a parked set restored go through the same check.
TEST_F(DamagedDataSetTest, ACopyOrAParkedSetKeepsTheUnusableDataSetToo) {
    Hoofdscherm* w = startMainWindow();
    makeDataSet({"ACC1"});
    const fs::path kvs = dataFolder_.parent_path() / "copy.KVS";
    fs::copy_file(dataFile(), kvs);
    ASSERT_TRUE(ParkedDataSets::park(ParkedDataSets::currentPlace(), "Eerste", "2024-06-01").ok());
    const std::string good = readAll(dataFile());
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);

    writeFile(dataFile(), "no data set at all");
    script.queueOpenFiles({kvs});
    w->dispatchMenuItem("MimportDatabase");
    ASSERT_EQ(keptFiles().size(), 1u);
    EXPECT_EQ(readAll(keptFiles()[0]), "no data set at all");
    EXPECT_EQ(readAll(dataFile()), good);
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_TRUE(script.messages()[0].contains(QString::fromStdString(keptFiles()[0].string())));
    removeKept();

    script.clear();
    writeFile(dataFile(), "no data set at all");
    ASSERT_TRUE(toolstest::restoreFirstParkedSet(w));
    ASSERT_EQ(keptFiles().size(), 1u);
    EXPECT_EQ(readAll(keptFiles()[0]), "no data set at all");
    EXPECT_EQ(readAll(dataFile()), good);
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_TRUE(script.messages()[0].contains(QString::fromStdString(keptFiles()[0].string())));
}

// A data set of another user: told at start, never replaced by an import, a .KVS copy or a parked
// set, and its mode stays as its owner set it.
TEST_F(DamagedDataSetTest, AnotherUsersDataSetIsNeverReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    makeDataSet({"ACC1"});
    const fs::path kvs = dataFolder_.parent_path() / "copy.KVS";
    fs::copy_file(dataFile(), kvs);
    ASSERT_TRUE(ParkedDataSets::park(ParkedDataSets::currentPlace(), "Eerste", "2024-06-01").ok());
    writeFile(dataFile(), "someone else's data");
    ASSERT_EQ(::chown(dataFile().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(dataFile().c_str(), 0644), 0);
    const auto unchanged = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(dataFile().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_EQ(readAll(dataFile()), "someone else's data");
        EXPECT_TRUE(keptFiles().empty());
    };
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    Hoofdscherm* w = startMainWindow();
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0].toStdString(),
              "De dataset " + dataFile().string() +
                  " is van een andere gebruiker. Korvalis vervangt hem nooit: verplaats hem voordat u bankbestanden, "
                  "een kopie of een geparkeerde dataset opent.");
    unchanged();

    const std::string refused =
        "De dataset " + dataFile().string() + " is van een andere gebruiker en wordt niet vervangen; er is niets gewijzigd.";
    script.clear();
    w->openGivenFiles({kStatements});
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0].toStdString(), refused);
    unchanged();

    script.clear();
    script.queueOpenFiles({kvs});
    w->dispatchMenuItem("MimportDatabase");
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0].toStdString(), refused);
    unchanged();

    script.clear();
    ASSERT_TRUE(toolstest::restoreFirstParkedSet(w));
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0].toStdString(), refused);
    unchanged();
}

// The start's message as the user sees it, in the four languages (a picture per language when
// KV_SCREENSHOT_DIR names a folder): the file's name and the reason in the stored language.
TEST_F(DamagedDataSetTest, TheStartMessageInFourLanguages) {
    fs::create_directories(dataFolder_);
    writeFile(dataFile(), "no data set at all");
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    const std::pair<const char*, const char*> reasons[] = {{"NL", "het bestand is geen SQLite-database"},
                                                           {"EN", "the file is not an SQLite database"},
                                                           {"DE", "die Datei ist keine SQLite-Datenbank"},
                                                           {"FR", "le fichier n'est pas une base de données SQLite"}};
    for (const auto& [language, reason] : reasons) {
        SCOPED_TRACE(language);
        DECLenFUNCT::SetALGEMEEN("Taal", language);
        QString shown;
        QTimer::singleShot(300, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box) return;
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) shown = label->text();
            if (!dir.isEmpty())
                box->grab().save(dir + QStringLiteral("/unusable-data-set-") + QString::fromLatin1(language).toLower() +
                                 QStringLiteral(".png"));
            QTest::keyClick(box, Qt::Key_Escape);
        });
        startMainWindow();
        EXPECT_TRUE(shown.contains(QString::fromStdString(dataFile().string()))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(reason))) << shown.toStdString();
        EXPECT_EQ(readAll(dataFile()), "no data set at all");
    }
}
