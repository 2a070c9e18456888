// CAMT.052/053/054 import: reads the file in pieces, masks the bytes the XML parser is not to see
// (recording them so that the event reader can put them back) and feeds the pieces to the event
// reader inside one database transaction per file.
#include "readers/ReadCAMT053.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "readers/CamtEventReader.h"
#include "readers/CamtRow.h"

namespace {

// Lets a unique_ptr own the FILE, so it is closed on every way out of the import, a thrown read
// error included.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

// True when none of the eight bytes at p is beyond ASCII, nor an "&" when ampersands count.
bool plainWord(const unsigned char* p, bool ampersands) {
    // memcpy allows any alignment of p; the caller makes sure that eight bytes are left.
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    if (w & kHigh) return false;
    if (!ampersands) return true;
    const std::uint64_t x = w ^ (kOnes * 0x26);  // a zero byte where the byte is "&"
    // Subtracting one from a zero byte borrows and sets its high bit. For "&", 0x26 ^ 0x26 = 0
    // gives 0xFF, which is flagged; for "A", 0x41 ^ 0x26 = 0x67 gives 0x66, which is not. A borrow
    // can also flag the byte above, but only when a real "&" caused it, so the yes or no stays
    // right.
    return ((x - kOnes) & ~x & kHigh) == 0;
}

// pieceStart turns the parser's file-wide byte index into an index within piece. The piece has
// been masked by now, so masked bytes appear as blanks in the readable excerpt and as 0x20 in the
// base64.
void reportParseError(const std::filesystem::path& fFile, const Camt053reader& reader,
                      const std::vector<unsigned char>& piece, std::size_t pieceLength, std::int64_t pieceStart) {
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

    // The excerpt comes from the piece in memory, around the error's position within it.
    std::int64_t i = std::max<std::int64_t>(0, reader.errorByteIndex() - pieceStart);
    std::size_t from = 0;
    std::size_t count = 0;
    // An error at index 100 gives the 60 bytes from 70 to 129; one at index 10 gives the 30 bytes
    // from 10 to 39.
    if (i > 30) {
        from = static_cast<std::size_t>(i - 30);
        count = 60;
    } else {
        from = static_cast<std::size_t>(i);
        count = 30;
    }
    // The buffer can be larger than the data read into it, so the excerpt is limited to
    // pieceLength; an index beyond that gives an empty excerpt.
    if (from > pieceLength) from = pieceLength;
    count = std::min(count, pieceLength - from);
    const unsigned char* excerpt = piece.data() + from;
    ErrorModule::AddERRORrow(camtrow::cleanAscii(std::string_view(reinterpret_cast<const char*>(excerpt), count)));
    ErrorModule::AddERRORrow("");
    ErrorModule::AddERRORrow(camtreader::base64(excerpt, count));
    ErrorModule::AddERRORrow("");
    // Zero means that there is no extra explanation for this error code.
    int textNumber = reader.errorCode() == 2 ? 370 : reader.errorCode() == 4 ? 371 : reader.errorCode() == 7 ? 372 : 0;
    if (textNumber) {
        ErrorModule::AddERRORrow(DECLenFUNCT::sTeksten[textNumber]);
        ErrorModule::AddERRORrow("");
    }
    ErrorModule::AddERRORrow(camtrow::kReportRule);
}

}  // namespace

namespace camtreader {

// A file that does not exist ends the import without a report or a database connection; only the
// ready flag is set.
void readCamtFile(const std::filesystem::path& fFile, const std::filesystem::path& fDatabase, std::size_t pieceSize) {
    std::error_code ec;
    if (!std::filesystem::exists(fFile, ec)) {
        CAMTMT940::bBANKklaar = true;
        return;
    }
    camtrow::readFileInTransaction(
        fFile, fDatabase, camtrow::reportText(445, "Fout bij het lezen / error while reading"), [&](Db& db) {
            CAMTMT940::sBANKstatus.set("START");
            CAMTMT940::iBANKcurrent = 0;
            CAMTMT940::iBANKtotal = 0;

            camtrow::FileOutcome outcome;
            std::unique_ptr<std::FILE, FileCloser> in(std::fopen(fFile.string().c_str(), "rb"));
            if (!in) {
                outcome.keep = false;
                outcome.report = {
                    camtrow::reportText(443, "Het bestand kan niet worden gelezen / the file cannot be read")};
                return outcome;
            }

            Camt053reader reader(db);
            reader.sFileName = fFile.filename().string();
            // The two lists are global and run in parallel: iDROP holds a byte offset in the file,
            // sDROP the text for that offset. Entries of an earlier file would point at wrong
            // places in this one.
            CAMTMT940::sDROP.clear();
            CAMTMT940::iDROP.clear();

            const bool deleteSpecial = CAMTMT940::bDeleteSpecial.load();
            // Masking starts after the first "?", so bytes before it, such as a byte-order mark
            // ahead of an XML declaration, reach the parser unchanged. The flag stays set across
            // pieces.
            bool questionMark = false;
            std::int64_t n = 0;
            std::int64_t total = 0;
            std::vector<unsigned char> piece(pieceSize);
            std::vector<unsigned char> next(pieceSize);
            bool ok = true;
            std::size_t length = std::fread(piece.data(), 1, pieceSize, in.get());
            while (length > 0) {
                ++n;
                // With pieces of 1000 bytes the third one starts at 2000. This holds because fread
                // returns a short piece only at the end of the file or on an error.
                const std::int64_t pieceStart = (n - 1) * static_cast<std::int64_t>(pieceSize);
                total += static_cast<std::int64_t>(length);
                for (std::size_t j = 0; j < length; ++j) {
                    // Once a "?" has been seen, only "&" (when special characters are dropped) and bytes
                    // beyond ASCII matter: runs of eight plain bytes are passed over at once.
                    if (questionMark) {
                        while (j + 8 <= length && plainWord(piece.data() + j, deleteSpecial)) j += 8;
                        // The skip can end exactly at length, where piece[j] would no longer
                        // belong to this piece.
                        if (j >= length) break;
                    }
                    unsigned char b = piece[j];
                    if (b == 0x3F) {
                        questionMark = true;
                    } else if (b == 0x26) {
                        if (questionMark && deleteSpecial) {
                            // One byte is replaced by one blank, so the parser's byte positions
                            // still match the offsets recorded here. "&amp;" reaches it as "
                            // amp;".
                            CAMTMT940::iDROP.push_back(pieceStart + static_cast<std::int64_t>(j));
                            CAMTMT940::sDROP.emplace_back(" ");
                            piece[j] = 0x20;
                        }
                    } else if (b >= 0x80 && questionMark) {
                        // Each byte of a multi-byte character gets its own entry: C3 A9 at offset
                        // 500 is recorded as 500 and 501, with the original bytes, or with blanks
                        // when special characters are dropped.
                        CAMTMT940::iDROP.push_back(pieceStart + static_cast<std::int64_t>(j));
                        CAMTMT940::sDROP.emplace_back(deleteSpecial ? std::string(" ")
                                                                    : std::string(1, static_cast<char>(b)));
                        piece[j] = 0x20;
                    }
                }
                // Read ahead one piece so that the parser is told which piece is the last.
                std::size_t nextLength = std::fread(next.data(), 1, pieceSize, in.get());
                // A failed read could also return zero and pass for the end of the file. Throwing
                // before the parse makes readFileInTransaction roll back and report.
                if (std::ferror(in.get())) throw std::runtime_error("read error");
                const bool isFinal = nextLength == 0;
                ok = reader.parse(reinterpret_cast<const char*>(piece.data()), length, isFinal);
                reader.compactDropLists();
                if (!ok) {
                    // A parse error is reported here, while the piece for the excerpt is still at
                    // hand; a database error goes into the outcome below.
                    if (reader.parseFailed()) reportParseError(fFile, reader, piece, length, pieceStart);
                    break;
                }
                // The piece read ahead becomes the current one without copying, and the old buffer
                // is reused for the next read.
                piece.swap(next);
                length = nextLength;
            }
            // Catches a first read that fails without delivering a byte, since the loop is then
            // never entered.
            if (std::ferror(in.get())) throw std::runtime_error("read error");

            if (!ok) {
                outcome.keep = false;
                if (reader.dbFailed())
                    outcome.report = {camtrow::reportText(446, "Fout bij het opslaan / error while storing : %1",
                                                          {reader.dbMessage()})};
            } else if (total > 0 && !reader.sawMessage()) {
                outcome.report = {camtrow::reportText(447,
                                                      "Geen CAMT-afschrift gevonden (onbekende naamruimte of opbouw) / "
                                                      "no CAMT statement found (unknown namespace prefix or layout)")};
            }
            // The reader's own problems are added only after a full parse; they leave keep as it
            // is.
            if (ok) outcome.report.insert(outcome.report.end(), reader.problems().begin(), reader.problems().end());
            return outcome;
        });
}

}  // namespace camtreader

RunReport ReadCAMT053(const std::filesystem::path& fFile, const std::filesystem::path& fDatabase) {
    const ReportScope scope;
    camtreader::readCamtFile(fFile, fDatabase, camtreader::kPieceSize);
    return scope.finish();
}
