#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace perfora {

// The files the Mazatrol code reads and writes. Every failure is raised as FileError with the
// system's reason: a read that fails is never taken for the end of a program, and a block
// that could not be stored is never reported as stored.

// A program being described or sent: read a chunk at a time and handed out byte by byte, so a
// file taken byte by byte costs no system call per byte.
class MazatrolInput {
  public:
    MazatrolInput() = default;
    // Opens read-only: describing or sending a program never needs to change it, and a file on
    // a write-protected stick or share must still go out. Only a regular file is a program: a
    // FIFO or a device is refused before it is opened, as the text loader refuses it. Raises
    // FileError "Cannot open file" with the system's reason or "Not a regular file".
    explicit MazatrolInput(const std::string& path);
    ~MazatrolInput();
    MazatrolInput(MazatrolInput&& other) noexcept;
    MazatrolInput& operator=(MazatrolInput&& other) noexcept;
    MazatrolInput(const MazatrolInput&) = delete;
    MazatrolInput& operator=(const MazatrolInput&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // The next byte; false at the end of the file. Raises FileError "Cannot read file".
    bool get(char& byte);
    // Up to `count` bytes into `out`; fewer only at the end of the file. Raises as get() does.
    std::size_t read(char* out, std::size_t count);
    // True when no byte is left; reads ahead, and raises as get() does.
    bool at_end();
    void close();

  private:
    bool fill();

    int fd_ = -1;
    std::string path_;
    std::vector<char> buffer_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
};

// A program being received. Each write goes to the system at once and is checked there, so
// that a block is known to be stored, or known to be lost, before the control is told.
class MazatrolOutput {
  public:
    MazatrolOutput() = default;
    // Creates the file, emptying one that is there. Raises FileError "Cannot create file".
    explicit MazatrolOutput(const std::string& path);
    // Closes as abandon() does.
    ~MazatrolOutput();
    MazatrolOutput(MazatrolOutput&& other) noexcept;
    MazatrolOutput& operator=(MazatrolOutput&& other) noexcept;
    MazatrolOutput(const MazatrolOutput&) = delete;
    MazatrolOutput& operator=(const MazatrolOutput&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // All of the bytes, or FileError "Cannot write file" (a full disk, a file-size limit, a
    // pulled stick). What went out before the failure stays in the file.
    void write(std::string_view bytes);
    // Closes the file; a network share may report a failed write only here, as FileError
    // "Cannot write file".
    void close();
    // Closes without a word: the exchange was cut short, or its failure has been told already.
    void abandon();

  private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace perfora
