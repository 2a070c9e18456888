#pragma once
// The payment records of SEPA payment-initiation files: one payment block ("PmtInf") and one
// payment of a credit-transfer file (pain.001) and of a direct-debit file (pain.008). The readers
// fill a current block and a current payment while they walk a file; the payment-file writers take
// lists of them. Plain data: no operations, no invariants.
//
// Initial values: texts empty, numbers 0, address lists empty. A field whose element is missing or
// has no value keeps its initial value; a later element replaces an earlier one, except address
// lines, which accumulate in document order.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// One payment block of a credit-transfer file.
struct PAIN01batch {
    std::string BATCHid;                   // PmtInfId
    std::string BATCHmethod;               // PmtMtd
    std::int64_t BATCHtotalitems = 0;      // NbOfTxs, as a count
    double BATCHctrlSUM = 0;               // CtrlSum
    std::string BATCHservice;              // PmtTpInf/SvcLvl/Cd
    std::string BATCHexecuteDate;          // ReqdExctnDt, as written
    std::string DEBTORname;                // Dbtr/Nm
    std::string DEBTORiban;                // DbtrAcct/Id/IBAN: the account that pays
    std::string DEBTORbic;                 // DbtrAgt/FinInstnId/BIC
    std::vector<std::string> DEBTORadres;  // Dbtr/PstlAdr/AdrLine, one entry per line
    std::string DEBTORcountry;             // Dbtr/CtryOfRes
    std::string BATCHChrgBr;               // ChrgBr
};

// One credit transfer ("CdtTrfTxInf").
struct PAIN01transactions {
    std::int64_t BATCHnr = 0;                // 1-based position of its block in the file object's BATCHES
    std::string TRANSEndToEndId;             // PmtId/EndToEndId
    double TRANSamount = 0;                  // Amt/InstdAmt
    bool TRANSamountRead = true;             // false: the file gave no amount that could be read
    std::string TRANScurrency;               // the Ccy attribute of Amt/InstdAmt
    std::string TRANSdescription;            // RmtInf/Ustrd, the last one
    std::string CREDITORname;                // Cdtr/Nm
    std::string CREDITORiban;                // CdtrAcct/Id/IBAN
    std::string CREDITORbic;                 // CdtrAgt/FinInstnId/BIC
    std::vector<std::string> CREDITORadres;  // Cdtr/PstlAdr/AdrLine, one entry per line
    std::string CREDITORcountry;             // Cdtr/CtryOfRes
};

// One payment block of a direct-debit file.
struct PAIN08batch {
    std::string BATCHid;                     // PmtInfId
    std::string BATCHmethod;                 // PmtMtd
    std::int64_t BATCHtotalitems = 0;        // NbOfTxs, as a count
    double BATCHctrlSUM = 0;                 // CtrlSum
    std::string BATCHservice;                // PmtTpInf/SvcLvl/Cd
    std::string BATCHcollectDate;            // ReqdColltnDt, as written
    std::string CREDITORname;                // Cdtr/Nm
    std::string CREDITORiban;                // CdtrAcct/Id/IBAN: the account that collects
    std::string CREDITORbic;                 // CdtrAgt/FinInstnId/BIC
    std::vector<std::string> CREDITORadres;  // Cdtr/PstlAdr/AdrLine, one entry per line
    std::string CREDITORcountry;             // Cdtr/CtryOfRes
    std::string BATCHChrgBr;                 // ChrgBr
    std::string BATCHBtchBookg;              // BtchBookg, as the text written
    std::string BATCHincassoINSTR;           // PmtTpInf/LclInstrm/Cd
    std::string BATCHsequence;               // PmtTpInf/SeqTp
    std::string CREDITORidentifier;          // CdtrSchmeId/Id/PrvtId/Othr/Id
};

// One direct debit ("DrctDbtTxInf").
struct PAIN08transactions {
    std::int64_t BATCHnr = 0;              // 1-based position of its block in the file object's BATCHES
    std::string TRANSEndToEndId;           // PmtId/EndToEndId
    double TRANSamount = 0;                // InstdAmt
    bool TRANSamountRead = true;           // false: the file gave no amount that could be read
    std::string TRANScurrency;             // the Ccy attribute of InstdAmt
    std::string TRANSdescription;          // RmtInf/Ustrd, the last one
    std::string DEBTORname;                // Dbtr/Nm
    std::string DEBTORiban;                // DbtrAcct/Id/IBAN
    std::string DEBTORbic;                 // DbtrAgt/FinInstnId/BIC
    std::vector<std::string> DEBTORadres;  // Dbtr/PstlAdr/AdrLine, one entry per line
    std::string DEBTORcountry;             // Dbtr/CtryOfRes or Dbtr/PstlAdr/Ctry, whichever comes later
    std::string DEBTORmandaatID;           // DrctDbtTx/MndtRltdInf/MndtId
    std::string DEBTORmandaatDate;         // DrctDbtTx/MndtRltdInf/DtOfSgntr, as written
};

// What a payment file object holds whatever its kind (SepaPain001, SepaPain008): the file, the
// group header as the file states it, and the blocks and payments for writing.
template <class Batch, class Payment>
struct SepaPaymentFile {
    // The file to read or write; set before Read or Write.
    std::filesystem::path fSEPAfile;

    // Group header, as the file states it.
    std::string HEADid;                // MsgId
    std::string HEADcrtdateTime;       // CreDtTm, as written
    std::int64_t TRANitotalitems = 0;  // NbOfTxs, as a count
    double TRANctrlSUM = 0;            // CtrlSum
    std::string HEADinitpartyNM;       // InitgPty/Nm

    // Blocks and payments for the writing of a file; Read adds nothing to them.
    std::vector<Batch> BATCHES;
    std::vector<Payment> TRANSACTIONS;

    // Size of the pieces the file is parsed in.
    std::size_t pieceSize = 1 << 20;
};
