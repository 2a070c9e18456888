// The file-kind table: its rows agree with each other and every lookup finds what the callers expect.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "convert/FileKinds.h"
#include "core/Text.h"

namespace {

TEST(FileKinds, RowsAreConsistent) {
    std::set<std::string> codes, commandLineKinds, buttons;
    for (const filekinds::FileKind& kind : filekinds::all()) {
        SCOPED_TRACE(kind.code);
        EXPECT_TRUE(codes.insert(kind.code).second) << "type code twice";
        EXPECT_NE(std::string(kind.code), filekinds::kUnknown);
        // A kind that can be recognised is named in the facts; an export-only kind is neither.
        EXPECT_EQ(kind.detect != nullptr, *kind.kindName != '\0');
        EXPECT_EQ(kind.detect != nullptr, *kind.formatName != '\0');
        EXPECT_EQ(kind.detect != nullptr, kind.importStageText != kNoText);
        if (kind.read) {
            EXPECT_TRUE(kind.detect) << "a reader for a kind that is never recognised";
        }
        if (kind.commandLineInput) {
            EXPECT_TRUE(kind.read) << "the command line converts it without a reader";
        }
        if (*kind.exportButton) {
            EXPECT_TRUE(kind.write) << "an export button without a writer";
            EXPECT_TRUE(buttons.insert(kind.exportButton).second);
            EXPECT_NE(*kind.save.description, '\0');
            EXPECT_NE(*kind.exportCaption, '\0') << "an export button without a caption";
        } else {
            EXPECT_EQ(*kind.exportCaption, '\0') << "a caption without an export button";
        }
        if (*kind.commandLineKind) {
            EXPECT_TRUE(kind.write) << "a command-line kind without a writer";
            // A name (the kind's own or its button's caption) names one kind only.
            EXPECT_TRUE(commandLineKinds.insert(toUpperAscii(kind.commandLineKind)).second);
            if (!textEquals(kind.commandLineKind, kind.exportCaption)) {
                EXPECT_TRUE(commandLineKinds.insert(toUpperAscii(kind.exportCaption)).second);
            }
        }
        EXPECT_EQ(filekinds::byCode(kind.code), &kind);
    }
    EXPECT_TRUE(filekinds::defaultExport().write);
    EXPECT_NE(*filekinds::defaultExport().exportButton, '\0');
}

TEST(FileKinds, Lookups) {
    EXPECT_EQ(filekinds::byCode(filekinds::kUnknown), nullptr);
    EXPECT_EQ(filekinds::byCode(""), nullptr);
    EXPECT_EQ(filekinds::byCommandLineKind(""), nullptr);
    EXPECT_EQ(filekinds::byCommandLineKind("DBASE"), nullptr);  // handled by the command line itself
    const filekinds::FileKind* camt = filekinds::byCommandLineKind("camt53");
    ASSERT_NE(camt, nullptr);
    EXPECT_STREQ(camt->kindName, "CAMT");
    ASSERT_NE(filekinds::byCommandLineKind("Excel"), nullptr);
    EXPECT_STREQ(filekinds::byCommandLineKind("Excel")->save.typeCode, "XLSX");
    // The names the main window's export buttons show name the same kinds, for the kinds the
    // command line writes; a kind it does not write stays unknown under its button's name.
    for (const filekinds::FileKind& kind : filekinds::all()) {
        if (*kind.exportButton == '\0') continue;
        SCOPED_TRACE(kind.exportCaption);
        EXPECT_EQ(filekinds::byCommandLineKind(kind.exportCaption), *kind.commandLineKind ? &kind : nullptr);
        EXPECT_EQ(filekinds::byCommandLineKind(toUpperAscii(kind.exportCaption)), *kind.commandLineKind ? &kind : nullptr);
    }
    EXPECT_EQ(filekinds::byCommandLineKind("CAMT053"), camt);
}

TEST(FileKinds, TheTenStatementExtensions) {
    const std::vector<std::string> got = split(filekinds::bankExtensions(), ";");
    const std::set<std::string> unique(got.begin(), got.end());
    EXPECT_EQ(got.size(), unique.size());
    EXPECT_EQ(unique, (std::set<std::string>{"xml", "txt", "940", "swi", "sta", "pcc", "cod", "coda", "mt940", "ofx"}));
}

}  // namespace
