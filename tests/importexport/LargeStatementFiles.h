/*
 * Generates bank files of any size by streaming text straight to disk, so no list of entries is
 * held in memory. write() opens the file and hands the stream to the writer of the kind, which
 * numbers its entries with n from 0. Amount, counterparty and references all follow from n alone,
 * so the same call gives the same bytes on every run. The text helpers drop the sign of an amount,
 * so a format that shows direction has to write it separately. The JSON file is one flat list; the
 * other kinds are cut into blocks, the last of which may be shorter.
 */
#pragma once
// Large statement files of every kind a user imports by the hundred thousand entries (MT940,
// CAMT.053, CODA, OFX, a JSON transaction export, a pain.001 credit-transfer file), written by the
// tests that drive such an import through the progress window. Every file holds statements (payment
// blocks) of 1000 entries of one account, with amounts, dates, counterparties and texts as banks
// write them; each kind's reader stores one row per entry.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace largefiles {

enum class Kind { Mt940, Camt, Coda, Ofx, Json, Pain001 };

// Camt and Pain001 share an extension, so two such files named by extension alone in one folder
// overwrite each other.
inline const char* extensionOf(Kind kind) {
    switch (kind) {
        case Kind::Mt940: return "sta";
        case Kind::Camt: return "xml";
        case Kind::Coda: return "cod";
        case Kind::Ofx: return "ofx";
        case Kind::Json: return "json";
        case Kind::Pain001: return "xml";
    }
    return "";
}

namespace detail {

// The last block takes what is left: 2500 entries give blocks of 1000, 1000 and 500. With 0
// entries there is no block, only the opening and closing text of the file.
inline constexpr long kPerStatement = 1000;

// Indexed with n % 5 in the writers, so a changed number of names needs that 5 changed too. The
// names go into XML, SGML and JSON without escaping and must stay free of &, <, quotes and
// backslashes.
inline const char* const kNames[] = {"Energie Noord BV", "Bakkerij Van Dam", "Gemeente Utrecht", "J. de Vries",
                                     "Woonstichting De Linde"};

// Cents of entry n: credits and debits taking turns.
inline long centsOf(long n) {
    // The size runs from 100 to 250099 cents and is never zero, so the sign always tells the
    // direction. Entry 0 gives 100 (1.00 credit), entry 1 gives 100 + 7919 = 8019, returned as
    // -8019 (80.19 debit).
    const long c = 100 + (n * 7919) % 250000;
    return n % 2 == 0 ? c : -c;
}

// The sign is dropped and the cents are padded to two digits: -8019 with ',' gives "80,19" and 5
// gives "0,05".
inline std::string decimalText(long cents, char mark) {
    const long a = cents < 0 ? -cents : cents;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld%c%02ld", a / 100, mark, a % 100);
    return buf;
}

// Pads with zeros on the left and drops the sign: digits(-80190, 15) gives "000000000080190". The
// width is a minimum, so a longer value is not cut and would run into the next field of a
// fixed-width record.
inline std::string digits(long long v, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, v < 0 ? -v : v);
    return buf;
}

inline void writeMt940(std::ofstream& out, long entries) {
    out << "{1:F01INGBNL2AXXXX0000000000}{2:I940INGBNL2AXXXXN}{4:\r\n";
    // In cents, so 1,000,000.00. It is declared outside the statement loop: the closing balance of
    // one statement is the opening balance of the next.
    long balance = 100000000;
    long n = 0;
    for (long s = 1; n < entries; ++s) {
        out << ":20:ST" << s << "\r\n:25:NL69INGB0123456789\r\n:28C:" << digits(s, 5)
            << "/001\r\n:60F:" << (balance < 0 ? 'D' : 'C') << "240102EUR" << decimalText(balance, ',') << "\r\n";
        // k ends the statement and n ends the file; both step together, and n keeps counting
        // across statements so that references stay unique.
        for (long k = 0; k < kPerStatement && n < entries; ++k, ++n) {
            const long cents = centsOf(n);
            balance += cents;
            // Entry 1 becomes ":61:2401020102D80,19NTRFREF1//B1": value date, entry date, D or C,
            // then the amount with a comma. In the :86: line, 1000000 + n % 997 always has seven
            // digits, which keeps the counterparty account at one length while 997 accounts take
            // turns.
            out << ":61:2401020102" << (cents < 0 ? 'D' : 'C') << decimalText(cents, ',') << "NTRFREF" << n << "//B"
                << n << "\r\n:86:/CNTP/NL20INGB000" << 1000000 + n % 997 << "/INGBNL2A/" << kNames[n % 5]
                << "///REMI/USTD//Factuur " << n << " januari/\r\n";
        }
        out << ":62F:" << (balance < 0 ? 'D' : 'C') << "240102EUR" << decimalText(balance, ',') << "\r\n-\r\n";
    }
    out << "-}\r\n";
}

inline void writeCamt(std::ofstream& out, long entries) {
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">\n<BkToCstmrStmt>\n"
           "<GrpHdr><MsgId>LARGE-1</MsgId><CreDtTm>2024-01-31T18:00:00</CreDtTm></GrpHdr>\n";
    long n = 0;
    for (long s = 1; n < entries; ++s) {
        out << "<Stmt><Id>ST-" << s << "</Id><ElctrncSeqNb>" << s
            << "</ElctrncSeqNb><CreDtTm>2024-01-31T18:00:00</CreDtTm>"
               "<Acct><Id><IBAN>NL91ABNA0417164300</IBAN></Id><Ccy>EUR</Ccy></Acct>\n"
               "<Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">1000.00</Amt>"
               "<CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>2024-01-31</Dt></Dt></Bal>\n";
        for (long k = 0; k < kPerStatement && n < entries; ++k, ++n) {
            const long cents = centsOf(n);
            // The amount is written without a sign; CdtDbtInd alone carries the direction.
            out << "<Ntry><NtryRef>R" << n << "</NtryRef><Amt Ccy=\"EUR\">" << decimalText(cents, '.')
                << "</Amt><CdtDbtInd>" << (cents < 0 ? "DBIT" : "CRDT")
                << "</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>2024-01-31</Dt></BookgDt><ValDt><Dt>2024-01-31</Dt>"
                   "</ValDt><NtryDtls><TxDtls><Refs><EndToEndId>E2E-"
                << n << "</EndToEndId></Refs><RltdPties><Cdtr><Nm>" << kNames[n % 5]
                << "</Nm></Cdtr></RltdPties><RmtInf><Ustrd>Factuur " << n
                << "</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>\n";
        }
        out << "</Stmt>\n";
    }
    out << "</BkToCstmrStmt>\n</Document>\n";
}

// A CODA record: 128 characters with the fields at their 1-based positions.
struct CodaRecord {
    std::string r = std::string(128, ' ');
    CodaRecord& at(std::size_t pos, const std::string& v) {
        // As many characters are replaced as are put in, so the record stays 128 long; text past
        // position 128 is cut off. pos must lie in 1 to 128. Nothing stops a value at the end of
        // its own field: a later at() simply overwrites what an earlier one spilled.
        r.replace(pos - 1, std::min(v.size(), 129 - pos), v.substr(0, 129 - pos));
        return *this;
    }
};

inline void writeCoda(std::ofstream& out, long entries) {
    // Each record takes 130 bytes in the file, its 128 characters and the line end.
    const auto put = [&out](const CodaRecord& rec) { out << rec.r << "\r\n"; };
    long n = 0;
    for (long s = 0; n < entries; ++s) {
        const std::string stmt = digits(s % 1000 + 1, 3);
        put(CodaRecord().at(1, "00000").at(6, "310124").at(61, "GKCCBEBB").at(128, "2"));
        // Unlike in the MT940 file, the balance starts again at 1000.00 for each statement.
        long long balance = 1000000;  // thousandths
        put(CodaRecord()
                .at(1, "12")
                .at(3, stmt)
                .at(6, "BE68539007547034 EUR")
                .at(43, "0")
                .at(44, digits(balance, 15))
                .at(59, "010124")
                .at(65, "Bakkerij Janssens")
                .at(126, stmt));
        // records starts at 2 for the opening (1) and closing (8) balance records; the header (0)
        // and trailer (9) are not counted. With two records per entry a full statement gives 2 + 2
        // * 1000 = 2002.
        long long records = 2, debit = 0, credit = 0;
        for (long k = 0; k < kPerStatement && n < entries; ++k, ++n) {
            // Cents times ten are thousandths: -8019 becomes -80190, written as "1" at position 32
            // and "000000000080190" from position 33.
            const long long t = static_cast<long long>(centsOf(n)) * 10;
            (t < 0 ? debit : credit) += t < 0 ? -t : t;
            balance += t;
            const std::string seq = digits(k + 1, 4);
            put(CodaRecord()
                    .at(1, "21")
                    .at(3, seq)
                    .at(7, "0000")
                    .at(11, "REF" + digits(n, 10))
                    .at(32, t < 0 ? "1" : "0")
                    .at(33, digits(t, 15))
                    .at(48, "310124")
                    .at(54, "00150000")
                    .at(62, "0")
                    .at(63, "Factuur " + std::to_string(n))
                    .at(116, "310124")
                    .at(122, stmt)
                    .at(126, "1"));
            // The same sequence number as in the 21 record ties this counterparty record to its
            // entry. The number added to n already has 14 digits, so the account is always "BE"
            // and 14 digits, 16 characters.
            put(CodaRecord()
                    .at(1, "23")
                    .at(3, seq)
                    .at(7, "0000")
                    .at(11, "BE" + digits(10000000000000LL + n, 14) + " EUR")
                    .at(48, kNames[n % 5])
                    .at(126, "0"));
            records += 2;
        }
        // Sign and balance stand at 42 and 43 here, one position earlier than in the opening
        // record, which has them at 43 and 44.
        put(CodaRecord()
                .at(1, "8")
                .at(2, stmt)
                .at(5, "BE68539007547034 EUR")
                .at(42, balance < 0 ? "1" : "0")
                .at(43, digits(balance, 15))
                .at(58, "310124"));
        // Debits and credits are totalled separately as positive amounts, so these two fields need
        // no sign.
        put(CodaRecord()
                .at(1, "9")
                .at(17, digits(records, 6))
                .at(23, digits(debit, 15))
                .at(38, digits(credit, 15))
                .at(128, "2"));
    }
}

inline void writeOfx(std::ofstream& out, long entries) {
    // This is the SGML form of OFX: elements that hold a value, such as CODE or TRNAMT, have no
    // closing tag and end at the next tag or line.
    out << "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\nCHARSET:1252\r\n"
           "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n"
           "<OFX>\r\n<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS>\r\n<DTSERVER>20240131120000\r\n"
           "<LANGUAGE>DUT</SONRS></SIGNONMSGSRSV1>\r\n<BANKMSGSRSV1>\r\n";
    long n = 0;
    for (long s = 1; n < entries; ++s) {
        out << "<STMTTRNRS>\r\n<TRNUID>" << s
            << "\r\n<STATUS><CODE>0<SEVERITY>INFO</STATUS>\r\n<STMTRS>\r\n<CURDEF>EUR\r\n"
            << "<BANKACCTFROM>\r\n<BANKID>ABNANL2A\r\n<ACCTID>NL91ABNA0417164300\r\n<ACCTTYPE>CHECKING\r\n"
            << "</BANKACCTFROM>\r\n<BANKTRANLIST>\r\n<DTSTART>20240101\r\n<DTEND>20240131\r\n";
        // Starts again for each statement; the ledger balance is 1000.00 plus this sum. Its sign
        // is taken from 100000 + sum and not from sum alone, since the total can be positive while
        // the sum is negative.
        long sum = 0;
        for (long k = 0; k < kPerStatement && n < entries; ++k, ++n) {
            const long cents = centsOf(n);
            sum += cents;
            // TRNAMT needs its minus written in front, as decimalText drops it. FITID stays unique
            // through n: entry 1 gets 20241000001.
            out << "<STMTTRN>\r\n<TRNTYPE>" << (cents < 0 ? "DEBIT" : "CREDIT") << "\r\n<DTPOSTED>20240131\r\n<TRNAMT>"
                << (cents < 0 ? "-" : "") << decimalText(cents, '.') << "\r\n<FITID>2024" << 1000000 + n << "\r\n<NAME>"
                << kNames[n % 5] << "\r\n<MEMO>Factuur " << n << "\r\n</STMTTRN>\r\n";
        }
        out << "</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>" << (100000 + sum < 0 ? "-" : "")
            << decimalText(100000 + sum, '.')
            << "\r\n<DTASOF>20240131\r\n</LEDGERBAL>\r\n</STMTRS>\r\n</STMTTRNRS>\r\n";
    }
    out << "</BANKMSGSRSV1>\r\n</OFX>\r\n";
}

inline void writeJson(std::ofstream& out, long entries) {
    out << "{\n  \"ExportVersion\": \"2.1\",\n  \"ExportedAt\": \"2024-02-01T08:00:00Z\",\n  \"Transactions\": [\n";
    for (long n = 0; n < entries; ++n) {
        const long cents = centsOf(n);
        // The comma comes before every object except the first, so none is left after the last
        // one, which JSON does not allow. The day n % 28 + 1 stays within 1 to 28: entry 27 falls
        // on the 28th, entry 28 on the 1st again.
        out << (n == 0 ? "" : ",\n") << "    {\"Description\": \"Factuur " << n
            << " januari\", \"TransactionDate\": \"2024-01-" << digits(n % 28 + 1, 2)
            << "\", \"TransactionNumber\": \"TRX-" << n
            << "\", \"RawData\": \"{}\", \"Owner\": {\"Name\": \"Bakkerij Van Dam\", \"BankEntity\": "
               "{\"BankAccountId\": 101, \"AccountIdentification\": \"NL91ABNA0417164300\", \"Currency\": \"EUR\"}}, "
               "\"Amounts\": [{\"Value\": "
            << (cents < 0 ? "-" : "") << decimalText(cents, '.') << ", \"Date\": \"2024-01-"
            << digits(n % 28 + 1, 2) << "\"}], \"CounterParty\": {\"Name\": \"" << kNames[n % 5]
            << "\", \"BankEntity\": {\"AccountIdentification\": \"NL20INGB000" << 1000000 + n % 997 << "\"}}}";
    }
    out << "\n  ]\n}\n";
}

inline void writePain001(std::ofstream& out, long entries) {
    long total = 0;
    // The group header with the control sum comes before the payments, so all amounts are added up
    // in a pass of their own. centsOf gives the same values again when the payments are written.
    for (long n = 0; n < entries; ++n) total += centsOf(n) < 0 ? -centsOf(n) : centsOf(n);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03\">\n<CstmrCdtTrfInitn>\n"
           "<GrpHdr><MsgId>LARGE-CT-1</MsgId><CreDtTm>2024-03-01T10:15:00</CreDtTm><NbOfTxs>"
        << entries << "</NbOfTxs><CtrlSum>" << decimalText(total, '.')
        << "</CtrlSum><InitgPty><Nm>Bakkerij Van Dam</Nm></InitgPty></GrpHdr>\n";
    long n = 0;
    for (long b = 1; n < entries; ++b) {
        // Count and sum also stand in front of the payments of their block, so both are worked out
        // here with n + k, leaving n at the first entry of the block for the loop that writes
        // them.
        const long count = std::min(kPerStatement, entries - n);
        long sum = 0;
        for (long k = 0; k < count; ++k) sum += centsOf(n + k) < 0 ? -centsOf(n + k) : centsOf(n + k);
        out << "<PmtInf><PmtInfId>BATCH-" << b << "</PmtInfId><PmtMtd>TRF</PmtMtd><NbOfTxs>" << count
            << "</NbOfTxs><CtrlSum>" << decimalText(sum, '.')
            << "</CtrlSum><PmtTpInf><SvcLvl><Cd>SEPA</Cd></SvcLvl></PmtTpInf><ReqdExctnDt>2024-03-04</ReqdExctnDt>"
               "<Dbtr><Nm>Bakkerij Van Dam</Nm></Dbtr><DbtrAcct><Id><IBAN>NL91ABNA0417164300</IBAN></Id><Ccy>EUR</Ccy>"
               "</DbtrAcct><DbtrAgt><FinInstnId><BIC>ABNANL2A</BIC></FinInstnId></DbtrAgt><ChrgBr>SLEV</ChrgBr>\n";
        for (long k = 0; k < count; ++k, ++n) {
            // A credit transfer has no direction, so the amounts that are debits elsewhere are
            // made positive, just as in both sums.
            const long cents = centsOf(n) < 0 ? -centsOf(n) : centsOf(n);
            out << "<CdtTrfTxInf><PmtId><EndToEndId>E2E-" << n << "</EndToEndId></PmtId><Amt><InstdAmt Ccy=\"EUR\">"
                << decimalText(cents, '.') << "</InstdAmt></Amt><Cdtr><Nm>" << kNames[n % 5]
                << "</Nm></Cdtr><CdtrAcct><Id><IBAN>NL20INGB000" << 1000000 + n % 997
                << "</IBAN></Id></CdtrAcct><RmtInf><Ustrd>Factuur " << n << "</Ustrd></RmtInf></CdtTrfTxInf>\n";
        }
        out << "</PmtInf>\n";
    }
    out << "</CstmrCdtTrfInitn>\n</Document>\n";
}

}  // namespace detail

// Writes a file of the kind with the given number of entries.
inline void write(Kind kind, const std::filesystem::path& file, long entries) {
    std::filesystem::create_directories(file.parent_path());
    // Binary mode keeps the line ends exactly as the writers give them, \r\n or \n, on every
    // platform. A file already there is replaced, and the stream closes on return, so the caller
    // can read the file or its size at once.
    std::ofstream out(file, std::ios::binary);
    switch (kind) {
        case Kind::Mt940: detail::writeMt940(out, entries); break;
        case Kind::Camt: detail::writeCamt(out, entries); break;
        case Kind::Coda: detail::writeCoda(out, entries); break;
        case Kind::Ofx: detail::writeOfx(out, entries); break;
        case Kind::Json: detail::writeJson(out, entries); break;
        case Kind::Pain001: detail::writePain001(out, entries); break;
    }
}

}  // namespace largefiles
