// Generates a pain.001 file of a chosen number of credit transfers in ten payment blocks and imports
// it through the import worker (no window), as a batch of one file into a fresh data database.
// Prints transfers per second and peak memory, and two references measured in the same run: a bare
// Expat parse of the same file, and the import of a camt.053 file with as many entries through the
// same worker. The reader's peak memory is measured on its own first, on a tenth-size file and then
// on the whole file, so the growth shows whether it stays flat as the file grows; the worker's peak
// afterwards also holds its summary queries over the stored rows.
//
//   bench_pain001_import [TRANSFERS] [--no-camt] [--keep]      (default 1000000 transfers)

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <string>

#include <expat.h>

#include "Camt053File.h"
#include "convert/BatchRun.h"
#include "convert/CAMTMT940class.h"
#include "core/Db.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "readers/pain/ReadSepaPain.h"
#include "store/DataDb.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Amounts written as the camt.053 benchmark writes them.
using benchcamt::amount;

void generatePain001(const fs::path& file, long transfers) {
    std::ofstream out(file, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03\">\n<CstmrCdtTrfInitn>\n"
           "<GrpHdr><MsgId>BENCH-CT-1</MsgId><CreDtTm>2024-03-01T10:15:00</CreDtTm><NbOfTxs>"
        << transfers << "</NbOfTxs><InitgPty><Nm>Bakkerij De Korenaar B.V.</Nm></InitgPty></GrpHdr>\n";
    const long blocks = 10;
    long n = 0;
    for (long b = 0; b < blocks; ++b) {
        const long inBlock = transfers / blocks + (b < transfers % blocks ? 1 : 0);
        out << "<PmtInf><PmtInfId>BATCH-" << b << "</PmtInfId><PmtMtd>TRF</PmtMtd><NbOfTxs>" << inBlock
            << "</NbOfTxs><PmtTpInf><SvcLvl><Cd>SEPA</Cd></SvcLvl></PmtTpInf><ReqdExctnDt>2024-03-04</ReqdExctnDt>"
               "<Dbtr><Nm>Bakkerij De Korenaar B.V.</Nm><PstlAdr><Ctry>NL</Ctry><AdrLine>Molenstraat 12</AdrLine>"
               "</PstlAdr></Dbtr><DbtrAcct><Id><IBAN>NL91ABNA0417164300</IBAN></Id></DbtrAcct>"
               "<DbtrAgt><FinInstnId><BIC>ABNANL2A</BIC></FinInstnId></DbtrAgt><ChrgBr>SLEV</ChrgBr>\n";
        for (long k = 0; k < inBlock; ++k, ++n) {
            const long cents = 100 + (n * 7919) % 500000;
            out << "<CdtTrfTxInf><PmtId><EndToEndId>E2E-" << n << "</EndToEndId></PmtId><Amt><InstdAmt Ccy=\"EUR\">"
                << amount(cents)
                << "</InstdAmt></Amt><CdtrAgt><FinInstnId><BIC>INGBNL2A</BIC></FinInstnId></"
                   "CdtrAgt><Cdtr><Nm>Leverancier "
                << n % 997 << " B.V.</Nm><PstlAdr><Ctry>NL</Ctry><AdrLine>Straat " << n % 50
                << "</AdrLine><AdrLine>1234 AB Plaats</AdrLine></PstlAdr></Cdtr><CdtrAcct><Id><IBAN>NL20INGB000"
                << 1000000 + n % 997 << "</IBAN></Id></CdtrAcct><RmtInf><Ustrd>Factuur caf\xC3\xA9 " << n
                << "</Ustrd></RmtInf></CdtTrfTxInf>\n";
        }
        out << "</PmtInf>\n";
    }
    out << "</CstmrCdtTrfInitn>\n</Document>\n";
}

// A camt.053 file of as many entries, each with one transaction detail of about the same content.
void generateCamt053(const fs::path& file, long entries) {
    std::ofstream out(file, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">\n<BkToCstmrStmt>\n"
           "<GrpHdr><MsgId>BENCH-1</MsgId><CreDtTm>2024-01-31T18:00:00</CreDtTm></GrpHdr>\n";
    long n = 0;
    for (long s = 0; n < entries; ++s) {
        out << "<Stmt><Id>ST-" << s << "</Id><ElctrncSeqNb>" << s + 1
            << "</ElctrncSeqNb><CreDtTm>2024-01-31T18:00:00</CreDtTm>"
               "<Acct><Id><IBAN>NL91ABNA0417164300</IBAN></Id><Ccy>EUR</Ccy></Acct>\n";
        for (long k = 0; k < 1000 && n < entries; ++k, ++n) {
            const long cents = 100 + (n * 7919) % 500000;
            out << "<Ntry><NtryRef>R" << n << "</NtryRef><Amt Ccy=\"EUR\">" << amount(cents)
                << "</Amt><CdtDbtInd>DBIT</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>2024-01-31</Dt></BookgDt>"
                   "<ValDt><Dt>2024-01-31</Dt></ValDt><BkTxCd><Domn><Cd>PMNT</Cd><Fmly><Cd>ICDT</Cd>"
                   "<SubFmlyCd>ESCT</SubFmlyCd></Fmly></Domn></BkTxCd><NtryDtls><TxDtls><Refs><EndToEndId>E2E-"
                << n << "</EndToEndId></Refs><AmtDtls><TxAmt><Amt Ccy=\"EUR\">" << amount(cents)
                << "</Amt></TxAmt></AmtDtls><RltdPties><Cdtr><Nm>Leverancier " << n % 997
                << " B.V.</Nm><PstlAdr><Ctry>NL</Ctry><AdrLine>Straat " << n % 50
                << "</AdrLine><AdrLine>1234 AB Plaats</AdrLine></PstlAdr></Cdtr><CdtrAcct><Id><IBAN>NL20INGB000"
                << 1000000 + n % 997
                << "</IBAN></Id></CdtrAcct></RltdPties><RltdAgts><CdtrAgt><FinInstnId>"
                   "<BIC>INGBNL2A</BIC></FinInstnId></CdtrAgt></RltdAgts><RmtInf><Ustrd>Factuur caf\xC3\xA9 "
                << n << "</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>\n";
        }
        out << "</Stmt>\n";
    }
    out << "</BkToCstmrStmt>\n</Document>\n";
}

// Time of a bare Expat parse of the file (no handlers, 1 MB pieces): the floor for any import.
double bareParseSeconds(const fs::path& file) {
    const auto t0 = Clock::now();
    XML_Parser p = XML_ParserCreate(nullptr);
    std::FILE* in = std::fopen(file.c_str(), "rb");
    const int piece = 1 << 20;
    for (;;) {
        void* buffer = XML_GetBuffer(p, piece);
        const std::size_t n = std::fread(buffer, 1, piece, in);
        const bool last = n < static_cast<std::size_t>(piece);
        if (XML_ParseBuffer(p, static_cast<int>(n), last) != XML_STATUS_OK || last) break;
    }
    std::fclose(in);
    XML_ParserFree(p);
    return seconds(t0);
}

// One import batch of one file through the worker; answers the seconds and the rows stored.
double importThroughWorker(const fs::path& file, long long& rows) {
    CAMTMT940::resetToInitial();
    ErrorModule::ResetERROR();
    CAMTMT940class::clearStop();
    CAMTMT940::fBankFiles = {file};
    CAMTMT940::sBANKactie.set("READ");
    CAMTMT940class converter;
    importexport::RunStatus status;
    std::stop_source source;
    const auto t0 = Clock::now();
    importexport::ThreadADF_Run(converter, status, source.get_token());
    const double s = seconds(t0);
    Db d((DECLenFUNCT::fappDATA / "data.sqlite").string(), "", OpenMode::ReadOnly);
    Statement st = d.prepare("SELECT COUNT(*) FROM Transactions");
    st.step();
    rows = st.getInt64(0);
    if (status.result() != importexport::RunOutcome::Finished || ErrorModule::bIsError.load())
        std::printf("  (the import of %s reported a problem)\n", file.filename().c_str());
    return s;
}

// The reader alone on a fresh data database; answers the rows it stored.
long long readOnly(const fs::path& file) {
    const fs::path db = DECLenFUNCT::fappDATA / "data.sqlite";
    fs::remove(db);
    CAMTMT940::resetToInitial();
    CAMTMT940::CreateDatabase(db);
    CAMTMT940::fDATAdb = db;
    CAMTMT940::sBANKtype.set("50");
    ReadSepaPain(file, "50");
    return CAMTMT940::iDETAILcount.load();
}

}  // namespace

int main(int argc, char** argv) {
    long transfers = 1000000;
    bool keep = false;
    bool camt = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--keep")
            keep = true;
        else if (a == "--no-camt")
            camt = false;
        else
            transfers = std::atol(argv[i]);
    }
    if (transfers <= 0) transfers = 1000000;

    const fs::path dir = fs::temp_directory_path() / ("kv-bench-pain-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    DECLenFUNCT::fappDATA = dir;
    const fs::path small = dir / "small.pain001.xml";
    const fs::path large = dir / "bench.pain001.xml";

    auto t0 = Clock::now();
    generatePain001(large, transfers);
    const double gen = seconds(t0);
    generatePain001(small, std::max(1L, transfers / 10));
    const auto bytes = fs::file_size(large);

    const long peakStart = peakKb();
    const long long smallRows = readOnly(small);
    const long peakSmall = peakKb();
    const long long readerRows = readOnly(large);
    const long peakLarge = peakKb();
    fs::remove(small);

    long long rows = 0;
    const double imp = importThroughWorker(large, rows);
    const long peakWorker = peakKb();
    const double bare = bareParseSeconds(large);

    std::printf("pain.001 import benchmark (through the import worker, no window)\n");
    std::printf("  transfers              : %ld in 10 blocks\n", transfers);
    std::printf("  file size              : %.1f MB\n", static_cast<double>(bytes) / 1e6);
    std::printf("  generation             : %.2f s\n", gen);
    std::printf("  import                 : %.2f s\n", imp);
    std::printf("  transfers per second   : %.0f\n", static_cast<double>(rows) / imp);
    std::printf("  Transactions rows      : %lld\n", rows);
    std::printf("  bare Expat parse       : %.2f s (import takes %.1f times as long)\n", bare, imp / bare);
    std::printf("  peak memory at start   : %.1f MB\n", peakStart / 1024.0);
    std::printf("  reader, %8lld rows  : %.1f MB (growth %.1f MB)\n", smallRows, peakSmall / 1024.0,
                (peakSmall - peakStart) / 1024.0);
    std::printf("  reader, %8lld rows  : %.1f MB (further growth %.1f MB)\n", readerRows, peakLarge / 1024.0,
                (peakLarge - peakSmall) / 1024.0);
    std::printf("  worker, with summary   : %.1f MB (further growth %.1f MB)\n", peakWorker / 1024.0,
                (peakWorker - peakLarge) / 1024.0);

    int status = rows == transfers && readerRows == transfers ? 0 : 1;
    if (camt) {
        const fs::path camtFile = dir / "bench.camt053.xml";
        generateCamt053(camtFile, transfers);
        long long camtRows = 0;
        const double camtImp = importThroughWorker(camtFile, camtRows);
        const double camtRate = static_cast<double>(transfers) / camtImp;
        const double painRate = static_cast<double>(rows) / imp;
        std::printf("camt.053 import of as many entries, same run\n");
        std::printf("  file size              : %.1f MB\n", static_cast<double>(fs::file_size(camtFile)) / 1e6);
        std::printf("  import                 : %.2f s\n", camtImp);
        std::printf("  entries per second     : %.0f\n", camtRate);
        std::printf("  pain.001 / camt.053    : %.2f (entries per second)\n", painRate / camtRate);
    }
    if (!keep)
        fs::remove_all(dir);
    else
        std::printf("  kept in                : %s\n", dir.c_str());
    return status;
}
