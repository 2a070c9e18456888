#pragma once
// The settings menu's choices as one table: each group of exclusive menu choices is one setting in
// table Algemeen with the value of every choice, the global it sets and what the start-up stores
// when it falls back to the group's default. The choice handler and the start-up both read it, so a
// new settings choice is one row.

#include <QString>
#include <QStringList>

class Hoofdscherm;

namespace MainSettings {

// Choosing a settings item: sets its global, marks it and clears the rest of its group, and stores
// its value. Answers false for a name that is no choice of the table.
bool choose(Hoofdscherm& window, const QString& item);

// The start-up: for every group, the choice whose value the stored setting holds (letter case
// ignored), else the group's default; marks it, sets its global and stores the default where the
// group says so.
void applyStored(Hoofdscherm& window);

// Every choice of the table, the ones without a menu item (the unreachable profile 99) included.
QStringList choiceNames();

}  // namespace MainSettings
