#include "analyses/ColumnEnrichment.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "analyses/Dunmere.h"
#include "core/Db.h"
#include "core/LargePages.h"
#include "core/Text.h"
#include "store/DataDb.h"
#include "store/PagedRows.h"
#include "tables/ResultLogic.h"

namespace enrich {

const char* const kRiskFailureMessage =
    "Fout opgetreden bij het lezen van de risicoscores. Bereken ze opnieuw: kies %1.";

namespace {

constexpr std::size_t kBatch = 500;
// Fewer distinct tags than this are always asked in batches; more are read in one pass over the
// table when they name at least a sixteenth of its rows (a row found through the index costs
// about as much as sixteen rows read in order).
constexpr std::size_t kScanFromIds = 10 * kBatch;
constexpr std::int64_t kScanRowsPerId = 16;

// The tag of a row as text: a list read by page names its rows by their numbers, written here into
// the reader's own room (valid until its next call).
class Tags {
public:
    explicit Tags(const Dataset& s) : s_(s) {}
    std::size_t size() const { return s_.tagCount(); }
    std::string_view operator()(std::size_t r) {
        if (!s_.paged) return s_.sRowtag.view(r);
        const auto done = std::to_chars(digits_, digits_ + sizeof digits_, s_.paged->rowid(r));
        return std::string_view(digits_, static_cast<std::size_t>(done.ptr - digits_));
    }

private:
    const Dataset& s_;
    char digits_[24];
};

void logLine(const Context& ctx, const std::string& line) {
    if (ctx.log) ctx.log(line);
}

// A row id written as the database writes it: digits without leading zeros, "-" before a negative
// one. Only such a tag can equal the text of a row id ("017", "+17" and "-0" name no row).
bool plainId(std::string_view t, std::int64_t& id) {
    const std::size_t digits = !t.empty() && t[0] == '-' ? 1 : 0;
    if (t.size() == digits) return false;
    if (t[digits] == '0' && (t.size() > digits + 1 || digits)) return false;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), id);
    return ec == std::errc() && ptr == t.data() + t.size();
}

// Whole-number tags bind as integers; any other tag cannot match a row id and binds as NULL.
void bindId(Statement& st, int index, const std::string& id) {
    std::int64_t v = 0;
    const char* b = id.data();
    const char* e = b + id.size();
    if (b != e && *b == '+') ++b;
    auto [ptr, ec] = std::from_chars(b, e, v);
    if (ec == std::errc() && ptr == e)
        st.bind(index, v);
    else
        st.bindNull(index);
}

// The row id in column 0 of an answer row, when a tag can name it (its stripped text is a plain id).
bool answerId(const Statement& st, std::int64_t& id) {
    switch (st.columnType(0)) {
        case 1: id = st.getInt64(0); return true;
        case 3: return plainId(trimmedView(st.textView(0)), id);
        default: return false;
    }
}

std::string_view textOf(const Statement& st, int c) { return st.isNull(c) ? std::string_view() : st.textView(c); }

// The answers of one lookup: one text per looked-up column for every row id that a tag of the shown
// table names. A tag names a row id when, stripped, it is the id as the database writes it. Ids
// that lie close together get a slot each in one run from the smallest; others a slot in sorted
// order. The texts lie back to back in one buffer, in the order they were read.
class Answers {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    Answers(const Dataset& s, std::size_t columns) : columns_(columns) {
        // First the range of the named ids and the count of the other tags, then a slot per tag.
        // Non-blank tags that name no row id, as copies: a tag of the list is a text made for each
        // read, gone once the loop moves on.
        std::unordered_set<std::string> others;
        bool any = false;
        Tags tags(s);
        for (std::size_t r = 0; r < tags.size(); ++r) {
            const std::string_view t = trimmedView(tags(r));
            std::int64_t id = 0;
            if (t.empty()) continue;
            if (!plainId(t, id)) {
                others.emplace(t);
                continue;
            }
            if (!any || id < min_) min_ = id;
            if (!any || id > max_) max_ = id;
            any = true;
        }
        otherTags_ = others.size();
        const std::size_t n = tags.size();
        rowSlot_.assign(n, 0);
        if (!any) return;
        const std::uint64_t range = static_cast<std::uint64_t>(max_) - static_cast<std::uint64_t>(min_);
        dense_ = range < 2 * static_cast<std::uint64_t>(n) + 4096;
        auto each = [&](auto&& fn) {
            for (std::size_t r = 0; r < n; ++r) {
                std::int64_t id = 0;
                if (plainId(trimmedView(tags(r)), id)) fn(r, id);
            }
        };
        if (dense_) {
            present_.assign(static_cast<std::size_t>(range) + 1, 0);
            each([&](std::size_t r, std::int64_t id) {
                const std::size_t slot =
                    static_cast<std::size_t>(static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(min_));
                distinctIds_ += present_[slot] ? 0 : 1;
                present_[slot] = 1;
                rowSlot_[r] = static_cast<std::uint32_t>(slot + 1);
            });
            slots_ = present_.size();
        } else {
            each([&](std::size_t, std::int64_t id) { sorted_.push_back(id); });
            std::sort(sorted_.begin(), sorted_.end());
            sorted_.erase(std::unique(sorted_.begin(), sorted_.end()), sorted_.end());
            each([&](std::size_t r, std::int64_t id) {
                rowSlot_[r] = static_cast<std::uint32_t>(std::lower_bound(sorted_.begin(), sorted_.end(), id) -
                                                         sorted_.begin() + 1);
            });
            distinctIds_ = slots_ = sorted_.size();
        }
        spans_.assign(slots_ * columns_, 0);
    }

    // Distinct non-blank stripped tags, whether they name a row id or not.
    std::size_t distinctTags() const { return distinctIds_ + otherTags_; }
    std::size_t distinctIds() const { return distinctIds_; }
    std::int64_t minId() const { return min_; }
    std::int64_t maxId() const { return max_; }

    // The slot of a row id read back, npos when no tag names it.
    std::size_t slotOf(std::int64_t id) {
        if (!slots_ || id < min_ || id > max_) return npos;
        if (dense_) {
            const std::size_t slot =
                static_cast<std::size_t>(static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(min_));
            return present_[slot] ? slot : npos;
        }
        // Rows mostly come back in id order: try the slot after the last one first.
        if (hint_ < sorted_.size() && sorted_[hint_] == id) return hint_++;
        auto it = std::lower_bound(sorted_.begin(), sorted_.end(), id);
        if (it == sorted_.end() || *it != id) return npos;
        hint_ = static_cast<std::size_t>(it - sorted_.begin()) + 1;
        return hint_ - 1;
    }

    // Stores the text of one looked-up column; a later answer for the same slot replaces it.
    void set(std::size_t slot, std::size_t column, std::string_view value) {
        if (value.size() >= kMaxLength || text_.size() + value.size() >= kMaxText)
            throw std::length_error("looked-up texts too long");
        if (column == sharedColumn_ && value.size() > 8) {
            // A text made of a few parts (a reason per flag) repeats over many rows: it is kept once.
            auto it = shared_.find(std::string(value));
            if (it != shared_.end()) {
                spans_[slot * columns_ + column] = it->second;
                return;
            }
            const std::uint64_t span = text_.size() << kLengthBits | value.size();
            if (shared_.size() < kMaxShared) shared_.emplace(std::string(value), span);
            spans_[slot * columns_ + column] = span;
            text_.append(value);
            return;
        }
        spans_[slot * columns_ + column] = text_.size() << kLengthBits | value.size();
        text_.append(value);
    }

    // The texts of `column` are kept once each, however many rows share them (the first kMaxShared
    // distinct texts).
    void shareRepeated(std::size_t column) { sharedColumn_ = column; }
    std::size_t columns() const { return columns_; }
    std::size_t memoryBytes() const {
        return text_.capacity() + spans_.capacity() * sizeof(std::uint64_t) +
               rowSlot_.capacity() * sizeof(std::uint32_t) + present_.capacity() +
               sorted_.capacity() * sizeof(std::int64_t);
    }

    // The answer for a row (0-based) of the shown table; empty when its tag names no row found.
    std::string_view cell(std::size_t row, std::size_t column) const {
        if (row >= rowSlot_.size() || !rowSlot_[row]) return {};
        const std::uint64_t span = spans_[(rowSlot_[row] - 1) * columns_ + column];
        return std::string_view(text_).substr(span >> kLengthBits, span & (kMaxLength - 1));
    }

    // The cells of the added columns for widenedCopy. The rows of the shown table come in their own
    // order, so their answers are fetched from memory some rows ahead.
    RowCells rowCells() const {
        return [this](std::int64_t row, std::string_view* cells) {
            const std::size_t r = static_cast<std::size_t>(row - 1);
            fetchAhead(r + 16, 0);
            fetchAhead(r + 8, 1);
            for (std::size_t c = 0; c < columns_; ++c) cells[c] = cell(r, c);
        };
    }

private:
    // A span holds the offset of a text in text_ above its length.
    static constexpr unsigned kLengthBits = 24;
    static constexpr std::uint64_t kMaxLength = std::uint64_t{1} << kLengthBits;
    static constexpr std::uint64_t kMaxText = std::uint64_t{1} << (64 - kLengthBits);
    static constexpr std::size_t kMaxShared = 65536;

    // Asks the processor to fetch the answers of a row ahead of their use: its span (stage 0) or
    // its text (stage 1, the span fetched before). Inlined by force: as a function of its own GCC
    // takes it for one without effect and drops the call.
    [[gnu::always_inline]] inline void fetchAhead(std::size_t row, int stage) const {
        if (row >= rowSlot_.size() || !rowSlot_[row]) return;
        const std::uint64_t* span = &spans_[(rowSlot_[row] - 1) * columns_];
        __builtin_prefetch(stage ? static_cast<const void*>(text_.data() + (*span >> kLengthBits)) : span);
    }

    std::size_t columns_;
    largepages::String text_;                    // the answers back to back, a row's columns together
    largepages::Vector<std::uint64_t> spans_;    // slot * columns + column
    largepages::Vector<std::uint32_t> rowSlot_;  // per tag: slot + 1, 0 when it names no row id
    std::size_t distinctIds_ = 0, otherTags_ = 0, slots_ = 0, hint_ = 0;
    std::int64_t min_ = 0, max_ = 0;
    bool dense_ = false;
    largepages::Vector<char> present_;         // dense: whether a tag names min + slot
    largepages::Vector<std::int64_t> sorted_;  // otherwise: the named ids, slot = index
    std::size_t sharedColumn_ = npos;
    std::unordered_map<std::string, std::uint64_t> shared_;  // a shared column's texts and their spans
};

// The answers of a lookup held beside a list read by page: the list's added columns, read from the
// answers by the list's row, after the cells the list held before (read by their own origin rows).
class AnsweredCells final : public HeldCells {
public:
    AnsweredCells(const PagedRows& list, std::shared_ptr<const HeldCells> fresh) : fresh_(std::move(fresh)) {
        before_ = list.held();
        if (!before_) return;
        // The earlier cells by the rows they were made for; kept only when a row is not its own.
        bool own = true;
        for (std::size_t r = 0; r < list.size() && own; ++r) own = list.originRow(r) == r;
        if (own) return;
        origin_.reserve(list.size());
        for (std::size_t r = 0; r < list.size(); ++r) origin_.push_back(static_cast<std::uint32_t>(list.originRow(r)));
    }
    std::size_t columns() const override { return (before_ ? before_->columns() : 0) + fresh_->columns(); }
    std::string_view cell(std::size_t row, std::size_t column) const override {
        const std::size_t earlier = before_ ? before_->columns() : 0;
        if (column >= earlier) return fresh_->cell(row, column - earlier);
        return before_->cell(origin_.empty() ? row : (row < origin_.size() ? origin_[row] : row), column);
    }
    std::size_t memoryBytes() const override {
        return fresh_->memoryBytes() + origin_.capacity() * sizeof(std::uint32_t) +
               (before_ ? before_->memoryBytes() : 0);
    }

private:
    std::shared_ptr<const HeldCells> before_;
    std::vector<std::uint32_t> origin_;
    std::shared_ptr<const HeldCells> fresh_;
};

// The answers themselves as held cells (moved in once the lookup is done).
class AnswerTexts final : public HeldCells {
public:
    explicit AnswerTexts(Answers answers) : answers_(std::move(answers)) {}
    std::size_t columns() const override { return answers_.columns(); }
    std::string_view cell(std::size_t row, std::size_t column) const override {
        return column < answers_.columns() ? answers_.cell(row, column) : std::string_view();
    }
    std::size_t memoryBytes() const override { return answers_.memoryBytes(); }

private:
    Answers answers_;
};

// The paged form of a widened copy: the same rows of the same source, the added columns after
// column k held beside them (`fresh`, by the list's row).
std::shared_ptr<Dataset> pagedWidened(const Dataset& s, std::int64_t k, const std::vector<AddedColumn>& added,
                                      std::shared_ptr<const HeldCells> fresh) {
    auto d = std::make_shared<Dataset>();
    const PagedRows& from = *s.paged;
    const bool adds = k >= 1 && k <= s.colcount && !added.empty();
    auto held = std::make_shared<AnsweredCells>(from, std::move(fresh));
    const std::size_t earlier = from.held() ? from.held()->columns() : 0;
    std::vector<int> columns;
    for (std::int64_t c = 1; c <= s.colcount; ++c) {
        d->AddHead(s.GetHead(c), s.GetType(c));
        columns.push_back(static_cast<std::size_t>(c - 1) < from.columns().size()
                              ? from.columns()[static_cast<std::size_t>(c - 1)]
                              : PagedRows::heldColumn(held->columns()));
        if (adds && c == k)
            for (std::size_t j = 0; j < added.size(); ++j) {
                d->AddHead(added[j].heading, added[j].type);
                columns.push_back(PagedRows::heldColumn(earlier + j));
            }
    }
    d->paged = std::make_shared<PagedRows>(from.source(), std::move(columns));
    d->paged->hold(std::move(held));
    std::vector<std::int64_t> rowids(from.size());
    for (std::size_t r = 0; r < rowids.size(); ++r) rowids[r] = from.rowid(r);
    d->paged->assign(std::move(rowids));
    d->bRowtag = s.bRowtag;
    d->updateRowcount();
    return d;
}

// The copy of s widened by the answers: a list read by page keeps the answers as its held cells,
// a table held whole gets them copied into its cells.
std::shared_ptr<Dataset> widenedBy(const Dataset& s, std::int64_t k, const std::vector<AddedColumn>& added,
                                   Answers&& answers) {
    if (!s.paged) return widenedCopy(s, k, added, answers.rowCells());
    return pagedWidened(s, k, added, std::make_shared<AnswerTexts>(std::move(answers)));
}

// Where the ids are read from: a table, the column holding the row id, and whether that column is
// the table's own row id (then one pass can be limited to the ids' range).
struct Source {
    std::string table;
    std::string idColumn;
    bool rowid = false;
};

// Whether the answers are read in one pass over the table rather than in batches of ids.
bool onePass(Db& db, const Context& ctx, const Answers& answers, const Source& from) {
    if (ctx.lookup != IdLookup::Automatic) return ctx.lookup == IdLookup::Scan;
    if (answers.distinctIds() < kScanFromIds) return false;
    Statement size = db.prepare("SELECT max(rowid) FROM " + from.table);
    const std::int64_t rows = size.step() && !size.isNull(0) ? size.getInt64(0) : 0;
    return static_cast<std::int64_t>(answers.distinctIds()) >= rows / kScanRowsPerId;
}

// Fills the answers, with onePass through head + (for a row-id column) "WHERE idColumn BETWEEN ?
// AND ?", otherwise through head + "WHERE idColumn IN (?,..)" per batch of at most 500 ids; `row`
// stores each answer row in its slot.
template <typename RowFn>
void lookUp(Db& db, const Context& ctx, const Dataset& s, Answers& answers, const std::string& head, const Source& from,
            bool scan, RowFn&& row) {
    auto take = [&](const Statement& st) {
        std::int64_t id = 0;
        if (!answerId(st, id)) return;
        const std::size_t slot = answers.slotOf(id);
        if (slot != Answers::npos) row(st, slot);
    };
    if (scan) {
        if (!answers.distinctIds()) return;
        Statement st = db.prepare(from.rowid ? head + "WHERE " + from.idColumn + " BETWEEN ? AND ?" : head);
        if (from.rowid) st.bind(1, answers.minId()).bind(2, answers.maxId());
        while (st.step()) take(st);
        return;
    }
    const std::vector<std::string> ids = idSet(s);
    auto prepare = [&](std::size_t n) {
        std::string sql = head + "WHERE " + from.idColumn + " IN (";
        for (std::size_t j = 0; j < n; ++j) sql += j ? ",?" : "?";
        sql += ")";
        return db.prepare(sql);
    };
    // Every full batch runs the one statement prepared for 500 ids; the last batch its own.
    Statement full;
    for (std::size_t p = 0; p < ids.size(); p += kBatch) {
        const std::size_t n = std::min(kBatch, ids.size() - p);
        Statement own;
        if (n == kBatch) {
            if (!full.valid()) full = prepare(kBatch);
            full.reset();
        } else {
            own = prepare(n);
        }
        Statement& st = n == kBatch ? full : own;
        for (std::size_t j = 0; j < n; ++j) bindId(st, static_cast<int>(j + 1), ids[p + j]);
        if (ctx.batchSizes) ctx.batchSizes->push_back(static_cast<int>(n));
        while (st.step()) take(st);
    }
}

bool usable(const std::shared_ptr<Dataset>& s) {
    return s && s->rowcount > 0 && s->colcount > 0 && s->tagCount() > 0;
}

}  // namespace

const std::vector<std::string>& transactionFields() {
    static const std::vector<std::string> f(CAMTMT940::kTransactionColumns.begin(),
                                            CAMTMT940::kTransactionColumns.end());
    return f;
}

const std::vector<std::string>& riskFields() {
    static const std::vector<std::string> f{
        "trRowID",           "Amt",           "z2_abs",       "roundScore",         "flag_Z2",   "flag_Round",
        "flag_words",        "Words",         "flag_weekend", "flag_holiday",       "flag_amnt", "flag_rare_party",
        "flag_foreign_iban", "flag_currency", "flag_batch",   "flag_missing_party", "RiskScore"};
    return f;
}

std::vector<std::string> idSet(const Dataset& s) {
    std::vector<std::string> ids;
    std::unordered_set<std::string> seen;
    Tags tags(s);
    for (std::size_t r = 0; r < tags.size(); ++r) {
        std::string t = trim(tags(r));
        if (t.empty() || !seen.insert(t).second) continue;
        ids.push_back(std::move(t));
    }
    return ids;
}

std::int64_t insertionColumn(const Dataset& s, std::int64_t column) {
    return (column < 1 || column > s.colcount) ? s.colcount : column;
}

std::shared_ptr<Dataset> widenedCopy(const Dataset& s, std::int64_t k, const std::vector<AddedColumn>& added,
                                     const RowCells& cells) {
    if (s.paged) {
        // A list read by page stays one: only the new cells are held, row by row.
        const bool adds = k >= 1 && k <= s.colcount && !added.empty();
        auto fresh = std::make_shared<HeldTexts>(added.size());
        if (adds) {
            fresh->reserve(s.paged->size());
            std::vector<std::string_view> cellsOfRow(added.size());
            for (std::int64_t r = 1; r <= s.rowcount; ++r) {
                cells(r, cellsOfRow.data());
                for (std::string_view v : cellsOfRow) fresh->append(v);
            }
        }
        return pagedWidened(s, k, added, std::move(fresh));
    }
    auto d = std::make_shared<Dataset>();
    const bool adds = k >= 1 && k <= s.colcount && !added.empty();
    for (std::int64_t c = 1; c <= s.colcount; ++c) {
        d->AddHead(s.GetHead(c), s.GetType(c));
        if (adds && c == k)
            for (const AddedColumn& a : added) d->AddHead(a.heading, a.type);
    }
    // The copy holds about the texts of s and the new cells.
    const std::size_t bytes = s.paged ? s.paged->size() * 64 : s.sData.memoryBytes();
    d->sData.reserve(static_cast<std::size_t>(s.rowcount * d->colcount), bytes + bytes / 8);
    if (s.bRowtag) d->sRowtag.reserve(static_cast<std::size_t>(s.rowcount));
    std::vector<std::string_view> fresh(added.size());
    const std::size_t columns = static_cast<std::size_t>(s.colcount);
    std::size_t at = 0;  // the row's first cell in s (cells past the stored ones read as empty)
    Tags tags(s);
    for (std::int64_t r = 1; r <= s.rowcount; ++r, at += columns) {
        const std::size_t ri = static_cast<std::size_t>(r - 1);
        if (s.bRowtag) d->sRowtag.emplace_back(ri < tags.size() ? trimmedView(tags(ri)) : std::string_view());
        if (adds) cells(r, fresh.data());
        for (std::size_t c = 0; c < columns; ++c) {
            d->appendCell(s.cellAt(at + c));
            if (adds && static_cast<std::int64_t>(c) + 1 == k)
                for (std::string_view v : fresh) d->appendCell(v);
        }
    }
    d->rowcount = s.rowcount;
    d->bRowtag = s.bRowtag;
    return d;
}

std::shared_ptr<Dataset> addTransactionField(const std::shared_ptr<Dataset>& s, const Context& ctx, std::int64_t column,
                                             const std::string& fieldIn, const std::string& headingIn) {
    if (!usable(s)) return s;
    const std::int64_t k = insertionColumn(*s, column);
    const std::string field = trim(fieldIn);
    if (field.empty()) return s;
    // Only a name of the fixed list reaches the statement, spelled as the list spells it.
    std::string name;
    for (const std::string& n : transactionFields())
        if (textEquals(n, field)) name = n;
    if (name.empty()) {
        logLine(ctx, "ADDtransactionFieldsGEN: onbekende Transactions-kolom: " + field);
        return s;
    }
    std::string heading = trim(headingIn);
    if (heading.empty()) heading = field;
    const std::int64_t type = name == "XchgRate" ? kTypeAmount : name == "BtchNbOfTxs" ? kTypeCount : kTypeText;
    Answers answers(*s, 1);
    if (!answers.distinctTags()) return s;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(ctx.dataFile, ec)) {
        logLine(ctx, "ADDtransactionFieldsGEN: data.sqlite niet gevonden.");
        return s;
    }
    try {
        Db db(ctx.dataFile.string(), std::string(), OpenMode::ReadOnly);
        const Source from{"Transactions", "RowID", true};
        lookUp(db, ctx, *s, answers, "SELECT RowID, " + name + " AS F FROM Transactions ", from,
               onePass(db, ctx, answers, from),
               [&](const Statement& st, std::size_t slot) { answers.set(slot, 0, textOf(st, 1)); });
    } catch (const DbError& e) {
        logLine(ctx, std::string("Databasefout in ADDtransactionFieldsGEN: ") + e.what());
        return s;
    } catch (const std::exception& e) {
        logLine(ctx, std::string("Onverwachte fout in ADDtransactionFieldsGEN: ") + e.what());
        return s;
    }
    return widenedBy(*s, k, {{heading, type}}, std::move(answers));
}

namespace {

// "column = 1" for a column of whole numbers (declared INTEGER): a text or NULL is never 1.
bool isOne(const Statement& st, int c) {
    switch (st.columnType(c)) {
        case 1: return st.getInt64(c) == 1;
        case 2: return st.getDouble(c) == 1.0;
        default: return false;
    }
}

}  // namespace

std::shared_ptr<Dataset> addRiskColumn(const std::shared_ptr<Dataset>& s, const Context& ctx, std::int64_t column,
                                       const std::string& fieldIn, const std::string& headingIn, bool& failed) {
    failed = false;
    if (!usable(s)) return s;
    const std::int64_t k = insertionColumn(*s, column);
    const std::string field = trim(fieldIn);
    std::string name;
    for (const std::string& n : riskFields())
        if (textEquals(n, field)) name = n;
    if (name.empty()) return s;
    std::string heading = trim(headingIn);
    if (heading.empty()) heading = field;
    const bool score = name == "RiskScore";
    Answers answers(*s, score ? 2 : 1);
    if (score) answers.shareRepeated(1);
    if (!answers.distinctTags()) return s;
    // The data database is never created by a read: a missing file gives the table back unchanged.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(ctx.dataFile, ec)) return s;
    try {
        Db db;
        try {
            db = Db(ctx.dataFile.string(), std::string(), OpenMode::ReadOnly);
        } catch (const DbError&) {
            return s;
        }
        const Source from{"RisicoclassificatieKV", "trRowID", false};
        const bool scan = onePass(db, ctx, answers, from);
        if (!score) {
            lookUp(db, ctx, *s, answers, "SELECT trRowID, " + name + " AS F FROM RisicoclassificatieKV ", from, scan,
                   [&](const Statement& st, std::size_t slot) { answers.set(slot, 0, textOf(st, 1)); });
        } else if (!scan) {
            // The database joins the reason of every flag that equals 1 by ", ". The reasons are
            // the language table's texts: each is written as an SQL literal with its quotes doubled.
            std::string head = "SELECT trRowID, RiskScore AS F, NULLIF(RTRIM(''";
            for (const Dunmere::RiskFlag& f : Dunmere::riskFlags())
                head += std::string(" || (CASE WHEN ") + f.column + " = 1 THEN '" +
                        replaceAll(Dunmere::riskFlagExplanation(f), "'", "''") + ", ' ELSE '' END)";
            head += ", ', '), '') AS Explanation FROM RisicoclassificatieKV ";
            lookUp(db, ctx, *s, answers, head, from, scan, [&](const Statement& st, std::size_t slot) {
                answers.set(slot, 0, textOf(st, 1));
                answers.set(slot, 1, textOf(st, 2));
            });
        } else {
            // In one pass the explanation is put together here from the flags, as the statement
            // above does: the reason of every flag that equals 1, joined by ", ".
            std::string head = "SELECT trRowID, RiskScore AS F";
            for (const Dunmere::RiskFlag& f : Dunmere::riskFlags()) head += std::string(", ") + f.column;
            head += " FROM RisicoclassificatieKV ";
            std::string explanation;
            std::vector<std::string> reasons;
            for (const Dunmere::RiskFlag& f : Dunmere::riskFlags()) reasons.push_back(Dunmere::riskFlagExplanation(f));
            lookUp(db, ctx, *s, answers, head, from, scan, [&](const Statement& st, std::size_t slot) {
                answers.set(slot, 0, textOf(st, 1));
                explanation.clear();
                int c = 2;
                for (const std::string& reason : reasons) {
                    if (isOne(st, c++)) {
                        if (!explanation.empty()) explanation += ", ";
                        explanation += reason;
                    }
                }
                answers.set(slot, 1, explanation);
            });
        }
    } catch (const std::exception&) {
        failed = true;
        return s;
    }
    std::vector<AddedColumn> added{{heading, kTypeText}};
    if (score) added.push_back({"RiskExplanation", kTypeText});
    return widenedBy(*s, k, added, std::move(answers));
}

namespace {

bool fieldExists(Db& db, const std::string& tableIn, const std::string& fieldIn, const Context& ctx,
                 std::string* declared) {
    const std::string table = trim(tableIn), field = trim(fieldIn);
    if (table.empty() || field.empty()) return false;
    try {
        Statement st = db.prepare("PRAGMA table_info(" + quoteIdentifier(table) + ")");
        const int nameCol = 1, typeCol = 2;
        while (st.step()) {
            if (textEquals(textOf(st, nameCol), field)) {
                if (declared) *declared = textOf(st, typeCol);
                return true;
            }
        }
    } catch (const DbError& e) {
        logLine(ctx, std::string("ADDtransactionFieldExists: ") + e.what());
    }
    return false;
}

std::int64_t typeOfDeclared(const std::string& declaredIn, const std::string& field) {
    const std::string d = toUpperAscii(declaredIn);
    if (d.find("INT") != std::string::npos) return kTypeCount;
    for (const char* n : {"REAL", "DOUBLE", "FLOAT", "NUMERIC", "DECIMAL"})
        if (d.find(n) != std::string::npos) return kTypeAmount;
    if (textEquals(field, "bookgdt") || textEquals(field, "valdt")) return kTypeDate;
    return kTypeText;
}

}  // namespace

std::shared_ptr<Dataset> addTransactionFieldsMulti(const std::shared_ptr<Dataset>& s, const Context& ctx,
                                                   std::int64_t column, const std::string& specIn) {
    if (!usable(s)) return s;
    const std::int64_t k = insertionColumn(*s, column);
    const std::string spec = trim(specIn);
    if (spec.empty()) return s;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(ctx.dataFile, ec)) {
        logLine(ctx, "ADDtransactionFieldsMultiGEN: data.sqlite niet gevonden.");
        return s;
    }
    struct Pick {
        std::string table, field, heading, column;  // column: the field as the schema spells it
        std::int64_t type = 1;
    };
    std::vector<Pick> picks;
    std::optional<Answers> answers;
    try {
        Db db(ctx.dataFile.string(), std::string(), OpenMode::ReadOnly);
        for (const std::string& raw : split(spec, ",")) {
            const std::string piece = trim(raw);
            if (piece.empty()) continue;
            const std::vector<std::string> parts = split(piece, "|");
            if (parts.size() != 2) {
                logLine(ctx, "ADDtransactionFieldsMultiGEN: ongeldige veldspecificatie: " + piece);
                continue;
            }
            const std::string table = trim(parts[0]), field = trim(parts[1]);
            if (table.empty() || field.empty()) continue;
            if (!textEquals(table, "transactions")) {
                logLine(ctx, "ADDtransactionFieldsMultiGEN: tabel niet toegestaan: " + table);
                continue;
            }
            std::string declared;
            if (!fieldExists(db, table, field, ctx, &declared)) {
                logLine(ctx, "ADDtransactionFieldsMultiGEN: veld niet gevonden: " + table + "." + field);
                continue;
            }
            picks.push_back({table, field, field, field, typeOfDeclared(declared, field)});
        }
        if (picks.empty()) return s;
        for (Pick& p : picks) {
            int same = 0;
            for (const Pick& q : picks) same += textEquals(q.field, p.field) ? 1 : 0;
            if (same >= 2) p.heading = p.table + "." + p.field;
        }
        answers.emplace(*s, picks.size());
        if (!answers->distinctTags()) return s;
        std::string head = "SELECT tr.RowID AS KVS_RowID, ";
        for (std::size_t i = 0; i < picks.size(); ++i)
            head +=
                (i ? ", " : "") + std::string("tr.") + quoteIdentifier(picks[i].column) + " AS F" + std::to_string(i);
        head += " FROM Transactions tr ";
        const Source from{"Transactions", "tr.RowID", true};
        lookUp(db, ctx, *s, *answers, head, from, onePass(db, ctx, *answers, from),
               [&](const Statement& st, std::size_t slot) {
                   for (std::size_t i = 0; i < picks.size(); ++i)
                       answers->set(slot, i, textOf(st, static_cast<int>(i + 1)));
               });
    } catch (const DbError& e) {
        logLine(ctx, std::string("Databasefout in ADDtransactionFieldsMultiGEN: ") + e.what());
        return s;
    } catch (const std::exception& e) {
        logLine(ctx, std::string("Onverwachte fout in ADDtransactionFieldsMultiGEN: ") + e.what());
        return s;
    }
    std::vector<AddedColumn> added;
    for (const Pick& p : picks) added.push_back({p.heading, p.type});
    return widenedBy(*s, k, added, std::move(*answers));
}

std::shared_ptr<Dataset> removeColumn(const std::shared_ptr<Dataset>& s, std::int64_t column) {
    if (!s || s->colcount == 0 || column < 1 || column > s->colcount) return s;
    // A list read by page stays one: the same rows, one column fewer.
    if (s->paged && s->colcount > 1) return results::withoutColumn(*s, column);
    auto d = std::make_shared<Dataset>();
    if (s->colcount == 1) {
        d->rowcount = s->rowcount;
        d->sRowtag = s->sRowtag;
        return d;
    }
    for (std::int64_t c = 1; c <= s->colcount; ++c)
        if (c != column) d->AddHead(s->GetHead(c), s->GetType(c));
    d->sData.reserve(static_cast<std::size_t>(s->rowcount * d->colcount));
    for (std::int64_t r = 1; r <= s->rowcount; ++r) {
        for (std::int64_t c = 1; c <= s->colcount; ++c)
            if (c != column) d->appendCell(s->cellView(r, c));
        if (s->bRowtag) {
            const std::size_t ri = static_cast<std::size_t>(r - 1);
            d->sRowtag.push_back(ri < s->sRowtag.size() ? trim(s->sRowtag[ri]) : std::string());
        }
    }
    d->rowcount = s->rowcount;
    d->bRowtag = s->bRowtag;
    return d;
}

namespace {

std::string trimmedText(const Statement& st, int c) { return st.isNull(c) ? std::string() : trim(st.getText(c)); }

std::string issuerOf(const Statement& st) {
    if (!st.isNull(2)) return trim(st.getText(2));
    // Without an issuer, a Triodos account names it.
    const std::string iban = trimmedText(st, 3);
    if (iban.size() >= 8 && iban.compare(0, 2, "NL") == 0 && iban.compare(4, 4, "TRIO") == 0) return "TRIODOS";
    return {};
}

}  // namespace

std::shared_ptr<Dataset> addCodeDescription(const std::shared_ptr<Dataset>& s, const Context& ctx,
                                            const std::filesystem::path& codesFile, std::int64_t column,
                                            const std::string& headingIn, bool dutch, bool iso) {
    if (!usable(s)) return s;
    const std::int64_t k = insertionColumn(*s, column);
    std::string heading = trim(headingIn);
    if (heading.empty()) heading = std::string(dutch ? "Transactiesoort" : "Transaction type") + (iso ? " ISO" : "");
    Answers answers(*s, 1);
    if (!answers.distinctTags()) return s;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(ctx.dataFile, ec)) {
        logLine(ctx, "ADDtransactionDescriptionGEN: data.sqlite niet gevonden.");
        return s;
    }
    if (!std::filesystem::is_regular_file(codesFile, ec)) {
        logLine(ctx, "ADDtransactionDescriptionGEN: banktransactioncodes.db niet gevonden.");
        return s;
    }
    std::unordered_map<std::string, std::string> english, nederlands;
    try {
        {
            Db ref(codesFile.string(), std::string(), OpenMode::ReadOnly);
            Statement st = ref.prepare(iso ? "SELECT Code, DescriptionEN, DescriptionNL FROM ISO20022Codetabel"
                                           : "SELECT Key, Description_EN, Description_NL FROM BankTransCodes");
            while (st.step()) {
                const std::string key = trimmedText(st, 0);
                if (key.empty()) continue;
                english[key] = trimmedText(st, 1);
                nederlands[key] = trimmedText(st, 2);
            }
        }
        auto describe = [&](const std::string& key) {
            std::string d;
            if (dutch) {
                auto it = nederlands.find(key);
                if (it != nederlands.end()) d = it->second;
            }
            if (d.empty()) {
                auto it = english.find(key);
                if (it != english.end()) d = it->second;
            }
            return d;
        };
        Db db(ctx.dataFile.string(), std::string(), OpenMode::ReadOnly);
        const std::string head = iso ? "SELECT RowID, DomnCd, FmlyCd, SubFmlyCd FROM Transactions "
                                     : "SELECT RowID, PrtryCd, PrtryIssr, StmtIBAN FROM Transactions ";
        const Source from{"Transactions", "RowID", true};
        lookUp(db, ctx, *s, answers, head, from, onePass(db, ctx, answers, from),
               [&](const Statement& st, std::size_t slot) {
                   std::string key;
                   if (iso) {
                       const std::string d = trimmedText(st, 1), f = trimmedText(st, 2), sub = trimmedText(st, 3);
                       if (!d.empty() && !f.empty() && !sub.empty()) key = d + "." + f + "." + sub;
                   } else {
                       const std::string code = trimmedText(st, 1);
                       std::string issuer = issuerOf(st);
                       if (!code.empty() && !issuer.empty()) {
                           if (toUpperAscii(issuer) == "ING GROUP") issuer = "ING_BANK_GROUP";
                           key = issuer + "|" + code;
                       }
                   }
                   answers.set(slot, 0, key.empty() ? std::string() : describe(key));
               });
    } catch (const DbError& e) {
        logLine(ctx, std::string("Databasefout in ADDtransactionDescriptionGEN: ") + e.what());
        return s;
    } catch (const std::exception& e) {
        logLine(ctx, std::string("Onverwachte fout in ADDtransactionDescriptionGEN: ") + e.what());
        return s;
    }
    return widenedBy(*s, k, {{heading, kTypeText}}, std::move(answers));
}

bool isIso2CountryCode(const std::string& text) {
    const std::string t = trim(toUpperAscii(text));
    return t.size() == 2 && t[0] >= 'A' && t[0] <= 'Z' && t[1] >= 'A' && t[1] <= 'Z';
}

std::shared_ptr<Dataset> addCountryFromIban(const Dataset& s, std::int64_t column, std::string& refusal) {
    std::int64_t ibanCol = 0;
    for (std::int64_t c = 1; c <= s.colcount && !ibanCol; ++c)
        if (textEquals(trim(s.GetHead(c)), "PartyIBAN")) ibanCol = c;
    if (!ibanCol) {
        refusal = "Kolom PartyIBAN niet gevonden.";
        return nullptr;
    }
    for (std::int64_t c = 1; c <= s.colcount; ++c)
        if (textEquals(trim(s.GetHead(c)), "Country")) {
            refusal = "Kolom Country bestaat al.";
            return nullptr;
        }
    refusal.clear();
    std::string code;
    return widenedCopy(s, column, {{"Country", kTypeCode}}, [&](std::int64_t r, std::string_view* cells) {
        const std::string iban = trim(toUpperAscii(s.cellView(r, ibanCol)));
        code = iban.size() >= 2 && isIso2CountryCode(iban.substr(0, 2)) ? iban.substr(0, 2) : "";
        cells[0] = code;
    });
}

}  // namespace enrich
