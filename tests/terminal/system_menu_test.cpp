/*
 * Checks the window caption made from a folder, and the menu entries made from a comma-separated
 * list of keywords.
 */
#include "terminal/system_menu.h"

#include <gtest/gtest.h>

#include <vector>

namespace perfora {
namespace {

TEST(WindowCaption, namesTheFolderUnlessItIsTheRoot) {
    EXPECT_EQ(window_caption("/"), "Perfora Mobile");
    EXPECT_EQ(window_caption(""), "Perfora Mobile");
    EXPECT_EQ(window_caption("/srv/nc/"), "Perfora Mobile /srv/nc/");
    EXPECT_EQ(window_caption("/srv/nc"), "Perfora Mobile /srv/nc/");
}

TEST(SystemMenu, addsEntriesForEveryKeywordFoundInTheList) {
    SystemMenu menu;
    menu.add_system_menu_entries("settings,font,helpweb,helpchm,about");
    std::vector<int> commands;
    for (const auto& e : menu.entries())
        commands.push_back(e.command);
    // Five keywords give five entries, and they are not sorted by number: 1029 stands before 1028.
    EXPECT_EQ(commands, (std::vector<int>{1025, 1026, 1029, 1028, 1030}));
}

}  // namespace
}  // namespace perfora
