#pragma once
// Reader of SEPA credit-transfer initiation files (pain.001): one Transactions row per credit
// transfer, as a debit of the paying account (the block's debtor) with the creditor as
// counterparty. All rows of a file go in inside one transaction: the file lands whole or not at all.

#include <functional>

#include "readers/pain/SepaRecords.h"

class SepaPain001 : public SepaPaymentFile<PAIN01batch, PAIN01transactions> {
public:
    // Called with the current block and transfer just before the transfer's row is written.
    std::function<void(const PAIN01batch&, const PAIN01transactions&)> onTransfer;

    // Reads fSEPAfile into the data database CAMTMT940::fDATAdb, raising CAMTMT940::iDETAILcount by
    // one per row. A missing file reads nothing. A file that is not well-formed, a refused row or a
    // failing commit drops the file's rows and is reported in the error report. Sets
    // CAMTMT940::bBANKklaar at its end; never throws.
    void Read();

    // Writes BATCHES and TRANSACTIONS as a pain.001.001.03 file at fSEPAfile, one element a line with TAB
    // indentation and CR LF line ends (the writer lives in src/writers/SepaPainWriter.cpp). Empty
    // fields that have a default are filled in from one instant of the run and keep it. Throws on a
    // file that cannot be created or written; the lines written so far stay in the file.
    void Write();
};
