#pragma once
// Reader of SEPA direct-debit initiation files (pain.008): one Transactions row per direct debit,
// as a credit of the collecting account (the block's creditor) with the debtor as counterparty.
// All rows of a file go in inside one transaction: the file lands whole or not at all.

#include <functional>

#include "readers/pain/SepaRecords.h"

class SepaPain008 : public SepaPaymentFile<PAIN08batch, PAIN08transactions> {
public:
    // Called with the current block and direct debit just before the direct debit's row is written.
    std::function<void(const PAIN08batch&, const PAIN08transactions&)> onDirectDebit;

    // Reads fSEPAfile into the data database CAMTMT940::fDATAdb, raising CAMTMT940::iDETAILcount by
    // one per row. A missing file reads nothing. A file that is not well-formed, a refused row or a
    // failing commit drops the file's rows and is reported in the error report. Sets
    // CAMTMT940::bBANKklaar at its end; never throws.
    void Read();

    // Writes BATCHES and TRANSACTIONS as a pain.008.001.02 file at fSEPAfile, one element a line with TAB
    // indentation and CR LF line ends (the writer lives in src/writers/SepaPainWriter.cpp). Empty
    // fields that have a default are filled in from one instant of the run and keep it. Throws on a
    // file that cannot be created or written; the lines written so far stay in the file.
    void Write();
};
