/*
 * Checks how the server reads its line sections, which files a line may queue, and how control
 * requests are refused. The configuration tests write ini files into a rig's config folder and
 * pass that folder to read_server_config with the state folder, under which a line's default
 * incoming folder lies. The queue check works on a LineConfig built by hand and needs no server.
 * The control test calls answer() directly on a server started without lines.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "server/control_socket.h"
#include "server/line_folder.h"
#include "server/server_config.h"
#include "server_rig.h"

namespace perfora::testing {
namespace {

// Served names are compared in file order and spelling; errors is only a count. The two are
// independent: an unknown Queue value adds an error, yet its line is still served.
struct ConfigCase {
    const char* what;
    const char* lines;          // perfora-dnc.ini after [Server]
    std::vector<std::string> served;
    std::size_t errors;
};

TEST(ServerConfig, servesTheLinesItCanAndSaysWhyItLeavesTheOthersOut) {
    const std::vector<ConfigCase> cases = {
        {"two good lines", "[Line A]\nFormat=Mill\nPort=/dev/x\n[Line B-2.x]\nFormat=mill\nPort=tcp://h:1\n",
         {"A", "B-2.x"}, 0},
        {"no such format", "[Line A]\nFormat=Lathe\nPort=/dev/x\n", {}, 1},
        {"the settings sections are no formats", "[Line A]\nFormat=Tapehouse\nPort=/dev/x\n", {}, 1},
        {"no port", "[Line A]\nFormat=Mill\n", {}, 1},
        {"a Mazatrol format", "[Line A]\nFormat=Mazak\nPort=/dev/x\n", {}, 1},
        {"a name that is no folder name", "[Line ../etc]\nFormat=Mill\nPort=/dev/x\n", {}, 1},
        {"a hidden name", "[Line .a]\nFormat=Mill\nPort=/dev/x\n", {}, 1},
        {"the same name twice, in any case",
         "[Line A]\nFormat=Mill\nPort=/dev/x\n[Line a]\nFormat=Mill\nPort=/dev/y\n", {"A"}, 1},
        {"a queue setting it does not know is said and left at on signal",
         "[Line A]\nFormat=Mill\nPort=/dev/x\nQueue=sometimes\n", {"A"}, 1},
        {"other sections are not lines", "[Lines]\nFormat=Mill\n[Linear]\nPort=1\n", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig for each case, so that no ini file carries over from the one before.
        ServerRig rig;
        write_file(rig.config() / "perfora-dnc.ini", std::string("[Server]\nName=box\n") + c.lines);
        // Added to the rig's own dnc.ini, which must stay because the cases rely on its Mill
        // format. Without a Mazak section that case would be refused as an unknown format, like
        // Lathe, and would not test the file type.
        write_file(rig.config() / "dnc.ini", read_file(rig.config() / "dnc.ini") +
                                                 "\r\n[Mazak]\r\nFileType=2\r\n");
        const ServerConfig config = read_server_config(rig.config(), rig.state());
        std::vector<std::string> served;
        for (const auto& line : config.lines)
            served.push_back(line.name);
        EXPECT_EQ(served, c.served);
        EXPECT_EQ(config.errors.size(), c.errors);
        EXPECT_EQ(config.name, "box");
    }
}

TEST(ServerConfig, aLineFindsItsProgramsInTheFormatsFolderUnlessItNamesItsOwn) {
    ServerRig rig;
    write_file(rig.config() / "perfora-dnc.ini",
               "[Line A]\nFormat=Mill\nPort=/dev/x\n"
               "[Line B]\nFormat=Mill\nPort=/dev/y\nFolders= /srv/b | /srv/common \n"
               "Incoming=/srv/b/in\nQueue=On Signal\n");
    const ServerConfig config = read_server_config(rig.config(), rig.state());
    ASSERT_EQ(config.lines.size(), 2u);
    // Line A names no folders, so it gets the format's, with a closing slash. Line B's list is
    // split at the bar and trimmed, its paths otherwise as written.
    EXPECT_EQ(config.lines[0].folders, std::vector<std::string>{rig.programs().string() + "/"});
    EXPECT_EQ(config.lines[0].incoming, (rig.state() / "library" / "A").string());
    // Without a Queue key a line waits for the signal.
    EXPECT_EQ(config.lines[0].queue_start, QueueStart::kOnSignal);
    EXPECT_EQ(config.lines[1].folders, (std::vector<std::string>{"/srv/b", "/srv/common"}));
    EXPECT_EQ(config.lines[1].incoming, "/srv/b/in");
    EXPECT_EQ(config.lines[1].queue_start, QueueStart::kOnSignal);
}

TEST(LineFolder, onlyAFileInsideTheLinesFoldersMayBeQueued) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "nc" / "sub");
    std::filesystem::create_directories(dir.path() / "in");
    write_file(dir.path() / "nc" / "sub" / "O1.nc", "%\r\n");
    write_file(dir.path() / "secret", "key\r\n");
    // By its path the link lies inside nc, but its target does not; only resolving it shows that.
    std::filesystem::create_symlink(dir.path() / "secret", dir.path() / "nc" / "link.nc");
    LineConfig line;
    line.name = "A";
    line.folders = {(dir.path() / "nc").string() + "/"};
    line.incoming = (dir.path() / "in").string();
    EXPECT_EQ(queue_refusal((dir.path() / "nc" / "sub" / "O1.nc").string(), line), "");
    // A ".." that stays inside the folder is accepted: where the path ends up decides, not how it
    // is spelled.
    EXPECT_EQ(queue_refusal((dir.path() / "nc" / "sub" / ".." / "sub" / "O1.nc").string(), line), "");
    // In turn: outside, a link leading out, a climb out by "..", a folder, a missing file, and a
    // name that merely begins like the folder's.
    for (const auto& refused :
         {dir.path() / "secret", dir.path() / "nc" / "link.nc", dir.path() / "nc" / ".." / "secret",
          dir.path() / "nc" / "sub", dir.path() / "nc" / "none.nc", dir.path() / "nc2"}) {
        SCOPED_TRACE(refused.string());
        EXPECT_NE(queue_refusal(refused.string(), line), "");
    }
}

TEST(ControlSocket, anythingButAKnownRequestIsRefusedWithTheReason) {
    ServerRig rig;
    // No line sections, so "cancel" finds no line A and the status at the end lists none.
    write_file(rig.config() / "perfora-dnc.ini", "[Server]\nName=box\n");
    DncServer& server = rig.start();
    ControlSocket control(server);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "a request is one JSON object on one line"},
        {"status", "a request is one JSON object on one line"},
        {"[\"status\"]", "a request is one JSON object on one line"},
        {"{\"command\":\"status\"", "a request is one JSON object on one line"},
        {"{}", "no command"},
        {"{\"command\":\"format\"}", "unknown command \"format\""},
        {"{\"command\":1}", "\"command\" must be a string"},
        {"{\"command\":\"status\",\"as\":\"root\"}", "unknown field \"as\""},
        {"{\"command\":\"cancel\",\"line\":\"A\"}", "no line \"A\""},
        {"{\"command\":\"queue\",\"line\":{\"x\":1}}", "\"line\" must be a string"},
        {std::string(ControlSocket::kMaxRequestBytes + 1, ' '), "request too long"},
    };
    // The last request is one byte over the limit and all spaces; its answer shows that length is
    // checked before JSON.
    for (const auto& [request, error] : cases) {
        SCOPED_TRACE(request.substr(0, 60));
        const QJsonObject answer = control.answer(QByteArray::fromStdString(request));
        EXPECT_FALSE(answer.value("ok").toBool());
        EXPECT_EQ(answer.value("error").toString().toStdString(), error);
    }
    // The same socket object still answers a good request after all those refusals.
    const QJsonObject status = control.answer("{\"command\":\"status\"}");
    EXPECT_TRUE(status.value("ok").toBool());
    EXPECT_EQ(status.value("server").toString(), "box");
    EXPECT_TRUE(status.value("lines").toArray().isEmpty());
}

}  // namespace
}  // namespace perfora::testing
