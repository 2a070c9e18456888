/*
 * Turns one question into an HTTP POST in either of two protocols and brings both replies into a
 * form from which one function can take the answer object. askService picks the protocol; the call
 * functions check the scheme, build the JSON body, send it and return either the reply or a
 * failure object. answerOf is the next step: it unwraps "result" or "content" and, where that is
 * text, searches it for a JSON object. Exchange errors are returned as data, but answerOf throws
 * when a text holds no object, so its caller needs a handler. No state is kept between calls.
 */
#include "aichat/AIService.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "core/Http.h"
#include "core/Language.h"
#include "core/Text.h"

namespace aichat {

namespace {

// Two messages in one text, one per line, picked by position: 0 for a reply that is no object, 1
// for an unreadable attachment, whose path fills %1. Changing the order of the lines changes which
// message the callers show.
constexpr const char* kServiceFaults = "het antwoord is geen JSON-object\nbijlage kan niet worden gelezen: %1";

// The failure form of the service's own format. It has neither "result" nor "content", so answerOf
// hands it back unchanged.
nlohmann::ordered_json failure(const std::string& message) {
    nlohmann::ordered_json f;
    f["success"] = false;
    f["error"] = "connection_error";
    f["message"] = message;
    return f;
}

// A failure of a chat-completions exchange: the code and the reason the chat shows.
nlohmann::ordered_json chatFailure(const std::string& code, const std::string& reason) {
    // The same text is stored under two names: "message" as in failure(), and "reason" for the
    // chat. It is empty when the service gave nothing but a status.
    nlohmann::ordered_json f;
    f["success"] = false;
    f["error"] = code;
    f["message"] = reason;
    f["reason"] = reason;
    return f;
}

// A text member of an object, or empty.
std::string textMember(const nlohmann::ordered_json& object, const char* member) {
    // The member is tested before it is read, because operator[] on a const object requires the
    // key to exist. A numeric code is turned into text, 429 into "429"; null, booleans, arrays and
    // objects count as empty.
    if (!object.is_object() || !object.contains(member)) return {};
    const auto& value = object[member];
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number()) return value.dump();
    return {};
}

// The key without anything that could end a header line.
std::string headerSafe(const std::string& text) {
    // trim handles the ends only; the loop also drops control characters inside the key, so
    // "abc\r\nX" becomes "abcX" and stays on one header line. The cast keeps bytes of 0x80 and up,
    // which would compare as negative where char is signed.
    std::string out;
    for (char c : trim(text))
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
    return out;
}

nlohmann::ordered_json parseObject(const std::string& text) {
    // With exceptions switched off, malformed text yields a discarded value, which is not an
    // object. Broken JSON and valid JSON such as [1] therefore end in the same message.
    nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!parsed.is_object()) throw std::runtime_error(tekstRegel(TextId::TheAnswerIsNot, 0, kServiceFaults));
    return parsed;
}

// The one JSON object of a model's text: the text itself, else the inside of a Markdown code fence,
// else the first balanced {...} that is a JSON object (words around it left out).
std::optional<nlohmann::ordered_json> objectInText(const std::string& text) {
    const auto tryParse = [](std::string_view candidate) -> std::optional<nlohmann::ordered_json> {
        nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(candidate, nullptr, false);
        if (parsed.is_object()) return parsed;
        return std::nullopt;
    };
    // The whole text goes first: a valid object may itself hold backticks or braces inside its
    // strings, and the later searches could cut it in the wrong place.
    if (auto whole = tryParse(text)) return whole;
    // ```json ... ``` or ``` ... ```: the fence's first line (with its language word) is left out.
    for (std::size_t open = text.find("```"); open != std::string::npos;) {
        // A fence without a line break after its opening is not handled here; the brace search
        // below still gets a chance at it.
        const std::size_t lineEnd = text.find('\n', open);
        if (lineEnd == std::string::npos) break;
        const std::size_t close = text.find("```", lineEnd);
        if (close == std::string::npos) break;
        // For "```json\n{}\n```" lineEnd is 7 and close is 11, so the candidate is the 3
        // characters from position 8. The line break at its end is white space to the parser.
        if (auto fenced = tryParse(std::string_view(text).substr(lineEnd + 1, close - lineEnd - 1))) return fenced;
        // The search resumes after the closing fence, so that one is not mistaken for the next
        // opening.
        open = text.find("```", close + 3);
    }
    // The first brace whose balanced block (texts in quotes skipped) is an object. A block that is
    // no object is passed over whole, and only so many braces are tried: a hostile answer of 8 MB
    // of braces costs a few scans, not one per brace.
    constexpr int kBracesTried = 32;
    std::size_t start = text.find('{');
    for (int tried = 0; start != std::string::npos && tried < kBracesTried; ++tried) {
        // In the text: use {x} or {"a":"}"} the first block is balanced but no JSON, so the search
        // moves on; in the second the brace inside the quotes is not counted and the block ends at
        // the last brace.
        int depth = 0;
        // Quote tracking starts afresh at the brace, so a stray quotation mark in the words before
        // it has no influence.
        bool quoted = false, escaped = false;
        std::size_t end = std::string::npos;
        for (std::size_t i = start; i < text.size() && end == std::string::npos; ++i) {
            const char c = text[i];
            if (quoted) {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    quoted = false;
            } else if (c == '"') {
                quoted = true;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}' && --depth == 0) {
                end = i;
            }
        }
        if (end == std::string::npos) {
            start = text.find('{', start + 1);  // never closed: a later brace may be
            continue;
        }
        if (auto found = tryParse(std::string_view(text).substr(start, end - start + 1))) return found;
        // Continues behind the refused block, so objects nested within it are not tried on their
        // own.
        start = text.find('{', end + 1);
    }
    return std::nullopt;
}

// The answer object in a text of the service or its model; our own words when there is none.
nlohmann::ordered_json answerInText(const std::string& text) {
    if (auto found = objectInText(text)) return *found;
    throw std::runtime_error(tekst(TextId::TheServiceDidNot,
                                   "de dienst antwoordde niet in de gevraagde vorm (een JSON-object met de query)"));
}

}  // namespace

Protocol protocolFromSetting(const std::string& value) {
    // An unknown or empty value falls back to chat completions.
    return textEquals(trim(value), "service") ? Protocol::OwnService : Protocol::ChatCompletions;
}

const char* protocolSetting(Protocol protocol) { return protocol == Protocol::OwnService ? "service" : "chat"; }

std::string normalisedAddress(const std::string& address) {
    std::string a = trim(address);
    if (!hasScheme(a)) return a;
    const std::size_t hostStart = a.find("://") + 3;
    while (a.size() > hostStart && endsWith(a, "/")) a.pop_back();
    return a;
}

bool hasScheme(const std::string& address) {
    const std::string a = trim(address);
    return startsWithNoCase(a, "https://") || startsWithNoCase(a, "http://");
}

bool usableAddress(const std::string& address) {
    const std::string a = normalisedAddress(address);
    // Empty is acceptable as a setting, meaning no service; the call functions still refuse to
    // send to it.
    if (a.empty()) return true;
    if (!hasScheme(a)) return false;
    for (char c : a)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    const std::size_t hostStart = a.find("://") + 3;
    const std::string host = a.substr(hostStart, a.find_first_of("/?#", hostStart) - hostStart);
    // A "@" would put a user name before the real host, and a leading ":" means a port without a
    // host.
    if (host.empty() || host.find('@') != std::string::npos || host.front() == ':') return false;
    return !startsWithNoCase(a, "http://") || http::isLoopbackUrl(a);
}

std::string schemeMissing(const std::string& address) {
    return tekst(TextId::TheAddress1Does, "het adres %1 begint niet met http:// of https://", {trim(address)});
}

std::string serviceUrl(const std::string& address) { return normalisedAddress(address) + kServicePath; }

std::string chatCompletionsUrl(const std::string& address) {
    const std::string a = normalisedAddress(address);
    // Normalising comes first, so a complete address with a "/" behind it is also recognised and
    // the path is not added twice.
    if (endsWith(a, kChatCompletionsPath)) return a;
    return a + kChatCompletionsPath;
}

nlohmann::ordered_json buildRequest(const std::string& key, const std::string& product, const std::string& prompt,
                                    const std::string& input, const std::optional<std::filesystem::path>& attachment,
                                    double credits) {
    nlohmann::ordered_json request;
    request["license_key"] = trim(key);
    request["product"] = trim(product);
    request["prompt"] = trim(prompt);
    request["input_text"] = input;
    request["credits"] = credits;
    // The error code keeps exists() from throwing. A path that is missing or cannot be examined
    // leaves the three file members out without an error.
    std::error_code ec;
    if (attachment && std::filesystem::exists(*attachment, ec)) {
        // Binary mode, as newline translation would change the bytes of the file on Windows.
        std::ifstream in(*attachment, std::ios::binary);
        if (!in)
            throw std::runtime_error(tekstRegel(TextId::TheAnswerIsNot, 1, kServiceFaults, {attachment->string()}));
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad())
            throw std::runtime_error(tekstRegel(TextId::TheAnswerIsNot, 1, kServiceFaults, {attachment->string()}));
        request["file_name"] = attachment->filename().string();
        request["file_mime"] = "application/pdf";
        // Base64, because a JSON string must be valid UTF-8 and raw file bytes need not be.
        request["file_base64"] = base64Encode(bytes);
    }
    return request;
}

nlohmann::ordered_json AIJsonCall(const std::string& key, const std::string& product, const std::string& prompt,
                                  const std::string& input, const std::optional<std::filesystem::path>& attachment,
                                  double credits, const ServiceOptions& options) {
    // Built outside the try block: an unreadable attachment throws to the caller, whereas errors
    // during the exchange itself come back as a failure object.
    const nlohmann::ordered_json request = buildRequest(key, product, prompt, input, attachment, credits);
    if (!hasScheme(options.address)) return failure(schemeMissing(options.address));
    try {
        http::Request post;
        post.method = "POST";
        post.url = serviceUrl(options.address);
        post.headers = {"Content-Type: application/json"};
        // Invalid UTF-8 in a question is replaced rather than refused.
        post.body = request.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        post.timeout = options.timeout;
        post.maxBody = 8u * 1024u * 1024u;
        // No redirect is followed, so the body with the key goes to the configured address alone;
        // a 3xx status becomes a failure below.
        post.maxRedirects = 0;
        post.allowPlainHttp = true;  // honoured for loopback hosts only
        const http::Result answer = http::send(post);
        if (!answer.completed) return failure(answer.error);
        if (answer.status >= 300 && answer.status < 400) return failure("redirect " + std::to_string(answer.status));
        // Other statuses are not looked at: a 500 with a JSON object as its body is returned as
        // the service's reply.
        return parseObject(answer.body);
    } catch (const std::exception& e) {
        return failure(e.what());
    }
}

nlohmann::ordered_json buildChatRequest(const std::string& model, const std::string& prompt,
                                        const std::string& question) {
    nlohmann::ordered_json request;
    if (!trim(model).empty()) request["model"] = trim(model);
    nlohmann::ordered_json system, user;
    system["role"] = "system";
    system["content"] = trim(prompt);
    user["role"] = "user";
    user["content"] = question;
    request["messages"] = nlohmann::ordered_json::array({system, user});
    // The double braces make an object with one member "type"; single braces would give an array
    // of two strings.
    request["response_format"] = {{"type", "json_object"}};
    return request;
}

nlohmann::ordered_json chatCompletionsCall(const std::string& key, const std::string& prompt,
                                           const std::string& question, const ServiceOptions& options) {
    if (!hasScheme(options.address)) return chatFailure("connection_error", schemeMissing(options.address));
    try {
        http::Request post;
        post.method = "POST";
        post.url = chatCompletionsUrl(options.address);
        post.headers = {"Content-Type: application/json", "Accept: application/json"};
        // A key that is empty after cleaning sends no Authorization header at all, rather than an
        // empty bearer token.
        if (const std::string bearer = headerSafe(key); !bearer.empty())
            post.headers.push_back("Authorization: Bearer " + bearer);
        post.body = buildChatRequest(options.model, prompt, question)
                        .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        post.timeout = options.timeout;
        post.maxBody = 8u * 1024u * 1024u;
        post.maxRedirects = 0;
        post.allowPlainHttp = true;  // honoured for loopback hosts only
        const http::Result answer = http::send(post);
        if (!answer.completed) return chatFailure("connection_error", answer.error);
        const std::string status = "HTTP " + std::to_string(answer.status);
        nlohmann::ordered_json body;
        // Parsing has its own handler, so an HTML page sent with status 502 is reported as "HTTP
        // 502" and not as a parse error.
        try {
            body = nlohmann::ordered_json::parse(answer.body);
        } catch (const std::exception&) {
            body = nullptr;  // a page that is no JSON: the status says enough, or the answer is no object
        }
        // The service's error object, as the protocol words it; some servers send a plain text.
        if (body.is_object() && body.contains("error") && !body["error"].is_null()) {
            // The error object is examined before the bare status, or the service's own message
            // would be lost. With status 401 the code is "HTTP 401"; with status 200 it is the
            // error's "code", then its "type", then the word "error", which is also what a plain
            // text error gets.
            const auto& error = body["error"];
            std::string code = answer.status >= 400 ? status : textMember(error, "code");
            if (code.empty()) code = textMember(error, "type");
            if (code.empty()) code = "error";
            const std::string reason = error.is_string() ? error.get<std::string>() : textMember(error, "message");
            return chatFailure(code, reason);
        }
        if (answer.status >= 300) return chatFailure(status, "");
        if (!body.is_object())
            return chatFailure("connection_error", tekstRegel(TextId::TheAnswerIsNot, 0, kServiceFaults));
        // The conditional yields a temporary copy, which the const reference keeps alive to the
        // end of the block.
        const auto& choices = body.contains("choices") ? body["choices"] : nlohmann::ordered_json();
        // The order of the tests matters, since each one makes the next access valid: element 0
        // exists only in an array that is not empty. A null content, as opposed to an empty text,
        // is refused here.
        if (!choices.is_array() || choices.empty() || !choices[0].is_object() || !choices[0].contains("message") ||
            !choices[0]["message"].is_object() || !choices[0]["message"].contains("content") ||
            !choices[0]["message"]["content"].is_string())
            return chatFailure("connection_error",
                               tekst(TextId::TheAnswerHoldsNo, "het antwoord bevat geen choices[0].message.content"));
        // Only the first choice is used, and its text is passed on unparsed; answerOf does the
        // parsing.
        nlohmann::ordered_json envelope;
        envelope["content"] = choices[0]["message"]["content"];
        return envelope;
    } catch (const std::exception& e) {
        return chatFailure("connection_error", e.what());
    }
}

nlohmann::ordered_json askService(const std::string& key, const std::string& prompt, const std::string& question,
                                  const ServiceOptions& options) {
    // No attachment is passed, so the unreadable-file exception of buildRequest cannot arise on
    // this path.
    if (options.protocol == Protocol::OwnService)
        return AIJsonCall(key, "Korvalis", prompt, question, std::nullopt, 1, options);
    return chatCompletionsCall(key, prompt, question, options);
}

nlohmann::ordered_json answerOf(const nlohmann::ordered_json& reply) {
    // "result" takes precedence when both members are present.
    if (reply.contains("result")) {
        const auto& result = reply["result"];
        if (result.is_object()) return result;
        // A value that is neither object nor text is searched in its JSON form: [{"a":1}] yields
        // {"a":1}, while null yields nothing and throws.
        return answerInText(result.is_string() ? result.get<std::string>() : result.dump());
    }
    if (reply.contains("content")) {
        const auto& content = reply["content"];
        if (content.is_object()) return content;
        return answerInText(content.is_string() ? content.get<std::string>() : content.dump());
    }
    // Reached by failure objects and by services that put the answer at the top level, so
    // "success" still has to be checked by the caller.
    return reply;
}

}  // namespace aichat
