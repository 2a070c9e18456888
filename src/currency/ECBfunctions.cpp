/*
 * Fetches daily reference rates from the ECB's data service and answers which rate applies on a
 * date. bGetExchangeRates checks its arguments, builds the address from the host setting, sends
 * the request and hands the body to GetExchangeRatesFromXML, which yields a map from date to rate.
 * GetRateForDate then searches that map, so a fetch has to succeed first. A failed fetch leaves
 * its kind and text in the object, from which failureText makes the message for the user.
 */
#include "currency/ECBfunctions.h"

#include <array>
#include <cctype>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "core/Http.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "core/XmlLibrary.h"

namespace Currency {

// A setting that is absent or holds only blanks gives the default host.
std::string configuredHost() {
    const std::string value = trim(DECLenFUNCT::settingOr(kHostSetting));
    return value.empty() ? std::string(kDefaultHost) : value;
}

std::string baseAddress(const std::string& hostSetting) {
    std::string value = trim(hostSetting);
    std::string scheme = "https://";
    if (startsWithNoCase(value, "https://")) {
        value = value.substr(8);
    } else if (startsWithNoCase(value, "http://")) {
        value = value.substr(7);
        scheme = "http://";
    } else if (value.find("://") != std::string::npos) {
        // A scheme other than the two above is refused, not replaced by https.
        return {};
    }
    while (!value.empty() && value.back() == '/') value.pop_back();
    if (value.empty()) return {};
    // host[:port] only: a name or IPv4 literal, or an IPv6 literal in brackets.
    std::string_view rest = value;
    // For "[::1]:8080" the closing bracket is at index 4, "::1" is checked character by character,
    // and ":8080" remains for the port check.
    if (rest.front() == '[') {
        const auto close = rest.find(']');
        // A position of 1 means empty brackets.
        if (close == std::string_view::npos || close == 1) return {};
        for (char c : rest.substr(1, close - 1))
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return {};
        rest.remove_prefix(close + 1);
    } else {
        const auto colon = rest.find(':');
        // Without a colon, find gives npos and substr takes the whole text as the name.
        const std::string_view name = rest.substr(0, colon);
        if (name.empty()) return {};
        // Letting through only letters, digits, dots and hyphens keeps a path, a query or user
        // information out of the address built from it.
        for (char c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return {};
        rest.remove_prefix(name.size());
    }
    if (!rest.empty()) {
        // What follows the host must be a colon with one to five digits, hence a length of 2 to 6.
        if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) return {};
        for (char c : rest.substr(1))
            if (!std::isdigit(static_cast<unsigned char>(c))) return {};
    }
    const std::string base = scheme + value;
    // Plain http is accepted for a loopback address only; any other host must be reached over
    // https.
    if (scheme == "http://" && !http::isLoopbackUrl(base)) return {};
    return base;
}

}  // namespace Currency

namespace {

constexpr const char* kGenericNs = "http://www.sdmx.org/resources/sdmxml/schemas/v2_1/data/generic";
constexpr const char* kMessageNs = "http://www.sdmx.org/resources/sdmxml/schemas/v2_1/message";
// Starts the text of each failure of the Fetch kind; failureText cuts it off again, so both places
// must use this constant.
constexpr const char* kFetchFailed = "Error fetching or parsing exchange rates: ";

// Codes are in upper case because the lookup compares them exactly after upper-casing its input.
// The array size is written out and has to grow with a new entry. The euro is not in the list.
constexpr std::array<std::pair<const char*, const char*>, 30> kReferenceCurrencies = {{
    {"USD", "US dollar"},         {"JPY", "Japanese yen"},       {"BGN", "Bulgarian lev"},
    {"CZK", "Czech koruna"},      {"DKK", "Danish krone"},       {"GBP", "Pound sterling"},
    {"HUF", "Hungarian forint"},  {"PLN", "Polish zloty"},       {"RON", "Romanian leu"},
    {"SEK", "Swedish krona"},     {"CHF", "Swiss franc"},        {"ISK", "Icelandic krona"},
    {"NOK", "Norwegian krone"},   {"TRY", "Turkish lira"},       {"AUD", "Australian dollar"},
    {"BRL", "Brazilian real"},    {"CAD", "Canadian dollar"},    {"CNY", "Chinese yuan renminbi"},
    {"HKD", "Hong Kong dollar"},  {"IDR", "Indonesian rupiah"},  {"ILS", "Israeli shekel"},
    {"INR", "Indian rupee"},      {"KRW", "South Korean won"},   {"MXN", "Mexican peso"},
    {"MYR", "Malaysian ringgit"}, {"NZD", "New Zealand dollar"}, {"PHP", "Philippine peso"},
    {"SGD", "Singapore dollar"},  {"THB", "Thai baht"},          {"ZAR", "South African rand"},
}};

// Checks the form only, in either letter case; whether the currency exists is left to the service.
bool isCurrencyCode(const std::string& code) {
    if (code.size() != 3) return false;
    for (char c : code)
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    return true;
}

// Checks the shape and the ranges of month and day, not the calendar: "2024-13-01" is refused,
// "2024-02-31" passes. The digits are verified first, so the arithmetic below works on real
// digits.
bool isDate(const std::string& d) {
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!std::isdigit(static_cast<unsigned char>(d[i]))) return false;
    const int month = (d[5] - '0') * 10 + (d[6] - '0');
    const int day = (d[8] - '0') * 10 + (d[9] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// ---- libxml2

// The XML library's table: its users below run only once GetExchangeRatesFromXML has found it loaded.
const xmllib::Functions& xml() { return *xmllib::loader().library().functions; }

// These deleters call through the table since the library is not linked; they may run only while
// the table is loaded, which holds because the objects they free come from it.
struct DocFree {
    void operator()(xmlDoc* d) const { xml().xmlFreeDoc(d); }
};
struct XPathContextFree {
    void operator()(xmlXPathContext* c) const { xml().xmlXPathFreeContext(c); }
};
struct XPathObjectFree {
    void operator()(xmlXPathObject* o) const { xml().xmlXPathFreeObject(o); }
};

// Compares the namespace address, not the prefix, as a document may choose its own prefix.
bool hasNamespace(const xmlNode* node, const char* uri) {
    return node->ns && node->ns->href && std::string_view(reinterpret_cast<const char*>(node->ns->href)) == uri;
}

// A null uri asks for an element without a namespace; it does not mean that every namespace will
// do.
bool isElement(const xmlNode* node, const char* localName, const char* uri) {
    return node->type == XML_ELEMENT_NODE && std::string_view(reinterpret_cast<const char*>(node->name)) == localName &&
           (uri ? hasNamespace(node, uri) : node->ns == nullptr);
}

std::optional<std::string> attribute(const xmlNode* node, const char* name) {
    // The library returns an allocated copy, which is copied once more into a string and then
    // released with the library's own free function. Null means the attribute is absent, whereas
    // an empty attribute gives an empty string.
    xmlChar* value = xml().xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    (*xml().freeMemory)(value);
    return text;
}

// Looks at direct children only and returns a pointer into the document, valid as long as the
// document lives.
const xmlNode* firstChild(const xmlNode* parent, const char* localName, const char* uri) {
    for (const xmlNode* c = parent->children; c; c = c->next)
        if (isElement(c, localName, uri)) return c;
    return nullptr;
}

// Stores one observation; a value that is not a positive finite number is left out.
void store(std::map<std::string, double>& rates, const std::string& date, const std::optional<std::string>& value) {
    if (!value) return;
    bool ok = false;
    const double rate = parseDouble(*value, &ok);
    // Leaves out a day whose value reads "NaN" without rejecting the rest of the answer.
    if (!ok || !std::isfinite(rate) || rate <= 0) return;
    // A second observation for the same date replaces the first.
    rates[date] = rate;
}

// Null means that the expression could not be evaluated. An expression that matches nothing still
// gives an object, so the callers test its node set separately.
std::unique_ptr<xmlXPathObject, XPathObjectFree> evaluate(xmlXPathContext* ctx, const char* path) {
    std::unique_ptr<xmlXPathObject, XPathObjectFree> result(
        xml().xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path), ctx));
    if (!result) throw std::runtime_error(std::string("path expression failed: ") + path);
    return result;
}

}  // namespace

// Problems inside are thrown and end in the one handler below, which logs them and returns
// nullopt. A well-formed message without usable observations is no failure: it gives an empty map.
std::optional<std::map<std::string, double>> ECBfunctions::GetExchangeRatesFromXML(const std::string& body) {
    try {
        // The limit of 64 MiB also keeps the size within int, which xmlReadMemory takes.
        if (body.size() > 64u * 1024u * 1024u) throw std::runtime_error("the answer is too large");
        const xmllib::Library& lib = xmllib::loader().library();
        // Must come before the first use of xml(), which dereferences this pointer without a test.
        if (!lib.functions) throw std::runtime_error(lib.name + ": " + lib.failure);
        // No entity substitution, no DTD loading, no network: a document type declaration is
        // refused outright below.
        std::unique_ptr<xmlDoc, DocFree> doc(
            xml().xmlReadMemory(body.data(), static_cast<int>(body.size()), "answer.xml", nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA));
        if (!doc) {
            const xmlError* e = xml().xmlGetLastError();
            // The library's messages end in a line break, which trim removes.
            throw std::runtime_error(e && e->message ? trim(e->message) : "not well-formed XML");
        }
        if (doc->intSubset || doc->extSubset) throw std::runtime_error("a document type declaration is not accepted");
        const xmlNode* root = xml().xmlDocGetRootElement(doc.get());
        if (!root) throw std::runtime_error("no root element");
        const bool generic = isElement(root, "GenericData", kMessageNs);
        const bool structureSpecific = isElement(root, "StructureSpecificData", kMessageNs);
        if (!generic && !structureSpecific) throw std::runtime_error("the answer is not an SDMX data message");

        // Declared after the document and therefore destroyed before it, as the context refers to
        // the document's nodes.
        std::unique_ptr<xmlXPathContext, XPathContextFree> ctx(xml().xmlXPathNewContext(doc.get()));
        if (!ctx) throw std::runtime_error("no path context");
        std::map<std::string, double> rates;
        if (generic) {
            // The prefix exists only for the path expression below; the document may use a
            // different one for the same namespace.
            xml().xmlXPathRegisterNs(ctx.get(), reinterpret_cast<const xmlChar*>("generic"),
                               reinterpret_cast<const xmlChar*>(kGenericNs));
            auto found = evaluate(ctx.get(), "//generic:Obs");
            const xmlNodeSet* nodes = found->nodesetval;
            // The node set can be null when nothing matched, hence the test in the condition.
            for (int i = 0; nodes && i < nodes->nodeNr; ++i) {
                const xmlNode* obs = nodes->nodeTab[i];
                const xmlNode* dimension = firstChild(obs, "ObsDimension", kGenericNs);
                const xmlNode* value = firstChild(obs, "ObsValue", kGenericNs);
                // A missing element or date rejects the whole answer, while a missing or unusable
                // value attribute drops just this observation.
                if (!dimension) throw std::runtime_error("an observation has no ObsDimension");
                if (!value) throw std::runtime_error("an observation has no ObsValue");
                const auto date = attribute(dimension, "value");
                if (!date) throw std::runtime_error("an ObsDimension has no value");
                store(rates, *date, attribute(value, "value"));
            }
        } else {
            // Structure-specific data: the observations are unqualified Obs elements whose
            // attributes carry the date and the value.
            auto found = evaluate(ctx.get(), "//*[local-name()='Obs']");
            const xmlNodeSet* nodes = found->nodesetval;
            for (int i = 0; nodes && i < nodes->nodeNr; ++i) {
                const xmlNode* obs = nodes->nodeTab[i];
                const auto date = attribute(obs, "TIME_PERIOD");
                const auto value = attribute(obs, "OBS_VALUE");
                if (!date) throw std::runtime_error("an observation has no TIME_PERIOD");
                // Stricter than the generic form: here a missing value attribute rejects the
                // answer. A value that is present but unusable is still only skipped.
                if (!value) throw std::runtime_error("an observation has no OBS_VALUE");
                store(rates, *date, value);
            }
        }
        return rates;
    } catch (const std::exception& e) {
        Platform::debugLog(std::string("Error parsing XML: ") + e.what());
        return std::nullopt;
    }
}

// Arguments, host and XML library are checked in turn before anything is sent, and the first
// problem decides the failure reported. True means that ExchangeRates holds the parsed answer,
// which may be an empty map.
bool ECBfunctions::bGetExchangeRates(const std::string& currency, const std::string& reference,
                                     const std::string& firstDate, const std::string& lastDate) {
    bError = false;
    sError.clear();
    failure = Failure::None;
    // Always returns false, so a check can record its failure and leave in a single statement.
    auto fail = [this](std::string text, Failure kind = Failure::Fetch) {
        bError = true;
        sError = std::move(text);
        failure = kind;
        return false;
    };
    try {
        if (!isCurrencyCode(currency))
            return fail(kFetchFailed + std::string("invalid currency code \"") + currency + "\"");
        if (!isCurrencyCode(reference))
            return fail(kFetchFailed + std::string("invalid currency code \"") + reference + "\"");
        if (!isDate(firstDate)) return fail(kFetchFailed + std::string("invalid date \"") + firstDate + "\"");
        if (!isDate(lastDate)) return fail(kFetchFailed + std::string("invalid date \"") + lastDate + "\"");
        // A host set on the object goes before the configured one; both pass through the same
        // check.
        const std::string base = Currency::baseAddress(host.empty() ? Currency::configuredHost() : host);
        if (base.empty()) return fail(kFetchFailed + std::string("the exchange-rate host setting is not a valid host"));
        // The answer cannot be read without the XML library: nothing is asked.
        if (const xmllib::Library& xmlLib = xmllib::loader().library(); !xmlLib.functions)
            return fail(kFetchFailed + lazylib::unavailableReason(xmlLib.name, xmlLib.failure));

        http::Request request;
        // "usd" and "eur" give the series key D.USD.EUR.SP00.A. The values need no escaping,
        // because the checks above leave only letters, digits and hyphens in them.
        request.url = base + "/service/data/EXR/D." + toUpperAscii(currency) + "." + toUpperAscii(reference) +
                      ".SP00.A?startPeriod=" + firstDate + "&endPeriod=" + lastDate;
        request.headers = {"Accept: application/xml"};
        request.timeout = timeout;
        request.allowPlainHttp = true;  // honoured for a loopback literal only (see baseAddress)
        request.caFile = caFile;
        // 20 MiB, well under the limit the parser applies itself.
        request.maxBody = 20u * 1024u * 1024u;
        request.maxRedirects = 5;
        const http::Result answer = http::send(request);
        if (!answer.completed) return fail(kFetchFailed + answer.error);
        if (answer.body.empty()) return fail("No response from the ECB API", Failure::NoResponse);
        // This answer is plain text, not XML, so it has to be recognised before parsing or it
        // would be reported as unreadable.
        if (trim(answer.body) == "No results found.") return fail("No results found. ", Failure::NoResults);
        // Assigned only here: a call that fails earlier leaves the rates of a previous call in
        // place, so go by the return value.
        ExchangeRates = GetExchangeRatesFromXML(answer.body);
        if (!ExchangeRates) return fail("Failed to parse exchange rates.", Failure::Unreadable);
        return true;
    } catch (const std::exception& e) {
        return fail(kFetchFailed + std::string(e.what()));
    }
}

std::string ECBfunctions::failureText() const {
    // One list text: the fetch failure, no answer, no results, an unreadable answer, the details line.
    constexpr const char* kTexts =
        "De wisselkoersen konden niet bij de ECB worden opgehaald. Controleer de internetverbinding en probeer het "
        "opnieuw.\nDe ECB gaf geen antwoord.\nDe ECB heeft geen koersen voor deze valuta in deze periode.\nHet "
        "antwoord van de ECB kon niet worden gelezen.\nDetails: %1";
    // The values are the positions of the lines in kTexts, counted from 0; the two must be changed
    // together.
    enum { kFetch, kNoResponse, kNoResults, kUnreadable, kDetails };
    switch (failure) {
        case Failure::None: return {};
        case Failure::NoResponse: return tekstRegel(TextId::TheExchangeRatesCould, kNoResponse, kTexts);
        case Failure::NoResults: return tekstRegel(TextId::TheExchangeRatesCould, kNoResults, kTexts);
        case Failure::Unreadable: return tekstRegel(TextId::TheExchangeRatesCould, kUnreadable, kTexts);
        case Failure::Fetch: break;
    }
    std::string reason = sError;
    // Removes the English prefix, since the translated sentence already says that fetching failed.
    // What remains, such as an invalid date, goes into the details line.
    if (startsWithNoCase(reason, kFetchFailed)) reason = reason.substr(std::string_view(kFetchFailed).size());
    std::string text = tekstRegel(TextId::TheExchangeRatesCould, kFetch, kTexts);
    if (!trim(reason).empty()) text += "\n\n" + tekstRegel(TextId::TheExchangeRatesCould, kDetails, kTexts, {reason});
    return text;
}

// Gives the rate of the date itself or else of the nearest earlier one, which covers weekends and
// holidays. With rates for 2024-01-05 and 2024-01-08, 2024-01-07 gets that of the 5th, and
// 2024-01-04 gets -1. The conversion treats -1 as no rate, because it is not above zero.
double ECBfunctions::GetRateForDate(const std::string& date) {
    if (!ExchangeRates) {
        Platform::debugLog("Error retrieving rate: no exchange rates have been loaded");
        return -1;
    }
    // Dates written as YYYY-MM-DD sort as text in calendar order. upper_bound finds the first
    // later date, so the entry before it is the one wanted; with an empty map, begin equals end
    // and the answer is -1.
    auto it = ExchangeRates->upper_bound(date);
    if (it == ExchangeRates->begin()) return -1;
    return std::prev(it)->second;
}

// Accepts either letter case. "EUR" gives false, because the table lists the currencies quoted
// against the euro.
bool ECBfunctions::bCheckRefCurrencyExists(const std::string& code) {
    const std::string upper = toUpperAscii(code);
    for (const auto& [c, name] : kReferenceCurrencies)
        if (upper == c) return true;
    return false;
}
