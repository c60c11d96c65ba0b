// The program file's fingerprint for the journal: small files at once, big ones on a thread,
// and never the fingerprint of another file than the one asked for.
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "terminal/file_fingerprinter.h"

namespace perfora {
namespace {

TEST(FileFingerprinterTest, givesTheFingerprintOfTheFileAskedForSmallAtOnceBigOnceDone) {
    testing::TempDir dir;
    const std::string small = dir.file("small.nc").string();
    const std::string big = dir.file("big.nc").string();
    testing::write_file(small, "%\r\nO1\r\nM30\r\n%\r\n");
    std::string text(FileFingerprinter::kAtOnceBytes + 12345, 'X');
    for (std::size_t i = 0; i < text.size(); i += 97) text[i] = '\n';
    testing::write_file(big, text);

    FileFingerprinter printer;
    printer.start(small);
    // No wait: a small file's fingerprint is there as soon as the start returns.
    ASSERT_TRUE(printer.result(small));
    EXPECT_EQ(printer.result(small)->sha256, fingerprint_file(small)->sha256);
    EXPECT_FALSE(printer.result(big));

    printer.start(big);
    EXPECT_FALSE(printer.result(small));
    printer.wait();
    ASSERT_TRUE(printer.result(big));
    EXPECT_EQ(printer.result(big)->size, text.size());
    EXPECT_EQ(printer.result(big)->sha256, sha256_hex(text));

    // A start on another file drops what was under way; an empty path leaves nothing.
    printer.start(big);
    printer.start("");
    printer.wait();
    EXPECT_FALSE(printer.result(big));
}

}  // namespace
}  // namespace perfora
