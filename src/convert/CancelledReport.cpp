#include "convert/CancelledReport.h"

#include <optional>
#include <string_view>
#include <vector>

#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "readers/mt940/ReadMT940.h"
#include "readers/shared/PendingRow.h"

namespace cancelledreport {

namespace {

// How a line of such a text is told after a Cancel. Most of them tell a fault of the file first and
// then how it was stored ("'20240230' is not a date; stored without a date"): the fault holds
// whatever happens and stays, the clause from the text's last separator on goes. A line that is
// all about what was stored ("2 more entries were stored incomplete") goes whole.
enum class Cut {
    Semicolon,  // from the last ";" on
    Comma,      // from the last "," on
    FullStop,   // from the last ". " on
    Line,       // the whole line
};

struct StoredText {
    TextId id;
    Cut cut;
};

// The texts of the readers and of the batch's end that say something was stored or kept (a value
// "stored as written", the rows read "kept", a statement "stored twice"), each checked in the four
// languages of the table: the separator of each is where all four put it. Those that say something
// was not stored or not read hold after a Cancel too and are not here, nor are the statement checks
// whose figures are those read ("statement does not add up": a warning whatever was stored).
constexpr StoredText kStoredOrKept[] = {
    {TextId::TheFileHasNo, Cut::Semicolon},
    {TextId::Line1Entry2_459, Cut::Comma},
    {TextId::ErrorWhileStoringFile, Cut::FullStop},
    {TextId::Line1OfFile_500, Cut::Semicolon},
    {TextId::Line1OfFile_501, Cut::Semicolon},
    {TextId::Line1OfFile_502, Cut::Semicolon},
    {TextId::Line1OfFile_503, Cut::Semicolon},
    {TextId::Line1OfFile_504, Cut::Semicolon},
    {TextId::Line1OfFile_508, Cut::Semicolon},
    {TextId::Line1OfFile_509, Cut::Semicolon},
    {TextId::Line1Payment2, Cut::Line},
    {TextId::Line12While, Cut::Semicolon},
    {TextId::Line1TransactionWithout, Cut::Comma},
    {TextId::Line1Entry2_538, Cut::Line},
    {TextId::Line1Entry2_539, Cut::Semicolon},
    {TextId::StatementReadMoreThan, Cut::Semicolon},
    {TextId::FileReadTwiceFile, Cut::Semicolon},
    {TextId::EntriesNotBookedStatement, Cut::Line},
    {TextId::Line1Entry2_951, Cut::Semicolon},
    {TextId::Line1Entry2_952, Cut::Semicolon},
    {TextId::Line1OfFile_980, Cut::Semicolon},
    {TextId::File1Statement2, Cut::Semicolon},
    {TextId::Line1ASecond, Cut::Semicolon},
    {TextId::Line1TransactionWithout_985, Cut::Comma},
    {TextId::Line1AccountBANKACCTFROM, Cut::Semicolon},
    {TextId::Line1TransactionIn, Cut::Semicolon},
    {TextId::Line1StatementWithout, Cut::Semicolon},
    {TextId::Transaction1Entry2_989, Cut::Semicolon},
    {TextId::Transaction1Entry2_990, Cut::Semicolon},
    {TextId::TheFileHasMore, Cut::Semicolon},
    {TextId::Transaction1Entry2_992, Cut::Semicolon},
    {TextId::EntryIncompleteStatement2, Cut::Line},
    {TextId::File12More_1202, Cut::Line},
    {TextId::Transaction1Entry2_1206, Cut::Semicolon},
    {TextId::StatementWithoutACurrency, Cut::Semicolon},
    {TextId::Line1SecondLedger, Cut::Semicolon},
    {TextId::StatementNoClosingBalance, Cut::Semicolon},
    {TextId::StatementNoClosingBalance_1362, Cut::Semicolon},
    {TextId::Line1TransactionId, Cut::Semicolon},
    {TextId::Line1Amount2, Cut::Semicolon},
    {TextId::Line1Entry2_1461, Cut::Semicolon},
    {TextId::Line1Entry2_1462, Cut::Comma},
    {TextId::Transaction1Entry2_1465, Cut::Semicolon},
    {TextId::Account1HoldsHidden, Cut::Semicolon},
    {TextId::Account1HoldsThe, Cut::Semicolon},
    {TextId::File1Statement2_2100, Cut::Semicolon},
    {TextId::File12More_2101, Cut::Line},
    {TextId::Line1Statement2, Cut::Semicolon},
    {TextId::Line1ASecond_2200, Cut::Semicolon},
    {TextId::Line1CURDEFCurrency, Cut::Semicolon},
    {TextId::Line1Entry2_2203, Cut::Semicolon},
    {TextId::BalanceWithoutKindIn, Cut::Semicolon},
    {TextId::DatesRunBackwardsIn_2205, Cut::Semicolon},
    {TextId::Line1OfFile_2208, Cut::Semicolon},
    {TextId::Line12In_2209, Cut::Semicolon},
    {TextId::Line1Payment2_2210, Cut::Semicolon},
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

// A line of a text of kStoredOrKept in the language loaded, as the fixed pieces of what holds after
// a Cancel (`fault`) and of the clause that goes (`stored`). A line that goes whole has no fault.
struct HeldText {
    Pieces fault;
    Pieces stored;
    bool fullStop = false;  // the line ends with "."
};

// Where a text's clause begins in one of its lines, or npos (the line goes whole).
std::size_t clauseStart(std::string_view line, Cut cut) {
    switch (cut) {
        case Cut::Semicolon: return line.rfind(';');
        case Cut::Comma: return line.rfind(',');
        case Cut::FullStop: return line.rfind(". ");
        case Cut::Line: break;
    }
    return std::string_view::npos;
}

// The texts of kStoredOrKept in the language loaded; a text with too little of its own to tell it
// from another line (or none loaded) is left out.
std::vector<HeldText> storedOrKeptTexts() {
    std::vector<HeldText> texts;
    for (const StoredText& entry : kStoredOrKept) {
        // A text of several lines (one per case) is a line of the report each.
        for (const std::string& line : tekstRegels(entry.id, {})) {
            const Pieces all = piecesOf(line);
            std::size_t fixed = 0;
            for (const std::string& piece : all) fixed += piece.size();
            if (fixed < 12) continue;
            HeldText text;
            const std::size_t at = clauseStart(line, entry.cut);
            if (at == std::string::npos || at == 0) {
                text.stored = all;
            } else {
                text.fault = piecesOf(std::string_view(line).substr(0, at));
                text.stored = piecesOf(std::string_view(line).substr(at));
                text.fullStop = line.back() == '.';
            }
            texts.push_back(std::move(text));
        }
    }
    return texts;
}

// Finds the fixed pieces in `row` in order from `at` on; answers where the first non-empty one
// begins and moves `at` past the last, or npos when one is missing.
std::size_t findPieces(const std::string& row, const Pieces& pieces, std::size_t& at) {
    std::size_t begin = std::string::npos;
    for (const std::string& piece : pieces) {
        if (piece.empty()) continue;
        const std::size_t found = row.find(piece, at);
        if (found == std::string::npos) return std::string::npos;
        if (begin == std::string::npos) begin = found;
        at = found + piece.size();
    }
    return begin == std::string::npos ? at : begin;
}

// What is left of `row` after a Cancel: the row as it is when it holds none of the texts (the text
// may stand inside a longer line, as a note after an entry's place does), without the clause
// that says what was stored, or nothing when the whole line goes.
std::optional<std::string> leftOf(const std::string& row, const std::vector<HeldText>& texts) {
    for (const HeldText& text : texts) {
        std::size_t at = 0;
        if (findPieces(row, text.fault, at) == std::string::npos) continue;
        const std::size_t clause = findPieces(row, text.stored, at);
        if (clause == std::string::npos) continue;
        if (text.fault.empty()) return std::nullopt;
        std::string left = row.substr(0, clause);
        while (!left.empty() && left.back() == ' ') left.pop_back();
        if (text.fullStop) left += '.';
        return left + row.substr(at);
    }
    return row;
}

bool isHeading(const std::string& row) { return row.rfind("READ, BANKTYPE : ", 0) == 0; }

}  // namespace

bool saysStoredOrKept(const std::string& row) {
    const std::optional<std::string> left = leftOf(row, storedOrKeptTexts());
    return !left || *left != row;
}

std::optional<std::string> afterCancel(const std::string& row) { return leftOf(row, storedOrKeptTexts()); }

void holdBackStoredRows(std::size_t from, bool flagBefore) {
    const std::vector<std::string> rows = ErrorModule::sErrorData.get();
    if (from > rows.size()) return;
    const std::vector<HeldText> texts = storedOrKeptTexts();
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
                std::optional<std::string> left = leftOf(rows[j], texts);
                if (!left) continue;
                const bool frame = j < i + 3 || rows[j].empty();
                lineLeft = lineLeft || !frame;
                block.push_back(std::move(*left));
            }
            if (lineLeft) {
                kept.insert(kept.end(), block.begin(), block.end());
                if (closed) kept.push_back(rows[end]);
                anyLine = true;
            }
            i = closed ? end + 1 : end;
            continue;
        }
        if (std::optional<std::string> left = leftOf(rows[i], texts)) {
            anyLine = anyLine || !left->empty();
            kept.push_back(std::move(*left));
        }
        ++i;
    }
    ErrorModule::sErrorData.set(std::move(kept));
    ErrorModule::bIsError = flagBefore || anyLine;
}

std::string heldBackText(const std::string& text) {
    const std::vector<HeldText> texts = storedOrKeptTexts();
    const std::string separator = mt940MessageSeparator();
    std::string out;
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t at = text.find(separator, from);
        const std::string message = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
        // A message of several lines keeps its lines that hold after a Cancel, the others go.
        std::string left;
        bool lineLeft = false;
        std::size_t begin = 0;
        while (begin <= message.size()) {
            const std::size_t lineEnd = message.find('\n', begin);
            const std::string line =
                message.substr(begin, lineEnd == std::string::npos ? std::string::npos : lineEnd - begin);
            if (const std::optional<std::string> kept = leftOf(line, texts)) {
                if (!left.empty() || lineLeft) left += '\n';
                left += *kept;
                lineLeft = lineLeft || !kept->empty();
            }
            if (lineEnd == std::string::npos) break;
            begin = lineEnd + 1;
        }
        if (lineLeft) {
            if (!out.empty()) out += separator;
            out += left;
        }
        if (at == std::string::npos) break;
        from = at + separator.size();
    }
    return out;
}

}  // namespace cancelledreport
