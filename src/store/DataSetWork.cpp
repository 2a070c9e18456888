/*
 * Keeps marks of work in the data set and reads them back. mark writes through the caller's
 * connection; heldWork opens the file itself, read-only, and matches the stored texts against
 * kNames, so a text's place in that array ties a row to its Work value.
 */
#include "store/DataSetWork.h"

#include <string>
#include <system_error>

#include "core/Db.h"
#include "core/Platform.h"

namespace DataSetWork {

namespace {
// The text stored for each kind, in the enum's order.
constexpr const char* kNames[] = {"rekeningen", "valuta", "dagafschriften", "risico"};
}  // namespace

// Looks for the row first, so marking the same work twice leaves one row.
void mark(Db& db, Work work) {
    if (!db.tableExists("Generiek")) return;
    const char* name = kNames[static_cast<int>(work)];
    Statement present = db.prepare("SELECT EXISTS (SELECT 1 FROM Generiek WHERE veld = ? AND info = ?)");
    present.bind(1, kFactKey).bind(2, name);
    if (present.step() && present.getInt64(0) != 0) return;
    Statement insert = db.prepare("INSERT INTO Generiek (veld, info) VALUES (?, ?)");
    insert.bind(1, kFactKey).bind(2, name);
    insert.run();
}

std::vector<Work> heldWork(const std::filesystem::path& dataFile) {
    std::vector<Work> held;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(dataFile, ec)) return held;
    try {
        Db db(dataFile.string(), std::string(), OpenMode::ReadOnly);
        std::vector<std::string> marks;
        if (db.tableExists("Generiek")) {
            Statement st = db.prepare("SELECT info FROM Generiek WHERE veld = ?");
            st.bind(1, kFactKey);
            while (st.step()) marks.push_back(st.getText(0));
        }
        bool risk = false;
        if (db.tableExists("RisicoclassificatieKV")) {
            Statement st = db.prepare("SELECT EXISTS (SELECT 1 FROM RisicoclassificatieKV)");
            risk = st.step() && st.getInt64(0) != 0;
        }
        // The bound 4, kNames and the enum have to grow together, as kinds are matched by number.
        for (int kind = 0; kind < 4; ++kind) {
            bool found = false;
            for (const std::string& m : marks)
                if (m == kNames[kind]) found = true;
            // Rows in the risk table prove this work even where no mark was written.
            if (static_cast<Work>(kind) == Work::RiskCalculation) found = found || risk;
            if (found) held.push_back(static_cast<Work>(kind));
        }
    } catch (const std::exception& e) {
        // Marks gathered before the failure are dropped too: the answer is complete or empty.
        Platform::debugLog(std::string("held work: ") + e.what());
        held.clear();
    }
    return held;
}

}  // namespace DataSetWork
