// The text form of a saved smart-filter definition, without a window: the exact compact text, the
// round trip of awkward values, empty lists as "{}", missing keys, and texts that cannot be read.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "filters/SavedFilterJson.h"

namespace {

using savedfilter::Condition;
using savedfilter::SavedFilter;

SavedFilter full() {
    SavedFilter d;
    d.filterModes = "1";
    d.amtAsSaldo = "true";
    d.tableName = "Transactions";
    d.colField = "PartyNm";
    d.rowField = "BookgDt";
    d.valueField = "Amt";
    d.aggregate = "Som";
    d.conditions = std::vector<Condition>{
        {"PartyNm", "bevat", "O'Brien \"de\" \\ Zoon"},
        {"CdtDbtInd", "gelijk aan", "DBIT|CRDT"},
        {"Ustrd", "egal a", "Café Müller – € 5"},
        {"", "", ""},
    };
    d.selectedFields = std::vector<std::string>{"Amt", "PartyNm", "BookgDt"};
    d.unselectedFields = std::vector<std::string>{"Ustrd"};
    return d;
}

TEST(SavedFilterJson, WritesTheCompactTextWithEveryKeyInOrder) {
    SavedFilter d;
    d.filterModes = "2";
    d.amtAsSaldo = "false";
    d.tableName = "Balansen";
    d.colField = "Ccy";
    d.rowField = "Dt";
    d.valueField = "Amt";
    d.aggregate = "Aantal";
    d.conditions = std::vector<Condition>{{"Tp", "bevat", "CL"}};
    d.selectedFields = std::vector<std::string>{"Amt"};
    d.unselectedFields = std::vector<std::string>{};
    EXPECT_EQ(
        savedfilter::toJson(d),
        R"({"FilterModes":"2","AmtAsSaldo":"false","TableName":"Balansen","filterDRAAIcolField":"Ccy",)"
        R"("filterDRAAIrowField":"Dt","filterDRAAIvalueField":"Amt","filterDRAAIbewerkingField":"Aantal",)"
        R"("FilterOptions":[{"Veld":"Tp","Conditie":"bevat","Waarde":"CL"}],"SelectedFields":[{"FieldName":"Amt"}],)"
        R"("UnselectedFields":{}})");
}

TEST(SavedFilterJson, EmptyListsAreWrittenAsEmptyObjectsAndReadBackEmpty) {
    SavedFilter d;  // nothing set: empty texts and empty lists
    const std::string text = savedfilter::toJson(d);
    EXPECT_NE(text.find(R"("FilterOptions":{})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("SelectedFields":{})"), std::string::npos);
    EXPECT_NE(text.find(R"("UnselectedFields":{})"), std::string::npos);
    const auto back = savedfilter::parse(text);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.def.conditions, std::vector<Condition>{});
    EXPECT_EQ(back.def.selectedFields, std::vector<std::string>{});
    // An empty array is an empty list too.
    const auto arrays = savedfilter::parse(R"({"FilterOptions":[],"SelectedFields":[]})");
    ASSERT_TRUE(arrays.ok);
    EXPECT_EQ(arrays.def.conditions, std::vector<Condition>{});
    EXPECT_FALSE(arrays.def.unselectedFields.has_value());
}

TEST(SavedFilterJson, RoundTripKeepsQuotesBackslashesBarsAndNonAscii) {
    const SavedFilter d = full();
    const std::string text = savedfilter::toJson(d);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_TRUE(nlohmann::json::accept(text));
    const auto back = savedfilter::parse(text);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.def, d);
}

TEST(SavedFilterJson, ReaderAcceptsWhiteSpaceEscapesAndAnyKeyOrder) {
    const auto r = savedfilter::parse(
        "  \r\n { \"SelectedFields\" : [ {\"FieldName\":\"Amt\"} ],\n\t\"TableName\": \"Bal\\u0061nsen\" ,"
        "\"FilterOptions\":[{\"Waarde\":\"a\\/b\",\"Conditie\":\"bevat\",\"Veld\":\"Tp\"}]}  ");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.def.tableName, "Balansen");
    EXPECT_EQ(r.def.selectedFields, std::vector<std::string>{"Amt"});
    EXPECT_EQ(r.def.conditions, (std::vector<Condition>{{"Tp", "bevat", "a/b"}}));
    // Keys that are missing stay missing: their controls keep their state.
    EXPECT_FALSE(r.def.filterModes.has_value());
    EXPECT_FALSE(r.def.colField.has_value());
    EXPECT_FALSE(r.def.unselectedFields.has_value());
}

// The language of the values is written last, read back, and absent from a text that lacks it.
TEST(SavedFilterJson, TheLanguageOfTheValuesComesLast) {
    SavedFilter d = full();
    d.language = "FR";
    const std::string text = savedfilter::toJson(d);
    EXPECT_EQ(text.substr(text.size() - 13), R"(,"Taal":"FR"})") << text;
    const auto back = savedfilter::parse(text);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.def, d);
    EXPECT_FALSE(savedfilter::parse(savedfilter::toJson(full())).def.language.has_value());
}

// A condition's numbers from one language's form into another's; everything that is not a number
// compared as a number stays as it stands.
TEST(SavedFilterJson, NumbersOfAConditionInAnotherLanguage) {
    struct Case {
        Condition c;
        const char *from, *to, *value;
    };
    const std::vector<Case> cases = {
        {{"Amt", "gelijk aan", "1.000"}, "NL", "EN", "1,000"},
        {{"Amt", "gelijk aan", "1.000"}, "EN", "NL", "1"},
        {{"Amt", "gelijk aan", "1.234"}, "EN", "NL", "1,234"},
        {{"amt", "groter dan", "1.234,56"}, "DE", "EN", "1,234.56"},
        {{"AmtDtlsAmt", "less than", "-1234,5"}, "NL", "FR", "-1\u00a0234,5"},
        {{"XchgRate", "ongelijk aan", "1\u00a0085,25|0,925|abc||7"}, "FR", "EN", "1,085.25|0.925|abc||7"},
        {{"Amt", "gelijk aan", "2000.5"}, "EN", "DE", "2.000,5"},
        {{"Amt", "gelijk aan", "1.000"}, "NL", "DE", "1.000"},  // the same signs
        {{"Amt", "gelijk aan", "1.000"}, "NL", "NL", "1.000"},
        {{"Amt", "bevat", "1.000"}, "NL", "EN", "1.000"},  // contains: the stored text
        {{"Amt", "bevat niet", "1.000"}, "NL", "EN", "1.000"},
        {{"PartyNm", "gelijk aan", "1.000"}, "NL", "EN", "1.000"},  // a text field
        {{"Amt", "lijkt op", "1.000"}, "NL", "EN", "1.000"},        // no operator
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.c.veld + " " + c.c.conditie + " " + c.c.waarde + " " + c.from + ">" + c.to);
        EXPECT_EQ(savedfilter::valueInLanguage(c.c, c.from, c.to), c.value);
    }
}

TEST(SavedFilterJson, BlankTextChangesNothing) {
    for (const char* text : {"", "   ", "\n\t", "{}", " {} "}) {
        SCOPED_TRACE(text);
        const auto r = savedfilter::parse(text);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.def, SavedFilter{});
    }
}

TEST(SavedFilterJson, UnreadableTextsAreRefusedWhole) {
    const char* cases[] = {
        "not json",
        "{\"TableName\":\"Balansen\"",  // cut off
        "[]",                           // no object
        "\"Transactions\"",
        "null",
        R"({"TableName":5})",  // a value of the wrong kind
        R"({"FilterModes":true})",
        R"({"TableName":"Balansen","FilterOptions":"none"})",  // a list of the wrong form
        R"({"FilterOptions":{"Veld":"Amt"}})",                 // an object with members is no list
        R"({"TableName":"Balansen","FilterOptions":[{"Veld":"Amt","Conditie":"bevat"}]})",  // lacks Waarde
        R"({"FilterOptions":[{"Veld":"Amt","Conditie":"bevat","Waarde":5}]})",
        R"({"FilterOptions":["Amt"]})",  // an element that is no object
        R"({"SelectedFields":[{"FieldName":"Amt"},{"Name":"Ccy"}]})",
        R"({"UnselectedFields":[{"FieldName":null}]})",
        "{\"TableName\":\"\xff\"}",  // not UTF-8
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const auto r = savedfilter::parse(text);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
        // Nothing of the text is handed back, not even the keys before the fault.
        EXPECT_EQ(r.def, SavedFilter{});
    }
}

}  // namespace
