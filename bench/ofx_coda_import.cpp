// Writes three statement files of a chosen number of entries (an OFX file with one element per line,
// the same OFX file with its body on one line, a CODA file) and imports each through its reader into a
// fresh data database, each in a child process of its own (this program started again), so that each
// peak memory is that import's own. Prints per file: time, entries per second, peak memory, and the
// ratio against a reference measured in the same run: a plain pass that reads the same file line by
// line in pieces and touches every byte, the least any import must spend.
//
//   bench_ofx_coda_import [ENTRIES] [--keep]      (default 1000000 entries)
//
// Internally: bench_ofx_coda_import --import ofx|coda FILE DB and --bare FILE (the child runs).

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "core/Db.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "readers/coda/ReadCODA.h"
#include "readers/ofx/ReadOFX10.h"
#include "store/DataDb.h"

namespace fs = std::filesystem;

namespace {

// Both writers start a new statement after this many entries. The CODA writer puts the entry's
// number within its statement in four characters, so a value above 9999 would no longer fit that
// field.
constexpr long kPerStatement = 1000;

// Made-up counterparties and remittance texts; some with accented letters.
const char* const kNames[] = {"Bakkerij De Vries", "Caf\xC3\xA9 Het H\xC3\xB6kske", "Jansen & Zn. B.V.",
                              "Garage M\xC3\xBCller", "Supermarkt Plus", "Fa. Lef\xC3\xA8vre", "Gemeente Utrecht",
                              "Stichting Zonnebloem", "Energie Direct", "Sm\xC3\xA9ts Transport NV"};
// Each text holds exactly one %ld, because memo() passes a single long. In the last text the
// letter after \xA9 is written as \x65, since a plain e would be read as one more hex digit of the
// escape.
const char* const kMemos[] = {"Factuur %ld betaling termijn", "Huur januari appartement %ld",
                              "Terugbetaling na\xC3\xAFve bestelling %ld", "Abonnement %ld maandbijdrage",
                              "Loon periode 01 werknemer %ld", "Pinbetaling %ld Utrecht Centraal",
                              "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\x65 catering order %ld"};

// The sign is taken off first, because integer division would lose it for amounts under one euro:
// -5 / 100 is 0. For -1205 this gives "-", then "12.", a padding zero as 5 is below 10, and "5":
// "-12.05".
std::string amountText(long cents) {
    std::string s = cents < 0 ? "-" : "";
    const long a = cents < 0 ? -cents : cents;
    s += std::to_string(a / 100) + ".";
    if (a % 100 < 10) s += '0';
    return s + std::to_string(a % 100);
}

// The amount depends on n alone, so entry n has the same amount in the OFX and the CODA files.
// Sizes run from 100 to 250099 cents, and every third entry is a credit: n = 0 gives 100, n = 1
// gives -8019.
long centsOf(long n) {
    const long c = 100 + (n * 7919) % 250000;
    return n % 3 == 0 ? c : -c;
}

// The pattern is picked by n modulo 7 and n itself is filled in, so entry 8 reads "Huur januari
// appartement 8". snprintf would cut the text at 159 bytes, far above what these patterns reach.
std::string memo(long n) {
    char buf[160];
    std::snprintf(buf, sizeof buf, kMemos[n % 7], n);
    return buf;
}

// OFX 1.02 (SGML): statements of kPerStatement entries. oneLine writes the whole body on one line.
void writeOfx(const fs::path& file, long entries, bool oneLine) {
    std::ofstream out(file, std::ios::binary);
    // Only the body loses its line breaks; the header lines below keep theirs in both forms.
    // Elements without a closing tag then end just where the next tag begins, as in
    // <CURDEF>EUR<BANKACCTFROM>.
    const char* nl = oneLine ? "" : "\r\n";
    out << "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\nCHARSET:1252\r\n"
           "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n";
    out << "<OFX>" << nl << "<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS>" << nl
        << "<DTSERVER>20240131120000" << nl << "<LANGUAGE>DUT</SONRS></SIGNONMSGSRSV1>" << nl << "<BANKMSGSRSV1>" << nl;
    // n counts through all statements, while k in the inner loop restarts for each one. With 2500
    // entries the statements hold 1000, 1000 and 500.
    long n = 0;
    for (long s = 0; n < entries; ++s) {
        out << "<STMTTRNRS>" << nl << "<TRNUID>" << s + 1 << nl << "<STATUS><CODE>0<SEVERITY>INFO</STATUS>" << nl
            << "<STMTRS>" << nl << "<CURDEF>EUR" << nl << "<BANKACCTFROM>" << nl << "<BANKID>ABNANL2A" << nl
            << "<ACCTID>NL91ABNA04171643" << s % 100 << nl << "<ACCTTYPE>CHECKING" << nl << "</BANKACCTFROM>" << nl
            << "<BANKTRANLIST>" << nl << "<DTSTART>20240101" << nl << "<DTEND>20240131" << nl;
        long sum = 0;
        for (long k = 0; k < kPerStatement && n < entries; ++k, ++n) {
            const long cents = centsOf(n);
            sum += cents;
            // Days run from 1 to 28, so each date falls within the statement's period of 1 to 31
            // January.
            const int day = 1 + static_cast<int>(n % 28);
            const std::string d = std::string("202401") + (day < 10 ? "0" : "") + std::to_string(day);
            // The FITID is built from the running n and so differs for each entry of the file: n =
            // 5 gives 20241000005.
            out << "<STMTTRN>" << nl << "<TRNTYPE>" << (cents < 0 ? "DEBIT" : "CREDIT") << nl << "<DTPOSTED>" << d
                << nl << "<DTUSER>" << d << nl << "<TRNAMT>" << amountText(cents) << nl << "<FITID>2024" << 1000000 + n
                << nl << "<NAME>" << kNames[n % 10] << nl << "<MEMO>" << memo(n) << nl << "</STMTTRN>" << nl;
        }
        // The balance is 1000.00 plus the entries of this statement only; it is not carried over
        // to the next one.
        out << "</BANKTRANLIST>" << nl << "<LEDGERBAL>" << nl << "<BALAMT>" << amountText(100000 + sum) << nl
            << "<DTASOF>20240131" << nl << "</LEDGERBAL>" << nl << "</STMTRS>" << nl << "</STMTTRNRS>" << nl;
    }
    out << "</BANKMSGSRSV1>" << nl << "</OFX>\r\n";
}

// A CODA record: 128 characters (one byte each: the file is written in Windows-1252), fields put at
// their 1-based positions.
struct Record {
    std::string r = std::string(128, ' ');
    Record& at(std::size_t pos, const std::string& v) {
        // The same clipped length is used for the part removed and the part put in, so the record
        // stays 128 characters and later columns don't shift. A value too long for the columns
        // left loses its tail. pos must lie from 1 to 128, and where fields overlap the later call
        // wins.
        r.replace(pos - 1, std::min(v.size(), 129 - pos), v.substr(0, 129 - pos));
        return *this;
    }
};

// The sign is dropped, so callers write it in a field of its own. digits(-80190, 15) gives
// 000000000080190; a number longer than width is returned whole, not cut.
std::string digits(long long v, int width) {
    std::string s = std::to_string(v < 0 ? -v : v);
    return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// The UTF-8 text in Windows-1252 (the benchmark's texts only use Latin-1 letters).
std::string latin1(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // A lead byte C3 covers U+00C0 to U+00FF, where Windows-1252 has the same codes, so adding
        // 0x40 to the second byte is enough: C3 A9 becomes E9. Two bytes left as they were would
        // push a CODA field one column out of place.
        if (c == 0xC3 && i + 1 < utf8.size()) {
            out += static_cast<char>(static_cast<unsigned char>(utf8[++i]) + 0x40);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void writeCoda(const fs::path& file, long entries) {
    std::ofstream out(file, std::ios::binary);
    const auto put = [&out](const Record& rec) { out << rec.r << "\r\n"; };
    long n = 0;
    for (long s = 0; n < entries; ++s) {
        const std::string stmt = digits(s % 1000 + 1, 3);
        put(Record().at(1, "0").at(6, "310124").at(61, "GKCCBEBB"));
        // The opening balance equals the 1000.00 of the OFX files, in the three-decimal amounts
        // used here.
        long long balance = 1000000;  // thousandths
        put(Record()
                .at(1, "12")
                .at(3, stmt)
                .at(6, "BE68539007547034 EUR")
                .at(43, "0")
                .at(44, digits(balance, 15))
                .at(59, "010124")
                .at(65, "Bakkerij De Vries")
                .at(126, stmt));
        // The count starts at 2 for the statement's own records 1 and 8; records 0 and 9 stay out
        // of it. Each entry adds three, and every fourth one more, so 1000 entries make 2 + 3000 +
        // 250 = 3252.
        long long records = 2, debit = 0, credit = 0;
        for (long k = 0; k < kPerStatement && n < entries; ++k, ++n) {
            // Cents become thousandths: -8019 turns into -80190. The line below adds the size
            // without its sign to the debit or the credit total, while balance takes the signed
            // amount.
            const long long t = static_cast<long long>(centsOf(n)) * 10;
            (t < 0 ? debit : credit) += t < 0 ? -t : t;
            balance += t;
            // The records 21, 22, 23 and 31 of one entry carry the same sequence number, which
            // ties them together; it starts again at 0001 in each statement.
            const std::string seq = digits(k + 1, 4);
            const std::string name = latin1(kNames[n % 10]);
            const std::string text = latin1(memo(n));
            put(Record()
                    .at(1, "21")
                    .at(3, seq)
                    .at(7, "0000")
                    .at(11, "REF" + digits(n, 10))
                    .at(32, t < 0 ? "1" : "0")
                    .at(33, digits(t, 15))
                    .at(48, "310124")
                    .at(54, "00150000")
                    .at(62, "0")
                    .at(63, text)
                    .at(116, "310124")
                    .at(122, stmt)
                    .at(126, "1"));
            put(Record().at(1, "22").at(3, seq).at(7, "0000").at(11, "kenmerk " + std::to_string(n)).at(99, "KREDBEBB").at(126, "1"));
            // Starting from 10000000000000 keeps the account at 14 digits, so each entry has its
            // own number of fixed length: n = 5 gives BE10000000000005. Column 126 is "1" here
            // just for the entries that a 31 record follows.
            put(Record()
                    .at(1, "23")
                    .at(3, seq)
                    .at(7, "0000")
                    .at(11, "BE" + digits(10000000000000LL + n, 14) + " EUR")
                    .at(48, name)
                    .at(83, "betaling " + std::to_string(n))
                    .at(126, n % 4 == 0 ? "1" : "0"));
            records += 3;
            if (n % 4 == 0) {
                put(Record().at(1, "31").at(3, seq).at(7, "0001").at(40, "0").at(41, "Extra informatie " + text));
                ++records;
            }
        }
        put(Record()
                .at(1, "8")
                .at(2, stmt)
                .at(5, "BE68539007547034 EUR")
                .at(42, balance < 0 ? "1" : "0")
                .at(43, digits(balance, 15))
                .at(58, "310124"));
        put(Record().at(1, "9").at(17, digits(records, 6)).at(23, digits(debit, 15)).at(38, digits(credit, 15)));
    }
}

// The child: one import into a fresh data database. Prints the rows stored; exit status 1 when the
// reader reported a problem.
int importChild(const std::string& kind, const fs::path& file, const fs::path& db) {
    // The shared CAMTMT940 state and the error list are reset first, and the database is created
    // before the reader gets its path. The bank type is passed through that shared state, not as
    // an argument, so it must be set before the reader is called.
    CAMTMT940::resetToInitial();
    ErrorModule::ResetERROR();
    CAMTMT940::CreateDatabase(db);
    CAMTMT940::sBANKtype.set(kind == "ofx" ? "11" : "30");
    CAMTMT940::bBANKklaar = false;
    if (kind == "ofx")
        ReadOFX10(file, db);
    else
        ReadCODA(file, db);
    // The count comes from a separate read-only connection opened after the reader returned, so it
    // shows what really reached the database file.
    Db d(db.string(), "", OpenMode::ReadOnly);
    Statement st = d.prepare("SELECT COUNT(*) FROM Transactions");
    st.step();
    // The count must be the first line printed: the parent reads it with atol from the start of
    // the output, and any error texts follow below it.
    std::printf("%lld\n", static_cast<long long>(st.getInt64(0)));
    if (ErrorModule::bIsError.load()) {
        for (const auto& row : ErrorModule::sErrorData.get()) std::printf("%s\n", row.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The child forms are tried before the ordinary options, otherwise a child would generate
    // files and start children itself.
    if (argc == 5 && std::string(argv[1]) == "--import") return importChild(argv[2], argv[3], argv[4]);
    if (argc == 3 && std::string(argv[1]) == "--bare") return benchchild::bareRead(argv[2]);

    long entries = 1000000;
    bool keep = false;
    // Anything other than --keep is taken as the number of entries. Text that is no number gives 0
    // and falls back to the default below.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--keep")
            keep = true;
        else
            entries = std::atol(argv[i]);
    }
    if (entries <= 0) entries = 1000000;

    // The link gives the running program's full path, so the children start whatever the working
    // directory or the form of argv[0].
    const fs::path self = fs::read_symlink("/proc/self/exe");
    // The process id keeps the files of two runs at the same time apart.
    const fs::path dir = fs::temp_directory_path() / ("kv-bench-ofx-coda-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Case {
        const char* title;
        const char* kind;
        fs::path file;
    };
    const std::vector<Case> cases = {{"OFX, one element per line", "ofx", dir / "lines.ofx"},
                                     {"OFX, body on one line", "ofx", dir / "oneline.ofx"},
                                     {"CODA", "coda", dir / "bench.cod"}};
    writeOfx(cases[0].file, entries, false);
    writeOfx(cases[1].file, entries, true);
    writeCoda(cases[2].file, entries);

    std::printf("OFX and CODA import benchmark: %ld entries\n", entries);
    std::printf("  %-26s %9s %8s %8s %11s %9s %8s %8s %6s\n", "file", "size MB", "import s", "CPU s", "entries/s",
                "peak MB", "ref s", "ref MB", "ratio");
    int failures = 0;
    for (const Case& c : cases) {
        // Both OFX cases use the same database name, so the file is removed before each import as
        // well as after it.
        const fs::path db = dir / (std::string(c.kind) + "-data.sqlite");
        fs::remove(db);
        const benchchild::Run imp =
            benchchild::run({self.string(), "--import", c.kind, c.file.string(), db.string()}, dir / "import.out");
        const benchchild::Run bare = benchchild::run({self.string(), "--bare", c.file.string()}, dir / "bare.out");
        const std::string rows = benchchild::readText(dir / "import.out");
        // A case passes only if both children succeeded and the number of stored rows equals the
        // number of entries written; an import that silently drops entries fails too.
        const bool ok = imp.status == 0 && std::atol(rows.c_str()) == entries && bare.status == 0;
        std::printf("  %-26s %9.1f %8.2f %8.2f %11.0f %9.1f %8.2f %8.1f %6.2f%s\n", c.title,
                    static_cast<double>(fs::file_size(c.file)) / 1e6, imp.seconds, imp.cpuSeconds,
                    static_cast<double>(entries) / imp.seconds, imp.peakMb, bare.seconds, bare.peakMb,
                    imp.seconds / bare.seconds, ok ? "" : "  FAILED");
        if (!ok) {
            ++failures;
            std::printf("    import said: %.400s\n", rows.c_str());
        }
        fs::remove(db);
    }
    std::printf("  (peak MB: the whole child process, program and libraries included; ratio = import s / ref s)\n");
    if (!keep)
        fs::remove_all(dir);
    else
        std::printf("  kept in: %s\n", dir.c_str());
    return failures == 0 ? 0 : 1;
}
