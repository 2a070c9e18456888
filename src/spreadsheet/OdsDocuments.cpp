/*
 * Supplies the parts of an OpenDocument spreadsheet that do not depend on the table, as literal
 * XML with a time stamp as the one changing value. The documents are lists of tags that lines()
 * joins, and its flag settles whether more text can follow on a new line, as it must after the
 * opening of content.xml. Style names tie the documents together: the cell styles in the prologue
 * build on Default and N0 and the table style on mp1, which stylesXml defines. A rename has to be
 * made on both sides.
 */
#include "spreadsheet/OdsDocuments.h"

#include <cstdio>
#include <ctime>
#include <initializer_list>

namespace ods {

namespace {

// XML allows nothing before the declaration, not even a space, so it has to stay the first part of
// each list that uses it.
constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// The eleven namespace declarations of the roots of content.xml and styles.xml.
#define KV_ODS_NAMESPACES                                                        \
    R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"          \
    R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"        \
    R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"            \
    R"( xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0")"          \
    R"( xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0")"         \
    R"( xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0")" \
    R"( xmlns:xlink="http://www.w3.org/1999/xlink")"                             \
    R"( xmlns:dc="http://purl.org/dc/elements/1.1/")"                            \
    R"( xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0")"     \
    R"( xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0")"   \
    R"( xmlns:msoxl="http://schemas.microsoft.com/office/excel/formula")"

// The lines joined with CR LF; withLastEnd puts CR LF after the last line too.
std::string lines(std::initializer_list<std::string_view> parts, bool withLastEnd) {
    // The views in parts are copied into the result, so they need to live only for the duration of
    // the call.
    std::string out;
    std::size_t i = 0;
    for (std::string_view line : parts) {
        out += line;
        // The counter is raised before the test, so it equals the number of parts already added:
        // with three parts and no last end, the breaks come after the first and the second. An
        // empty list gives an empty text.
        if (++i < parts.size() || withLastEnd) out += "\r\n";
    }
    return out;
}

const std::string& prologue() {
    // Built once, on the first call, and kept until the program ends, which is what lets
    // contentPrologue hand out a view of it. The cell, column, row and table styles named here are
    // the ones the sheet writer refers to: ce1 for data, the bold ce2 for titles, co1, ro1 and
    // ta1. The last three office elements stay open for contentClosing to close.
    static const std::string text = lines(
        {
            kDeclaration,
            "<office:document-content" KV_ODS_NAMESPACES ">",
            "<office:font-face-decls>",
            R"(<style:font-face style:name="Calibri" svg:font-family="Calibri"/>)",
            "</office:font-face-decls>",
            "<office:automatic-styles>",
            R"(<style:style style:name="ce1" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="N0"/>)",
            R"(<style:style style:name="ce2" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="N0">)",
            R"(<style:text-properties fo:font-weight="bold" style:font-weight-asian="bold" style:font-weight-complex="bold"/>)",
            "</style:style>",
            R"(<style:style style:name="ce3" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="N0">)",
            R"(<style:text-properties fo:font-style="italic" style:font-style-asian="italic" style:font-style-complex="italic"/>)",
            "</style:style>",
            R"(<style:style style:name="co1" style:family="table-column">)",
            R"(<style:table-column-properties fo:break-before="auto" style:column-width="1.69333333333333cm"/>)",
            "</style:style>",
            R"(<style:style style:name="ro1" style:family="table-row">)",
            R"(<style:table-row-properties style:row-height="15pt" style:use-optimal-row-height="true" fo:break-before="auto"/>)",
            "</style:style>",
            R"(<style:style style:name="ta1" style:family="table" style:master-page-name="mp1">)",
            R"(<style:table-properties table:display="true" style:writing-mode="lr-tb"/>)",
            "</style:style>",
            "</office:automatic-styles>",
            "<office:body>",
            "<office:spreadsheet>",
            R"(<table:calculation-settings table:case-sensitive="false" table:search-criteria-must-apply-to-whole-cell="false"/>)",
        },
        true);
    return text;
}

}  // namespace

// The manifest repeats this text for its entry "/", so the two must be changed together.
std::string_view mediaType() { return "application/vnd.oasis.opendocument.spreadsheet"; }

std::string utcStamp(std::chrono::system_clock::time_point moment) {
    const std::time_t t = std::chrono::system_clock::to_time_t(moment);
    std::tm tm{};
    // Fills the caller's own struct, where gmtime would share one between threads, so exports that
    // run side by side do not disturb each other's stamp.
    gmtime_r(&t, &tm);
    char buf[64];
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 1 become 2026-02. The Z marks UTC and
    // is right only because gmtime_r, not localtime_r, filled the fields.
    std::snprintf(buf, sizeof buf, "%d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string metaXml(std::chrono::system_clock::time_point now) {
    // Taken once for both dates, so creation and last change carry the same second. It goes into
    // the XML unescaped, which works because it holds just digits, dashes, colons, T and Z.
    const std::string stamp = utcStamp(now);
    // Kept in named strings because lines() receives views; they stay alive until the joined text
    // has been built.
    const std::string created = "<meta:creation-date>" + stamp + "</meta:creation-date>";
    const std::string date = "<dc:date>" + stamp + "</dc:date>";
    return lines(
        {
            kDeclaration,
            R"(<office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
            R"( xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/")"
            R"( xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.1">)",
            "<office:meta>",
            "<meta:generator>Orvendel</meta:generator>",
            "<meta:initial-creator>Orvendel</meta:initial-creator>",
            "<dc:creator>Orvendel</dc:creator>",
            created,
            date,
            "</office:meta>",
            "</office:document-meta>",
        },
        false);
}

std::string stylesXml() {
    // The names form a chain: the table style of content.xml asks for master page mp1, which asks
    // for page layout pm1, while Default takes its number format from N0 and its font from the
    // Calibri declaration above it. That font is declared in content.xml as well, so another font
    // has to be entered in both documents.
    return lines(
        {
            kDeclaration,
            "<office:document-styles" KV_ODS_NAMESPACES ">",
            "<office:font-face-decls>",
            R"(<style:font-face style:name="Calibri" svg:font-family="Calibri"/>)",
            "</office:font-face-decls>",
            "<office:styles>",
            R"(<number:number-style style:name="N0">)",
            R"(<number:number number:min-integer-digits="1"/>)",
            "</number:number-style>",
            R"(<style:style style:name="Default" style:family="table-cell" style:data-style-name="N0">)",
            R"(<style:table-cell-properties style:vertical-align="automatic" fo:background-color="transparent"/>)",
            R"(<style:text-properties fo:color="#000000" style:font-name="Calibri" style:font-name-asian="Calibri")"
            R"( style:font-name-complex="Calibri" fo:font-size="11pt" style:font-size-asian="11pt" style:font-size-complex="11pt"/>)",
            "</style:style>",
            "</office:styles>",
            "<office:automatic-styles>",
            R"(<style:page-layout style:name="pm1">)",
            R"(<style:page-layout-properties fo:margin-top="0.3in" fo:margin-bottom="0.3in" fo:margin-left="0.7in")"
            R"( fo:margin-right="0.7in" style:table-centering="none" style:print="objects charts drawings"/>)",
            "<style:header-style>",
            R"(<style:header-footer-properties fo:min-height="0.45in" fo:margin-left="0.7in" fo:margin-right="0.7in" fo:margin-bottom="0in"/>)",
            "</style:header-style>",
            "<style:footer-style>",
            R"(<style:header-footer-properties fo:min-height="0.45in" fo:margin-left="0.7in" fo:margin-right="0.7in" fo:margin-top="0in"/>)",
            "</style:footer-style>",
            "</style:page-layout>",
            "</office:automatic-styles>",
            "<office:master-styles>",
            R"(<style:master-page style:name="mp1" style:page-layout-name="pm1">)",
            "<style:header/>",
            R"(<style:header-left style:display="false"/>)",
            "<style:footer/>",
            R"(<style:footer-left style:display="false"/>)",
            "</style:master-page>",
            "</office:master-styles>",
            "</office:document-styles>",
        },
        false);
}

// The paths must match the entry names that maakODSbestand gives to the ZIP package. A file added
// to the package needs a line here too, and a renamed one a changed line.
std::string manifestXml() {
    return lines(
        {
            kDeclaration,
            R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">)",
            R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>)",
            R"(<manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/>)",
            R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)",
            R"(<manifest:file-entry manifest:full-path="meta.xml" manifest:media-type="text/xml"/>)",
            R"(<manifest:file-entry manifest:full-path="mimetype" manifest:media-type="text/plain"/>)",
            R"(<manifest:file-entry manifest:full-path="META-INF/manifest.xml" manifest:media-type="text/xml"/>)",
            "</manifest:manifest>",
        },
        false);
}

// Returns a view of the stored text, so no copy is made and the caller has nothing to keep alive.
std::string_view contentPrologue() { return prologue(); }

// Closes spreadsheet, body and document-content, the reverse of the order in which the prologue
// opens them. The last table must be closed before this is added, or the XML is no longer well
// formed.
std::string_view contentClosing() {
    return "</office:spreadsheet>\r\n</office:body>\r\n</office:document-content>\r\n";
}

}  // namespace ods
