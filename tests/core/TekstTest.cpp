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

    // Arguments fill %1, %2 ... in order, each at its first place; missing places are ignored.
    const TextId id = TextId::TheFile1Cannot;
    EXPECT_EQ(tekst(id, "Bestand %2 van %1", {"a", "b"}), "Bestand b van a");
    EXPECT_EQ(tekst(id, "%1 en %1", {"x"}), "x en %1");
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
