/*
 * Walks an XML payment file with Expat, piece by piece, and writes payments as database rows.
 * walkFile feeds the parser; Walker's handlers keep a stack of open elements, look each name up
 * under its parent's state and call the Events object. An element without a grammar step is passed
 * over with everything below it. A stop request, a DOCTYPE or an exception in a handler sets a
 * flag and stops the parser, and walkFile turns that into its outcome. PaymentRowWriter stands
 * apart from the walk: it checks a payment and binds it to one prepared insert.
 */
#include "readers/pain/SepaPainWalk.h"

#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>

#include "core/Globals.h"
#include "core/ReadProgress.h"
#include "core/RunStop.h"
#include "core/Text.h"
#include "readers/shared/LongValue.h"
#include "store/AccountText.h"

using pendingrow::tx;

namespace sepapain {
namespace {

// The parser is created without namespace handling, so names arrive with their prefix: "p:Dbtr"
// gives "Dbtr", and "Dbtr" stays as it is. The view points into Expat's own string.
std::string_view localName(const char* name) {
    std::string_view n(name);
    const auto colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// The walk over Expat's events. One object per file.
class Walker {
public:
    // Indexes the steps by parent state, so a lookup scans only the steps of one parent. The index
    // holds pointers into the grammar, which must therefore outlive the walker.
    Walker(std::span<const Step> grammar, Events& events) : events_(events) {
        for (const Step& s : grammar) {
            // Room for the child state too: a state that is nobody's parent still gets an empty
            // row, which keeps the index in isValue within bounds.
            const auto need = static_cast<std::size_t>(std::max(s.parent, s.child)) + 1;
            if (byParent_.size() < need) byParent_.resize(need);
            byParent_[static_cast<std::size_t>(s.parent)].push_back(&s);
        }
        parser_ = XML_ParserCreate(nullptr);
        if (!parser_) throw std::bad_alloc();
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &Walker::onStart, &Walker::onEnd);
        XML_SetCharacterDataHandler(parser_, &Walker::onCharacters);
        XML_SetCommentHandler(parser_, &Walker::onComment);
        XML_SetProcessingInstructionHandler(parser_, &Walker::onInstruction);
        XML_SetCdataSectionHandler(parser_, &Walker::onCdataStart, &Walker::onCdataEnd);
        XML_SetStartDoctypeDeclHandler(parser_, &Walker::onDoctype);
        XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
    }
    ~Walker() { XML_ParserFree(parser_); }
    // A copy would free the same parser twice, and Expat holds this object's address as its user
    // data.
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    XML_Parser parser() const { return parser_; }

    bool doctype = false;
    bool cancelled = false;
    std::exception_ptr failure;  // thrown by a handler

private:
    // One open element that the grammar knows. Only the first text node of a value counts:
    // "Bak<!-- x -->ker" gives "Bak", and a value that begins with a comment or an element gives
    // no value event.
    struct Frame {
        int state;
        bool value;
        bool anyChild = false;     // a child node has been seen
        bool firstIsText = false;  // the first child node is text or CDATA
        bool collecting = false;   // text goes into the value
    };

    // Expat may still deliver some events after XML_StopParser, so guarded tests this before each
    // handler.
    bool stopped() const { return doctype || cancelled || failure; }

    void stop() { XML_StopParser(parser_, XML_FALSE); }

    // A child node other than text starts under the innermost open element.
    void otherChild() {
        if (skip_ > 0 || open_.empty()) return;
        open_.back().anyChild = true;
        open_.back().collecting = false;
    }

    int childState(int parent, std::string_view name) const {
        // The outermost element becomes kRoot whatever its name is; the steps under kRoot decide
        // whether the document is of the right kind.
        if (parent == kOutside) return kRoot;
        if (static_cast<std::size_t>(parent) >= byParent_.size()) return -1;
        for (const Step* s : byParent_[static_cast<std::size_t>(parent)])
            if (s->name == name) return s->child;
        return -1;
    }
    // Call it only after childState has found a step for this parent: the row is indexed without a
    // bounds test.
    bool isValue(int parent, std::string_view name) const {
        for (const Step* s : byParent_[static_cast<std::size_t>(parent)])
            if (s->name == name) return s->value;
        return false;
    }

    void start(const char* name, const char** attributes) {
        // Set before any event goes out, so that the receiver can tell the line of the element it
        // is handed.
        events_.line = static_cast<std::int64_t>(XML_GetCurrentLineNumber(parser_));
        progress_.at(XML_GetCurrentByteIndex(parser_));
        // Below a passed-over element only the depth is counted, one up per start and one down per
        // end, so reading resumes exactly when that element closes.
        if (skip_ > 0) {
            ++skip_;
            events_.passedOver(localName(name));
            return;
        }
        // Must come before the lookup: an unknown element also ends the text node of its parent.
        otherChild();
        const int parent = open_.empty() ? kOutside : open_.back().state;
        if (!open_.empty() && open_.back().value) {
            ++skip_;  // nothing below a value is read
            events_.passedOver(localName(name));
            return;
        }
        const std::string_view local = localName(name);
        const int state = childState(parent, local);
        if (state < 0) {
            ++skip_;
            events_.passedOver(local);
            return;
        }
        const bool value = parent != kOutside && isValue(parent, local);
        open_.push_back({state, value});
        // One buffer is enough, as values cannot nest: an element inside a value is passed over.
        if (value) {
            text_.clear();
            textLength_ = 0;
            valueName_ = local;
        }
        events_.enter(state, attributes);
    }

    void end() {
        events_.line = static_cast<std::int64_t>(XML_GetCurrentLineNumber(parser_));
        if (skip_ > 0) {
            --skip_;
        } else if (!open_.empty()) {
            const Frame f = open_.back();
            open_.pop_back();
            if (f.value) {
                // An element without text, such as an empty Nm, got its enter event but gets
                // neither value nor leave. An empty CDATA section does count as text and gives an
                // empty value.
                if (f.firstIsText) {
                    // Tested on the full length, since text_ stops growing a little past the
                    // bound. A value of exactly kMaxBytes is handed out whole.
                    const bool cut = textLength_ > longvalue::kMaxBytes;
                    if (cut) text_.resize(longvalue::cutAt(text_));
                    events_.value(f.state, text_);
                    // Follows the value event, and carries the length before the cut.
                    if (cut) events_.valueCut(f.state, valueName_, textLength_);
                }
            } else {
                events_.leave(f.state);
            }
        }
        // The only point where a long walk can be interrupted.
        if (CAMTMT940::bStopRequested()) {
            cancelled = true;
            stop();
        }
    }

    void characters(const char* text, int length) {
        if (skip_ > 0 || open_.empty()) return;
        Frame& f = open_.back();
        // Expat may deliver one text in several calls; only the first of them opens the node, the
        // later ones just add to it.
        if (!f.anyChild) {
            f.anyChild = true;
            f.firstIsText = true;
            f.collecting = f.value;
        }
        if (f.collecting) {
            // Kept up to a few bytes past the bound, counted beyond it.
            const auto n = static_cast<std::size_t>(length);
            textLength_ += n;
            constexpr std::size_t kKeep = longvalue::kMaxBytes + 4;
            // With room for 2 more bytes and 10 arriving, 2 are appended while textLength_ has
            // grown by 10.
            if (text_.size() < kKeep) text_.append(text, std::min(n, kKeep - text_.size()));
        }
    }

    void cdataStart() {
        if (skip_ > 0 || open_.empty()) return;
        Frame& f = open_.back();
        if (!f.anyChild) {
            f.anyChild = true;
            f.firstIsText = true;
            f.collecting = f.value;
        } else {
            f.collecting = false;  // a section after text is a node of its own
        }
    }
    void cdataEnd() {
        if (skip_ > 0 || open_.empty()) return;
        // Text behind the section is another node, so it no longer belongs to the value.
        open_.back().collecting = false;
    }

    // Every handler but the DOCTYPE one runs through here. An exception must not unwind through
    // Expat's C code, so it is kept in failure and the parse is stopped; walkFile rethrows it once
    // Expat has returned.
    template <typename F>
    static void guarded(void* self, F&& f) {
        auto* w = static_cast<Walker*>(self);
        if (w->stopped()) return;
        try {
            f(*w);
        } catch (...) {
            w->failure = std::current_exception();
            w->stop();
        }
    }

    static void onStart(void* self, const char* name, const char** attributes) {
        guarded(self, [&](Walker& w) { w.start(name, attributes); });
    }
    static void onEnd(void* self, const char*) {
        guarded(self, [](Walker& w) { w.end(); });
    }
    static void onCharacters(void* self, const char* text, int length) {
        guarded(self, [&](Walker& w) { w.characters(text, length); });
    }
    static void onComment(void* self, const char*) {
        guarded(self, [](Walker& w) { w.otherChild(); });
    }
    static void onInstruction(void* self, const char*, const char*) {
        guarded(self, [](Walker& w) { w.otherChild(); });
    }
    static void onCdataStart(void* self) {
        guarded(self, [](Walker& w) { w.cdataStart(); });
    }
    static void onCdataEnd(void* self) {
        guarded(self, [](Walker& w) { w.cdataEnd(); });
    }
    static void onDoctype(void* self, const char*, const char*, const char*, int) {
        // Payment files never carry a DOCTYPE; refusing it keeps entity expansion and external
        // entities out.
        auto* w = static_cast<Walker*>(self);
        w->doctype = true;
        w->stop();
    }

    Events& events_;
    std::vector<std::vector<const Step*>> byParent_;
    XML_Parser parser_ = nullptr;
    readprogress::Meter progress_;  // the place of the element starting, in bytes of the file
    std::vector<Frame> open_;
    std::size_t skip_ = 0;  // depth below an element that is passed over
    std::string text_;
    std::uint64_t textLength_ = 0;  // of the value being read, kept in text_ or not
    std::string valueName_;         // its local name
};

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

const char* const kUnreadable = "Het bestand kan niet worden gelezen / the file cannot be read";

// Reads code and position from the parser, so it has to run while the walker still exists. Expat
// counts lines from 1 and columns from 0.
std::vector<std::string> parseErrorLines(XML_Parser p, bool doctype) {
    const XML_Error code = XML_GetErrorCode(p);
    std::string message;
    // After a stop from a handler Expat's own code only says that parsing was aborted, which would
    // hide the cause.
    if (doctype) {
        message = "DOCTYPE niet toegestaan / a DOCTYPE is not accepted";
    } else {
        const XML_LChar* m = XML_ErrorString(code);
        message = m ? m : "";
    }
    return {"Foutcode / naam             : " + std::to_string(static_cast<int>(code)) + "  --->  " + message,
            "Regel / kolom                  : " + std::to_string(XML_GetCurrentLineNumber(p)) + "    /   " +
                std::to_string(XML_GetCurrentColumnNumber(p))};
}

}  // namespace

// Sends the whole file through the walker. On any failure keep is false and the events already
// sent are not taken back, so it is up to the caller to drop what it stored from them.
pendingrow::FileOutcome walkFile(const std::filesystem::path& file, std::span<const Step> grammar, Events& events,
                              std::size_t pieceSize) {
    pendingrow::FileOutcome outcome;
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.string().c_str(), "rb"));
    if (!in) {
        outcome.keep = false;
        outcome.report = {kUnreadable};
        return outcome;
    }
    if (pieceSize == 0) pieceSize = kPieceSize;
    Walker walker(grammar, events);
    XML_Parser p = walker.parser();
    CAMTMT940::sBANKstatus.set("TRAN");
    for (;;) {
        // Reading straight into Expat's buffer saves a copy; a new buffer has to be asked for
        // before each parse call.
        void* buffer = XML_GetBuffer(p, static_cast<int>(pieceSize));
        if (!buffer) throw std::bad_alloc();
        const std::size_t length = std::fread(buffer, 1, pieceSize, in.get());
        if (std::ferror(in.get())) {
            outcome.keep = false;
            outcome.report = {kUnreadable};
            return outcome;
        }
        // A file of 8 bytes read in pieces of 4 gives 4, 4 and 0: the third, empty piece is the
        // one that tells Expat the document has ended, which is when an unclosed element is found.
        const bool last = length < pieceSize && std::feof(in.get());
        if (XML_ParseBuffer(p, static_cast<int>(length), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
            outcome.keep = false;
            // A stop by a handler also ends up here as a parse error, so the flags are looked at
            // first. A cancelled run leaves with an empty report.
            if (walker.failure) {
                try {
                    std::rethrow_exception(walker.failure);
                } catch (const std::exception& e) {
                    outcome.report = {pendingrow::nothingKeptText(file.filename().string(), e.what())};
                }
            } else if (!walker.cancelled) {
                outcome.report = parseErrorLines(p, walker.doctype);
            }
            return outcome;
        }
        if (last) break;
    }
    return outcome;
}

std::optional<texttool::Amount> decimalAmount(std::string_view text) { return texttool::readAmount(text); }

// Accepts digits only, after trimming: "007" gives 7, while "", "-5" and "1.0" give no count.
// Eighteen digits always fit in 64 bits; nineteen might not.
std::optional<std::int64_t> wholeCount(std::string_view text) {
    const std::string t = trim(text);
    if (t.empty() || t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    std::int64_t n = 0;
    for (char c : t) n = n * 10 + (c - '0');
    return n;
}

// Expat passes names and values in turn, ended by a null pointer. The name must match in full,
// prefix included, and a missing attribute looks the same as an empty one.
std::string attribute(const char** attributes, std::string_view name) {
    for (const char** a = attributes; a && a[0]; a += 2)
        if (name == a[0]) return a[1] ? a[1] : "";
    return {};
}

// ---- The row ----------------------------------------------------------------------------------

namespace {

// The 25 columns in the order they are bound; misspelt names fail the build.
constexpr int kColumns[] = {
    tx("MsgId"),      tx("CreDtTm"),        tx("StmtCreDtTm"), tx("Nm"),         tx("BtchNbOfTxs"),
    tx("BtchTtlAmt"), tx("PmtInfId"),       tx("StmtId"),      tx("StmtIBAN"),   tx("StmtBIC"),
    tx("StmtCcy"),    tx("BookgDt"),        tx("ValDt"),       tx("AmtDtlsAmt"), tx("Amt"),
    tx("CdtDbtInd"),  tx("RefsEndToEndId"), tx("PartyType"),   tx("PartyNm"),    tx("PartyIBAN"),
    tx("PartyBIC"),   tx("PartyCtry"),      tx("PartyAdress"), tx("Ustrd"),      tx("FileName")};

// Builds names and marks from the same list, so the place of a column in kColumns, counted from 1,
// is its bind number in insert: MsgId is 1, FileName 25.
std::string insertSql() {
    std::string names, marks;
    for (int c : kColumns) {
        if (!names.empty()) {
            names += ", ";
            marks += ", ";
        }
        names += CAMTMT940::kTransactionColumns[static_cast<std::size_t>(c)];
        marks += "?";
    }
    return "INSERT INTO Transactions (" + names + ") VALUES (" + marks + ")";
}

// SQLite binds a null pointer as NULL; a text the file did not give is written as "".
std::string_view text(std::string_view v) { return v.data() ? v : std::string_view("", 0); }

}  // namespace

// The statement is prepared once and used again for each row.
PaymentRowWriter::PaymentRowWriter(Db& db, rowcheck::RowCheck& check) : insert_(db.prepare(insertSql())), check_(check) {}

// Cleans the two accounts, has the row checked, then binds and runs the insert. The local strings
// and address_ must stay unchanged until run, because the bound views may point into them.
void PaymentRowWriter::insert(const PaymentRow& r) {
    // The accounts as stored (store/AccountText.h): only a text beyond ASCII is looked at.
    std::string accountIban, partyIban;
    const auto cleaned = [&](std::string_view written, std::string& kept, std::string_view account) {
        if (!accounttext::beyondAscii(text(written))) return text(written);
        accounttext::Cleaned c = accounttext::clean(written);
        if (c.changed())
            check_.accountNote(accounttext::note(written, c), r.blockId, account,
                               {r.number, r.numberInBlock, r.endToEndId});
        // The note above reads the cleaned result, so the text may be moved out only after it.
        kept = std::move(c.text);
        return std::string_view(kept);
    };
    const std::string_view account = cleaned(r.accountIban, accountIban, r.accountIban);
    // Comes second because a note on the party's account names the paying or collecting account in
    // its cleaned form.
    const std::string_view party = cleaned(r.partyIban, partyIban, account);
    rowcheck::Values v;
    v.amountExact = r.exactAmount;
    v.side = r.creditDebit;
    v.account = account;
    v.currency = r.currency;
    check_.row(v, r.blockId, {r.number, r.numberInBlock, r.endToEndId});
    // Joins the address lines with single spaces: "Kade 1" and "Delft" become "Kade 1 Delft".
    // Without an address the column gets an empty text.
    address_.clear();
    if (r.partyAddress) {
        for (std::size_t i = 0; i < r.partyAddress->size(); ++i) {
            if (i > 0) address_ += ' ';
            address_ += (*r.partyAddress)[i];
        }
    }
    // SQLite refuses new bindings on a statement that has run and was not reset. A reset does not
    // clear the old ones, so all 25 are bound for each row, or a value of the previous payment
    // could stay behind.
    insert_.reset();
    insert_.bind(1, text(r.msgId)).bind(2, text(r.creDtTm)).bind(3, text(r.creDtTm)).bind(4, text(r.initiatingParty));
    // A count, sum or amount that is absent is stored as NULL, which keeps it apart from a real 0.
    if (r.blockCount)
        insert_.bind(5, *r.blockCount);
    else
        insert_.bindNull(5);
    if (r.blockSum)
        insert_.bind(6, *r.blockSum);
    else
        insert_.bindNull(6);
    if (r.amount)
        insert_.bind(14, *r.amount).bind(15, *r.amount);
    else
        insert_.bindNull(14).bindNull(15);
    // The block's id serves as both PmtInfId and StmtId, and the file's creation time also fills
    // BookgDt and ValDt.
    insert_.bind(7, text(r.blockId))
        .bind(8, text(r.blockId))
        .bind(9, account)
        .bind(10, text(r.accountBic))
        .bind(11, text(r.currency))
        .bind(12, text(r.creDtTm))
        .bind(13, text(r.creDtTm))
        .bind(16, text(r.creditDebit))
        .bind(17, text(r.endToEndId))
        .bind(18, text(r.partyType))
        .bind(19, text(r.partyName))
        .bind(20, party)
        .bind(21, text(r.partyBic))
        .bind(22, text(r.partyCountry))
        .bind(23, std::string_view(address_))
        .bind(24, text(r.remittance))
        .bind(25, text(r.fileName));
    insert_.run();
    // Raised after the insert, so a row whose run throws is not counted.
    ++CAMTMT940::iDETAILcount;
}

}  // namespace sepapain
