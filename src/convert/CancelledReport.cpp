#include "convert/CancelledReport.h"

#include <string_view>
#include <vector>

#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "readers/shared/PendingRow.h"

namespace cancelledreport {

namespace {

// The texts of the readers and of the batch's end that say something was stored or kept (a value
// "stored as written", the rows read "kept", a statement "stored twice"). Those that say something
// was not stored or not read hold after a Cancel too and are not here.
constexpr TextId kStoredOrKept[] = {
    TextId::TheFileHasNo,
    TextId::Line1Entry2_459,
    TextId::ErrorWhileStoringFile,
    TextId::Line1OfFile_500,
    TextId::Line1OfFile_501,
    TextId::Line1OfFile_502,
    TextId::Line1OfFile_503,
    TextId::Line1OfFile_504,
    TextId::Line1OfFile_508,
    TextId::Line1OfFile_509,
    TextId::Line1Payment2,
    TextId::Line12While,
    TextId::Line1TransactionWithout,
    TextId::Line1Entry2_538,
    TextId::Line1Entry2_539,
    TextId::StatementDoesNotAdd,
    TextId::StatementReadMoreThan,
    TextId::FileReadTwiceFile,
    TextId::EntriesNotBookedStatement,
    TextId::Line1Entry2_951,
    TextId::Line1Entry2_952,
    TextId::Line1OfFile_980,
    TextId::File1Statement2,
    TextId::Line1ASecond,
    TextId::Line1TransactionWithout_985,
    TextId::Line1AccountBANKACCTFROM,
    TextId::Line1TransactionIn,
    TextId::Line1StatementWithout,
    TextId::Transaction1Entry2_989,
    TextId::Transaction1Entry2_990,
    TextId::TheFileHasMore,
    TextId::Transaction1Entry2_992,
    TextId::EntryIncompleteStatement2,
    TextId::File12More_1202,
    TextId::Transaction1Entry2_1206,
    TextId::StatementWithoutACurrency,
    TextId::Line1SecondLedger,
    TextId::StatementNoClosingBalance,
    TextId::StatementNoClosingBalance_1362,
    TextId::Line1TransactionId,
    TextId::Line1Amount2,
    TextId::Line1Entry2_1461,
    TextId::Line1Entry2_1462,
    TextId::Transaction1Entry2_1465,
    TextId::Account1HoldsHidden,
    TextId::Account1HoldsThe,
    TextId::File1Statement2_2100,
    TextId::File12More_2101,
    TextId::Line1Statement2,
    TextId::Line1ASecond_2200,
    TextId::Line1CURDEFCurrency,
    TextId::Line1Entry2_2203,
    TextId::BalanceWithoutKindIn,
    TextId::DatesRunBackwardsIn_2205,
    TextId::Line1OfFile_2208,
    TextId::Line12In_2209,
    TextId::Line1Payment2_2210,
};

// The fixed pieces of a text between its arguments ("%1" ... "%9"), in order.
std::vector<std::string> piecesOf(std::string_view text) {
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            pieces.emplace_back();
            ++i;
            continue;
        }
        pieces.back() += text[i];
    }
    return pieces;
}

using Pieces = std::vector<std::string>;

// The texts of kStoredOrKept in the language loaded, as their fixed pieces; a text with too little of
// its own to tell it from another line (or none loaded) is left out.
std::vector<Pieces> storedOrKeptTexts() {
    std::vector<Pieces> texts;
    for (const TextId id : kStoredOrKept) {
        // A text of several lines (one per case) is a line of the report each.
        for (const std::string& line : tekstRegels(id, {})) {
            Pieces pieces = piecesOf(line);
            std::size_t fixed = 0;
            for (const std::string& piece : pieces) fixed += piece.size();
            if (fixed >= 12) texts.push_back(std::move(pieces));
        }
    }
    return texts;
}

// Whether `row` holds the fixed pieces of a text in order (the text may stand inside a longer line,
// as a note after an entry's place does).
bool follows(const std::string& row, const Pieces& pieces) {
    std::size_t at = 0;
    for (const std::string& piece : pieces) {
        if (piece.empty()) continue;
        const std::size_t found = row.find(piece, at);
        if (found == std::string::npos) return false;
        at = found + piece.size();
    }
    return true;
}

bool saysStoredOrKept(const std::string& row, const std::vector<Pieces>& texts) {
    for (const Pieces& text : texts)
        if (follows(row, text)) return true;
    return false;
}

bool isHeading(const std::string& row) { return row.rfind("READ, BANKTYPE : ", 0) == 0; }

}  // namespace

bool saysStoredOrKept(const std::string& row) { return saysStoredOrKept(row, storedOrKeptTexts()); }

void holdBackStoredRows(std::size_t from, bool flagBefore) {
    const std::vector<std::string> rows = ErrorModule::sErrorData.get();
    if (from > rows.size()) return;
    const std::vector<Pieces> texts = storedOrKeptTexts();
    std::vector<std::string> kept(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(from));
    bool anyLine = false;
    for (std::size_t i = from; i < rows.size();) {
        if (isHeading(rows[i])) {
            // A file's block: its heading, the file name, its lines, and the rule that closes it.
            std::size_t end = i + 1;
            while (end < rows.size() && rows[end] != pendingrow::kReportRule && !isHeading(rows[end])) ++end;
            const bool closed = end < rows.size() && rows[end] == pendingrow::kReportRule;
            std::vector<std::string> block;
            bool lineLeft = false;
            for (std::size_t j = i; j < end; ++j) {
                if (saysStoredOrKept(rows[j], texts)) continue;
                const bool frame = j < i + 3 || rows[j].empty();
                lineLeft = lineLeft || !frame;
                block.push_back(rows[j]);
            }
            if (lineLeft) {
                kept.insert(kept.end(), block.begin(), block.end());
                if (closed) kept.push_back(rows[end]);
                anyLine = true;
            }
            i = closed ? end + 1 : end;
            continue;
        }
        if (!saysStoredOrKept(rows[i], texts)) {
            kept.push_back(rows[i]);
            anyLine = anyLine || !rows[i].empty();
        }
        ++i;
    }
    ErrorModule::sErrorData.set(std::move(kept));
    ErrorModule::bIsError = flagBefore || anyLine;
}

}  // namespace cancelledreport
