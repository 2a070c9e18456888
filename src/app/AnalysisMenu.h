#pragma once

#include <QString>

class QWidget;

// Runs one item of the analysis menu (and the cached-screening items). The main window's menu
// dispatch calls it with `owner` = the main window and `itemName` = the item's name for these
// items:
//   MIinfoBANKfile, MIriscSCOREsummary, MIriscSCOREflags, MItoonTransactiesDetails,
//   MItransPerPartyIBAN, MItegenrekeningPerPeriode, MIsaldoRek, MIbenfordLaw, MIdayofweek,
//   MIfeestdagen, MIrondeBedragen, MIdoubleUseIBAN, MInameAndDoubeIBAN, MIinvalidIBAN,
//   MIDoubleTransactions, MIGrapverloop, MIGrapBijAf,
//   MIzoektermen, MIzoektermenDETAILS, MisanctiesPartyNM, MIcasheverwijderen,
//   MIriscSCOREcalc.
// Answers true when the item was recognised and handled, false when it is not handled here.
bool runAnalysisMenuItem(QWidget* owner, const QString& itemName);
