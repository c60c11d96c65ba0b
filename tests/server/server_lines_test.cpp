#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

#include "server_rig.h"
#include "support/device_server.h"
#include "text/sha256.h"

namespace perfora::testing {
namespace {

using namespace std::chrono_literals;

std::string request_for(const std::string& name) {
    return "%\r\nO9999 (PRG=" + name + ")\r\nM30\r\n%\r\n";
}

// Sixteen machines on ptys and two behind a device server, all at once: sends from the queue,
// programs punched into the library, requests found, not found and found twice.
TEST(ServerLines, eighteenMachinesAtOnceEachGetAndGiveExactlyTheirOwnBytes) {
    ServerRig rig;
    std::map<std::string, std::string> sent;  // line: the program it must have received
    for (int i = 0; i < 8; ++i) {
        const std::string line = "S" + std::to_string(i);
        sent[line] = numbered_program(100 + i, 150 + 20 * i);
        write_file(rig.programs() / ("O" + std::to_string(100 + i) + ".nc"), sent[line]);
        rig.add_line(line);
        rig.machine(line);
    }
    std::map<std::string, std::string> punched;  // line: what its machine punched
    for (int i = 0; i < 4; ++i) {
        const std::string line = "R" + std::to_string(i);
        punched[line] = numbered_program(500 + i, 100 + 50 * i);
        write_file(rig.file(line + ".punch"), punched[line]);
        rig.add_line(line);
        rig.machine(line);
    }
    // Q0 and Q1 ask for programs that are there, Q2 for one that is not, Q3 for one that is
    // there twice (as O77 and 77.nc).
    write_file(rig.programs() / "O7001.nc", numbered_program(7001, 40));
    write_file(rig.programs() / "7002.NC", numbered_program(7002, 60));
    write_file(rig.programs() / "O77", numbered_program(77, 5));
    write_file(rig.programs() / "77.nc", numbered_program(77, 6));
    const std::vector<std::pair<std::string, std::string>> requests = {
        {"Q0", "7001"}, {"Q1", "7002"}, {"Q2", "4321"}, {"Q3", "77"}};
    const std::map<std::string, std::string> answers = {
        {"Q0", read_file(rig.programs() / "O7001.nc")},
        {"Q1", read_file(rig.programs() / "7002.NC")},
        {"Q2", "%\r\nO9998 (NOT FOUND 4321)\r\n%\r\n"},
        {"Q3", "%\r\nO9998 (2 FOUND 77)\r\n%\r\n"}};
    for (const auto& [line, name] : requests) {
        write_file(rig.file(line + ".req"), request_for(name));
        rig.add_line(line);
        rig.machine(line);
    }
    // Behind ser2net: one line by RFC 2217 sending, one by raw TCP answering a request.
    rig.machine("N0");
    rig.machine("N1");
    DeviceServer box0(rig.link("N0").string(), "38400n81");
    DeviceServer box1(rig.link("N1").string(), "38400n81");
    ASSERT_TRUE(box0.ready()) << box0.why();
    ASSERT_TRUE(box1.ready()) << box1.why();
    rig.add_line("N0", "at once", box0.rfc2217_address());
    rig.add_line("N1", "at once", box1.tcp_address());
    sent["N0"] = numbered_program(900, 200);
    write_file(rig.programs() / "O900.nc", sent["N0"]);
    write_file(rig.file("N1.req"), request_for("7001"));

    DncServer& server = rig.start();
    ASSERT_EQ(server.statuses().size(), 18u);
    std::vector<std::string> names;
    for (const auto& s : server.statuses())
        names.push_back(s.line);
    ASSERT_TRUE(rig.wait_listening(names));
    for (const auto& [line, program] : sent) {
        const std::string number = line == "N0" ? "900" : std::to_string(100 + (line[1] - '0'));
        EXPECT_EQ(server.line(line)->queue((rig.programs() / ("O" + number + ".nc")).string()), "");
    }
    // Punched only once the line listens: bytes that come before are the machine's own
    // business (a receive starts with an empty buffer).
    for (const auto& [line, program] : punched)
        rig.running_machine(line).command("punch " + rig.file(line + ".punch").string());
    for (const auto& [line, name] : requests)
        rig.running_machine(line).command("punch " + rig.file(line + ".req").string());
    rig.running_machine("N1").command("punch " + rig.file("N1.req").string());

    for (const auto& [line, program] : sent) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(rig.wait_for_result(line, "Finished Sending")) << rig.status(line).last_result;
        EXPECT_TRUE(pump_until([&] { return read_file(rig.record(line)).size() >= program.size(); }, 10s));
        EXPECT_EQ(read_file(rig.record(line)), program);
    }
    for (const auto& [line, program] : punched) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(rig.wait_for_result(line, "Finished Receiving")) << rig.status(line).last_result;
        const std::string number = std::to_string(500 + (line[1] - '0'));
        EXPECT_EQ(read_file(rig.library(line) / ("O" + number + ".nc")), program);
        EXPECT_EQ(rig.status(line).last_result, "Finished Receiving: O" + number + ".nc");
    }
    auto all_answers = answers;
    all_answers["N1"] = answers.at("Q0");
    for (const auto& [line, answer] : all_answers) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(pump_until([&] { return read_file(rig.record(line)).size() >= answer.size(); }))
            << rig.status(line).status << " / " << rig.status(line).last_result << " / "
            << (rig.journal(line).empty() ? "" : rig.journal(line).back());
        EXPECT_TRUE(rig.wait_for_result(line, "Finished Sending"));
        EXPECT_EQ(read_file(rig.record(line)), answer);
        // The request itself is no program of the library's.
        EXPECT_FALSE(std::filesystem::exists(rig.library(line)) &&
                     !std::filesystem::is_empty(rig.library(line)));
    }
    // Each line's journal: the request and its answer, the send with the file's own digest.
    for (const auto& [line, program] : sent) {
        const auto records = rig.journal(line);
        ASSERT_EQ(records.size(), 1u) << line;
        const auto record = parse_journal_record(records[0]);
        EXPECT_EQ(record->direction, "send");
        EXPECT_EQ(record->wire_sha256, sha256_hex(program));
        EXPECT_EQ(record->result, "Finished Sending");
    }
    for (const auto& [line, answer] : all_answers) {
        const auto records = rig.journal(line);
        ASSERT_EQ(records.size(), 2u) << line;
        EXPECT_EQ(parse_journal_record(records[0])->direction, "receive");
        EXPECT_EQ(parse_journal_record(records[1])->wire_sha256, sha256_hex(answer));
    }
}

// One machine's cable pulled mid-send, another line's filter that never returns, and the
// configuration changed under lines that send: the others do not notice.
TEST(ServerLines, aLostMachineARunawayFilterAndAReloadTouchNoOtherLine) {
    ServerRig rig;
    std::map<std::string, std::string> programs;
    for (const std::string line : {"A", "B", "C"}) {
        programs[line] = numbered_program(line[0], 900);
        write_file(rig.programs() / (line + ".nc"), programs[line]);
        rig.add_line(line);
        rig.machine(line);
    }
    rig.add_line("GONE");
    rig.machine("GONE");
    rig.add_line("LOOP", "at once", {}, "Looping");
    rig.machine("LOOP");
    write_file(rig.programs() / "loop.nc", "G0 X1\r\n");
    DncServer& server = rig.start();
    ASSERT_TRUE(rig.wait_listening({"A", "B", "C", "GONE", "LOOP"}));
    ASSERT_EQ(server.line("LOOP")->queue((rig.programs() / "loop.nc").string()), "");
    for (const std::string line : {"A", "B", "C"})
        ASSERT_EQ(server.line(line)->queue((rig.programs() / (line + ".nc")).string()), "");
    ASSERT_TRUE(pump_until([&] { return read_file(rig.record("A")).size() > 4000; }));
    rig.running_machine("A").signal(SIGKILL);
    // Killed, the emulator leaves its link behind, and the pty it named may soon be another
    // test's: the cable is gone, so is the link.
    std::filesystem::remove(rig.link("A"));

    // During the sends: GONE goes, NEW comes and is served at once.
    ASSERT_TRUE(rig.status("B").state == LineState::kSending || rig.status("B").state == LineState::kHeld);
    rig.remove_line("GONE");
    rig.add_line("NEW");
    const std::string punched = numbered_program(4242, 30);
    write_file(rig.file("new.punch"), punched);
    rig.machine("NEW");
    const DncServer::Reload done = server.reload();
    EXPECT_EQ(done.added, std::vector<std::string>{"NEW"});
    EXPECT_EQ(done.removed, std::vector<std::string>{"GONE"});
    EXPECT_TRUE(done.changed.empty());
    EXPECT_EQ(done.kept, (std::vector<std::string>{"A", "B", "C", "LOOP"}));
    EXPECT_EQ(server.line("GONE"), nullptr);

    ASSERT_TRUE(rig.wait_listening({"NEW"}));
    rig.running_machine("NEW").command("punch " + rig.file("new.punch").string());
    EXPECT_TRUE(rig.wait_for_result("NEW", "Finished Receiving"));
    EXPECT_EQ(read_file(rig.library("NEW") / "O4242.nc"), punched);
    EXPECT_TRUE(pump_until([&] { return rig.status("A").state == LineState::kError; }))
        << rig.status("A").status;
    EXPECT_TRUE(rig.status("A").last_result.starts_with("Serial Port Lost")) << rig.status("A").last_result;
    for (const std::string line : {"B", "C"}) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(rig.wait_for_result(line, "Finished Sending"));
        EXPECT_TRUE(pump_until([&] { return read_file(rig.record(line)).size() >= programs[line].size(); }, 10s));
        EXPECT_EQ(read_file(rig.record(line)), programs[line]);
    }
    // The runaway filter was ended by its time limit; the line listens again.
    EXPECT_TRUE(pump_until([&] { return rig.status("LOOP").last_result.starts_with("Script Error"); }))
        << rig.status("LOOP").last_result;
    EXPECT_TRUE(rig.wait_listening({"LOOP"}));
    EXPECT_EQ(read_file(rig.record("LOOP")), "");
    // The lost line's record says where it stopped; its stop line is kept for Resume.
    const auto records = rig.journal("A");
    ASSERT_EQ(records.size(), 1u);
    const auto record = parse_journal_record(records[0]);
    EXPECT_TRUE(record->result.starts_with("Serial Port Lost"));
    EXPECT_GT(record->stop_line, 1);
}

// Paused from the office, a send stands where it is; resumed, it goes on with nothing lost.
TEST(ServerLines, aPausedSendHoldsWhereItStandsAndGoesOnWhole) {
    ServerRig rig;
    const std::string program = numbered_program(31, 600);
    write_file(rig.programs() / "O31.nc", program);
    rig.add_line("P");
    rig.machine("P");
    DncServer& server = rig.start();
    ASSERT_TRUE(rig.wait_listening({"P"}));
    ASSERT_EQ(server.line("P")->queue((rig.programs() / "O31.nc").string()), "");
    ASSERT_TRUE(pump_until([&] { return read_file(rig.record("P")).size() > 2000; }));
    server.line("P")->pause();
    ASSERT_TRUE(pump_until([&] { return rig.status("P").status == "Paused"; }));
    // What was written before the pause may still be on its way to the record (a loaded or
    // sanitized run delivers late); once that has come, nothing more does.
    pump_until([] { return false; }, 400ms);
    const std::size_t at_pause = read_file(rig.record("P")).size();
    pump_until([] { return false; }, 800ms);
    EXPECT_EQ(read_file(rig.record("P")).size(), at_pause) << "the pause holds the feed";
    EXPECT_EQ(rig.status("P").state, LineState::kHeld);
    EXPECT_LT(read_file(rig.record("P")).size(), program.size());
    server.line("P")->resume();
    ASSERT_TRUE(rig.wait_for_result("P", "Finished Sending"));
    // The last bytes are on the wire when the send says it finished, not yet in the record.
    EXPECT_TRUE(pump_until([&] { return read_file(rig.record("P")).size() >= program.size(); }, 10s));
    EXPECT_EQ(read_file(rig.record("P")), program);
}

// A line set to "on signal" arms a queued program and waits: the operator starts it from the
// control (DC1), and the machine gets it whole.
TEST(ServerLines, aQueuedProgramOnSignalWaitsForTheControlToAskForIt) {
    ServerRig rig;
    const std::string program = numbered_program(41, 80);
    write_file(rig.programs() / "O41.nc", program);
    rig.add_line("W", "on signal");
    rig.machine("W");
    DncServer& server = rig.start();
    ASSERT_TRUE(rig.wait_listening({"W"}));
    ASSERT_EQ(server.line("W")->queue((rig.programs() / "O41.nc").string()), "");
    // On its way from the receive it ended to the armed send the line passes through other
    // statuses; armed, it says so.
    ASSERT_TRUE(pump_until([&] { return rig.status("W").status == "Waiting For Remote Start"; }, 10s));
    EXPECT_EQ(rig.status("W").state, LineState::kWaiting);
    EXPECT_EQ(rig.status("W").program, "O41.nc");
    pump_until([] { return false; }, 500ms);
    EXPECT_EQ(read_file(rig.record("W")), "") << "nothing goes before the control asks";
    rig.running_machine("W").command("request");
    ASSERT_TRUE(rig.wait_for_result("W", "Finished Sending")) << rig.status("W").last_result;
    EXPECT_TRUE(pump_until([&] { return read_file(rig.record("W")).size() >= program.size(); }, 10s));
    EXPECT_EQ(read_file(rig.record("W")), program);
    EXPECT_TRUE(rig.wait_listening({"W"})) << "and the line listens again";
}

}  // namespace
}  // namespace perfora::testing
