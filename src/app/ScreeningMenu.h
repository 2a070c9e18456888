#pragma once
// The cached search-term and sanctions items of the analysis menu (MIzoektermen,
// MIzoektermenDETAILS, MisanctiesPartyNM) and the cache-delete item (MIcasheverwijderen).
//
// A scan item opens the cached table (title + " (cache)") when no main filter is active and the
// cache holds one; otherwise it runs the scan as a task (90, 92, 91) over the transactions of the
// main filter and shows the table of a finished run, caching it only when no main filter is active
// (the cache holds unfiltered results only). A cancelled or failed run shows and
// caches nothing (a failure's message has been shown by the task runner).

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "analyses/Screening.h"

class Dataset;
class QWidget;

namespace screening {

struct TaskRun {
    Dunmere::RunEnd end = Dunmere::RunEnd::Failed;
    std::shared_ptr<Dataset> table;
    std::string message;
};

// Runs task `code` (90, 91 or 92) and answers how it ended; it has shown the run's notices and a
// failure's message when it returns. Tests install a stand-in with setTaskRunner; nullptr goes
// back to the program's runner.
using TaskRunner = std::function<TaskRun(QWidget* owner, std::int64_t code)>;
void setTaskRunner(TaskRunner runner);
TaskRun runTask(QWidget* owner, std::int64_t code);

// Answers true when the item is one of the four and was handled.
bool runScreeningMenuItem(QWidget* owner, const QString& itemName);

}  // namespace screening
