#include "terminal/window_layout.h"

#include <gtest/gtest.h>

namespace perfora {
namespace {

TEST(PopupListHeight, showsAtLeastTwoRowsAndNoMoreThanFit) {
    EXPECT_EQ(popup_list_height(1, 500), 120);    // one format still shows two rows
    EXPECT_EQ(popup_list_height(5, 500), 300);
    EXPECT_EQ(popup_list_height(12, 500), 420);   // 500 / 60 - 1 = 7.33: seven rows
    EXPECT_EQ(popup_list_height(12, 480), 420);   // 480 / 60 - 1 = 7
    EXPECT_EQ(popup_list_height(3, 100), 0);      // a window too short for any row
}

TEST(ButtonBarHeight, isOneAndAHalfButtonsOrTwoPointSixWhenWrapped) {
    EXPECT_DOUBLE_EQ(button_bar_height(false, 40), 60);
    EXPECT_DOUBLE_EQ(button_bar_height(true, 40), 104);
}

}  // namespace
}  // namespace perfora
