#include "readers/CamtEventReader.h"

#include <expat.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "core/Globals.h"
#include "core/Language.h"
#include "core/Text.h"
#include "core/TextToolkit.h"
#include "readers/BatchPipe.h"

using camtrow::bal;
using camtrow::tx;

namespace {

// Phases of the reader: where in the document it stands.
enum Phase : std::int64_t {
    kOutside = 0,
    kDocument = 1,
    kMessage = 2,
    kGroupHeader = 3,
    kStatement = 4,
    kEntry = 5,
    kEntryDate = 6,
    kBankTxCode = 7,
    kDomain = 8,
    kProprietaryCode = 9,
    kEntryDetails = 10,
    kTxDetails = 11,
    kBatch = 12,
    kRefsAmounts = 13,
    kPartiesRemittance = 14,
    kCounterparty = 15,
    kUltimateDebtor = 16,
    kBalance = 20,
    kTxSummary = 21,
    kTotalEntries = 22,
    kInitiatingParty = 23,
    kTotalCredit = 24,
    kTotalDebit = 25,
    kAccount = 41,
    kAccountOther = 42,
    kProprietaryAmount = 131,
    kInstructedAmount = 132,
    kCurrencyExchange = 133,
    kCharges = 134,
    kCounterpartyAccount = 151,
    kCounterpartyAccountOther = 152,
    kProprietaryParty = 153,
    kProprietaryPartyOther = 154,
    kAgentInstitution = 155,
};

// The element names the reader acts on. Every other name is element 0, which no test matches.
#define CAMT_ELEMENTS(X)                                                                                               \
    X(Document)                                                                                                        \
    X(BkToCstmrStmt)                                                                                                   \
    X(BkToCstmrAcctRpt)                                                                                                \
    X(BkToCstmrDbtCdtNtfctn)                                                                                           \
    X(GrpHdr) X(Stmt) X(Rpt) X(Ntfctn) X(Ntry) X(Acct) X(Bal) X(TxsSummry) X(Othr) X(Id) X(BookgDt) X(ValDt) X(BkTxCd) \
        X(NtryDtls) X(Domn) X(Prtry) X(Fmly) X(TxDtls) X(Btch) X(Refs) X(AmtDtls) X(RltdPties) X(RltdAgts) X(RmtInf)   \
            X(PrtryAmt) X(InstdAmt) X(CcyXchg) X(Cdtr) X(Dbtr) X(Pty) X(CdtrAgt) X(DbtrAgt) X(CdtrAcct) X(DbtrAcct)    \
                X(UltmtDbtr) X(InitgPty) X(FinInstnId) X(TtlNtries) X(MsgId) X(CreDtTm) X(Nm) X(ElctrncSeqNb) X(Ccy)   \
                    X(BIC) X(BICOrBEI) X(BICFI) X(AnyBIC) X(IBAN) X(NtryRef) X(Amt) X(CdtDbtInd) X(AddtlNtryInf) X(Dt) \
                        X(DtTm) X(Cd) X(SubFmlyCd) X(Issr) X(AddtlTxInf) X(PmtInfId) X(NbOfTxs) X(TtlAmt)              \
                            X(AcctSvcrRef) X(EndToEndId) X(MndtId) X(TxAmt) X(Tp) X(SrcCcy) X(TrgtCcy) X(UnitCcy)      \
                                X(XchgRate) X(Ustrd) X(Ref) X(AddtlRmtInf) X(Ctry) X(PstlAdr) X(AdrLine) X(CdOrPrtry)  \
                                    X(NbOfNtries) X(Sts) X(TtlCdtNtries) X(TtlDbtNtries) X(Sum) X(TtlNetNtry)          \
                                        X(TtlNetNtryAmt) X(Chrgs) X(Rcrd) X(ChrgInclInd) X(TtlChrgsAndTaxAmt)

enum Element : std::uint8_t {
    eOther = 0,
#define CAMT_ELEMENT_ENUM(n) e##n,
    CAMT_ELEMENTS(CAMT_ELEMENT_ENUM)
#undef CAMT_ELEMENT_ENUM
        kElementCount
};

constexpr std::string_view kElementNames[kElementCount] = {"",
#define CAMT_ELEMENT_NAME(n) #n,
                                                           CAMT_ELEMENTS(CAMT_ELEMENT_NAME)
#undef CAMT_ELEMENT_NAME
};

// Names are found through a small open-addressing table. The slot comes from the length and four
// of the name's letters (chosen so that no known name lies more than one slot from its own), which
// is cheaper than hashing every letter; the name is then compared in full.
constexpr std::size_t kElementSlots = 256;
static_assert(kElementCount < kElementSlots / 2);

constexpr std::size_t nameSlot(const char* name, std::size_t n) {
    auto at = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(name[i])); };
    if (n == 0) return 0;
    const std::uint32_t x = static_cast<std::uint32_t>(n) * 137u + at(0) * 130u + (n > 1 ? at(1) : 0u) * 43u +
                            at(n / 2) * 8u + at(n - 1) * 38u;
    return (x ^ (x >> 8)) & (kElementSlots - 1);
}

struct ElementSlots {
    std::array<std::uint8_t, kElementSlots> slot{};
    std::size_t longestProbe = 0;
};

constexpr ElementSlots makeElementSlots() {
    ElementSlots t;
    for (std::size_t e = 1; e < kElementCount; ++e) {
        const std::string_view name = kElementNames[e];
        std::size_t i = nameSlot(name.data(), name.size());
        std::size_t probe = 1;
        while (t.slot[i] != 0) i = (i + 1) & (kElementSlots - 1), ++probe;
        t.slot[i] = static_cast<std::uint8_t>(e);
        if (probe > t.longestProbe) t.longestProbe = probe;
    }
    return t;
}
constexpr ElementSlots kElementSlotTable = makeElementSlots();
static_assert(kElementSlotTable.longestProbe <= 2, "choose other letters or factors for nameSlot");

// The element number of a name as Expat hands it over (NUL-terminated).
std::uint8_t elementOf(const char* name) {
    std::size_t n = 0;
    while (name[n] != 0) ++n;
    for (std::size_t i = nameSlot(name, n);; i = (i + 1) & (kElementSlots - 1)) {
        const std::uint8_t e = kElementSlotTable.slot[i];
        if (e == 0) return eOther;
        const std::string_view known = kElementNames[e];
        if (known.size() != n) continue;
        std::size_t k = 0;
        while (k < n && known[k] == name[k]) ++k;
        if (k == n) return e;
    }
}

std::string elementName(std::uint8_t e) { return std::string(kElementNames[e < kElementCount ? e : 0]); }

bool isStatementElement(std::uint8_t n) { return n == eStmt || n == eRpt || n == eNtfctn; }
bool isPartyElement(std::uint8_t n) { return n == eCdtr || n == eDbtr || n == ePty; }
bool isBicElement(std::uint8_t n) { return n == eBIC || n == eBICOrBEI || n == eBICFI || n == eAnyBIC; }

// Columns of an entry that the next entry must not inherit.
constexpr int kEntryColumns[] = {tx("NtryRef"), tx("Amt"),    tx("CdtDbtInd"), tx("BookgDt"), tx("ValDt"),
                                 tx("DomnCd"),  tx("FmlyCd"), tx("SubFmlyCd"), tx("PrtryCd"), tx("PrtryIssr")};
// Columns of a statement that the next statement must not inherit.
constexpr int kStatementColumns[] = {tx("StmtId"),   tx("StmtElctrncSeqNb"), tx("StmtCreDtTm"),
                                     tx("StmtIBAN"), tx("StmtCcy"),          tx("StmtBIC")};
// Detail columns, emptied at every entry and every transaction detail.
constexpr int kDetailColumns[] = {
    tx("RefsMsgId"),   tx("RefsAcctSvcrRef"), tx("RefsEndToEndId"), tx("RefsMndtId"), tx("AmtDtlsAmt"),
    tx("PartyType"),   tx("PartyNm"),         tx("PartyIBAN"),      tx("PartyBIC"),   tx("PartyCtry"),
    tx("PartyAdress"), tx("PartyUltmtNm"),    tx("Ustrd"),          tx("InitgPtyNm"), tx("PrtryTp"),
    tx("PrvtId"),      tx("AddtlNtryInf"),    tx("InstdAmt"),       tx("SrcCcy"),     tx("TrgtCcy"),
    tx("UnitCcy"),     tx("XchgRate"),        tx("PrtryAmtTp"),     tx("RmtInfRef"),  tx("AddtlRmtInf")};

// The whole number a count element begins with (blanks and line ends before it skipped); 0 when it
// begins with none or one too large to count.
std::int64_t leadingCount(const std::string& text) {
    texttool::NumberOptions options;
    options.skipLineEnds = true;
    const texttool::NumberAtStart n = texttool::numberAtStart(text, options);
    if (!n.found || !(std::fabs(n.value) < 9.0e18)) return 0;
    return static_cast<std::int64_t>(n.value);
}

// True when none of the eight bytes at p is beyond ASCII, nor an "&" when ampersands count.
bool plainWord(const unsigned char* p, bool ampersands) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    if (w & kHigh) return false;
    if (!ampersands) return true;
    const std::uint64_t x = w ^ (kOnes * 0x26);  // a zero byte where the byte is "&"
    return ((x - kOnes) & ~x & kHigh) == 0;
}

}  // namespace

// ------------------------------------------------------------------------------------------------

// Batches of finished rows and the thread that inserts them (readers/BatchPipe.h).
//
// A Transactions row travels packed: for each column with a value, one byte (the column number,
// plus 0x80 for a whole number), then the eight bytes of the number or a four-byte length and the
// text; one byte 0xFF ends the row. The thread unpacks it into a row record of its own, so that the
// reader's rows never pass between processor cores, only these few bytes.
class Camt053reader::RowPipe {
public:
    struct Batch {
        std::vector<char> tx;  // txCount packed rows
        std::size_t txCount = 0;
        std::vector<camtrow::BalRow> bal;
        std::size_t balCount = 0;
        std::size_t markedTx = kNone;  // row whose rowid the reader needs
        std::int64_t markedRowId = 0;

        bool empty() const { return txCount == 0 && balCount == 0; }
        void clear() {
            tx.clear();
            txCount = 0;
            balCount = 0;
            markedTx = kNone;
        }
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    RowPipe(Db& db, camtrow::TxWriter& txWriter, camtrow::BalWriter& balWriter)
        : db_(db),
          txWriter_(txWriter),
          balWriter_(balWriter),
          pipe_([this](Batch& b) { write(b); },
                [this](Batch& b) {
                    if (b.markedTx != kNone) markedRowId_ = b.markedRowId;
                }) {}
    RowPipe(const RowPipe&) = delete;
    RowPipe& operator=(const RowPipe&) = delete;

    Batch& filling() { return pipe_.filling(); }
    // Packs the row into the batch being filled; with sequenceFromId, a blank sequence number
    // (column seq) is packed as the value of column id.
    void pack(const camtrow::TxRow& row, bool sequenceFromId, int seq, int id) {
        Batch& batch = pipe_.filling();
        std::vector<char>& out = batch.tx;
        std::size_t size = 1;
        for (int c = 0; c < kTxColumns; ++c)
            if (row.has(c)) size += 5 + (row.isNumber(c) ? 8 : row.get(c).size());
        if (sequenceFromId) size += 5 + row.get(id).size();
        std::size_t at = out.size();
        out.resize(at + size);
        char* p = out.data() + at;
        auto text = [&p](int c, const std::string& v) {
            *p++ = static_cast<char>(c);
            const std::uint32_t n = static_cast<std::uint32_t>(v.size());
            std::memcpy(p, &n, 4);
            std::memcpy(p + 4, v.data(), v.size());
            p += 4 + v.size();
        };
        for (int c = 0; c < kTxColumns; ++c) {
            if (c == seq && sequenceFromId) {
                text(c, row.get(id));
            } else if (!row.has(c)) {
                continue;
            } else if (row.isNumber(c)) {
                *p++ = static_cast<char>(c | 0x80);
                const std::int64_t v = row.number(c);
                std::memcpy(p, &v, 8);
                p += 8;
            } else {
                text(c, row.get(c));
            }
        }
        *p++ = static_cast<char>(0xFF);
        out.resize(static_cast<std::size_t>(p - out.data()));
        ++batch.txCount;
    }
    camtrow::BalRow& nextBal() {
        Batch& b = pipe_.filling();
        if (b.balCount == b.bal.size()) b.bal.emplace_back();
        return b.bal[b.balCount++];
    }

    // Hands the batch being filled to the thread (when it holds rows) and takes an empty one, waiting
    // while the thread is two batches behind. False, with the message, once an insert has failed.
    bool handOver(std::string& message) { return pipe_.handOver(message); }
    // Waits until every batch handed over is written. The rowid of the last marked row, or 0.
    bool waitIdle(std::string& message, std::int64_t* markedRowId = nullptr) {
        const bool ok = pipe_.waitIdle(message);
        if (markedRowId) *markedRowId = pipe_.locked([this] { return markedRowId_; });
        return ok;
    }

private:
    void write(Batch& b) {
        const char* p = b.tx.data();
        for (std::size_t i = 0; i < b.txCount; ++i) {
            row_.clear();
            for (;;) {
                const auto c = static_cast<unsigned char>(*p++);
                if (c == 0xFF) break;
                if (c & 0x80) {
                    std::int64_t v;
                    std::memcpy(&v, p, 8);
                    p += 8;
                    row_.setNumber(c & 0x7F, v);
                } else {
                    std::uint32_t n;
                    std::memcpy(&n, p, 4);
                    row_.set(c, std::string_view(p + 4, n));
                    p += 4 + n;
                }
            }
            txWriter_.insert(row_);
            if (i == b.markedTx) b.markedRowId = db_.lastInsertRowId();
        }
        for (std::size_t i = 0; i < b.balCount; ++i) balWriter_.insert(b.bal[i]);
    }

    static constexpr int kTxColumns = static_cast<int>(CAMTMT940::kTransactionColumns.size());
    Db& db_;
    camtrow::TxWriter& txWriter_;
    camtrow::BalWriter& balWriter_;
    camtrow::TxRow row_;              // the thread's
    std::int64_t markedRowId_ = 0;    // under the pipe's lock
    readers::BatchPipe<Batch> pipe_;  // last: its thread stops before the members above go
};

Camt053reader::Camt053reader(Db& db, bool deleteSpecial)
    : db_(db),
      txWriter_(camtrow::transactionsWriter(db, nullptr)),  // rows are checked as they are handed over
      balWriter_(camtrow::balansenWriter(db)),
      pipe_(std::make_unique<RowPipe>(db, txWriter_, balWriter_)),
      deleteSpecial_(deleteSpecial) {
    open_.reserve(64);
    phases_.reserve(32);
    parser_ = XML_ParserCreate(nullptr);
    if (!parser_) throw std::bad_alloc();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &Camt053reader::onStart, &Camt053reader::onEnd);
    XML_SetCharacterDataHandler(parser_, &Camt053reader::onCharacters);
    XML_SetEntityDeclHandler(parser_, &Camt053reader::onEntityDecl);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
}

Camt053reader::~Camt053reader() {
    if (parser_) XML_ParserFree(parser_);
}

bool Camt053reader::feed(unsigned char* piece, std::size_t length, bool isFinal) {
    if (!encodingDecided_) {
        // Four bytes tell a UTF-16 byte-order mark from a UTF-32 one; a shorter start waits for more.
        if (!start_.empty() || (length < 4 && !isFinal)) {
            start_.append(reinterpret_cast<const char*>(piece), length);
            if (start_.size() < 4 && !isFinal) return true;
            piece = reinterpret_cast<unsigned char*>(start_.data());
            length = start_.size();
        }
        encodingDecided_ = true;
        const std::string_view head(reinterpret_cast<const char*>(piece), length);
        if (const texttool::Utf16Order order = texttool::utf16ByteOrderMark(head);
            order != texttool::Utf16Order::None) {
            utf16_.emplace(order);
            // The decoded text is UTF-8, whatever encoding the declaration names.
            XML_SetEncoding(parser_, "UTF-8");
            piece += 2;
            length -= 2;
        }
    }
    if (!utf16_) return feedText(piece, length, isFinal);
    decoded_.clear();
    utf16_->decode(std::string_view(reinterpret_cast<const char*>(piece), length), decoded_);
    if (isFinal) utf16_->finish(decoded_);
    return feedText(reinterpret_cast<unsigned char*>(decoded_.data()), decoded_.size(), isFinal);
}

bool Camt053reader::feedText(unsigned char* text, std::size_t length, bool isFinal) {
    mask(text, length);
    parsedText_ = std::string_view(reinterpret_cast<const char*>(text), length);
    parsedTextStart_ = fed_;
    const bool ok = parse(reinterpret_cast<const char*>(text), length, isFinal);
    compactDropLists();
    fed_ += static_cast<std::int64_t>(length);
    return ok;
}

void Camt053reader::mask(unsigned char* piece, std::size_t length) {
    for (std::size_t j = 0; j < length; ++j) {
        // Once a "?" has been seen, only "&" (when special characters are dropped) and bytes beyond
        // ASCII matter: runs of eight plain bytes are passed over at once.
        if (questionMark_) {
            while (j + 8 <= length && plainWord(piece + j, deleteSpecial_)) j += 8;
            if (j >= length) break;
        }
        const unsigned char b = piece[j];
        if (b == 0x3F) {
            questionMark_ = true;
        } else if (b == 0x26) {
            if (questionMark_ && deleteSpecial_) {
                iDROP.push_back(fed_ + static_cast<std::int64_t>(j));
                sDROP.emplace_back(" ");
                piece[j] = 0x20;
            }
        } else if (b >= 0x80 && questionMark_) {
            iDROP.push_back(fed_ + static_cast<std::int64_t>(j));
            sDROP.emplace_back(deleteSpecial_ ? std::string(" ") : std::string(1, static_cast<char>(b)));
            piece[j] = 0x20;
        }
    }
}

bool Camt053reader::parse(const char* data, std::size_t length, bool isFinal) {
    if (parseFailed_ || dbFailed_) return false;
    XML_Status st = XML_Parse(parser_, data, static_cast<int>(length), isFinal ? XML_TRUE : XML_FALSE);
    if (st == XML_STATUS_OK) {
        if (!isFinal) return true;
        // The document is complete: its last rows are written before the reader answers.
        std::string message;
        if (pipe_->handOver(message) && pipe_->waitIdle(message)) return true;
        dbFailed_ = true;
        dbMessage_ = message;
        return false;
    }
    if (dbFailed_) return false;
    parseFailed_ = true;
    XML_Error code = XML_GetErrorCode(parser_);
    errorCode_ = static_cast<int>(code);
    const XML_LChar* msg = XML_ErrorString(code);
    errorMessage_ = msg ? msg : "";
    if (entityDecl_) errorMessage_ += " (entity declarations are not accepted)";
    errorLine_ = static_cast<std::int64_t>(XML_GetCurrentLineNumber(parser_));
    errorColumn_ = static_cast<std::int64_t>(XML_GetCurrentColumnNumber(parser_));
    errorByteIndex_ = static_cast<std::int64_t>(XML_GetCurrentByteIndex(parser_));
    return false;
}

void Camt053reader::compactDropLists() {
    if (dropHead_ == 0) return;
    std::size_t n = std::min(dropHead_, iDROP.size());
    iDROP.erase(iDROP.begin(), iDROP.begin() + static_cast<std::ptrdiff_t>(n));
    sDROP.erase(sDROP.begin(), sDROP.begin() + static_cast<std::ptrdiff_t>(std::min(n, sDROP.size())));
    dropHead_ = 0;
}

void Camt053reader::fail(const std::string& message) {
    if (dbFailed_) return;
    dbFailed_ = true;
    dbMessage_ = message;
    XML_StopParser(parser_, XML_FALSE);
}

// ---------------------------------------------------------------- Expat callbacks

void Camt053reader::onStart(void* self, const char* name, const char** attributes) {
    auto* r = static_cast<Camt053reader*>(self);
    if (r->dbFailed_) return;
    try {
        r->startCcy_.clear();
        for (const char** a = attributes; a && a[0] && a[1]; a += 2)
            if (std::strcmp(a[0], "Ccy") == 0) r->startCcy_ = a[1];
        r->Event_StartElement(r->tagOf(name));
    } catch (const std::exception& e) {
        r->fail(e.what());
    } catch (...) {
        r->fail("unknown failure");
    }
}

void Camt053reader::onEnd(void* self, const char*) {
    auto* r = static_cast<Camt053reader*>(self);
    if (r->dbFailed_) return;
    try {
        // Expat ends elements in the order they started, so the element ending is the innermost open one.
        r->Event_EndElement(r->open_.empty() ? Tag{eOther} : r->open_.back());
    } catch (const std::exception& e) {
        r->fail(e.what());
    } catch (...) {
        r->fail("unknown failure");
    }
}

void Camt053reader::onCharacters(void* self, const char* text, int length) {
    auto* r = static_cast<Camt053reader*>(self);
    if (r->dbFailed_ || length <= 0) return;
    try {
        r->Event_Characters(text, static_cast<std::size_t>(length));
    } catch (const std::exception& e) {
        r->fail(e.what());
    } catch (...) {
        r->fail("unknown failure");
    }
}

void Camt053reader::onEntityDecl(void* self, const char*, int, const char*, int, const char*, const char*, const char*,
                                 const char*) {
    // Statements never declare entities; refusing them keeps entity expansion attacks out.
    auto* r = static_cast<Camt053reader*>(self);
    r->entityDecl_ = true;
    XML_StopParser(r->parser_, XML_FALSE);
}

// ---------------------------------------------------------------- helpers

Camt053reader::Tag Camt053reader::tagOf(const char* name) {
    if (!prefix_.empty()) {
        // The format's prefix: the local name counts. A name without a prefix is read as before; one
        // with another prefix matches no element of the format (no known name holds a ":").
        const std::size_t n = prefix_.size();
        if (std::strncmp(name, prefix_.data(), n) == 0 && name[n] == ':') return elementOf(name + n + 1);
    } else if (iXMLfase == kOutside) {
        // The document element names the prefix of the format, whatever it is.
        if (const char* colon = std::strchr(name, ':');
            colon && colon != name && std::strcmp(colon + 1, "Document") == 0) {
            prefix_.assign(name, static_cast<std::size_t>(colon - name));
            return eDocument;
        }
    }
    return elementOf(name);
}

void Camt053reader::enterPhase(std::int64_t phase) {
    phases_.push_back({open_.size(), iXMLfase});
    iXMLfase = phase;
}

void Camt053reader::collect(Tag name) {
    sDataIN.clear();
    if (!startCcy_.empty() || !collectCcy_.empty()) collectCcy_ = startCcy_;
    xmlTag_ = name;
    collecting_ = true;
    tagParent_ = parent();
    tagGrand_ = open_.size() >= 2 ? open_[open_.size() - 2] : Tag{eOther};
}

void Camt053reader::ResetDBtransaction() {
    // Most detail columns are empty already: only the others are set.
    for (int c : kDetailColumns)
        if (!DBtransaction.has(c) || DBtransaction.isNumber(c) || !DBtransaction.get(c).empty())
            DBtransaction.set(c, "");
}

// ---------------------------------------------------------------- element start

void Camt053reader::Event_StartElement(Tag name) {
    bData = true;
    std::int64_t& phase = iXMLfase;
    const Tag up = parent();

    switch (phase) {
        case kOutside:
            if (name == eDocument) enterPhase(kDocument);
            break;
        case kDocument:
            if (name == eBkToCstmrStmt || name == eBkToCstmrAcctRpt || name == eBkToCstmrDbtCdtNtfctn) {
                enterPhase(kMessage);
                sawMessage_ = true;
                DBtransaction.clear();
                DBbalans.clear();
                DBbalans.set(bal("StmtElctrncSeqNb"), "");
            }
            break;
        case kMessage:
            if (name == eGrpHdr) {
                CAMTMT940::sBANKstatus.set("TRAN");
                enterPhase(kGroupHeader);
            } else if (isStatementElement(name)) {
                enterPhase(kStatement);
                for (int c : kStatementColumns) DBtransaction.unset(c);
                stmtCcyOwn_ = false;
                DBbalans.unset(bal("StmtId"));
                DBbalans.unset(bal("StmtIBAN"));
                DBbalans.set(bal("StmtElctrncSeqNb"), "");
                startStatement();
            }
            break;
        case kGroupHeader:
        case kStatement:
            if (name == eNtry) {
                enterPhase(kEntry);
                startEntry();
            } else if (name == eAcct) {
                enterPhase(kAccount);
            } else if (name == eBal) {
                enterPhase(kBalance);
                DBbalans.unset(bal("Tp"));
                DBbalans.unset(bal("Amt"));
                DBbalans.unset(bal("CdtDbtInd"));
                DBbalans.unset(bal("Dt"));
                balAmount_.reset();
                balAmountSeen_ = false;
                balCcy_.clear();
                balWritten_.clear();
                balDate_.clear();
            } else if (name == eTxsSummry) {
                enterPhase(kTxSummary);
            } else {
                collect(name);
            }
            break;
        case kAccount:
            // Only the account's own other identification (Acct/Id/Othr) names the account; an owner's
            // organisation id does not.
            if (name == eOthr && up == eId && open_.size() >= 2 && open_[open_.size() - 2] == eAcct)
                enterPhase(kAccountOther);
            else
                collect(name);
            break;
        case kAccountOther: collect(name); break;
        case kEntry:
            if (name == eBookgDt || name == eValDt) {
                sDateType = name;
                enterPhase(kEntryDate);
            } else if (name == eBkTxCd) {
                enterPhase(kBankTxCode);
            } else if (name == eNtryDtls) {
                enterPhase(kEntryDetails);
                startBatchBlock();
            } else if (name == eChrgs) {
                enterPhase(kCharges);
                chargesOfDetail_ = false;
                charge_ = {};
                chargeRecords_ = 0;
                chargeTotal_.reset();
            } else {
                collect(name);
            }
            break;
        case kEntryDate: collect(name); break;
        case kBankTxCode:
            if (name == eDomn)
                enterPhase(kDomain);
            else if (name == ePrtry)
                enterPhase(kProprietaryCode);
            break;
        case kDomain:
            collect(name);
            if (name == eFmly) sDateType = eFmly;
            break;
        case kProprietaryCode: collect(name); break;
        case kEntryDetails:
            if (name == eTxDtls) {
                enterPhase(kTxDetails);
                bDetails = true;
                ResetDBtransaction();
                // A detail has the entry's side unless it names its own.
                if (entryIndicator_)
                    setTx(tx("CdtDbtInd"), *entryIndicator_);
                else
                    DBtransaction.unset(tx("CdtDbtInd"));
                detailAmt_.clear();
                detailAmtValue_.reset();
                txAmtValue_.reset();
                txAmt_.clear();
                detailAmtCcy_.clear();
                txAmtCcy_.clear();
            } else if (name == eBtch) {
                enterPhase(kBatch);
                block_.batch = true;
            }
            break;
        case kTxDetails:
            if (name == eChrgs) {
                enterPhase(kCharges);
                chargesOfDetail_ = true;
                charge_ = {};
                chargeRecords_ = 0;
                chargeTotal_.reset();
            } else if (name == eRefs || name == eAmtDtls)
                enterPhase(kRefsAmounts);
            else if (name == eRltdPties || name == eRltdAgts || name == eRmtInf)
                enterPhase(kPartiesRemittance);
            else
                collect(name);
            break;
        case kBatch: collect(name); break;
        case kCharges:
            if (name == eRcrd) charge_ = {};
            collect(name);
            break;
        case kRefsAmounts:
            if (name == ePrtryAmt) {
                enterPhase(kProprietaryAmount);
            } else if (name == eInstdAmt) {
                enterPhase(kInstructedAmount);
                collect(name);
            } else if (name == eCcyXchg) {
                enterPhase(kCurrencyExchange);
            } else {
                collect(name);
            }
            break;
        case kPartiesRemittance: {
            const std::string& ind = DBtransaction.get(tx("CdtDbtInd"));
            if (name == eCdtr) {
                if (ind == "DBIT") {
                    setTx(tx("PartyType"), "Cdtr");
                    setTx(tx("PartyAdress"), "");
                    enterPhase(kCounterparty);
                }
            } else if (name == eDbtr) {
                if (ind == "CRDT") {
                    setTx(tx("PartyType"), "Dbtr");
                    setTx(tx("PartyAdress"), "");
                    enterPhase(kCounterparty);
                }
            } else if (name == eCdtrAgt || name == eDbtrAgt) {
                // The agent of the chosen counterparty; without a chosen party the direction decides.
                std::string_view party = DBtransaction.get(tx("PartyType"));
                if (party.empty()) party = ind == "DBIT" ? "Cdtr" : ind == "CRDT" ? "Dbtr" : "";
                if ((name == eCdtrAgt && party == "Cdtr") || (name == eDbtrAgt && party == "Dbtr"))
                    enterPhase(kCounterparty);
            } else if (name == eCdtrAcct) {
                if (ind == "DBIT") enterPhase(kCounterpartyAccount);
            } else if (name == eDbtrAcct) {
                if (ind == "CRDT") enterPhase(kCounterpartyAccount);
            } else if (name == ePrtry && up == eRltdPties) {
                enterPhase(kProprietaryParty);
            } else if (name == eUltmtDbtr) {
                enterPhase(kUltimateDebtor);
            } else if (name == eInitgPty) {
                enterPhase(kInitiatingParty);
            } else {
                collect(name);
            }
            break;
        }
        case kCounterparty:
        case kUltimateDebtor:
            if (name == eFinInstnId)
                enterPhase(kAgentInstitution);
            else
                collect(name);
            break;
        case kCounterpartyAccount:
            if (name == eOthr && up == eId)
                enterPhase(kCounterpartyAccountOther);
            else
                collect(name);
            break;
        case kProprietaryParty:
            if (name == eOthr)
                enterPhase(kProprietaryPartyOther);
            else
                collect(name);
            break;
        case kTxSummary:
            if (name == eTtlNtries)
                enterPhase(kTotalEntries);
            else if (name == eTtlCdtNtries)
                enterPhase(kTotalCredit);
            else if (name == eTtlDbtNtries)
                enterPhase(kTotalDebit);
            else
                collect(name);
            break;
        default:  // 20, 22, 23, 24, 25, 131, 132, 133, 152, 154, 155
            collect(name);
            break;
    }
    open_.push_back(name);
}

void Camt053reader::startEntry() {
    CAMTMT940::iNTRYcount += 1;
    DBtransaction.setNumber(tx("NTRYcount"), CAMTMT940::iNTRYcount.load());
    DBtransaction.set(tx("FileName"), sFileName);
    bDetails = false;
    CAMTMT940::iBANKcurrent += 1;
    for (int c : kEntryColumns) DBtransaction.unset(c);
    ResetDBtransaction();
    for (int c : {tx("BtchPmtInfId"), tx("BtchNbOfTxs"), tx("BtchTtlAmt"), tx("BtchCdtDbtInd")})
        if (!DBtransaction.has(c) || DBtransaction.isNumber(c) || !DBtransaction.get(c).empty())
            DBtransaction.set(c, "");
    detailCount_ = 0;
    detailsWritten_ = 0;
    firstDetailRowId_ = 0;
    entryDetailAmount_ = false;
    entryAmtSeen_ = false;
    entryIndSeen_ = false;
    entryAmount_.reset();
    entryIndicator_.reset();
    entryStatus_.clear();
    entryAmountToFirst_ = false;
    detailNet_ = {};
    detailsWithoutAmount_ = 0;
    entryCcy_.clear();
    entryInfo_.clear();
    entryCharges_ = {};
    detailCharges_ = {};
    chargesRow_ = {};
    block_ = {};
    waitingBlock_.reset();
    blocksInEntry_ = 0;
    detailsInEntry_ = false;
    sDateType = eOther;
}

void Camt053reader::startBatchBlock() {
    // Every NtryDtls of an entry is a block of its own, with its own batch.
    block_ = {};
    ++blocksInEntry_;
}

void Camt053reader::endBatchBlock() {
    // A batch is compared with its details when its block ends. What depends on the whole entry
    // waits for its end: a block without details (the entry itself when it is its only block), and
    // the first block with details when none of them has an amount (they may share the entry's).
    const DetailBlock& b = block_;
    const bool firstWithDetails = b.details > 0 && !detailsInEntry_;
    if (b.details > 0) detailsInEntry_ = true;
    if (b.batch && (b.count || b.total)) {
        if (b.withAmount > 0)
            compareBatch(b, b.net);
        else if ((b.details == 0 && blocksInEntry_ == 1) || firstWithDetails)
            waitingBlock_ = b;
        else
            compareBatch(b, std::nullopt);
    }
    block_ = {};
}

void Camt053reader::compareBatch(const DetailBlock& b, const std::optional<texttool::ExactAmount>& net) {
    // The number of its details (when it has any), and what they add up to on the batch's side.
    if (!check_.begun()) return;
    const bool credit = b.side == "CRDT" || (b.side != "DBIT" && entryCredit());
    const std::string& ref = DBtransaction.get(tx("NtryRef"));
    const std::string name = !b.name.empty() ? b.name
                             : !ref.empty()  ? ref
                                             : std::to_string(CAMTMT940::iNTRYcount.load());
    check_.batch(name, b.details > 0 ? b.count : std::nullopt, b.details, net ? b.total : std::nullopt,
                 net ? (credit ? *net : -*net) : texttool::ExactAmount{});
}

void Camt053reader::startStatement() {
    check_.begin(sFileName, "", "");
    balAmount_.reset();
    netAmount_.reset();
    netIndicator_.clear();
    pending_ = {};
    information_ = {};
}

// ---------------------------------------------------------------- value checks

void Camt053reader::problem(TextId id, const char* fallback, const std::string& element, const std::string& value,
                            const std::string& extra, const std::string& extra2) {
    if (++problemCount_ > kMaxProblems) {
        ++problemsNotListed_;
        return;
    }
    const std::string line = std::to_string(XML_GetCurrentLineNumber(parser_));
    const std::string entry = std::to_string(CAMTMT940::iNTRYcount.load());
    problems_.push_back(tekst(id, fallback, {line, entry, value.substr(0, 40), element, extra, extra2}));
}

void Camt053reader::statementProblem(std::string text) {
    // Counted apart from the values of entries, so that many of those never hide a statement that
    // does not add up.
    if (++statementProblemCount_ > kMaxProblems) {
        ++problemsNotListed_;
        return;
    }
    problems_.push_back(std::move(text));
}

std::optional<texttool::Amount> Camt053reader::validAmount(const std::string& value, const std::string& element,
                                                           bool summarySum) {
    // The side of an amount is its CdtDbtInd: an amount is never negative (read as a number, "-10.00"
    // with DBIT would count as a credit). A "+" is valid for a decimal of the schema and changes nothing.
    texttool::AmountOptions options;
    options.minusAllowed = false;
    options.maxDigits = 18;
    options.maxDecimals = summarySum ? texttool::ExactAmount::kDecimals : 5;
    if (std::optional<texttool::Amount> amount = texttool::readAmount(value, options)) return amount;
    problem(TextId::Line1Entry2,
            "Regel %1, post %2: ongeldig bedrag, niet opgeslagen '%3' in %4 / line %1, entry %2: invalid amount, not "
            "stored '%3' in %4",
            element, value);
    return std::nullopt;
}

std::optional<double> Camt053reader::validRate(const std::string& value, const std::string& element) {
    // An exchange rate is no amount: a plain decimal number, with as many decimals as it has.
    if (const std::optional<double> rate = camtrow::plainAmount(value, true, false)) return rate;
    problem(TextId::Line1Entry2,
            "Regel %1, post %2: ongeldig bedrag, niet opgeslagen '%3' in %4 / line %1, entry %2: invalid amount, not "
            "stored '%3' in %4",
            element, value);
    return std::nullopt;
}

std::optional<std::int64_t> Camt053reader::summaryCount(const std::string& value, const char* element) {
    // A count of the summary: 1 to 15 digits, blanks around them allowed.
    const std::string v = trim(value);
    bool digits = !v.empty() && v.size() <= 15;
    for (char c : v) digits = digits && c >= '0' && c <= '9';
    if (digits) return std::stoll(v);
    problem(TextId::Line1Entry2_953,
            "Regel %1, post %2: ongeldig aantal, niet overgenomen '%3' in %4 / line %1, entry %2: invalid number, not "
            "taken '%3' in %4",
            element, value);
    return std::nullopt;
}

namespace {

// The date of an ISO date with a time zone ("2024-01-05+01:00", "2024-01-05Z"): the zone says where
// the day lies, not which day it is. Empty when the text is no such date.
std::string_view dateOfZonedDate(std::string_view v) {
    if (v.size() <= 10) return {};
    const std::string_view zone = v.substr(10);
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const bool offset = zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digit(zone[1]) && digit(zone[2]) &&
                        zone[3] == ':' && digit(zone[4]) && digit(zone[5]) &&
                        (zone[1] - '0') * 10 + (zone[2] - '0') <= 14 && (zone[4] - '0') * 10 + (zone[5] - '0') <= 59;
    if (zone != "Z" && !offset) return {};
    return v.substr(0, 10);
}

}  // namespace

std::string Camt053reader::checkedDate(const std::string& value, const std::string& element) {
    if (camtrow::isCalendarDate(value)) return value;
    const std::string_view date = dateOfZonedDate(value);
    if (!date.empty() && camtrow::isCalendarDate(date)) return std::string(date);
    problem(TextId::Line1Entry2_459,
            "Regel %1, post %2: ongeldige datum, opgeslagen zoals geschreven '%3' in %4 / line %1, entry %2: "
            "invalid date, stored as written '%3' in %4",
            element, value);
    return value;
}

void Camt053reader::checkCurrency(const std::string& value, const char* element) {
    // An amount is stored as one of the statement's currency: one in another currency is said so.
    const std::string& statement = DBtransaction.get(tx("StmtCcy"));
    if (collectCcy_.empty() || statement.empty() || textEquals(collectCcy_, statement)) return;
    problem(TextId::Line1Entry2_951,
            "Regel %1, post %2: bedrag '%3' in %4 staat in %5, het afschrift in %6; het is zonder omrekening "
            "opgeslagen / line %1, entry %2: amount '%3' in %4 is in %5 but the statement is in %6; it was stored "
            "without conversion",
            element, value, collectCcy_, statement);
}

// "CRDT" or "DBIT"; the same letters in another case are read as meant, anything else is reported
// and kept as written (never counted as the other side in silence).
std::string Camt053reader::checkedIndicator(const std::string& value, const std::string& element) {
    if (value == "CRDT" || value == "DBIT") return value;
    const std::string trimmed = trim(value);
    const char* const upper = textEquals(trimmed, "CRDT") ? "CRDT" : textEquals(trimmed, "DBIT") ? "DBIT" : nullptr;
    if (upper) {
        problem(TextId::Line1Entry2_460,
                "Regel %1, post %2: aanduiding gelezen als %5: '%3' in %4 / line %1, entry %2: indicator read as %5: "
                "'%3' in %4",
                element, value, upper);
        return upper;
    }
    problem(TextId::Line1Entry2_461,
            "Regel %1, post %2: onbekende credit/debet-aanduiding '%3' in %4 / line %1, entry %2: unknown credit/debit "
            "indicator '%3' in %4",
            element, value);
    return value;
}

// ---------------------------------------------------------------- character data

void Camt053reader::Event_Characters(const char* text, std::size_t length) {
    if (!bData) return;
    // Text outside an element being collected is never read: it is not kept, but the masked bytes
    // it holds are passed all the same, so that the lists stay short.
    const bool keep = collecting_;
    if (dropHead_ < iDROP.size()) {
        const std::int64_t s = static_cast<std::int64_t>(XML_GetCurrentByteIndex(parser_));
        const std::int64_t end = s + static_cast<std::int64_t>(length);
        if (iDROP[dropHead_] < end) {
            std::string t;
            if (keep) t.assign(text, length);
            while (dropHead_ < iDROP.size() && iDROP[dropHead_] < end) {
                std::int64_t k = iDROP[dropHead_] - s;
                // A masked byte in markup or in text that was not collected lies before this text: it is
                // consumed without adding anything.
                if (keep && k >= 0 && dropHead_ < sDROP.size())
                    t.replace(static_cast<std::size_t>(k), 1, sDROP[dropHead_]);
                ++dropHead_;
            }
            sDataIN += t;
            return;
        }
    }
    if (keep) sDataIN.append(text, length);
}

// ---------------------------------------------------------------- element end

void Camt053reader::Event_EndElement(Tag name) {
    bData = false;
    if (!open_.empty()) open_.pop_back();
    const std::size_t depth = open_.size();
    const std::int64_t phase = iXMLfase;

    if (collecting_) storeValue();

    const bool leaving = !phases_.empty() && phases_.back().depth == depth;
    if (leaving) {
        if (phase == kEntry && name == eNtry)
            endEntry();
        else if (phase == kTxDetails && name == eTxDtls)
            endDetail();
        else if (phase == kBalance && name == eBal)
            endBalance();
        else if (phase == kCharges && name == eChrgs)
            endCharges();
        else if (phase == kEntryDetails && name == eNtryDtls)
            endBatchBlock();
        else if (phase == kStatement && isStatementElement(name))
            endStatement();
    }
    if (phase == kDomain && name == eFmly) sDateType = eOther;
    if (phase == kCharges && name == eRcrd) endChargeRecord();

    if (leaving) {
        iXMLfase = phases_.back().previous;
        phases_.pop_back();
    }
    sDataIN.clear();
}

void Camt053reader::storeValue() {
    const std::int64_t phase = iXMLfase;
    const Tag tag = xmlTag_;
    const Tag p = tagParent_;
    // Read in place (the collected text keeps its storage for the next element); only a text that is
    // no valid UTF-8 is copied, to be repaired (its bytes read as Latin-1).
    const bool repair = !texttool::isValidUtf8(sDataIN);
    std::string repaired;
    if (repair) repaired = texttool::repairUtf8(sDataIN);
    const std::string& value = repair ? repaired : sDataIN;
    bool stored = true;

    auto both = [&](int txColumn, int balColumn) {
        DBtransaction.set(txColumn, value);
        DBbalans.set(balColumn, value);
    };

    switch (phase) {
        case kGroupHeader:
            if (tag == eMsgId)
                setTx(tx("MsgId"), value);
            else if (tag == eCreDtTm)
                setTx(tx("CreDtTm"), value);
            else if (tag == eNm)
                setTx(tx("Nm"), value);
            else
                stored = false;
            break;
        case kStatement:
            if (tag == eId && isStatementElement(p))
                both(tx("StmtId"), bal("StmtId"));
            else if (tag == eElctrncSeqNb && isStatementElement(p))
                both(tx("StmtElctrncSeqNb"), bal("StmtElctrncSeqNb"));
            else if (tag == eCreDtTm && isStatementElement(p))
                setTx(tx("StmtCreDtTm"), value);
            else if (tag == eCcy) {
                setTx(tx("StmtCcy"), rowcheck::currencyCode(value));
                stmtCcyOwn_ = true;
            } else if (tag == eBIC)
                setTx(tx("StmtBIC"), value);
            else
                stored = false;
            break;
        case kAccount:
            if (tag == eIBAN) {
                both(tx("StmtIBAN"), bal("StmtIBAN"));
                camtrow::addAccount(value);
            } else if (tag == eCcy) {
                setTx(tx("StmtCcy"), rowcheck::currencyCode(value));
                stmtCcyOwn_ = true;
            } else {
                stored = false;
            }
            break;
        case kAccountOther:
            if (tag == eId) {
                both(tx("StmtIBAN"), bal("StmtIBAN"));
                camtrow::addAccount(value);
            } else {
                stored = false;
            }
            break;
        case kEntry:
            if (tag == eNtryRef) {
                setTx(tx("NtryRef"), value);
            } else if (tag == eAmt && p == eNtry) {
                if (entryAmtSeen_) {
                    secondValue(value, "Ntry/Amt");
                } else {
                    entryAmtSeen_ = true;
                    const std::optional<texttool::Amount> amount = validAmount(value, "Ntry/Amt");
                    if (amount) {
                        entryAmount_ = amount->exact;
                        setTx(tx("Amt"), value);
                    } else {
                        DBtransaction.unset(tx("Amt"));
                    }
                    entryCcy_ = collectCcy_;
                    statementCurrencyFrom(collectCcy_);
                    checkCurrency(value, "Ntry/Amt");
                }
            } else if (tag == eCdtDbtInd && p == eNtry) {
                if (entryIndSeen_) {
                    secondValue(value, "Ntry/CdtDbtInd");
                } else {
                    entryIndSeen_ = true;
                    entryIndicator_ = checkedIndicator(value, "Ntry/CdtDbtInd");
                    setTx(tx("CdtDbtInd"), *entryIndicator_);
                }
            } else if ((tag == eSts && p == eNtry) || (tag == eCd && p == eSts)) {
                // The status as text (up to version 7) or as its code (from version 8 on).
                entryStatus_ = trim(value);
            } else if (tag == eAddtlNtryInf) {
                entryInfo_ = value;
                if (!bDetails) {
                    setTx(tx("AddtlNtryInf"), value);
                } else {
                    for (std::size_t k = 0; k < detailCount_; ++k) details_[k].set(tx("AddtlNtryInf"), value);
                    if (detailsWritten_ > 0) {
                        waitForRows();
                        Statement st =
                            db_.prepare("UPDATE Transactions SET AddtlNtryInf = ? WHERE rowid >= ? AND rowid <= ?");
                        st.bind(1, value).bind(2, firstDetailRowId_).bind(3, firstDetailRowId_ + detailsWritten_ - 1);
                        st.run();
                    }
                }
            } else {
                stored = false;
            }
            break;
        case kEntryDate:
            if ((tag == eDt || tag == eDtTm) && (sDateType == eBookgDt || sDateType == eValDt)) {
                const std::string d = checkedDate(tag == eDt ? value : value.substr(0, 10),
                                                  elementName(sDateType) + "/" + elementName(tag));
                setTx(sDateType == eBookgDt ? tx("BookgDt") : tx("ValDt"), d);
            } else
                stored = false;
            break;
        case kDomain:
            if (tag == eCd)
                setTx(sDateType == eFmly ? tx("FmlyCd") : tx("DomnCd"), value);
            else if (tag == eSubFmlyCd)
                setTx(tx("SubFmlyCd"), value);
            else
                stored = false;
            break;
        case kProprietaryCode:
            if (tag == eCd)
                setTx(tx("PrtryCd"), value);
            else if (tag == eIssr)
                setTx(tx("PrtryIssr"), value);
            else
                stored = false;
            break;
        case kTxDetails:
            if (tag == eAddtlTxInf)
                setTx(tx("Ustrd"), value);
            else if (tag == eAmt && p == eTxDtls) {
                const std::optional<texttool::Amount> amount = validAmount(value, "TxDtls/Amt");
                detailAmtValue_.reset();
                if (amount) detailAmtValue_ = amount->exact;
                detailAmt_ = amount ? value : "";
                detailAmtCcy_ = collectCcy_;
            } else if (tag == eCdtDbtInd && p == eTxDtls) {
                // The detail's own side: its row keeps it.
                setTx(tx("CdtDbtInd"), checkedIndicator(value, "TxDtls/CdtDbtInd"));
            } else
                stored = false;
            break;
        case kBatch:
            if (tag == ePmtInfId)
                setTx(tx("BtchPmtInfId"), value);
            else if (tag == eNbOfTxs) {
                setTx(tx("BtchNbOfTxs"), value);
                block_.count = summaryCount(value, "Btch/NbOfTxs");
            } else if (tag == eTtlAmt) {
                const std::optional<texttool::Amount> total = validAmount(value, "Btch/TtlAmt");
                setTx(tx("BtchTtlAmt"), total ? value : "");
                if (total) block_.total = total->exact;
            } else if (tag == eCdtDbtInd) {
                const std::string side = checkedIndicator(value, "Btch/CdtDbtInd");
                setTx(tx("BtchCdtDbtInd"), side);
                block_.side = side;
            } else
                stored = false;
            if (tag == ePmtInfId) block_.name = trim(value);
            break;
        case kCharges:
            if (tag == eAmt && (p == eRcrd || p == eChrgs)) {
                charge_.amount.reset();
                if (const auto amount = validAmount(value, elementName(p) + "/Amt")) charge_.amount = amount->exact;
            } else if (tag == eCdtDbtInd && (p == eRcrd || p == eChrgs)) {
                charge_.credit = checkedIndicator(value, elementName(p) + "/CdtDbtInd") == "CRDT";
            } else if (tag == eChrgInclInd && p == eRcrd) {
                // An xs:boolean; anything else says nothing.
                const std::string v = trim(value);
                if (v == "true" || v == "1")
                    charge_.included = true;
                else if (v == "false" || v == "0")
                    charge_.included = false;
            } else if (tag == eTtlChrgsAndTaxAmt && p == eChrgs) {
                chargeTotal_.reset();
                if (const auto total = validAmount(value, "Chrgs/TtlChrgsAndTaxAmt")) chargeTotal_ = total->exact;
            } else {
                stored = false;
            }
            break;
        case kRefsAmounts:
            if (tag == eMsgId)
                setTx(tx("RefsMsgId"), value);
            else if (tag == eAcctSvcrRef)
                setTx(tx("RefsAcctSvcrRef"), value);
            else if (tag == eEndToEndId)
                setTx(tx("RefsEndToEndId"), value);
            else if (tag == eMndtId)
                setTx(tx("RefsMndtId"), value);
            else if (tag == eAmt && p == eTxAmt) {
                const std::optional<texttool::Amount> amount = validAmount(value, "TxAmt/Amt");
                txAmtValue_.reset();
                if (amount) txAmtValue_ = amount->exact;
                txAmt_ = amount ? value : "";
                txAmtCcy_ = collectCcy_;
            } else
                stored = false;
            break;
        case kProprietaryAmount:
            if (tag == eTp)
                setTx(tx("PrtryAmtTp"), value);
            else
                stored = false;
            break;
        case kInstructedAmount:
            // The instructed amount is what the payer ordered, possibly in another currency; it
            // never stands in for the booked amount. Its currency goes to the source currency
            // unless an exchange block names one.
            if (tag == eAmt || tag == eInstdAmt) {
                setTx(tx("InstdAmt"), validAmount(value, "InstdAmt") ? value : "");
                if (!collectCcy_.empty() && DBtransaction.blank(tx("SrcCcy"))) setTx(tx("SrcCcy"), collectCcy_);
            } else {
                stored = false;
            }
            break;
        case kCurrencyExchange:
            if (tag == eSrcCcy)
                setTx(tx("SrcCcy"), value);
            else if (tag == eTrgtCcy)
                setTx(tx("TrgtCcy"), value);
            else if (tag == eUnitCcy)
                setTx(tx("UnitCcy"), value);
            else if (tag == eXchgRate)
                setTx(tx("XchgRate"), validRate(value, "XchgRate") ? value : "");
            else
                stored = false;
            break;
        case kPartiesRemittance:
            if (tag == eUstrd) {
                // Several unstructured texts of one transaction are kept together.
                const std::string& before = DBtransaction.get(tx("Ustrd"));
                setTx(tx("Ustrd"), before.empty() ? value : before + " " + value);
            } else if (tag == eRef) {
                setTx(tx("RmtInfRef"), value);
            } else if (tag == eAddtlRmtInf) {
                setTx(tx("AddtlRmtInf"), value);
            } else {
                stored = false;
            }
            break;
        case kCounterparty:
            if (tag == eNm && isPartyElement(p)) {
                setTx(tx("PartyNm"), value);
            } else if (tag == eCtry && p == ePstlAdr && isPartyElement(tagGrand_)) {
                setTx(tx("PartyCtry"), value);
            } else if (tag == eAdrLine && p == ePstlAdr && isPartyElement(tagGrand_)) {
                const std::string& before = DBtransaction.get(tx("PartyAdress"));
                setTx(tx("PartyAdress"), before.empty() ? value : before + "|" + value);
            } else if (tag == eIBAN) {
                setTx(tx("PartyIBAN"), value);
            } else if (isBicElement(tag)) {
                setTx(tx("PartyBIC"), value);
            } else {
                stored = false;
            }
            break;
        case kCounterpartyAccount:
            if (tag == eIBAN)
                setTx(tx("PartyIBAN"), value);
            else
                stored = false;
            break;
        case kCounterpartyAccountOther:
            if (tag == eId)
                setTx(tx("PartyIBAN"), value);
            else
                stored = false;
            break;
        case kProprietaryParty:
            if (tag == eTp)
                setTx(tx("PrtryTp"), value);
            else
                stored = false;
            break;
        case kProprietaryPartyOther:
            if (tag == eId)
                setTx(tx("PrvtId"), value);
            else
                stored = false;
            break;
        case kAgentInstitution:
            if (isBicElement(tag)) {
                setTx(tx("PartyBIC"), value);
            } else if (tag == eNm) {
                // The agent's name stands in for a BIC only when there is none.
                if (DBtransaction.blank(tx("PartyBIC"))) setTx(tx("PartyBIC"), value);
            } else {
                stored = false;
            }
            break;
        case kUltimateDebtor:
            if (tag == eNm)
                setTx(tx("PartyUltmtNm"), value);
            else
                stored = false;
            break;
        case kInitiatingParty:
            if (tag == eNm)
                setTx(tx("InitgPtyNm"), value);
            else
                stored = false;
            break;
        case kBalance:
            if (tag == eCd && p == eCdOrPrtry)
                DBbalans.set(bal("Tp"), value);
            else if (tag == eAmt && p == eBal) {
                const std::optional<texttool::Amount> amount = validAmount(value, "Bal/Amt");
                balAmountSeen_ = true;
                balCcy_ = collectCcy_;
                balWritten_ = value;
                balAmount_.reset();
                if (amount) {
                    balAmount_ = amount->exact;
                    DBbalans.set(bal("Amt"), value);
                } else {
                    DBbalans.unset(bal("Amt"));
                }
                statementCurrencyFrom(collectCcy_);
            } else if (tag == eCdtDbtInd && p == eBal) {
                DBbalans.set(bal("CdtDbtInd"), checkedIndicator(value, "Bal/CdtDbtInd"));
            } else if (tag == eDt && p == eDt && tagGrand_ == eBal) {
                DBbalans.set(bal("Dt"), checkedDate(value, "Bal/Dt"));
                balDate_ = value;
            } else if (tag == eDtTm && p == eDt && tagGrand_ == eBal) {
                balDate_ = value;  // where an interim balance stands
            } else
                stored = false;
            break;
        case kTotalEntries:
            if (tag == eNbOfNtries) {
                CAMTMT940::iBANKtotal += leadingCount(value);
                if (p == eTtlNtries)
                    if (const auto n = summaryCount(value, "TtlNtries/NbOfNtries")) check_.expectEntryCount(*n);
            } else if (tag == eSum && p == eTtlNtries) {
                if (const auto sum = validAmount(value, "TtlNtries/Sum", true)) check_.expectEntrySum(sum->exact);
            } else if ((tag == eTtlNetNtryAmt && p == eTtlNtries) || (tag == eAmt && p == eTtlNetNtry)) {
                // Up to version 3 TtlNetNtryAmt and CdtDbtInd, later TtlNetNtry/Amt and CdtDbtInd.
                netAmount_.reset();
                if (const auto net = validAmount(value, elementName(p) + "/" + elementName(tag), true))
                    netAmount_ = net->exact;
            } else if (tag == eCdtDbtInd && (p == eTtlNtries || p == eTtlNetNtry)) {
                netIndicator_ = checkedIndicator(value, elementName(p) + "/CdtDbtInd");
            } else {
                stored = false;
            }
            break;
        case kTotalCredit:
        case kTotalDebit: {
            const stmtcheck::Side side = phase == kTotalCredit ? stmtcheck::Side::Credit : stmtcheck::Side::Debit;
            const Tag own = phase == kTotalCredit ? eTtlCdtNtries : eTtlDbtNtries;
            if (tag == eNbOfNtries && p == own) {
                if (const auto n = summaryCount(
                        value, phase == kTotalCredit ? "TtlCdtNtries/NbOfNtries" : "TtlDbtNtries/NbOfNtries"))
                    check_.expectCount(side, *n);
            } else if (tag == eSum && p == own) {
                if (const auto sum = validAmount(value, elementName(own) + "/Sum", true))
                    check_.expectSum(side, sum->exact);
            } else {
                stored = false;
            }
            break;
        }
        default: stored = false; break;
    }
    if (stored) collecting_ = false;
}

// ---------------------------------------------------------------- row writing

// Rows handed over per batch; a batch is handed over when an entry ends.
constexpr std::size_t kBatchRows = 256;

void Camt053reader::queueTransaction(const camtrow::TxRow& row) {
    // A statement without its own sequence number uses its id, for its own rows only.
    const int seq = tx("StmtElctrncSeqNb");
    const int id = tx("StmtId");
    // The one place a row is stored: the row check first. An entry that is not booked (yet) need not
    // have a booking date.
    if (!rowCheck_) rowCheck_.emplace(rowcheck::Format::Camt, sFileName);
    const bool booked = !textEquals(entryStatus_, "PDNG") && !textEquals(entryStatus_, "INFO");
    camtrow::checkRow(*rowCheck_, row, row.blank(seq) ? row.get(id) : row.get(seq),
                      booked ? rowcheck::Fields{0} : rowcheck::Fields{rowcheck::kBookingDate});
    pipe_->pack(row, row.blank(seq) && row.has(id), seq, id);
    CAMTMT940::iDETAILcount += 1;
}

void Camt053reader::handOver(bool always) {
    if (!always && pipe_->filling().txCount < kBatchRows) return;
    std::string message;
    if (!pipe_->handOver(message)) fail(message);
}

void Camt053reader::waitForRows() {
    // Only with every handed-over row written may the reader use the connection itself.
    std::string message;
    if (!pipe_->waitIdle(message)) throw std::runtime_error(message);
}

void Camt053reader::statementCurrencyFrom(const std::string& ccy) {
    // A statement that does not name its currency (Acct/Ccy) has the currency of its first balance
    // or entry amount; without it the rows would carry no currency at all.
    if (stmtCcyOwn_ || ccy.empty() || !DBtransaction.blank(tx("StmtCcy"))) return;
    setTx(tx("StmtCcy"), rowcheck::currencyCode(ccy));
}

void Camt053reader::secondValue(const std::string& value, const char* element) {
    problem(TextId::Line1Entry2_539,
            "Regel %1, post %2: een tweede %4 '%3' in de post is niet overgenomen; de eerste is bewaard / line %1, "
            "entry %2: a second %4 '%3' in the entry was not taken; the first is kept",
            element, value);
}

void Camt053reader::checkEntry() {
    for (const auto& [seen, element] : {std::pair{entryAmtSeen_, "Amt"}, std::pair{entryIndSeen_, "CdtDbtInd"}})
        if (!seen)
            problem(TextId::Line1Entry2_538,
                    "Regel %1, post %2: de post heeft geen %4 en is zonder %4 opgeslagen / line %1, entry %2: the "
                    "entry has no %4 and was stored without it",
                    element, "");
    // Details with amounts of their own stand as written, each on its own side, so the totals follow
    // them: say so when they do not add up to the amount booked (a debit entry of 80.00 made of a
    // debit of 100.00 and a credit of 20.00 does).
    if (!bDetails || !entryDetailAmount_ || !entryAmount_) return;
    const texttool::ExactAmount booked = entryCredit() ? *entryAmount_ : -*entryAmount_;
    if (detailNet_ == booked) return;
    // The entry amount holds the charges it includes: those of the entry, or else those of its
    // details; a charge that does not say whether it is included may be either. When they make up
    // the difference, they get a row of their own.
    for (const ChargeTotals* charges : {&entryCharges_, &detailCharges_}) {
        if (!charges->any) continue;
        for (const texttool::ExactAmount included : {charges->included, charges->included + charges->unstated}) {
            if (included.isZero() || !(detailNet_ + included == booked)) continue;
            chargesRow_ = included;
            detailNet_ += included;
            return;
        }
    }
    const texttool::ExactAmount onEntrySide = entryCredit() ? detailNet_ : -detailNet_;
    char sum[64];
    const double rounded = std::round(onEntrySide.toDouble() * 100000.0) / 100000.0;
    const auto end = std::to_chars(sum, sum + sizeof sum, rounded);
    if (!entryCharges_.any && !detailCharges_.any) {
        problem(TextId::Line1Entry2_540,
                "Regel %1, post %2: de details tellen op tot %3, het bedrag van de post is %4 (%5 details zonder "
                "bedrag); de totalen volgen de details / line %1, entry %2: the details add up to %3 but the entry "
                "amount is %4 (%5 details without an amount); the totals follow the details",
                DBtransaction.get(tx("Amt")), std::string(sum, end.ptr), std::to_string(detailsWithoutAmount_));
        return;
    }
    const ChargeTotals& charges = entryCharges_.any ? entryCharges_ : detailCharges_;
    const texttool::ExactAmount all = charges.included + charges.unstated;
    problem(TextId::Line1Entry2_1241,
            "Regel %1, post %2: de details tellen op tot %3 en de kosten van de post tot %6, het bedrag van de post "
            "is %4 (%5 details zonder bedrag); de totalen volgen de details",
            DBtransaction.get(tx("Amt")), std::string(sum, end.ptr), std::to_string(detailsWithoutAmount_),
            (entryCredit() ? all : -all).text());
}

void Camt053reader::endChargeRecord() {
    // One charge, signed: a debit unless it says credit; kept apart by whether the entry amount
    // includes it.
    if (!charge_.amount) return;
    ChargeTotals& totals = chargesOfDetail_ ? detailCharges_ : entryCharges_;
    const texttool::ExactAmount amount = charge_.credit ? *charge_.amount : -*charge_.amount;
    if (!charge_.included)
        totals.unstated += amount;
    else if (*charge_.included)
        totals.included += amount;
    totals.any = true;
    ++chargeRecords_;
    charge_ = {};
}

void Camt053reader::endCharges() {
    // Version 2 gives each charge as a Chrgs of its own, its Amt directly inside; later versions give
    // records (Rcrd). Without any amount of a charge, the total of the charges and taxes stands for
    // them (a debit, included or not: the file does not say).
    endChargeRecord();
    if (chargeRecords_ == 0 && chargeTotal_) {
        ChargeTotals& totals = chargesOfDetail_ ? detailCharges_ : entryCharges_;
        totals.unstated -= *chargeTotal_;
        totals.any = true;
    }
    chargeTotal_.reset();
    chargeRecords_ = 0;
}

void Camt053reader::queueChargesRow() {
    // The charges inside the entry amount, as one more detail row of the entry: its columns, the
    // charges' amount and side, and "Chrgs" as the type of that amount; no batch holds it.
    camtrow::TxRow row = DBtransaction;
    for (int c : kDetailColumns) row.set(c, "");
    for (int c : {tx("BtchPmtInfId"), tx("BtchNbOfTxs"), tx("BtchTtlAmt"), tx("BtchCdtDbtInd")}) row.set(c, "");
    row.set(tx("Details"), "true");
    row.set(tx("AmtDtlsAmt"), chargesRow_.abs().text());
    row.set(tx("CdtDbtInd"), chargesRow_.negative() ? "DBIT" : "CRDT");
    row.set(tx("PrtryAmtTp"), "Chrgs");
    row.set(tx("AddtlNtryInf"), entryInfo_);
    queueTransaction(row);
}

void Camt053reader::batchesToCheck() {
    // The block that waited for the entry's end: a batch without details is the entry itself when it
    // is the entry's only block; details that share the entry amount hold it in their first row.
    if (!waitingBlock_) return;
    const DetailBlock& b = *waitingBlock_;
    std::optional<texttool::ExactAmount> net;
    if (entryAmount_ && (b.details == 0 ? blocksInEntry_ == 1 : entryAmountToFirst_))
        net = entryCredit() ? *entryAmount_ : -*entryAmount_;
    compareBatch(b, net);
    waitingBlock_.reset();
}

void Camt053reader::endEntry() {
    checkEntry();
    if (!bDetails) {
        DBtransaction.set(tx("Details"), "false");
        queueTransaction(DBtransaction);
    } else {
        flushDetails(true);
        if (!chargesRow_.isZero()) queueChargesRow();
    }
    entryToCheck();
    batchesToCheck();
    handOver(false);
}

void Camt053reader::entryToCheck() {
    // What the entry's rows add up to: its own amount, or (with details) what the details carry.
    if (!check_.begun()) return;
    std::optional<texttool::ExactAmount> net;
    if (entryAmount_ && (!bDetails || entryAmountToFirst_))
        net = entryCredit() ? *entryAmount_ : -*entryAmount_;
    else if (bDetails && entryDetailAmount_)
        net = detailNet_;
    const bool credit = net && !net->isZero() ? !net->negative() : entryCredit();
    const stmtcheck::Side side = credit ? stmtcheck::Side::Credit : stmtcheck::Side::Debit;
    Unbooked* unbooked = textEquals(entryStatus_, "PDNG")   ? &pending_
                         : textEquals(entryStatus_, "INFO") ? &information_
                                                            : nullptr;
    if (!unbooked) {
        check_.stored(side, net);
        check_.bookedOn(DBtransaction.get(tx("BookgDt")));
        return;
    }
    // Not booked: beside the booked entries, outside the booked balances.
    check_.storedOutsideBalance(side, net);
    ++unbooked->count;
    if (net) unbooked->net += *net;
}

void Camt053reader::endStatement() {
    const std::string& account = DBtransaction.get(tx("StmtIBAN"));
    const std::string& sequence = DBtransaction.get(tx("StmtElctrncSeqNb"));
    const std::string& statement = sequence.empty() ? DBtransaction.get(tx("StmtId")) : sequence;
    for (const auto& [status, unbooked] : {std::pair{"PDNG", &pending_}, std::pair{"INFO", &information_}}) {
        if (unbooked->count == 0) continue;
        const texttool::ExactAmount& n = unbooked->net;
        statementProblem(tekst(TextId::EntriesNotBookedStatement,
                               "Afschrift %2 van rekening %3 in bestand %1: %4 posten met status %5 (samen %6) zijn "
                               "naast de geboekte posten opgeslagen; de saldi van het afschrift tellen ze niet mee.",
                               {sFileName, statement.empty() ? "-" : statement, account.empty() ? "-" : account,
                                std::to_string(unbooked->count), status, n.negative() ? n.text() : "+" + n.text()}));
    }
    check_.setAccount(account);
    check_.setStatement(statement);
    if (netAmount_ && (netIndicator_ == "CRDT" || netIndicator_ == "DBIT"))
        check_.expectNetSum(netIndicator_ == "CRDT" ? *netAmount_ : -*netAmount_);
    for (std::string& warning : check_.finish()) statementProblem(std::move(warning));
}

void Camt053reader::endDetail() {
    // The detail rows are kept in place from entry to entry: copying the pending row into one keeps
    // the storage of its texts.
    if (detailCount_ == details_.size()) details_.emplace_back();
    camtrow::TxRow& row = details_[detailCount_++];
    row = DBtransaction;
    row.set(tx("Details"), "true");
    // The amount the row carries: the transaction amount, else the detail's own, whichever is in the
    // entry's currency. One in another currency is what the entry amount was converted from or to:
    // it is no part of the amount booked, and is kept as the instructed amount when there is none.
    const auto entryCurrency = [&](const std::string& ccy) {
        return ccy.empty() || entryCcy_.empty() || textEquals(ccy, entryCcy_);
    };
    const std::string* text = nullptr;
    const std::optional<texttool::ExactAmount>* amount = nullptr;
    if (!txAmt_.empty() && entryCurrency(txAmtCcy_)) {
        text = &txAmt_;
        amount = &txAmtValue_;
    } else if (!detailAmt_.empty() && entryCurrency(detailAmtCcy_)) {
        text = &detailAmt_;
        amount = &detailAmtValue_;
    } else if (const std::string& foreign = !txAmt_.empty() ? txAmt_ : detailAmt_;
               !foreign.empty() && row.blank(tx("InstdAmt"))) {
        row.set(tx("InstdAmt"), foreign);
        if (row.blank(tx("SrcCcy"))) row.set(tx("SrcCcy"), !txAmt_.empty() ? txAmtCcy_ : detailAmtCcy_);
    }
    ++block_.details;
    if (text) {
        row.set(tx("AmtDtlsAmt"), *text);
        entryDetailAmount_ = true;
        const texttool::ExactAmount signedAmount = row.get(tx("CdtDbtInd")) == "CRDT" ? **amount : -**amount;
        detailNet_ += signedAmount;
        ++block_.withAmount;
        block_.net += signedAmount;
    } else {
        row.set(tx("AmtDtlsAmt"), "");
        ++detailsWithoutAmount_;
    }
    if (detailCount_ >= kMaxBufferedDetails) flushDetails(false);
}

void Camt053reader::flushDetails(bool entryEnds) {
    // The amounts of an entry's rows add up to the entry. When no detail carries an amount of its
    // own (a lone detail, or a batch whose details name no amounts), the first detail row carries the
    // entry amount and the others none; when some details carry amounts, they stand as written.
    // That first row carries the entry amount on the entry's side, and several details that share
    // it are reported.
    const bool firstStillHere = detailsWritten_ == 0 && detailCount_ > 0;
    const std::int64_t details = detailsWritten_ + static_cast<std::int64_t>(detailCount_);
    const bool entryAmountToFirst = entryEnds && !entryDetailAmount_ && details > 0 && DBtransaction.has(tx("Amt")) &&
                                    !DBtransaction.blank(tx("Amt"));
    if (entryAmountToFirst) {
        entryAmountToFirst_ = true;
        const std::string& amount = DBtransaction.get(tx("Amt"));
        if (details > 1)
            problem(TextId::Line1Entry2_952,
                    "Regel %1, post %2: geen van de %4 details heeft een eigen bedrag; het bedrag van de post (%3) is "
                    "bij het eerste detail opgeslagen, de andere zonder bedrag / line %1, entry %2: none of the %4 "
                    "details has an amount of its own; the entry amount (%3) was stored with the first detail, the "
                    "others without an amount",
                    std::to_string(details), amount);
        if (firstStillHere) {
            details_[0].set(tx("AmtDtlsAmt"), amount);
            if (entryIndicator_)
                details_[0].set(tx("CdtDbtInd"), *entryIndicator_);
            else
                details_[0].unset(tx("CdtDbtInd"));
        } else {
            waitForRows();
            Statement st = db_.prepare("UPDATE Transactions SET AmtDtlsAmt = ?, CdtDbtInd = ? WHERE rowid = ?");
            st.bind(1, amount);
            if (entryIndicator_)
                st.bind(2, *entryIndicator_);
            else
                st.bindNull(2);
            st.bind(3, firstDetailRowId_);
            st.run();
        }
    }
    const bool first = detailsWritten_ == 0 && detailCount_ > 0;
    if (first && !entryEnds) pipe_->filling().markedTx = pipe_->filling().txCount;
    for (std::size_t k = 0; k < detailCount_; ++k) queueTransaction(details_[k]);
    if (!entryEnds && detailCount_ > 0) {
        // Very many details: the ones so far are written now, and the rowid of the entry's first
        // detail row is kept for the updates that its end may need.
        handOver(true);
        std::int64_t rowId = 0;
        std::string message;
        if (!pipe_->waitIdle(message, &rowId)) throw std::runtime_error(message);
        if (first) firstDetailRowId_ = rowId;
    }
    detailsWritten_ += static_cast<std::int64_t>(detailCount_);
    detailCount_ = 0;
    if (entryEnds) {
        detailsWritten_ = 0;
        firstDetailRowId_ = 0;
    }
}

void Camt053reader::endBalance() {
    const int seq = bal("StmtElctrncSeqNb");
    // Every balance goes to the statement check: the booked opening (OPBD, else PRCD) and closing
    // (CLBD) with the entries, an interim booked one (ITBD) where it stands, each one's currency
    // against the statement's. A balance without side or currency cannot be read: the check reports
    // it, and it is stored without amount, never as a credit or in another currency.
    const std::string& type = DBbalans.get(bal("Tp"));
    const std::string& side = DBbalans.get(bal("CdtDbtInd"));
    if (balAmountSeen_ && check_.begun()) {
        stmtcheck::Balance b;
        b.kind = type == "OPBD"   ? stmtcheck::BalanceKind::Opening
                 : type == "PRCD" ? stmtcheck::BalanceKind::OpeningFallback
                 : type == "CLBD" ? stmtcheck::BalanceKind::Closing
                 : type == "ITBD" ? stmtcheck::BalanceKind::Interim
                                  : stmtcheck::BalanceKind::Other;
        b.label = type.empty() ? std::string("Bal") : type;
        b.written = balWritten_;
        if (balAmount_ && (side == "CRDT" || side == "DBIT")) b.amount = side == "CRDT" ? *balAmount_ : -*balAmount_;
        b.currency = balCcy_;
        b.hasSide = DBbalans.has(bal("CdtDbtInd"));
        b.date = balDate_;
        if (stmtCcyOwn_) check_.statementCurrency(DBtransaction.get(tx("StmtCcy")));
        check_.balance(b);
        if (!b.hasSide || !stmtcheck::isCurrencyCode(b.currency)) DBbalans.unset(bal("Amt"));
    }
    camtrow::BalRow& row = pipe_->nextBal();
    row = DBbalans;
    if (row.blank(seq) && row.has(bal("StmtId"))) row.set(seq, row.get(bal("StmtId")));
    row.set(bal("FileName"), sFileName);
}

// ------------------------------------------------------------------------------------------------

namespace camtreader {

std::string base64(const unsigned char* data, std::size_t length) {
    return base64Encode(std::string_view(reinterpret_cast<const char*>(data), length));
}

}  // namespace camtreader
