#pragma once
// What the windows tell when a setting was not kept (core/Settings.h: a settings file that may only
// be read, a full disk): the settings file's one sentence, in a box that does not wait, over the
// main window. The store calls it on the thread that wrote (an export's worker too); the box is
// shown on the window thread once the current handler has ended, in the language of that moment
// (after a language switch, the new one).

namespace ui {

// Installs the notice in the settings store. Once is enough; again changes nothing.
void tellSettingsNotKept();

}  // namespace ui
