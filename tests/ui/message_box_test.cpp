/*
 * Runs show_message_box once for every row of a table and compares the returned code, the number
 * of buttons, the text and the icon.
 */
#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <QMessageBox>

#include "ui/main_window_fixture.h"

namespace perfora {
namespace {

using testing::BoxAnswerer;

TEST(MessageBox, eachKindOffersItsButtonsAndReturnsTheirCodes) {
    struct Case {
        int kind;
        QMessageBox::StandardButton press;
        int buttons;
        QMessageBox::Icon icon;
        int answer;
    };
    // Across the rows a code belongs to the button pressed and not to the kind: OK gives 1, Cancel
    // 2, Yes 6 and No 7.
    const Case cases[] = {
        {0, QMessageBox::Ok, 1, QMessageBox::Warning, 1},
        {1, QMessageBox::Yes, 2, QMessageBox::Question, 6},
        {1, QMessageBox::No, 2, QMessageBox::Question, 7},
        {2, QMessageBox::Cancel, 3, QMessageBox::Question, 2},
        {3, QMessageBox::Yes, 3, QMessageBox::Critical, 6},
        {4, QMessageBox::No, 3, QMessageBox::Critical, 7},
        {5, QMessageBox::Cancel, 3, QMessageBox::Question, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Has to exist before the next call, which blocks until the box is answered.
        BoxAnswerer answerer(c.press);
        EXPECT_EQ(show_message_box(nullptr, "Delete Machine Format?", "Mill", c.kind), c.answer);
        EXPECT_EQ(answerer.buttons.size(), c.buttons);
        EXPECT_EQ(answerer.text, "Delete Machine Format?\nMill");
        EXPECT_EQ(answerer.icon, c.icon);
    }
}

}  // namespace
}  // namespace perfora
