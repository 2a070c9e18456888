#pragma once
// The smart-filter menu item: the smart filter window (filters/Filter.h), whose execute runs task 1
// of the task window, and afterwards a result window on the result. The filter window lives below
// the task and result windows, so the task window and the one-line prompt reach it as its services.

class QWidget;

namespace smartfilter {

// Installs the task window (task 1 on the smart-filter globals) and the one-line prompt as the smart
// filter window's services (filters/FilterServices.h).
void installServices();

// Puts an empty table into Dshare, shows the smart filter window modally and, when it leaves a
// result with columns in Dshare (an execute that finished, even without rows), shows a result
// window on it under the title in sWindowName. Cancel, a cancelled task and a failed one (whose
// message the task window has shown) open nothing.
void run(QWidget* owner);

}  // namespace smartfilter
