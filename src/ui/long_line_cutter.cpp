#include "ui/long_line_cutter.h"

#include <Qsci/qsciscintillabase.h>
#include <string.h>  // memrchr

#include <algorithm>
#include <cstring>

namespace perfora {

LongLineCutter::LongLineCutter(QsciScintillaBase& editor, CutLines& cut)
    : editor_(editor), cut_(cut) {}

void LongLineCutter::append(std::string_view bytes) {
    if (bytes.empty()) return;
    editor_.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<uintptr_t>(bytes.size()),
                          bytes.data());
}

void LongLineCutter::feed(std::string_view text) {
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        if (cutting_) {
            i = take_cut_bytes(text, i);
            if (i < size) end_cut();
            continue;
        }
        // The whole lines from here go to the document in one piece, up to the line that turns
        // out too long or the end of the text.
        const std::size_t segment = i;
        bool too_long = false;
        while (i < size) {
            // The current line has run_ bytes; its LF ends it in time if it comes within the
            // next `allowed` bytes. Every line that ends before the last LF there is shorter.
            const std::size_t allowed = CutLines::kMaxShownBytes + 2 - run_;
            const std::size_t window = std::min(allowed, size - i);
            const void* lf = ::memrchr(data + i, '\n', window);
            if (lf) {
                i = static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
                run_ = 0;
            } else if (size - i < allowed) {
                run_ += size - i;
                i = size;
            } else {
                too_long = true;
                break;
            }
        }
        append(text.substr(segment, i - segment));
        if (too_long) i = start_cut(text, i);
    }
}

std::size_t LongLineCutter::start_cut(std::string_view text, std::size_t at) {
    const auto length =
        static_cast<std::size_t>(editor_.SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    cut_line_ = static_cast<int>(editor_.SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT)) - 1;
    // The line's start, already in the document: at most kMaxShownBytes + 1 bytes.
    cut_bytes_.assign(run_, '\0');
    if (run_ > 0) {
        editor_.SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, static_cast<long>(length - run_),
                              static_cast<long>(length), cut_bytes_.data());
    }
    cutting_ = true;
    const std::size_t next = take_cut_bytes(text, at);
    // More than kMaxShownBytes bytes are at hand now, all the document shows of the line.
    const std::size_t shown = CutLines::shown_bytes(cut_bytes_);
    if (run_ > shown) {
        editor_.SendScintilla(QsciScintillaBase::SCI_DELETERANGE,
                              static_cast<unsigned long>(length - (run_ - shown)),
                              static_cast<long>(run_ - shown));
    } else {
        append(std::string_view(cut_bytes_).substr(run_, shown - run_));
    }
    run_ = 0;
    if (next < text.size()) end_cut();
    return next;
}

std::size_t LongLineCutter::take_cut_bytes(std::string_view text, std::size_t at) {
    const void* cr = std::memchr(text.data() + at, '\r', text.size() - at);
    const std::size_t end =
        cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text.data()) : text.size();
    cut_bytes_.append(text.data() + at, end - at);
    return end;
}

void LongLineCutter::end_cut() {
    append(CutLines::kMarker);
    cut_.add(cut_line_, std::move(cut_bytes_), false);
    cut_bytes_.clear();
    cutting_ = false;
    run_ = 0;
}

void LongLineCutter::finish() {
    if (cutting_) end_cut();
}

}  // namespace perfora
