/*
 * Records each message box before running while_box_open, so the hook finds it in `boxes`, then
 * takes the next queued answer.
 */
#include "support/recording_surface.h"

namespace perfora::testing {

int RecordingSurface::message_box(const std::string& message, const std::string& detail, int kind) {
    boxes.push_back({message, detail, kind});
    if (while_box_open) while_box_open();
    if (answers.empty()) return kAnswerOk;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

}  // namespace perfora::testing
