// The CAMT fixtures are valid documents of their ISO 20022 schema (copies in tests/schemas/).
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <filesystem>
#include <string>

namespace {

bool validates(const std::string& xsd, const std::string& xml) {
    xmlSchemaParserCtxtPtr pctx = xmlSchemaNewParserCtxt(xsd.c_str());
    xmlSchemaPtr schema = pctx ? xmlSchemaParse(pctx) : nullptr;
    xmlSchemaValidCtxtPtr vctx = schema ? xmlSchemaNewValidCtxt(schema) : nullptr;
    // No network and no entity expansion while the fixture is read.
    xmlDocPtr doc = xmlReadFile(xml.c_str(), nullptr, XML_PARSE_NONET);
    bool ok = vctx && doc && xmlSchemaValidateDoc(vctx, doc) == 0;
    if (doc) xmlFreeDoc(doc);
    if (vctx) xmlSchemaFreeValidCtxt(vctx);
    if (schema) xmlSchemaFree(schema);
    if (pctx) xmlSchemaFreeParserCtxt(pctx);
    return ok;
}

}  // namespace

TEST(CamtSchema, FixturesValidateAgainstTheirSchema) {
    const std::filesystem::path schemas = std::filesystem::path(KV_SOURCE_DIR) / "tests" / "schemas";
    const std::filesystem::path fixtures = std::filesystem::path(KV_FIXTURES) / "camt";
    const std::pair<const char*, const char*> cases[] = {
        {"camt053_v02_full.xml", "camt.053.001.02.xsd"}, {"camt053_v04.xml", "camt.053.001.04.xsd"},
        {"camt053_v08.xml", "camt.053.001.08.xsd"},      {"camt052_v02.xml", "camt.052.001.02.xsd"},
        {"camt054_v02.xml", "camt.054.001.02.xsd"},      {"camt053_batch_instructed.xml", "camt.053.001.02.xsd"},
        {"broken/prefixed_namespace.xml", "camt.053.001.02.xsd"},
    };
    for (const auto& [xml, xsd] : cases)
        EXPECT_TRUE(validates((schemas / xsd).string(), (fixtures / xml).string())) << xml;
}
