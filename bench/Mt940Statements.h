#pragma once
// The generated MT940 file of the import benchmark: ENTRIES entries in the ING layout, 1000 per
// statement (or perStatement: 20 gives daily statements as a bank sends them), with realistic ":86:" texts (references, counterparty IBAN and name, remittance text)
// split over 65-character lines as banks do; and the node script that has mt940js parse such a file.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>

namespace benchmt940 {

inline std::string amountText(long cents) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld,%02ld", cents / 100, cents % 100);
    return buf;
}

inline std::string dateText(int y, int m, int d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", y % 100, m, d);
    return buf;
}

// Writes the ":86:" text over lines of at most 65 characters, as banks do.
inline void writeInfo(std::ostream& out, const std::string& text) {
    std::size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        const std::size_t room = first ? 61 : 65;
        if (first) out << ":86:";
        out << text.substr(pos, room) << "\r\n";
        pos += room;
        first = false;
    }
}

inline std::int64_t generate(const std::filesystem::path& file, std::int64_t entries, std::int64_t perStatement = 1000) {
    static const char* kNames[] = {
        "Energie Noord BV", "Albert Heijn 1234", "Gemeente Utrecht", "J. de Vries",         "Stichting Voedselbank",
        "Bol.com BV",       "Belastingdienst",   "Verzekeraar NV",   "Fietsenmaker Jansen", "Huisarts Praktijk West"};
    static const char* kCities[] = {"AMSTERDAM", "UTRECHT", "ROTTERDAM", "DEN HAAG", "ZWOLLE", "GRONINGEN"};
    static const char* kTexts[] = {"Factuur 2023-%05d klantnummer 88123", "Termijn %d huur woning Dorpsstraat 12",
                                   "Bestelling %d via webwinkel",         "Terugbetaling etentje %d",
                                   "Premie polis NL-%d maandelijks",      "Salaris periode %d"};
    std::mt19937 rng(940);
    std::ofstream out(file, std::ios::binary);
    out << "{1:F01INGBNL2ABXXX0000000000}{2:I940INGBNL2AXXXN}{4:\r\n";

    long balance = 100000000;  // cents
    std::int64_t written = 0;
    int statement = 0;
    int y = 2020, m = 1, d = 1;
    while (written < entries) {
        ++statement;
        const std::string date = dateText(y, m, d);
        out << ":20:P" << date << "000000001\r\n:25:NL69INGB0123456789EUR\r\n:28C:" << statement << "/1\r\n";
        out << ":60F:C" << date << "EUR" << amountText(balance) << "\r\n";
        const std::int64_t n = std::min<std::int64_t>(perStatement, entries - written);
        for (std::int64_t i = 0; i < n; ++i) {
            const bool credit = rng() % 3 == 0;
            const long cents = 100 + static_cast<long>(rng() % 250000);
            balance += credit ? cents : -cents;
            out << ":61:" << date << date.substr(2) << (credit ? "C" : "D") << amountText(cents) << "NTRFNONREF//"
                << (written + i + 1) << "\r\n";
            out << "/TRCD/" << (credit ? "00100" : "01028") << "/\r\n";
            char remi[96];
            std::snprintf(remi, sizeof remi, kTexts[rng() % 6], static_cast<int>(rng() % 90000));
            char iban[24];
            std::snprintf(iban, sizeof iban, "NL%02uABNA%010u", static_cast<unsigned>(rng() % 90 + 10),
                          static_cast<unsigned>(rng() % 1000000000));
            std::string info = "/EREF/E2E-" + std::to_string(written + i + 1) + "//CNTP/" + iban + "/ABNANL2A/" +
                               kNames[rng() % 10] + "/" + kCities[rng() % 6] + "//REMI/USTD//" + remi + "/";
            writeInfo(out, info);
        }
        written += n;
        out << ":62F:" << (balance >= 0 ? "C" : "D") << date << "EUR" << amountText(balance >= 0 ? balance : -balance)
            << "\r\n-}\r\n";
        if (balance < 0) balance = 100000000;  // the next statement opens where a bank would restart
        if (++d > 28) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
        if (written < entries) out << "{1:F01INGBNL2ABXXX0000000000}{2:I940INGBNL2AXXXN}{4:\r\n";
    }
    return written;
}

// Run by node with NODE_PATH at mt940js's node_modules: `node parse.js FILE`. Prints the entries
// parsed, the parse time (reading the file and parsing it, without node's own start), node's CPU
// time and its resident memory, one "KEY value" per line.
inline constexpr const char* kMt940jsScript = R"JS(
const fs = require('fs');
const mt940js = require('mt940js');
const t0 = process.hrtime.bigint();
const text = fs.readFileSync(process.argv[2], 'utf8');
const parser = new mt940js.Parser();
const statements = parser.parse(text);
let n = 0;
for (const s of statements) n += s.transactions.length;
const ms = Number(process.hrtime.bigint() - t0) / 1e6;
console.log('ENTRIES ' + n);
console.log('MS ' + ms.toFixed(1));
const cpu = process.cpuUsage();
console.log('CPUMS ' + ((cpu.user + cpu.system) / 1000).toFixed(1));
console.log('RSSKB ' + Math.round(process.memoryUsage().rss / 1024));
)JS";

}  // namespace benchmt940
