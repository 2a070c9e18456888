// countryiso.db and curiso.db: ISO 3166-1 country names and ISO 4217 currency names from Debian's
// iso-codes package (JSON lists with English names) and its Dutch, German and French catalogues.
//
//   countryiso.db  table "ISO landen" (countryname, ISO, alpha3, numeric, NL, EN, DE, FR)
//   curiso.db      table isovaluta    (CURcode, CURname, numeric, NL, EN, DE, FR)
//
// The program reads the first two columns by position (name/code and code/name) and orders by ISO
// and CURcode; the language columns give the name in each interface language (English where a
// catalogue has no translation).

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/Db.h"
#include "refbuild/MoFile.h"
#include "refbuild/Registry.h"

namespace {

namespace fs = std::filesystem;

// Where iso-codes is installed; KV_ISO_CODES_ROOT may point elsewhere (a folder holding
// share/iso-codes/json and share/locale).
fs::path isoCodesShare() {
    if (const char* root = std::getenv("KV_ISO_CODES_ROOT"); root && *root) return fs::path(root) / "share";
    return "/usr/share";
}

nlohmann::json readJson(const fs::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file.string() + " (is the Debian package iso-codes installed?)");
    try {
        return nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(file.string() + ": " + e.what());
    }
}

std::string field(const nlohmann::json& entry, const char* name) {
    auto it = entry.find(name);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

struct Catalogues {
    std::map<std::string, std::string> nl, de, fr;
};

Catalogues catalogues(const char* domain) {
    const fs::path locale = isoCodesShare() / "locale";
    const std::string mo = std::string(domain) + ".mo";
    return {refbuild::readMoFile(locale / "nl" / "LC_MESSAGES" / mo),
            refbuild::readMoFile(locale / "de" / "LC_MESSAGES" / mo),
            refbuild::readMoFile(locale / "fr" / "LC_MESSAGES" / mo)};
}

std::string translate(const std::map<std::string, std::string>& catalogue, const std::string& english) {
    auto it = catalogue.find(english);
    return it != catalogue.end() ? it->second : english;
}

void buildCountries(const fs::path&, const fs::path& outFile) {
    const nlohmann::json doc = readJson(isoCodesShare() / "iso-codes" / "json" / "iso_3166-1.json");
    const auto list = doc.find("3166-1");
    if (list == doc.end() || !list->is_array()) throw std::runtime_error("iso_3166-1.json: no list \"3166-1\"");
    const Catalogues tr = catalogues("iso_3166-1");

    Db db(outFile.string(), {}, OpenMode::CreateReadWrite);
    db.exec(
        "CREATE TABLE \"ISO landen\" (countryname TEXT, ISO TEXT, alpha3 TEXT, numeric TEXT, "
        "NL TEXT, EN TEXT, DE TEXT, FR TEXT)");
    Transaction tx(db);
    Statement st = db.prepare("INSERT INTO \"ISO landen\" VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    for (const auto& entry : *list) {
        const std::string code = field(entry, "alpha_2");
        const std::string name = field(entry, "name");
        if (code.empty() || name.empty()) continue;
        st.reset();
        st.bind(1, name).bind(2, code).bind(3, field(entry, "alpha_3")).bind(4, field(entry, "numeric"));
        st.bind(5, translate(tr.nl, name))
            .bind(6, name)
            .bind(7, translate(tr.de, name))
            .bind(8, translate(tr.fr, name));
        st.run();
    }
    tx.commit();
}

void buildCurrencies(const fs::path&, const fs::path& outFile) {
    const nlohmann::json doc = readJson(isoCodesShare() / "iso-codes" / "json" / "iso_4217.json");
    const auto list = doc.find("4217");
    if (list == doc.end() || !list->is_array()) throw std::runtime_error("iso_4217.json: no list \"4217\"");
    const Catalogues tr = catalogues("iso_4217");

    Db db(outFile.string(), {}, OpenMode::CreateReadWrite);
    db.exec("CREATE TABLE isovaluta (CURcode TEXT, CURname TEXT, numeric TEXT, NL TEXT, EN TEXT, DE TEXT, FR TEXT)");
    Transaction tx(db);
    Statement st = db.prepare("INSERT INTO isovaluta VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (const auto& entry : *list) {
        const std::string code = field(entry, "alpha_3");
        const std::string name = field(entry, "name");
        if (code.empty() || name.empty()) continue;
        st.reset();
        st.bind(1, code).bind(2, name).bind(3, field(entry, "numeric"));
        st.bind(4, translate(tr.nl, name))
            .bind(5, name)
            .bind(6, translate(tr.de, name))
            .bind(7, translate(tr.fr, name));
        st.run();
    }
    tx.commit();
}

}  // namespace

KV_REFBUILDER("countryiso.db", buildCountries);
KV_REFBUILDER("curiso.db", buildCurrencies);
