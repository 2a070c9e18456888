// The headless AI data chat: prompt, service client, safety check, SQL answer, history store and
// the question processing with its transcript lines.

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "LocalHttpServer.h"
#include "TempDir.h"
#include "aichat/AIHistory.h"
#include "aichat/AIPrompt.h"
#include "aichat/AISafety.h"
#include "aichat/AIService.h"
#include "aichat/ChatController.h"
#include "aichat/ChatTranscript.h"
#include "aichat/SqlAnswer.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Text.h"
#include "store/DataDb.h"

using namespace aichat;
using json = nlohmann::ordered_json;

namespace {

std::vector<std::string> lines(const std::string& text) { return split(text, "\n"); }

// A folder with a data set of four transactions, set as the application-data folder.
class ChatDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        DECLenFUNCT::fappDATA = dir.path();
        ModuleAIHistorie::resetForTests();
        ModuleAIHistorie::setMessageHook([this](const std::string& m) { messages.push_back(m); });
        ASSERT_EQ(CAMTMT940::CreateDatabase(dir.path() / "data.sqlite"), "");
        Db db((dir.path() / "data.sqlite").string());
        db.exec(
            "INSERT INTO Transactions (PartyNm, Amt, CdtDbtInd, BookgDt, Details) VALUES "
            "('Bakker', 10.5, 'DBIT', '2024-01-02', 'false'), ('Huur BV', 750, 'DBIT', '2024-01-03', 'false'),"
            "('Werkgever', 3000, 'CRDT', '2024-01-25', 'false'), (NULL, 1, 'CRDT', '2024-02-01', 'false')");
    }
    void TearDown() override {
        ModuleAIHistorie::resetForTests();
        ModuleAIHistorie::setMessageHook(nullptr);
        DECLenFUNCT::fappDATA.clear();
    }
    std::int64_t count(const std::string& sql) {
        Statement st = ModuleAIHistorie::DB->prepare(sql);
        st.step();
        return st.getInt64(0);
    }
    kvtest::TempDir dir{"kv-aichat"};
    std::vector<std::string> messages;
};

struct Line {
    std::string text;
    RegelType type;
    bool operator==(const Line&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Line& l) { return os << static_cast<int>(l.type) << ":" << l.text; }

class RecordingTranscript : public ChatTranscript {
public:
    std::int64_t VoegChatRegelToe(const std::string& text, RegelType type) override {
        lines.push_back({text, type});
        return static_cast<std::int64_t>(lines.size()) - 1;
    }
    void WijzigChatRegel(std::int64_t index, const std::string& text, RegelType type) override {
        if (index < 0 || index >= static_cast<std::int64_t>(lines.size())) return;
        lines[static_cast<std::size_t>(index)] = {text, type};
    }
    std::vector<Line> lines;
};

}  // namespace

TEST(AIPrompt, FixedTextOfSixtySevenLines) {
    const std::string prompt = DECLenFUNCT::MaakSQLPrompt();
    EXPECT_EQ(prompt, DECLenFUNCT::MaakSQLPrompt());
    EXPECT_EQ(prompt.size(), 3402u);  // bytes in UTF-8
    std::size_t characters = 0;
    for (unsigned char c : prompt) characters += (c & 0xC0) != 0x80;
    EXPECT_EQ(characters, 3397u);
    const auto l = lines(prompt);
    ASSERT_EQ(l.size(), 67u);
    for (int empty : {3, 16, 19, 22, 36, 42, 56, 64})
        EXPECT_TRUE(l[static_cast<std::size_t>(empty - 1)].empty()) << empty;
    EXPECT_EQ(l.front(), "Je bent de SQL-assistent van Korvalis.");
    EXPECT_TRUE(endsWith(prompt, "als kolomtypen Z"));
    std::string example;
    for (int i = 44; i <= 55; ++i) example += l[static_cast<std::size_t>(i - 1)] + "\n";
    const json parsed = json::parse(example);
    std::vector<std::string> keys;
    for (const auto& [k, v] : parsed.items()) keys.push_back(k);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"success", "query_type", "title", "sql", "column_types", "explanation",
                                        "assumptions", "warning", "requires_clarification", "clarification_question"}));
    EXPECT_EQ(split(l[17], ", ").size(), 52u);
    EXPECT_EQ(split(l[20], ", ").size(), 9u);
    EXPECT_EQ(trim(prompt), prompt);
}

TEST(AIService, RequestMembersInOrderAndTheReplyAsSent) {
    kvtest::LocalHttpServer server(200, R"({"success":true,"result":{"sql":"SELECT 1"}})");
    ServiceOptions options{server.url(), std::chrono::milliseconds(5000)};
    const json reply =
        AIJsonCall("  sleutel-123 \n", " Korvalis ", "\n prompt \n", "  vraag \n", std::nullopt, 1, options);
    EXPECT_EQ(reply["result"]["sql"], "SELECT 1");
    const json sent = json::parse(server.lastBody());
    std::vector<std::string> keys;
    for (const auto& [k, v] : sent.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"license_key", "product", "prompt", "input_text", "credits"}));
    EXPECT_EQ(sent["license_key"], "sleutel-123");
    EXPECT_EQ(sent["product"], "Korvalis");
    EXPECT_EQ(sent["prompt"], "prompt");
    EXPECT_EQ(sent["input_text"], "  vraag \n");
    EXPECT_EQ(sent["credits"], 1);
    EXPECT_NE(server.lastHead().find("POST /licentie/ai_json_call.php"), std::string::npos);
    EXPECT_NE(server.lastHead().find("Content-Type: application/json"), std::string::npos);
}

TEST(AIService, EveryBrokenExchangeIsAConnectionError) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string headers;
        bool silent;
        bool isFailure;
    };
    const std::vector<Case> cases = {
        {"error status with JSON is returned", 500, R"({"success":false,"error":"x"})", "", false, false},
        {"HTML page", 500, "<html><body>Internal error</body></html>", "", false, true},
        {"empty body", 200, "", "", false, true},
        {"cut off", 200, R"({"success":true,"result":{"sql":)", "", false, true},
        {"JSON array", 200, R"([1,2,3])", "", false, true},
        {"over 8 MiB", 200, "\"" + std::string(9u * 1024 * 1024, 'a') + "\"", "", false, true},
        {"redirect", 302, R"({"moved":true})", "Location: https://elsewhere.example/\r\n", false, true},
        {"no answer in time", 200, "", "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::LocalHttpServer server(c.status, c.body, c.headers, c.silent);
        const json reply = AIJsonCall("k", "Korvalis", "p", "q", std::nullopt, 1,
                                      {server.url(), std::chrono::milliseconds(c.silent ? 300 : 5000)});
        if (c.isFailure) {
            EXPECT_EQ(reply["success"], false);
            EXPECT_EQ(reply["error"], "connection_error");
            EXPECT_TRUE(reply["message"].is_string());
            std::vector<std::string> keys;
            for (const auto& [k, v] : reply.items()) keys.push_back(k);
            EXPECT_EQ(keys, (std::vector<std::string>{"success", "error", "message"}));
        } else {
            EXPECT_EQ(reply["error"], "x");
        }
    }
    // Plain HTTP to anything but a loopback literal is never sent.
    const json refused = AIJsonCall("k", "Korvalis", "p", "q", std::nullopt, 1,
                                    {"http://ai.korvalis.example", std::chrono::milliseconds(500)});
    EXPECT_EQ(refused["error"], "connection_error");
    EXPECT_EQ(serviceUrl(""), "https://ai.korvalis.example/licentie/ai_json_call.php");
    EXPECT_EQ(serviceUrl("host.example:8443/"), "https://host.example:8443/licentie/ai_json_call.php");
}

TEST(AIService, AttachmentAndAnswerShapes) {
    kvtest::TempDir dir("kv-aichat");
    const auto file = dir.path() / "stuk.txt";
    std::ofstream(file, std::ios::binary) << std::string(100, 'x');
    const json withFile = buildRequest("k", "Korvalis", "p", "q", file, 1);
    EXPECT_EQ(withFile["file_name"], "stuk.txt");
    EXPECT_EQ(withFile["file_mime"], "application/pdf");
    EXPECT_EQ(withFile["file_base64"].get<std::string>().size(), 136u);
    EXPECT_EQ(withFile["file_base64"].get<std::string>().find('\n'), std::string::npos);
    EXPECT_FALSE(buildRequest("k", "Korvalis", "p", "q", dir.path() / "missing.pdf", 1).contains("file_name"));
    std::ofstream(dir.path() / "leeg.pdf");
    EXPECT_EQ(buildRequest("k", "Korvalis", "p", "q", dir.path() / "leeg.pdf", 1)["file_base64"], "");

    const json answer = json::parse(R"({"sql":"SELECT 1","title":"T"})");
    for (const json& reply : {json::parse(R"({"result":{"sql":"SELECT 1","title":"T"}})"),
                              json::parse(R"({"result":"{\"sql\":\"SELECT 1\",\"title\":\"T\"}"})"),
                              json::parse(R"({"content":"{\"sql\":\"SELECT 1\",\"title\":\"T\"}"})"),
                              json::parse(R"({"sql":"SELECT 1","title":"T"})"),
                              json::parse(R"({"result":{"sql":"SELECT 1","title":"T"},"content":"{}"})")})
        EXPECT_EQ(answerOf(reply), answer) << reply.dump();
    EXPECT_THROW(answerOf(json::parse(R"({"result":"geen json"})")), std::exception);
}

TEST(AISafety, RefusalsAndPasses) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "De query is leeg."},
        {" \n\t ", "De query is leeg."},
        {"select PartyNm from Transactions", ""},
        {"  SELECT 1;  ", ""},
        {"SELECT 1;;", "Meerdere SQL-statements zijn niet toegestaan."},
        {"SELECT * FROM Transactions WHERE Ustrd LIKE '%;%'", "Meerdere SQL-statements zijn niet toegestaan."},
        {"SELECT\nPartyNm FROM Transactions", "Alleen SELECT-query's zijn toegestaan."},
        {"WITH t AS (SELECT 1) SELECT * FROM t", ""},
        {"SELECT * FROM Transactions WHERE Ustrd LIKE '%delete%'",
         "Het verboden SQL-commando 'DELETE' is aangetroffen."},
        {"SELECT UpdatedAt, CreatedBy, DROP_LIST FROM x", ""},
        {"SELECT 1 WHERE 'DELETE' <> 'INSERT'", "Het verboden SQL-commando 'INSERT' is aangetroffen."},
        {"SELECT name FROM sqlite_master", "SQLite-systeemtabellen mogen niet worden geraadpleegd."},
        {"SELECT name FROM sqlite_temp_master", ""},
        {"SELECT * FROM pragma_table_info('Transactions')", ""},
        {"SELECT replace(PartyNm, 'a', 'b') FROM Transactions", ""},
        {"DELETE FROM Transactions", "Alleen SELECT-query's zijn toegestaan."},
    };
    for (const auto& [sql, expected] : cases) {
        std::string reason = "stale";
        EXPECT_EQ(IsVeiligeAISQL(sql, reason), std::string(expected).empty()) << sql;
        EXPECT_EQ(reason, expected) << sql;
    }
}

TEST_F(ChatDataTest, SqlAnswerTypesTagsAndFailures) {
    auto zsrd = runSqlAnswer("SELECT rowid, PartyNm, Amt, BookgDt FROM Transactions ORDER BY rowid", "ZSRD", false);
    ASSERT_TRUE(zsrd.ok);
    const Dataset& t = *zsrd.table;
    EXPECT_EQ(t.colcount, 3);
    EXPECT_EQ(t.rowcount, 4);
    EXPECT_EQ(t.stype, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(t.sHead, (std::vector<std::string>{"PartyNm", "Amt", "BookgDt"}));
    EXPECT_TRUE(t.bRowtag);
    EXPECT_EQ(t.sRowtag, (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(t.GetCell(1, 2), "10.5");
    EXPECT_EQ(t.GetCell(4, 1), "");  // NULL reads as empty text

    const auto srdFlag = runSqlAnswer("SELECT rowid, PartyNm, Amt, BookgDt FROM Transactions", "SRD", true);
    EXPECT_EQ(srdFlag.table->stype, t.stype);
    EXPECT_TRUE(srdFlag.table->bRowtag);
    EXPECT_EQ(runSqlAnswer("SELECT PartyNm, Amt, BookgDt, 1, 2 FROM Transactions", "srd", false).table->stype,
              (std::vector<std::int64_t>{1, 2, 3, 1, 1}));
    EXPECT_EQ(runSqlAnswer("SELECT rowid, PartyNm, Amt FROM Transactions", "ZZS", false).table->stype,
              (std::vector<std::int64_t>{1, 1}));
    EXPECT_EQ(runSqlAnswer("SELECT Amt, BookgDt FROM Transactions", "", false).table->stype,
              (std::vector<std::int64_t>{1, 1}));
    const auto none = runSqlAnswer("SELECT PartyNm FROM Transactions WHERE 0", "S", false);
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.table->colcount, 1);
    EXPECT_EQ(none.table->rowcount, 0);
    const auto onlyRowid = runSqlAnswer("SELECT rowid FROM Transactions", "Z", false);
    EXPECT_TRUE(onlyRowid.ok);
    EXPECT_EQ(onlyRowid.table->colcount, 0);

    // Refused by the database, not by the textual check: no column, a change, two statements, ATTACH.
    for (const char* bad : {"SELECT Onbekend FROM Transactions",
                            "WITH t AS (SELECT 1) REPLACE INTO Transactions (MsgId) SELECT 'x' FROM t",
                            "SELECT 1; DELETE FROM Transactions", "ATTACH DATABASE 'x.db' AS x",
                            "SELECT * FROM sqlite_master; PRAGMA writable_schema=1"}) {
        const auto r = runSqlAnswer(bad, "S", false);
        EXPECT_FALSE(r.ok) << bad;
        EXPECT_FALSE(r.error.empty()) << bad;
        EXPECT_EQ(r.table->colcount, 0) << bad;
    }
    std::string reason;
    EXPECT_TRUE(IsVeiligeAISQL("WITH t AS (SELECT 1) REPLACE INTO Transactions (MsgId) SELECT 'x' FROM t", reason));
    Db check((dir.path() / "data.sqlite").string(), "", OpenMode::ReadOnly);
    Statement n = check.prepare("SELECT COUNT(*) FROM Transactions");
    n.step();
    EXPECT_EQ(n.getInt64(0), 4);  // nothing was written

    EXPECT_TRUE(runSqlAnswer("   ", "S", false).ok);
    std::filesystem::remove(dir.path() / "data.sqlite");
    EXPECT_FALSE(runSqlAnswer("SELECT 1", "I", false).ok);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data.sqlite"));  // never created by the open
}

TEST_F(ChatDataTest, HistoryStoreSavesRecordsAndPurges) {
    ModuleAIHistorie::OpenDatabase();
    ASSERT_TRUE(ModuleAIHistorie::DB);
    const std::string session = ModuleAIHistorie::NieuweSessionID();
    EXPECT_EQ(session.size(), 22u);
    EXPECT_EQ(session[8], '_');
    EXPECT_EQ(session[15], '_');
    const auto id = ModuleAIHistorie::QueryOpslaan(session, "BANK", "", "vraag 'met' ; quotes", "T", "SELECT 1", "I",
                                                   "table", "uitleg", "");
    ASSERT_GT(id, 0);
    ModuleAIHistorie::UitvoeringBijwerken(0, true, 5, "");  // nothing
    ModuleAIHistorie::UitvoeringBijwerken(id, false, 0, "fout");
    ModuleAIHistorie::UitvoeringBijwerken(id, true, 7, "");
    auto e = ModuleAIHistorie::entry(id);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->question, "vraag 'met' ; quotes");
    EXPECT_EQ(count("SELECT ExecutionCount FROM AIQueryHistorie WHERE ID = " + std::to_string(id)), 2);
    EXPECT_EQ(count("SELECT ResultRowCount FROM AIQueryHistorie WHERE ID = " + std::to_string(id)), 7);

    // Old rows: a pinned one of 40 days survives, an unpinned one of 31 days goes.
    ModuleAIHistorie::DB->exec(
        "INSERT INTO AIQueryHistorie (SessionID, CreatedAt, IsPinned, Title) VALUES "
        "('s', datetime('now', 'localtime', '-40 days'), 1, 'oud vast'),"
        "('s', datetime('now', 'localtime', '-31 days'), 0, 'oud los'),"
        "('s', datetime('now', 'localtime', '-5 days'), 0, 'recent')");
    ModuleAIHistorie::OudeHistorieOpschonen(0);  // 30 days
    EXPECT_EQ(count("SELECT COUNT(*) FROM AIQueryHistorie WHERE Title = 'oud los'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AIQueryHistorie WHERE Title IN ('oud vast', 'recent', 'T')"), 3);

    // The list: pinned first, then newest; search in title, question and SQL; status texts.
    auto list = ModuleAIHistorie::listEntries("", false);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].title, "oud vast");
    EXPECT_EQ(list[1].title, "T");
    EXPECT_EQ(list[1].status, "Gelukt");
    EXPECT_EQ(list[2].status, "Niet uitgevoerd");
    EXPECT_EQ(ModuleAIHistorie::listEntries("  QUOTES ", false).size(), 1u);
    EXPECT_EQ(ModuleAIHistorie::listEntries("", true).size(), 1u);
    ModuleAIHistorie::setPinned(id, true);
    EXPECT_EQ(ModuleAIHistorie::listEntries("", true).size(), 2u);
    ModuleAIHistorie::deleteEntry(id);
    EXPECT_FALSE(ModuleAIHistorie::entry(id));
    EXPECT_TRUE(messages.empty());
}

TEST_F(ChatDataTest, HistoryFileThatIsNoDatabaseIsReportedEachTime) {
    std::ofstream(dir.path() / "AIQueryHistorie.sqlite") << "geen database";
    ModuleAIHistorie::OpenDatabase();
    EXPECT_FALSE(ModuleAIHistorie::DB);
    EXPECT_EQ(ModuleAIHistorie::QueryOpslaan("s", "BANK", "", "q", "t", "SELECT 1", "I", "table", "", ""), 0);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(startsWith(messages[0], "De database voor AI-historie kon niet worden geopend.\n"));
    ModuleAIHistorie::OudeHistorieOpschonen(30);  // nothing, no message
    EXPECT_EQ(messages.size(), 2u);
}

namespace {

class ChatControllerTest : public ChatDataTest {
protected:
    // A controller against a local service answering `reply`; requests and queries run at once.
    std::vector<Line> ask(const std::string& question, const std::string& reply, int status = 200) {
        kvtest::LocalHttpServer server(status, reply);
        RecordingTranscript transcript;
        ChatEnvironment env;
        env.serviceKey = [] { return std::string("geheime-sleutel-42"); };
        env.serviceOptions = [&server] { return ServiceOptions{server.url(), std::chrono::milliseconds(5000)}; };
        env.runAsync = [](std::function<void()> work, std::function<void()> done) {
            work();
            done();
        };
        env.openResult = [this](std::shared_ptr<Dataset> table, const std::string& title) {
            opened.emplace_back(table, title);
        };
        ChatController controller(transcript, env);
        controller.sessionId = "20250314_090503_123456";
        controller.onBusyChanged = [this](bool busy) { busyChanges.push_back(busy); };
        controller.VerwerkVraag(question);
        EXPECT_FALSE(controller.busy());
        historyId = controller.historyId;
        requestBody = server.lastBody();
        return transcript.lines;
    }
    std::vector<std::pair<std::shared_ptr<Dataset>, std::string>> opened;
    std::vector<bool> busyChanges;
    std::int64_t historyId = 0;
    std::string requestBody;
};

const RegelType V = RegelType::Vraag, A = RegelType::Antwoord, K = RegelType::Klaar, F = RegelType::Fout,
                L = RegelType::Aandacht;

}  // namespace

TEST_F(ChatControllerTest, ASuccessfulQuestionShowsEveryStepAndOpensTheResult) {
    DatachatPoperties::sCHATfileType = "BANK";
    const auto lines = ask(
        "  Welke betalingen zijn er?  ",
        R"({"success":true,"result":{"sql":"SELECT rowid, PartyNm, Amt FROM Transactions WHERE CdtDbtInd = 'DBIT'",)"
        R"("column_types":"ZSR","title":"Betalingen","explanation":"Alle afschrijvingen."}})");
    EXPECT_EQ(lines, (std::vector<Line>{{"Welke betalingen zijn er?", V},
                                        {"De vraag is ge\u00efnterpreteerd", K},
                                        {"De query is veilig bevonden", K},
                                        {"2 regels gevonden", K},
                                        {"Alle afschrijvingen.", A}}));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].second, "Betalingen");
    EXPECT_EQ(opened[0].first->rowcount, 2);
    EXPECT_EQ(busyChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(json::parse(requestBody)["input_text"], "Welke betalingen zijn er?");
    auto e = ModuleAIHistorie::entry(historyId);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->title, "Betalingen");
    EXPECT_EQ(count("SELECT Success FROM AIQueryHistorie WHERE ID = " + std::to_string(historyId)), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AIQueryHistorie WHERE AuditfileType = 'BANK'"), 1);
}

TEST_F(ChatControllerTest, EveryOtherEndingLeavesItsLinesAndTheWindowIdle) {
    struct Case {
        const char* name;
        std::string reply;
        std::vector<Line> lines;
        int saved;
    };
    const std::vector<Case> cases = {
        {"no credits",
         R"({"success":false,"error":"insufficient_credits","message":"op"})",
         {{"q", V}, {"De AI-aanvraag is mislukt: U heeft geen API bundel of credits zijn op!", F}},
         0},
        {"other code",
         R"({"success":false,"error":"bad_key"})",
         {{"q", V}, {"De AI-aanvraag is mislukt: Onbekende API melding : bad_key", F}},
         0},
        {"no code", R"({"success":false})", {{"q", V}, {"De AI-aanvraag is mislukt: Onbekende API-fout", F}}, 0},
        {"not JSON",
         "<html>oeps</html>",
         {{"q", V}, {"De AI-aanvraag is mislukt: Onbekende API melding : connection_error", F}},
         0},
        {"clarification",
         R"({"result":{"requires_clarification":true,"clarification_question":"Welk jaar?","sql":"SELECT 1"}})",
         {{"q", V}, {"Meer informatie nodig", L}, {"Welk jaar?", A}},
         0},
        {"clarification without question",
         R"({"requires_clarification":true})",
         {{"q", V}, {"Meer informatie nodig", L}, {"Kunt u de vraag nader verduidelijken?", A}},
         0},
        {"no sql",
         R"({"result":{"title":"x"}})",
         {{"q", V}, {"De vraag kon niet worden verwerkt: Het AI-antwoord bevat geen SQL-query.", F}},
         0},
        {"refused",
         R"({"sql":"SELECT 1; DROP TABLE Transactions"})",
         {{"q", V},
          {"De vraag is ge\u00efnterpreteerd", K},
          {"De voorgestelde query is afgewezen: Meerdere SQL-statements zijn niet toegestaan.", F}},
         0},
        {"empty sql",
         R"({"sql":""})",
         {{"q", V},
          {"De vraag is ge\u00efnterpreteerd", K},
          {"De voorgestelde query is afgewezen: De query is leeg.", F}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        busyChanges.clear();
        EXPECT_EQ(ask("q", c.reply), c.lines);
        EXPECT_EQ(busyChanges, (std::vector<bool>{true, false}));
    }
    EXPECT_TRUE(opened.empty());
    ModuleAIHistorie::OpenDatabase();
    EXPECT_EQ(count("SELECT COUNT(*) FROM AIQueryHistorie"), 0);  // nothing refused or unanswered was saved
}

TEST_F(ChatControllerTest, AFailingQueryIsAnErrorAndRecordedAsFailed) {
    const auto lines = ask("q", R"({"sql":"SELECT Onbekend FROM Transactions","column_types":"S"})");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3].type, F);
    EXPECT_TRUE(startsWith(lines[3].text, "De query kon niet worden uitgevoerd: ")) << lines[3].text;
    EXPECT_TRUE(opened.empty());
    auto e = ModuleAIHistorie::entry(historyId);
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->errorMessage.empty());
    EXPECT_EQ(ModuleAIHistorie::listEntries("", false).front().status, "Fout");

    // A title that is blank opens "Analyse"; no title at all gives "AI-analyse".
    ask("q", R"({"sql":"SELECT 1 AS een","title":"  "})");
    ask("q", R"({"sql":"SELECT 1 AS een"})");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].second, "Analyse");
    EXPECT_EQ(opened[1].second, "AI-analyse");
}

TEST_F(ChatControllerTest, BlankBusyAndTheKeyNeverLogged) {
    RecordingTranscript transcript;
    ChatEnvironment env;
    std::function<void()> pendingDone;
    env.runAsync = [&](std::function<void()>, std::function<void()> done) { pendingDone = std::move(done); };
    ChatController controller(transcript, env);
    EXPECT_FALSE(controller.VerwerkVraag(" \n "));
    EXPECT_TRUE(transcript.lines.empty());
    EXPECT_TRUE(controller.VerwerkVraag("eerste"));
    EXPECT_TRUE(controller.busy());
    EXPECT_FALSE(controller.VerwerkVraag("tweede"));  // busy: nothing
    EXPECT_EQ(transcript.lines.size(), 2u);
    controller.cancel();  // the window closes: the late answer is dropped
    pendingDone();
    EXPECT_EQ(transcript.lines.size(), 2u);

    testing::internal::CaptureStderr();
    ask("q", R"({"sql":"SELECT 1 AS een"})");
    ask("q", "kapot", 500);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("geheime-sleutel-42"), std::string::npos);
}

TEST(ChatTranscriptLayout, WrappingAndBubbles) {
    auto measure = [](const std::string& s) { return 7.0 * static_cast<double>(s.size()); };
    EXPECT_EQ(RegelTekst("een twee drie", 70, measure), (std::vector<std::string>{"een twee", "drie"}));
    EXPECT_EQ(RegelTekst("a\r\n\nb\n", 100, measure), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(RegelTekst("kort superlangwoordzonderspaties x", 70, measure),
              (std::vector<std::string>{"kort", "superlangwoordzonderspaties", "x"}));
    EXPECT_EQ(RegelTekst("   ingesprongen", 200, measure), (std::vector<std::string>{"ingesprongen"}));

    std::vector<ChatRegel> lines = {ChatRegel("vraag", RegelType::Vraag), ChatRegel("antwoord", RegelType::Antwoord),
                                    ChatRegel("x\n", RegelType::Fout)};
    const auto layout = layoutTranscript(lines, 966, 0, "KVS", measure);
    ASSERT_EQ(layout.bubbles.size(), 3u);
    EXPECT_EQ(layout.bubbles[0].left, 250);
    EXPECT_EQ(layout.bubbles[0].width, 700);
    EXPECT_EQ(layout.bubbles[0].lines, std::vector<std::string>{"U  vraag"});
    EXPECT_EQ(layout.bubbles[1].left, 16);
    EXPECT_EQ(layout.bubbles[1].width, 821);
    EXPECT_EQ(layout.bubbles[1].lines, std::vector<std::string>{"KVS  antwoord"});
    EXPECT_EQ(layout.bubbles[0].height, 44);
    EXPECT_EQ(layout.bubbles[2].height, 2 * 19 + 24);  // a trailing line end adds a line
    EXPECT_EQ(layout.bubbles[1].top, 16 + 44 + 12);
    EXPECT_EQ(layout.totalHeight, 16 + 44 + 12 + 44 + 12 + 62 + 12);
    EXPECT_EQ(layoutTranscript({}, 966, 0, "KVS", measure).totalHeight, 16);
    EXPECT_EQ(layoutTranscript({ChatRegel("a", RegelType::Antwoord)}, 966, 0, "", measure).bubbles[0].lines,
              std::vector<std::string>{"a"});
    EXPECT_EQ(ChatRegel("x", RegelType::Klaar).ID.size(), 6u);
}
