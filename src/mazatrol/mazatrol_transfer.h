#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mazatrol/mazatrol_streams.h"
#include "serial/transfer_engine.h"

namespace perfora {

class FileError;
class JournalRecorder;
class MazatrolHost;

// The Mazatrol block protocol, both ways. The control leads: every message it ends with EOT
// is answered after a fixed pause, and a program moves one block per request or per
// acknowledgement. Blocks go between the files and the port byte for byte; the editor only
// shows the status of the exchange.
//
// Receiving (direction 1): a message of more than 100 characters is a block and is appended
// to the receive file; the other messages are the control's questions and end marks.
// Sending (direction 2): the control asks with "p4" for each block of the send file, "pD"
// skips to the next program, and two "pA" end the exchange.
//
// A file that cannot be read or written stops the exchange at once, with the system's reason
// on the status line: the control gets no answer to the message in hand, nor to any after it,
// so it never takes a block for stored that is not, nor a program for whole that is cut off.
class MazatrolTransfer : public MazatrolTransfers {
  public:
    explicit MazatrolTransfer(MazatrolHost& host) : host_(host) {}
    // Where each exchange is recorded when it ends; none records nothing.
    void set_journal(JournalRecorder* journal) { journal_ = journal; }

    // --- the engine's entry points ---
    void reset_exchange(Direction direction) override { reset_mazatrol_exchange(direction); }
    bool prepare_send_file() override { return prepare_mazatrol_send_file(); }
    void start_receive() override { start_mazatrol_receive(); }
    bool frame_character(char byte, std::string& message) override {
        return frame_mazatrol_character(byte, message);
    }
    void send_step() override { mazatrol_send_reaction(reply_); }
    std::string close_files_on_reset() override { return close_mazatrol_files_on_reset(); }

    // Counters and marks back to the start of an exchange; nothing is answered until the
    // exchange is armed again (Send, or the receive file opened).
    void reset_mazatrol_exchange(Direction direction = Direction::kNone);
    // Opens the browser's selected file for sending; false, after telling the operator, when
    // there is none. Raises FileError when it cannot be opened.
    bool prepare_mazatrol_send_file();
    // Asks where to store the program; the Save As box then calls open_mazatrol_output().
    void start_mazatrol_receive();
    // Creates the receive file and waits for the control. Raises FileError, and starts
    // nothing, when the file cannot be created.
    void open_mazatrol_output(const std::string& path);

    // ETX or EOT of a received chunk, `message` being the message so far (the engine's receive
    // line); true when the rest of the chunk is to be dropped.
    bool frame_mazatrol_character(char byte, std::string& message);
    void mazatrol_receive_reaction(std::string message);
    void mazatrol_send_reaction(std::string message);

    void close_mazatrol_files();
    // Closes both files; the path of a receive file that got no byte, else empty.
    std::string close_mazatrol_files_on_reset();

    int end_marks() const { return end_marks_; }
    bool block_pending() const { return block_pending_; }
    const std::string& current_block() const { return current_block_; }
    int sent_blocks() const { return sent_blocks_; }
    int received_blocks() const { return received_blocks_; }
    bool send_file_open() const { return send_file_.is_open(); }
    bool receive_file_open() const { return receive_file_.is_open(); }

  private:
    // Sleeps, then lets pending events run once.
    void wait(int milliseconds);
    // Writes to the port unless the exchange was cancelled.
    void write(std::string_view bytes);
    // The blocks a send counts in its status, found by reading the file through once.
    static int count_counted_blocks(const std::string& path);
    // The next block of the send file into current_block; true when it ended with EOT.
    // Raises FileError when the file cannot be read, as does skip_to_next_program.
    bool read_next_block();
    bool read_through_eot();
    void send_block();
    void skip_to_next_program();
    // Appends the block to the receive file; false, after stopping the exchange, when it
    // could not be stored.
    bool store_block(std::string_view block);
    // Closes the receive file, keeping its path for Reset; false, after stopping the
    // exchange, when the close reports that the program did not reach the file.
    bool close_receive_file();
    void finish_sending();
    void finish_receiving();
    // The exchange ends on a file the system failed: files closed, buttons released, the
    // system's reason shown, and nothing more answered.
    void stop_on_file_error(const FileError& error);

    MazatrolHost& host_;
    JournalRecorder* journal_ = nullptr;
    int end_marks_ = 0;
    bool block_pending_ = false;
    std::string current_block_;
    int sent_blocks_ = 0;
    int total_blocks_ = -1;  // the counted blocks of the send file; -1 when not known
    Direction direction_ = Direction::kNone;
    std::string reply_;  // the control's last message to the send side, answered from the timer
    int received_blocks_ = 0;
    MazatrolInput send_file_;
    MazatrolOutput receive_file_;
    // Set while a receive is under way, from the file's creation until the exchange is over;
    // the file itself is closed already when the closing answers are given.
    std::string receive_path_;
    std::uint64_t received_bytes_ = 0;
};

// A block the control counts: characters 2 to 4 are "100".
bool is_counted_mazatrol_block(std::string_view block);

}  // namespace perfora
