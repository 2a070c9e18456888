#pragma once
// Validation of an XML file against an XSD with libxml2, for tests: no network, no entity
// expansion. Answers the empty text when the file is valid, else libxml2's messages.

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>

namespace kvtest {

inline void collectSchemaMessage(void* ctx, const char* fmt, ...) {
    char buf[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    *static_cast<std::string*>(ctx) += buf;
}

inline std::string schemaErrors(const std::filesystem::path& xsd, const std::filesystem::path& xml) {
    std::string errors;
    xmlSchemaParserCtxtPtr pctx = xmlSchemaNewParserCtxt(xsd.c_str());
    xmlSchemaPtr schema = pctx ? xmlSchemaParse(pctx) : nullptr;
    xmlSchemaValidCtxtPtr vctx = schema ? xmlSchemaNewValidCtxt(schema) : nullptr;
    if (vctx) xmlSchemaSetValidErrors(vctx, &collectSchemaMessage, &collectSchemaMessage, &errors);
    xmlDocPtr doc = xmlReadFile(xml.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
        errors += "not well-formed XML";
    else if (!vctx)
        errors += "schema could not be loaded";
    else if (xmlSchemaValidateDoc(vctx, doc) != 0 && errors.empty())
        errors += "invalid";
    if (doc) xmlFreeDoc(doc);
    if (vctx) xmlSchemaFreeValidCtxt(vctx);
    if (schema) xmlSchemaFree(schema);
    if (pctx) xmlSchemaFreeParserCtxt(pctx);
    return errors;
}

inline bool validates(const std::filesystem::path& xsd, const std::filesystem::path& xml) {
    return schemaErrors(xsd, xml).empty();
}

}  // namespace kvtest
