#include "machine-emulator/machine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "machine-emulator/sha256.h"

namespace perfora::machine {
namespace {

using namespace std::chrono_literals;

const Duration kChar = character_time(9600, *parse_frame("7E2"));

struct Departure {
    Timestamp at;
    unsigned char byte;
    bool operator==(const Departure&) const = default;
};

// Runs the machine event by event up to `until`, noting when each byte left.
std::vector<Departure> run_events(Machine& machine, Timestamp until) {
    std::vector<Departure> out;
    while (const auto next = machine.next_event()) {
        if (*next > until) break;
        std::string sent;
        machine.run_until(*next, sent);
        for (char c : sent)
            out.push_back({*next, static_cast<unsigned char>(c)});
    }
    return out;
}

std::string bytes_of(const std::vector<Departure>& departures) {
    std::string out;
    for (const Departure& d : departures)
        out += static_cast<char>(d.byte);
    return out;
}

// A control with a 64-byte buffer that stops the terminal above 48 and releases it below 16,
// and executes one character a second: within a burst nothing leaves the buffer.
MachineSettings slow_control() {
    MachineSettings settings;
    settings.character_time = kChar;
    settings.buffer.capacity = 64;
    settings.buffer.xoff_at = 48;
    settings.buffer.xon_at = 16;
    settings.buffer.consume_cps = 1;
    return settings;
}

// A terminal that writes one byte every character time while it may, and notices a
// handshake character `lag` characters after it has come in completely.
struct SimulatedTerminal {
    std::size_t lag = 0;
    std::size_t to_send = 0;

    void run(Machine& machine, Timestamp until) {
        constexpr Timestamp kNever = Timestamp::max();
        Timestamp stop_heard = kNever;
        Timestamp go_heard = kNever;
        bool stopped = false;
        std::size_t sent = 0;
        for (Timestamp w{}; w < until && sent < to_send; w += kChar) {
            for (const Departure& d : run_events(machine, w)) {
                const Timestamp heard = d.at + kChar + lag * kChar;
                if (d.byte == 0x13) stop_heard = heard;
                if (d.byte == 0x11) go_heard = heard;
            }
            if (w >= stop_heard) {
                stopped = true;
                stop_heard = kNever;
            }
            if (w >= go_heard) {
                stopped = false;
                go_heard = kNever;
            }
            if (stopped) continue;
            machine.read("N", w);
            ++sent;
        }
        run_events(machine, until);
    }
};

TEST(MachineHandshake, slipIsWhatTheTerminalSentAfterTheDc3Left) {
    for (std::size_t lag : {0u, 1u, 2u, 5u}) {
        SCOPED_TRACE(lag);
        Machine machine(slow_control());
        SimulatedTerminal terminal{lag, 300};
        terminal.run(machine, 600s);

        const Report report = machine.report();
        EXPECT_EQ(report.bytes_received, 300u);
        EXPECT_EQ(report.max_slip, lag);
        EXPECT_EQ(report.overruns, 0u);
        EXPECT_GE(report.xoffs_sent, 2u);  // the buffer filled more than once
        EXPECT_EQ(report.xons_sent, report.xoffs_sent);
    }
}

TEST(MachineHandshake, aTerminalWithItsBlockInTheDriverSlipsTheRestOfIt) {
    struct Case {
        std::size_t block;
        std::uint64_t slip;
        std::uint64_t overruns;
    };
    // The 49th byte takes the level above 48; the DC3 leaves as it arrives.
    for (const Case& c : {Case{60, 11, 0}, Case{100, 51, 36}}) {
        SCOPED_TRACE(c.block);
        Machine machine(slow_control());
        machine.read(std::string(c.block, 'X'), 0ms);
        const std::vector<Departure> sent = run_events(machine, 600s);

        const Report report = machine.report();
        EXPECT_EQ(report.max_slip, c.slip);
        EXPECT_EQ(report.overruns, c.overruns);
        // Level 60 or 64 must come down to 15: one byte a second from the first arrival.
        const Timestamp xon_at =
            Timestamp(std::chrono::seconds(std::min<std::size_t>(c.block, 64) - 15));
        EXPECT_EQ(sent, (std::vector<Departure>{{48 * kChar, 0x13}, {xon_at, 0x11}}));
    }
}

TEST(MachineHandshake, operatorXoffHoldsTheLineLikeTheBuffersOwn) {
    MachineSettings settings = slow_control();
    settings.buffer.consume_cps = 0;
    Machine machine(settings);
    machine.send_control(0x13, 10 * kChar);
    machine.read(std::string(20, 'A'), 0ms);  // arrive at 0 .. 19 characters
    const std::vector<Departure> sent = run_events(machine, 1s);
    EXPECT_EQ(sent, (std::vector<Departure>{{10 * kChar, 0x13}}));
    EXPECT_TRUE(machine.handshake().holding());
    EXPECT_FALSE(machine.quiet());

    machine.send_control(0x11, 2s);
    run_events(machine, 3s);
    const Report report = machine.report();
    EXPECT_EQ(report.max_slip, 9u);  // characters 11 to 19
    EXPECT_EQ(report.xoffs_sent, 1u);
    EXPECT_EQ(report.xons_sent, 1u);
    EXPECT_TRUE(machine.quiet());
}

// A control in feed hold asks for nothing until the operator lets it go: a buffer that runs low
// meanwhile sends no DC1 of its own.
TEST(MachineHandshake, anOperatorsHoldOutlastsTheBuffersOwnRelease) {
    MachineSettings settings = slow_control();
    settings.buffer.consume_cps = 100;  // the buffer empties in well under a second
    Machine machine(settings);
    machine.read(std::string(50, 'A'), 0ms);  // above the mark: the buffer's own DC3
    machine.send_control(0x13, 60 * kChar);
    std::vector<Departure> sent = run_events(machine, 3s);
    ASSERT_FALSE(sent.empty());
    for (const Departure& d : sent)
        EXPECT_NE(d.byte, 0x11) << "a DC1 while the operator holds";
    machine.send_control(0x11, 3s);
    sent = run_events(machine, 4s);
    EXPECT_EQ(bytes_of(sent), "\x11");
}

TEST(MachineRequest, sendsOneDc1AtTheRequestedTime) {
    MachineSettings settings = slow_control();
    settings.request_at = 200ms;
    Machine machine(settings);
    EXPECT_FALSE(machine.quiet());
    EXPECT_EQ(run_events(machine, 10s), (std::vector<Departure>{{200ms, 0x11}}));
    EXPECT_EQ(machine.report().xons_sent, 1u);
    EXPECT_TRUE(machine.quiet());
}

TEST(MachinePunch, sendsOneCharacterTimeApartFromItsStart) {
    Machine machine(slow_control());
    ASSERT_TRUE(machine.start_punch("ABC", {}, 5ms));
    EXPECT_FALSE(machine.start_punch("again", {}, 5ms));
    EXPECT_EQ(run_events(machine, 1s),
              (std::vector<Departure>{{5ms, 'A'}, {5ms + kChar, 'B'}, {5ms + 2 * kChar, 'C'}}));
    EXPECT_TRUE(machine.punch_completed());
    EXPECT_EQ(machine.report().bytes_punched, 3u);
    EXPECT_TRUE(machine.quiet());
}

TEST(MachinePunch, pausesBetweenChunks) {
    Machine machine(slow_control());
    machine.start_punch("0123456789", {4, 10ms}, 0ms);
    std::vector<Timestamp> times;
    for (const Departure& d : run_events(machine, 1s))
        times.push_back(d.at);
    const Timestamp second = 4 * kChar + 10ms;
    const Timestamp third = second + 4 * kChar + 10ms;
    EXPECT_EQ(times, (std::vector<Timestamp>{0 * kChar, kChar, 2 * kChar, 3 * kChar, second,
                                             second + kChar, second + 2 * kChar, second + 3 * kChar,
                                             third, third + kChar}));
}

TEST(MachinePunch, theTerminalsDc3StopsItUntilDc1AndTheBytesStayExact) {
    std::string program;
    for (int i = 0; i < 100; ++i)
        program += static_cast<char>(0x80 + i);
    Machine machine(slow_control());
    machine.start_punch(program, {}, 0ms);
    machine.read("\x13", 10 * kChar + kChar / 2);
    machine.read("\x11", 1s);
    const std::vector<Departure> sent = run_events(machine, 10s);

    ASSERT_EQ(sent.size(), 100u);
    EXPECT_EQ(bytes_of(sent), program);
    EXPECT_EQ(sent[10].at, 10 * kChar);  // under way when the DC3 came
    EXPECT_EQ(sent[11].at, 1s);          // the first after the DC1
    EXPECT_EQ(sent[99].at, 1s + 88 * kChar);
    // The terminal's handshake is on the wire but not in the control's buffer.
    EXPECT_EQ(machine.report().bytes_received, 2u);
    EXPECT_EQ(machine.buffer().level(), 0u);
}

TEST(MachinePunch, handshakeCharactersGoAheadOfThePunch) {
    Machine machine(slow_control());
    machine.start_punch(std::string(100, 'P'), {}, 0ms);
    machine.read(std::string(60, 'R'), 0ms);
    const std::string sent = bytes_of(run_events(machine, 60s));
    EXPECT_EQ(sent, std::string(48, 'P') + "\x13" + std::string(52, 'P') + "\x11");
    EXPECT_EQ(machine.report().bytes_punched, 100u);
}

TEST(MachineRecord, handsOutEveryByteAtItsArrival) {
    Machine machine(slow_control());
    std::vector<ArrivedByte> seen;
    machine.set_arrival_listener([&](const ArrivedByte& b) { seen.push_back(b); });
    machine.read("G1\n", 1ms);
    machine.read("\x13", 1ms);
    run_events(machine, 1s);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].byte, 'G');
    EXPECT_EQ(seen[3].byte, 0x13);
    EXPECT_EQ(seen[3].at, 1ms + 3 * kChar);
    EXPECT_EQ(machine.report().lines, 1u);
}

// The terminal's UART in front of the wire: a sender that hands its whole block to the driver
// (cat on a tty with ixon) slips what its FIFO held, and the report says how much it had
// queued; without the driver's stop the whole rest of the block slips; one that writes a byte
// at a time as the line frees slips nothing at the wire.
TEST(MachineUart, slipIsCountedAtTheWireBehindTheFifo) {
    struct Case {
        std::size_t fifo;
        bool driver_stops;
        std::uint64_t slip;
    };
    for (const Case c : {Case{1, true, 1}, Case{16, true, 16}, Case{16, false, 80 - 50}}) {
        SCOPED_TRACE(testing::Message() << c.fifo << (c.driver_stops ? " stops" : " keeps on"));
        MachineSettings settings = slow_control();
        settings.buffer.capacity = 200;
        settings.uart_fifo = c.fifo;
        settings.uart_driver_stops = c.driver_stops;
        Machine machine(settings);
        machine.read(std::string(80, 'X'), 0ms);
        run_events(machine, 600s);

        const Report report = machine.report();
        EXPECT_EQ(report.uart_fifo, c.fifo);
        EXPECT_EQ(report.max_slip, c.slip);
        EXPECT_EQ(report.overruns, 0u);
        EXPECT_EQ(report.bytes_received, 80u);
        // The 49th byte took the level above 48 as it arrived, and its DC3 left then: the
        // 50th was on the wire, the rest of the block still with the sender's driver.
        ASSERT_EQ(report.queued_at_xoffs.size(), 1u);
        EXPECT_EQ(report.queued_at_xoffs[0], 80u - 49u);
        EXPECT_EQ(report.xons_sent, 1u);
    }
}

TEST(MachineUart, theMachinesXoffReachesTheTerminalOnlyOnceItHasComeInWhole) {
    MachineSettings settings = slow_control();
    settings.uart_fifo = 16;
    Machine machine(settings);
    machine.read(std::string(80, 'X'), 0ms);
    // The 49th byte arrives at the end of its character and its DC3 starts then.
    const Timestamp xoff_left = 49 * kChar;
    std::string out;
    machine.run_until(xoff_left + kChar - 1ns, out);
    EXPECT_EQ(out.find('\x13'), std::string::npos);
    machine.run_until(xoff_left + kChar, out);
    EXPECT_EQ(out, "\x13");
}

TEST(MachineUart, aTerminalThatStopsAtTheXoffSlipsNothingAtTheWire) {
    // One byte at a time, each once the one before has arrived, and none once the DC3 has come
    // in: what is on the wire then is not slip, and nothing follows it.
    MachineSettings settings = slow_control();
    settings.uart_fifo = 16;
    Machine machine(settings);
    int arrived = 0;
    machine.set_arrival_listener([&](const ArrivedByte&) { ++arrived; });
    std::optional<Timestamp> dc3_in;
    int sent = 0;
    Timestamp t{};
    for (; sent < 300 && t < 600s; t += kChar / 4) {
        while (const auto next = machine.next_event()) {
            if (*next > t) break;
            std::string out;
            machine.run_until(*next, out);
            for (char byte : out) {
                // The machine hands a byte on once it has come in whole.
                if (byte == 0x13) dc3_in = *next;
                if (byte == 0x11) dc3_in.reset();
            }
        }
        if ((dc3_in && t >= *dc3_in) || arrived < sent) continue;
        machine.read("N", t);
        ++sent;
    }
    run_events(machine, t + 600s);
    const Report report = machine.report();
    EXPECT_GE(report.xoffs_sent, 2u);
    EXPECT_EQ(report.max_slip, 0u);
    EXPECT_EQ(report.overruns, 0u);
    EXPECT_EQ(report.kept_bytes, 300u);
    // Never more than the byte on the wire was with the line when a DC3 left.
    for (const std::uint64_t queued : report.queued_at_xoffs)
        EXPECT_LE(queued, 1u);
}

TEST(MachineKept, theKeptHashLeavesOutOverrunsAndTheHandshake) {
    // No handshake and a buffer of 10 that executes one byte a second: of a burst of 30, 20
    // are lost; the received hash covers all 30, the kept one only what the control has.
    MachineSettings settings = slow_control();
    settings.buffer.capacity = 10;
    settings.buffer.handshake = false;
    Machine machine(settings);
    std::string burst;
    for (int i = 0; i < 30; ++i)
        burst += static_cast<char>('A' + i % 26);
    machine.read(burst, 0ms);
    run_events(machine, 1s);
    Report report = machine.report();
    EXPECT_EQ(report.bytes_received, 30u);
    EXPECT_EQ(report.overruns, 20u);
    EXPECT_EQ(report.kept_bytes, 10u);
    Sha256 first_ten;
    first_ten.update(burst.substr(0, 10));
    EXPECT_EQ(report.kept_sha256, first_ten.hex());
    EXPECT_NE(report.kept_sha256, report.received_sha256);

    // With the handshake on, the terminal's DC1 and DC3 are not program bytes.
    Machine taking_all(MachineSettings{.character_time = kChar});
    taking_all.read("G1\x13\x11X", 0ms);
    run_events(taking_all, 1s);
    report = taking_all.report();
    Sha256 program;
    program.update("G1X");
    EXPECT_EQ(report.kept_bytes, 3u);
    EXPECT_EQ(report.kept_sha256, program.hex());
}

}  // namespace
}  // namespace perfora::machine
