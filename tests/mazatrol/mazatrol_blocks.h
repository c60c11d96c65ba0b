#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "mazatrol/mazatrol_file.h"

namespace perfora::testing {

// A block as a Mazak control writes it: 133 bytes, STX first and EOT last, the block code in
// characters 2 to 5, and hex-text fields at the offsets of the control's row. The rest is '0'.
class Block {
  public:
    explicit Block(std::string_view code) : bytes_(kMazatrolBlockSize, '0') {
        bytes_.front() = kStx;
        bytes_.back() = kEot;
        put(1, code);
    }

    // Characters as they are, from `offset`.
    Block& put(std::size_t offset, std::string_view text) {
        bytes_.replace(offset, text.size(), text);
        return *this;
    }
    // Each character as two capital hex digits, the way descriptions are kept.
    Block& put_hex_text(std::size_t offset, std::string_view text) {
        std::string hex;
        for (unsigned char c : text) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02X", c);
            hex += pair;
        }
        return put(offset, hex);
    }

    operator std::string() const { return bytes_; }
    const std::string& bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

inline std::string eot_word(std::string_view text) {
    std::string out(text);
    out.push_back(kEot);
    return out;
}

}  // namespace perfora::testing
