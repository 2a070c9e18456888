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

nlohmann::ordered_json parseObject(const std::string& text) {
    nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text);  // throws on bad JSON
    if (!parsed.is_object()) throw std::runtime_error(tekstRegel(TextId::TheAnswerIsNot, 0, kServiceFaults));
    return parsed;
}

}  // namespace

std::string serviceUrl(const std::string& host) {
    std::string h = trim(host);
    if (h.empty()) h = kDefaultHost;
    while (endsWith(h, "/")) h.pop_back();
    if (!startsWithNoCase(h, "https://") && !startsWithNoCase(h, "http://")) h = "https://" + h;
    return h + kServicePath;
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
        post.url = serviceUrl(options.host);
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
