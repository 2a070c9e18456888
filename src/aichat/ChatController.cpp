/*
 * Carries one chat question from the input field to a result window in two background jobs, each
 * followed by a continuation on the GUI thread. VerwerkVraag starts the service request, onReply
 * judges the answer and starts the query, and onQuery reports the rows or the failure. A shared
 * Run passes the question, the transcript line indexes and the results from step to step. A run
 * that finishes, well or badly, goes through end(), which frees the controller for the next
 * question.
 */
#include "aichat/ChatController.h"

#include "aichat/AIHistory.h"
#include "aichat/AIPrompt.h"
#include "aichat/AISafety.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/Text.h"

namespace aichat {

namespace {

// The member's text, or the fallback when absent; a non-text value in its JSON form.
std::string textOf(const nlohmann::ordered_json& object, const char* member, const std::string& fallback = "") {
    if (!object.contains(member)) return fallback;
    const auto& value = object[member];
    if (value.is_string()) return value.get<std::string>();
    // A null member counts as present, so the fallback is not used: a null title gives empty text
    // here, and onQuery then falls back to its own window title.
    if (value.is_null()) return std::string();
    return value.dump();
}

// A member taken as a boolean: true, a non-zero number or the text "true".
bool truthOf(const nlohmann::ordered_json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    // Text other than "true" is false, so "1" is false while the number 1 is true; null, arrays
    // and objects end up false as well.
    if (value.is_string()) return textEquals(trim(value.get<std::string>()), "true");
    return false;
}

// The transcript's step lines, in the order of the list text.
enum class Step { Interpreting, Interpreted, Checking, Safe, Running, Found, NeedsMore };
// The number of a Step picks the line, so a line added or moved here has to move in the enum too:
// Found is 5 and picks "%1 regels gevonden".
constexpr const char* kSteps =
    "De vraag wordt ge\u00efnterpreteerd\u2026\nDe vraag is ge\u00efnterpreteerd\nDe query wordt gecontroleerd\u2026\n"
    "De query is veilig bevonden\nDe query wordt uitgevoerd\u2026\n%1 regels gevonden\nMeer informatie nodig";
// Picked by index: 0 for used-up credits, 1 for a code that is shown in place of %1, 2 when the
// reply names no error.
constexpr const char* kServiceErrors =
    "U heeft geen API bundel of credits zijn op!\nOnbekende API melding : %1\nOnbekende API-fout";

std::string step(Step which, const std::string& count = {}) {
    return tekstRegel(TextId::InterpretingTheQuestionThe, static_cast<std::size_t>(which), kSteps, {count});
}

// "1 row found", "%1 rows found".
std::string rowsFound(std::int64_t rows) {
    // The list holds only the plural, so one row has a text of its own; zero rows take the plural.
    if (rows == 1) return tekst(TextId::Text1RowFound, "1 regel gevonden");
    return step(Step::Found, numbertext::shown(static_cast<double>(rows), 0));
}

std::string queryRunning() {
    return tekst(TextId::AQueryIsRunning, "Er loopt al een query; wacht tot die klaar is of sluit het venster ervan.");
}

}  // namespace

namespace {

std::string notProcessed(const std::exception& e) {
    return tekst(TextId::TheQuestionCouldNot, "De vraag kon niet worden verwerkt: %1", {e.what()});
}

}  // namespace

// The state of one question. The work functions fill reply, answerObject, answerFault and answer,
// and the GUI thread reads them only in the continuation that follows, so these fields need no
// lock. Shared ownership keeps the run alive for work that is still going when the controller is
// gone.
struct ChatController::Run {
    std::string question;
    // Indexes of the lines that are rewritten as their step progresses; -1 lies outside the
    // transcript, where WijzigChatRegel changes nothing.
    std::int64_t firstLine = -1, checkLine = -1, runLine = -1;
    nlohmann::ordered_json reply;
    // The answer object read from the reply, or why there is none; read off the GUI thread with the
    // reply, since a model's text may run to megabytes.
    nlohmann::ordered_json answerObject;
    // What answerOf threw, kept as text so that it can cross from the worker to onReply, which
    // throws it again there.
    std::string answerFault;
    std::string sql, types, explanation, title;
    SqlAnswer answer;
    QueryCancel cancel;
    std::shared_ptr<QueryTurn> turn;  // held while the query runs
};

ChatController::ChatController(ChatTranscript& transcript, ChatEnvironment environment)
    : transcript_(transcript), env_(std::move(environment)) {}

ChatController::~ChatController() { cancel(); }

// Continuations that come later see the false flag and return without touching the controller.
// Nothing sets the flag back to true, so a cancelled controller delivers no further answers. It is
// a plain bool that the continuations read on the GUI thread, so call this there too. An interrupt
// that arrives before the query has started is remembered in QueryCancel.
void ChatController::cancel() {
    *alive_ = false;
    if (current_) current_->cancel.interrupt();
}

std::string ChatController::sFoutmeldingen(const std::string& code) {
    // One code has its own message; another, such as "rate_limit", gives "Onbekende API melding :
    // rate_limit".
    if (code == "insufficient_credits") return tekstRegel(TextId::YouHaveNoAPI, 0, kServiceErrors);
    return tekstRegel(TextId::YouHaveNoAPI, 1, kServiceErrors, {code});
}

bool ChatController::VerwerkVraag(const std::string& fieldText) {
    if (busy_) return false;
    const std::string question = trim(fieldText);
    if (question.empty()) return false;
    const ServiceOptions options = env_.serviceOptions ? env_.serviceOptions() : ServiceOptions{};
    if (trim(options.address).empty()) {
        // Nothing to send to: the question stays in its field and the chat says where to set one.
        transcript_.VoegChatRegelToe(
            tekst(TextId::NoAIServiceAddress,
                  "Er is geen adres van een AI-dienst ingesteld. Stel het in via %1, bijvoorbeeld "
                  "http://127.0.0.1:8080/v1 voor een lokale modelserver (llama.cpp-server of Ollama).",
                  {env_.whereToSetAddress ? env_.whereToSetAddress() : std::string()}),
            RegelType::Aandacht);
        return false;
    }
    // Only an early test: another window can still take the turn while the service is answering,
    // so onReply calls take() itself.
    if (QueryTurn::held()) {
        // A history window runs a query: the question stays in its field until that one ends.
        transcript_.VoegChatRegelToe(queryRunning(), RegelType::Aandacht);
        return false;
    }
    // The refusals above come before this point and so need no end(). The flag is set before the
    // listener is told, so that a call made from within it is refused.
    busy_ = true;
    if (onBusyChanged) onBusyChanged(true);
    transcript_.VoegChatRegelToe(question, RegelType::Vraag);

    auto run = std::make_shared<Run>();
    run->question = question;
    run->firstLine = transcript_.VoegChatRegelToe(step(Step::Interpreting), RegelType::Bezig);
    // Set before runAsync, because an environment that runs work and done at once reaches end()
    // inside that call; setting it afterwards would keep a finished run.
    current_ = run;
    try {
        const std::string key = env_.serviceKey ? env_.serviceKey() : std::string();
        const std::string prompt = DECLenFUNCT::MaakSQLPrompt();
        // A weak pointer can still be tested after the controller is destroyed, when reading the
        // member alive_ through this no longer can.
        std::weak_ptr<bool> alive = alive_;
        // The work captures the run and copies of the settings but not this, so it may outlive the
        // controller, and a setting changed meanwhile does not affect it.
        env_.runAsync(
            [run, key, options, prompt] {
                run->reply = askService(key, prompt, run->question, options);
                try {
                    run->answerObject = answerOf(run->reply);
                } catch (const std::exception& e) {
                    run->answerFault = e.what();
                }
            },
            [this, run, alive] {
                if (auto a = alive.lock(); a && *a) onReply(run);
            });
    } catch (const std::exception& e) {
        transcript_.WijzigChatRegel(run->firstLine, notProcessed(e), RegelType::Fout);
        end();
    }
    // True even after a failed start: the question already stands in the transcript, so the field
    // can be emptied.
    return true;
}

void ChatController::onReply(const std::shared_ptr<Run>& run) {
    try {
        // Only a "success" member that is present and not true counts as a refusal; a reply
        // without one goes on to its answer.
        const auto& reply = run->reply;
        // Every text of the service is shown and kept in a size a person reads (readableText).
        if (reply.contains("success") && !truthOf(reply["success"])) {
            std::string error = reply.contains("error") ? sFoutmeldingen(readableText(textOf(reply, "error")))
                                                        : tekstRegel(TextId::YouHaveNoAPI, 2, kServiceErrors);
            // A chat-completions service's own words, or why the exchange failed.
            if (const std::string reason = readableText(trim(textOf(reply, "reason"))); !reason.empty())
                error = tekst(TextId::Text1ReasonGiven2, "%1 (opgegeven reden: %2)", {error, reason});
            transcript_.WijzigChatRegel(run->firstLine,
                                        tekst(TextId::TheAIRequestFailed, "De AI-aanvraag is mislukt: %1", {error}),
                                        RegelType::Fout);
            end();
            return;
        }
        // Comes after the refusal test, so that a refused request shows the service's own error
        // and not the complaint that its reply holds no answer.
        if (!run->answerFault.empty()) throw std::runtime_error(run->answerFault);
        const nlohmann::ordered_json& answer = run->answerObject;
        // Clarification goes before SQL: an answer that holds both runs nothing.
        if (answer.contains("requires_clarification") && truthOf(answer["requires_clarification"])) {
            const std::string clarification =
                answer.contains("clarification_question")
                    ? readableText(textOf(answer, "clarification_question"))
                    : tekst(TextId::CouldYouMakeThe, "Kunt u de vraag nader verduidelijken?");
            transcript_.WijzigChatRegel(run->firstLine, step(Step::NeedsMore), RegelType::Aandacht);
            transcript_.VoegChatRegelToe(clarification, RegelType::Antwoord);
            end();
            return;
        }
        if (!answer.contains("sql"))
            throw std::runtime_error(tekst(TextId::TheAIAnswerHolds, "Het AI-antwoord bevat geen SQL-query."));
        // The query and its column letters are kept whole, since a cut would change what runs;
        // only the texts meant for reading are shortened.
        run->sql = trim(textOf(answer, "sql"));
        run->types = trim(textOf(answer, "column_types"));
        run->explanation = readableText(trim(textOf(answer, "explanation")));
        run->title = readableText(trim(textOf(answer, "title", tekst(TextId::AIAnalysis, "AI-analyse"))));
        transcript_.WijzigChatRegel(run->firstLine, step(Step::Interpreted), RegelType::Klaar);

        run->checkLine = transcript_.VoegChatRegelToe(step(Step::Checking), RegelType::Bezig);
        std::string reason;
        // Checked before the turn is taken and the query is saved, so a rejected query holds up no
        // other window and leaves no history entry.
        if (!IsVeiligeAISQL(run->sql, reason)) {
            transcript_.WijzigChatRegel(
                run->checkLine, tekst(TextId::TheProposedQueryWas, "De voorgestelde query is afgewezen: %1", {reason}),
                RegelType::Fout);
            end();
            return;
        }
        transcript_.WijzigChatRegel(run->checkLine, step(Step::Safe), RegelType::Klaar);
        // Taken only now, so that waiting for the service does not block the queries of other
        // windows. Null means that another one took the turn since VerwerkVraag looked.
        run->turn = QueryTurn::take();
        if (!run->turn) {
            transcript_.VoegChatRegelToe(queryRunning(), RegelType::Fout);
            end();
            return;
        }
        run->runLine = transcript_.VoegChatRegelToe(step(Step::Running), RegelType::Bezig);
        // Saved before it runs, so that onQuery can record the outcome under this historyId.
        historyId = ModuleAIHistorie::QueryOpslaan(sessionId, DatachatPoperties::sCHATfileType, "", run->question,
                                                   run->title, run->sql, run->types, "table", run->explanation, "");
        std::weak_ptr<bool> alive = alive_;
        const QueryLimits limits = env_.queryLimits ? env_.queryLimits() : QueryLimits{};
        env_.runAsync(
            [run, limits] {
                // The false says that no row id column comes first, though types beginning with
                // "Z" still turn that on. The cancel object lives in the run, which this lambda
                // keeps alive.
                run->answer = runSqlAnswer(run->sql, run->types, false, &run->cancel, limits);
                // Released here and not in onQuery, which is not reached once the window has
                // closed.
                run->turn.reset();  // the next query may start
            },
            [this, run, alive] {
                if (auto a = alive.lock(); a && *a) onQuery(run);
            });
    } catch (const std::exception& e) {
        // A throw after the turn was taken does not keep it: the run gives it up when its last
        // owner lets go.
        transcript_.WijzigChatRegel(run->firstLine, notProcessed(e), RegelType::Fout);
        end();
    }
}

void ChatController::onQuery(const std::shared_ptr<Run>& run) {
    try {
        if (!run->answer.ok) {
            transcript_.WijzigChatRegel(
                run->runLine,
                tekst(TextId::RunningTheQueryFailed, "De query kon niet worden uitgevoerd: %1", {run->answer.error}),
                RegelType::Fout);
            ModuleAIHistorie::UitvoeringBijwerken(historyId, false, 0, run->answer.error);
            end();
            return;
        }
        // Shared, so that a result window can hold on to the table after end() has dropped the
        // run.
        const std::shared_ptr<Dataset>& table = run->answer.table;
        transcript_.WijzigChatRegel(run->runLine, rowsFound(table->rowcount), RegelType::Klaar);
        const std::string windowTitle = run->title.empty() ? tekst(TextId::Analysis, "Analyse") : run->title;
        // Recorded before the window opens, so the history has the outcome even if openResult
        // throws.
        ModuleAIHistorie::UitvoeringBijwerken(historyId, true, table->rowcount, "");
        if (run->answer.cut) transcript_.VoegChatRegelToe(cutNotice(run->answer), RegelType::Aandacht);
        if (env_.openResult) env_.openResult(table, windowTitle);
        if (!run->explanation.empty()) transcript_.VoegChatRegelToe(run->explanation, RegelType::Antwoord);
        end();
    } catch (const std::exception& e) {
        transcript_.WijzigChatRegel(run->firstLine, notProcessed(e), RegelType::Fout);
        end();
    }
}

// Both members are cleared before the listener is called, so it may start the next question from
// within that call.
void ChatController::end() {
    current_.reset();
    busy_ = false;
    if (onBusyChanged) onBusyChanged(false);
}

}  // namespace aichat
