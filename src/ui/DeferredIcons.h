#pragma once
// The application's style: the platform's own, but the pictures of the extension buttons of menu
// and tool bars (shown only when a bar has no room for all its entries) are read when such a button
// is first painted, not when the bar is made.
//
// Qt reads a picture by asking every image format plugin whether it reads it, so the first picture
// read opens all of them; the main window's menu bar reads its extension picture when it is made,
// before the first paint, which would then wait for those plugins. The picture is the same when the
// button shows.

class QStyle;

namespace ui {

// A new style as above, for QApplication::setStyle (which takes it over); call before the first
// window is made.
QStyle* styleWithDeferredExtensionIcons();

}  // namespace ui
