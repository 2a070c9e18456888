// One text field of hundreds of megabytes, read by the command-line conversion as a user runs it.
//
//   bench_long_field [MIB] [--program PATH] [--keep]
//
// Writes three small statement files, each with one field of MIB mebibytes (default 300) beside an
// ordinary entry: an MT940 file whose ":86:" line is that long, an OFX 1.02 file with such a <MEMO>
// and a camt.053 file with such an <Ustrd>. Each is converted with `korvalis-convert FILE -e DBASE
// -o OUT` (a whole process: start-up, reading, storing, the batch end) and read by a reference child
// (the benchmark itself with --read FILE: the file read in pieces of 256 KB, every byte touched, the
// least any reader of the file spends). Per file it prints the file's size, the conversion's time,
// CPU time and peak memory, whether its output holds the warning of the cut field (the field's name
// and the bound), the longest text stored (the bound, 65,536 bytes) and the ratio to the reference
// by clock and by CPU time. Goal: peak memory at most 64 MB for each file, with the warning.
// korvalis-convert must be built beside this benchmark, or named with --program (a Release build's,
// when the benchmark itself was built in another build folder).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "core/Db.h"
#include "readers/shared/LongValue.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kMt940Head =
    ":20:STARTUMSE\r\n:25:10020030/1234567890\r\n:28C:00001/001\r\n:60F:C230315EUR1500,00\r\n"
    ":61:2303150315DR45,00NMSCNONREF\r\n:86:";
constexpr const char* kMt940Tail =
    "\r\n:61:2303150315CR12,00NMSCNONREF\r\n:86:Storno\r\n:62F:C230315EUR1467,00\r\n";

constexpr const char* kOfxHead =
    "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\nCHARSET:1252\r\n"
    "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n"
    "<OFX><SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS><DTSERVER>20240405090000<LANGUAGE>DUT"
    "</SONRS></SIGNONMSGSRSV1>\r\n<BANKMSGSRSV1><STMTTRNRS><TRNUID>20240405-L<STATUS><CODE>0<SEVERITY>INFO</STATUS>\r\n"
    "<STMTRS><CURDEF>EUR<BANKACCTFROM><BANKID>RABONL2U<ACCTID>NL44RABO0123456789<ACCTTYPE>CHECKING</BANKACCTFROM>\r\n"
    "<BANKTRANLIST><DTSTART>20240401<DTEND>20240405\r\n"
    "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240401<TRNAMT>-19.95<FITID>L1<NAME>Bol.com</NAME><MEMO>";
constexpr const char* kOfxTail =
    "</MEMO></STMTTRN>\r\n<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20240402<TRNAMT>250.00<FITID>L2<NAME>Huurder B.V."
    "<MEMO>Huur april</STMTTRN></BANKTRANLIST>\r\n<LEDGERBAL><BALAMT>726.00<DTASOF>20240405</LEDGERBAL></STMTRS>"
    "</STMTTRNRS></BANKMSGSRSV1></OFX>\r\n";

constexpr const char* kCamtHead = R"(<?xml version="1.0" encoding="UTF-8"?>
<Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.053.001.04">
  <BkToCstmrStmt>
    <GrpHdr><MsgId>BENCH-1</MsgId><CreDtTm>2024-02-29T23:00:00</CreDtTm></GrpHdr>
    <Stmt>
      <Id>20240229-0001</Id><ElctrncSeqNb>59</ElctrncSeqNb><CreDtTm>2024-02-29T23:00:00</CreDtTm>
      <Acct><Id><IBAN>NL20INGB0001234567</IBAN></Id><Ccy>EUR</Ccy></Acct>
      <Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp><Amt Ccy="EUR">100.00</Amt><CdtDbtInd>CRDT</CdtDbtInd>
        <Dt><Dt>2024-02-29</Dt></Dt></Bal>
      <Bal><Tp><CdOrPrtry><Cd>CLBD</Cd></CdOrPrtry></Tp><Amt Ccy="EUR">250.00</Amt><CdtDbtInd>CRDT</CdtDbtInd>
        <Dt><Dt>2024-02-29</Dt></Dt></Bal>
      <Ntry>
        <NtryRef>LONG-1</NtryRef><Amt Ccy="EUR">140.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts>
        <BookgDt><Dt>2024-02-29</Dt></BookgDt>
        <NtryDtls><TxDtls><Amt Ccy="EUR">140.00</Amt><CdtDbtInd>CRDT</CdtDbtInd>
          <RltdPties><Dbtr><Nm>Gemeente Oostdorp</Nm></Dbtr></RltdPties>
          <RmtInf><Ustrd>)";
constexpr const char* kCamtTail = R"(</Ustrd></RmtInf>
        </TxDtls></NtryDtls>
      </Ntry>
      <Ntry>
        <Amt Ccy="EUR">10.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts>
        <BookgDt><Dt>2024-02-29</Dt></BookgDt>
        <NtryDtls><TxDtls><RmtInf><Ustrd>Teruggave leges</Ustrd></RmtInf></TxDtls></NtryDtls>
      </Ntry>
    </Stmt>
  </BkToCstmrStmt>
</Document>
)";

// The file: head, `bytes` of plain text (words and digits, no markup), tail.
void writeFile(const fs::path& file, const char* head, const char* tail, std::uint64_t bytes) {
    std::ofstream out(file, std::ios::binary);
    out << head;
    std::string block;
    while (block.size() < (std::size_t{1} << 20)) block += "Remittance text 0123456789 van de betaling ";
    block.resize(std::size_t{1} << 20);
    for (std::uint64_t left = bytes; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        out.write(block.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
    out << tail;
}

// The longest text stored in the columns a long field goes to; -1 when the output cannot be read.
long long longestStored(const fs::path& db) {
    try {
        Db check(db.string(), "", OpenMode::ReadOnly);
        Statement st = check.prepare(
            "SELECT MAX(MAX(IFNULL(LENGTH(CAST(Ustrd AS BLOB)), 0), IFNULL(LENGTH(CAST(AddtlNtryInf AS BLOB)), 0))) "
            "FROM Transactions");
        return st.step() ? st.getInt64(0) : 0;
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--read") return benchchild::bareRead(argv[2]);

    long mib = 300;
    bool keep = false;
    const fs::path self = fs::read_symlink("/proc/self/exe");
    fs::path program = self.parent_path() / "korvalis-convert";
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--keep")
            keep = true;
        else if (std::string(argv[i]) == "--program" && i + 1 < argc)
            program = fs::absolute(argv[++i]);
        else
            mib = std::atol(argv[i]);
    }
    if (mib <= 0) mib = 300;
    if (!fs::exists(program)) {
        std::printf("%s is not built: cmake --build BUILD --target korvalis-convert\n", program.c_str());
        return 2;
    }
    const fs::path dir = fs::temp_directory_path() / ("kv-bench-long-field-" + std::to_string(::getpid()));
    fs::create_directories(dir / "home" / "data");
    struct Case {
        const char* field;
        fs::path file;
        const char* head;
        const char* tail;
    };
    const std::vector<Case> cases = {{":86:", dir / "long.sta", kMt940Head, kMt940Tail},
                                     {"MEMO", dir / "long.ofx", kOfxHead, kOfxTail},
                                     {"Ustrd", dir / "long.camt053.xml", kCamtHead, kCamtTail}};
    const std::uint64_t bytes = static_cast<std::uint64_t>(mib) << 20;
    for (const Case& c : cases) writeFile(c.file, c.head, c.tail, bytes);
    const std::vector<std::string> env = {"HOME=" + (dir / "home").string(),
                                          "XDG_DATA_HOME=" + (dir / "home" / "data").string()};

    std::printf("One field of %ld MiB through korvalis-convert FILE -e DBASE -o OUT; load %.2f\n", mib,
                benchchild::loadAverage());
    std::printf("  %-6s %8s %7s %7s %7s %8s %9s %7s %7s %7s %7s\n", "field", "size MB", "exit", "conv s", "CPU s",
                "peak MB", "stored", "warned", "ref s", "ratio", "cpu");
    int failures = 0;
    for (const Case& c : cases) {
        const fs::path db = dir / "out.sqlite";
        fs::remove(db);
        const benchchild::Run conv =
            benchchild::run({program.string(), c.file.string(), "-e", "DBASE", "-o", db.string()}, dir / "conv.out", env);
        const benchchild::Run ref = benchchild::run({self.string(), "--read", c.file.string()}, dir / "read.out");
        const std::string said = benchchild::readText(dir / "conv.out");
        // The warning names the field and the bound; the conversion ends with status 1 for warnings.
        const bool warned = said.find(c.field) != std::string::npos && said.find("65") != std::string::npos;
        const long long stored = longestStored(db);
        const bool ok = (conv.status == 0 || conv.status == 1) && warned &&
                        stored == static_cast<long long>(longvalue::kMaxBytes) && conv.peakMb <= 64.0;
        std::printf("  %-6s %8.1f %7d %7.2f %7.2f %8.1f %9lld %7s %7.2f %7.2f %7.2f%s\n", c.field,
                    static_cast<double>(fs::file_size(c.file)) / 1e6, conv.status, conv.seconds, conv.cpuSeconds,
                    conv.peakMb, stored, warned ? "yes" : "no", ref.seconds, conv.seconds / ref.seconds,
                    ref.cpuSeconds > 0 ? conv.cpuSeconds / ref.cpuSeconds : 0.0, ok ? "" : "  FAILED");
        if (!ok || keep) std::printf("    conversion said: %.600s\n", said.c_str());
        if (!ok) ++failures;
        fs::remove(db);
    }
    std::printf("  (peak MB: the whole conversion process; goal at most 64 MB each, with the warning; stored: the\n"
                "   longest text stored, in bytes; ratio and cpu: conversion / reference read by clock and CPU time)\n");
    if (!keep)
        fs::remove_all(dir);
    else
        std::printf("  kept in: %s\n", dir.c_str());
    return failures == 0 ? 0 : 1;
}
