#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace perfora::machine {

// SHA-256 over a stream of bytes, so the report can prove a program arrived intact without the
// emulator keeping the program.
class Sha256 {
  public:
    Sha256();
    void update(std::string_view bytes);
    // The digest in lower-case hex. Works on a copy: the stream can go on afterwards.
    std::string hex() const;

  private:
    void compress(const unsigned char* block);

    std::array<std::uint32_t, 8> state_;
    std::array<unsigned char, 64> block_{};
    std::size_t block_used_ = 0;
    std::uint64_t length_ = 0;
};

}  // namespace perfora::machine
