#pragma once
// Runs one drill-down of a result window: builds the table behind the double-clicked cell, hands it
// over and shows it in a new result window, modal over parent.

#include "tables/ResultLogic.h"

class QWidget;

namespace results {

void runDrillDown(QWidget* parent, const DrillCall& call);

}  // namespace results
