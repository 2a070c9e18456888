// The headless AI data chat: prompt, service client, safety check, SQL answer, history store and
// the question processing with its transcript lines.

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "ChatTestData.h"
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
#include "core/Language.h"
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
        ModuleAIHistorie::resetForTests();
        ModuleAIHistorie::setMessageHook([this](const std::string& m) { messages.push_back(m); });
        chattest::makeFourTransactions(dir.path());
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
    ServiceOptions options{server.url(), std::chrono::milliseconds(5000), Protocol::OwnService, ""};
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
        const json reply =
            AIJsonCall("k", "Korvalis", "p", "q", std::nullopt, 1,
                       {server.url(), std::chrono::milliseconds(c.silent ? 300 : 5000), Protocol::OwnService, ""});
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
    const json refused =
        AIJsonCall("k", "Korvalis", "p", "q", std::nullopt, 1,
                   {"http://ai.korvalis.example", std::chrono::milliseconds(500), Protocol::OwnService, ""});
    EXPECT_EQ(refused["error"], "connection_error");
    EXPECT_EQ(serviceUrl("https://host.example:8443/"), "https://host.example:8443/licentie/ai_json_call.php");
    // An address without a scheme is never completed: nothing is sent, and the reason says why.
    const json schemeless = AIJsonCall("k", "Korvalis", "p", "q", std::nullopt, 1,
                                       {"127.0.0.1:9/x", std::chrono::milliseconds(500), Protocol::OwnService, ""});
    EXPECT_EQ(schemeless["message"], "het adres 127.0.0.1:9/x begint niet met http:// of https://");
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

// Models put the answer's object in a Markdown code fence or among words; the object is read from
// either, and a text without one says so in the program's words.
TEST(AIService, TheAnswerObjectInAModelsText) {
    const json expected = json::parse(R"({"sql":"SELECT {x}\nFROM t","title":"T"})");
    const std::string object = expected.dump();
    for (const std::string& content : {object, "```json\n" + object + "\n```", "```\n" + object + "\n```",
                                       "Here it is:\n```JSON\n" + object + "\n```\nAnything else?",
                                       "Sure! " + object + " Hope this helps {smile}.",
                                       "{note} then " + object, "```sql\nSELECT 1\n```\n" + object}) {
        json reply;
        reply["content"] = content;
        EXPECT_EQ(answerOf(reply), expected) << content;
    }
    const std::string hostile = std::string(4u * 1024 * 1024, '{') + object;  // not read, and no hang
    for (const std::string& content : {std::string("I would run SELECT 1."), std::string("```sql\nSELECT 1\n```"),
                                       std::string("[1, 2]"), std::string("{\"sql\": "), hostile}) {
        json reply;
        reply["content"] = content;
        try {
            answerOf(reply);
            ADD_FAILURE() << content.substr(0, 40);
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "de dienst antwoordde niet in de gevraagde vorm (een JSON-object met de query)");
        }
    }
}

TEST(AISafety, RefusalsAndPasses) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "De query is leeg."},
        {" \n\t ", "De query is leeg."},
        {"select PartyNm from Transactions", ""},
        {"  SELECT 1;  ", ""},
        // One statement as SQLite reads it: empty statements, comments and a ";" in a quoted text or
        // name or in a comment are no second statement.
        {"SELECT 1;;", ""},
        {"SELECT 1; -- done\n/* end */ ;", ""},
        {"SELECT * FROM Transactions WHERE Ustrd LIKE '%;%'", ""},
        {"SELECT 'it''s; here', \"a;b\", `c;d`, [e;f] FROM t", ""},
        {"SELECT 1 /* ; DELETE */ -- ; DROP\n", "Het verboden SQL-commando 'DELETE' is aangetroffen."},
        {"SELECT 1; SELECT 2", "Meerdere SQL-statements zijn niet toegestaan."},
        {"SELECT 'a'';'; SELECT 2", "Meerdere SQL-statements zijn niet toegestaan."},
        {"SELECT 1 -- x\n; SELECT 2", "Meerdere SQL-statements zijn niet toegestaan."},
        {"SELECT 1 /* x */; SELECT 2", "Meerdere SQL-statements zijn niet toegestaan."},
        // Comments and parentheses before the first word.
        {"-- top accounts\nSELECT 1", ""},
        {"/* top\n accounts */\n\tWITH t AS (SELECT 1) SELECT * FROM t", ""},
        {"( (\n SELECT 1))", ""},
        {"-- only a comment", "De query is leeg."},
        {"/* never closed SELECT 1", "De query is leeg."},
        {"-- SELECT\nVALUES (1)", "Alleen SELECT-query's zijn toegestaan."},
        {"(VALUES (1))", "Alleen SELECT-query's zijn toegestaan."},
        {"(", "Alleen SELECT-query's zijn toegestaan."},
        // Any white space after the first word: models write a query over several lines.
        {"SELECT\nPartyNm FROM Transactions", ""},
        {"select\tPartyNm\r\nFROM Transactions", ""},
        {"WITH\n  t AS (SELECT 1)\nSELECT * FROM t", ""},
        {"SELECTPartyNm FROM Transactions", "Alleen SELECT-query's zijn toegestaan."},
        {"SELECT(1)", "Alleen SELECT-query's zijn toegestaan."},
        {"WITHIN", "Alleen SELECT-query's zijn toegestaan."},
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
    // A controller against a local service answering `reply` in `protocol` (the service's own format
    // unless told); requests and queries run at once.
    std::vector<Line> ask(const std::string& question, const std::string& reply, int status = 200,
                          Protocol protocol = Protocol::OwnService) {
        kvtest::LocalHttpServer server(status, reply);
        RecordingTranscript transcript;
        ChatEnvironment env;
        env.serviceKey = [this] { return key; };
        env.serviceOptions = [&server, protocol, this] {
            ServiceOptions options;
            options.address = address ? *address : server.url() + (protocol == Protocol::ChatCompletions ? "/v1" : "");
            options.timeout = std::chrono::milliseconds(5000);
            options.protocol = protocol;
            options.model = "qwen2.5-coder";
            return options;
        };
        env.queryLimits = [this] { return limits; };
        env.whereToSetAddress = [] { return std::string("Instellingen > AI-dienst (adres en model)"); };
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
        taken = controller.VerwerkVraag(question);
        EXPECT_FALSE(controller.busy());
        historyId = controller.historyId;
        requestBody = server.lastBody();
        requestHead = server.lastHead();
        requests = server.requests();
        return transcript.lines;
    }
    std::string key = "geheime-sleutel-42";
    std::optional<std::string> address;  // none: the local server
    QueryLimits limits;
    bool taken = false;
    std::string requestHead;
    int requests = 0;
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
    env.serviceOptions = [] {
        return ServiceOptions{"http://127.0.0.1:9/v1", std::chrono::milliseconds(100), Protocol::ChatCompletions, ""};
    };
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

// The mark before the user's own lines is a word of the interface language, like the rest of the
// chat window; the fixed Dutch "U" stays the Dutch one.
TEST(ChatTranscriptLayout, TheUsersMarkFollowsTheInterfaceLanguage) {
    const std::vector<aichat::ChatRegel> lines = {
        aichat::ChatRegel("Hoeveel transacties per maand?", aichat::RegelType::Vraag)};
    const auto measure = [](const std::string& text) { return 7.0 * static_cast<double>(text.size()); };
    const std::pair<const char*, const char*> marks[] = {{"NL", "U"}, {"EN", "You"}, {"DE", "Sie"}, {"FR", "Vous"}};
    for (const auto& [language, mark] : marks) {
        SCOPED_TRACE(language);
        DECLenFUNCT::sTaal = language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        const aichat::TranscriptLayout layout = aichat::layoutTranscript(lines, 900, 0, "KVS", measure);
        ASSERT_EQ(layout.bubbles.size(), 1u);
        EXPECT_EQ(layout.bubbles[0].style.label, mark);
        EXPECT_EQ(layout.bubbles[0].lines[0], std::string(mark) + "  Hoeveel transacties per maand?");
    }
    DECLenFUNCT::resetToInitial();
}

TEST(ChatTranscriptLayout, WrappingAndBubbles) {
    auto measure = [](const std::string& s) { return 7.0 * static_cast<double>(s.size()); };
    EXPECT_EQ(RegelTekst("een twee drie", 70, measure), (std::vector<std::string>{"een twee", "drie"}));
    EXPECT_EQ(RegelTekst("a\r\n\nb\n", 100, measure), (std::vector<std::string>{"a", "", "b", ""}));
    // A word wider than the line is broken where it fills one, its rest takes the next word beside it;
    // a character of two bytes stays whole.
    EXPECT_EQ(RegelTekst("kort superlangwoordzonderspaties x", 70, measure),
              (std::vector<std::string>{"kort", "superlangw", "oordzonder", "spaties x"}));
    EXPECT_EQ(RegelTekst("caf\u00e9caf\u00e9caf\u00e9", 28, measure),
              (std::vector<std::string>{"caf", "\u00e9ca", "f\u00e9c", "af\u00e9"}));
    EXPECT_EQ(RegelTekst("abc", 1, measure), (std::vector<std::string>{"a", "b", "c"}));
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

// The kept layout answers what a fresh layout answers, through additions, changes, a new
// conversation and another width, and wraps only the bubbles that are new or changed.
TEST(ChatTranscriptLayout, TheKeptLayoutWrapsOnlyWhatChanged) {
    auto measure = [](const std::string& s) { return 7.0 * static_cast<double>(s.size()); };
    const auto same = [&](const TranscriptLayout& kept, const std::vector<ChatRegel>& lines, double width, int scroll) {
        const TranscriptLayout fresh = layoutTranscript(lines, width, scroll, "KVS", measure);
        ASSERT_EQ(kept.bubbles.size(), fresh.bubbles.size());
        EXPECT_EQ(kept.totalHeight, fresh.totalHeight);
        for (std::size_t i = 0; i < fresh.bubbles.size(); ++i) {
            EXPECT_EQ(kept.bubbles[i].lines, fresh.bubbles[i].lines) << i;
            EXPECT_EQ(kept.bubbles[i].top, fresh.bubbles[i].top) << i;
            EXPECT_EQ(kept.bubbles[i].left, fresh.bubbles[i].left) << i;
            EXPECT_EQ(kept.bubbles[i].height, fresh.bubbles[i].height) << i;
        }
    };
    TranscriptLayouter layouter;
    std::vector<ChatRegel> lines = {ChatRegel("Stel een vraag.", RegelType::Antwoord),
                                    ChatRegel("Welke betalingen zijn er in maart gedaan?", RegelType::Vraag),
                                    ChatRegel("De vraag wordt ge\u00efnterpreteerd\u2026", RegelType::Bezig)};
    same(layouter.layout(lines, 966, 0, "KVS", measure), lines, 966, 0);
    EXPECT_EQ(layouter.bubblesLaidOut(), 3);
    EXPECT_EQ(layouter.bytesLaidOut(),
              static_cast<std::int64_t>(lines[0].Tekst.size() + lines[1].Tekst.size() + lines[2].Tekst.size()));
    same(layouter.layout(lines, 966, 40, "KVS", measure), lines, 966, 40);  // scrolling wraps nothing
    EXPECT_EQ(layouter.bubblesLaidOut(), 3);
    lines[2].Type = RegelType::Klaar;  // the same text, another kind (another label)
    lines.emplace_back(std::string(300, 'x') + " en een lange uitleg", RegelType::Antwoord);
    same(layouter.layout(lines, 966, 0, "KVS", measure), lines, 966, 0);
    EXPECT_EQ(layouter.bubblesLaidOut(), 5);
    lines[1].Tekst = "Welke betalingen?";
    same(layouter.layout(lines, 966, 0, "KVS", measure), lines, 966, 0);
    EXPECT_EQ(layouter.bubblesLaidOut(), 6);
    same(layouter.layout(lines, 500, 0, "KVS", measure), lines, 500, 0);  // another width: all again
    EXPECT_EQ(layouter.bubblesLaidOut(), 10);
    lines.erase(lines.begin() + 1, lines.end());  // a new conversation
    same(layouter.layout(lines, 500, 0, "KVS", measure), lines, 500, 0);
    EXPECT_EQ(layouter.bubblesLaidOut(), 10);
}

// A text of the service is kept whole up to kReadableBytes; a longer one is cut before a UTF-8
// character and told how many characters were left out, in the interface language.
TEST(ChatTranscriptLayout, ReadableTextOfTheService) {
    const std::string fits(kReadableBytes, 'a');
    EXPECT_EQ(readableText(fits), fits);
    EXPECT_EQ(readableText(""), "");
    // "é" is two bytes: the one that would be split at the limit is left out whole.
    const std::string accents = std::string(kReadableBytes - 1, 'a') + "\u00e9\u00e9b";
    EXPECT_EQ(readableText(accents),
              std::string(kReadableBytes - 1, 'a') + "\u2026 (tekst ingekort: 3 tekens weggelaten)");
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    EXPECT_EQ(readableText(fits + std::string(1234, 'b')), fits + "\u2026 (text shortened: 1,234 characters left out)");
    DECLenFUNCT::resetToInitial();
}

// ---- chat completions: the protocol of hosted services and local model servers

namespace {

// A chat-completions reply whose message content is `content`.
std::string completion(const std::string& content) {
    json reply = json::parse(R"({"id":"chatcmpl-1","object":"chat.completion","model":"qwen2.5-coder",)"
                             R"("choices":[{"index":0,"finish_reason":"stop","message":{"role":"assistant"}}]})");
    reply["choices"][0]["message"]["content"] = content;
    return reply.dump();
}

}  // namespace

TEST(AIService, ChatCompletionsRequest) {
    kvtest::LocalHttpServer server(200, completion(R"({"sql":"SELECT 1"})"));
    ServiceOptions options;
    options.address = server.url() + "/v1/";
    options.model = " llama3.1 ";
    options.timeout = std::chrono::milliseconds(5000);
    const json reply = askService("  sk-test-99 ", "\n prompt \n", " vraag\n", options);
    EXPECT_EQ(reply, json::parse(R"({"content":"{\"sql\":\"SELECT 1\"}"})"));
    EXPECT_EQ(answerOf(reply)["sql"], "SELECT 1");  // read as the service's own "content"
    EXPECT_NE(server.lastHead().find("POST /v1/chat/completions HTTP"), std::string::npos) << server.lastHead();
    EXPECT_NE(server.lastHead().find("Authorization: Bearer sk-test-99\r\n"), std::string::npos);
    EXPECT_NE(server.lastHead().find("Content-Type: application/json"), std::string::npos);
    const json sent = json::parse(server.lastBody());
    EXPECT_EQ(sent, json::parse(R"({"model":"llama3.1","messages":[{"role":"system","content":"prompt"},)"
                                R"({"role":"user","content":" vraag\n"}],"response_format":{"type":"json_object"}})"));

    // No key: no Authorization header; no model: no model member; a full endpoint is kept as it is.
    options.address = server.url() + "/v1/chat/completions";
    options.model.clear();
    askService("", "p", "q", options);
    EXPECT_EQ(server.lastHead().find("Authorization"), std::string::npos);
    EXPECT_NE(server.lastHead().find("POST /v1/chat/completions HTTP"), std::string::npos);
    EXPECT_FALSE(json::parse(server.lastBody()).contains("model"));
    // A key cannot add a header line.
    askService("k1\r\nX-Extra: 1", "p", "q", options);
    EXPECT_EQ(server.lastHead().find("\r\nX-Extra"), std::string::npos);

    // The service's own format stays a choice.
    options.protocol = Protocol::OwnService;
    options.address = server.url();
    askService("k", "p", "q", options);
    EXPECT_NE(server.lastHead().find("POST /licentie/ai_json_call.php"), std::string::npos);
    EXPECT_EQ(json::parse(server.lastBody())["product"], "Korvalis");
}

TEST(AIService, ChatCompletionsFailuresCarryTheServicesReason) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool silent;
        std::string error;
        std::string reason;  // "*": any text that is not empty
    };
    const std::vector<Case> cases = {
        {"error object with status", 401,
         R"({"error":{"message":"Incorrect API key provided.","type":"invalid_request_error","code":"invalid_api_key"}})",
         false, "HTTP 401", "Incorrect API key provided."},
        {"model missing (Ollama)", 404, R"({"error":{"message":"model \"x\" not found","type":"api_error"}})", false,
         "HTTP 404", "model \"x\" not found"},
        {"error object with 200", 200, R"({"error":{"code":503,"message":"Loading model","type":"unavailable_error"}})",
         false, "503", "Loading model"},
        {"error as text", 500, R"({"error":"out of memory"})", false, "HTTP 500", "out of memory"},
        {"status without JSON", 502, "<html>Bad gateway</html>", false, "HTTP 502", ""},
        {"not JSON", 200, "Hello, I am a model", false, "connection_error", "het antwoord is geen JSON-object"},
        {"no choices", 200, R"({"object":"chat.completion","choices":[]})", false, "connection_error",
         "het antwoord bevat geen choices[0].message.content"},
        {"content not text", 200, R"({"choices":[{"message":{"content":null}}]})", false, "connection_error",
         "het antwoord bevat geen choices[0].message.content"},
        {"no answer in time", 200, "", true, "connection_error", "*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::LocalHttpServer server(c.status, c.body, "", c.silent);
        ServiceOptions options;
        options.address = server.url() + "/v1";
        options.timeout = std::chrono::milliseconds(c.silent ? 300 : 5000);
        const json reply = chatCompletionsCall("k", "p", "q", options);
        EXPECT_EQ(reply["success"], false);
        EXPECT_EQ(reply["error"], c.error);
        if (c.reason == "*")
            EXPECT_FALSE(reply["reason"].get<std::string>().empty());
        else
            EXPECT_EQ(reply["reason"], c.reason);
    }
    // No server at all, and plain HTTP to a host that is not a loopback literal: nothing is sent.
    ServiceOptions options;
    options.address = "http://model.example:8080/v1";
    const json refused = chatCompletionsCall("k", "p", "q", options);
    EXPECT_EQ(refused["error"], "connection_error");
    EXPECT_FALSE(refused["reason"].get<std::string>().empty());
}

TEST(AIService, AddressesThatMayBeUsed) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"http://127.0.0.1:8080/v1", true},
        {"http://[::1]:11434/v1", true},
        {"https://api.example.com/v1", true},
        {"api.example.com/v1", false},  // never completed in silence
        {"127.0.0.1:8080/v1", false},
        {"http://localhost:8080/v1", true},
        {"HTTP://LocalHost:11434/v1", true},
        {"http://localhost.example:8080/v1", false},
        {"http://192.168.1.20:8080/v1", false},
        {"http://127.0.0.1@evil.example/v1", false},
        {"https://host.example/v1 X", false},
        {"https://", false},
    };
    for (const auto& [address, usable] : cases) EXPECT_EQ(usableAddress(address), usable) << address;
    EXPECT_EQ(normalisedAddress(" https://api.example.com/v1/ "), "https://api.example.com/v1");
    EXPECT_EQ(normalisedAddress(" api.example.com/v1 "), "api.example.com/v1");
    EXPECT_EQ(chatCompletionsUrl("http://127.0.0.1:8080/v1"), "http://127.0.0.1:8080/v1/chat/completions");
    EXPECT_EQ(protocolFromSetting(""), Protocol::ChatCompletions);
    EXPECT_EQ(protocolFromSetting("SERVICE"), Protocol::OwnService);
    EXPECT_EQ(protocolFromSetting(protocolSetting(Protocol::ChatCompletions)), Protocol::ChatCompletions);
}

TEST_F(ChatControllerTest, ChatCompletionsAnswersClarifiesAndFails) {
    const auto C = Protocol::ChatCompletions;
    // A question answered with a table.
    const auto answered =
        ask("Welke bijschrijvingen zijn er?",
            completion(R"({"success":true,"query_type":"table","title":"Bijschrijvingen",)"
                       R"("sql":"SELECT rowid, PartyNm, Amt FROM Transactions WHERE CdtDbtInd = 'CRDT'",)"
                       R"("column_types":"ZSR","explanation":"Alle bijschrijvingen.",)"
                       R"("assumptions":[],"warning":"","requires_clarification":false,)"
                       R"("clarification_question":""})"),
            200, C);
    EXPECT_EQ(answered, (std::vector<Line>{{"Welke bijschrijvingen zijn er?", V},
                                           {"De vraag is ge\u00efnterpreteerd", K},
                                           {"De query is veilig bevonden", K},
                                           {"2 regels gevonden", K},
                                           {"Alle bijschrijvingen.", A}}));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].second, "Bijschrijvingen");
    EXPECT_EQ(opened[0].first->rowcount, 2);
    EXPECT_EQ(opened[0].first->GetCell(1, 1), "Werkgever");
    const json sent = json::parse(requestBody);
    EXPECT_EQ(sent["model"], "qwen2.5-coder");
    EXPECT_EQ(sent["messages"][0]["content"], DECLenFUNCT::MaakSQLPrompt());
    EXPECT_EQ(sent["messages"][1]["content"], "Welke bijschrijvingen zijn er?");
    EXPECT_EQ(sent["response_format"]["type"], "json_object");
    EXPECT_NE(requestHead.find("Authorization: Bearer geheime-sleutel-42"), std::string::npos);

    struct Case {
        const char* name;
        int status;
        std::string reply;
        std::vector<Line> lines;
    };
    const std::vector<Case> cases = {
        {"clarification",
         200,
         completion(R"({"requires_clarification":true,"clarification_question":"Over welk jaar?"})"),
         {{"q", V}, {"Meer informatie nodig", L}, {"Over welk jaar?", A}}},
        {"the service's error object",
         401,
         R"({"error":{"message":"Incorrect API key provided.","type":"invalid_request_error"}})",
         {{"q", V},
          {"De AI-aanvraag is mislukt: Onbekende API melding : HTTP 401 (opgegeven reden: Incorrect API key "
           "provided.)",
           F}}},
        {"a reply that is not JSON",
         200,
         "<html>Welcome to nginx!</html>",
         {{"q", V},
          {"De AI-aanvraag is mislukt: Onbekende API melding : connection_error (opgegeven reden: het antwoord is "
           "geen JSON-object)",
           F}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        busyChanges.clear();
        EXPECT_EQ(ask("q", c.reply, c.status, C), c.lines);
        EXPECT_EQ(busyChanges, (std::vector<bool>{true, false}));
    }
    // Content that is not the answer's JSON (a model that wrote prose): the parser's reason.
    const auto prose = ask("q", completion("Here is your query: SELECT 1"), 200, C);
    ASSERT_EQ(prose.size(), 2u);
    EXPECT_EQ(prose[1].type, F);
    EXPECT_TRUE(startsWith(prose[1].text, "De vraag kon niet worden verwerkt: ")) << prose[1].text;
    EXPECT_GT(prose[1].text.size(), std::string("De vraag kon niet worden verwerkt: ").size());
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ChatControllerTest, WithoutAnAddressNothingIsSentAndTheChatSaysWhereToSetIt) {
    for (const Protocol protocol : {Protocol::ChatCompletions, Protocol::OwnService}) {
        address = "   ";
        busyChanges.clear();
        const auto lines = ask("Hoeveel transacties?", completion(R"({"sql":"SELECT 1"})"), 200, protocol);
        EXPECT_EQ(requests, 0);
        EXPECT_FALSE(taken);  // the question stays in its field
        EXPECT_TRUE(busyChanges.empty());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].type, L);
        EXPECT_NE(lines[0].text.find("Instellingen > AI-dienst (adres en model)"), std::string::npos) << lines[0].text;
        EXPECT_NE(lines[0].text.find("http://127.0.0.1:8080/v1"), std::string::npos);
    }
}

TEST_F(ChatControllerTest, AModelsQueryIsBoundedInTimeFunctionsAndRows) {
    const auto C = Protocol::ChatCompletions;
    const auto reply = [](const std::string& sql) {
        json answer;
        answer["sql"] = sql;
        answer["column_types"] = "S";
        answer["title"] = "T";
        return completion(answer.dump());
    };
    // A runaway recursive query stops at the time limit; the chat says so.
    limits.timeLimit = std::chrono::milliseconds(300);
    auto lines = ask(
        "q", reply("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT count(*) FROM r"), 200, C);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], (Line{"De query kon niet worden uitgevoerd: de query liep langer dan de tijdslimiet van 1 "
                              "seconden en is gestopt",
                              F}));
    EXPECT_EQ(ModuleAIHistorie::entry(historyId)->errorMessage,
              "de query liep langer dan de tijdslimiet van 1 seconden en is gestopt");
    EXPECT_TRUE(opened.empty());

    // A function outside the allow-list is refused before anything runs.
    limits = QueryLimits{};
    lines = ask("q", reply("SELECT sqlite_version() AS v FROM Transactions"), 200, C);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], (Line{"De query kon niet worden uitgevoerd: de functie sqlite_version is niet toegestaan in "
                              "een query van de AI",
                              F}));

    // A result over the row cap is cut, and the chat says so before the window opens.
    limits.maxRows = 3;
    lines = ask("q", reply("SELECT PartyNm FROM Transactions ORDER BY rowid"), 200, C);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], (Line{"3 regels gevonden", K}));
    EXPECT_EQ(lines[4], (Line{"Het resultaat is afgekapt na 3 regels; de query gaf er meer.", L}));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first->rowcount, 3);
}

TEST_F(ChatControllerTest, AResultOverItsByteBudgetIsCutAndTheChatSaysWhere) {
    json answer;
    answer["sql"] = "-- wide rows\nSELECT printf('%0300000d', value) AS wide FROM generate_series(1, 10)";
    answer["column_types"] = "S";
    answer["title"] = "T";
    // Rows of 300,000 bytes: three fit in 1 MB, the fourth does not.
    limits.maxResultBytes = 1024 * 1024;
    const auto lines = ask("q", completion(answer.dump()), 200, Protocol::ChatCompletions);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], (Line{"3 regels gevonden", K}));
    EXPECT_EQ(lines[4], (Line{"Het resultaat is afgekapt bij 1 MB; de query gaf meer.", L}));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first->rowcount, 3);
    EXPECT_EQ(ModuleAIHistorie::entry(historyId)->errorMessage, "");
}

TEST_F(ChatDataTest, QueryLimitsOfTheConnection) {
    QueryLimits quick;
    quick.maxValueBytes = 1024 * 1024;
    // Functions: core, date and time, aggregates and the LIKE operator pass; the rest is refused by name.
    const auto allowed = runSqlAnswer(
        "SELECT upper(substr(coalesce(PartyNm, '?'), 1, 3)), strftime('%Y', BookgDt), date(BookgDt, '+1 day'), "
        "round(abs(Amt), 1), printf('%.2f', Amt), length(trim(PartyNm)), typeof(Amt), instr(PartyNm, 'e'), "
        "replace(PartyNm, 'e', 'E'), ifnull(NULL, 1), julianday(BookgDt) > 0 FROM Transactions "
        "WHERE PartyNm LIKE '%e%' OR PartyNm GLOB 'B*'",
        "", false, nullptr, quick);
    EXPECT_TRUE(allowed.ok) << allowed.error;
    EXPECT_EQ(allowed.table->rowcount, 2);
    const auto aggregates = runSqlAnswer(
        "SELECT CdtDbtInd, count(*), sum(Amt), total(Amt), avg(Amt), min(Amt), max(Amt), group_concat(PartyNm) "
        "FROM Transactions GROUP BY CdtDbtInd",
        "SIRRRRRS", false, nullptr, quick);
    EXPECT_TRUE(aggregates.ok) << aggregates.error;
    for (const char* refused : {"sqlite_version", "randomblob", "zeroblob", "sqlite_source_id",
                                "sqlite_compileoption_used", "last_insert_rowid", "changes"}) {
        const std::string args = std::string(refused) == "randomblob"                  ? "8"
                                 : std::string(refused) == "zeroblob"                  ? "8"
                                 : std::string(refused) == "sqlite_compileoption_used" ? "'SECURE_DELETE'"
                                                                                       : "";
        const auto r = runSqlAnswer(std::string("SELECT ") + refused + "(" + args + ")", "S", false, nullptr, quick);
        EXPECT_FALSE(r.ok) << refused;
        EXPECT_EQ(r.error, std::string("de functie ") + refused + " is niet toegestaan in een query van de AI")
            << r.error;
    }
    // The library is built without extension loading: load_extension is no function at all.
    const auto noExtensions = runSqlAnswer("SELECT load_extension('x')", "S", false, nullptr, quick);
    EXPECT_FALSE(noExtensions.ok);
    EXPECT_NE(noExtensions.error.find("no such function: load_extension"), std::string::npos) << noExtensions.error;
    // A value that grows without end is stopped, with its reason.
    const auto growing = runSqlAnswer(
        "WITH RECURSIVE r(s) AS (SELECT 'x' UNION ALL SELECT s || s || s || s FROM r) SELECT length(s) FROM r", "I",
        false, nullptr, quick);
    EXPECT_FALSE(growing.ok);
    EXPECT_TRUE(startsWith(growing.error, "niet genoeg geheugen voor de query: ")) << growing.error;
    // The row cap: exactly at the cap is not cut; one more is.
    QueryLimits four = quick;
    four.maxRows = 4;
    EXPECT_FALSE(runSqlAnswer("SELECT PartyNm FROM Transactions", "S", false, nullptr, four).cut);
    four.maxRows = 3;
    const auto cut = runSqlAnswer("SELECT rowid, PartyNm FROM Transactions", "ZS", false, nullptr, four);
    EXPECT_TRUE(cut.ok);
    EXPECT_TRUE(cut.cut);
    EXPECT_EQ(cut.table->rowcount, 3);
    EXPECT_EQ(cut.table->sRowtag.size(), 3u);
    // A query stopped by its caller is not reported as over the time limit.
    QueryCancel cancel;
    cancel.interrupt();
    const auto stopped = runSqlAnswer(
        "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT count(*) FROM r", "I", false, &cancel);
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.error.find("tijdslimiet"), std::string::npos) << stopped.error;
}
