#pragma once
// The reference lists the program keeps in memory (ISO countries and currencies, BIC codes): loaded
// at every start of the main window, before its first paint.

namespace app {

// Starts loading the lists on a thread of their own while Qt starts and the window is built (the
// window program's main, once). They stay for the program's life, so their memory comes from the side
// region (core/SideHeap.h) rather than from the heap the start is busy with.
void startLoadingReferenceLists();

// The main window's start: takes the lists loaded ahead (waiting for them if need be), or loads them
// here where none were started or their loading failed.
void loadReferenceLists();

}  // namespace app
