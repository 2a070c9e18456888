// Runs the reference-database builder (korvalis-refbuild) on small sources in a temporary folder.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>

#include "CoreTestSupport.h"
#include "core/Globals.h"
#include "core/ISOloader.h"
#include "core/Platform.h"

// Starts the builder as a separate process on sources written by the test, then opens the
// databases it made and compares their rows. The sources are a tab-separated language table, or
// JSON lists with binary message catalogues that writeMo lays out byte by byte. runRefbuild hands
// this environment on to the child, which is how a variable set in a test reaches the builder. The
// last test also loads the built files through ISOloader, the way the program reads them.
extern char** environ;

using coretest::TempDir;
namespace fs = std::filesystem;

namespace {

// Runs korvalis-refbuild RESOURCES OUT NAME...; answers its exit code and fills stderrText.
int runRefbuild(const fs::path& resources, const fs::path& out, const std::vector<std::string>& names,
                std::string& stderrText) {
    const std::string exe = std::string(KV_BINARY_DIR) + "/korvalis-refbuild";
    std::vector<std::string> args = {exe, resources.string(), out.string()};
    args.insert(args.end(), names.begin(), names.end());
    // The pointers refer to the strings in args, so args must not change from here until the
    // spawn. The null pointer added last marks the end of the list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The error text lands in the output folder, which must therefore exist before the call.
    const fs::path errFile = out / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, and it does not search PATH,
    // so exe has to be a full path.
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    // Waiting first means the error file is complete when it is read.
    waitpid(pid, &status, 0);
    std::ifstream in(errFile);
    std::stringstream ss;
    ss << in.rdbuf();
    stderrText = ss.str();
    // A builder ended by a signal has no exit code; -1 keeps that apart from a normal 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Writes a GNU message catalogue (.mo) in either byte order.
void writeMo(const fs::path& file, const std::map<std::string, std::string>& entries, bool bigEndian) {
    // The entry with the empty original carries the catalogue's header. It sorts before any other
    // text, so it goes first, and the map delivers the rest in byte order.
    std::vector<std::pair<std::string, std::string>> all = {{"", "Content-Type: text/plain; charset=UTF-8\n"}};
    for (const auto& e : entries) all.push_back(e);  // sorted by original, as msgfmt writes them
    std::string out;
    auto put = [&](std::uint32_t v) {
        unsigned char b[4];
        // Byte i of the value goes to place i, or to place 3 - i for big-endian: 0x950412de is
        // written as de 12 04 95 or as 95 04 12 de.
        for (int i = 0; i < 4; ++i) b[bigEndian ? 3 - i : i] = static_cast<unsigned char>(v >> (8 * i));
        out.append(reinterpret_cast<char*>(b), 4);
    };
    const std::uint32_t n = static_cast<std::uint32_t>(all.size());
    // The header is seven words of 4 bytes, so the first table starts at 28. Each table entry is a
    // length and an offset, 8 bytes: with 4 entries the second table starts at 60 and the texts at
    // 92.
    const std::uint32_t origTable = 28, transTable = origTable + 8 * n;
    std::uint32_t dataStart = transTable + 8 * n;
    put(0x950412de);
    put(0);
    put(n);
    put(origTable);
    put(transTable);
    // A hash table of size zero: readers have to search the sorted originals instead.
    put(0);
    put(dataStart);
    std::string data;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> orig, trans;
    for (const auto& [o, t] : all) {
        // Lengths leave out the closing zero byte, while offsets count from the start of the file.
        // With the texts at 92, the empty original is (0, 92) and the next one starts at 93.
        orig.push_back({static_cast<std::uint32_t>(o.size()), dataStart + static_cast<std::uint32_t>(data.size())});
        data += o;
        data += '\0';
    }
    for (const auto& [o, t] : all) {
        trans.push_back({static_cast<std::uint32_t>(t.size()), dataStart + static_cast<std::uint32_t>(data.size())});
        data += t;
        data += '\0';
    }
    for (auto [len, off] : orig) put(len), put(off);
    for (auto [len, off] : trans) put(len), put(off);
    out += data;
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete on return.
    std::ofstream(file, std::ios::binary) << out;
}

// Gives every value as text, with NULL shown as "<null>" so that a comparison can tell it from an
// empty text.
std::vector<std::vector<std::string>> rows(const fs::path& db, const std::string& sql) {
    Db d(db.string(), {}, OpenMode::ReadOnly);
    Statement st = d.prepare(sql);
    std::vector<std::vector<std::string>> result;
    while (st.step()) {
        std::vector<std::string> row;
        for (int c = 0; c < st.columnCount(); ++c) row.push_back(st.isNull(c) ? "<null>" : st.getText(c));
        result.push_back(row);
    }
    return result;
}

}  // namespace

TEST(LanguageDbBuilder, BuildsOneRowPerNumberAndWarnsAboutConflicts) {
    TempDir src, out;
    std::ofstream(src / "language.tsv", std::ios::binary)
        << "ID\tNL\tEN\tDE\tFR\n"
           "1\tBestand\tFile\tDatei\tFichier\n"
           "2\tRegel een\\nRegel twee\tLine\\tone\tback\\\\slash\t\r\n"
           "1\tBestand\tFile\tDatei\tFichier\n"  // same texts again: fine
           "1\tMap\tFolder\tOrdner\tDossier\n"   // other texts: the first row wins
           "3 Alleen spaties geen tabs\n"        // broken row
           "\n"
           "4000\tte\tgroot\tzu\tgross\n"  // past the last text number
           "400\tsamenvatting\tsummary\tZusammenfassung\tsynthèse\n";
    std::string err;
    ASSERT_EQ(runRefbuild(src.path(), out.path(), {"Language.db"}, err), 0) << err;
    EXPECT_NE(err.find("text 1 is already defined"), std::string::npos) << err;
    EXPECT_NE(err.find("language.tsv:6"), std::string::npos) << err;
    EXPECT_NE(err.find("language.tsv:8"), std::string::npos) << err;
    const auto all = rows(out / "Language.db", "SELECT ID, NL, EN, DE, FR FROM language ORDER BY ID");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], (std::vector<std::string>{"1", "Bestand", "File", "Datei", "Fichier"}));
    // The escapes in the source become a real line break, tab and single backslash. The last field
    // is empty, so the carriage return before the line end was not taken as text.
    EXPECT_EQ(all[1], (std::vector<std::string>{"2", "Regel een\nRegel twee", "Line\tone", "back\\slash", ""}));
    EXPECT_EQ(all[2][0], "400");
}

// The error text must name the absent source, and no database may remain that a later reader could
// take for a finished one.
TEST(LanguageDbBuilder, AMissingSourceFailsWithoutLeavingAFile) {
    TempDir src, out;
    std::string err;
    EXPECT_NE(runRefbuild(src.path(), out.path(), {"Language.db"}, err), 0);
    EXPECT_NE(err.find("language.tsv"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(out / "Language.db"));
}

TEST(IsoCodesBuilder, ReadsTheJsonListsAndTheCataloguesOfBothByteOrders) {
    TempDir root, src, out;
    fs::create_directories(root / "share/iso-codes/json");
    std::ofstream(root / "share/iso-codes/json/iso_3166-1.json")
        << R"({"3166-1": [{"alpha_2": "NL", "alpha_3": "NLD", "name": "Netherlands", "numeric": "528"},
                          {"alpha_2": "CI", "alpha_3": "CIV", "name": "Côte d'Ivoire", "numeric": "384"},
                          {"alpha_2": "BE", "alpha_3": "BEL", "name": "Belgium", "numeric": "056"}]})";
    std::ofstream(root / "share/iso-codes/json/iso_4217.json")
        << R"({"4217": [{"alpha_3": "EUR", "name": "Euro", "numeric": "978"},
                        {"alpha_3": "CHF", "name": "Swiss Franc", "numeric": "756"}]})";
    writeMo(root / "share/locale/nl/LC_MESSAGES/iso_3166-1.mo",
            {{"Belgium", "België"}, {"Côte d'Ivoire", "Ivoorkust"}, {"Netherlands", "Nederland"}}, false);
    // The one big-endian catalogue; its single translation appears in the German column below only
    // if the byte order was recognised.
    writeMo(root / "share/locale/de/LC_MESSAGES/iso_3166-1.mo", {{"Netherlands", "Niederlande"}}, true);
    writeMo(root / "share/locale/nl/LC_MESSAGES/iso_4217.mo", {{"Swiss Franc", "Zwitserse frank"}}, false);
    // No French catalogues at all: the English names stand in.

    ::setenv("KV_ISO_CODES_ROOT", root.path().c_str(), 1);
    std::string err;
    const int rc = runRefbuild(src.path(), out.path(), {"countryiso.db", "curiso.db"}, err);
    ::unsetenv("KV_ISO_CODES_ROOT");
    // The variable is cleared before this check because a failing ASSERT leaves the test at once
    // and would keep it set for later tests.
    ASSERT_EQ(rc, 0) << err;

    // After the name and codes come the Dutch, English, German and French names. A country absent
    // from a catalogue keeps its English name, as Belgium does in German, and "056" keeps its
    // leading zero because codes are text.
    EXPECT_EQ(rows(out / "countryiso.db", "SELECT * FROM 'ISO landen' ORDER BY iso asc"),
              (std::vector<std::vector<std::string>>{
                  {"Belgium", "BE", "BEL", "056", "België", "Belgium", "Belgium", "Belgium"},
                  {"Côte d'Ivoire", "CI", "CIV", "384", "Ivoorkust", "Côte d'Ivoire", "Côte d'Ivoire", "Côte d'Ivoire"},
                  {"Netherlands", "NL", "NLD", "528", "Nederland", "Netherlands", "Niederlande", "Netherlands"}}));
    EXPECT_EQ(rows(out / "curiso.db", "SELECT * FROM isovaluta ORDER BY CURcode asc"),
              (std::vector<std::vector<std::string>>{
                  {"CHF", "Swiss Franc", "756", "Zwitserse frank", "Swiss Franc", "Swiss Franc", "Swiss Franc"},
                  {"EUR", "Euro", "978", "Euro", "Euro", "Euro", "Euro"}}));
    // The column that the result window's country names read.
    EXPECT_EQ(rows(out / "countryiso.db", "SELECT ISO, countryname FROM \"ISO landen\" WHERE ISO = 'NL'"),
              (std::vector<std::vector<std::string>>{{"NL", "Netherlands"}}));
}

TEST(IsoCodesBuilder, TheInstalledIsoCodesGiveNamesInAllFourLanguages) {
    if (!fs::exists("/usr/share/iso-codes/json/iso_3166-1.json")) GTEST_SKIP() << "iso-codes is not installed";
    TempDir src, out;
    std::string err;
    ASSERT_EQ(runRefbuild(src.path(), out.path(), {"countryiso.db", "curiso.db"}, err), 0) << err;
    DECLenFUNCT::resetToInitial();
    ISOloader::clearLists();
    // Points the loader at the freshly built files; this has to come before the two lists are
    // opened.
    Platform::setResourcesFolder(out.path());
    ISOloader::OpenISOcountryList();
    ISOloader::OpenISOcurrencyList();
    // Lower bounds rather than exact counts, since the installed lists differ between systems.
    EXPECT_GT(ISOloader::sLANDISOCODE.size(), 240u);
    EXPECT_GT(ISOloader::sCURISOCODE.size(), 150u);
    const std::vector<std::pair<std::string, std::string>> countries = {
        {"NL", "Nederland"}, {"EN", "Netherlands"}, {"DE", "Niederlande"}, {"FR", "Pays-Bas"}};
    for (const auto& [language, name] : countries) {
        DECLenFUNCT::sTaal = language;
        // The lists were loaded once, before the loop, so the language is applied at each lookup
        // and not while loading.
        EXPECT_EQ(ISOloader::sISOcountryNAME("NL"), name) << language;
    }
    DECLenFUNCT::sTaal = "DE";
    EXPECT_EQ(ISOloader::sISOcurNAME("CHF"), "Schweizer Franken");
    DECLenFUNCT::sTaal = "EN";
    EXPECT_EQ(ISOloader::sISOcurNAME("EUR"), "Euro");
    // Lists, folder and globals outlive this test, so all three are put back for the tests that
    // follow.
    ISOloader::clearLists();
    Platform::setResourcesFolder({});
    DECLenFUNCT::resetToInitial();
}
