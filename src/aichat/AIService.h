#pragma once
// The one client of the AI service: one POST of one JSON request, one JSON reply back. A failed
// exchange (no connection, time-out, an answer that is no JSON object, one over 8 MiB, a redirect,
// an untrusted certificate) comes back as the failure object
// {"success": false, "error": "connection_error", "message": <reason>}. The HTTP status is not
// looked at: a JSON body is the reply whatever the status.
//
// The key and the request body are never written to any log.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace aichat {

// The path of the service on its host.
inline constexpr const char* kServicePath = "/licentie/ai_json_call.php";
// The host when the setting AIHost is empty (a reserved example domain until a real one exists).
inline constexpr const char* kDefaultHost = "ai.korvalis.example";

struct ServiceOptions {
    // "host", "host:port" or a full "https://host[:port]" address; http:// only for loopback hosts.
    std::string host = kDefaultHost;
    std::chrono::milliseconds timeout{120000};
};

// The service's address for a host as the setting holds it.
std::string serviceUrl(const std::string& host);

// The request object: license_key, product, prompt (each trimmed), input_text (as given) and
// credits, in this order; with an attachment that exists also file_name, file_mime
// ("application/pdf") and file_base64. An attachment that cannot be read throws.
nlohmann::ordered_json buildRequest(const std::string& key, const std::string& product, const std::string& prompt,
                                    const std::string& input, const std::optional<std::filesystem::path>& attachment,
                                    double credits);

nlohmann::ordered_json AIJsonCall(const std::string& key, const std::string& product, const std::string& prompt,
                                  const std::string& input, const std::optional<std::filesystem::path>& attachment,
                                  double credits, const ServiceOptions& options = {});

// The answer object of a reply: "result" (an object, or a text holding one), else "content" (a text
// holding one), else the reply itself. A text that is no JSON object throws std::runtime_error.
nlohmann::ordered_json answerOf(const nlohmann::ordered_json& reply);

}  // namespace aichat
