// CAMT.052/053/054 import: reads the file in pieces and feeds them to the event reader (which masks
// the bytes the XML parser is not to see) inside one database transaction per file.
#include "readers/camt/ReadCAMT053.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "readers/camt/CamtEventReader.h"
#include "readers/shared/PendingRow.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

void reportParseError(const std::filesystem::path& fFile, const Camt053reader& reader) {
    ErrorModule::bIsError = true;
    ErrorModule::AddERRORrow("READ, BANKTYPE : " + CAMTMT940::sBANKtype.get());
    ErrorModule::AddERRORrow("");
    ErrorModule::AddERRORrow("Bestandnaam / filename  : " + fFile.filename().string());
    ErrorModule::AddERRORrow("Foutcode / naam             : " + std::to_string(reader.errorCode()) + "  --->  " +
                             reader.errorMessage());
    ErrorModule::AddERRORrow("Regel / kolom                  : " + std::to_string(reader.errorLine()) + "    /   " +
                             std::to_string(reader.errorColumn()));
    ErrorModule::AddERRORrow("");
    ErrorModule::AddERRORrow("Regel met fout leesbaar en als base64:");

    // The excerpt comes from the text parsed last (the piece in memory, or its decoded text), around
    // the error's position within it.
    const std::string_view parsed = reader.parsedText();
    const std::size_t pieceLength = parsed.size();
    std::int64_t i = std::max<std::int64_t>(0, reader.errorByteIndex() - reader.parsedTextStart());
    std::size_t from = 0;
    std::size_t count = 0;
    if (i > 30) {
        from = static_cast<std::size_t>(i - 30);
        count = 60;
    } else {
        from = static_cast<std::size_t>(i);
        count = 30;
    }
    if (from > pieceLength) from = pieceLength;
    count = std::min(count, pieceLength - from);
    const auto* excerpt = reinterpret_cast<const unsigned char*>(parsed.data()) + from;
    ErrorModule::AddERRORrow(pendingrow::cleanAscii(std::string_view(reinterpret_cast<const char*>(excerpt), count)));
    ErrorModule::AddERRORrow("");
    ErrorModule::AddERRORrow(camtreader::base64(excerpt, count));
    ErrorModule::AddERRORrow("");
    // What the parser's error code means, for the codes a user can mend (expat's syntax error,
    // invalid token and mismatched tag).
    const int code = reader.errorCode();
    const TextId meaning = code == 2   ? TextId::SyntaxErrorTheStructure
                           : code == 4 ? TextId::InvalidTokenTheXML
                           : code == 7 ? TextId::MismatchedTagAnEnd
                                       : kNoText;
    if (meaning != kNoText) {
        ErrorModule::AddERRORrow(tekst(meaning));
        ErrorModule::AddERRORrow("");
    }
    ErrorModule::AddERRORrow(pendingrow::kReportRule);
}

}  // namespace

namespace camtreader {

void readCamtFile(const std::filesystem::path& fFile, const std::filesystem::path& fDatabase, std::size_t pieceSize) {
    std::error_code ec;
    if (!std::filesystem::exists(fFile, ec)) {
        CAMTMT940::bBANKklaar = true;
        return;
    }
    pendingrow::readFileInTransaction(
        fFile, fDatabase, tekst(TextId::ErrorWhileReading, "Fout bij het lezen / error while reading"), [&](Db& db) {
            CAMTMT940::sBANKstatus.set("START");
            CAMTMT940::iBANKcurrent = 0;
            CAMTMT940::iBANKtotal = 0;

            pendingrow::FileOutcome outcome;
            std::unique_ptr<std::FILE, FileCloser> in(std::fopen(fFile.string().c_str(), "rb"));
            if (!in) {
                outcome.keep = false;
                outcome.report = {
                    tekst(TextId::TheFileCannotBe, "Het bestand kan niet worden gelezen / the file cannot be read")};
                return outcome;
            }

            Camt053reader reader(db, CAMTMT940::bDeleteSpecial.load());
            reader.sFileName = fFile.filename().string();

            // Each piece is read straight into the parser's buffer. A piece shorter than asked for is
            // the last (fread gives less only at the end of the file); a file whose length is a
            // multiple of the piece size ends with an empty last piece.
            std::int64_t total = 0;
            bool ok = true;
            for (;;) {
                unsigned char* room = reader.pieceRoom(pieceSize);
                const std::size_t length = room ? std::fread(room, 1, pieceSize, in.get()) : 0;
                if (std::ferror(in.get())) throw std::runtime_error("read error");
                if (length == 0 && total == 0) break;  // an empty file gives the parser nothing
                total += static_cast<std::int64_t>(length);
                const bool isFinal = length < pieceSize;
                ok = reader.feedRoom(length, isFinal);
                pendingrow::stopWhenCancelled();
                if (!ok) {
                    if (reader.parseFailed()) reportParseError(fFile, reader);
                    break;
                }
                if (isFinal) break;
            }

            if (!ok) {
                outcome.keep = false;
                if (reader.dbFailed())
                    outcome.report = {pendingrow::nothingKeptText(reader.sFileName, reader.dbMessage())};
            } else if (total > 0 && !reader.sawMessage()) {
                outcome.report = {tekst(TextId::NoCAMTStatementFound,
                                        "Geen CAMT-afschrift gevonden (onbekende naamruimte of opbouw) / "
                                        "no CAMT statement found (unknown namespace prefix or layout)")};
            } else if (reader.sawMessage() && reader.statements() == 0) {
                // A message without a statement gives no rows: said as MT940 says a file without one.
                outcome.report = {tekst(TextId::NoStatementWasFound_1464,
                                        "In bestand %1 is geen afschrift gevonden (geen Stmt, Rpt of Ntfctn).",
                                        {reader.sFileName})};
            }
            if (ok) {
                reader.endOfFile();
                outcome.tally = reader.tally();
                outcome.report.insert(outcome.report.end(), reader.problems().begin(), reader.problems().end());
                for (std::string& w : reader.rowWarnings()) outcome.report.push_back(std::move(w));
                for (std::string& w : reader.valueCuts()) outcome.report.push_back(std::move(w));
                if (reader.problemsNotListed() > 0)
                    outcome.report.push_back(tekst(TextId::File12More_505,
                                                   "Bestand %1: nog %2 meldingen over transacties en saldi zijn niet "
                                                   "afzonderlijk genoemd.",
                                                   {reader.sFileName, numbertext::shownCount(static_cast<std::int64_t>(
                                                                          reader.problemsNotListed()))}));
            }
            return outcome;
        });
}

}  // namespace camtreader

RunReport ReadCAMT053(const std::filesystem::path& fFile, const std::filesystem::path& fDatabase) {
    const ReportScope scope;
    camtreader::readCamtFile(fFile, fDatabase, camtreader::kPieceSize);
    return scope.finish();
}
