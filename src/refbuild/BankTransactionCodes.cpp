// Builds "banktransactioncodes.db" from resources/banktransactioncodes/:
//   iso20022_btc.csv      the ISO 20022 bank transaction codes (Code,Domain,Family,Subfamily,DescriptionEN)
//   iso20022_btc_nl.tsv   Dutch descriptions by English description
//   bank_codes.tsv        the banks' own codes (Issuer, Code, Description_EN, Description_NL)
// Tables: BankTransCodes (Key, Issuer, Code, Description_EN, Description_NL) with Key = Issuer|Code,
// and ISO20022Codetabel (Code, Domain, Family, Subfamily, DescriptionEN, DescriptionNL) with
// Code = Domain|Family|Subfamily.

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Db.h"
#include "core/Text.h"
#include "refbuild/Registry.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> readLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> csvFields(const std::string& line) { return splitCsvRecord(line); }

// Tab-separated data lines; lines starting with "#" and empty lines are comments.
std::vector<std::vector<std::string>> tsvRows(const fs::path& file, std::size_t columns) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& line : readLines(file)) {
        if (line.empty() || line[0] == '#') continue;
        auto f = split(line, "\t");
        if (f.size() != columns)
            throw std::runtime_error(file.filename().string() + ": wrong number of columns: " + line);
        rows.push_back(std::move(f));
    }
    return rows;
}

void buildBankTransactionCodes(const fs::path& resources, const fs::path& out) {
    const fs::path dir = resources / "banktransactioncodes";
    std::map<std::string, std::string> dutch;
    for (const auto& r : tsvRows(dir / "iso20022_btc_nl.tsv", 2)) dutch[r[0]] = r[1];

    Db db(out.string(), "", OpenMode::CreateReadWrite);
    db.exec("CREATE TABLE BankTransCodes (Key TEXT, Issuer TEXT, Code TEXT, Description_EN TEXT, Description_NL TEXT)");
    db.exec(
        "CREATE TABLE ISO20022Codetabel (Code TEXT, Domain TEXT, Family TEXT, Subfamily TEXT, DescriptionEN TEXT, "
        "DescriptionNL TEXT)");
    Transaction tx(db);
    {
        Statement ins = db.prepare("INSERT INTO ISO20022Codetabel VALUES (?,?,?,?,?,?)");
        auto lines = readLines(dir / "iso20022_btc.csv");
        if (lines.empty() || csvFields(lines[0]).size() != 5) throw std::runtime_error("iso20022_btc.csv: bad header");
        for (std::size_t i = 1; i < lines.size(); ++i) {
            if (lines[i].empty()) continue;
            auto f = csvFields(lines[i]);
            if (f.size() != 5) throw std::runtime_error("iso20022_btc.csv: bad line " + std::to_string(i + 1));
            auto nl = dutch.find(f[4]);
            ins.reset();
            // The code as transactions spell it: domain, family and sub-family, dotted, upper case.
            std::string code = f[1] + "." + f[2] + "." + f[3];
            for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            ins.bind(1, code);
            ins.bind(2, f[1]);
            ins.bind(3, f[2]);
            ins.bind(4, f[3]);
            ins.bind(5, f[4]);
            if (nl != dutch.end())
                ins.bind(6, nl->second);
            else
                ins.bind(6, nullptr);
            ins.step();
        }
    }
    {
        Statement ins = db.prepare("INSERT INTO BankTransCodes VALUES (?,?,?,?,?)");
        for (const auto& r : tsvRows(dir / "bank_codes.tsv", 4)) {
            ins.reset();
            ins.bind(1, r[0] + "|" + r[1]);
            ins.bind(2, r[0]);
            ins.bind(3, r[1]);
            ins.bind(4, r[2]);
            ins.bind(5, r[3]);
            ins.step();
        }
    }
    db.exec("CREATE INDEX BankTransCodesKey ON BankTransCodes (Key)");
    db.exec("CREATE INDEX ISO20022CodetabelCode ON ISO20022Codetabel (Code)");
    tx.commit();
}

}  // namespace

KV_REFBUILDER("banktransactioncodes.db", buildBankTransactionCodes);
