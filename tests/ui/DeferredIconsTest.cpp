// The application style with the extension pictures read when first painted: no image plugin is
// opened to make such an icon, and its pictures are the platform style's own (also mirrored for
// right-to-left); every other picture is the platform style's.

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QProxyStyle>
#include <QStyleOption>

#include <link.h>

#include <cstring>
#include <memory>

#include "UiTestSupport.h"
#include "ui/DeferredIcons.h"

namespace {

// Whether any of Qt's image format plugins is loaded in this process.
bool imagePluginLoaded() {
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/imageformats/")) *static_cast<bool*>(data) = true;
            return 0;
        },
        &found);
    return found;
}

QImage picture(const QIcon& icon, int size) { return icon.pixmap(size, size).toImage(); }

}  // namespace

TEST(DeferredIcons, ExtensionPicturesAreReadWhenFirstPaintedAndAreThePlatformStylesOwn) {
    uitest::app();
    const bool loadedBefore = imagePluginLoaded();
    std::unique_ptr<QStyle> style(ui::styleWithDeferredExtensionIcons());
    const QStyle* base = static_cast<QProxyStyle*>(style.get())->baseStyle();

    const QIcon horizontal = style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    const QIcon vertical = style->standardIcon(QStyle::SP_ToolBarVerticalExtensionButton);
    QStyleOption rightToLeft;
    rightToLeft.direction = Qt::RightToLeft;
    const QIcon mirrored = style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &rightToLeft);
    EXPECT_FALSE(horizontal.isNull());
    if (!loadedBefore) {
        EXPECT_FALSE(imagePluginLoaded()) << "an image plugin was opened to make the icons";
    }

    for (const int size : {16, 32}) {
        const QImage shown = picture(horizontal, size);
        EXPECT_FALSE(shown.isNull());
        EXPECT_EQ(shown, picture(base->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton), size)) << size;
        EXPECT_EQ(picture(vertical, size), picture(base->standardIcon(QStyle::SP_ToolBarVerticalExtensionButton), size));
        EXPECT_EQ(picture(mirrored, size),
                  picture(base->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &rightToLeft), size));
    }
    EXPECT_EQ(picture(style->standardIcon(QStyle::SP_DialogOkButton), 16),
              picture(base->standardIcon(QStyle::SP_DialogOkButton), 16));
}
