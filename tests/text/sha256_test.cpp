// SHA-256 against the published test vectors, fed whole and in uneven pieces, and the file
// fingerprint.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/temp_dir.h"
#include "text/sha256.h"

namespace perfora {
namespace {

using testing::TempDir;
using testing::write_file;

// A message and its digest in lower-case hex, the form in which the results are compared.
struct Vector {
    std::string message;
    const char* digest;
};

// The table is built on the first call and shared after that, so the million-byte message is made
// once.
const std::vector<Vector>& vectors() {
    static const std::vector<Vector> table = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1'000'000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    return table;
}

TEST(Sha256Test, publishedVectorsWholeAndInPiecesOfEverySize) {
    for (const auto& v : vectors()) {
        // The trace shows at most 20 bytes of the message and its length, or a failure would print
        // a million letters.
        SCOPED_TRACE(v.message.substr(0, 20) + " (" + std::to_string(v.message.size()) + ")");
        EXPECT_EQ(sha256_hex(v.message), v.digest);
        // The send hashes byte by byte; other sizes cross the block boundary at every offset.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{63},
                                        std::size_t{64}, std::size_t{65}}) {
            // A new object for each piece size, so that no state is carried over from the previous
            // digest.
            Sha256 hash;
            // substr shortens the last piece to what is left. An empty message never enters the
            // loop, which checks the digest of a hash that was fed nothing. With pieces of 65
            // bytes the first one fills a 64-byte block and leaves 1 byte over, the second leaves
            // 2, and so on.
            for (std::size_t i = 0; i < v.message.size(); i += piece)
                hash.update(std::string_view(v.message).substr(i, piece));
            EXPECT_EQ(hash.hex_digest(), v.digest) << "pieces of " << piece;
        }
    }
}

TEST(Sha256Test, aFileIsFingerprintedAsOnDiskAndOnlyARegularFileIsRead) {
    TempDir dir;
    const std::string content = "%\r\nO1234\r\nG1X\xC4\r\n%\r\n";
    write_file(dir.file("p.nc"), content);
    const auto print = fingerprint_file(dir.file("p.nc").string());
    // Stops the test here when there is no fingerprint, because the next lines dereference it.
    ASSERT_TRUE(print.has_value());
    // Size and digest are those of the raw bytes: the CR LF pairs and the 8-bit letter count as
    // they are on disk, without conversion.
    EXPECT_EQ(print->size, content.size());
    EXPECT_EQ(print->sha256, sha256_hex(content));

    // Opening a FIFO for reading normally waits until a writer appears, and this one has none. A
    // fingerprint that opened it like a plain file would hang the test.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    for (const std::string path : {dir.file("fifo").string(), dir.path().string(),
                                   dir.file("missing").string()}) {
        EXPECT_FALSE(fingerprint_file(path).has_value()) << path;
    }
}

}  // namespace
}  // namespace perfora
