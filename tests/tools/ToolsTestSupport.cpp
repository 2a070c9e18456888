#include "ToolsTestSupport.h"

#include <QPushButton>
#include <QTreeWidget>
#include <fstream>
#include <iterator>

#include "core/Db.h"
#include "core/Text.h"
#include "tools/SWAPwindow.h"

namespace toolstest {

void ToolsTest::makeDataSet(const std::vector<std::string>& accounts, int perAccount) {
    std::filesystem::remove(dataFile());
    ASSERT_EQ(CAMTMT940::CreateDatabase(dataFile()), "");
    {
        Db db(dataFile().string());
        Transaction t(db);
        for (const auto& acc : accounts) {
            for (int i = 0; i < perAccount; ++i)
                db.prepare(
                      "INSERT INTO Transactions (StmtIBAN, Amt, CdtDbtInd, BookgDt) VALUES (?, 12.5, 'DBIT', "
                      "'2024-02-01')")
                    .bind(1, acc)
                    .run();
            db.prepare("INSERT INTO Balansen (StmtIBAN, Tp, Amt) VALUES (?, 'PRCD', 100)").bind(1, acc).run();
        }
        t.commit();
    }
    CAMTMT940::SetBANKalgemeen("IBAN", join(accounts, " | "), dataFile());
    CAMTMT940::SetBANKalgemeen("transactions", std::to_string(accounts.size() * perAccount), dataFile());
    CAMTMT940::SetBANKalgemeen("StartDate", "2024-01-02", dataFile());
    CAMTMT940::SetBANKalgemeen("EndDate", "2024-03-31", dataFile());
    CAMTMT940::SetBANKalgemeen("Type", "B", dataFile());
}

bool restoreFirstParkedSet(Hoofdscherm* w) {
    testsupport::ModalScript modal;
    modal.add([&](QWidget* top) {
        auto* sw = qobject_cast<SWAPwindow*>(top);
        if (!sw) return false;
        sw->LBswapFiles()->setCurrentItem(sw->LBswapFiles()->topLevelItem(0));
        sw->PBchooseSWAP()->click();
        if (sw->isVisible()) sw->PBannuleren()->click();
        return true;
    });
    w->PBswap()->click();
    return modal.done();
}

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

}  // namespace toolstest
