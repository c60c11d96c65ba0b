// The Mazatrol describer, fed any file: the text it shows the operator keeps its shape whatever
// the blocks hold, and the field readers never read outside a block, however short.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "mazatrol/mazatrol_file.h"
#include "scratch_folder.h"

namespace {

using perfora::fuzz::check;
using perfora::fuzz::escaped;

constexpr std::string_view kHeader = "---------------\r\nControl: ";

// Only the pair CR LF splits; a lone CR or LF stays in its line. The result has at least one item,
// and a text that ends in CR LF gives an empty last one. On the last line end is npos, and substr
// cuts the huge count down to what is left.
std::vector<std::string> split_crlf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return lines;
        start = end + 2;
    }
}

// Leading zeros are refused, except for the number zero itself: "0" passes, while "007", "-1" and
// an empty text do not.
bool is_decimal(const std::string& text) {
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Takes a block of any length, even none, and reads it by every row of the table, not just the row
// its code names, so that each row's offsets are tried against blocks too short for them.
void check_fields(std::string_view block, const std::string& shown) {
    const perfora::MazatrolControlType* found = perfora::find_control_type(block);
    // The code is the four bytes after the first. An empty block has to start at 0, since substr
    // throws for a position past the end; a block of one byte gives an empty code.
    const std::string code(block.substr(block.empty() ? 0 : 1, 4));
    if (found) {
        check(found->code == code, "the control type found has the block's code", shown);
    } else {
        // A plain scan of the table confirms that no row carries this code when the lookup finds
        // nothing.
        for (const auto& row : perfora::kMazatrolTypes)
            check(row.code != code, "no control type is missed", shown);
    }
    for (std::size_t row = 0; row < perfora::kMazatrolTypeCount; ++row) {
        const perfora::MazatrolControlType& type = perfora::kMazatrolTypes[row];
        const std::string work =
            perfora::read_hex_number(block, type.work_number_offset, type.work_number_length, type);
        const std::string blocks = perfora::read_hex_number(block, type.block_count_offset, 4, type);
        check(is_decimal(work) && is_decimal(blocks), "numbers read as plain decimal",
              work + " " + blocks + " from " + shown);
        const std::string description = perfora::mazatrol_description_text(block, row);
        // The TFU row is exempt from the trimming rule, and an empty text has no front or back to
        // look at. The casts keep bytes from 128 up from counting as negative where char is
        // signed.
        if (row != perfora::kMazatrolTfuRow && !description.empty()) {
            check(static_cast<unsigned char>(description.front()) > 32 &&
                      static_cast<unsigned char>(description.back()) > 32,
                  "a description is trimmed", shown);
        }
    }
}

// Whether a program block of the file holds a description with a line end in it: the description
// is the block's own text, so its lines then stand among the describer's and the line structure
// cannot be read back.
bool has_multiline_description(std::string_view bytes) {
    // Starts at the second block, as the first one names the control. Each block here has at least
    // one byte, so substr(1, 4) below cannot throw.
    for (std::size_t start = perfora::kMazatrolBlockSize; start < bytes.size();
         start += perfora::kMazatrolBlockSize) {
        const std::string_view block = bytes.substr(start, perfora::kMazatrolBlockSize);
        const std::string_view code = block.substr(1, 4);
        if (code != "1100" && code != "1120") continue;
        // Tries every row instead of the one in use, so it may leave out a file whose shown
        // description is a single line, but not the other way round.
        for (std::size_t row = 0; row < perfora::kMazatrolTypeCount; ++row) {
            const std::string text = perfora::mazatrol_description_text(block, row);
            if (text.find_first_of("\r\n") != std::string::npos) return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string shown = escaped(bytes);
    const std::string path = perfora::fuzz::scratch().file("program.maz");
    perfora::fuzz::write_bytes(path, bytes);

    for (std::size_t start = 0; start < size; start += perfora::kMazatrolBlockSize)
        check_fields(bytes.substr(start, perfora::kMazatrolBlockSize), shown);
    // A prefix of 0 to 6 bytes adds blocks that end inside the first fields, and the empty block,
    // which the loop above does not produce: 20 bytes give a prefix of 6, 21 give none.
    check_fields(bytes.substr(0, size % 7), shown);

    const std::string description = perfora::describe_mazatrol_file(path);
    const bool mazatrol = !bytes.empty() && bytes.front() == perfora::kStx;
    check(description.empty() == !mazatrol, "only a file that starts with STX is described",
          shown);

    if (mazatrol) {
        check(description.starts_with(kHeader), "a description starts with the control", shown);
        const std::vector<std::string> lines = split_crlf(description);
        // The header check above guarantees a second line that begins with "Control: ", so both
        // the index and the cut are in range.
        const std::string control = lines[1].substr(std::string_view("Control: ").size());
        bool known = control == "Unknown";
        for (const auto& row : perfora::kMazatrolTypes)
            known = known || row.name == control;
        check(known, "the control is one of the table's", description);
        if (!perfora::find_control_type(bytes))
            check(lines.size() == 2, "an unknown control ends the description", description);

        if (has_multiline_description(bytes)) return 0;
        std::size_t programs = 0;
        // The first two lines are the dashes and the control. Lines with none of the three forms
        // below are passed over.
        for (std::size_t i = 2; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            if (line == "Parameters") {
                check(i == 2 && i + 1 == lines.size(), "a parameter file lists no programs",
                      description);
            } else if (line.starts_with("Work No: ")) {
                ++programs;
                check(is_decimal(line.substr(9)), "a work number is decimal", description);
            } else if (line.starts_with("Blocks: ")) {
                check(is_decimal(line.substr(8)), "a block count is decimal", description);
            }
        }
        // The first unit names the control; every program needs a unit of its own after it.
        const std::size_t units = (size + perfora::kMazatrolBlockSize - 1) / perfora::kMazatrolBlockSize;
        check(programs < units || programs == 0, "one program per unit at most", description);
    }

    return 0;
}
