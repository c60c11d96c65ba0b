// Each Mazatrol exchange leaves one journal record: the file as the exchange read or wrote it,
// and the hash of the bytes that crossed the port in the exchange's direction.
#include <gtest/gtest.h>

#include <filesystem>

#include "mazatrol_fixture.h"
#include "serial/transfer_journal.h"
#include "text/sha256.h"

namespace perfora {
namespace {

using testing::Block;
using testing::eot_word;

// Runs whole exchanges on the fake port, one that finishes and one that is broken off in each
// direction, and then compares the single journal record with the file on disk and the bytes that
// crossed the port. File and wire are hashed separately because they need not agree: a cancelled
// send has read a file it did not send in full, and a receive takes in end marks that are not
// stored.
class MazatrolJournalTest : public testing::MazatrolFixture {
  protected:
    std::vector<JournalRecord> records() const {
        return TransferJournal(terminal->user_data_folder()).read_all();
    }
};

TEST_F(MazatrolJournalTest, aSendIsRecordedWithItsFileAndWhatWentOut) {
    const std::string content = std::string(Block("1000")) + std::string(Block("1001"));
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "finished");
        // Both rounds share one folder, so the first round's record has to go for the count of one
        // to hold.
        std::filesystem::remove(dir.file("journal.jsonl"));
        Terminal& s = start_mazatrol();
        testing::write_file(dir.file("prog.maz"), content);
        select(s, "prog.maz");
        s.transfers().send();
        machine_says(eot_word("p4"));
        if (reset) {
            s.transfers().reset();
        } else {
            machine_says(eot_word("p4"));
            machine_says(eot_word("p4"));
            ASSERT_EQ(surface.last_status(), mazatrol("Finished Sending"));
        }
        const auto journal = records();
        ASSERT_EQ(journal.size(), 1u);
        const JournalRecord& r = journal[0];
        EXPECT_EQ(r.direction, "mazatrol send");
        EXPECT_EQ(r.result, reset ? "Send Cancelled" : "Finished Sending");
        EXPECT_EQ(r.file, dir.file("prog.maz").string());
        EXPECT_EQ(r.file_sha256, sha256_hex(content));
        // start_mazatrol emptied port.wire, so it holds this exchange alone. After a reset that is
        // only what the first p4 brought out, while file_sha256 still covers both blocks.
        EXPECT_EQ(r.wire_sha256, sha256_hex(port.wire));
        EXPECT_EQ(r.bytes, static_cast<std::int64_t>(port.wire.size()));
        if (!reset) EXPECT_EQ(r.lines, 2);
    }
}

TEST_F(MazatrolJournalTest, aReceiveIsRecordedWithTheFileItWroteAndWhatCameIn) {
    const std::string block = Block("1000").put(10, "\x80\xff");
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "port lost" : "finished");
        std::filesystem::remove(dir.file("journal.jsonl"));
        std::filesystem::remove(dir.file("got.maz"));
        Terminal& s = start_mazatrol();
        start_receive(s, "got.maz");
        std::string came_in = block;
        machine_says(block);
        if (lost) {
            port.go_away();
            port.read_fails = true;
            // This arrival only makes the terminal read, and the read fails. The "p" is therefore
            // left out of came_in, and the record must count the block alone.
            machine_says("p");
        } else {
            for (int n = 0; n < 2; ++n) {
                machine_says(eot_word("pA"));
                // End marks count as bytes that came in, so the wire hash covers the block and
                // both marks.
                came_in += eot_word("pA");
            }
            ASSERT_EQ(surface.last_status(), mazatrol("Finished Receiving"));
        }
        const auto journal = records();
        ASSERT_EQ(journal.size(), 1u);
        const JournalRecord& r = journal[0];
        EXPECT_EQ(r.direction, "mazatrol receive");
        EXPECT_EQ(r.result, lost ? "Serial Port Lost: Comm 1" : "Finished Receiving");
        EXPECT_EQ(r.file, dir.file("got.maz").string());
        // The file as the exchange left it, hashed once it was closed.
        const std::string stored = testing::read_file(dir.file("got.maz"));
        EXPECT_EQ(r.file_size, static_cast<std::int64_t>(stored.size()));
        EXPECT_EQ(r.file_sha256, sha256_hex(stored));
        EXPECT_EQ(r.wire_sha256, sha256_hex(came_in));
        EXPECT_EQ(r.bytes, static_cast<std::int64_t>(came_in.size()));
        port.come_back();
        port.read_fails = false;
    }
}

}  // namespace
}  // namespace perfora
