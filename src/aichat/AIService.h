#pragma once
// The one client of the AI service, in two protocols (setting AIProtocol):
//
// - chat completions (the default): the protocol that hosted services and local model servers
//   (llama.cpp server, Ollama, vLLM) share. POST <address>/chat/completions with the model, the
//   system prompt as the system message, the question as the user message and JSON output asked
//   for; the key, when set, as a bearer token. The reply's choices[0].message.content is handed on
//   as the envelope {"content": <text>}, so the answer object is read from it as from the service's
//   own "content". A failure of the service (an HTTP status of 400 or more, or its error object
//   {"error": {"message": ...}}) becomes {"success": false, "error": <"HTTP 401", or the error's
//   code or type>, "message": <its message>, "reason": <its message>}.
// - the service's own format: one POST of one JSON request to <address>/licentie/ai_json_call.php,
//   one JSON reply back whatever the HTTP status.
//
// In both, a failed exchange (no connection, time-out, an answer that is no JSON object, one over
// 8 MiB, a redirect, an untrusted certificate) comes back as the failure object
// {"success": false, "error": "connection_error", "message": <reason>} (chat completions add the
// same text as "reason", which the chat shows). The address is a setting (AIHost); without one
// nothing is sent. The key and the request body are never written to any log.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace aichat {

// The path of the service's own format on its host.
inline constexpr const char* kServicePath = "/licentie/ai_json_call.php";
// The path of the chat-completions protocol below the address (".../v1").
inline constexpr const char* kChatCompletionsPath = "/chat/completions";

enum class Protocol { ChatCompletions, OwnService };

struct ServiceOptions {
    // A full "https://host[:port][/path]" address; http:// only for loopback hosts (localhost,
    // 127.0.0.1, [::1]). Empty: no service is set, and nothing is sent. An address without one of the
    // two schemes is refused with a reason that says so; nothing is sent.
    std::string address;
    std::chrono::milliseconds timeout{120000};
    Protocol protocol = Protocol::ChatCompletions;
    std::string model;  // chat completions only; left out of the request when empty
};

// The protocol stored in the setting AIProtocol ("chat" or empty: chat completions; "service":
// the service's own format), and back.
Protocol protocolFromSetting(const std::string& value);
const char* protocolSetting(Protocol protocol);

// The address as the setting holds it: trimmed, no trailing "/" after the host. No scheme is ever
// added: "host:8080" stays as typed (and is refused).
std::string normalisedAddress(const std::string& address);
// Whether the address begins with http:// or https:// (any case).
bool hasScheme(const std::string& address);
// Whether an address may be used: empty (not set), https://, or http:// to a loopback host.
bool usableAddress(const std::string& address);
// The reason for an address without http:// or https://.
std::string schemeMissing(const std::string& address);

// The address of the service's own format, and of the chat-completions endpoint (an address that
// already ends in /chat/completions is used as it is).
std::string serviceUrl(const std::string& address);
std::string chatCompletionsUrl(const std::string& address);

// The request object: license_key, product, prompt (each trimmed), input_text (as given) and
// credits, in this order; with an attachment that exists also file_name, file_mime
// ("application/pdf") and file_base64. An attachment that cannot be read throws.
nlohmann::ordered_json buildRequest(const std::string& key, const std::string& product, const std::string& prompt,
                                    const std::string& input, const std::optional<std::filesystem::path>& attachment,
                                    double credits);

nlohmann::ordered_json AIJsonCall(const std::string& key, const std::string& product, const std::string& prompt,
                                  const std::string& input, const std::optional<std::filesystem::path>& attachment,
                                  double credits, const ServiceOptions& options = {});

// The chat-completions request: model (when set), messages (system: the prompt, trimmed; user: the
// question as given) and response_format {"type": "json_object"}.
nlohmann::ordered_json buildChatRequest(const std::string& model, const std::string& prompt,
                                        const std::string& question);

// One question to a chat-completions service; the reply in the envelope described above.
nlohmann::ordered_json chatCompletionsCall(const std::string& key, const std::string& prompt,
                                           const std::string& question, const ServiceOptions& options);

// One question of the data chat to the service of the options, in its protocol (the own format with
// product "Korvalis", no attachment and 1 credit).
nlohmann::ordered_json askService(const std::string& key, const std::string& prompt, const std::string& question,
                                  const ServiceOptions& options);

// The answer object of a reply: "result" (an object, or a text holding one), else "content" (a text
// holding one), else the reply itself. A text holds the object when it is one, or when one JSON
// object stands inside a Markdown code fence or among words (models write both even when asked for
// JSON alone). A text without a usable object throws std::runtime_error with the program's own
// words ("the service did not answer in the form asked for").
nlohmann::ordered_json answerOf(const nlohmann::ordered_json& reply);

}  // namespace aichat
