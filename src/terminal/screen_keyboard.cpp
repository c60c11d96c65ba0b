/*
 * Answers a keyboard window's questions by calculation over two constant key tables. It keeps no
 * state: caret, Shift, target and scroll come in as arguments and the new values go back as
 * results. A pressed key goes first to key_action, which settles whether the code changes the
 * keyboard, closes it or types; a typing code then goes on to editor_keystroke or
 * deliver_to_field. Drawing uses the same tables through scaled_key_rect and scaled_font_size,
 * while keyboard_geometry takes the window's proportions from the letters layout alone.
 */
#include "terminal/screen_keyboard.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace perfora {

namespace {

// The grid behind both layouts, in design units: keys stand 68 apart across (57 and a gap of 11)
// and rows 64 apart (55 and a gap of 9). Some keys give their own place or size instead.
constexpr int kKeyWidth = 57;
constexpr int kKeyHeight = 55;
constexpr int kFont = 16;
constexpr int kSignFont = 20;  // "<" and ">" are thin; they get a larger face
constexpr int kRow1 = 10;
constexpr int kRow2 = 74;
constexpr int kRow3 = 138;

constexpr KeyDefinition key(std::string_view label, int x, int y, int code, int width = kKeyWidth,
                            int height = kKeyHeight, int font = kFont) {
    return {label, x, y, width, height, code, font};
}

constexpr std::string_view kLeftArrow = "\u2190";
constexpr std::string_view kRightArrow = "\u2192";

// Letters carry their capital's code whatever the Shift state; key_label and deliver_to_field make
// them small when needed.
constexpr std::array kLetterKeys = {
    key("Q", 14, kRow1, 'Q'),
    key("W", 82, kRow1, 'W'),
    key("E", 150, kRow1, 'E'),
    key("R", 218, kRow1, 'R'),
    key("T", 286, kRow1, 'T'),
    key("Y", 354, kRow1, 'Y'),
    key("U", 422, kRow1, 'U'),
    key("I", 490, kRow1, 'I'),
    key("O", 558, kRow1, 'O'),
    key("P", 626, kRow1, 'P'),
    key("<bs", 694, kRow1, kKeyBackspace, 107),

    key("A", 14, kRow2, 'A'),
    key("S", 82, kRow2, 'S'),
    key("D", 150, kRow2, 'D'),
    key("F", 218, kRow2, 'F'),
    key("G", 286, kRow2, 'G'),
    key("H", 354, kRow2, 'H'),
    key("J", 422, kRow2, 'J'),
    key("K", 490, kRow2, 'K'),
    key("L", 558, kRow2, 'L'),
    key(".", 626, kRow2, '.', 55),
    key("Return", 694, kRow2, kKeyReturn, 107),

    key("&123", 12, kRow3, kKeyToNumbers, 59),
    key("Z", 82, kRow3, 'Z'),
    key("X", 150, kRow3, 'X'),
    key("C", 218, kRow3, 'C'),
    key("V", 286, kRow3, 'V'),
    key("B", 354, kRow3, 'B'),
    key("N", 422, kRow3, 'N'),
    key("M", 490, kRow3, 'M'),
    key(kLeftArrow, 558, kRow3, kKeyLeft),
    key("space", 626, kRow3, ' '),
    key(kRightArrow, 694, kRow3, kKeyRight),
    key("", 764, 146, kKeyShift, 40, 40),
};

// Codes are unique within each table, which find_key relies on, as it stops at the first match.
// Shift is found only among the letters and "done" only here.
constexpr std::array kNumberKeys = {
    key("+", 14, kRow1, '+'),
    key("-", 82, kRow1, '-'),
    key("*", 150, kRow1, '*'),
    key("=", 218, kRow1, '='),
    key("/", 286, kRow1, '/'),
    key("<", 354, kRow1, '<', kKeyWidth, kKeyHeight, kSignFont),
    key("1", 422, kRow1, '1'),
    key("2", 490, kRow1, '2'),
    key("3", 558, kRow1, '3'),
    key("<bs", 694, 8, kKeyBackspace),

    key("\\", 14, kRow2, '\\'),
    key("(", 82, kRow2, '('),
    key(")", 150, kRow2, ')'),
    key("%", 218, kRow2, '%'),
    key("$", 286, kRow2, '$'),
    key(">", 354, kRow2, '>', kKeyWidth, kKeyHeight, kSignFont),
    key("4", 422, kRow2, '4'),
    key("5", 490, kRow2, '5'),
    key("6", 558, kRow2, '6'),
    key(".", 626, kRow2, '.', 55),
    key("Ret", 694, 72, kKeyReturn, 59, 65),

    key("&abc", 12, kRow3, kKeyToLetters, 61),
    key("[", 82, kRow3, '['),
    key("]", 150, kRow3, ']'),
    key(kLeftArrow, 220, kRow3, kKeyLeft),
    key("space", 286, kRow3, ' ', kKeyWidth, 53),
    key(kRightArrow, 354, kRow3, kKeyRight),
    key("7", 424, kRow3, '7', 55),
    key("8", 491, kRow3, '8'),
    key("9", 558, kRow3, '9'),
    key("0", 626, kRow3, '0'),
    key("done", 697, 146, kKeyDone, 55, 55),
};

// The keys are a view of the arrays above, which last as long as the program, so the pointers and
// references handed out below stay good.
const KeyLayoutDefinition kLettersLayout{"KeyboardLayout", 815, 213, kLetterKeys};
const KeyLayoutDefinition kNumbersLayout{"NumbersLayout", 765, 213, kNumberKeys};

// Where each character of a UTF-8 text starts, then the text's end. A byte that starts no valid
// sequence counts as a character of its own, so a field holding odd bytes still edits one at
// a time.
std::vector<std::size_t> character_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    std::size_t i = 0;
    while (i < text.size()) {
        starts.push_back(i);
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        // The lead byte gives the length. C0, C1 and F5 upward start nothing valid, and 80 to BF
        // only continue a character, so those stay at length 1.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
        }
        // A sequence cut off by the end of the text falls back to one byte, which also keeps
        // text[i + k] below inside the text.
        if (i + length > text.size()) length = 1;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                length = 1;
                break;
            }
        }
        i += length;
    }
    // With the end as last entry, the size less one is the character count, and a caret after the
    // last character has an offset too. "aé" gives 0, 1, 3; an empty text gives 0 alone.
    starts.push_back(text.size());
    return starts;
}

// The character of a key code in UTF-8; empty for a code that is no character.
std::string utf8_of(int code) {
    std::string out;
    // D800 to DFFF are UTF-16's surrogates, which UTF-8 may not encode.
    if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return out;
    const auto c = static_cast<unsigned>(code);
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // Three bytes take 4, 6 and 6 bits of the code: 0x2190, the left arrow, becomes E2 86 90.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

int scale_edge(int edge, int design, int real) {
    return static_cast<int>(std::lround(static_cast<double>(edge) * real / design));
}

}  // namespace

int keyboard_target(int target) {
    // The codes have gaps, so each is listed. A new target has to be added here, or it is turned
    // into the filter field.
    switch (target) {
        case kTargetFilterEdit:
        case kTargetAfterString:
        case kTargetPunchWait:
        case kTargetDefaultExtensionEdit:
        case kTargetDefaultReadDirectory:
        case kTargetShortcutDescriptionEdit:
        case kTargetComPortCombobox:
        case kTargetEditor:
        case kTargetNewMachineName:
        case kTargetSaveFilenameEdit:
        case kTargetGoToLineEdit:
        case kTargetFindEdit:
        case kTargetGuideServerEdit:
        case kTargetGuideFolderEdit:
        case kTargetGuideNameEdit:
        case kTargetPresetNameEdit:
            return target;
        default:
            return kTargetFilterEdit;
    }
}

const KeyLayoutDefinition& letters_layout() {
    return kLettersLayout;
}

const KeyLayoutDefinition& numbers_layout() {
    return kNumbersLayout;
}

const KeyLayoutDefinition* keyboard_layout(int mode) {
    if (mode == kKeyboardLetters) return &kLettersLayout;
    if (mode == kKeyboardNumbers) return &kNumbersLayout;
    return nullptr;
}

const KeyDefinition* find_key(const KeyLayoutDefinition& layout, int code) {
    for (const KeyDefinition& k : layout.keys) {
        if (k.code == code) return &k;
    }
    return nullptr;
}

int keyboard_design_width() {
    return kLettersLayout.width;
}

float keyboard_aspect_ratio() {
    return static_cast<float>(kLettersLayout.width) / static_cast<float>(kLettersLayout.height);
}

// Capitals only: 'a' (97) is no letter code here.
bool is_letter_code(int code) {
    return code >= 'A' && code <= 'Z';
}

std::string key_label(const KeyDefinition& key, bool upper_case) {
    std::string label(key.label);
    if (!upper_case && is_letter_code(key.code)) label = std::string(1, char(key.code - 'A' + 'a'));
    return label;
}

int shift_arrow_rotation(bool upper_case) {
    return upper_case ? 90 : -90;
}

KeyRect scaled_key_rect(const KeyDefinition& key, const KeyLayoutDefinition& layout, int width,
                        int height) {
    // Both edges are rounded and the size is their difference; rounding the width by itself could
    // open or overlap a seam between neighbours. Q in a letters layout 1000 wide: 14 goes to 17
    // and 71 to 87, so it is 70 wide.
    const int left = scale_edge(key.x, layout.width, width);
    const int top = scale_edge(key.y, layout.height, height);
    const int right = scale_edge(key.x + key.width, layout.width, width);
    const int bottom = scale_edge(key.y + key.height, layout.height, height);
    return {left, top, right - left, bottom - top};
}

double scaled_font_size(const KeyDefinition& key, const KeyLayoutDefinition& layout, int width,
                        int height) {
    // At 1630 by 213 the letters layout has factors 2 and 1, so a 16 point label stays at 16.
    const double factor = std::min(static_cast<double>(width) / layout.width,
                                   static_cast<double>(height) / layout.height);
    return key.font_size * factor;
}

int taskbar_allowance(const KeyboardScreen& screen) {
    const int screen_long = std::max(screen.width, screen.height);
    const int work_long = std::max(screen.work_width, screen.work_height);
    // Long side is compared with long side, so a portrait screen works too. 1920 x 1080 with a
    // work area of 1920 x 1040 has equal long sides and gives 40 from the short ones; 1080 x 1920
    // with 1080 x 1880 gives 40 here.
    if (screen_long != work_long) return screen_long - work_long;
    return std::min(screen.width, screen.height) - std::min(screen.work_width, screen.work_height);
}

KeyboardGeometry keyboard_geometry(const KeyboardScreen& screen, int present_window_width) {
    // A scale the platform did not report (0, negative or not a number) counts as 1.
    const double s = screen.scale > 0 ? screen.scale : 1.0;
    const int allowance = taskbar_allowance(screen);
    // The aspect ratio is a single-precision value divided in double precision: 815 wide
    // gives 212.99999..., so the keyboard is 212 high, one pixel short of its layout.
    const double aspect = keyboard_aspect_ratio();
    KeyboardGeometry g{};
    // The window's width is in window units and the screen's in device pixels, hence the scale. On
    // a screen 1920 wide at scale 1, a window of 865 fits and the width is 815. At 1280 and scale
    // 2 it would need 1730, so the width becomes 1280 / 2 = 640.
    if (screen.width - 5 >= present_window_width * s) {
        g.width = keyboard_design_width();
    } else {
        g.width = static_cast<int>(screen.width / s);
    }
    g.height = static_cast<int>(g.width / aspect);
    // The size goes back to device pixels before it is taken from the screen's: 815 x 212 on 1920
    // x 1080 at scale 1 with a 40 pixel bar lands at 552, 828.
    g.left = static_cast<int>(screen.width / 2.0 - g.width * s / 2.0);
    g.top = static_cast<int>(screen.height - g.height * s - allowance);
    return g;
}

KeyAction key_action(int code, int target) {
    switch (code) {
        case kKeyToNumbers:
            return KeyAction::kShowNumbers;
        case kKeyToLetters:
            return KeyAction::kShowLetters;
        case kKeyDone:
            return KeyAction::kDone;
        case kKeyShift:
            return KeyAction::kShift;
        default:
            break;
    }
    // Tested before Return, so that Return reaches the editor as a keystroke; the other way round
    // it would close the keyboard there too.
    if (target == kTargetEditor) return KeyAction::kToEditor;
    if (code == kKeyReturn) return KeyAction::kClose;
    return KeyAction::kToField;
}

EditorKeystroke editor_keystroke(int code) {
    switch (code) {
        case kKeyLeft:
            return {EditorKey::kLeft, {}};
        case kKeyRight:
            return {EditorKey::kRight, {}};
        case kKeyBackspace:
            return {EditorKey::kBackspace, {}};
        case kKeyReturn:
            return {EditorKey::kReturn, {}};
        default:
            break;
    }
    std::string text = utf8_of(code);
    if (text.empty()) return {EditorKey::kNone, {}};
    return {EditorKey::kCharacter, std::move(text)};
}

// Call it only for codes key_action answers with kToField. Return and the layout, done and Shift
// codes are not singled out here and would be inserted as the characters of those numbers.
FieldEdit deliver_to_field(const std::string& text, int caret, int code, bool upper_case) {
    const std::vector<std::size_t> starts = character_starts(text);
    const int count = static_cast<int>(starts.size()) - 1;
    const int at = std::clamp(caret, 0, count);
    // Starts as a caret move that changes nothing, which is what Backspace at the start of the
    // text returns.
    FieldEdit edit{FieldEditKind::kMoveCaret, at, {}, text, at};

    if (code == kKeyBackspace) {
        if (at == 0) return edit;
        edit.kind = FieldEditKind::kDeleteBefore;
        // Removes the whole character, however many bytes it has: in "aé" with the caret at 2 it
        // erases two bytes from offset 1 and leaves the caret at 1.
        edit.text.erase(starts[at - 1], starts[at] - starts[at - 1]);
        edit.caret = at - 1;
        return edit;
    }
    if (code == kKeyLeft || code == kKeyRight) {
        edit.caret = std::clamp(code == kKeyLeft ? at - 1 : at + 1, 0, count);
        return edit;
    }
    // Q is 81 and becomes 113, 'q'. Digits and signs are the same in either Shift state.
    if (is_letter_code(code) && !upper_case) code += 'a' - 'A';
    edit.character = utf8_of(code);
    if (edit.character.empty()) {
        edit.kind = FieldEditKind::kNone;
        return edit;
    }
    edit.kind = FieldEditKind::kInsert;
    // The offset is in bytes but the caret moves by one character, even when several bytes go in.
    edit.text.insert(starts[at], edit.character);
    edit.caret = at + 1;
    return edit;
}

int settings_scroll_for_keyboard(int field_y, int scroll, int header, int field_height,
                                 int keyboard_height, int window_height) {
    // Room left under the field once it and one more field's height of margin are counted.
    const int room = window_height - (field_y - scroll + header) - 2 * field_height;
    // Field at 500, scroll 0, header 60, field height 30, keyboard 212, window 700: room is 700 -
    // 560 - 60 = 80, too little, so the new offset is 60 + 132 = 192. With that offset room is
    // 272, so asking again changes nothing.
    if (room >= keyboard_height) return scroll;
    return scroll + 2 * field_height + (keyboard_height - room);
}

// Also the caret position after the last character, the highest that deliver_to_field accepts
// without clamping.
int character_count(std::string_view text) {
    return static_cast<int>(character_starts(text).size()) - 1;
}

}  // namespace perfora
