// The XLSX statement workbook: an info sheet with the facts of the data set and its imported files
// (its counts and sums of transactions those of the rows the workbook holds), and a transaction sheet
// with one row per transaction in statement order, its amounts signed by the debit mark and a running
// balance per statement (after the entries of a statement the export left out, the bank's closing
// balance counted back, where the data set holds it). A large export is split into numbered part
// files of at most ISplitSET rows; the running balance goes on across them.

#include <cerrno>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/TempFiles.h"
#include "core/Text.h"
#include "core/TextToolkit.h"
#include "core/Utilities.h"
#include "store/DataDb.h"
#include "store/Statements.h"
#include "writers/ExportKernel.h"
#include "writers/Writers.h"
#include "writers/XlsxBook.h"

namespace {

namespace fs = std::filesystem;
using exportkernel::col;

enum Kind { Number = 1, Date = 2, Text = 3 };

struct Column {
    const char* title;
    int source;  // Transactions column, or 0 for a computed value
    Kind kind;
};

constexpr int kAmount = -1, kDetailAmount = -2, kSide = -3, kBalance = -4, kBatchTotal = -5;

const Column kColumns[] = {
    {"MsgId", col("MsgId"), Text},
    {"CreDtTm", col("CreDtTm"), Date},
    {"CompanyName", col("Nm"), Text},
    {"StmtId", col("StmtId"), Text},
    {"StmtElctrncSeqNb", col("StmtElctrncSeqNb"), Text},
    {"StmtCreDtTm", col("StmtCreDtTm"), Date},
    {"StmtIBAN", col("StmtIBAN"), Text},
    {"StmtCcy", col("StmtCcy"), Text},
    {"StmtBIC", col("StmtBIC"), Text},
    {"Ustrd", col("Ustrd"), Text},
    {"(Batch)amount", kAmount, Number},
    {"DtlsAmt", kDetailAmount, Number},
    {"CdtDbt", kSide, Text},
    {"Balance", kBalance, Number},
    {"BookgDt", col("BookgDt"), Date},
    {"ValDt", col("ValDt"), Date},
    {"NtryRef", col("NtryRef"), Text},
    {"DomnCd", col("DomnCd"), Text},
    {"FmlyCd", col("FmlyCd"), Text},
    {"SubFmlyCd", col("SubFmlyCd"), Text},
    {"AddtlNtryInf", col("AddtlNtryInf"), Text},
    {"PrtryCd", col("PrtryCd"), Text},
    {"PrtryIssr", col("PrtryIssr"), Text},
    {"RefsMsgId", col("RefsMsgId"), Text},
    {"RefsAcctSvcrRef", col("RefsAcctSvcrRef"), Text},
    {"RefsEndToEndId", col("RefsEndToEndId"), Text},
    {"RefsMndtId", col("RefsMndtId"), Text},
    {"PartyType", col("PartyType"), Text},
    {"PartyNm", col("PartyNm"), Text},
    {"PartyIBAN", col("PartyIBAN"), Text},
    {"PartyBIC", col("PartyBIC"), Text},
    {"PartyCtry", col("PartyCtry"), Text},
    {"PartyAdress", col("PartyAdress"), Text},
    {"PartyUltmtNm", col("PartyUltmtNm"), Text},
    {"PmtInfId", col("PmtInfId"), Text},
    {"PrtryTp", col("PrtryTp"), Text},
    {"PrvtId", col("PrvtId"), Text},
    {"InitgPtyNm", col("InitgPtyNm"), Text},
    {"InstdAmt", col("InstdAmt"), Number},
    {"SrcCcy", col("SrcCcy"), Text},
    {"TrgtCcy", col("TrgtCcy"), Text},
    {"UnitCcy", col("UnitCcy"), Text},
    {"XchgRate", col("XchgRate"), Number},
    {"PrtryAmtTp", col("PrtryAmtTp"), Text},
    {"BtchPmtInfId", col("BtchPmtInfId"), Text},
    {"BtchNbOfTxs", col("BtchNbOfTxs"), Number},
    {"BtchTtlAmt", kBatchTotal, Number},
    {"FileName", col("FileName"), Text},
};
static_assert(std::size(kColumns) == 48);

// The leading number of a text with a point as the decimal separator (the core number toolkit:
// sign, digits, decimals, exponent); 0 when it begins with none, so "nan" and "inf" give 0.
double leadingNumber(const std::string& s) {
    static const texttool::NumberOptions options{'.', {}, false, true, true, false};
    return texttool::numberAtStart(s, options).value;
}

// An amount text signed as a debit: "-" in front, or a stored negative amount made positive, so the
// cell and the balance never read a doubled sign as 0.
std::string debitText(const std::string& amount) {
    if (!amount.empty() && amount[0] == '-') return amount.substr(1);
    return "-" + amount;
}

// The info sheet, built once and written into every file of the run.
struct InfoCell {
    std::int64_t row;
    int column;
    std::string text;
    bool bold;
};

// The facts of the data set, except the counts and sums of the transactions: those of the rows the
// workbook holds (`written`), so that the sheet never counts an entry the export left out.
std::vector<InfoCell> infoSheet(const exportkernel::StatementTotals& written) {
    std::vector<InfoCell> cells;
    cells.push_back({0, 0, "Bank info", true});
    cells.push_back({3, 0, "Veld", true});
    cells.push_back({3, 1, "Info", true});
    static const char* const kFacts[][2] = {
        {"IBAN(s)", "IBAN"},
        {"TOTAL transactions", "transactions"},
        {"CREDIT transactions", "transactionsCdt"},
        {"DEBIT transactions", "transactionsDbt"},
        {"CREDIT Amnt total", "TOTamtCdt"},
        {"DEBIT Amnt total", "TOTamtDbt"},
        {"Start date", "StartDate"},
        {"End date", "EndDate"},
        {"File count", "FileCount"},
    };
    std::int64_t row = 4;
    const std::map<std::string, std::string> counted = {
        {"transactions", std::to_string(written.rows)},
        {"transactionsCdt", std::to_string(written.creditCount)},
        {"transactionsDbt", std::to_string(written.debitCount)},
        {"TOTamtCdt", CAMTMT940::formatFactAmount(written.creditSum)},
        {"TOTamtDbt", CAMTMT940::formatFactAmount(written.debitSum)},
    };
    for (const auto& fact : kFacts) {
        const auto own = counted.find(fact[1]);
        cells.push_back({row, 0, fact[0], false});
        cells.push_back({row, 1, own != counted.end() ? own->second : CAMTMT940::sGetBANKalgemeen(fact[1]), false});
        ++row;
    }
    cells.push_back({14, 0, "File nr.", true});
    cells.push_back({14, 1, "File name", true});
    cells.push_back({14, 2, "Transactions", false});
    // A file count that is no number counts as 0; a missing file fact (an unrecognised file of a
    // batch) gives empty cells.
    const std::int64_t files = static_cast<std::int64_t>(leadingNumber(CAMTMT940::sGetBANKalgemeen("FileCount")));
    for (std::int64_t i = 0; i < files; ++i) {
        const std::string fact = CAMTMT940::sGetBANKalgemeen("FILE" + exportkernel::zeroPad(i, 3));
        std::vector<std::string> fields;
        std::size_t from = 0;
        while (true) {
            const std::size_t bar = fact.find('|', from);
            fields.push_back(fact.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
        cells.push_back({15 + i, 0, std::to_string(i + 1), false});
        cells.push_back({15 + i, 1, fields.size() > 0 ? fields[0] : std::string(), false});
        cells.push_back({15 + i, 2, fields.size() > 2 ? fields[2] : std::string(), false});
    }
    return cells;
}

// One file of the run: its workbook, formats and sheets.
class Part {
public:
    Part(const fs::path& temp, const std::vector<InfoCell>& info, bool infoFirst) : book_(temp) {
        base_ = book_.addFormat({xlsx::Align::Left, false, {}, -1});
        bold_ = book_.addFormat({xlsx::Align::Left, true, {}, -1});
        date_ = book_.addFormat({xlsx::Align::Left, false, "yyyy-mm-dd", -1});
        amount_ = book_.addFormat({xlsx::Align::Right, false, {}, 4});
        if (infoFirst) {
            writeInfo(book_.addSheet("Bankmutatie info"), info);
            rows_ = &book_.addSheet("Mutaties");
        } else {
            rows_ = &book_.addSheet("Mutaties");
            writeInfo(book_.addSheet("Bankmutatie info"), info);
        }
        rows_->showGridlines();
    }
    xlsx::Workbook& book() { return book_; }
    xlsx::Sheet& rows() { return *rows_; }
    int base() const { return base_; }
    int bold() const { return bold_; }
    int date() const { return date_; }
    int amount() const { return amount_; }

private:
    void writeInfo(xlsx::Sheet& sheet, const std::vector<InfoCell>& info) {
        sheet.showGridlines();
        sheet.setColumns(0, 0, 35);
        sheet.setColumns(1, 1, 100);
        for (const InfoCell& c : info) sheet.writeString(c.row, c.column, c.text, c.bold ? bold_ : base_);
    }
    xlsx::Workbook book_;
    xlsx::Sheet* rows_ = nullptr;
    int base_ = 0, bold_ = 0, date_ = 0, amount_ = 0;
};

// The first day a worksheet holds as a date (its serial number 1); an earlier day would be a serial
// of 0 or below, which a spreadsheet shows as another day or as no date at all.
constexpr const char* kFirstSheetDay = "1900-01-01";

void writeDateCell(Part& part, std::int64_t row, int column, const std::string& text) {
    const std::string day = exportkernel::leadingDate(text);
    if (day.empty() || day < kFirstSheetDay) {
        // No date, or a day before the sheet's first: the text as stored, never a made-up day.
        part.rows().writeString(row, column, text, part.base());
        return;
    }
    part.rows().writeDate(row, column, std::stoi(day.substr(0, 4)), std::stoi(day.substr(5, 2)),
                          std::stoi(day.substr(8, 2)), part.date());
}

// One report row about a cell of the statement's row: file, account, statement, column and value
// fill the text's %1 ... %5.
void reportAboutCell(const exportkernel::StatementReader& rows, TextId text, std::string_view fallback,
                     const char* column, const std::string& value) {
    ErrorModule::AddERRORrow(tekst(text, fallback,
                                   {exportkernel::cleanText(rows.text(col("FileName"))),
                                    exportkernel::cleanText(rows.text(col("StmtIBAN"))),
                                    exportkernel::cleanText(rows.text(col("StmtElctrncSeqNb"))), column,
                                    exportkernel::cleanText(value)}));
}

void reportCell(const exportkernel::StatementReader& rows, const char* column, const std::string& value) {
    reportAboutCell(rows, TextId::CellLeftEmptyFile,
                    "Cel leeg gelaten: bestand %1, rekening %2, afschrift %3, kolom %4: '%5' is geen eindig getal of "
                    "heeft meer dan 15 cijfers.",
                    column, value);
}

// A booking or value date cell whose text is no date.
void reportDateCell(const exportkernel::StatementReader& rows, const char* column, const std::string& value) {
    reportAboutCell(rows, TextId::DateNotReadableFile,
                    "Geen datum: bestand %1, rekening %2, afschrift %3, kolom %4: '%5' is geen datum en staat als "
                    "tekst in de cel.",
                    column, value);
}
// A date cell whose day lies before the worksheet's first day.
void reportEarlyDateCell(const exportkernel::StatementReader& rows, const char* column, const std::string& value) {
    reportAboutCell(rows, TextId::DateBefore1900File,
                    "Datum vóór 1900: bestand %1, rekening %2, afschrift %3, kolom %4: een werkblad kan %5 niet als "
                    "datum bevatten; de datum staat als tekst in de cel.",
                    column, exportkernel::leadingDate(value));
}
// Date notes written per run; the rest are counted in one line.
constexpr std::int64_t kReportedCells = 10;

}  // namespace

void WriteExcel() {
    exportkernel::ExportRun run(kindcode::kExcel, false);
    run.execute([](exportkernel::ExportRun& r) {
        CAMTMT940::sBANKstatus.set("HEAD");
        CAMTMT940::iBANKcurrent = 0;
        const fs::path target = CAMTMT940::fBankFiles[0];
        const std::int64_t split = DECLenFUNCT::ISplitSET > 0 ? DECLenFUNCT::ISplitSET : INT64_MAX;

        CAMTMT940::sBANKstatus.set("SQL");
        exportkernel::StatementReader rows(r.db(), DECLenFUNCT::sGetFilter(1), DECLenFUNCT::bUSEvalDT);
        rows.keepsEveryDecimal();  // number cells keep every digit
        const std::int64_t total = rows.totalRows();
        // A data set without entries gets no workbook: the run ends with its report.
        r.begin(total);
        // The part files' names must fit the folder before any part is written: the last part has
        // the longest number.
        if (total >= split) {
            const fs::path last = xlsx::partFileName(target, total / split + 1);
            const std::size_t limit = tempfiles::nameLimit(last.parent_path());
            const std::string name = last.filename().string();
            if (name.size() > limit)
                throw exportkernel::WriteFailure(
                    exportkernel::WriteFailure::Explained{}, ENAMETOOLONG, tekst(TextId::PartFileNamesToo,
                                        "De namen van de deelbestanden worden te lang: %1 telt %2 bytes en de map "
                                        "neemt er hoogstens %3. Kies een kortere bestandsnaam; er is niets geschreven.",
                                        {name, std::to_string(name.size()), std::to_string(limit)}));
        }

        // The progress window counts the part files.
        // A part is saved at every split and the last one at the end.
        CAMTMT940::iBANKfileCount = split < INT64_MAX ? total / split + 1 : 1;
        CAMTMT940::iBANKfileCurrent = 1;

        const std::vector<InfoCell> info = infoSheet(rows.writtenTotals());
        std::int64_t remaining = total;  // rows not yet in a saved part
        std::int64_t parts = 0;
        // A part that will be saved at a split shows the info sheet first; the last file shows it last.
        auto open = [&] { return std::make_unique<Part>(target, info, remaining >= split); };
        std::unique_ptr<Part> part = open();
        std::int64_t sheetRow = 0;
        double balance = 0;
        std::vector<std::string> values;
        values.reserve(std::size(kColumns));
        std::int64_t undatedCells = 0;

        while (rows.nextStatement()) {
            const exportkernel::StatementTotals& t = rows.totals();
            balance =
                (t.iban.empty() && t.number.empty()) ? 0.0 : r.saldo().dGetSaldo(t.iban, t.number, t.firstDate, false, t.currencyKey);
            while (rows.nextRow()) {
                r.entry();
                if (sheetRow == 0) {
                    part->rows().setColumns(1, 52, 14.0);
                    for (std::size_t c = 0; c < std::size(kColumns); ++c)
                        part->rows().writeString(0, static_cast<int>(c), kColumns[c].title, part->bold());
                }
                ++sheetRow;
                // Side and amount by the statement reader's rules, so the cells agree with the
                // statement's balances.
                const bool debit = rows.debit();
                const double own = debit ? -rows.amount() : rows.amount();
                const int ownColumn = textEquals(rows.text(col("Details")), "true") ? col("AmtDtlsAmt") : col("Amt");
                balance += own;
                // An amount cell signed by the row's side. An amount that is not stored (or was not
                // read) leaves its cell empty on either side: never a made-up 0.
                auto amountCell = [&](int column, double magnitude, std::string& value, std::optional<double>& number) {
                    if (!rows.isNumber(column)) return;
                    value = "0";
                    number = debit ? -magnitude : magnitude;
                };
                for (std::size_t c = 0; c < std::size(kColumns); ++c) {
                    const Column& column = kColumns[c];
                    std::string value;
                    std::optional<double> number;
                    switch (column.source) {
                        case kAmount: amountCell(col("Amt"), std::fabs(rows.number(col("Amt"))), value, number); break;
                        case kDetailAmount: amountCell(ownColumn, rows.amount(), value, number); break;
                        case kSide: value = debit ? "DBIT" : "CRDT"; break;
                        case col("BookgDt"): {
                            // A row without booking date is dated by its value date in booking-date mode.
                            value = rows.bookingDate();
                            if (value.empty()) value = rows.text(column.source);
                            break;
                        }
                        case kBalance: value = "0"; break;
                        case kBatchTotal: {
                            const std::string batch = rows.text(col("BtchTtlAmt"));
                            value = (rows.text(col("BtchCdtDbtInd")) == "DBIT" && !batch.empty()) ? debitText(batch)
                                                                                                  : batch;
                            break;
                        }
                        default: value = rows.text(column.source);
                    }
                    if (value.empty()) continue;
                    const int at = static_cast<int>(c);
                    if (column.source == kBalance) {
                        // After the entries of a statement left out: the bank's closing balance
                        // counted back, where the data set holds it.
                        part->rows().writeNumber(sheetRow, at,
                                                 exportkernel::checkedBalance(rows.balanceFromClosing().value_or(balance), t),
                                                 part->amount());
                    } else if (column.kind == Number) {
                        const double v = number ? *number : leadingNumber(value);
                        // A number too large for a cell's digits (or for a double) stays out of the
                        // sheet and is reported.
                        if (!exportkernel::amountFits(v)) {
                            reportCell(rows, column.title, value);
                            continue;
                        }
                        part->rows().writeNumber(sheetRow, at, v, part->amount());
                    }
                    else if (column.kind == Date) {
                        // A booking or value date that is no date is written as its text, with a note.
                        const std::string day = exportkernel::leadingDate(value);
                        if ((column.source == col("BookgDt") || column.source == col("ValDt")) && day.empty() &&
                            ++undatedCells <= kReportedCells)
                            reportDateCell(rows, column.title, value);
                        else if (!day.empty() && day < kFirstSheetDay && ++undatedCells <= kReportedCells)
                            reportEarlyDateCell(rows, column.title, value);
                        writeDateCell(*part, sheetRow, at, value);
                    }
                    else
                        part->rows().writeString(sheetRow, at, value, part->base());
                }
                if (sheetRow == split) {
                    sheetRow = 0;
                    ++parts;
                    part->book().saveAs(xlsx::partFileName(target, parts));
                    ++CAMTMT940::iBANKfileCurrent;
                    remaining -= split;
                    part = open();
                }
            }
        }
        if (undatedCells > kReportedCells)
            ErrorModule::AddERRORrow(tekst(TextId::FurtherTransactionsWithThe,
                                           "Nog meer transacties met hetzelfde probleem: %1.",
                                           {numbertext::shownCount(undatedCells - kReportedCells)}));
        if (parts == 0)
            part->book().saveAs(target);
        else
            part->book().saveAs(xlsx::partFileName(target, parts + 1));
    });
}
