// The exchange rates without the XML library that reads the answer (loaded on its first use): the
// request is not sent, the failure text says why, and nothing crashes. The cases run in child
// processes of their own, as a library's first use is once per process.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "CurrencyTestSupport.h"
#include "LimitedChild.h"
#include "TinyHttpServer.h"
#include "core/Globals.h"
#include "core/XmlLibrary.h"
#include "currency/ECBfunctions.h"

using currencytest::fixture;
using currencytest::kSeriesPath;
using currencytest::readFile;
using kvtest::TinyHttpServer;

namespace {

TEST(MissingXmlLibrary, RatesWithoutTheXmlLibrarySendNothingAndSayWhy) {
    TinyHttpServer server({{kSeriesPath, {200, readFile(fixture("ecb/usd-easter-2024-generic.xml"))}}});
    for (const auto& [name, reason] : std::vector<std::pair<std::string, std::string>>{
             {"libkorvalis-absent-xml2.so.2", "cannot open shared object file"},
             {"libz.so.1", "undefined symbol: xmlNewDoc"}}) {
        SCOPED_TRACE(name);
        const kvtest::ChildOutcome out = kvtest::runLimited({}, [&](std::string& text) {
            DECLenFUNCT::resetToInitial();
            if (!xmllib::loader().setName(name)) return 2;
            ECBfunctions ecb;
            ecb.host = "http://" + server.host();
            ecb.timeout = std::chrono::seconds(5);
            const bool fetched = ecb.bGetExchangeRates("USD", "EUR", "2024-03-25", "2024-04-05");
            const bool parsed =
                ECBfunctions::GetExchangeRatesFromXML(readFile(fixture("ecb/usd-easter-2024-generic.xml"))).has_value();
            text = ecb.failureText();
            return !fetched && !parsed && ecb.bError ? 0 : 1;
        });
        ASSERT_EQ(out.skip, "");
        EXPECT_EQ(out.status, 0) << out.text;
        EXPECT_EQ(out.text.rfind("De wisselkoersen konden niet bij de ECB worden opgehaald.", 0), 0u) << out.text;
        EXPECT_NE(out.text.find("Details: de programmabibliotheek " + name +
                                " kon niet worden geladen; dit werkt pas als die is geïnstalleerd ("),
                  std::string::npos)
            << out.text;
        EXPECT_NE(out.text.find(reason), std::string::npos) << out.text;
        EXPECT_TRUE(server.seen().empty());
    }
}

// The first answers of a process, read from several threads at once, load the library once and
// each read whole.
TEST(MissingXmlLibrary, TheFirstAnswersFromSeveralThreadsLoadTheLibraryOnce) {
    const std::string body = readFile(fixture("ecb/usd-easter-2024-generic.xml"));
    const kvtest::ChildOutcome out = kvtest::runLimited({}, [&](std::string& text) {
        std::vector<std::size_t> counts(4, 0);
        {
            std::vector<std::jthread> threads;
            for (auto& n : counts)
                threads.emplace_back([&n, &body] {
                    const auto rates = ECBfunctions::GetExchangeRatesFromXML(body);
                    n = rates ? rates->size() : 0;
                });
        }
        for (std::size_t n : counts) text += std::to_string(n) + " ";
        return xmllib::loader().library().functions ? 0 : 1;
    });
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_EQ(out.text, "4 4 4 4 ");
    EXPECT_EQ(out.stderrText, "");
}

}  // namespace
