/*
 * Forwards the converter's operations to the modules that do the work, so the format rules live
 * there and not here. A read takes its file and its target from fFile and fDatabase, which the
 * caller sets beforehand, and hands back the module's RunReport unchanged. The writers get neither
 * path from the object. Creating the database is the one operation with logic of its own, because
 * its failures have to end up in the error report.
 */
#include "convert/CAMTMT940class.h"

#include "core/ErrorModule.h"
#include "core/Language.h"
#include "core/RunStop.h"
#include "readers/camt/ReadCAMT053.h"
#include "readers/coda/ReadCODA.h"
#include "readers/json/ReadJSON.h"
#include "readers/mt940/ReadMT940.h"
#include "readers/ofx/ReadOFX10.h"
#include "store/BICloader.h"
#include "store/DataDb.h"
#include "store/Statements.h"
#include "writers/ExportKernel.h"
#include "writers/WriterText.h"
#include "writers/Writers.h"

// The stop functions are static and use no member, so a request is not tied to one converter
// object.
void CAMTMT940class::requestStop() { CAMTMT940::requestStop(); }
void CAMTMT940class::clearStop() { CAMTMT940::clearStop(); }
bool CAMTMT940class::bStopRequested() { return CAMTMT940::bStopRequested(); }

// ---- Readers, writers and store operations: each forwards to its module. -------------------

RunReport CAMTMT940class::ReadCAMT053() { return ::ReadCAMT053(fFile, fDatabase); }
// The store answers the message to show when the file cannot be made; the converter runs on the
// worker thread, so the message goes into the error report instead of a message box.
void CAMTMT940class::CreateDatabase() {
    // Stays empty on success; a returned message and a caught exception both end up here and are
    // reported once below.
    std::string message;
    try {
        message = CAMTMT940::CreateDatabase(fDatabase);
    } catch (const std::exception& e) {
        // Only exceptions derived from std::exception become a message; any other type leaves the
        // method.
        message = tekst(TextId::CreatingTheDatabaseFailed, "Fout met aanmaken database. Fout : %1", {e.what()});
    }
    if (!message.empty()) {
        // The method returns normally after a failure, so the row and the flag are the only signs
        // of it.
        ErrorModule::AddERRORrow(message);
        ErrorModule::bIsError = true;
    }
}
// The leading :: is needed: a plain WriteExcel() would find this member and call itself without
// end.
void CAMTMT940class::WriteExcel() { ::WriteExcel(); }
RunReport CAMTMT940class::ReadMT940(bool bMT942) { return ::ReadMT940(fFile, fDatabase, bMT942); }
RunReport CAMTMT940class::ReadCODA() { return ::ReadCODA(fFile, fDatabase); }
void CAMTMT940class::WriteHTML() { ::WriteHTML(); }
void CAMTMT940class::WriteCAMT053(std::int64_t iBankProfile) { ::WriteCAMT053(iBankProfile); }
double CAMTMT940class::dGetSaldo(const std::string& sIBAN, const std::string& sStmtId, const std::string& sDate,
                                 bool bWholeAccount) {
    // fDatabase is not passed, so setting it does not choose the data behind this balance.
    return CAMTMT940::dGetSaldo(sIBAN, sStmtId, sDate, bWholeAccount);
}
void CAMTMT940class::WriteOFX() { ::WriteOFX(); }
RunReport CAMTMT940class::ReadOFX10() { return ::ReadOFX10(fFile, fDatabase); }
void CAMTMT940class::WriteMT940(std::int64_t iBankProfile) { ::WriteMT940(iBankProfile); }
RunReport CAMTMT940class::ReadJSON() { return ::ReadJSON(fFile, fDatabase); }
std::string CAMTMT940class::sGETBIC(const std::string& sIBAN) { return BICloader::sBICcodeGET(sIBAN); }
void CAMTMT940class::WriteCODA() { ::WriteCODA(); }

// ---- MT940 conversions ----------------------------------------------------------------------

std::string CAMTMT940class::sConvDatumMT940(const std::string& sDate, const std::string& sRefDate) {
    return ::sConvDatumMT940(sDate, sRefDate);
}

std::string CAMTMT940class::sConvAmntMT940(const std::string& sAmount) { return ::sConvAmntMT940(sAmount); }

// ---- Text helpers: the writers' own (writers/ExportKernel.h, writers/WriterText.h) ---------------

std::string CAMTMT940class::escapeXMLdata(const std::string& s) { return exportkernel::escapeXMLdata(s); }
std::string CAMTMT940class::Repeat(const std::string& s, std::int64_t count) { return exportkernel::Repeat(s, count); }
std::string CAMTMT940class::sTabs(std::int64_t count) { return exportkernel::sTabs(count); }
// The count is in steps of two: 3 gives six spaces, while sTabs(3) gives three tabs.
std::string CAMTMT940class::sSpatie(std::int64_t count) { return writertext::sSpatie(count); }
std::string CAMTMT940class::escapeOFXdata(const std::string& s) { return exportkernel::escapeMarkup(s); }
std::string CAMTMT940class::sGetMT940date(const std::string& sDate) { return exportkernel::sGetMT940date(sDate); }
std::string CAMTMT940class::sMinusOnedayDATA(const std::string& sDate) { return exportkernel::sMinusOnedayDATA(sDate); }
std::string CAMTMT940class::sEscapeFileName(const std::string& sName) { return writertext::sEscapeFileName(sName); }
bool CAMTMT940class::IsNieuwAfschrift(const Statement& rs, const std::string& sIBAN, const std::string& sStmt,
                                      bool bIBANonly) {
    // Nothing is remembered between calls; the caller keeps the previous IBAN and statement
    // number.
    return writertext::IsNieuwAfschrift(rs, sIBAN, sStmt, bIBANonly);
}
