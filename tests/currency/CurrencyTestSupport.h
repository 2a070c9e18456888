#pragma once
// Shared by the currency tests: the fixture data set (tests/fixtures/currency/data.sql loaded into
// a new data.sqlite), the SDMX fixtures and a small generic SDMX series builder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/Db.h"
#include "store/DataDb.h"

namespace currencytest {

inline std::filesystem::path fixture(const std::string& relative) {
    return std::filesystem::path(KV_FIXTURES) / relative;
}

inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates dataFile as the program does and loads the fixture rows into it.
inline void makeDataSet(const std::filesystem::path& dataFile) {
    ASSERT_EQ(CAMTMT940::CreateDatabase(dataFile), "");
    Db db(dataFile.string());
    db.exec(readFile(fixture("currency/data.sql")));
}

// Every row of a table as text, in ROWID order (to compare a data set before and after).
inline std::vector<std::string> dump(const std::filesystem::path& dataFile, const std::string& table) {
    Db db(dataFile.string(), std::string(), OpenMode::ReadOnly);
    Statement st = db.prepare("SELECT * FROM " + quoteIdentifier(table) + " ORDER BY ROWID");
    std::vector<std::string> rows;
    while (st.step()) {
        std::string row;
        for (int c = 0; c < st.columnCount(); ++c) row += (st.isNull(c) ? std::string("<null>") : st.getText(c)) + "|";
        rows.push_back(row);
    }
    return rows;
}

// A generic SDMX data message with the given observations (date, value).
inline std::string genericSeries(const std::string& currency,
                                 const std::vector<std::pair<std::string, std::string>>& observations) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<message:GenericData xmlns:message=\"http://www.sdmx.org/resources/sdmxml/schemas/v2_1/message\" "
        "xmlns:generic=\"http://www.sdmx.org/resources/sdmxml/schemas/v2_1/data/generic\">\n"
        "<message:DataSet><generic:Series><generic:SeriesKey><generic:Value id=\"CURRENCY\" value=\"" +
        currency + "\"/></generic:SeriesKey>\n";
    for (const auto& [date, value] : observations)
        xml += "<generic:Obs><generic:ObsDimension value=\"" + date + "\"/><generic:ObsValue value=\"" + value +
               "\"/></generic:Obs>\n";
    xml += "</generic:Series></message:DataSet></message:GenericData>\n";
    return xml;
}

inline const char* const kSeriesPath = "/service/data/EXR/D.USD.EUR.SP00.A";

}  // namespace currencytest
