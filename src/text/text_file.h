#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace perfora {

// How a program file is encoded: by its byte-order mark, else the 8-bit code page.
enum class TextEncoding { kAnsi, kUtf8Bom, kUtf16LeBom, kUtf16BeBom };

// A file operation that failed; the text is the system's, with the file's path.
class FileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "Cannot open file "path". No such file or directory" and the like, from errno.
FileError file_error(const char* action, const std::string& path, int error_number);

// Reads a text file in chunks. Each chunk goes to `sink` with every line end (CR LF, LF or a
// lone CR) turned into CR LF; the byte-order mark is dropped. The text is UTF-8, or with
// `keep_ansi` the file's own 8-bit bytes when the file has no mark. Returns the encoding.
// Raises FileError when the file cannot be opened or read.
using TextChunkSink = std::function<void(std::string_view chunk)>;
TextEncoding read_text_file(const std::string& path, bool keep_ansi, const TextChunkSink& sink,
                            std::size_t* file_size = nullptr);

// Writes lines, each followed by CR LF, in the encoding (with its mark), through a temporary
// file in the same folder that is renamed over the target: a full disk, a pulled stick or a
// crash leaves the old file whole. `next_line` fills its argument and returns false after the
// last line; lines are UTF-8, or the 8-bit bytes already when `lines_are_ansi`.
// Raises FileError when the file cannot be written.
using LineSource = std::function<bool(std::string& line)>;
void write_text_file(const std::string& path, TextEncoding encoding, bool lines_are_ansi,
                     const LineSource& next_line);

// Writes bytes to a file through a temporary file and a rename, as above.
void write_file_atomically(const std::string& path, std::string_view content);

}  // namespace perfora
