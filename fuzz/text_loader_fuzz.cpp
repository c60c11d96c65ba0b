// The program loader, fed any file: every line end comes out as CR LF, the text is UTF-8
// wherever the file said how it was encoded, the 8-bit path and the UTF-8 path agree, and a
// program saved the way it was loaded loads again as the same lines.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "scratch_folder.h"
#include "text/code_page.h"
#include "text/text_buffer.h"
#include "text/text_file.h"

namespace {

using perfora::TextEncoding;
using perfora::fuzz::check;
using perfora::fuzz::escaped;

// Gathers the chunks of one read into a single string and hands the detected encoding back through
// the reference. The file size is taken only because the call asks for it.
std::string load(const std::string& path, bool keep_ansi, TextEncoding& encoding) {
    std::string text;
    std::size_t file_size = 0;
    encoding = perfora::read_text_file(
        path, keep_ansi, [&text](std::string_view chunk) { text.append(chunk); }, &file_size);
    return text;
}

// Each CR needs an LF after it and each LF a CR before it, so "\r\r\n" fails at its first CR and a
// lone LF fails as well.
bool line_ends_are_crlf(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    }
    return true;
}

// Buffer lines are numbered from 1 to line_count() inclusive.
std::vector<std::string> lines_of(const perfora::TextBuffer& buffer) {
    std::vector<std::string> lines;
    for (int n = 1; n <= buffer.line_count(); ++n)
        lines.push_back(buffer.line(n));
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string shown = escaped(bytes);
    const std::string path = perfora::fuzz::scratch().file("program.nc");
    perfora::fuzz::write_bytes(path, bytes);

    TextEncoding encoding = TextEncoding::kAnsi;
    TextEncoding ansi_encoding = TextEncoding::kAnsi;
    // The same file is read twice, first decoded and then with its 8-bit text kept, so the two
    // results can be compared.
    const std::string text = load(path, false, encoding);
    const std::string ansi = load(path, true, ansi_encoding);
    check(encoding == ansi_encoding, "both paths see the same encoding", shown);
    check(line_ends_are_crlf(text) && line_ends_are_crlf(ansi), "every line end is CR LF", shown);
    // A file with a UTF-8 mark is exempt, since any bytes at all can follow the mark.
    if (encoding != TextEncoding::kUtf8Bom)
        check(perfora::is_valid_utf8(text), "a decoded text is UTF-8", shown);
    // Only a file without a mark may differ between the paths, and converting its 8-bit text must
    // then give exactly the decoded text.
    if (encoding == TextEncoding::kAnsi)
        check(perfora::ansi_to_utf8(ansi) == text, "the 8-bit text is the file's own bytes", shown);
    else
        check(ansi == text, "a text with a byte-order mark reads the same on both paths", shown);

    perfora::TextBuffer loaded;
    loaded.load_file(path);
    check(loaded.encoding() == encoding, "the editor keeps the encoding", shown);
    // Saving under a second name leaves the loaded file as it was.
    const std::string saved = perfora::fuzz::scratch().file("saved.nc");
    loaded.save_file(saved);
    perfora::TextBuffer reloaded;
    reloaded.load_file(saved);
    check(reloaded.encoding() == encoding, "a saved program keeps its encoding", shown);
    // Lines are compared, not bytes, because the saved file may differ from the input in its line
    // ends: a lone LF is loaded as CR LF.
    check(lines_of(reloaded) == lines_of(loaded), "a saved program loads as the same lines",
          shown + " saved as " + escaped(perfora::fuzz::read_bytes(saved)));
    return 0;
}
