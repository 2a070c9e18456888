#include "tasks/TaskRunner.h"

#include <map>

#include "core/Globals.h"
#include "store/Dataset.h"
#include "tasks/WindowSTATUSgeneral.h"
#include "ui/Dialogs.h"

namespace {

// Stand-in routines installed by tests, by code.
std::map<std::int64_t, TaskSpec>& standIns() {
    static std::map<std::int64_t, TaskSpec> map;
    return map;
}

}  // namespace

const TaskSpec* findTask(std::int64_t code) {
    auto it = standIns().find(code);
    if (it != standIns().end()) return &it->second;
    for (const auto& spec : taskTable())
        if (spec.code == code) return &spec;
    return nullptr;
}

TaskResult runTask(std::int64_t code, TaskInputs inputs, QWidget* owner) {
    DECLenFUNCT::iTaskprogressBar.store(code);
    if (inputs.dataDb.empty() && !DECLenFUNCT::fappDATA.empty()) inputs.dataDb = DECLenFUNCT::fappDATA / "data.sqlite";
    TaskResult result;
    {
        // The inner scope destroys the window before the outcome is handled, so a failure message
        // appears without the task window behind it.
        WindowSTATUSgeneral window(owner, code, findTask(code), std::move(inputs));
        window.exec();
        result = window.result();
    }
    switch (result.outcome) {
        case TaskOutcome::Finished:
            if (result.table) DECLenFUNCT::Dshare = result.table;
            break;
        case TaskOutcome::Failed:
            ui::dialogs().message(owner, ui::MessageIcon::Warning, QString(), QString::fromStdString(result.message));
            break;
        case TaskOutcome::Cancelled: break;
    }
    return result;
}

ScopedTaskRoutine::ScopedTaskRoutine(std::int64_t code, TaskRoutine routine) : code_(code) {
    const TaskSpec* base = nullptr;
    for (const auto& spec : taskTable())
        if (spec.code == code) base = &spec;
    TaskSpec spec = base ? *base : TaskSpec{code, {}, kNoText, nullptr, TaskLine::Fixed, nullptr};
    spec.routine = std::move(routine);
    standIns()[code] = std::move(spec);
}

ScopedTaskRoutine::~ScopedTaskRoutine() { standIns().erase(code_); }
