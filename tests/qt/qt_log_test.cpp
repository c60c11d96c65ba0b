// The diagnostics under Qt's logging rules: the categories decide, the line keeps its look.
#include "qt/qt_log.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <string>

#include "qt/qt_serial_port.h"
#include "support/captured_stderr.h"
#include "support/machine_harness.h"

namespace perfora {
namespace {

using testing::stderr_of;

class QtLogTest : public ::testing::Test {
  protected:
    // Rules set here are the process's: the next test starts from Qt's defaults again.
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }
};

TEST_F(QtLogTest, withoutRulesEverythingButDebugIsWrittenAsBefore) {
    // The whole captured text is compared, so an empty `written` means nothing at all reached
    // stderr, and the prefix and line end count too.
    struct Case {
        LogCategory category;
        LogLevel level;
        std::string written;
    };
    const Case cases[] = {
        {kPortLog, LogLevel::debug, ""},
        {kPortLog, LogLevel::info, "perfora: some text\n"},
        {kNetworkLog, LogLevel::warning, "perfora: some text\n"},
        {kScriptLog, LogLevel::critical, "perfora: some text\n"},
        {LogCategory{"perfora.elsewhere"}, LogLevel::info, "perfora: some text\n"},
        {LogCategory{"perfora.elsewhere"}, LogLevel::debug, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.category.name) + " " + std::to_string(int(c.level)));
        EXPECT_EQ(stderr_of([&] { log_through_qt(c.category, c.level, "some text"); }),
                  c.written);
    }
}

TEST_F(QtLogTest, aRuleTurnsOneCategoryOnOrOffAndLeavesTheOthers) {
    // One rule per line, each naming a category and a level: the port gains debug and the network
    // loses warning, while network info, which no rule names, is still written as "d".
    QLoggingCategory::setFilterRules("perfora.port.debug=true\nperfora.network.warning=false");
    EXPECT_EQ(stderr_of([] { log_through_qt(kPortLog, LogLevel::debug, "a"); }), "perfora: a\n");
    EXPECT_EQ(stderr_of([] { log_through_qt(kNetworkLog, LogLevel::debug, "b"); }), "");
    EXPECT_EQ(stderr_of([] { log_through_qt(kNetworkLog, LogLevel::warning, "c"); }), "");
    EXPECT_EQ(stderr_of([] { log_through_qt(kNetworkLog, LogLevel::info, "d"); }), "perfora: d\n");
    EXPECT_EQ(stderr_of([] { log_to(port_log(), LogLevel::warning, "e"); }), "perfora: e\n");

    // This set replaces the one above instead of adding to it. With no level in the rule it covers
    // them all, so even a critical line is silenced.
    QLoggingCategory::setFilterRules("perfora.script=false");
    EXPECT_EQ(stderr_of([] { log_through_qt(kScriptLog, LogLevel::critical, "f"); }), "");
}

TEST_F(QtLogTest, thePortSaysWhatItOpenedOnlyWhenItsDebugIsOn) {
    testing::PtyPair machine;
    // ASSERT_TRUE returns from this lambda only, which must therefore return void; after a failed
    // open the test still goes on to compare the text.
    const auto open_and_close = [&] {
        QtSerialPort port([&](int) { return machine.slave_path(); });
        LineSettings line;
        // The resolver ignores its argument, so the 3 in the expected line can only come from
        // these settings; 8N1 comes from the LineSettings defaults.
        line.port_number = 3;
        line.baud_rate = 19200;
        port.configure(line);
        ASSERT_TRUE(port.open()) << port.last_error();
        port.close();
    };
    EXPECT_EQ(stderr_of(open_and_close), "");
    QLoggingCategory::setFilterRules("perfora.port.debug=true");
    // The comparison is exact, so opening writes this one line and closing adds none.
    EXPECT_EQ(stderr_of(open_and_close),
              "perfora: port 3 is " + machine.slave_path() + " at 19200 8N1, not a UART\n");
}

}  // namespace
}  // namespace perfora
