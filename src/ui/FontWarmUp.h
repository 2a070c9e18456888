#pragma once
// The system's font configuration, loaded on a thread of its own while the window program starts.
//
// Qt reads the font configuration (every configuration file and the font caches) the first time a
// window measures a text; at start-up that is the main window, after Qt and the window's controls
// are built, and the reading then holds up the first paint. Started at the top of main, it runs
// while the libraries' start, Qt and the controls are built; the main window waits for it before it
// measures its first text, so that the configuration is read once. Where the system has no such
// configuration (no fontconfig), both calls do nothing.

namespace ui {

// Starts the reading; call once, at the top of main (a second call does nothing).
void startFontWarmUp();

// Waits until the reading has ended (at once when none was started). Safe from any thread; the
// thread is joined here or at the latest at the end of the program.
void waitForFontWarmUp();

}  // namespace ui
