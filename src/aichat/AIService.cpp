#include "aichat/AIService.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/Http.h"
#include "core/Language.h"
#include "core/Text.h"

namespace aichat {

namespace {

constexpr const char* kServiceFaults = "het antwoord is geen JSON-object\nbijlage kan niet worden gelezen: %1";

nlohmann::ordered_json failure(const std::string& message) {
    nlohmann::ordered_json f;
    f["success"] = false;
    f["error"] = "connection_error";
    f["message"] = message;
    return f;
}

// A failure of a chat-completions exchange: the code and the reason the chat shows.
nlohmann::ordered_json chatFailure(const std::string& code, const std::string& reason) {
    nlohmann::ordered_json f;
    f["success"] = false;
    f["error"] = code;
    f["message"] = reason;
    f["reason"] = reason;
    return f;
}

// A text member of an object, or empty.
std::string textMember(const nlohmann::ordered_json& object, const char* member) {
    if (!object.is_object() || !object.contains(member)) return {};
    const auto& value = object[member];
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number()) return value.dump();
    return {};
}

// The key without anything that could end a header line.
std::string headerSafe(const std::string& text) {
    std::string out;
    for (char c : trim(text))
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
    return out;
}

nlohmann::ordered_json parseObject(const std::string& text) {
    nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text);  // throws on bad JSON
    if (!parsed.is_object()) throw std::runtime_error(tekstRegel(TextId::TheAnswerIsNot, 0, kServiceFaults));
    return parsed;
}

}  // namespace

Protocol protocolFromSetting(const std::string& value) {
    return textEquals(trim(value), "service") ? Protocol::OwnService : Protocol::ChatCompletions;
}

const char* protocolSetting(Protocol protocol) { return protocol == Protocol::OwnService ? "service" : "chat"; }

std::string normalisedAddress(const std::string& address) {
    std::string a = trim(address);
    if (a.empty()) return a;
    if (!startsWithNoCase(a, "https://") && !startsWithNoCase(a, "http://")) a = "https://" + a;
    const std::size_t hostStart = a.find("://") + 3;
    while (a.size() > hostStart && endsWith(a, "/")) a.pop_back();
    return a;
}

bool usableAddress(const std::string& address) {
    const std::string a = normalisedAddress(address);
    if (a.empty()) return true;
    for (char c : a)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    const std::size_t hostStart = a.find("://") + 3;
    const std::string host = a.substr(hostStart, a.find_first_of("/?#", hostStart) - hostStart);
    if (host.empty() || host.find('@') != std::string::npos || host.front() == ':') return false;
    return !startsWithNoCase(a, "http://") || http::isLoopbackUrl(a);
}

std::string serviceUrl(const std::string& address) { return normalisedAddress(address) + kServicePath; }

std::string chatCompletionsUrl(const std::string& address) {
    const std::string a = normalisedAddress(address);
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
    std::error_code ec;
    if (attachment && std::filesystem::exists(*attachment, ec)) {
        std::ifstream in(*attachment, std::ios::binary);
        if (!in)
            throw std::runtime_error(tekstRegel(TextId::TheAnswerIsNot, 1, kServiceFaults, {attachment->string()}));
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad())
            throw std::runtime_error(tekstRegel(TextId::TheAnswerIsNot, 1, kServiceFaults, {attachment->string()}));
        request["file_name"] = attachment->filename().string();
        request["file_mime"] = "application/pdf";
        request["file_base64"] = base64Encode(bytes);
    }
    return request;
}

nlohmann::ordered_json AIJsonCall(const std::string& key, const std::string& product, const std::string& prompt,
                                  const std::string& input, const std::optional<std::filesystem::path>& attachment,
                                  double credits, const ServiceOptions& options) {
    const nlohmann::ordered_json request = buildRequest(key, product, prompt, input, attachment, credits);
    try {
        http::Request post;
        post.method = "POST";
        post.url = serviceUrl(options.address);
        post.headers = {"Content-Type: application/json"};
        // Invalid UTF-8 in a question is replaced rather than refused.
        post.body = request.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        post.timeout = options.timeout;
        post.maxBody = 8u * 1024u * 1024u;
        post.maxRedirects = 0;
        post.allowPlainHttp = true;  // honoured for loopback hosts only
        const http::Result answer = http::send(post);
        if (!answer.completed) return failure(answer.error);
        if (answer.status >= 300 && answer.status < 400) return failure("redirect " + std::to_string(answer.status));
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
    request["response_format"] = {{"type", "json_object"}};
    return request;
}

nlohmann::ordered_json chatCompletionsCall(const std::string& key, const std::string& prompt,
                                           const std::string& question, const ServiceOptions& options) {
    try {
        http::Request post;
        post.method = "POST";
        post.url = chatCompletionsUrl(options.address);
        post.headers = {"Content-Type: application/json", "Accept: application/json"};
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
        try {
            body = nlohmann::ordered_json::parse(answer.body);
        } catch (const std::exception&) {
            body = nullptr;  // a page that is no JSON: the status says enough, or the answer is no object
        }
        // The service's error object, as the protocol words it; some servers send a plain text.
        if (body.is_object() && body.contains("error") && !body["error"].is_null()) {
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
        const auto& choices = body.contains("choices") ? body["choices"] : nlohmann::ordered_json();
        if (!choices.is_array() || choices.empty() || !choices[0].is_object() || !choices[0].contains("message") ||
            !choices[0]["message"].is_object() || !choices[0]["message"].contains("content") ||
            !choices[0]["message"]["content"].is_string())
            return chatFailure("connection_error",
                               tekst(TextId::TheAnswerHoldsNo, "het antwoord bevat geen choices[0].message.content"));
        nlohmann::ordered_json envelope;
        envelope["content"] = choices[0]["message"]["content"];
        return envelope;
    } catch (const std::exception& e) {
        return chatFailure("connection_error", e.what());
    }
}

nlohmann::ordered_json askService(const std::string& key, const std::string& prompt, const std::string& question,
                                  const ServiceOptions& options) {
    if (options.protocol == Protocol::OwnService)
        return AIJsonCall(key, "Korvalis", prompt, question, std::nullopt, 1, options);
    return chatCompletionsCall(key, prompt, question, options);
}

nlohmann::ordered_json answerOf(const nlohmann::ordered_json& reply) {
    if (reply.contains("result")) {
        const auto& result = reply["result"];
        if (result.is_object()) return result;
        return parseObject(result.is_string() ? result.get<std::string>() : result.dump());
    }
    if (reply.contains("content")) {
        const auto& content = reply["content"];
        return parseObject(content.is_string() ? content.get<std::string>() : content.dump());
    }
    return reply;
}

}  // namespace aichat
