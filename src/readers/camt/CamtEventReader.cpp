// The CAMT event reader's document walk (readers/camt/CamtEventReader.h): the pieces fed to Expat, the
// bytes masked before it sees them, the element names turned into numbers, and the start and end of
// every element with the phase it enters or leaves. What an element's value means is
// CamtValues.cpp's; an entry and its rows are CamtEntry.cpp's; a statement's figures and its check
// are CamtStatement.cpp's; the writing thread is CamtRowPipe.h's.

#include "readers/camt/CamtEventReader.h"

#include <expat.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "core/Globals.h"
#include "core/Text.h"
#include "core/TextToolkit.h"
#include "readers/camt/CamtElements.h"
#include "readers/camt/CamtRowPipe.h"

using pendingrow::bal;
using pendingrow::tx;
using namespace camtreader;

namespace {

// Names are found through a small open-addressing table. A name's key is its length and its first
// eight bytes as one number, gathered in the one pass that finds its end; the slot comes from the
// key, and a known name matches when its key does (and, for a longer name, its remaining bytes).
struct NameKey {
    std::uint64_t head = 0;  // the first eight bytes (fewer for a shorter name), the first lowest
    std::size_t length = 0;
};

constexpr NameKey keyOf(const char* name) {
    NameKey k;
    for (; name[k.length] != 0; ++k.length)
        if (k.length < 8) k.head |= std::uint64_t{static_cast<unsigned char>(name[k.length])} << (8 * k.length);
    return k;
}

static_assert(std::endian::native == std::endian::little, "the name keys are read as little-endian numbers");

// The same key, with the length from strlen and the head from at most two loads that may overlap
// (the bytes they share are the same, so or-ing them changes nothing).
NameKey keyOfName(const char* name) {
    NameKey k;
    k.length = std::strlen(name);
    const std::size_t n = k.length;
    if (n >= 8) {
        std::memcpy(&k.head, name, 8);
    } else if (n >= 4) {
        std::uint32_t lo, hi;
        std::memcpy(&lo, name, 4);
        std::memcpy(&hi, name + n - 4, 4);
        k.head = std::uint64_t{lo} | (std::uint64_t{hi} << (8 * (n - 4)));
    } else if (n >= 2) {
        std::uint16_t lo, hi;
        std::memcpy(&lo, name, 2);
        std::memcpy(&hi, name + n - 2, 2);
        k.head = std::uint64_t{lo} | (std::uint64_t{hi} << (8 * (n - 2)));
    } else if (n == 1) {
        k.head = static_cast<unsigned char>(name[0]);
    }
    return k;
}

constexpr std::size_t kElementSlots = 256;
static_assert(kElementCount < kElementSlots / 2);

constexpr std::size_t nameSlot(const NameKey& k) {
    return static_cast<std::size_t>(((k.head ^ (k.head >> 29)) * 0x165667B19E3779F9ULL + k.length * 0x632BE5ABULL) >>
                                    56) &
           (kElementSlots - 1);
}

struct ElementSlots {
    std::array<std::uint8_t, kElementSlots> slot{};
    std::array<NameKey, kElementCount> key{};
    std::size_t longestProbe = 0;
};

constexpr ElementSlots makeElementSlots() {
    ElementSlots t;
    for (std::size_t e = 1; e < kElementCount; ++e) {
        t.key[e] = keyOf(kElementNames[e].data());
        std::size_t i = nameSlot(t.key[e]);
        std::size_t probe = 1;
        while (t.slot[i] != 0) i = (i + 1) & (kElementSlots - 1), ++probe;
        t.slot[i] = static_cast<std::uint8_t>(e);
        if (probe > t.longestProbe) t.longestProbe = probe;
    }
    return t;
}
constexpr ElementSlots kElementSlotTable = makeElementSlots();
static_assert(kElementSlotTable.longestProbe <= 3, "choose other factors for nameSlot");

// The element number of a name as Expat hands it over (NUL-terminated).
std::uint8_t elementOf(const char* name) {
    const NameKey k = keyOfName(name);
    for (std::size_t i = nameSlot(k);; i = (i + 1) & (kElementSlots - 1)) {
        const std::uint8_t e = kElementSlotTable.slot[i];
        if (e == 0) return eOther;
        const NameKey& known = kElementSlotTable.key[e];
        if (known.head != k.head || known.length != k.length) continue;
        if (k.length <= 8 || std::memcmp(kElementNames[e].data() + 8, name + 8, k.length - 8) == 0) return e;
    }
}

// True when the NUL-terminated name is the known one (the name's bytes are read no further than
// its first difference, its NUL included).
bool sameName(const char* name, std::string_view known) {
    for (std::size_t i = 0; i < known.size(); ++i)
        if (name[i] != known[i]) return false;
    return name[known.size()] == 0;
}

#if !defined(__SSE2__)
// True when none of the 64 bytes at p is beyond ASCII (the common case, tested in one go).
bool asciiBlock(const unsigned char* p) {
    std::uint64_t w[8];
    std::memcpy(w, p, sizeof w);
    return ((w[0] | w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) & 0x8080808080808080ULL) == 0;
}
#endif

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

// The place of the first byte beyond ASCII at or after j, or length when there is none: 64 bytes are
// tested at a time (in four 16-byte registers where the processor has them).
std::size_t firstHigh(const unsigned char* p, std::size_t j, std::size_t length) {
#if defined(__SSE2__)
    const auto at = [p](std::size_t k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)); };
    for (; j + 64 <= length; j += 64) {
        const __m128i a = at(j), b = at(j + 16), c = at(j + 32), d = at(j + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) continue;
        const std::uint64_t high = std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(a))} |
                                   std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(b))} << 16 |
                                   std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(c))} << 32 |
                                   std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(d))} << 48;
        return j + static_cast<std::size_t>(std::countr_zero(high));
    }
#else
    while (j + 64 <= length && asciiBlock(p + j)) j += 64;
    while (j + 8 <= length && plainWord(p + j, false)) j += 8;
#endif
    while (j < length && p[j] < 0x80) ++j;
    return j;
}

}  // namespace

Camt053reader::Camt053reader(Db& db, bool deleteSpecial)
    : db_(db),
      txWriter_(pendingrow::transactionsWriter(db, nullptr)),  // rows are checked as they are handed over
      balWriter_(pendingrow::balansenWriter(db)),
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

unsigned char* Camt053reader::pieceRoom(std::size_t length) {
    room_ = nullptr;
    if (parseFailed_ || dbFailed_) return nullptr;
    void* room = XML_GetBuffer(parser_, static_cast<int>(length));
    if (!room) throw std::bad_alloc();
    room_ = static_cast<unsigned char*>(room);
    return room_;
}

bool Camt053reader::feedRoom(std::size_t length, bool isFinal) {
    if (!room_) return false;
    unsigned char* const text = room_;
    room_ = nullptr;
    if (!encodingDecided_) {
        const std::string_view head(reinterpret_cast<const char*>(text), length);
        if (start_.empty() && length >= 4 && texttool::utf16ByteOrderMark(head) == texttool::Utf16Order::None)
            encodingDecided_ = true;
    }
    if (!encodingDecided_ || utf16_) {
        // The parser copies what feed gives it into the same buffer: the piece is copied out first.
        copied_.assign(reinterpret_cast<const char*>(text), length);
        return feed(reinterpret_cast<unsigned char*>(copied_.data()), length, isFinal);
    }
    mask(text, length);
    parsedText_ = std::string_view(reinterpret_cast<const char*>(text), length);
    parsedTextStart_ = fed_;
    const bool ok = parse(nullptr, length, isFinal);
    compactDropLists();
    fed_ += static_cast<std::int64_t>(length);
    return ok;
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
        // ASCII matter: without "&", the next byte beyond ASCII is sought directly; with it, runs of
        // eight plain bytes are passed over at once.
        if (questionMark_) {
            if (!deleteSpecial_)
                j = firstHigh(piece, j, length);
            else
                while (j + 8 <= length && plainWord(piece + j, true)) j += 8;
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
        } else if (b >= 0x80) {
            unmaskedHigh_ = true;  // before the first "?": passed to the parser as it is
        }
    }
}

bool Camt053reader::parse(const char* data, std::size_t length, bool isFinal) {
    if (parseFailed_ || dbFailed_) return false;
    const XML_Bool final = isFinal ? XML_TRUE : XML_FALSE;
    const XML_Status st = data ? XML_Parse(parser_, data, static_cast<int>(length), final)
                               : XML_ParseBuffer(parser_, static_cast<int>(length), final);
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

std::optional<StoredRowFacts::Tally> Camt053reader::tally() { return pipe_->tally(); }

std::vector<std::string> Camt053reader::rowWarnings() { return pipe_->rowWarnings(); }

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
        for (const char** a = attributes; a && a[0] && a[1]; a += 2)
            if (a[0][0] == 'C' && a[0][1] == 'c' && a[0][2] == 'y' && a[0][3] == 0) r->startCcy_ = a[1];
        // Once the document element has been met without a prefix, a name is its element.
        const Tag tag = r->prefix_.empty() && r->iXMLfase != kOutside ? r->guessedTag(name) : r->tagOf(name);
        r->lastEvent_ = static_cast<std::uint16_t>(2 * tag);
        r->Event_StartElement(tag);
    } catch (const std::exception& e) {
        r->fail(e.what());
    } catch (...) {
        r->fail("unknown failure");
    }
    r->startCcy_ = {};  // a view of the parser's attribute, valid only in this handler
}

void Camt053reader::onEnd(void* self, const char*) {
    auto* r = static_cast<Camt053reader*>(self);
    if (r->dbFailed_) return;
    try {
        // Expat ends elements in the order they started, so the element ending is the innermost open one.
        const Tag tag = r->open_.empty() ? Tag{eOther} : r->open_.back();
        r->lastEvent_ = static_cast<std::uint16_t>(2 * tag + 1);
        r->Event_EndElement(tag);
    } catch (const std::exception& e) {
        r->fail(e.what());
    } catch (...) {
        r->fail("unknown failure");
    }
}

void Camt053reader::onCharacters(void* self, const char* text, int length) {
    auto* r = static_cast<Camt053reader*>(self);
    // Text after an element's end (before the next start) is never read.
    if (r->dbFailed_ || length <= 0 || !r->bData) return;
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

// Inlined into the start handler, its one caller.
[[gnu::always_inline]] inline Camt053reader::Tag Camt053reader::guessedTag(const char* name) {
    // Statements repeat the same sequence of elements: the name that followed the same event last
    // time (or the time before) is tried first, compared in full; any other name is looked up.
    std::array<Tag, 2>& guess = guesses_[lastEvent_];
    for (const Tag g : guess)
        if (g != eOther && sameName(name, kElementNames[g])) return g;
    const Tag tag = elementOf(name);
    if (tag != eOther) guess = {tag, guess[0]};
    return tag;
}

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

// Inlined into the element start, its one caller.
[[gnu::always_inline]] inline void Camt053reader::collect(Tag name) {
    sDataIN.clear();
    sDataLength_ = 0;
    sDataAscii_ = true;
    if (!startCcy_.empty())
        collectCcy_ = startCcy_;
    else
        collectCcy_.clear();
    xmlTag_ = name;
    collecting_ = true;
    tagParent_ = parent();
    tagGrand_ = open_.size() >= 2 ? open_[open_.size() - 2] : Tag{eOther};
}

void Camt053reader::ResetDBtransaction() {
    DBtransaction.setEmpty(kDetailMask);
}

// ---------------------------------------------------------------- element start

// Inlined into the start handler, its one caller.
[[gnu::always_inline]] inline void Camt053reader::Event_StartElement(Tag name) {
    bData = true;
    std::int64_t& phase = iXMLfase;
    const Tag up = parent();

    // Supplementary data holds what the bank adds in a vocabulary of its own (any namespace, often
    // as a default namespace of its own, so its names carry no prefix): names such as RmtInf or Stmt
    // there are not the statement's, and nothing below it is read.
    if (phase == kSupplementary || (name == eSplmtryData && phase != kOutside)) {
        if (phase != kSupplementary) enterPhase(kSupplementary);
        collecting_ = false;
        open_.push_back(name);
        return;
    }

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
                DBtransaction.unsetAll(kStatementMask);
                stmtCcyOwn_ = false;
                DBbalans.unset(bal("StmtId"));
                DBbalans.unset(bal("StmtIBAN"));
                DBbalans.set(bal("StmtElctrncSeqNb"), "");
                startStatement(name);
            }
            break;
        case kGroupHeader:
        case kStatement:
            if (name == eNtry) {
                enterPhase(kEntry);
                startEntry();
                progress_.at(XML_GetCurrentByteIndex(parser_));
            } else if (name == eAcct) {
                enterPhase(kAccount);
            } else if (name == eBal) {
                enterPhase(kBalance);
                DBbalans.unset(bal("Tp"));
                balTyped_ = false;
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
                counterValue_.reset();
                counterValueText_.clear();
                counterValueCcy_.clear();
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

// ---------------------------------------------------------------- character data

void Camt053reader::Event_Characters(const char* text, std::size_t length) {
    // Called only within an element (onCharacters passes over the text after an end).
    // Text outside an element being collected is never read: it is not kept, but the masked bytes
    // it holds are passed all the same, so that the lists stay short.
    const bool keep = collecting_;
    if (dropHead_ < iDROP.size()) {
        const std::int64_t s = static_cast<std::int64_t>(XML_GetCurrentByteIndex(parser_));
        const std::int64_t end = s + static_cast<std::int64_t>(length);
        if (iDROP[dropHead_] < end) {
            std::string& t = putBack_;
            if (keep) t.assign(text, length);
            while (dropHead_ < iDROP.size() && iDROP[dropHead_] < end) {
                std::int64_t k = iDROP[dropHead_] - s;
                // A masked byte in markup or in text that was not collected lies before this text: it is
                // consumed without adding anything.
                if (keep && k >= 0 && dropHead_ < sDROP.size())
                    t.replace(static_cast<std::size_t>(k), 1, sDROP[dropHead_]);
                ++dropHead_;
            }
            if (keep) {
                keepText(t);
                sDataAscii_ = false;
            }
            return;
        }
    }
    if (keep) {
        keepText(std::string_view(text, length));
        if (unmaskedHigh_) sDataAscii_ = false;
    }
}

// ---------------------------------------------------------------- element end

// Inlined into the end handler, its one caller.
[[gnu::always_inline]] inline void Camt053reader::Event_EndElement(Tag name) {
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
    sDataLength_ = 0;
    sDataAscii_ = true;
}

// ------------------------------------------------------------------------------------------------

namespace camtreader {

std::string base64(const unsigned char* data, std::size_t length) {
    return base64Encode(std::string_view(reinterpret_cast<const char*>(data), length));
}

}  // namespace camtreader
