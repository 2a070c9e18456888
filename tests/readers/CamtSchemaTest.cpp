// The CAMT fixtures are valid documents of their ISO 20022 schema (copies in tests/schemas/).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "XmlSchema.h"

using kvtest::validates;

// Runs each fixture named in a fixed table through the XSD paired with it, so a fixture missing
// from the table is not checked here.
TEST(CamtSchema, FixturesValidateAgainstTheirSchema) {
    const std::filesystem::path schemas = std::filesystem::path(KV_SOURCE_DIR) / "tests" / "schemas";
    const std::filesystem::path fixtures = std::filesystem::path(KV_FIXTURES) / "camt";
    // The version is chosen by hand because some names do not show it:
    // camt053_batch_instructed.xml goes with 001.02, camt053_supplementary_data.xml with 001.08.
    const std::pair<const char*, const char*> cases[] = {
        {"camt053_v02_full.xml", "camt.053.001.02.xsd"},
        {"camt053_v04.xml", "camt.053.001.04.xsd"},
        {"camt053_v08.xml", "camt.053.001.08.xsd"},
        {"camt053_v08_balance_datetimes.xml", "camt.053.001.08.xsd"},
        {"camt053_supplementary_data.xml", "camt.053.001.08.xsd"},
        {"camt052_v02.xml", "camt.052.001.02.xsd"},
        {"camt054_v02.xml", "camt.054.001.02.xsd"},
        {"camt053_batch_instructed.xml", "camt.053.001.02.xsd"},
        {"broken/prefixed_namespace.xml", "camt.053.001.02.xsd"},
    };
    // EXPECT lets the loop go on after a failure, and the streamed name tells which fixture
    // failed.
    for (const auto& [xml, xsd] : cases)
        EXPECT_TRUE(validates((schemas / xsd).string(), (fixtures / xml).string())) << xml;
}
