#pragma once
// Event reader of CAMT.052, CAMT.053 and CAMT.054 documents on top of Expat.
//
// The reader keeps no tree: it knows where it stands by a phase and the element whose text it
// collects, plus a stack of open elements so that a value is only taken from the element it belongs
// to (an entry's own amount, not the one of its charges). Element names are turned into small
// numbers once, when an element starts (the two names that followed the same event before are tried
// first); every later test compares numbers. It fills a pending
// Transactions row and a pending Balansen row and writes them when an entry, a transaction detail or
// a balance ends. The driver (ReadCAMT053) feeds the file in pieces and owns the database
// transaction.
//
// Rows are written by a thread of the reader's own while the parse goes on: finished rows are
// collected in batches, and a batch is handed over when an entry ends. The connection is used by
// one thread at a time: the writing thread while it has batches, the reader only when it has waited
// for them (the few updates of an entry with very many details). A failed insert stops the parse as
// before; the reader's end stops and joins the thread.
//
// The import reads each piece straight into Expat's own buffer (pieceRoom, feedRoom): it is masked
// there and parsed without a copy.
//
// Before a piece is parsed, bytes the XML parser is not to see are masked (replaced by a blank) and
// recorded with their place in the file; the character handler puts them back, or their stand-in,
// when it collects the text that holds them.
//
// Parsing is without namespace processing, without external entities and without DTD loading; an
// entity declaration stops the parse. The namespace names the format, not the prefix: the prefix of
// the document element (Document, or ns2:Document) is the format's, and names with that prefix or
// without one are read by their local name; a name with any other prefix is no element of the
// format. Nothing below supplementary data (SplmtryData) is read: it is the bank's own vocabulary,
// often in a default namespace of its own, whose names may look like the format's.
//
// Every statement (Stmt, Rpt, Ntfctn) checks itself when it ends (readers/shared/StatementCheck.h): what was
// stored of its entries against its opening (OPBD, else PRCD) and closing (CLBD) balance and its
// transactions summary (TxsSummry), and each batch of an entry (NtryDtls/Btch: NbOfTxs and TtlAmt)
// against the details it holds. An entry counts with what its rows add up to. Entries that are
// not booked (status PDNG or INFO) are reported per statement with their count and sum; the booked
// balances leave them out, so the balance check does too, while the summary counts every entry.
// Every balance goes to the check: its currency against the account's (Acct/Ccy, else the first
// balance's), one without side or currency is reported and stored without amount, a second OPBD
// that differs is reported, and an interim booked balance (ITBD) of a statement without CLBD is
// compared with the opening plus the booked entries before it.
//
// The entry amount is what was booked: the details' amounts (each in the entry's currency, on its
// own side) plus the charges the entry amount includes (Chrgs: Rcrd/ChrgInclInd true, or a charge
// that does not say, as version 2 never does; a charge without CdtDbtInd is a debit; one marked
// false was only announced). When the details do not reach the entry amount and its charges make up
// the difference, the charges are stored as one more detail row of the entry (PrtryAmtTp "Chrgs"),
// so that the entry's rows add up to it. A detail whose amounts are all in another currency than the
// entry's is a conversion: alone in its entry it carries the entry amount (its own amount kept as
// the instructed amount when the file gives none), among other details it has no amount.
//
// Every row passes the row check (readers/shared/RowCheck.h) on the writing thread, in the order the
// rows are handed over, before it is stored; an entry that is not booked need not have a booking date.
//
// The class is one; its parts stand in a file each: the document walk (CamtEventReader.cpp: pieces,
// masking, element start and end), the values of elements and their checks (CamtValues.cpp), an entry
// and its rows (CamtEntry.cpp: the one place a row is handed over, for the row check and the store), a
// statement's figures (CamtStatement.cpp: the one place the statement check is called), and the
// writing thread with its batches (CamtRowPipe.h). The names they share are in CamtElements.h.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ReadProgress.h"
#include "core/TextIds.h"
#include "core/TextToolkit.h"
#include "readers/shared/LongValue.h"
#include "readers/shared/PendingRow.h"
#include "readers/shared/StatementCheck.h"
#include "store/StoredRowFacts.h"

struct XML_ParserStruct;

class Camt053reader {
public:
    // deleteSpecial: the option that removes special characters (an "&" or a byte beyond ASCII after
    // the first "?" of the file becomes a blank instead of being kept).
    explicit Camt053reader(Db& db, bool deleteSpecial = false);
    ~Camt053reader();
    Camt053reader(const Camt053reader&) = delete;
    Camt053reader& operator=(const Camt053reader&) = delete;

    // Name of the file being read, without its folder; goes into FileName of every row.
    std::string sFileName;

    // Feeds the next piece of the file (isFinal on the last one): masks it in place, parses it and
    // forgets the masked bytes that have been put back. After the last piece every row is written.
    // False when the parse stopped: then either parseFailed() (the document is not well-formed, or
    // declares entities) or dbFailed() (a row could not be written).
    //
    // A document that begins with a UTF-16 byte-order mark (little- or big-endian) is read as the
    // same text in UTF-8: each piece is decoded first and the decoded text parsed (and masked), as
    // UTF-8 whatever its declaration says. Byte places (masked bytes, errorByteIndex) are then
    // places in that decoded text.
    bool feed(unsigned char* piece, std::size_t length, bool isFinal);
    // The same without a copy: pieceRoom gives room for the next piece of at most `length` bytes
    // inside the parser's own buffer, the caller reads the piece into it, and feedRoom parses the
    // bytes read (a start that decides the encoding, or UTF-16 text, passes through feed).
    unsigned char* pieceRoom(std::size_t length);
    bool feedRoom(std::size_t length, bool isFinal);
    // The text the last feed gave the parser (the piece as masked, or its decoded text) and the place
    // of its first byte among all text parsed: where an error's excerpt is found.
    std::string_view parsedText() const { return parsedText_; }
    std::int64_t parsedTextStart() const { return parsedTextStart_; }

    bool parseFailed() const { return parseFailed_; }
    bool dbFailed() const { return dbFailed_; }
    const std::string& dbMessage() const { return dbMessage_; }
    // Parse error: Expat's error number, message, line, column and byte index (from the start of all
    // text fed to this reader).
    int errorCode() const { return errorCode_; }
    const std::string& errorMessage() const { return errorMessage_; }
    std::int64_t errorLine() const { return errorLine_; }
    std::int64_t errorColumn() const { return errorColumn_; }
    std::int64_t errorByteIndex() const { return errorByteIndex_; }

    // A message element (BkToCstmrStmt, BkToCstmrAcctRpt, BkToCstmrDbtCdtNtfctn) was met.
    bool sawMessage() const { return sawMessage_; }
    // Statements (Stmt, Rpt, Ntfctn) met.
    std::int64_t statements() const { return statements_; }

    // Values that are not valid for their element (an amount that is no decimal number, a date
    // that is no calendar date, an unknown credit/debit indicator), one line each with the entry,
    // and the statements that do not add up, in the order of the file.
    const std::vector<std::string>& problems() const { return problems_; }
    // Problems beyond the ones listed (the list keeps the first kMaxProblems of each kind).
    std::size_t problemsNotListed() const { return problemsNotListed_; }
    // The rows stored without a field an entry carries (readers/shared/RowCheck.h), after the last piece.
    std::vector<std::string> rowWarnings();
    // The values longer than the bound, cut to it (readers/shared/LongValue.h), after the last piece.
    std::vector<std::string> valueCuts() { return cuts_.finish(); }
    static constexpr std::size_t kMaxProblems = 50;

    // After the last piece: the summaries of the rows stored, tallied as they were written, when the
    // table held no rows before (store/StoredRowFacts.h).
    std::optional<StoredRowFacts::Tally> tally();

    // The masked bytes not yet put back: their places in the file and what stands for them.
    const std::vector<std::int64_t>& dropPlaces() const { return iDROP; }
    const std::vector<std::string>& dropTexts() const { return sDROP; }

    // Largest number of detail rows of one entry kept in memory before they are written.
    static constexpr std::size_t kMaxBufferedDetails = 1000;

private:
    static void onStart(void* self, const char* name, const char** attributes);
    static void onEnd(void* self, const char* name);
    static void onCharacters(void* self, const char* text, int length);
    static void onEntityDecl(void* self, const char* entityName, int isParameterEntity, const char* value,
                             int valueLength, const char* base, const char* systemId, const char* publicId,
                             const char* notationName);

    // Element names as the reader knows them (readers/camt/CamtElements.h lists them); 0 for any other name.
    using Tag = std::uint8_t;

    Tag tagOf(const char* name);
    Tag guessedTag(const char* name);  // tagOf for a name without a prefix, in a document without one
    void Event_StartElement(Tag name);
    void Event_Characters(const char* text, std::size_t length);
    void Event_EndElement(Tag name);

    bool parse(const char* data, std::size_t length, bool isFinal);  // data null: the bytes are in the room
    bool feedText(unsigned char* text, std::size_t length, bool isFinal);
    void mask(unsigned char* piece, std::size_t length);
    void compactDropLists();
    void enterPhase(std::int64_t phase);
    void collect(Tag name);
    void storeValue();
    bool summaryValue(std::int64_t phase, Tag tag, Tag p, const std::string& value);
    void startEntry();
    void endEntry();
    void checkEntry();
    void entryToCheck();
    void entryDetailToCheck();
    std::string entryNamed() const;
public:
    // The end of the file: a statement whose last page did not come is told.
    void endOfFile();
private:
    std::string statementNamed() const;
    void startStatement(Tag element);
    void endStatement();
    void checkCurrency(const std::string& value, const char* element);
    std::optional<std::int64_t> summaryCount(const std::string& value, const char* element);
    void secondValue(const std::string& value, const char* element);
    void statementCurrencyFrom(const std::string& ccy);
    void endDetail();
    void endBalance();
    void startBatchBlock();
    void endBatchBlock();
    void endChargeRecord();
    void endCharges();
    void queueChargesRow();
    void batchesToCheck();
    void queueTransaction(const pendingrow::TxRow& row);
    void handOver(bool always);
    void waitForRows();
    void flushDetails(bool entryEnds);
    void ResetDBtransaction();
    void setTx(int column, const std::string& value) { DBtransaction.set(column, value); }
    // Checks a value against what its element allows; reports it when it is not valid. An amount
    // is never negative (the side is its CdtDbtInd; a "+" is allowed), with at most 18 digits and 5
    // decimals; a sum of the transactions summary may have more decimals. Only the exact amount is
    // given (its double is not computed).
    std::optional<texttool::Amount> validAmount(const std::string& value, std::string_view element,
                                                bool summarySum = false);
    std::optional<double> validRate(const std::string& value, std::string_view element);
    std::string checkedDate(const std::string& value, std::string_view element);
    std::string checkedDateTime(const std::string& value, std::string_view element);
    std::string electronicIban(const std::string& written, Tag holder, const char* path);
    void setIban(int column, const std::string& written, Tag holder, const char* path);  // setTx of electronicIban
    std::string cleanAccount(const std::string& value, Tag holder, const char* path);
    std::string checkedIndicator(const std::string& value, std::string_view element);
    void problem(TextId id, const char* fallback, std::string_view element, const std::string& value,
                 const std::string& extra = {}, const std::string& extra2 = {});
    void statementProblem(std::string text);
    void fail(const std::string& message);

    Tag parent() const { return open_.empty() ? 0 : open_.back(); }  // parent of the element starting
    bool entryCredit() const { return entryIndicator_ && *entryIndicator_ == "CRDT"; }

    XML_ParserStruct* parser_ = nullptr;
    readprogress::Meter progress_;  // the place of the entry starting, in bytes of the text parsed
    std::string prefix_;  // the prefix of the document element, without its ":"; empty for none
    Db& db_;
    pendingrow::TxWriter txWriter_;
    pendingrow::BalWriter balWriter_;
    class RowPipe;
    std::unique_ptr<RowPipe> pipe_;  // the writing thread and its batches

    // The element that started (2 * tag) or ended (2 * tag + 1) last, and per such event the two
    // elements that started after it most recently: the guesses of the next name.
    std::uint16_t lastEvent_ = 0;
    std::array<std::array<Tag, 2>, 512> guesses_{};

    // Where the parse stands: the phase, and the element whose text is being collected (xmlTag_, when
    // collecting_; it stays named until a value is stored from it or another element is collected).
    std::int64_t iXMLfase = 0;
    Tag xmlTag_ = 0;
    bool collecting_ = false;
    Tag tagParent_ = 0;  // parent and grandparent of that element
    Tag tagGrand_ = 0;

    // Reader state.
    bool bData = false;
    std::string sDataIN;
    bool sDataAscii_ = true;  // sDataIN holds only the parser's own text (no bytes put back)
    std::uint64_t sDataLength_ = 0;  // the bytes of the text collected, kept in sDataIN or not
    // A value's text is kept up to a few bytes past the bound (readers/shared/LongValue.h) and counted
    // beyond it: an element of any length costs no more memory than that.
    void keepText(std::string_view t) {
        sDataLength_ += t.size();
        constexpr std::size_t kKeep = longvalue::kMaxBytes + 4;
        if (sDataIN.size() < kKeep) sDataIN.append(t.data(), std::min(t.size(), kKeep - sDataIN.size()));
    }
    std::string putBack_;  // a text with its masked bytes put back (kept from text to text)
    std::string joined_;   // address lines joined (kept from value to value)
    void tellCut(Tag tag, std::uint64_t length);
    longvalue::Cuts cuts_;  // the values cut to the bound
    pendingrow::TxRow DBtransaction;
    Tag sDateType = 0;  // BookgDt, ValDt or Fmly while inside one of them
    pendingrow::BalRow DBbalans;
    bool bDetails = false;

    std::vector<Tag> open_;  // the open elements, outermost first
    struct PhaseFrame {
        std::size_t depth;  // depth of the element that entered the phase
        std::int64_t previous;
    };
    std::vector<PhaseFrame> phases_;
    std::string detailAmt_;           // the transaction detail's own Amt (TxDtls/Amt)
    std::string_view startCcy_;       // the Ccy attribute of the element being started (the parser's)
    std::string collectCcy_;          // the Ccy attribute of the element whose text is collected
    bool entryDetailAmount_ = false;  // some detail of the current entry has an amount of its own
    // The current entry: whether its own Amt and CdtDbtInd were met, the value of its amount, and
    // what its details add up to (their amounts, and how many have none).
    bool entryAmtSeen_ = false;
    bool entryIndSeen_ = false;
    std::optional<texttool::ExactAmount> entryAmount_;
    std::optional<std::string> entryIndicator_;  // the entry's own CdtDbtInd, as stored
    std::string entryStatus_;                    // Sts (or Sts/Cd)
    std::string bookedAt_;                       // BookgDt/Dt or BookgDt/DtTm as written
    bool entryAmountToFirst_ = false;            // the first detail row carries the entry amount
    // What the entry's details with an amount add up to, each with its side (its own CdtDbtInd, else
    // the entry's): credits minus debits.
    texttool::ExactAmount detailNet_;
    std::int64_t detailsWithoutAmount_ = 0;
    std::optional<texttool::ExactAmount> detailAmtValue_;  // TxDtls/Amt of the current detail
    std::optional<texttool::ExactAmount> txAmtValue_;      // TxDtls/AmtDtls/TxAmt/Amt of the current detail
    std::string txAmt_;                                    // its text, as valid ("" when not)
    std::optional<texttool::ExactAmount> counterValue_;    // TxDtls/AmtDtls/CntrValAmt/Amt of the current detail
    std::string counterValueText_;                         // its text, as valid ("" when not)
    std::string entryCcy_, detailAmtCcy_, txAmtCcy_, counterValueCcy_;  // the currencies of those four amounts
    std::string entryInfo_;                                // the entry's AddtlNtryInf

    // The charges of the current entry (Chrgs, of the entry itself or of its details), each signed
    // (credit +): those that say they are in the entry amount, and those that do not say.
    struct ChargeTotals {
        texttool::ExactAmount included, unstated;
        bool any = false;
    };
    ChargeTotals entryCharges_, detailCharges_;
    bool chargesOfDetail_ = false;  // the Chrgs being read belongs to a detail
    struct ChargeRecord {
        std::optional<texttool::ExactAmount> amount;
        bool credit = false;
        std::optional<bool> included;
    };
    ChargeRecord charge_;                               // the record being read
    std::int64_t chargeRecords_ = 0;                    // records with an amount in the current Chrgs
    std::optional<texttool::ExactAmount> chargeTotal_;  // its TtlChrgsAndTaxAmt
    texttool::ExactAmount chargesRow_;                  // the charges the entry's own row carries (0: none)

    // The detail block (NtryDtls) being read, with what its batch (Btch) carries and what its details
    // hold; a block whose comparison needs the whole entry waits for the entry's end.
    struct DetailBlock {
        bool batch = false;
        std::string name;  // PmtInfId
        std::optional<std::int64_t> count;
        std::optional<texttool::ExactAmount> total;
        std::string side;
        std::int64_t details = 0, withAmount = 0;
        texttool::ExactAmount net;  // credits minus debits of its details' amounts
    };
    DetailBlock block_;
    std::optional<DetailBlock> waitingBlock_;
    std::int64_t blocksInEntry_ = 0;
    bool detailsInEntry_ = false;  // a block of the entry before the current one had details
    void compareBatch(const DetailBlock& block, const std::optional<texttool::ExactAmount>& net);
    bool stmtCcyOwn_ = false;                              // the statement names its currency (Acct/Ccy)
    std::vector<std::string> problems_;
    std::size_t problemCount_ = 0;
    std::size_t statementProblemCount_ = 0;
    std::size_t problemsNotListed_ = 0;

    // The statement being read: its check, its balances and net total as the file gives them, and
    // its entries that are not booked.
    stmtcheck::StatementCheck check_;
    std::optional<texttool::ExactAmount> balAmount_;  // the current balance's amount
    bool balAmountSeen_ = false;                      // and whether it has one, as written
    bool balTyped_ = false;                           // and whether it names its kind (Tp/CdOrPrtry)
    std::string periodFrom_, periodTo_;               // the statement's FrToDt, as written
    std::string balCcy_, balWritten_, balDate_;       // its currency, amount text, date (or date and time)
    std::optional<texttool::ExactAmount> netAmount_;  // TxsSummry/TtlNtries net amount and side
    std::string netIndicator_;
    struct Unbooked {
        std::int64_t count = 0;
        texttool::ExactAmount net;  // credits minus debits
    };
    Unbooked pending_, information_;

    // Detail rows of the current entry not yet written.
    std::vector<pendingrow::TxRow> details_;  // the first detailCount_ are this entry's
    std::size_t detailCount_ = 0;
    std::int64_t detailsWritten_ = 0;    // detail rows of this entry written before its end
    std::int64_t firstDetailRowId_ = 0;  // rowid of the first of them

    // Masked bytes: places in the file (ascending) and their stand-ins; the first dropHead_ of them
    // have been put back or passed.
    bool deleteSpecial_ = false;
    bool questionMark_ = false;  // a "?" has been seen: masking has begun
    bool unmaskedHigh_ = false;  // a byte beyond ASCII came before it, unmasked
    std::int64_t fed_ = 0;       // bytes of the file fed so far
    std::vector<std::string> sDROP;
    std::vector<std::int64_t> iDROP;
    std::size_t dropHead_ = 0;

    // The file's encoding, decided by its first bytes: UTF-16 is decoded piece by piece.
    bool encodingDecided_ = false;
    std::string start_;  // first bytes too few to decide on, kept for the next piece
    std::optional<texttool::Utf16Decoder> utf16_;
    std::string decoded_;
    // A piece given in the parser's own room before the encoding is decided, copied out (the parser
    // copies into that room): kept here, since parsedText_ may point into it until the next piece.
    std::string copied_;
    unsigned char* room_ = nullptr;  // the room pieceRoom gave last
    std::string_view parsedText_;  // the text parsed last, for the excerpt of an error
    std::int64_t parsedTextStart_ = 0;

    bool sawMessage_ = false;
    std::int64_t statements_ = 0;        // statements (Stmt, Rpt, Ntfctn) begun
    std::int64_t entryInStatement_ = 0;  // the number of the current entry within its statement
    bool inEntry_ = false;               // between the start and the end of an entry (Ntry)
    // The pages of a statement (StmtPgntn): a page that is not the last leaves its statement open,
    // and the next page of the same statement goes on with it, as one statement.
    struct Page {
        std::string number;         // PgNb as written; empty: the statement gives no pages
        std::optional<bool> last;   // LastPgInd
    };
    Page page_;
    struct OpenPage {
        std::string key;            // account and statement (Id, sequence number) in one text
        std::string account, statement, number;
    };
    std::optional<OpenPage> openPage_;
    bool continuingPage_ = false;  // the statement being read goes on from its page before
    std::string pageKey() const;
    void tellMissingPage(const OpenPage& page);
    // The statement being read is a camt.053 statement (Stmt), which closes with a booked balance;
    // whether its CLBD came, and the line it begins on.
    bool bookStatement_ = false;
    bool closingSeen_ = false;
    std::int64_t statementLine_ = 0;
    bool parseFailed_ = false;
    bool dbFailed_ = false;
    bool entityDecl_ = false;
    std::string dbMessage_;
    int errorCode_ = 0;
    std::string errorMessage_;
    std::int64_t errorLine_ = 0;
    std::int64_t errorColumn_ = 0;
    std::int64_t errorByteIndex_ = 0;
};

namespace camtreader {

// Size of the pieces in which a CAMT file is read and parsed.
inline constexpr std::size_t kPieceSize = 5'000'000;

// The CAMT import with a chosen piece size (the entry point uses kPieceSize).
void readCamtFile(const std::filesystem::path& fFile, const std::filesystem::path& fDatabase, std::size_t pieceSize);

// Standard Base64 (RFC 4648) without line breaks.
std::string base64(const unsigned char* data, std::size_t length);

}  // namespace camtreader
