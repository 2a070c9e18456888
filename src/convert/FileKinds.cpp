#include "convert/FileKinds.h"

#include "convert/CAMTMT940class.h"
#include "core/KindCodes.h"
#include "core/Language.h"
#include "core/Text.h"
#include "core/TextToolkit.h"
#include "core/Utilities.h"
#include "readers/pain/ReadSepaPain.h"

namespace filekinds {
namespace {

bool has(std::string_view bytes, std::string_view marker) { return bytes.find(marker) != std::string_view::npos; }

// ---- Detection: one test per kind, on at most the first 5000 bytes. ----------------------------

// The message element directly followed by its group header, each with or without a namespace
// prefix ("<BkToCstmrStmt><GrpHdr>", "<ns2:BkToCstmrStmt><ns2:GrpHdr>"): the prefix is the file's
// choice, not the format's.
bool messageThenHeader(std::string_view b, std::string_view message) {
    const auto nameChar = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    };
    for (std::size_t at = b.find(message); at != std::string_view::npos; at = b.find(message, at + 1)) {
        if (at == 0 || (b[at - 1] != '<' && b[at - 1] != ':')) continue;
        std::size_t i = at + message.size();
        if (b.substr(i, 2) != "><") continue;
        i += 2;
        std::size_t j = i;
        while (j < b.size() && nameChar(b[j])) ++j;
        if (j < b.size() && b[j] == ':' && j > i) i = j + 1;
        if (b.substr(i, 7) == "GrpHdr>") return true;
    }
    return false;
}

bool isCamtText(std::string_view b) {
    return has(b, "ToCstmrStmt><GrpHdr>") || has(b, "xsd:camt.052") || has(b, "xsd:camt.053") ||
           has(b, "xsd:camt.054") || has(b, "<BkToCstmrAcctRpt><GrpHdr>") || messageThenHeader(b, "BkToCstmrStmt") ||
           messageThenHeader(b, "BkToCstmrAcctRpt");
}
// An XML document in UTF-16 (with its byte-order mark, as XML asks) is looked at as its text.
bool inXmlText(std::string_view b, bool (*test)(std::string_view)) {
    if (texttool::utf16ByteOrderMark(b) != texttool::Utf16Order::None) return test(texttool::utf16ToUtf8(b));
    return test(b);
}
bool isCamt(std::string_view b) { return inXmlText(b, isCamtText); }
bool isOfx(std::string_view b) { return has(b, ":100") && has(b, ":OFXSGML"); }
// OFX 2 is XML, its header a processing instruction: <?OFX OFXHEADER="200" VERSION="211" ...?>.
bool isOfx2Text(std::string_view b) {
    const std::size_t pi = b.find("<?OFX");
    if (pi == std::string_view::npos) return false;
    const std::size_t header = b.find("OFXHEADER=", pi);
    if (header == std::string_view::npos) return false;
    const std::string_view value = b.substr(header + 10, 2);
    return value.size() == 2 && (value[0] == '"' || value[0] == '\'') && value[1] == '2';
}
// Tried before MT940: an MT942 file also holds the MT940 markers.
bool isMt942(std::string_view b) { return has(b, ":25:") && has(b, ":34F:"); }
bool isMt940(std::string_view b) { return has(b, ":20:") && has(b, ":25:"); }
// A CODA file may begin with a UTF-8 byte-order mark.
bool isCoda(std::string_view b) {
    if (b.substr(0, 3) == "\xEF\xBB\xBF") b.remove_prefix(3);
    return b.size() >= 128 && b.substr(0, 5) == "00000" && b[127] == '2';
}
// The export's key "BankAccountId", wherever its object puts it and however the writer spaced it
// (JSON leaves both free).
bool isJson(std::string_view b) {
    const std::string text = DECLenFUNCT::sCleanUFT8(std::string(b));
    constexpr std::string_view key = "\"BankAccountId\"";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        std::size_t i = at + key.size();
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
        if (i < text.size() && text[i] == ':') return true;
    }
    return false;
}
bool isPain001(std::string_view b) {
    return inXmlText(b, [](std::string_view t) { return has(t, "xsd:pain.001"); });
}
bool isPain008(std::string_view b) {
    return inXmlText(b, [](std::string_view t) { return has(t, "xsd:pain.008"); });
}

// ---- Readers and writers: the converter's operations, so a test can stand in for them. ---------

RunReport readCamt(CAMTMT940class& c) { return c.ReadCAMT053(); }
RunReport readOfx(CAMTMT940class& c) { return c.ReadOFX10(); }
RunReport readMt942(CAMTMT940class& c) { return c.ReadMT940(true); }
RunReport readMt940(CAMTMT940class& c) { return c.ReadMT940(false); }
RunReport readCoda(CAMTMT940class& c) { return c.ReadCODA(); }
RunReport readJson(CAMTMT940class& c) { return c.ReadJSON(); }
// The payment-file reader takes its type code and writes into CAMTMT940::fDATAdb.
RunReport readPain001(CAMTMT940class& c) { return ReadSepaPain(c.fFile, kindcode::kPain001); }
RunReport readPain008(CAMTMT940class& c) { return ReadSepaPain(c.fFile, kindcode::kPain008); }

void writeCamt(CAMTMT940class& c, std::int64_t profile) { c.WriteCAMT053(profile); }
void writeOfx(CAMTMT940class& c, std::int64_t) { c.WriteOFX(); }
void writeMt940(CAMTMT940class& c, std::int64_t profile) { c.WriteMT940(profile); }
void writeCoda(CAMTMT940class& c, std::int64_t) { c.WriteCODA(); }
void writeExcel(CAMTMT940class& c, std::int64_t) { c.WriteExcel(); }
void writeHtml(CAMTMT940class& c, std::int64_t) { c.WriteHTML(); }

// Progress stages of the XML-like and of the line-based imports.
constexpr TextId kStageTransfer = TextId::ReadingEntriesCAMTOFX;
constexpr TextId kStageTransferRows = TextId::ProcessingTheStatementLines;
// A JSON export holds transactions, a payment file payments: neither has statement lines.
constexpr TextId kStageTransferJson = TextId::ReadingTransactionsJSON;
constexpr TextId kStageTransferPayments = TextId::ReadingPaymentsPain;

// clang-format off
const std::vector<FileKind> kKinds = {
//   code                 kind       FileType     payment extensions                  detect      read       stage
//   write       export button    its caption                      command line  cmd input  save dialog
//   ext from settings, structured, open after
    {kindcode::kCamt,     "CAMT",    "CAMT52/53", false, "xml",                       isCamt,    readCamt,  kStageTransfer,
     writeCamt,  "RBexportCAMT",  "CAMT053",                       "CAMT53", true,  {"XML/CAMT053", "XML", "xml", "xml"},
     false, false, false},
    {kindcode::kOfx,      "OFX",     "OFX",       false, "ofx",                       isOfx,     readOfx,   kStageTransfer,
     writeOfx,   "RBexportOFX",   "Open Financial Exchange (OFX)", "OFX",    true,  {"OFX/Open Financial Exchange", "OFX", "ofx", "OFX"},
     false, false, false},
    {kindcode::kMt942,    "MT942",   "MT942",     false, "",                          isMt942,   readMt942, kStageTransferRows,
     nullptr,    "",              "",                              "",       false, {},
     false, false, false},
    {kindcode::kMt940,    "MT940",   "MT940",     false, "txt;940;swi;sta;pcc;mt940", isMt940,   readMt940, kStageTransferRows,
     writeMt940, "RBexportMT940", "MT940",                         "MT940",  true,  {"TEXT/MT940", "", "", ""},
     true,  true,  false},
    {kindcode::kCoda,     "CODA",    "CODA",      false, "cod;coda",                  isCoda,    readCoda,  kStageTransferRows,
     writeCoda,  "RBexportCODA",  "CODA",                          "",       true,  {"TEXT/CODA", "COD", "cod", "COD"},
     false, false, false},
    {kindcode::kJson,     "JSON",    "JSON",      false, "",                          isJson,    readJson,  kStageTransferJson,
     nullptr,    "",              "",                              "",       false, {},
     false, false, false},
    {kindcode::kPain001,  "PAIN001", "PAIN001",   true,  "",                          isPain001, readPain001, kStageTransferPayments,
     nullptr,    "",              "",                              "",       false, {},
     false, false, false},
    {kindcode::kPain008,  "PAIN008", "PAIN008",   true,  "",                          isPain008, readPain008, kStageTransferPayments,
     nullptr,    "",              "",                              "",       false, {},
     false, false, false},
    {kindcode::kExcel,    "",        "",          false, "",                          nullptr,   nullptr,   kNoText,
     writeExcel, "RBexportExcel", "Excel",                         "EXCEL",  false, {"XLSX/Excel", "XLSX", "xlsx", "xlsx"},
     false, false, false},
    {kindcode::kHtml,     "",        "",          false, "",                          nullptr,   nullptr,   kNoText,
     writeHtml,  "RBexportHTML",  "HTML view",                     "",       false, {"HTM/Webpage", "HTM", "htm", "HTM"},
     false, false, true},
};
// clang-format on

constexpr std::string_view kDefaultExport = kindcode::kExcel;
constexpr std::size_t kProbeBytes = 5000;

}  // namespace

const std::vector<FileKind>& all() { return kKinds; }

RunReport writeFile(const FileKind& kind, CAMTMT940class& converter, std::int64_t bankProfile) {
    const ReportScope scope;
    kind.write(converter, bankProfile);
    return scope.finish();
}

const FileKind* byCode(std::string_view code) {
    for (const FileKind& kind : kKinds)
        if (code == kind.code) return &kind;
    return nullptr;
}

const FileKind* byCommandLineKind(std::string_view name) {
    if (name.empty()) return nullptr;
    for (const FileKind& kind : kKinds)
        if (*kind.commandLineKind != '\0' && (textEquals(name, kind.commandLineKind) || textEquals(name, kind.exportCaption)))
            return &kind;
    return nullptr;
}

bool writerAvailable(std::string_view code) {
    const FileKind* kind = byCode(code);
    return kind && kind->write;
}

const FileKind& defaultExport() { return *byCode(kDefaultExport); }

std::string detect(std::string_view firstBytes) {
    if (firstBytes.size() > kProbeBytes) firstBytes = firstBytes.substr(0, kProbeBytes);
    for (const FileKind& kind : kKinds)
        if (kind.detect && kind.detect(firstBytes)) return kind.code;
    return kUnknown;
}

std::string notReadReason(std::string_view firstBytes, std::string_view shownName) {
    if (firstBytes.size() > kProbeBytes) firstBytes = firstBytes.substr(0, kProbeBytes);
    if (detect(firstBytes) == kUnknown && inXmlText(firstBytes, isOfx2Text))
        return tekst(TextId::OFX2XMLIs, "OFX 2 (XML) wordt niet ingelezen, alleen OFX 1 (SGML): %1", {shownName});
    return {};
}

std::string bankExtensions() {
    std::string list;
    for (const FileKind& kind : kKinds) {
        if (*kind.extensions == '\0') continue;
        if (!list.empty()) list += ';';
        list += kind.extensions;
    }
    return list;
}

}  // namespace filekinds
