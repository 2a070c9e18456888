/*
 * Writes a synthetic bank statement file as XML text straight to a stream, with no XML library or
 * escaping. Every value follows from the entry number, so the same arguments give the same bytes.
 * generate walks the entries once, taking each amount in cents from entryCents and its text from
 * amount; when closing balances are wanted it first runs ahead over the statement's entries to sum
 * them.
 */
#pragma once
// The generated camt.053 file of the CAMT benchmarks: ENTRIES entries in statements of 1,000, half of
// them with transaction details (counterparty, address lines, remittance text with a non-ASCII
// character), the other half with an entry text only.

#include <filesystem>
#include <fstream>
#include <string>

namespace benchcamt {

// The balances each statement carries.
enum class Balances { None, Opening, OpeningClosing };

// For n from 0 up the result lies between 100 and 500099 cents: n = 0 gives 100, n = 1 gives 8019.
inline long entryCents(long n) { return 100 + (n * 7919) % 500000; }

inline std::string amount(long cents) {
    std::string s = std::to_string(cents / 100);
    s += '.';
    const long c = cents % 100;
    if (c < 10) s += '0';
    s += std::to_string(c);
    return s;
}

inline void generate(const std::filesystem::path& file, long entries, Balances balances) {
    std::ofstream out(file, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">\n<BkToCstmrStmt>\n"
           "<GrpHdr><MsgId>BENCH-1</MsgId><CreDtTm>2024-01-31T18:00:00</CreDtTm></GrpHdr>\n";
    const long perStatement = 1000;
    long n = 0;
    // n runs on across statements, which keeps entry references unique. 2,500 entries give
    // statements of 1000, 1000 and 500; zero entries give none.
    for (long s = 0; n < entries; ++s) {
        out << "<Stmt><Id>ST-" << s << "</Id><ElctrncSeqNb>" << s + 1
            << "</ElctrncSeqNb><CreDtTm>2024-01-31T18:00:00</CreDtTm>"
               "<Acct><Id><IBAN>NL91ABNA0417164300</IBAN></Id><Ccy>EUR</Ccy></Acct>\n";
        if (balances != Balances::None)
            out << "<Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">1000.00</Amt>"
                   "<CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>2024-01-31</Dt></Dt></Bal>\n";
        if (balances == Balances::OpeningClosing) {
            // The closing balance is the opening one plus the statement's entries.
            long closing = 100000;
            // Must use the same sign rule and amounts as the entry loop below, or the balance no
            // longer matches. The second bound covers a short last statement.
            for (long k = n; k < n + perStatement && k < entries; ++k)
                closing += (k % 3 == 0 ? 1 : -1) * entryCents(k);
            // The sign moves into the indicator: -2550 cents becomes 25.50 with DBIT.
            out << "<Bal><Tp><CdOrPrtry><Cd>CLBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">"
                << amount(closing < 0 ? -closing : closing) << "</Amt><CdtDbtInd>" << (closing < 0 ? "DBIT" : "CRDT")
                << "</CdtDbtInd><Dt><Dt>2024-01-31</Dt></Dt></Bal>\n";
        }
        for (long k = 0; k < perStatement && n < entries; ++k, ++n) {
            const long cents = entryCents(n);
            const char* ind = (n % 3 == 0) ? "CRDT" : "DBIT";
            out << "<Ntry><NtryRef>R" << n << "</NtryRef><Amt Ccy=\"EUR\">" << amount(cents) << "</Amt><CdtDbtInd>"
                << ind
                << "</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>2024-01-31</Dt></BookgDt><ValDt><Dt>2024-01-31</Dt>"
                   "</ValDt><BkTxCd><Domn><Cd>PMNT</Cd><Fmly><Cd>RCDT</Cd><SubFmlyCd>ESCT</SubFmlyCd></Fmly></Domn>"
                   "</BkTxCd>";
            if (n % 2 == 0) {
                // The counterparty is the debtor of a credit and the creditor of a debit, so
                // opening and closing tags must test the same condition. Name and IBAN share n %
                // 997: entry 1000 gets number 3 and 1000003.
                out << "<NtryDtls><TxDtls><Refs><EndToEndId>E2E-" << n
                    << "</EndToEndId></Refs><AmtDtls><TxAmt><Amt Ccy=\"EUR\">" << amount(cents)
                    << "</Amt></TxAmt></AmtDtls><RltdPties><" << (n % 3 == 0 ? "Dbtr" : "Cdtr") << "><Nm>Tegenpartij "
                    << n % 997 << " B.V.</Nm><PstlAdr><Ctry>NL</Ctry><AdrLine>Straat " << n % 50
                    << "</AdrLine><AdrLine>1234 AB Plaats</AdrLine></PstlAdr></" << (n % 3 == 0 ? "Dbtr" : "Cdtr")
                    << "><" << (n % 3 == 0 ? "DbtrAcct" : "CdtrAcct") << "><Id><IBAN>NL20INGB000" << 1000000 + n % 997
                    << "</IBAN></Id></" << (n % 3 == 0 ? "DbtrAcct" : "CdtrAcct")
                    << "></RltdPties><RmtInf><Ustrd>Factuur caf\xC3\xA9 " << n
                    << "</Ustrd></RmtInf></TxDtls></NtryDtls>";
            } else {
                out << "<AddtlNtryInf>Betaling " << n << "</AddtlNtryInf>";
            }
            out << "</Ntry>\n";
        }
        out << "</Stmt>\n";
    }
    out << "</BkToCstmrStmt>\n</Document>\n";
}


}  // namespace benchcamt
