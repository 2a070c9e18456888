#pragma once
// The client of the European Central Bank's statistical data service: fetches one daily euro
// reference-rate series, keeps it as date -> rate, answers the rate that applies to a booking date
// and knows the 30 currencies that have a daily euro reference rate.
//
// No operation shows a message or throws to its caller; a failed fetch leaves its reason in sError.

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace Currency {

// Settings key of the exchange-rate host, and its built-in default.
inline constexpr const char* kHostSetting = "ECBHost";
inline constexpr const char* kDefaultHost = "data-api.ecb.europa.eu";

// The setting ECBHost, or the default when it is empty or cannot be read.
std::string configuredHost();

// The base address of a host setting: "host[:port]" and "https://host[:port]" give
// "https://host[:port]"; "http://" is kept only for a loopback literal (127.0.0.1, [::1]), so tests
// can serve plain HTTP on their own machine. Empty when the value is not such a host (a path, user
// information, blanks, another scheme, plain HTTP to any other host).
std::string baseAddress(const std::string& hostSetting);

}  // namespace Currency

class ECBfunctions {
public:
    virtual ~ECBfunctions() = default;

    bool bError = false;
    std::string sError;
    // What kind of failure sError describes, so that a window can say it in the user's language
    // (failureText) while sError keeps the service's own wording.
    enum class Failure { None, Fetch, NoResponse, NoResults, Unreadable };
    Failure failure = Failure::None;
    // The last failure in the interface language: a sentence for its kind, and for a failed fetch
    // the technical reason after it. Empty when the last fetch succeeded.
    std::string failureText() const;
    // Date as sent ("YYYY-MM-DD") -> units of the requested currency per unit of the reference
    // currency. No value: no fetch has been parsed yet, or the last parse failed.
    std::optional<std::map<std::string, double>> ExchangeRates;

    // Fetches the daily series of `currency` against `reference` from `firstDate` to `lastDate`
    // (both "YYYY-MM-DD") and replaces ExchangeRates with it. Codes must be three letters (they are
    // sent in capitals), dates must be real dates. Answers false with bError/sError set on failure:
    //   "No response from the ECB API"         empty answer
    //   "No results found. "                   the service holds no data for the request
    //   "Failed to parse exchange rates."      the answer is not an SDMX data message (ExchangeRates
    //                                          is then dropped)
    //   "Error fetching or parsing exchange rates: " + reason   anything else (request refused,
    //                                          connection, time-out, answer over 20 MB)
    // Except after a failed parse, a failure keeps the rates of an earlier fetch.
    virtual bool bGetExchangeRates(const std::string& currency, const std::string& reference,
                                   const std::string& firstDate, const std::string& lastDate);
    // The rate of the date, else of the latest earlier date of the series; -1 when there is none
    // (also without a parsed series, which writes one debug-log line).
    virtual double GetRateForDate(const std::string& date);
    // Whether the code, in capitals, is one of the 30 currencies with a daily euro reference rate.
    virtual bool bCheckRefCurrencyExists(const std::string& code);

    // Where the request goes: a host setting as Currency::baseAddress reads it; empty means the
    // setting ECBHost (or its default).
    std::string host;
    // The whole request's time limit.
    std::chrono::milliseconds timeout{30000};
    // A PEM file of CA certificates trusted in place of the system's store. Only tests set it.
    std::string caFile;

    // Reads an answer's body into a series; none when it is not an SDMX data message or an
    // observation lacks its date or value element. Reads generic data (Obs with ObsDimension and
    // ObsValue, prefix bound by namespace) and structure-specific data (Obs with TIME_PERIOD and
    // OBS_VALUE). A value that is not a positive finite number ("NaN") is skipped, so the earlier
    // day applies. No entities are expanded and no document type or network access is allowed.
    static std::optional<std::map<std::string, double>> GetExchangeRatesFromXML(const std::string& body);
};
