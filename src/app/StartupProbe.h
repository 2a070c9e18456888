#pragma once
// The start-up probe of the start-up benchmark: with the environment variable
// KORVALIS_STARTUP_PROBE set (to anything not empty), the main window's first paint writes
// "shown<TAB><status line text>" to standard output and quits the program. Without it nothing is
// installed and the program runs as always.

class QLabel;
class QWidget;

namespace app {

// Whether the environment asks for the probe.
bool startupProbeRequested();

// Installs the probe on the window when requested; statusLine is the label whose text is reported.
void installStartupProbe(QWidget* window, const QLabel* statusLine);

}  // namespace app
