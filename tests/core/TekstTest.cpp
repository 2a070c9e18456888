// The one accessor of the language texts: loaded text or fallback, numbered arguments.
#include <gtest/gtest.h>

#include "core/Globals.h"
#include "core/Language.h"

namespace {

TEST(Tekst, LoadedTextFallbackAndNumberedArguments) {
    DECLenFUNCT::resetToInitial();
    EXPECT_EQ(tekst(TextId::Finished), "");
    EXPECT_EQ(tekst(TextId::Finished, "Klaar"), "Klaar");
    DECLenFUNCT::sTeksten[static_cast<int>(TextId::Finished)] = "Finished";
    EXPECT_EQ(tekst(TextId::Finished, "Klaar"), "Finished");

    // Arguments fill %1, %2 ... wherever they stand; missing places are ignored.
    const TextId id = TextId::TheFile1Cannot;
    EXPECT_EQ(tekst(id, "Bestand %2 van %1", {"a", "b"}), "Bestand b van a");
    EXPECT_EQ(tekst(id, "%1 en %1", {"x"}), "x en x");
    EXPECT_EQ(tekst(id, "zonder", {"x", "y"}), "zonder");
    DECLenFUNCT::sTeksten[static_cast<int>(id)] = "The file %1 cannot be opened or read: %2";
    EXPECT_EQ(tekst(id, "", {"in.sta", "denied"}), "The file in.sta cannot be opened or read: denied");
    DECLenFUNCT::resetToInitial();
}

}  // namespace

namespace {

TEST(Tekst, ListTextItemsFromTheLoadedTextOrTheFallback) {
    DECLenFUNCT::resetToInitial();
    const TextId id = TextId::TheFile1Cannot;
    EXPECT_EQ(tekstRegels(id, "Een\nTwee %1"), (std::vector<std::string>{"Een", "Twee %1"}));
    EXPECT_EQ(tekstRegel(id, 1, "Een\nTwee %1", {"x"}), "Twee x");
    EXPECT_EQ(tekstRegel(id, 5, "Een\nTwee"), "");
    // A loaded text with fewer items keeps the caller's own for the rest.
    DECLenFUNCT::sTeksten[static_cast<int>(id)] = "One\nTwo %1";
    EXPECT_EQ(tekstRegel(id, 1, "Een\nTwee %1\nDrie", {"y"}), "Two y");
    EXPECT_EQ(tekstRegels(id, "Een\nTwee %1\nDrie"), (std::vector<std::string>{"One", "Two %1", "Drie"}));
    DECLenFUNCT::resetToInitial();
}

}  // namespace

namespace {

// The arguments go in in one pass: what an argument brings in is never substituted again, every
// place of a number is filled, and a place without an argument stays as written. The same for the
// loaded text, the fallback and an item of a list text.
TEST(Tekst, ArgumentsAreSubstitutedInOnePass) {
    struct Case {
        const char* label;
        const char* text;
        std::initializer_list<std::string_view> args;
        const char* expected;
    };
    const Case cases[] = {
        {"argument holds %2",
         "Bestand %1 van rekening %2",
         {"rent%2.sta", "NL01"},
         "Bestand rent%2.sta van rekening NL01"},
        {"argument holds %1", "%1: %2", {"a", "b%1c"}, "a: b%1c"},
        {"argument holds its own number", "%1", {"%1%1"}, "%1%1"},
        {"same place twice", "regel %1, post %2 / line %1, entry %2", {"7", "3"}, "regel 7, post 3 / line 7, entry 3"},
        {"percent at the end", "klaar voor 100%", {"x"}, "klaar voor 100%"},
        {"place at the end", "klaar %1", {"x"}, "klaar x"},
        {"percent before a non-digit and %0", "50% van %0 en %1", {"x"}, "50% van %0 en x"},
        {"more arguments than places", "alleen %1", {"a", "b", "c"}, "alleen a"},
        {"fewer arguments than places", "%1 en %2 en %3", {"a"}, "a en %2 en %3"},
        {"no arguments", "%1 blijft", {}, "%1 blijft"},
        {"ninth place", "%9%1", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, "91"},
        {"empty argument", "[%1]", {""}, "[]"},
    };
    DECLenFUNCT::resetToInitial();
    const TextId id = TextId::TheFile1Cannot;
    for (const Case& c : cases) {
        EXPECT_EQ(tekst(id, c.text, c.args), c.expected) << c.label << " (fallback)";
        EXPECT_EQ(tekstRegel(id, 1, std::string("eerste\n") + c.text, c.args), c.expected) << c.label << " (list item)";
        DECLenFUNCT::sTeksten[static_cast<int>(id)] = c.text;
        EXPECT_EQ(tekst(id, "terugval", c.args), c.expected) << c.label << " (loaded)";
        DECLenFUNCT::sTeksten[static_cast<int>(id)].clear();
    }
    DECLenFUNCT::resetToInitial();
}

// "No text" never reads a loaded text, whatever stands in slot 0.
TEST(Tekst, NoTextGivesTheFallback) {
    DECLenFUNCT::resetToInitial();
    DECLenFUNCT::sTeksten[0] = "stray";
    EXPECT_EQ(tekst(kNoText, "eigen %1", {"x"}), "eigen x");
    EXPECT_EQ(tekst(kNoText), "");
    DECLenFUNCT::resetToInitial();
}

// Weekday and month names by number, with nothing outside the ranges.
TEST(Tekst, WeekdayAndMonthTexts) {
    EXPECT_EQ(weekdayText(0), TextId::Sunday);
    EXPECT_EQ(weekdayText(3), TextId::Wednesday);
    EXPECT_EQ(weekdayText(6), TextId::Saturday);
    EXPECT_EQ(weekdayText(-1), kNoText);
    EXPECT_EQ(weekdayText(7), kNoText);
    EXPECT_EQ(monthText(0), TextId::Jan);
    EXPECT_EQ(monthText(11), TextId::Dec);
    EXPECT_EQ(monthText(12), kNoText);
    EXPECT_EQ(monthText(-1), kNoText);
}

}  // namespace
