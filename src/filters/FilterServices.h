#pragma once
// What the smart filter window needs of windows that live above it: the task window that runs its
// query, and the one-line prompt through which a condition's value is edited. The smart-filter menu
// handler (app) installs the real ones; tests may put stand-ins in their place.

#include <functional>
#include <string>

class QWidget;

namespace filters {

struct Services {
    // Runs the smart filter in the smart-filter globals on `table` as task 1 of the task window,
    // shown modally over `owner`; returns when the task window has closed. Empty: nothing runs.
    std::function<void(QWidget* owner, const std::string& table)> runQuery;
    // The one-line prompt: request in DECLenFUNCT::sSHARE, initial text in sVALUE, answer in
    // sSHARE (empty: cancelled). Empty: the answer is empty.
    std::function<void(QWidget* owner)> prompt;
};

Services& services();

}  // namespace filters
