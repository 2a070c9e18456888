#include "core/Globals.h"

#include "core/Db.h"
#include "core/Settings.h"

namespace DECLenFUNCT {

std::filesystem::path fappDATA;
std::filesystem::path DBfolderALG;
std::filesystem::path fSWAPfolder;
std::string sALGkey;
std::string sProgname;
std::string sProgvers;
std::string sCommandLine;

std::string sTaal;
std::vector<std::string> sTeksten(kTextCount);

std::shared_ptr<Dataset> Dshare;
std::string sWindowName;
std::string sInstruct;
std::string sExtraInfo;
std::filesystem::path Fshare;
std::atomic<std::int64_t> iTaskprogressBar{0};
std::string sSHARE;
std::string sVALUE;
std::string sOPTIONS;

std::string sMainFilter;
std::vector<std::string> sFILTERoptionsIBAN;
std::string sFilteroptionDATE = "false||";
std::string sStartDATE;
std::string sEndDATE;

std::atomic<std::int64_t> iBankSELECTED{99};
std::atomic<bool> bUSEvalDT{true};
std::atomic<bool> bNewWindow{true};
std::int64_t ISplitSET = 500000;
bool bODS = false;

bool bOpenAppWithFile = false;
std::filesystem::path fOpenAppdirect;
std::atomic<bool> bUpdateklaar{false};
std::atomic<bool> bUpdate{false};
SharedText sUpdate;

std::string sValuta;
bool bECBkoers = false;
double dExchangeRate = 0;

void resetToInitial() {
    forgetSettingsNotKept();
    fappDATA.clear();
    DBfolderALG.clear();
    fSWAPfolder.clear();
    sALGkey.clear();
    sProgname.clear();
    sProgvers.clear();
    sCommandLine.clear();
    sTaal.clear();
    sTeksten.assign(kTextCount, std::string());
    Dshare.reset();
    sWindowName.clear();
    sInstruct.clear();
    sExtraInfo.clear();
    Fshare.clear();
    iTaskprogressBar = 0;
    sSHARE.clear();
    sVALUE.clear();
    sOPTIONS.clear();
    sMainFilter.clear();
    sFILTERoptionsIBAN.clear();
    sFilteroptionDATE = "false||";
    sStartDATE.clear();
    sEndDATE.clear();
    iBankSELECTED = 99;
    bUSEvalDT = true;
    bNewWindow = true;
    ISplitSET = 500000;
    bODS = false;
    bOpenAppWithFile = false;
    fOpenAppdirect.clear();
    bUpdateklaar = false;
    bUpdate = false;
    sUpdate.set({});
    sValuta.clear();
    bECBkoers = false;
    dExchangeRate = 0;
}

}  // namespace DECLenFUNCT

namespace CAMTMT940 {

SharedText sBANKactie;
std::vector<std::filesystem::path> fBankFiles;
std::filesystem::path fDATAdb;
SharedText sBANKtype;
SharedText sBANKstatus;
std::atomic<bool> bBANKklaar{false};
std::atomic<std::int64_t> iBANKcurrent{0};
std::atomic<std::int64_t> iBANKtotal{0};
std::atomic<std::int64_t> iBANKbytesRead{0};
std::atomic<std::int64_t> iBANKbytesTotal{0};
std::atomic<std::int64_t> iBANKfileCurrent{0};
std::atomic<std::int64_t> iBANKfileCount{0};
std::int64_t iBANKSCRxtop = 0;
std::int64_t iBANKSCRytop = 0;
std::int64_t iBANKSCRwidth = 0;
std::int64_t iBANKSCRheight = 0;
std::atomic<std::int64_t> iNTRYcount{0};
std::atomic<std::int64_t> iDETAILcount{0};
std::atomic<std::int64_t> iStoreDetailCount{0};
std::atomic<std::int64_t> iFileCount{0};
SharedTextList sIBANread;
SharedText sERROR;
std::shared_ptr<Db> DBbf;

std::atomic<bool> bDeleteSpecial{false};

std::vector<std::string> filterveldenAAN;
std::vector<std::string> filterVELD;
std::vector<std::string> filterOPERATOR;
std::vector<std::string> filterWAARDE;
std::string filterTAAL;
bool filterDRAAIaan = false;
std::string filterDRAAIcolField;
std::string filterDRAAIrowField;
std::string filterDRAAIvalueField;
std::string filterDRAAIbewerkingField;
std::vector<std::int64_t> filterDRAAIproperties;
std::int64_t filterTABLElistindex = 0;
bool filterBamt2saldo = false;

std::int64_t getal = 0;
std::int64_t iRiskScore = 0;
std::string sFlag;
std::vector<std::string> sZoektermen;

void resetToInitial() {
    sBANKactie.set({});
    fBankFiles.clear();
    fDATAdb.clear();
    sBANKtype.set({});
    sBANKstatus.set({});
    bBANKklaar = false;
    iBANKcurrent = 0;
    iBANKtotal = 0;
    iBANKbytesRead = 0;
    iBANKbytesTotal = 0;
    iBANKfileCurrent = 0;
    iBANKfileCount = 0;
    iBANKSCRxtop = iBANKSCRytop = iBANKSCRwidth = iBANKSCRheight = 0;
    iNTRYcount = 0;
    iDETAILcount = 0;
    iStoreDetailCount = 0;
    iFileCount = 0;
    sIBANread.clear();
    sERROR.set({});
    DBbf.reset();
    bDeleteSpecial = false;
    filterveldenAAN.clear();
    filterVELD.clear();
    filterOPERATOR.clear();
    filterWAARDE.clear();
    filterTAAL.clear();
    filterDRAAIaan = false;
    filterDRAAIcolField.clear();
    filterDRAAIrowField.clear();
    filterDRAAIvalueField.clear();
    filterDRAAIbewerkingField.clear();
    filterDRAAIproperties.clear();
    filterTABLElistindex = 0;
    filterBamt2saldo = false;
    getal = 0;
    iRiskScore = 0;
    sFlag.clear();
    sZoektermen.clear();
}

}  // namespace CAMTMT940
