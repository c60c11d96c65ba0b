/*
 * Sorts a status text into one meaning by comparing its beginning, and for two meanings also its
 * end, with the translated texts and a few fixed English words. The tests run in order and the
 * first match wins, so an alarm is told before anything else, and a text that no test knows is a
 * note.
 */
#include "terminal/status_meaning.h"

#include <string>

#include "config/translations.h"

namespace perfora {
namespace {

// A text shorter than `with` compares unequal, and an empty `with` matches every text.
bool starts(std::string_view text, std::string_view with) {
    return text.substr(0, with.size()) == with;
}

bool ends(std::string_view text, std::string_view with) {
    return text.size() >= with.size() && text.substr(text.size() - with.size()) == with;
}

}  // namespace

StatusMeaning status_meaning(std::string_view text) {
    using T = Translations;
    if (starts(text, "Mazatrol- ")) text.remove_prefix(10);
    for (std::string_view alarm :
         {T::ui_serial_port_lost, T::ui_cannot_initialize, T::ui_serial_port_not_found,
          T::ui_error_writing_to, T::ui_error_reading_buffer, T::ui_file_cut_short,
          T::ui_output_filter_not_loaded, T::ui_input_filter_not_loaded}) {
        if (starts(text, alarm)) return StatusMeaning::kAlarm;
    }
    if (starts(text, T::ui_held_by_machine)) return StatusMeaning::kHeld;
    if (starts(text, T::ui_send_cancelled) || starts(text, "Receive Cancelled"))
        return StatusMeaning::kStopped;
    for (std::string_view working : {T::ui_sending_data, T::ui_receiving_data,
                                     T::ui_waiting_for_remote_start, T::ui_waiting_for_data}) {
        if (starts(text, working)) return StatusMeaning::kWorking;
    }
    // The Mazatrol exchange counts its blocks as they go.
    if ((starts(text, "Sent ") || starts(text, "Received ")) && ends(text, " Blocks"))
        return StatusMeaning::kWorking;
    // The blank joined in front makes the ready text count as words of its own, not as the tail of
    // a longer word.
    if (starts(text, T::ui_finished_sending) || starts(text, T::ui_finished_receiving) ||
        ends(text, std::string(" ") + std::string(T::ui_ready)))
        return StatusMeaning::kReady;
    return StatusMeaning::kNote;
}

}  // namespace perfora
