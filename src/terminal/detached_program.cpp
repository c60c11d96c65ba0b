/*
 * Gives a worker thread the lines of a program from one of two sources, a copied text or a large
 * program's reader, behind one interface. A program is made by one of the factories, then
 * prepared, and only then asked for its lines, because the text's lines are cut out by the offsets
 * that preparing records. What sets the sources apart is whether reader_ is null.
 */
#include "terminal/detached_program.h"

#include "text/large_program.h"

namespace perfora {
namespace {

// Lines counted between two looks at `stop`: a few milliseconds of reading.
constexpr int kLinesPerLook = 1 << 16;

}  // namespace

std::shared_ptr<DetachedProgram> DetachedProgram::of_text(std::string text, int line_count) {
    // The constructor is private, which make_shared could not reach, hence the plain new.
    std::shared_ptr<DetachedProgram> program(new DetachedProgram);
    program->text_ = std::move(text);
    program->text_lines_ = line_count;
    return program;
}

std::shared_ptr<DetachedProgram> DetachedProgram::of_large_program(
    std::unique_ptr<LargeProgram> reader) {
    std::shared_ptr<DetachedProgram> program(new DetachedProgram);
    program->reader_ = std::move(reader);
    return program;
}

bool DetachedProgram::prepare(const std::atomic<bool>& stop,
                              const std::function<void(double)>& progress) {
    if (prepared_) return true;
    const auto tell = [&](double share) {
        if (progress) progress(share);
    };
    if (reader_) {
        // The index in steps, so that a stop is heard between them.
        while (!reader_->index_complete()) {
            if (stop) return false;
            tell(reader_->index_progress());
            reader_->wait_for_line(reader_->line_count() + kLinesPerLook);
        }
    } else {
        // An earlier call that was stopped may have left some offsets, so the count starts afresh.
        starts_.clear();
        starts_.reserve(static_cast<std::size_t>(text_lines_) + 1);
        std::size_t at = 0;
        for (int n = 1; n <= text_lines_; ++n) {
            if (n % kLinesPerLook == 0) {
                if (stop) return false;
                tell(static_cast<double>(n) / text_lines_);
            }
            starts_.push_back(at);
            // The lines hold no line ends: the next CR LF ends this one, the last runs to the
            // end of the text (as if a CR LF followed it).
            const std::size_t end = n < text_lines_ ? text_.find("\r\n", at) : std::string::npos;
            // The text "A", CR LF, "BC" with two lines gives the offsets 0, 3 and 7: the size 5
            // plus the 2 of a line end that is not there.
            at = end == std::string::npos ? text_.size() + 2 : end + 2;
        }
        starts_.push_back(at);
    }
    tell(1.0);
    prepared_ = true;
    return true;
}

ProgramLines DetachedProgram::lines() const {
    if (reader_) {
        const LargeProgram* reader = reader_.get();
        return {reader->line_count(), [reader](int n) { return reader->line(n); }};
    }
    return {text_lines_, [this](int n) {
                if (n < 1 || n > text_lines_) return std::string{};
                const std::size_t from = starts_[static_cast<std::size_t>(n - 1)];
                const std::size_t to = starts_[static_cast<std::size_t>(n)] - 2;
                // An empty last line starts at the very end of the text. A line count larger than
                // the text bears out gives offsets beyond it, where substr would throw.
                if (from >= text_.size()) return std::string{};
                return text_.substr(from, to - from);
            }};
}

std::string DetachedProgram::problem() const {
    // A copied text has no file behind it that could change or be cut short.
    if (!reader_) return {};
    if (reader_->changed_since_opened())
        return "The program's file was written since it was opened: load it again";
    const std::string index = reader_->index_problem();
    if (!index.empty()) return "The program's file could not be read whole: " + index;
    if (reader_->cut_line() > 0)
        return "The program's file was cut short at line " + std::to_string(reader_->cut_line());
    return {};
}

}  // namespace perfora
