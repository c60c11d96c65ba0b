#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace perfora {

// SHA-256, fed in pieces: the journal hashes the bytes of a transfer as they pass the port,
// byte by byte in a send, without keeping a copy of the program.
class Sha256 {
  public:
    Sha256();
    void update(std::string_view bytes);
    // The digest as 64 lower-case hex digits. The hash is finished: feed no more after it.
    std::string hex_digest();

  private:
    void compress(const unsigned char* block);

    std::array<std::uint32_t, 8> state_;
    std::array<unsigned char, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // bytes fed so far
};

std::string sha256_hex(std::string_view bytes);

struct FileFingerprint {
    std::uint64_t size = 0;
    std::string sha256;
};

// The size and hash of a regular file as it is on disk now; nothing when it cannot be read
// (gone, a folder, a FIFO or a device: those are never opened).
// `stop` (may be null) turning true ends the read early with nothing.
std::optional<FileFingerprint> fingerprint_file(const std::string& path,
                                                const std::atomic<bool>* stop = nullptr);

}  // namespace perfora
