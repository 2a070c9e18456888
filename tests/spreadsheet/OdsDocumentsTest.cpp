// The fixed documents of the ODS package: golden texts, line ends and the meta.xml time stamp.

#include <gtest/gtest.h>

#include <chrono>

#include "spreadsheet/ODSwrite.h"
#include "spreadsheet/OdsDocuments.h"
#include "spreadsheet/OdsTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// KV_FIXTURES comes from the build, so the golden texts are found whatever folder the test is
// started in.
fs::path golden(const std::string& name) { return fs::path(KV_FIXTURES) / "ods" / name; }

// Builds the moment from a calendar day without a time zone, so the machine's own zone can't shift
// the expected stamps.
system_clock::time_point utc(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

TEST(OdsDocuments, GoldenTexts) {
    EXPECT_EQ(ODSwrite::ODSmaakMinetype(), "application/vnd.oasis.opendocument.spreadsheet");
    EXPECT_EQ(ODSwrite::ODSmaakMinetype().size(), 46u);
    // The golden files are read in binary, so a changed line end fails here just as a changed word
    // does.
    EXPECT_EQ(ODSwrite::ODSmaakStyles(), odstest::readFile(golden("styles.xml")));
    EXPECT_EQ(ODSwrite::ODSmaakManifest(), odstest::readFile(golden("manifest.xml")));
    EXPECT_EQ(ods::metaXml(utc(2026, 2, 3, 7, 5, 9)), odstest::readFile(golden("meta.xml")));
}

TEST(OdsDocuments, LineEndsAndLineCounts) {
    struct Case {
        const char* name;
        std::string text;
        // Counts the last line too, even when no CR LF closes it.
        std::size_t lines;
        bool endsWithCrLf;
    };
    const Case cases[] = {
        {"meta.xml", ods::metaXml(system_clock::now()), 10, false},
        {"styles.xml", ODSwrite::ODSmaakStyles(), 34, false},
        {"manifest.xml", ODSwrite::ODSmaakManifest(), 9, false},
        {"content prologue", std::string(ods::contentPrologue()), 26, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t crlf = 0, bareLf = 0;
        for (std::size_t i = 0; i < c.text.size(); ++i) {
            if (c.text[i] != '\n') continue;
            // The test on i keeps a line feed at the very start from reading before the text. It
            // then counts as bare.
            if (i > 0 && c.text[i - 1] == '\r')
                ++crlf;
            else
                ++bareLf;
        }
        EXPECT_EQ(bareLf, 0u);
        // An open last line has no CR LF of its own: 10 lines of meta.xml give 9 pairs, while the
        // closed prologue gives 26 for 26.
        EXPECT_EQ(crlf, c.endsWithCrLf ? c.lines : c.lines - 1);
        EXPECT_EQ(c.text.ends_with("\r\n"), c.endsWithCrLf);
        EXPECT_EQ(c.text.find('*'), std::string::npos);
        // Without the cast, a platform with signed char would see a byte such as 0xC3 as negative,
        // and it would pass as below 0x80.
        for (char ch : c.text) EXPECT_LT(static_cast<unsigned char>(ch), 0x80);
        EXPECT_TRUE(c.text.starts_with(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                                       "\r\n"));
    }
    // crlfLines adds no empty piece after a closing CR LF, so back() is the last real line of the
    // prologue.
    const auto prologue = odstest::crlfLines(std::string(ods::contentPrologue()));
    EXPECT_TRUE(prologue.back().starts_with("<table:calculation-settings "));
}

TEST(OdsDocuments, MetaStampIsUtcToTheSecond) {
    // The cases cover zero padding (7:05:09 becomes 07:05:09), the last second of a year, and a
    // leap day whose 999 milliseconds are cut off, not rounded up to 00:00:01.
    const std::pair<system_clock::time_point, const char*> cases[] = {
        {utc(2026, 2, 3, 7, 5, 9), "2026-02-03T07:05:09Z"},
        {utc(2026, 12, 31, 23, 59, 59), "2026-12-31T23:59:59Z"},
        {utc(2024, 2, 29, 0, 0, 0) + milliseconds(999), "2024-02-29T00:00:00Z"},
    };
    for (const auto& [moment, stamp] : cases) {
        const std::string meta = ods::metaXml(moment);
        EXPECT_NE(meta.find(std::string("<meta:creation-date>") + stamp + "</meta:creation-date>\r\n"),
                  std::string::npos)
            << stamp;
        EXPECT_NE(meta.find(std::string("<dc:date>") + stamp + "</dc:date>\r\n"), std::string::npos) << stamp;
    }
    // Within one second the texts agree; a second later only the two stamps differ.
    const auto t = utc(2026, 5, 6, 10, 11, 12);
    EXPECT_EQ(ods::metaXml(t), ods::metaXml(t + milliseconds(500)));
    std::string later = ods::metaXml(t + seconds(1));
    std::string now = ods::metaXml(t);
    // Each pass replaces one stamp by a text of equal length that no longer matches, so the loop
    // ends once none is left. Any other difference between the two texts survives and fails the
    // comparison.
    for (std::size_t p; (p = later.find("10:11:13Z")) != std::string::npos;) later.replace(p, 9, "10:11:12Z");
    EXPECT_EQ(later, now);
}

}  // namespace
