#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace perfora {

class SettingsModel;

// Section names of dnc.ini that are not machine formats.
inline constexpr std::string_view kTapehouseSection = "Tapehouse";
inline constexpr std::string_view kDirsSection = "Dirs";
inline constexpr std::string_view kDefaultFormatName = "Default";

// The handshake mode as dnc.ini stores it (CommHandshake). The settings panel writes only
// kXonXoff and kCts; the others come from hand-edited files, and any other number is kept as it
// stands and configures nothing.
enum class Handshake : int {
    kXonXoff = 0,          // the machine's DC1/DC3 start and stop the feed
    kStartOnXon = 1,       // DC1 starts the feed, DC3 never stops it
    kXonXoffEventChar = 2, // as kXonXoff; the port also reports its event character
    kCts = 4,              // the driver holds output while CTS is low
    kCtsXonReceive = 5,    // CTS for the feed, DC1/DC3 for a receive
};

// What a format's programs are (FileType).
enum class FileType : int {
    kText = 0,      // NC programs as text, sent line by line
    kMazatrol = 2,  // Mazatrol programs, moved block by block
};

// The settings the transfer engines use as they were last loaded or saved ("live"), beside the
// panel's controls. Starts at the defaults of a format section.
struct LiveSettings {
    int comm_port = 1;
    int baud_rate = 4800;
    Handshake handshake = Handshake::kXonXoff;
    // XonXoffInDevice: under XON/XOFF the device stops the output on the DC3, not the terminal.
    bool xon_xoff_in_device = false;
    int punch_wait = 0;  // character delay, milliseconds
    char parity = 'E';   // first character of CommParity
    int data_bits = 7;
    int stop_bits = 2;
    int auto_receive_seconds = 2;
    FileType file_type = FileType::kText;
    std::string input_filter;
    std::string output_filter;
    std::string send_event;
    std::string receive_event;
};

// A non-empty extension without a dot gets one in front; an empty one matches everything.
std::string normalise_extension(std::string_view text);

// Nearest integer, a tie going to the even neighbour, as the numeric settings fields store it.
double round_half_even(double value);

// The port number a save stores for a typed text: its value as an arithmetic expression,
// rounded; 1 when outside 1 to 255 or no valid expression.
int port_number_from_text(std::string_view text, bool* out_of_range = nullptr);
// The character delay a save stores for a typed text: rounded and clamped to 0 to 100.
int punch_wait_from_text(std::string_view text);

// The keys of a format as a load leaves them, in the order of the format's key table, each
// with the value the load produced; AutoKeyboard last.
std::vector<std::pair<std::string, std::string>> loaded_format_values(const SettingsModel& settings,
                                                                      const LiveSettings& live);

}  // namespace perfora
