/*
 * Pins how a message box joins its message and detail: a CRLF follows the message even when the
 * detail is empty.
 */
#include "terminal/operator_surface.h"

#include <gtest/gtest.h>

namespace perfora {
namespace {

TEST(MessageBoxText, isTheMessageALineBreakAndTheDetail) {
    EXPECT_EQ(message_box_text("Delete Machine Format?", "Mill"), "Delete Machine Format?\r\nMill");
    EXPECT_EQ(message_box_text("No File Selected", ""), "No File Selected\r\n");
}

}  // namespace
}  // namespace perfora
