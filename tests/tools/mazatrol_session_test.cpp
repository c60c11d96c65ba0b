// The control's side of the Mazatrol exchange, on virtual time, with the test as the terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine-emulator/machine.h"

namespace perfora::machine {
namespace {

using namespace std::chrono_literals;

const Duration kChar = character_time(9600, *parse_frame("8N1"));

std::string eot_word(std::string_view text) {
    std::string out(text);
    out.push_back('\x04');
    return out;
}

std::string block(char tag, std::size_t size = 133) {
    std::string out(size, tag);
    out.front() = '\x02';
    out.back() = '\x04';
    return out;
}

// The machine on a 9600 baud line; the test reads what it says and answers as the terminal.
class MazatrolMachine {
  public:
    MazatrolMachine(MazatrolMode mode, const std::string& program) : machine_(settings()) {
        machine_.set_block_listener([this](std::string_view b) { stored += b; });
        machine_.start_mazatrol(mode, program, now);
    }

    // Everything the machine says until it falls silent or `limit` has passed; the clock
    // stands at the last departure (or at the limit).
    std::string says(Duration limit = 10s) {
        std::string out;
        const Timestamp until = now + limit;
        while (const auto next = machine_.next_event()) {
            if (*next > until) break;
            std::string sent;
            machine_.run_until(*next, sent);
            now = *next;
            out += sent;
            // Once a message is out and nothing more follows at once, the machine waits.
            if (!out.empty() && out.back() == '\x04' && !next_is_departure()) break;
        }
        if (out.empty()) now = until;
        return out;
    }

    // The terminal's answer, written one character time after the machine's last byte.
    void answer(const std::string& bytes) {
        now += kChar;
        machine_.read(bytes, now);
    }

    Machine& machine() { return machine_; }
    Timestamp now{};
    std::string stored;

  private:
    static MachineSettings settings() {
        MachineSettings s;
        s.character_time = kChar;
        s.buffer.capacity = 256;
        s.buffer.xoff_at = 192;
        s.buffer.xon_at = 64;
        return s;
    }
    bool next_is_departure() const {
        const auto next = machine_.next_event();
        return next && *next <= now + kChar && machine_.punching();
    }

    Machine machine_;
};

TEST(MazatrolSession, sendingPunchesEveryBlockAndClosesWithTwoEndMarks) {
    const std::string program = block('A') + block('B', 120) + "tail";
    MazatrolMachine m(MazatrolMode::send, program);
    EXPECT_EQ(m.says(), eot_word("p2"));
    // Not ready: the question comes again a second later.
    const Timestamp asked = m.now;
    EXPECT_EQ(m.says(), eot_word("p2"));
    EXPECT_GE(m.now - asked, 1s);

    m.answer(eot_word("p0A"));
    EXPECT_EQ(m.says(), block('A'));
    m.answer(eot_word("p08"));
    EXPECT_EQ(m.says(), block('B', 120));
    m.answer(eot_word("q08"));  // does not fit: ignored
    m.answer(eot_word("p08"));
    EXPECT_EQ(m.says(), eot_word("pA"));
    m.answer(eot_word("p08"));
    EXPECT_EQ(m.says(), eot_word("pA"));
    m.answer(eot_word("p08"));
    EXPECT_EQ(m.says(500ms), "");
    EXPECT_FALSE(m.machine().quiet());  // the closing answer is still to come
    m.now += 600ms;
    m.answer(eot_word("p08"));
    EXPECT_EQ(m.says(500ms), "");
    EXPECT_TRUE(m.machine().quiet());

    const Report report = m.machine().report();
    ASSERT_TRUE(report.mazatrol);
    EXPECT_EQ(report.mazatrol->mode, "send");
    EXPECT_EQ(report.mazatrol->blocks_sent, 2u);
    EXPECT_EQ(report.mazatrol->end_marks_answered, 3u);
    EXPECT_EQ(report.mazatrol->unexpected, 1u);
    EXPECT_EQ(report.mazatrol->unanswered, 0u);
    EXPECT_EQ(report.mazatrol->bytes_not_sent, 4u);
    EXPECT_TRUE(report.mazatrol->done);
}

TEST(MazatrolSession, receivingAsksForBlocksUntilTheTerminalHasNoMore) {
    MazatrolMachine m(MazatrolMode::receive, "");
    EXPECT_EQ(m.says(), eot_word("q"));
    m.answer(eot_word("q08"));
    EXPECT_EQ(m.says(), eot_word("p4"));
    // The acknowledgement and the block come in two writes; handshake bytes and bytes above
    // 127 are block content here.
    const std::string first = block('1').replace(5, 4, "\x13\x11\x80\xff");
    m.answer("p08");
    m.answer(first);
    EXPECT_EQ(m.says(), eot_word("p4"));
    m.answer("p08" + block('2'));
    EXPECT_EQ(m.says(), eot_word("p4"));
    m.answer(eot_word("p08"));  // no block: the program is over
    EXPECT_EQ(m.says(), eot_word("pA"));
    m.answer(eot_word("p08"));
    EXPECT_EQ(m.says(), eot_word("pA"));
    m.answer(eot_word("p08"));
    m.answer(eot_word("p08"));
    EXPECT_EQ(m.says(500ms), "");
    EXPECT_TRUE(m.machine().quiet());

    EXPECT_EQ(m.stored, first + block('2'));
    const Report report = m.machine().report();
    EXPECT_EQ(report.mazatrol->blocks_received, 2u);
    EXPECT_EQ(report.mazatrol->end_marks_answered, 3u);
}

TEST(MazatrolSession, aTerminalThatStopsAnsweringEndsTheExchange) {
    MazatrolMachine m(MazatrolMode::receive, "");
    m.says();
    m.answer(eot_word("q08"));
    EXPECT_EQ(m.says(), eot_word("p4"));
    m.answer("p08" + block('1'));
    EXPECT_EQ(m.says(), eot_word("p4"));
    // The terminal finished at the end of its file and lets the request pass.
    Timestamp asked = m.now;
    EXPECT_EQ(m.says(), eot_word("pA"));
    EXPECT_GE(m.now - asked, MazatrolSession::kPatience);
    asked = m.now;
    EXPECT_EQ(m.says(), eot_word("pA"));
    EXPECT_GE(m.now - asked, MazatrolSession::kPatience);
    EXPECT_EQ(m.says(), "");
    EXPECT_TRUE(m.machine().quiet());
    const Report report = m.machine().report();
    EXPECT_EQ(report.mazatrol->blocks_received, 1u);
    EXPECT_EQ(report.mazatrol->unanswered, 3u);
    EXPECT_EQ(report.mazatrol->end_marks_answered, 0u);
    EXPECT_TRUE(report.mazatrol->done);
}

TEST(MazatrolSession, anExchangeKeepsOtherPunchesOffTheLine) {
    MazatrolMachine m(MazatrolMode::send, block('A'));
    EXPECT_FALSE(m.machine().start_punch("%\r\nO1\r\n%\r\n", PunchPacing{}, m.now));
    EXPECT_FALSE(m.machine().start_mazatrol(MazatrolMode::receive, "", m.now));
}

}  // namespace
}  // namespace perfora::machine
