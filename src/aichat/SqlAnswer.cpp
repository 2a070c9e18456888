#include "aichat/SqlAnswer.h"

#include <filesystem>

#include "core/Db.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Text.h"
#include "store/DataDb.h"

namespace DatachatPoperties {

std::string sCHATstartVraag;
std::string sCHATprefix;
std::string sCHATfileType;

}  // namespace DatachatPoperties

namespace aichat {

namespace {
constexpr const char* kAnswerErrors = "er is geen data ingelezen\nde query wijzigt de database";
}  // namespace

// Registers the running connection with a QueryCancel for the lifetime of one query.
class CancelScope {
public:
    CancelScope(QueryCancel* cancel, Db& db) : cancel_(cancel) {
        if (!cancel_) return;
        std::lock_guard lock(cancel_->mutex_);
        cancel_->running_ = &db;
        if (cancel_->interrupted_) db.interrupt();
    }
    ~CancelScope() {
        if (!cancel_) return;
        std::lock_guard lock(cancel_->mutex_);
        cancel_->running_ = nullptr;
    }

private:
    QueryCancel* cancel_;
};

void QueryCancel::interrupt() {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    if (running_) running_->interrupt();
}

bool QueryCancel::interrupted() const {
    std::lock_guard lock(mutex_);
    return interrupted_;
}

SqlAnswer runSqlAnswer(const std::string& sql, const std::string& types, bool rowidFirst, QueryCancel* cancel) {
    SqlAnswer answer;
    answer.table = std::make_shared<Dataset>();
    if (trim(sql).empty()) {
        answer.ok = true;
        return answer;
    }
    const std::filesystem::path file = CAMTMT940::dataDbPath();
    std::error_code ec;
    if (DECLenFUNCT::fappDATA.empty() || !std::filesystem::is_regular_file(file, ec)) {
        answer.error = tekstRegel(TextId::NoDataHasBeen, 0, kAnswerErrors);
        return answer;
    }
    std::string letters = types;
    if (startsWith(letters, "Z")) {
        letters.erase(0, 1);
        rowidFirst = true;
    }
    try {
        Db db(file.string(), "", OpenMode::ReadOnly);
        db.allowReadingOnly();
        CancelScope scope(cancel, db);
        Statement st = db.prepareSingle(sql);
        if (!st.readOnly()) throw DbError(tekstRegel(TextId::NoDataHasBeen, 1, kAnswerErrors), 8);
        Dataset& table = *answer.table;
        table.clear();
        const int first = rowidFirst ? 1 : 0;
        const int n = st.columnCount() - first;
        if (n <= 0) {
            answer.ok = true;
            return answer;
        }
        for (int i = 0; i < n; ++i) {
            const char letter =
                static_cast<std::size_t>(i) < letters.size()
                    ? static_cast<char>(toupper(static_cast<unsigned char>(letters[static_cast<std::size_t>(i)])))
                    : 'S';
            table.AddHead(st.columnName(i + first), Dataset::typeFromLetter(letter));
        }
        const int columns = st.columnCount();
        while (st.step()) {
            if (rowidFirst) table.sRowtag.emplace_back(st.textView(0));
            for (int c = first; c < columns; ++c) table.appendCell(st.textView(c));
        }
        table.colcount = n;
        table.updateRowcount();
        table.bRowtag = rowidFirst;
        answer.ok = true;
    } catch (const DbError& e) {
        answer.table = std::make_shared<Dataset>();
        answer.error = e.what();
    }
    return answer;
}

std::shared_ptr<Dataset> SQLNaarDataSet(const std::string& sql, const std::string& types, bool rowidFirst) {
    return runSqlAnswer(sql, types, rowidFirst).table;
}

}  // namespace aichat
