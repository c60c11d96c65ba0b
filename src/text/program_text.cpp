#include "text/program_text.h"

namespace perfora {

ProgramText::~ProgramText() {
    // The view goes before the front end's widgets do; it is not told any more.
    listener_ = nullptr;
}

void ProgramText::open_large(std::unique_ptr<LargeProgram> program) {
    close_large();
    large_ = std::move(program);
    if (listener_) listener_(large_.get());
}

void ProgramText::close_large() {
    if (!large_) return;
    if (listener_) listener_(nullptr);
    large_.reset();
}

void ProgramText::clear() {
    close_large();
    normal_.clear();
}

void ProgramText::load_file(const std::string& path) {
    normal_.load_file(path);
    close_large();
}

void ProgramText::set_read_only(bool read_only) {
    normal_.set_read_only(read_only);
    if (large_) large_->set_read_only(read_only);
}

}  // namespace perfora
