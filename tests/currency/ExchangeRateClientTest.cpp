// The exchange-rate client against a rate service that the test starts on 127.0.0.1: the request,
// the three SDMX forms, the lookups, every failure text, and TLS with a CA made by the test.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>

#include "CurrencyTestSupport.h"
#include "TempDir.h"
#include "TinyHttpServer.h"
#include "TlsTestSupport.h"
#include "ClosedPort.h"
#include "core/Language.h"
#include "core/Text.h"
#include "currency/ECBfunctions.h"

using currencytest::fixture;
using currencytest::kSeriesPath;
using currencytest::readFile;
using kvtest::HttpResponse;
using kvtest::TinyHttpServer;

namespace {

// The rates the Easter fixtures are expected to give. 29 March to 1 April have no entry, which
// lets the lookups show the fall back to an earlier day.
const std::map<std::string, double> kEaster = {
    {"2024-03-28", 1.0811}, {"2024-04-02", 1.0765}, {"2024-04-03", 1.0793}, {"2024-04-04", 1.0852}};

// A client pointed at a plain-HTTP server on this machine.
ECBfunctions clientFor(const TinyHttpServer& server) {
    ECBfunctions ecb;
    // The scheme has to be written out, because a host without one is taken as HTTPS and this
    // server speaks plain HTTP.
    ecb.host = "http://" + server.host();
    // Limits how long a test hangs when no answer comes; the time-out test lowers it further.
    ecb.timeout = std::chrono::seconds(5);
    return ecb;
}

// The first code is the currency and the second the reference, which matches the order USD, EUR in
// kSeriesPath. The period is wider than the series: it starts three days before the first rate and
// ends a day after the last.
bool fetchEaster(ECBfunctions& ecb) { return ecb.bGetExchangeRates("USD", "EUR", "2024-03-25", "2024-04-05"); }

using kvtest::closedPort;

}  // namespace

TEST(ExchangeRateClient, SendsOneGetWithTheSeriesKeyDatesAndAcceptHeader) {
    TinyHttpServer server({{kSeriesPath, {200, readFile(fixture("ecb/usd-easter-2024-generic.xml"))}}});
    ECBfunctions ecb = clientFor(server);
    // Codes are sent in capitals.
    ASSERT_TRUE(ecb.bGetExchangeRates("usd", "eur", "2024-03-25", "2024-04-05")) << ecb.sError;
    EXPECT_FALSE(ecb.bError);
    EXPECT_EQ(ecb.sError, "");
    const auto seen = server.seen();
    // Fatal, because seen[0] is read below; it also shows that one fetch makes a single request.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, kSeriesPath);
    EXPECT_EQ(seen[0].query, "startPeriod=2024-03-25&endPeriod=2024-04-05");
    // The server records header names in lower case, and at() throws when the header was not sent.
    EXPECT_EQ(seen[0].headers.at("accept"), "application/xml");
    EXPECT_EQ(ecb.ExchangeRates, kEaster);
}

TEST(ExchangeRateClient, ReadsGenericOtherPrefixAndStructureSpecificAnswersAlike) {
    // The three files carry the same rates in different XML shapes, so reading must not depend on
    // a namespace prefix or on the generic layout.
    for (const char* file : {"ecb/usd-easter-2024-generic.xml", "ecb/usd-easter-2024-other-prefix.xml",
                             "ecb/usd-easter-2024-structure-specific.xml"}) {
        SCOPED_TRACE(file);
        // A new server for each file, since the path is the same and just the answer differs.
        TinyHttpServer server({{kSeriesPath, {200, readFile(fixture(file))}}});
        ECBfunctions ecb = clientFor(server);
        ASSERT_TRUE(fetchEaster(ecb)) << ecb.sError;
        EXPECT_EQ(ecb.ExchangeRates, kEaster);
    }
}

TEST(ExchangeRateClient, LooksUpTheDateOrTheLatestEarlierDate) {
    TinyHttpServer server({{kSeriesPath, {200, readFile(fixture("ecb/usd-easter-2024-generic.xml"))}}});
    ECBfunctions ecb = clientFor(server);
    ASSERT_TRUE(fetchEaster(ecb));
    // A date takes its own rate or that of the nearest earlier day in the series: 2024-04-01 gives
    // the 1.0811 of 2024-03-28. There is no lower limit on the age of that rate, so 2030-01-01
    // still gives the last one, 1.0852. Before the first day, or with an empty date, the answer is
    // -1.
    const std::vector<std::pair<std::string, double>> cases = {
        {"2024-03-28", 1.0811},
        {"2024-03-29", 1.0811},  // Good Friday: no fixing
        {"2024-04-01", 1.0811},  // Easter Monday
        {"2024-04-02", 1.0765},
        {"2024-03-01T10:15:00", -1},      // before the series
        {"2024-04-02T10:15:00", 1.0765},  // a time of day after the date
        {"2024-03-27", -1},
        {"2030-01-01", 1.0852},
        {"", -1},
    };
    for (const auto& [date, rate] : cases) EXPECT_DOUBLE_EQ(ecb.GetRateForDate(date), rate) << date;
}

TEST(ExchangeRateClient, SkipsAValueThatIsNotANumberSoTheEarlierDayApplies) {
    TinyHttpServer server({{kSeriesPath, {200, readFile(fixture("ecb/usd-easter-2024-nan.xml"))}}});
    ECBfunctions ecb = clientFor(server);
    ASSERT_TRUE(fetchEaster(ecb));
    // The day must be absent from the map. Kept as NaN, or as zero, it would be found as an exact
    // match and hide the rate of 2024-03-28.
    EXPECT_EQ(ecb.ExchangeRates->count("2024-04-02"), 0u);
    EXPECT_DOUBLE_EQ(ecb.GetRateForDate("2024-04-02"), 1.0811);
    EXPECT_DOUBLE_EQ(ecb.GetRateForDate("2024-04-03"), 1.0793);
    // Other values that are no rate: left out as well.
    const auto rates =
        ECBfunctions::GetExchangeRatesFromXML(currencytest::genericSeries("USD", {{"2024-01-02", ""},
                                                                                  {"2024-01-03", "-1.1"},
                                                                                  {"2024-01-04", "0"},
                                                                                  {"2024-01-05", "inf"},
                                                                                  {"2024-01-08", "1,09"},
                                                                                  {"2024-01-09", "1.0946"}}));
    ASSERT_TRUE(rates);
    // Of the six values 1.0946 alone remains. "1,09" is refused here, although readRateText
    // accepts a comma in a typed rate.
    EXPECT_EQ(*rates, (std::map<std::string, double>{{"2024-01-09", 1.0946}}));
}

TEST(ExchangeRateClient, AnAnswerWithoutObservationsGivesAnEmptySeries) {
    TinyHttpServer server({{kSeriesPath, {200, readFile(fixture("ecb/usd-no-observations.xml"))}}});
    ECBfunctions ecb = clientFor(server);
    ASSERT_TRUE(fetchEaster(ecb));
    // An empty series is a successful fetch and differs from having no series: the object is
    // there, holds nothing, and each lookup gives -1.
    ASSERT_TRUE(ecb.ExchangeRates);
    EXPECT_TRUE(ecb.ExchangeRates->empty());
    EXPECT_DOUBLE_EQ(ecb.GetRateForDate("2024-04-02"), -1);
}

TEST(ExchangeRateClient, FailuresAnswerFalseWithTheirText) {
    const std::string prefix = "Error fetching or parsing exchange rates: ";
    struct Case {
        const char* name;
        HttpResponse response;
        std::string text;  // exact, or the start when it ends with ": "
    };
    // The text of the 404 answer ends up in the error with a space added, while the HTML page sent
    // with 503 ends as a parse failure. Content that is no usable series, from malformed XML to an
    // Obs without a value, gives that same parse text.
    const std::vector<Case> cases = {
        {"404 no results", {404, "No results found."}, "No results found. "},
        {"empty 200", {200, ""}, "No response from the ECB API"},
        {"HTML 503",
         {503, readFile(fixture("ecb/service-unavailable.html")), "text/html"},
         "Failed to parse exchange rates."},
        {"malformed XML", {200, readFile(fixture("ecb/malformed.xml"))}, "Failed to parse exchange rates."},
        {"plain text", {200, "Service is down for maintenance"}, "Failed to parse exchange rates."},
        {"Obs without ObsValue",
         {200, readFile(fixture("ecb/usd-obs-without-value.xml"))},
         "Failed to parse exchange rates."},
        {"document type with an external entity",
         {200, readFile(fixture("ecb/external-entity.xml"))},
         "Failed to parse exchange rates."},
        {"well-formed XML that is no SDMX message",
         {200, "<html><body>Unavailable</body></html>"},
         "Failed to parse exchange rates."},
        {"30 MB body", {200, std::string(30u * 1024u * 1024u, 'x')}, prefix},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Server and client are new for each case, so an error text cannot be left over from the
        // case before.
        TinyHttpServer server({{kSeriesPath, c.response}});
        ECBfunctions ecb = clientFor(server);
        EXPECT_FALSE(fetchEaster(ecb));
        EXPECT_TRUE(ecb.bError);
        // The oversized body is checked by its prefix here, because the reason behind it depends
        // on the interface language; the full text is compared after the loop.
        if (c.text == prefix)
            EXPECT_TRUE(startsWith(ecb.sError, prefix)) << ecb.sError;
        else
            EXPECT_EQ(ecb.sError, c.text);
    }
    // The oversized body is named as such.
    TinyHttpServer big({{kSeriesPath, {200, std::string(30u * 1024u * 1024u, 'x')}}});
    ECBfunctions ecb = clientFor(big);
    // The body of 30 * 1024 * 1024 bytes is above the limit of 20 MB that the message names.
    EXPECT_FALSE(fetchEaster(ecb));
    // The fixed prefix, then the reason in the interface language.
    EXPECT_EQ(ecb.sError, prefix + tekst(TextId::TheAnswerIsLarger, "het antwoord is groter dan %1 MB", {"20"}));
}

TEST(ExchangeRateClient, ConnectionFailuresAndTimeOutAreReported) {
    const std::string prefix = "Error fetching or parsing exchange rates: ";
    {
        ECBfunctions ecb;
        // No process listens on this port, so the connection itself fails before a request can be
        // sent.
        ecb.host = "http://127.0.0.1:" + std::to_string(closedPort());
        EXPECT_FALSE(fetchEaster(ecb));
        EXPECT_TRUE(startsWith(ecb.sError, prefix)) << ecb.sError;
    }
    {
        // This server gives no answer, so the time-out has to end the fetch.
        TinyHttpServer silent(200, "", /*silent=*/true);
        ECBfunctions ecb = clientFor(silent);
        ecb.timeout = std::chrono::seconds(1);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(fetchEaster(ecb));
        // Wide above the one second that was set, so a slow machine does not fail the test, yet a
        // client that ignores its time-out does.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_TRUE(startsWith(ecb.sError, prefix)) << ecb.sError;
        EXPECT_NE(ecb.sError.find("timed out"), std::string::npos) << ecb.sError;
    }
}

TEST(ExchangeRateClient, RefusesBadRequestTextsAndHostsWithoutSendingAnything) {
    TinyHttpServer server({{kSeriesPath, {200, readFile(fixture("ecb/usd-easter-2024-generic.xml"))}}});
    struct Case {
        const char* currency;
        const char* reference;
        const char* first;
        const char* last;
    };
    // Each case has one wrong part: a code of two letters, with a space, with a symbol or empty, a
    // month of one digit, month 13, and a date with an extra query parameter behind it.
    for (const Case& c : std::vector<Case>{{"US", "EUR", "2024-03-25", "2024-04-05"},
                                           {"USD ", "EUR", "2024-03-25", "2024-04-05"},
                                           {"U$D", "EUR", "2024-03-25", "2024-04-05"},
                                           {"USD", "", "2024-03-25", "2024-04-05"},
                                           {"USD", "EUR", "2024-3-25", "2024-04-05"},
                                           {"USD", "EUR", "2024-03-25", "2024-13-01"},
                                           {"USD", "EUR", "2024-03-25", "2024-04-05&x=1"}}) {
        ECBfunctions ecb = clientFor(server);
        EXPECT_FALSE(ecb.bGetExchangeRates(c.currency, c.reference, c.first, c.last)) << c.currency << c.last;
        // The word "invalid" after the prefix shows that the input was refused, and tells this
        // apart from a connection failure, which has the same prefix.
        EXPECT_TRUE(startsWith(ecb.sError, "Error fetching or parsing exchange rates: invalid")) << ecb.sError;
    }
    // Plain HTTP to another machine, another scheme, a path with a query, and a user name in front
    // of the host. The last three lead to this server, so a request sent by mistake would be
    // counted.
    const std::vector<std::string> hosts = {"http://example.com", "ftp://" + server.host(),
                                            "http://" + server.host() + "/x?y", "user@" + server.host()};
    for (const std::string& host : hosts) {
        ECBfunctions ecb;
        ecb.host = host;
        EXPECT_FALSE(fetchEaster(ecb)) << host;
        EXPECT_TRUE(startsWith(ecb.sError, "Error fetching or parsing exchange rates: ")) << ecb.sError;
    }
    // One server is shared by all cases above, so a single count of zero at the end covers each
    // request aimed at it.
    EXPECT_EQ(server.requests(), 0);
}

TEST(ExchangeRateClient, HostSettingsBecomeHttpsAddressesAndPlainHttpStaysOnThisMachine) {
    // An empty result means that the setting is refused. Spaces around it and a slash at the end
    // are dropped, and the scheme is written in small letters. Plain HTTP needs the complete host
    // to be a local one: 127.0.0.1.example starts like a local address but is another name. A
    // path, a user name, an inner space or a port with a letter is refused.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"data-api.ecb.europa.eu", "https://data-api.ecb.europa.eu"},
        {" data-api.ecb.europa.eu/ ", "https://data-api.ecb.europa.eu"},
        {"https://rates.example:8443", "https://rates.example:8443"},
        {"HTTPS://rates.example", "https://rates.example"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://[::1]:8080", "http://[::1]:8080"},
        {"http://localhost:8080", "http://localhost:8080"},  // localhost is this computer
        {"http://rates.example", ""},
        {"http://127.0.0.1.example", ""},
        {"ftp://rates.example", ""},
        {"rates.example/service", ""},
        {"rates.example:80a", ""},
        {"user@rates.example", ""},
        {"rates example", ""},
        {"", ""},
    };
    for (const auto& [setting, base] : cases) EXPECT_EQ(Currency::baseAddress(setting), base) << setting;
}

TEST(ExchangeRateClient, KeepsTheSeriesAfterAFailedFetchButDropsItAfterAFailedParse) {
    // Three series on one server, one for each outcome: a good answer, a 404 and XML that cannot
    // be parsed.
    TinyHttpServer server({{kSeriesPath, {200, readFile(fixture("ecb/usd-easter-2024-generic.xml"))}},
                           {"/service/data/EXR/D.GBP.EUR.SP00.A", {404, "No results found."}},
                           {"/service/data/EXR/D.JPY.EUR.SP00.A", {200, readFile(fixture("ecb/malformed.xml"))}}});
    ECBfunctions ecb = clientFor(server);
    ASSERT_TRUE(fetchEaster(ecb));
    EXPECT_FALSE(ecb.bGetExchangeRates("GBP", "EUR", "2024-03-25", "2024-04-05"));
    EXPECT_EQ(ecb.sError, "No results found. ");
    // The series held is still that of USD although GBP was asked for, so a caller must go by the
    // return value before it uses the rates.
    EXPECT_EQ(ecb.ExchangeRates, kEaster);
    EXPECT_DOUBLE_EQ(ecb.GetRateForDate("2024-04-01"), 1.0811);
    EXPECT_FALSE(ecb.bGetExchangeRates("JPY", "EUR", "2024-03-25", "2024-04-05"));
    EXPECT_EQ(ecb.sError, "Failed to parse exchange rates.");
    // Here an answer did arrive but could not be read, and the old series is gone. Lookups then
    // give -1 instead of rates from the earlier currency.
    EXPECT_FALSE(ecb.ExchangeRates);
    EXPECT_DOUBLE_EQ(ecb.GetRateForDate("2024-04-01"), -1);
    // A new successful fetch clears the error again.
    ASSERT_TRUE(fetchEaster(ecb));
    EXPECT_FALSE(ecb.bError);
    // The error state belongs to the latest fetch, so a client can be used again after a failure.
    EXPECT_EQ(ecb.sError, "");
}

TEST(ExchangeRateClient, LookupWithoutAnyFetchAnswersMinusOne) {
    // A client starts without a series, and a lookup must cope with that.
    ECBfunctions ecb;
    EXPECT_DOUBLE_EQ(ecb.GetRateForDate("2024-04-02"), -1);
}

TEST(ExchangeRateClient, KnowsTheThirtyReferenceCurrencies) {
    ECBfunctions ecb;
    for (const char* code : {"USD", "usd", "Gbp", "JPY", "ZAR", "PLN", "ISK", "TRY"})
        EXPECT_TRUE(ecb.bCheckRefCurrencyExists(code)) << code;
    // EUR is answered with false, as it is the currency the others are quoted against. Letter case
    // is ignored, but a space before or after the code is not.
    for (const char* code : {"EUR", "eur", "", " USD", "USD ", "RUB", "HRK", "XXX"})
        EXPECT_FALSE(ecb.bCheckRefCurrencyExists(code)) << code;
}

TEST(ExchangeRateClient, RedirectsAreFollowedOnlyToHttps) {
    // The target has a good answer ready, so a client that followed the redirect would succeed and
    // the test would fail.
    TinyHttpServer target({{kSeriesPath, {200, readFile(fixture("ecb/usd-easter-2024-generic.xml"))}}});
    TinyHttpServer redirecting(
        {{kSeriesPath, {302, "", "text/plain", {"Location: http://" + target.host() + kSeriesPath}}}});
    ECBfunctions ecb = clientFor(redirecting);
    EXPECT_FALSE(fetchEaster(ecb));
    EXPECT_TRUE(startsWith(ecb.sError, "Error fetching or parsing exchange rates: ")) << ecb.sError;
    // The count shows that the plain HTTP address was not contacted at all, not just that its
    // answer was dropped.
    EXPECT_EQ(target.requests(), 0);
}

TEST(ExchangeRateClient, HttpsWithATrustedCaWorksAndAForeignCertificateFails) {
    kvtest::TempDir dir("kv-tls");
    const kvtest::Credential ca = kvtest::makeCredential("Korvalis Test CA", nullptr);
    // The name is the address the client connects to, as TLS checks the host name besides the
    // issuer.
    const kvtest::Credential server = kvtest::makeCredential("127.0.0.1", &ca);
    const kvtest::Credential otherCa = kvtest::makeCredential("Another CA", nullptr);
    // Same name as the good certificate but another issuer, so a refusal further down comes from
    // the issuer and not from the name.
    const kvtest::Credential foreign = kvtest::makeCredential("127.0.0.1", &otherCa);
    // The client needs the certificate of the CA alone to check a server.
    kvtest::writePem(dir / "ca.pem", ca.cert.get());
    const std::string body = readFile(fixture("ecb/usd-easter-2024-generic.xml"));

    {
        // Declared before the server that uses its factory, so it is destroyed after it.
        kvtest::TlsServerContext tls(server);
        TinyHttpServer https({{kSeriesPath, {200, body}}}, tls.factory());
        ECBfunctions ecb;
        ecb.host = https.host();  // no scheme: HTTPS
        ecb.caFile = (dir / "ca.pem").string();
        ecb.timeout = std::chrono::seconds(5);
        ASSERT_TRUE(fetchEaster(ecb)) << ecb.sError;
        EXPECT_EQ(ecb.ExchangeRates, kEaster);
        // Fatal, because the next line reads the first request.
        ASSERT_EQ(https.seen().size(), 1u);
        EXPECT_EQ(https.seen()[0].query, "startPeriod=2024-03-25&endPeriod=2024-04-05");

        // The same server without the test CA: the system's store does not know it.
        ECBfunctions untrusting;
        // The only difference from the client above is that caFile is not set, so the failure
        // shows that a test CA is not accepted by default.
        untrusting.host = https.host();
        untrusting.timeout = std::chrono::seconds(5);
        EXPECT_FALSE(fetchEaster(untrusting));
        EXPECT_TRUE(startsWith(untrusting.sError, "Error fetching or parsing exchange rates: ")) << untrusting.sError;
    }
    {
        kvtest::TlsServerContext tls(foreign);
        TinyHttpServer https({{kSeriesPath, {200, body}}}, tls.factory());
        ECBfunctions ecb;
        ecb.host = "https://" + https.host();
        // The client trusts the first CA, while this server shows a certificate signed by the
        // other one.
        ecb.caFile = (dir / "ca.pem").string();
        ecb.timeout = std::chrono::seconds(5);
        EXPECT_FALSE(fetchEaster(ecb));
        EXPECT_TRUE(startsWith(ecb.sError, "Error fetching or parsing exchange rates: ")) << ecb.sError;
        // This client had no earlier fetch, so a failed handshake must leave it without a series.
        EXPECT_FALSE(ecb.ExchangeRates);
    }
}
