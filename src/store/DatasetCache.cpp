/*
 * Turns a result table into a JSON document and back, and keeps such documents in the
 * DatasetCacheJSON table of an SQLite file, one row per cache name. Saving builds the whole text
 * with datasetToJson first and then swaps the old row for the new one in one transaction. Loading
 * goes the other way without holding the text: StoredText hands the stored value to the parser
 * piece by piece, and Loader turns the parser's events directly into cells, tags and columns.
 * parseDocument serves both loading and datasetFromJson, and gives out a table only when the
 * counts in the document agree with each other. The functions that open the database turn a
 * std::exception into a return value, so callers see a result and no reason.
 */
#include "store/DatasetCache.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "core/Db.h"
#include "core/Globals.h"
#include "core/Text.h"

namespace DatasetCACHE {

namespace {

// The look-up, load and save functions refuse such a name before they touch the database file.
bool blankName(const std::string& name) { return trim(name).empty(); }

// ------------------------------------------------------------ writer

void appendNumber(std::string& out, std::int64_t value) { out += std::to_string(value); }

// Length of the valid UTF-8 sequence at s[i], 0 when the bytes there are not valid UTF-8.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    std::size_t n;
    std::uint32_t cp;
    if (c < 0x80) return 1;
    // 0xC0 and 0xC1 could only begin an overlong form of an ASCII character, and 0xF5 and above a
    // code point beyond U+10FFFF, so none of them starts a sequence here.
    if (c >= 0xC2 && c <= 0xDF)
        n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4, cp = c & 0x07;
    else
        return 0;
    // A sequence cut off by the end of the text. This has to come before the loop, which reads s[i
    // + 1] to s[i + n - 1] without a bounds check.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC starts with 0x2, becomes 0x82 and ends as
        // 0x20AC.
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Well-formed bytes can still spell a forbidden value: E0 80 80 is an overlong zero, ED A0 80
    // is the surrogate 0xD800 and F4 90 80 80 is 0x110000. Two-byte forms need no check, since a
    // first byte of 0xC2 already gives at least 0x80.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// A JSON string with the usual escaping. Bytes that are not valid UTF-8 cannot travel in JSON;
// each becomes U+FFFD, so every document written here parses again.
void appendString(std::string& out, std::string_view s) {
    out.push_back('"');
    // The loop has no step of its own: every branch must advance i itself, by one byte for an
    // escape or by the length of a whole UTF-8 sequence.
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"':
                out += "\\\"";
                ++i;
                continue;
            case '\\':
                out += "\\\\";
                ++i;
                continue;
            case '\b':
                out += "\\b";
                ++i;
                continue;
            case '\f':
                out += "\\f";
                ++i;
                continue;
            case '\n':
                out += "\\n";
                ++i;
                continue;
            case '\r':
                out += "\\r";
                ++i;
                continue;
            case '\t':
                out += "\\t";
                ++i;
                continue;
            default: break;
        }
        if (c < 0x20) {
            static const char* hex = "0123456789abcdef";
            out += "\\u00";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
            ++i;
            continue;
        }
        std::size_t n = utf8Length(s, i);
        if (n == 0) {
            // Only one byte is given up and reading resumes at the next, so a valid character
            // right after a broken one survives. E2 82 at the end of a text gives two replacement
            // characters.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s.data() + i, n);
            i += n;
        }
    }
    out.push_back('"');
}

// ------------------------------------------------------------ reader

using json = nlohmann::json;

// Fills a table from the SAX events of one document. Any event out of place fails the parse.
class Loader : public nlohmann::json_sax<json> {
public:
    // The table is filled while the parse runs, so after a failed parse it holds a part of the
    // document and must be thrown away, as parseDocument does.
    explicit Loader(Dataset& table) : t_(table) {}

    // These tell a member that is absent from one that is zero or false. parseDocument insists on
    // the first three and has a fallback for bRowtag.
    bool seenColumns = false, seenData = false, seenRowcount = false, seenBRowtag = false;
    bool bRowtag = false;
    std::int64_t rowcount = 0;
    std::int64_t dataRows = 0;
    // Every row of "data" has rowLength cells (-1 before the first row, -2 when rows differ).
    std::int64_t rowLength = -1;

    // Inside a skipped value everything passes; elsewhere a null is accepted only as the value of
    // an ignored member. A null among the cells therefore fails the parse.
    bool null() override { return skipping() || skipScalar(); }
    bool boolean(bool value) override {
        if (skipping()) return true;
        if (state_ == State::TopValue && member_ == Member::BRowtag) {
            bRowtag = value;
            seenBRowtag = true;
            state_ = State::Top;
            return true;
        }
        return skipScalar();
    }
    bool number_integer(number_integer_t value) override { return integer(value); }
    // The parser reports integers without a minus sign here, so ordinary counts and type codes
    // take this path. A value too large for a signed 64-bit integer passes only where values are
    // ignored.
    bool number_unsigned(number_unsigned_t value) override {
        if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
            return skipping() || skipScalar();
        return integer(static_cast<std::int64_t>(value));
    }
    bool number_float(number_float_t, const string_t&) override { return skipping() || skipScalar(); }
    bool binary(binary_t&) override { return skipping() || skipScalar(); }

    bool string(string_t& value) override {
        if (skipping()) return true;
        switch (state_) {
            // Cells go straight to the end of the table's store in document order, which is the
            // row-major order the table uses. Whether the row has the right width is settled
            // later, from cellsInRow_.
            case State::DataRow:
                t_.sData.push_back(value);
                ++cellsInRow_;
                return true;
            case State::Rowtags: t_.sRowtag.push_back(std::move(value)); return true;
            case State::ColumnValue:
                // In a column, "name" must be a string and "type" an integer. Other keys match
                // neither this test nor the one in integer(), so they fail the parse.
                if (columnKey_ != "name") return false;
                columnName_ = std::move(value);
                haveName_ = true;
                state_ = State::Column;
                return true;
            default: return skipScalar();
        }
    }

    bool start_object(std::size_t) override {
        // Objects and arrays share one depth counter, so an ignored value may nest them in any
        // mixture.
        if (skipping()) return ++skipDepth_, true;
        if (state_ == State::Start) return state_ = State::Top, true;
        if (state_ == State::Columns) {
            haveName_ = haveType_ = false;
            state_ = State::Column;
            return true;
        }
        // The state stays TopValue while the value is skipped; endSkip sets it back to Top when
        // the outermost bracket closes.
        if (state_ == State::TopValue && (member_ == Member::Other || member_ == Member::Colcount))
            return skipDepth_ = 1, true;
        return false;
    }
    bool end_object() override {
        if (skipping()) return endSkip();
        if (state_ == State::Column) {
            // A column is added only when it closes with both parts present, so name and type may
            // come in either order.
            if (!haveName_ || !haveType_) return false;
            t_.AddHead(columnName_, columnType_);
            state_ = State::Columns;
            return true;
        }
        if (state_ == State::Top) return state_ = State::Done, true;
        return false;
    }
    bool key(string_t& name) override {
        if (skipping()) return true;
        if (state_ == State::Top) {
            member_ = memberOf(name);
            // Only the known members are held to one appearance; a second "data", for example,
            // would append its cells to those of the first. Unknown names may repeat.
            if (member_ != Member::Other && !seen_.insert(name).second) return false;  // duplicate member
            state_ = State::TopValue;
            return true;
        }
        if (state_ == State::Column) {
            columnKey_ = name;
            state_ = State::ColumnValue;
            return true;
        }
        return false;
    }
    bool start_array(std::size_t) override {
        if (skipping()) return ++skipDepth_, true;
        if (state_ == State::TopValue) {
            switch (member_) {
                case Member::Columns: seenColumns = true; return state_ = State::Columns, true;
                case Member::Data: seenData = true; return state_ = State::Data, true;
                case Member::Rowtags: return state_ = State::Rowtags, true;
                case Member::Other:
                case Member::Colcount: return skipDepth_ = 1, true;
                // "rowcount" and "bRowtag" cannot be arrays.
                default: return false;
            }
        }
        if (state_ == State::Data) {
            cellsInRow_ = 0;
            state_ = State::DataRow;
            return true;
        }
        return false;
    }
    bool end_array() override {
        if (skipping()) return endSkip();
        switch (state_) {
            case State::DataRow:
                // Rows of 3, 3 and 2 cells take rowLength from -1 to 3 and then to -2. It stays at
                // -2 from there, because no count of cells is negative.
                if (rowLength == -1)
                    rowLength = cellsInRow_;
                else if (rowLength != cellsInRow_)
                    rowLength = -2;
                ++dataRows;
                state_ = State::Data;
                return true;
            case State::Columns:
            case State::Data:
            case State::Rowtags: state_ = State::Top; return true;
            default: return false;
        }
    }
    // Returning false makes sax_parse report failure through its result; the position and message
    // are dropped.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    bool complete() const { return state_ == State::Done; }

private:
    // Where the reader stands in the document. TopValue and ColumnValue mean that a key has been
    // read and its value is due; once the value is in, the state falls back to Top or Column.
    enum class State { Start, Top, TopValue, Columns, Column, ColumnValue, Data, DataRow, Rowtags, Done };
    enum class Member { Rowcount, Colcount, BRowtag, Columns, Data, Rowtags, Other };

    static Member memberOf(const std::string& name) {
        if (name == "rowcount") return Member::Rowcount;
        if (name == "colcount") return Member::Colcount;
        if (name == "bRowtag") return Member::BRowtag;
        if (name == "columns") return Member::Columns;
        if (name == "data") return Member::Data;
        if (name == "rowtags") return Member::Rowtags;
        return Member::Other;
    }

    bool skipping() const { return skipDepth_ > 0; }
    bool endSkip() {
        if (--skipDepth_ == 0) state_ = State::Top;
        return true;
    }

    bool integer(std::int64_t value) {
        if (skipping()) return true;
        if (state_ == State::TopValue) {
            if (member_ == Member::Rowcount) {
                rowcount = value;
                seenRowcount = true;
            } else if (member_ != Member::Colcount && member_ != Member::Other) {
                return false;
            }
            state_ = State::Top;
            return true;
        }
        if (state_ == State::ColumnValue && columnKey_ == "type") {
            columnType_ = value;
            haveType_ = true;
            state_ = State::Column;
            return true;
        }
        return false;
    }

    // A scalar value of an unknown or ignored top-level member.
    bool skipScalar() {
        if (state_ == State::TopValue && (member_ == Member::Other || member_ == Member::Colcount)) {
            state_ = State::Top;
            return true;
        }
        return false;
    }

    Dataset& t_;
    State state_ = State::Start;
    Member member_ = Member::Other;
    // Open brackets of the ignored value being passed over; 0 when events count.
    int skipDepth_ = 0;
    std::set<std::string> seen_;
    std::string columnKey_, columnName_;
    std::int64_t columnType_ = 0;
    bool haveName_ = false, haveType_ = false;
    std::int64_t cellsInRow_ = 0;
};

// The table of one document, read through the characters [first, last); nullptr when the document
// is not a table of the cache's form.
template <typename It>
std::shared_ptr<Dataset> parseDocument(It first, It last) {
    auto table = std::make_shared<Dataset>();
    Loader loader(*table);
    bool ok = false;
    try {
        // The last argument asks for strict parsing: anything but whitespace after the document
        // makes it fail.
        ok = json::sax_parse(std::move(first), std::move(last), &loader, json::input_format_t::json, true);
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!ok || !loader.complete()) return nullptr;
    if (!loader.seenColumns || !loader.seenData || !loader.seenRowcount) return nullptr;
    // The rows must be exactly the cells of rowcount rows of colcount cells.
    if (loader.rowcount < 0 || loader.dataRows != loader.rowcount) return nullptr;
    // Without rows rowLength is still -1, so the width is compared only when there are some. With
    // three columns, rows of 3 and 3 cells pass, while rows of 3 and 2 leave -2 and are refused.
    if (loader.dataRows > 0 && loader.rowLength != table->colcount) return nullptr;
    table->rowcount = loader.rowcount;
    // A document without the "bRowtag" member counts as tagged when it brought any row tags.
    table->bRowtag = loader.seenBRowtag ? loader.bRowtag : !table->sRowtag.empty();
    return table;
}

// A stored document read in pieces: the parser takes its characters one by one through
// StoredText::Iterator, and only the current piece is in memory. A large result is thus never held
// as a whole text beside the table being built from it.
class StoredText {
public:
    static constexpr std::size_t kPieceBytes = 256 * 1024;

    // The buffer is no larger than the value, so a short document does not cost a full piece, and
    // it has at least one byte even for an empty value.
    explicit StoredText(ValueReader& value)
        : value_(value), piece_(std::max<std::size_t>(1, std::min(kPieceBytes, value.size()))) {
        // The first piece is read at once, so that an iterator can be compared with the end before
        // any step; an empty value is at its end from the start.
        next();
    }

    // An input iterator over the characters; a default-made one stands for the end.
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char*;
        using reference = char;

        Iterator() = default;
        explicit Iterator(StoredText* text) : text_(text) {}
        char operator*() const { return text_->piece_[text_->at_]; }
        Iterator& operator++() {
            // The next piece is fetched as soon as the last character of this one is passed.
            // Between steps at_ therefore equals length_ only when the value is used up, which is
            // what atEnd relies on.
            if (++text_->at_ == text_->length_) text_->next();
            return *this;
        }
        // Reading goes on in the text itself: a copy of an iterator is not a saved place.
        Iterator operator++(int) {
            Iterator was = *this;
            ++*this;
            return was;
        }
        // Compares only whether both are at the end, which is enough for a loop against the end
        // iterator; two iterators in mid-text count as equal.
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.atEnd() == b.atEnd(); }

    private:
        bool atEnd() const { return !text_ || text_->at_ == text_->length_; }
        StoredText* text_ = nullptr;
    };

private:
    // The following piece; none (length 0) at the end of the value.
    void next() {
        length_ = value_.read(offset_, piece_.data(), piece_.size());
        offset_ += length_;
        at_ = 0;
    }

    ValueReader& value_;
    std::vector<char> piece_;
    std::size_t offset_ = 0;  // of the byte after the piece in the value
    std::size_t length_ = 0;  // bytes in the piece
    std::size_t at_ = 0;      // the current character in the piece
};

}  // namespace

bool datasetToJson(const Dataset& table, std::string& out) {
    // The refusals come before out.clear(), so a table that is turned down leaves the caller's
    // text as it was.
    if (table.colcount < 0 || table.rowcount < 0) return false;
    const auto cols = static_cast<std::size_t>(table.colcount);
    const auto rows = static_cast<std::size_t>(table.rowcount);
    if (table.sHead.size() < cols || table.stype.size() < cols) return false;
    // Counts whole rows by division, so a huge rowcount cannot overflow a product: 7 cells in 3
    // columns hold 2 rows, and a rowcount of 3 is refused. It also means that rows * cols below
    // fits, and that every cell asked for exists. Cells beyond those rows are not written.
    if (cols > 0 && table.cellCount() / cols < rows) return false;

    out.clear();
    {
        // One pass over the cells sizes the text, so a large table is not copied while the text grows.
        std::size_t bytes = 256;
        const std::size_t cells = rows * cols;
        // The 3 stands for two quotes and a comma; further down each row gets 3 more for its
        // brackets and comma.
        for (std::size_t i = 0; i < cells; ++i) bytes += table.cellAt(i).size() + 3;
        for (std::size_t c = 0; c < cols; ++c) bytes += table.sHead[c].size() + 32;
        if (table.bRowtag)
            for (std::size_t i = 0; i < table.tagCount(); ++i) bytes += table.tagView(i).size() + 3;
        bytes += rows * 3;
        // The extra thirty-second leaves some room for escapes, which the pass does not count. It
        // is only an estimate: a text with many escapes still grows the string.
        out.reserve(bytes + bytes / 32);
    }
    out += "{\"rowcount\":";
    appendNumber(out, table.rowcount);
    out += ",\"colcount\":";
    appendNumber(out, table.colcount);
    out += table.bRowtag ? ",\"bRowtag\":true" : ",\"bRowtag\":false";
    out += ",\"columns\":[";
    for (std::size_t c = 0; c < cols; ++c) {
        if (c) out.push_back(',');
        out += "{\"name\":";
        appendString(out, table.sHead[c]);
        out += ",\"type\":";
        appendNumber(out, table.stype[c]);
        out.push_back('}');
    }
    out += "],\"data\":[";
    for (std::size_t r = 0; r < rows; ++r) {
        if (r) out.push_back(',');
        out.push_back('[');
        for (std::size_t c = 0; c < cols; ++c) {
            if (c) out.push_back(',');
            // Each view is copied into the text before the next cell is asked for. A paged table
            // needs this, since its views hold only for a limited number of page reads.
            appendString(out, table.cellAt(r * cols + c));
        }
        out.push_back(']');
    }
    out += "],\"rowtags\":[";
    // The member is written even without tags, as an empty array; tags held by a table whose
    // bRowtag is false are left out.
    if (table.bRowtag) {
        for (std::size_t i = 0; i < table.tagCount(); ++i) {
            if (i) out.push_back(',');
            appendString(out, table.tagView(i));
        }
    }
    out += "]}";
    return true;
}

std::shared_ptr<Dataset> datasetFromJson(std::string_view text) {
    if (trim(text).empty()) return nullptr;
    return parseDocument(text.begin(), text.end());
}

bool DatasetCacheJSONExists(const std::string& cacheName, const std::filesystem::path& fDatabase) {
    if (blankName(cacheName)) return false;
    try {
        // This check stands inside the try because this form of exists can itself throw.
        if (!std::filesystem::exists(fDatabase)) return false;
        Db db(fDatabase.string(), std::string(), OpenMode::ReadOnly);
        Statement st = db.prepare("SELECT cacheName FROM DatasetCacheJSON WHERE cacheName = ?");
        st.bind(1, cacheName);
        return st.step();
    } catch (const std::exception&) {
        return false;
    }
}

std::shared_ptr<Dataset> LoadDatasetFromCacheAsJSON(const std::string& cacheName,
                                                    const std::filesystem::path& fDatabase) {
    if (blankName(cacheName)) return nullptr;
    try {
        if (!std::filesystem::exists(fDatabase)) return nullptr;
        Db db(fDatabase.string(), std::string(), OpenMode::ReadOnly);
        // The row found is the row read: one read of the database from the look-up to the last piece.
        Transaction reading(db);
        // An entry whose jsonData is NULL or a number counts as missing here, although
        // DatasetCacheJSONExists still finds its name.
        Statement st = db.prepare(
            "SELECT rowid FROM DatasetCacheJSON WHERE cacheName = ? AND typeof(jsonData) IN ('text', 'blob')");
        st.bind(1, cacheName);
        if (!st.step()) return nullptr;
        ValueReader value(db, "DatasetCacheJSON", "jsonData", st.getInt64(0));
        StoredText text(value);
        // The iterators point to text, which in turn refers to value, so both must live until the
        // parse is over.
        return parseDocument(StoredText::Iterator(&text), StoredText::Iterator());
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool SaveDatasetToCacheAsJSON(const std::shared_ptr<Dataset>& table, const std::string& cacheName,
                              const std::string& sourceFile, const std::string& companyIdent,
                              const std::string& fiscalYear, const std::filesystem::path& fDatabase) {
    if (!table || blankName(cacheName)) return false;
    try {
        // Saving needs a database file that is already there; a missing one is a refusal.
        if (!std::filesystem::exists(fDatabase)) return false;
        Db db(fDatabase.string());
        db.exec(
            "CREATE TABLE IF NOT EXISTS DatasetCacheJSON (cacheName TEXT PRIMARY KEY, sourceFile TEXT, companyIdent "
            "TEXT, fiscalYear TEXT, createdAt TEXT, progversie TEXT, jsonData TEXT)");
        // The document is complete before the old entry goes.
        std::string text;
        // A table that cannot be written returns here, before the delete, so the earlier entry
        // under this name stays.
        if (!datasetToJson(*table, text)) return false;
        // The old entry goes only together with the new one coming in.
        Transaction tx(db, true);
        // cacheName is the primary key, so the old row has to go before the insert or the insert
        // would clash with it.
        Statement del = db.prepare("DELETE FROM DatasetCacheJSON WHERE cacheName = ?");
        del.bind(1, cacheName);
        del.run();
        Statement ins = db.prepare(
            "INSERT INTO DatasetCacheJSON (cacheName, sourceFile, companyIdent, fiscalYear, createdAt, progversie, "
            "jsonData) VALUES (?, ?, ?, ?, datetime('now'), ?, ?)");
        ins.bind(1, cacheName);
        ins.bind(2, sourceFile);
        ins.bind(3, companyIdent);
        ins.bind(4, fiscalYear);
        // Neither the look-up nor the load compares this column or the other descriptive ones;
        // both go by cacheName alone.
        ins.bind(5, DECLenFUNCT::sProgvers);
        ins.bind(6, text);
        ins.run();
        tx.commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool DatasetCacheRemove(std::initializer_list<const char*> cacheNames, const std::filesystem::path& fDatabase) {
    try {
        if (!std::filesystem::exists(fDatabase)) return false;
        Db db(fDatabase.string());
        if (!db.tableExists("DatasetCacheJSON")) return false;
        // One transaction covers all the names, and one prepared statement serves them in turn.
        Transaction tx(db, true);
        Statement del = db.prepare("DELETE FROM DatasetCacheJSON WHERE cacheName = ?");
        for (const char* name : cacheNames) {
            // SQLite does not accept new bindings on a statement that has been run until it is
            // reset.
            del.reset();
            del.bind(1, name);
            del.run();
        }
        tx.commit();
        // True means that the deletes ran, not that an entry was found: names without a row are
        // passed over silently.
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool DatasetCacheDelete(const std::filesystem::path& fDatabase) {
    try {
        if (!std::filesystem::exists(fDatabase)) return false;
        Db db(fDatabase.string());
        // There is no IF EXISTS, so dropping an absent table is an SQL error, not a quiet success.
        // The next save creates the table again.
        db.exec("DROP TABLE DatasetCacheJSON");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool DatasetCachePresent(const std::filesystem::path& fDatabase) {
    std::error_code ec;
    // With the error code this form does not throw; a path that cannot be examined counts as
    // absent.
    if (!std::filesystem::exists(fDatabase, ec)) return false;
    try {
        Db db(fDatabase.string(), "", OpenMode::ReadOnly);
        return db.tableExists("DatasetCacheJSON");
    } catch (const std::exception&) {
        // The file exists but could not be examined, so the cache is reported as present. This is
        // the opposite of DatasetCacheJSONExists, which answers false on failure; a caller cannot
        // take true as proof that the table can be read.
        return true;
    }
}

}  // namespace DatasetCACHE
