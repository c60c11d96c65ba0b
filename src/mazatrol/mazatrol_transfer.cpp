#include "mazatrol/mazatrol_transfer.h"

#include "config/translations.h"
#include "mazatrol/mazatrol_file.h"
#include "mazatrol/mazatrol_host.h"
#include "mazatrol/mazatrol_streams.h"
#include "serial/journal_recorder.h"
#include "serial/transfer_engine.h"
#include "text/path_util.h"
#include "text/text_file.h"

namespace perfora {
namespace {

// The control expects every answer this long after its message, and the last answer of an
// exchange a while after the one before it.
constexpr int kAnswerPauseMs = 200;
constexpr int kClosingPauseMs = 1100;
// Longer messages are blocks; the control's words are a few characters.
constexpr std::size_t kLongestWord = 100;

// A word of the protocol: its characters and the EOT that ends it.
std::string word(std::string_view text) {
    std::string out(text);
    out.push_back(kEot);
    return out;
}

const std::string kAcknowledge = word("p08");
const std::string kQueryAnswer = word("q08");
const std::string kReadyAnswer = word("p0A");
const std::string kEndMark = word("pA");
const std::string kRequest = word("p4");
const std::string kSkip = word("pD");
const std::string kPoll = word("p8");

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::string trim_trailing_controls(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return std::string(text.substr(0, end));
}

}  // namespace

bool is_counted_mazatrol_block(std::string_view block) {
    return block.size() >= 4 && block.substr(1, 3) == "100";
}

void MazatrolTransfer::reset_mazatrol_exchange(Direction direction) {
    end_marks_ = 0;
    block_pending_ = false;
    current_block_.clear();
    sent_blocks_ = 0;
    received_blocks_ = 0;
    reply_.clear();
    direction_ = direction;
}

int MazatrolTransfer::count_counted_blocks(const std::string& path) {
    // A file that cannot be read through is reported by the exchange itself, at the block
    // where the read fails; here it only leaves the total unknown.
    try {
        MazatrolInput file(path);
        int blocks = 0;
        std::string block;
        char byte;
        while (file.get(byte)) {
            block.push_back(byte);
            if (byte != kEot) continue;
            if (is_counted_mazatrol_block(block)) ++blocks;
            block.clear();
        }
        return blocks;
    } catch (const FileError&) {
        return -1;
    }
}

bool MazatrolTransfer::prepare_mazatrol_send_file() {
    const std::string path = host_.selected_file_path();
    if (path.empty()) {
        host_.warning_box(std::string{Translations::ui_no_file_selected});
        return false;
    }
    close_mazatrol_files();
    total_blocks_ = count_counted_blocks(path);
    send_file_ = MazatrolInput(path);
    host_.set_current_file(name_part(path));
    return true;
}

void MazatrolTransfer::start_mazatrol_receive() {
    host_.open_save_as(2);
}

void MazatrolTransfer::open_mazatrol_output(const std::string& path) {
    close_mazatrol_files();
    receive_file_ = MazatrolOutput(path);
    receive_path_ = path;
    received_bytes_ = 0;
    host_.set_current_file(path);
    if (journal_) journal_->begin(kDirectionMazatrolReceive);
    host_.disable_buttons();
    host_.show_status(std::string{Translations::ui_waiting_for_data});
    host_.clear_editor_text();
    host_.engine().allow_exchange();
}

bool MazatrolTransfer::frame_mazatrol_character(char byte, std::string& received) {
    if (byte == kEtx) {
        received.push_back(byte);
        return false;
    }
    if (received.size() == 1 && received[0] == kEot) {
        // An EOT right after an empty message: the control is closing the line, and the rest
        // of this read is noise.
        received.clear();
        return true;
    }
    received.push_back(byte);
    std::string message = trim_trailing_controls(received);
    message.push_back(kEot);
    switch (direction_) {
        case Direction::kReceive:
            if (host_.engine().take_first_data()) {
                host_.show_status(std::string{Translations::ui_receiving_data});
            }
            received.clear();
            mazatrol_receive_reaction(std::move(message));
            break;
        case Direction::kSend:
            if (host_.engine().take_first_data()) {
                host_.show_status(std::string{Translations::ui_sending_data});
            }
            if (message.size() > 1) {
                // Answered from the loop timer, outside the port's event.
                reply_ = std::move(message);
                received.clear();
                host_.start_loop_timer();
            }
            // An empty message stays on the line with its EOT, so that an EOT following at
            // once is seen as the second of a pair.
            break;
        default:
            break;
    }
    return false;
}

void MazatrolTransfer::mazatrol_receive_reaction(std::string message) {
    if (message.size() > kLongestWord) {
        // An acknowledgement or noise may run ahead of the block; the file starts at its STX.
        if (const auto stx = message.find(kStx); stx != std::string::npos) {
            message.erase(0, stx);
        }
        const auto eot = message.find(kEot);
        const std::size_t end = eot == std::string::npos ? message.size() : eot + 1;
        // Stored before it is counted or acknowledged: the control drops its copy on "p08".
        if (!store_block(std::string_view(message).substr(0, end))) return;
        if (is_counted_mazatrol_block(message)) {
            ++received_blocks_;
            host_.show_status("Received " + std::to_string(received_blocks_) + " Blocks");
        }
        wait(kAnswerPauseMs);
        write(kAcknowledge);
        return;
    }
    if (message == word("8q") || message == word("q")) {
        wait(kAnswerPauseMs);
        write(kQueryAnswer);
    } else if (message == word("")) {
        // A bare EOT asks nothing.
    } else if (message == word("p2")) {
        wait(kAnswerPauseMs);
        write(kReadyAnswer);
    } else if (contains(message, kEndMark) && end_marks_ == 0) {
        end_marks_ = 1;
        wait(kAnswerPauseMs);
        write(kAcknowledge);
        host_.show_status(std::string{Translations::ui_receiving_data});
    } else if (contains(message, kEndMark)) {
        // The closing answers tell the control that the program is stored; a file whose close
        // fails is not, and the control is left to find that out.
        if (!close_receive_file()) return;
        wait(kAnswerPauseMs);
        write(kAcknowledge);
        wait(kClosingPauseMs);
        write(kAcknowledge);
        finish_receiving();
    } else {
        wait(kAnswerPauseMs);
        write(kAcknowledge);
    }
}

void MazatrolTransfer::mazatrol_send_reaction(std::string message) {
    const bool request = contains(message, kRequest);
    // Whatever the line picked up before the control's word is not part of it.
    if (const auto p = message.find('p'); p != std::string::npos) {
        message.erase(0, p);
    } else if (const auto q = message.find('q'); q != std::string::npos) {
        message.erase(0, q);
    }

    if (message == word("q")) {
        wait(kAnswerPauseMs);
        write(kQueryAnswer);
    } else if (request && block_pending_) {
        block_pending_ = false;
        wait(kAnswerPauseMs);
        send_block();
    } else if (request) {
        bool whole = false;
        try {
            whole = read_next_block();
        } catch (const FileError& error) {
            stop_on_file_error(error);
            return;
        }
        if (whole) {
            wait(kAnswerPauseMs);
            send_block();
        } else {
            finish_sending();
        }
    } else if (contains(message, kEndMark) && end_marks_ == 0) {
        end_marks_ = 1;
        wait(kAnswerPauseMs);
        write(kAcknowledge);
        host_.show_status(std::string{Translations::ui_sending_data});
    } else if (contains(message, kEndMark)) {
        wait(kAnswerPauseMs);
        write(kAcknowledge);
        wait(kClosingPauseMs);
        write(kAcknowledge);
        finish_sending();
    } else if (contains(message, kSkip)) {
        wait(kAnswerPauseMs);
        try {
            skip_to_next_program();
        } catch (const FileError& error) {
            // The control would go on to a program that may not be the next one.
            stop_on_file_error(error);
            return;
        }
        write(kAcknowledge);
    } else if (contains(message, kPoll)) {
        wait(kAnswerPauseMs);
        write(kAcknowledge);
    } else if (message.size() > 1) {
        wait(kAnswerPauseMs);
        write(kAcknowledge);
    }
}

void MazatrolTransfer::wait(int milliseconds) {
    host_.sleep_ms(milliseconds);
    host_.process_messages();
}

void MazatrolTransfer::write(std::string_view bytes) {
    if (host_.engine().state().cancel_requested) return;
    host_.write_string(bytes);
}

bool MazatrolTransfer::read_next_block() {
    if (host_.engine().state().cancel_requested) return false;
    current_block_.clear();
    return read_through_eot();
}

bool MazatrolTransfer::read_through_eot() {
    if (!send_file_.is_open()) return false;
    char byte;
    while (send_file_.get(byte)) {
        current_block_.push_back(byte);
        if (byte == kEot) return true;
    }
    return false;
}

void MazatrolTransfer::send_block() {
    // A Reset during the pause: the block stays unsent and uncounted.
    if (host_.engine().state().cancel_requested) return;
    write("p08");
    write(current_block_);
    if (is_counted_mazatrol_block(current_block_)) {
        ++sent_blocks_;
        // "of N" lets the operator see from across the shop how far the exchange is.
        const std::string of =
            total_blocks_ >= 0 ? " of " + std::to_string(total_blocks_) : std::string{};
        host_.show_status("Sent " + std::to_string(sent_blocks_) + of + " Blocks");
    }
}

void MazatrolTransfer::skip_to_next_program() {
    block_pending_ = false;
    while (send_file_.is_open() && !send_file_.at_end()) {
        current_block_.clear();
        read_through_eot();
        // A program's first block has "1" as its third character.
        if (current_block_.size() >= 3 && current_block_[2] == '1') {
            block_pending_ = true;
            return;
        }
    }
}

bool MazatrolTransfer::store_block(std::string_view block) {
    if (!receive_file_.is_open()) return true;
    try {
        receive_file_.write(block);
    } catch (const FileError& error) {
        stop_on_file_error(error);
        return false;
    }
    received_bytes_ += block.size();
    return true;
}

bool MazatrolTransfer::close_receive_file() {
    try {
        receive_file_.close();
    } catch (const FileError& error) {
        stop_on_file_error(error);
        return false;
    }
    return true;
}

void MazatrolTransfer::stop_on_file_error(const FileError& error) {
    host_.engine().end_exchange();
    host_.engine().end_output();
    const bool receiving = !receive_path_.empty();
    close_mazatrol_files();
    host_.show_status(error.what());
    if (journal_) {
        journal_->end(JournalOutcome{
            .result = error.what(), .lines = receiving ? received_blocks_ : sent_blocks_});
    }
    host_.enable_buttons();
    host_.process_messages();
    // What did reach the file shows in the browser with its size.
    if (receiving) host_.list_current_folder();
}

void MazatrolTransfer::finish_sending() {
    close_mazatrol_files();
    host_.enable_buttons();
    host_.engine().end_exchange();
    host_.show_status(std::string{Translations::ui_finished_sending});
    if (journal_) {
        journal_->end(JournalOutcome{.result = std::string{Translations::ui_finished_sending},
                                     .lines = sent_blocks_});
    }
    host_.engine().end_output();
    host_.process_messages();
}

void MazatrolTransfer::finish_receiving() {
    host_.engine().end_exchange();
    close_mazatrol_files();
    host_.show_status(std::string{Translations::ui_finished_receiving});
    if (journal_) {
        journal_->end(JournalOutcome{.result = std::string{Translations::ui_finished_receiving},
                                     .lines = received_blocks_});
    }
    if (host_.line_count() > 0) host_.set_text_modified(true);
    host_.enable_buttons();
    host_.process_messages();
    // The new program shows in the browser.
    host_.list_current_folder();
}

void MazatrolTransfer::close_mazatrol_files() {
    send_file_.close();
    // A receive that ends as it should has closed its file with a check already; here it is
    // cut short (Reset, a failed file, a new transfer), and a failed close has nothing to add.
    receive_file_.abandon();
    receive_path_.clear();
}

std::string MazatrolTransfer::close_mazatrol_files_on_reset() {
    std::string empty_file;
    if (!receive_path_.empty() && received_bytes_ == 0) empty_file = receive_path_;
    close_mazatrol_files();
    return empty_file;
}

}  // namespace perfora
