#pragma once
// The statement converter: one object per import or export run. It holds a reader or a writer for
// every statement format, the creation of the data database, the balance of an account at a date
// and the BIC of an IBAN. The import and export worker drives it; every operation reports its own
// problems (error report or CAMTMT940::sERROR); a reader also answers what its run reported
// (core/RunReport.h).
//
// The operations are virtual in a fixed order so a test can put a stand-in reader or writer in
// place of the real one without touching the worker. Which operation reads or writes which type
// code is decided by the file-kind table (convert/FileKinds.h), never here.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/RunReport.h"

class Statement;

class CAMTMT940class {
public:
    CAMTMT940class() = default;
    virtual ~CAMTMT940class() = default;
    CAMTMT940class(const CAMTMT940class&) = delete;
    CAMTMT940class& operator=(const CAMTMT940class&) = delete;

    // The statement file that the next reader call imports.
    std::filesystem::path fFile;
    // The data database "data.sqlite" that CreateDatabase creates and the readers fill.
    std::filesystem::path fDatabase;

    // Operations, in their fixed order.
    virtual RunReport ReadCAMT053();           // fFile as CAMT.052/053/054 into fDatabase
    virtual void CreateDatabase();             // fDatabase with its tables (and its folder)
    virtual void WriteExcel();                 // XLSX workbook to fBankFiles[0]
    virtual RunReport ReadMT940(bool bMT942);  // fFile as MT940 (false) or MT942 (true)
    virtual RunReport ReadCODA();              // fFile as CODA 2
    virtual void WriteHTML();                  // XHTML report to fBankFiles[0]
    virtual void WriteCAMT053(std::int64_t iBankProfile);
    virtual double dGetSaldo(const std::string& sIBAN, const std::string& sStmtId, const std::string& sDate,
                             bool bWholeAccount);  // balance at the start of sDate
    virtual void WriteOFX();                       // OFX 1.0.2 to fBankFiles[0]
    virtual RunReport ReadOFX10();                 // fFile as OFX 1.x
    virtual void WriteMT940(std::int64_t iBankProfile);
    virtual RunReport ReadJSON();  // fFile as the JSON transaction export
    virtual std::string sGETBIC(const std::string& sIBAN);
    virtual void WriteCODA();  // CODA files next to fBankFiles[0]

    // Text helpers of the readers and writers (the writers use writers/WriterText.h directly).
    static std::string sConvDatumMT940(const std::string& sDate, const std::string& sRefDate);
    static std::string sConvAmntMT940(const std::string& sAmount);
    // "&", '"', "<", ">", "'", line feed and carriage return as entities; character 26 removed.
    static std::string escapeXMLdata(const std::string& s);
    // The text count times; empty for a count of 0 or less.
    static std::string Repeat(const std::string& s, std::int64_t count);
    static std::string sTabs(std::int64_t count);    // count tabs
    static std::string sSpatie(std::int64_t count);  // twice count spaces
    // "&", "<" and ">" as entities.
    static std::string escapeOFXdata(const std::string& s);
    // "YYYY-MM-DD" -> "YYMMDD"; a text that is not such a date comes back unchanged.
    static std::string sGetMT940date(const std::string& sDate);
    // The day before a "YYYY-MM-DD" date; a text that is not such a date comes back unchanged.
    static std::string sMinusOnedayDATA(const std::string& sDate);
    // The name without control characters and \ / : * ? " < > |; "." and ".." become "_".
    static std::string sEscapeFileName(const std::string& sName);
    // Whether the current row of rs starts a new statement: its StmtIBAN differs from sIBAN, or
    // (unless bIBANonly) its StmtElctrncSeqNb differs from sStmt. A row set without these columns
    // never starts one.
    static bool IsNieuwAfschrift(const Statement& rs, const std::string& sIBAN, const std::string& sStmt,
                                 bool bIBANonly);

    // Cancellation of the running import or export (core/RunStop.h).
    static void requestStop();
    static void clearStop();
    static bool bStopRequested();
};
