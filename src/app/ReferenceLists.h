#pragma once
// The reference lists the program keeps in memory (ISO countries and currencies, BIC codes): loaded
// at every start of the main window, before its first paint.

namespace app {

// Loads the lists ahead of the main window's start, on the thread that opens the general database
// (GeneralDb::openInBackground), so that the start finds them in place.
void loadReferenceListsAhead();

// The main window's start: loads the lists, unless they were loaded ahead for this start (the
// general database's hand-over has waited for that thread).
void loadReferenceLists();

}  // namespace app
