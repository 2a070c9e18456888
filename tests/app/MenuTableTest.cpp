// The menu table: every command has a live handler, except the commands whose windows are not built
// yet, which are named here (remove a name when its window lands; a new inert item fails).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/MainMenuBar.h"
#include "app/MainMenuHandlers.h"
#include "app/MainSettings.h"

namespace {

const std::set<std::string> kNotBuiltYet = {};

TEST(MenuTable, EveryCommandHasALiveHandler) {
    const QStringList choices = MainSettings::choiceNames();
    for (const auto& spec : MainMenu::items()) {
        SCOPED_TRACE(spec.name);
        switch (spec.kind) {
            case MainMenu::ItemKind::Menu:
            case MainMenu::ItemKind::Submenu:
            case MainMenu::ItemKind::Separator: EXPECT_EQ(spec.handler, nullptr); break;
            case MainMenu::ItemKind::Choice:
                // A choice is a row of the settings table, so choosing it stores something.
                EXPECT_EQ(spec.handler, &menuhandlers::settingChoice);
                EXPECT_TRUE(choices.contains(QString::fromLatin1(spec.name)));
                break;
            default: EXPECT_EQ(spec.handler == nullptr, kNotBuiltYet.count(spec.name) == 1); break;
        }
    }
}

TEST(MenuTable, NamesAreUnique) {
    std::set<std::string> names;
    for (const auto& spec : MainMenu::items()) EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
}

}  // namespace
