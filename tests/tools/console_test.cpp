/*
 * Checks the two halves of the emulator's console input: cutting a byte stream into lines, and
 * turning one line into a command with an argument or an error message. The tests run each half on
 * its own.
 */
#include "machine-emulator/console.h"

#include <gtest/gtest.h>

namespace perfora::machine {
namespace {

TEST(Console, readsTheCommands) {
    struct Case {
        const char* line;
        Command::Kind kind;
        const char* argument;
    };
    // Blanks and a CR around the line are dropped, as are the blanks around the argument, but
    // those inside it stay, so a path may contain spaces.
    for (const Case& c :
         {Case{"request", Command::Kind::request, ""}, Case{"xon", Command::Kind::xon, ""},
          Case{"  xoff\r", Command::Kind::xoff, ""}, Case{"quit", Command::Kind::quit, ""},
          Case{"punch /tmp/O1000.nc", Command::Kind::punch, "/tmp/O1000.nc"},
          Case{"punch   my program.nc  ", Command::Kind::punch, "my program.nc"}}) {
        std::string error;
        const auto command = parse_command(c.line, error);
        ASSERT_TRUE(command) << c.line << ": " << error;
        EXPECT_EQ(command->kind, c.kind) << c.line;
        EXPECT_EQ(command->argument, c.argument) << c.line;
    }
}

TEST(Console, explainsWhatItCannotDo) {
    // A missing argument, an extra one, an unknown word and capital letters are all refused, each
    // with a message.
    for (const char* line : {"punch", "quit now", "stop", "XON"}) {
        std::string error;
        EXPECT_FALSE(parse_command(line, error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
    // A blank line is neither a command nor a mistake: the result is empty and an old message must
    // be cleared.
    std::string error = "stale";
    EXPECT_FALSE(parse_command("   ", error));
    EXPECT_TRUE(error.empty());
}

TEST(Console, cutsLinesHoweverThePipeDeliversThem) {
    LineSplitter splitter;
    splitter.feed("requ");
    EXPECT_FALSE(splitter.next_line());
    splitter.feed("est\nxon\npun");
    EXPECT_EQ(splitter.next_line(), "request");
    EXPECT_EQ(splitter.next_line(), "xon");
    EXPECT_FALSE(splitter.next_line());
    splitter.feed("ch a.nc");
    // Input may end without a final line end. rest hands out that tail, here joined from two
    // feeds, and empties it, so a second call gives nothing.
    EXPECT_EQ(splitter.rest(), "punch a.nc");
    EXPECT_FALSE(splitter.rest());
}

}  // namespace
}  // namespace perfora::machine
