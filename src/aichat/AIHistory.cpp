#include "aichat/AIHistory.h"

#include <algorithm>
#include <ctime>
#include <random>

#include "core/Globals.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "core/Text.h"

namespace ModuleAIHistorie {

std::optional<Db> DB;

namespace {

std::function<void(const std::string&)>& messageHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// The local date and time as SQL text "YYYY-MM-DD HH:MM:SS".
std::string timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

int randomSixDigits() {
    static std::mt19937 rng(std::random_device{}());
    return std::uniform_int_distribution<int>(100000, 999999)(rng);
}

}  // namespace

void setMessageHook(std::function<void(const std::string&)> hook) { messageHook() = std::move(hook); }

void OpenDatabase() {
    if (DB) return;
    const std::filesystem::path file = DECLenFUNCT::fappDATA / "AIQueryHistorie.sqlite";
    try {
        DB.emplace(file.string(), "", OpenMode::CreateReadWrite);
        MaakTabellen();
    } catch (const DbError& e) {
        DB.reset();
        if (messageHook())
            messageHook()(tekst(TextId::TheAIHistoryDatabase, "De database voor AI-historie kon niet worden geopend.") +
                          "\n" + e.what());
    }
}

void MaakTabellen() {
    if (!DB) return;
    DB->exec(
        "CREATE TABLE IF NOT EXISTS AIQueryHistorie (ID INTEGER PRIMARY KEY AUTOINCREMENT, SessionID TEXT NOT "
        "NULL, CreatedAt TEXT NOT NULL, LastUsedAt TEXT, AuditfileType TEXT, SourceFileName TEXT, UserQuestion "
        "TEXT, Title TEXT, SQLQuery TEXT, ColumnTypes TEXT, QueryType TEXT, Explanation TEXT, Warning TEXT, "
        "IsPinned INTEGER NOT NULL DEFAULT 0, Success INTEGER NOT NULL DEFAULT 0, ExecutionCount INTEGER NOT "
        "NULL DEFAULT 0, ResultRowCount INTEGER, ErrorMessage TEXT)");
    DB->exec("CREATE INDEX IF NOT EXISTS IX_AIQueryHistorie_CreatedAt ON AIQueryHistorie(CreatedAt)");
    DB->exec("CREATE INDEX IF NOT EXISTS IX_AIQueryHistorie_IsPinned ON AIQueryHistorie(IsPinned)");
}

std::string NieuweSessionID() {
    std::string id = timestamp();
    id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
    id.erase(std::remove(id.begin(), id.end(), ':'), id.end());
    std::replace(id.begin(), id.end(), ' ', '_');
    return id + "_" + std::to_string(randomSixDigits());
}

std::int64_t QueryOpslaan(const std::string& sessionId, const std::string& auditfileType,
                          const std::string& sourceFileName, const std::string& question, const std::string& title,
                          const std::string& sql, const std::string& columnTypes, const std::string& queryType,
                          const std::string& explanation, const std::string& warning) {
    if (!DB) OpenDatabase();
    if (!DB) return 0;
    try {
        Statement st = DB->prepare(
            "INSERT INTO AIQueryHistorie (SessionID, CreatedAt, AuditfileType, SourceFileName, UserQuestion, Title, "
            "SQLQuery, ColumnTypes, QueryType, Explanation, Warning, IsPinned, Success, ExecutionCount) VALUES (?, ?, "
            "?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0)");
        const std::string created = timestamp();
        int i = 1;
        for (const std::string* v :
             std::initializer_list<const std::string*>{&sessionId, &created, &auditfileType, &sourceFileName, &question,
                                                       &title, &sql, &columnTypes, &queryType, &explanation, &warning})
            st.bind(i++, *v);
        st.run();
        return DB->lastInsertRowId();
    } catch (const DbError& e) {
        Platform::debugLog(std::string("Opslaan AI-historie mislukt: ") + e.what());
        return 0;
    }
}

void UitvoeringBijwerken(std::int64_t id, bool success, std::int64_t rows, const std::string& errorMessage) {
    if (id <= 0 || !DB) return;
    try {
        Statement st = DB->prepare(
            "UPDATE AIQueryHistorie SET LastUsedAt = ?, Success = ?, ExecutionCount = ExecutionCount + 1, "
            "ResultRowCount = ?, ErrorMessage = ? WHERE ID = ?");
        st.bind(1, timestamp()).bind(2, success ? 1 : 0).bind(3, rows).bind(4, errorMessage).bind(5, id);
        st.run();
    } catch (const DbError& e) {
        Platform::debugLog(std::string("Bijwerken AI-historie mislukt: ") + e.what());
    }
}

void OudeHistorieOpschonen(std::int64_t days) {
    if (!DB) return;
    if (days < 1) days = 30;
    try {
        Statement st = DB->prepare("DELETE FROM AIQueryHistorie WHERE IsPinned = 0 AND CreatedAt < datetime('now', ?)");
        st.bind(1, "-" + std::to_string(days) + " days");
        st.run();
    } catch (const DbError& e) {
        Platform::debugLog(std::string("Opschonen AI-historie mislukt: ") + e.what());
    }
}

void resetForTests() { DB.reset(); }

std::vector<ListRow> listEntries(const std::string& search, bool onlyPinned) {
    std::vector<ListRow> rows;
    if (!DB) OpenDatabase();
    if (!DB) return rows;
    const std::string text = trim(search);
    const std::string pattern = "%" + text + "%";
    Statement st = DB->prepare(
        "SELECT ID, CreatedAt, AuditfileType, Title, SourceFileName, IsPinned, Success, ErrorMessage FROM "
        "AIQueryHistorie WHERE (? = 0 OR IsPinned = 1) AND (? = '' OR Title LIKE ? OR UserQuestion LIKE ? OR "
        "SQLQuery LIKE ?) ORDER BY IsPinned DESC, CreatedAt DESC");
    st.bind(1, onlyPinned ? 1 : 0).bind(2, text).bind(3, pattern).bind(4, pattern).bind(5, pattern);
    // The three status words, looked up once for the whole list.
    const std::vector<std::string> statuses =
        tekstRegels(TextId::ErrorSucceededNotRun, "Fout\nGelukt\nNiet uitgevoerd");
    while (st.step()) {
        ListRow r;
        r.id = st.getInt64(0);
        r.createdAt = st.getText(1);
        r.auditfileType = st.getText(2);
        r.title = st.getText(3);
        r.pinned = st.getInt64(5) == 1;
        r.status = statuses[!st.getText(7).empty() ? 0 : st.getInt64(6) == 1 ? 1 : 2];
        rows.push_back(std::move(r));
    }
    return rows;
}

std::optional<Entry> entry(std::int64_t id) {
    if (!DB || id <= 0) return std::nullopt;
    Statement st = DB->prepare(
        "SELECT ID, UserQuestion, Title, SQLQuery, ColumnTypes, Explanation, Warning, IsPinned, ErrorMessage FROM "
        "AIQueryHistorie WHERE ID = ?");
    st.bind(1, id);
    if (!st.step()) return std::nullopt;
    Entry e;
    e.id = st.getInt64(0);
    e.question = st.getText(1);
    e.title = st.getText(2);
    e.sql = st.getText(3);
    e.columnTypes = st.getText(4);
    e.explanation = st.getText(5);
    e.warning = st.getText(6);
    e.pinned = st.getInt64(7) == 1;
    e.errorMessage = st.getText(8);
    return e;
}

void setPinned(std::int64_t id, bool pinned) {
    if (!DB) return;
    Statement st = DB->prepare("UPDATE AIQueryHistorie SET IsPinned = ? WHERE ID = ?");
    st.bind(1, pinned ? 1 : 0).bind(2, id);
    st.run();
}

void deleteEntry(std::int64_t id) {
    if (!DB) return;
    Statement st = DB->prepare("DELETE FROM AIQueryHistorie WHERE ID = ?");
    st.bind(1, id);
    st.run();
}

}  // namespace ModuleAIHistorie
