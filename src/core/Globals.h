#pragma once
// Application-wide state shared by windows, dialogs and worker threads.
//
// DECLenFUNCT holds the paths, language, hand-over slots between windows, main filter and options.
// CAMTMT940 holds the state of an import or export run, the CAMT reader, the smart filter and the
// drill-down parameters.
//
// Threads: a worker (import/export, task, update check) publishes numbers and flags through atomics
// and texts through SharedText; a window timer reads them. Inputs of a run are set before its worker
// starts; its results are read after the worker has ended. Everything else is touched by the GUI
// thread only.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/SharedText.h"

class Dataset;
class Db;

namespace DECLenFUNCT {

// Paths and identity (set once at start-up).
extern std::filesystem::path fappDATA;
extern std::filesystem::path DBfolderALG;
extern std::filesystem::path fSWAPfolder;
extern std::string sALGkey;
extern std::string sProgname;
extern std::string sProgvers;
extern std::string sCommandLine;  // the captured argument text, trimmed

// Language.
constexpr int kTextCount = 4000;  // text numbers 0..3999
extern std::string sTaal;
extern std::vector<std::string> sTeksten;  // always kTextCount elements

// Hand-over slots.
extern std::shared_ptr<Dataset> Dshare;
extern std::string sWindowName;
extern std::string sInstruct;
extern std::string sExtraInfo;
extern std::filesystem::path Fshare;
extern std::atomic<std::int64_t> iTaskprogressBar;
extern std::string sSHARE;
extern std::string sVALUE;
extern std::string sOPTIONS;

// Main filter.
extern std::string sMainFilter;
extern std::vector<std::string> sFILTERoptionsIBAN;
extern std::string sFilteroptionDATE;
extern std::string sStartDATE;
extern std::string sEndDATE;

// Export and result options.
extern std::atomic<std::int64_t> iBankSELECTED;
extern std::atomic<bool> bUSEvalDT;
extern std::atomic<bool> bNewWindow;
extern std::int64_t ISplitSET;
extern bool bODS;

// Open-with-file and update check.
extern bool bOpenAppWithFile;
extern std::filesystem::path fOpenAppdirect;
extern std::atomic<bool> bUpdateklaar;
extern std::atomic<bool> bUpdate;
extern SharedText sUpdate;

// Currency conversion.
extern std::string sValuta;
extern bool bECBkoers;
extern double dExchangeRate;

// Puts every property back to its value at program start (tests use this between cases).
void resetToInitial();

}  // namespace DECLenFUNCT

namespace CAMTMT940 {

// Import and export run.
extern SharedText sBANKactie;
extern std::vector<std::filesystem::path> fBankFiles;
extern std::filesystem::path fDATAdb;
extern SharedText sBANKtype;
extern SharedText sBANKstatus;
extern std::atomic<bool> bBANKklaar;
extern std::atomic<std::int64_t> iBANKcurrent;
extern std::atomic<std::int64_t> iBANKtotal;
// How far the reader of an import has come in its file, in bytes of the file, and the file's size:
// what the progress window shows of an import (core/ReadProgress.h). iBANKcurrent counts the
// entries read.
extern std::atomic<std::int64_t> iBANKbytesRead;
extern std::atomic<std::int64_t> iBANKbytesTotal;
extern std::atomic<std::int64_t> iBANKfileCurrent;
extern std::atomic<std::int64_t> iBANKfileCount;
extern std::int64_t iBANKSCRxtop;
extern std::int64_t iBANKSCRytop;
extern std::int64_t iBANKSCRwidth;
extern std::int64_t iBANKSCRheight;
extern std::atomic<std::int64_t> iNTRYcount;
extern std::atomic<std::int64_t> iDETAILcount;
extern std::atomic<std::int64_t> iStoreDetailCount;
extern std::atomic<std::int64_t> iFileCount;
extern SharedTextList sIBANread;
extern SharedText sERROR;
// The connection to data.sqlite that a reader uses while it imports (set and used by the worker).
extern std::shared_ptr<Db> DBbf;

// CAMT reader: the option that removes special characters.
extern std::atomic<bool> bDeleteSpecial;

// Smart filter and pivot.
extern std::vector<std::string> filterveldenAAN;
extern std::vector<std::string> filterVELD;
extern std::vector<std::string> filterOPERATOR;
extern std::vector<std::string> filterWAARDE;
// The interface language the values of filterWAARDE were typed in (empty: none stored yet).
extern std::string filterTAAL;
extern bool filterDRAAIaan;
extern std::string filterDRAAIcolField;
extern std::string filterDRAAIrowField;
extern std::string filterDRAAIvalueField;
extern std::string filterDRAAIbewerkingField;
extern std::vector<std::int64_t> filterDRAAIproperties;
extern std::int64_t filterTABLElistindex;
extern bool filterBamt2saldo;

// The last drill-down's parameters (the queries take them as arguments) and the search terms.
extern std::int64_t getal;
extern std::int64_t iRiskScore;
extern std::string sFlag;
extern std::vector<std::string> sZoektermen;

void resetToInitial();

}  // namespace CAMTMT940
