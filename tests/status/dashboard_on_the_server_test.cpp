// The dashboard of perfora-dnc itself in a headless chromium, while the emulator on the line
// holds a send (XOFF) and releases it (XON).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <signal.h>

#include <QJsonObject>
#include <QJsonValue>

#include "status/mosquitto_broker.h"
#include "status/web_driver.h"
#include "support/machine_harness.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::EmulatorProcess;
using testing::TempDir;
using testing::WebDriver;

// One request to the server's control socket, and its answer line.
std::string ask(const std::string& socket_path, const std::string& request) {
    // Connects anew for each request, ends it with a newline and reads the answer byte by byte up
    // to the next newline or the end of the stream. When nobody listens on the socket yet the
    // result is an empty string, which is what the start-up wait in the test looks for.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return {};
    }
    const std::string line = request + "\n";
    (void)::write(fd, line.data(), line.size());
    std::string answer;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') answer += c;
    close(fd);
    return answer;
}

TEST(DashboardOnTheServer, TheTileFollowsASendTheMachineHoldsAndReleases) {
    WebDriver browser;
    if (!browser.ready()) GTEST_SKIP() << browser.why();
    TempDir dir;
    const std::string link = dir.file("machine").string();
    EmulatorProcess machine({"--link", link, "--baud", "9600", "--frame", "8N1", "--consume", "0"});
    ASSERT_TRUE(machine.wait_ready());
    std::filesystem::create_directories(dir.file("config"));
    std::filesystem::create_directories(dir.file("nc"));
    std::string program = "%\r\nO1234 (PLATE)\r\n";
    // 500 blocks from N10 to N5000, close to 9900 characters. With ten bits to a character in 8N1,
    // a line at 9600 baud carries 960 of them a second, so the program stands for some ten seconds
    // of sending: enough to hold and release it midway, and well inside the 30 seconds allowed for
    // the end.
    for (int n = 1; n <= 500; ++n) program += "N" + std::to_string(n * 10) + " G1 X1.0 Y2.0\r\n";
    program += "M30\r\n%\r\n";
    testing::write_file(dir.file("nc/O1234.nc"), program);
    // The line settings must agree with what the emulator was started with: 9600 baud, no parity,
    // eight data bits, one stop bit.
    testing::write_file(dir.file("config/dnc.ini"),
                        "[Mill]\nCommBaudRate=9600\nCommParity=N\nCommDataBits=8\n"
                        "CommStopBits=1\nCommHandshake=0\nWaitForSignal=0\nDefaultDir=" +
                            dir.file("nc").string() + "\n");
    const int dashboard_port = testing::free_loopback_port();
    testing::write_file(dir.file("config/perfora-dnc.ini"),
                        "[Server]\nName=hall1\n[Line mill-1]\nFormat=Mill\nPort=" + link +
                            "\nQueue=at once\n[Dashboard]\nPort=" + std::to_string(dashboard_port) +
                            "\n");
    const std::string control = dir.file("control.sock").string();
    const pid_t server = fork();
    if (server == 0) {
        // The child's stderr goes to a file, so that log() can show the server's own words beside
        // a failed check.
        const int log = ::open(dir.file("server.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(log, 2);
        execl(PERFORA_DNC_PATH, "perfora-dnc", "--config", dir.file("config").c_str(), "--state",
              dir.file("state").c_str(), "--socket", control.c_str(), nullptr);
        // Reached only if the exec failed; _exit ends the child without running the parent's
        // cleanup a second time.
        _exit(127);
    }
    // Declared after the machine and the directory and so destroyed before them: the server is
    // stopped and reaped while its port and files still exist, also when an ASSERT leaves the test
    // early.
    struct Stop {
        pid_t pid;
        ~Stop() {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    } stop{server};
    const auto log = [&] { return testing::read_file(dir.file("server.log")); };
    ASSERT_TRUE(testing::eventually([&] { return !ask(control, R"({"command":"status"})").empty(); }))
        << log();

    ASSERT_TRUE(browser.open("http://127.0.0.1:" + std::to_string(dashboard_port) + "/")) << log();
    const std::string tile =
        "const t = document.querySelector('.tile[data-key=\"hall1/mill-1\"]');"
        "return t ? {state: t.dataset.state, text: t.innerText} : null;";
    // The inner lambda copies both pointers, since it outlives this call; they point to literals.
    // A tile that isn't there yet gives null, which reads as an object without a state, so the
    // wait goes on.
    const auto in_state = [](const char* state, const char* words = "") {
        return [state, words](const QJsonValue& v) {
            return v.toObject()["state"].toString() == state &&
                   v.toObject()["text"].toString().contains(words);
        };
    };
    ASSERT_TRUE(browser.wait_for(tile, in_state("idle"))) << log();

    const std::string queued = ask(control, R"({"command":"queue","line":"mill-1","file":")" +
                                                dir.file("nc/O1234.nc").string() + "\"}");
    ASSERT_NE(queued.find("\"ok\":true"), std::string::npos) << queued;
    // Sending has to be seen before the XOFF is given, so that the hold falls into a running send.
    EXPECT_TRUE(browser.wait_for(tile, in_state("sending", "O1234.nc"))) << log();
    machine.command("xoff");
    // Cut short on purpose: it fits 0:00 to 0:09, whichever second the browser is asked in.
    EXPECT_TRUE(browser.wait_for(tile, in_state("held", "held 0:0"))) << log();
    machine.command("xon");
    // The program has 504 lines, the 500 blocks and four around them, and a total such as 504
    // begins with these digits.
    EXPECT_TRUE(browser.wait_for(tile, in_state("sending", " of 50"))) << log();
    // The tile was idle before the send too; the result text tells the end from the beginning.
    EXPECT_TRUE(browser.wait_for(tile, in_state("idle", "Finished Sending"), std::chrono::seconds(30)))
        << browser.run(tile).toObject()["text"].toString().toStdString() << log();
    EXPECT_TRUE(browser.wait_for("return document.querySelector('#transfers tbody').innerText",
                                 [](const QJsonValue& v) { return v.toString().contains("O1234.nc"); }));
}

}  // namespace
}  // namespace perfora
