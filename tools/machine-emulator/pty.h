#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace perfora::machine {

// The machine's end of the cable: the master of a pseudo-terminal, with a symlink at a fixed
// path to the slave, which the terminal program opens as its serial port.
//
// The emulator holds the slave open itself for its whole life. Terminal programs close and
// reopen their port before every transfer; without a slave held open the master would see a
// hang-up each time. The slave is put in raw mode once, on the slave side: on Linux the master
// and slave share one set of terminal settings, so setting them through the master would
// change the terminal program's port under its feet. Baud rate, parity and modem lines mean
// nothing to a pty; the terminal program sets whatever it likes on its own open.
class PseudoTerminal {
  public:
    // Opens the pty and creates the link; throws std::runtime_error with the reason.
    // An existing symlink at `link` is replaced; any other file there is left alone and
    // refused.
    explicit PseudoTerminal(std::filesystem::path link);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int master_fd() const { return master_; }
    const std::string& slave_name() const { return slave_name_; }
    const std::filesystem::path& link() const { return link_; }

    // Non-blocking. read_available() appends what the terminal wrote and returns false only on
    // a real error; write_some() returns how many bytes the pty took (0 when full).
    bool read_available(std::string& out);
    std::size_t write_some(std::string_view bytes);

    // Removes the link if it still points at this pty; also done by the destructor.
    void remove_link();

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slave_name_;
    std::filesystem::path link_;
    bool link_created_ = false;
};

}  // namespace perfora::machine
