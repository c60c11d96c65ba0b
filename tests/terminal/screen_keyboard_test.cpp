/*
 * Checks the on-screen keyboard as plain values and pure calls, with no window open. The tests
 * follow a key press through its stages: the layout tables and their scaling, the place of the
 * keyboard on the screen, the choice of action for a key and target, and the edit or keystroke
 * that comes of it. The last test works out how far a settings page must scroll to keep its field
 * in view. The tests share no state and can run in any order. Most are tables of cases whose trace
 * names the row that failed.
 */
#include "terminal/screen_keyboard.h"

#include <gtest/gtest.h>

#include <set>

namespace perfora {
namespace {

// The expected place and look of one key, in the layout's own unscaled units. The code is what the
// key is looked up by; the rest is compared with what the table holds.
struct KeyCase {
    int code;
    std::string_view label;
    int x, y, width, height, font_size;
};

// Compares just the keys listed, so a layout may hold more than its test names. The key count and
// the duplicate check in other tests cover the rest.
void expect_keys(const KeyLayoutDefinition& layout, std::initializer_list<KeyCase> cases) {
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.code);
        const KeyDefinition* k = find_key(layout, c.code);
        // A missing key leaves this helper at once, before the null pointer is used. The cases
        // after it go unchecked, but the calling test carries on.
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->label, c.label);
        // The extra parentheses are needed: the macro would take the commas inside the braces as
        // separators between its own arguments.
        EXPECT_EQ((KeyRect{k->x, k->y, k->width, k->height}),
                  (KeyRect{c.x, c.y, c.width, c.height}));
        EXPECT_EQ(k->font_size, c.font_size);
    }
}

TEST(ScreenKeyboardLayouts, lettersLayoutKeysSitWhereTheyAreDrawn) {
    const KeyLayoutDefinition& letters = letters_layout();
    EXPECT_EQ(letters.name, "KeyboardLayout");
    EXPECT_EQ(letters.width, 815);
    EXPECT_EQ(letters.height, 213);
    // The shift key, 520, has an empty label because it shows an arrow, which is turned to tell
    // the state of shift.
    expect_keys(letters, {
                             {'Q', "Q", 14, 10, 57, 55, 16},
                             {'P', "P", 626, 10, 57, 55, 16},
                             {8, "<bs", 694, 10, 107, 55, 16},
                             {'A', "A", 14, 74, 57, 55, 16},
                             {'.', ".", 626, 74, 55, 55, 16},
                             {13, "Return", 694, 74, 107, 55, 16},
                             {400, "&123", 12, 138, 59, 55, 16},
                             {'M', "M", 490, 138, 57, 55, 16},
                             {510, "\u2190", 558, 138, 57, 55, 16},
                             {' ', "space", 626, 138, 57, 55, 16},
                             {515, "\u2192", 694, 138, 57, 55, 16},
                             {520, "", 764, 146, 40, 40, 16},
                         });
    // The eight besides the letters are backspace, the full stop, Return, &123, the two arrows,
    // space and shift. A new key must be counted here too.
    EXPECT_EQ(letters.keys.size(), 26u + 8u);
    // Each layout offers just the way to the other one, and "done" sits on the numbers alone. A
    // lookup for a key that a layout lacks gives null, not a default key.
    EXPECT_EQ(find_key(letters, kKeyDone), nullptr);
    EXPECT_EQ(find_key(letters, kKeyToLetters), nullptr);
}

TEST(ScreenKeyboardLayouts, numbersLayoutKeysSitWhereTheyAreDrawn) {
    const KeyLayoutDefinition& numbers = numbers_layout();
    EXPECT_EQ(numbers.name, "NumbersLayout");
    EXPECT_EQ(numbers.width, 765);
    EXPECT_EQ(numbers.height, 213);
    // These keys do not keep to one even grid: backspace starts at y 8 while its row starts at 10,
    // Ret is 59 by 65, and space is 53 high. Rounding them to their neighbours' sizes fails here.
    expect_keys(numbers, {
                             {'+', "+", 14, 10, 57, 55, 16},
                             {'<', "<", 354, 10, 57, 55, 20},
                             {'3', "3", 558, 10, 57, 55, 16},
                             {8, "<bs", 694, 8, 57, 55, 16},
                             {'\\', "\\", 14, 74, 57, 55, 16},
                             {'>', ">", 354, 74, 57, 55, 20},
                             {'.', ".", 626, 74, 55, 55, 16},
                             {13, "Ret", 694, 72, 59, 65, 16},
                             {500, "&abc", 12, 138, 61, 55, 16},
                             {510, "\u2190", 220, 138, 57, 55, 16},
                             {' ', "space", 286, 138, 57, 53, 16},
                             {515, "\u2192", 354, 138, 57, 55, 16},
                             {'7', "7", 424, 138, 55, 55, 16},
                             {'8', "8", 491, 138, 57, 55, 16},
                             {'0', "0", 626, 138, 57, 55, 16},
                             {300, "done", 697, 146, 55, 55, 16},
                         });
    EXPECT_EQ(find_key(numbers, kKeyShift), nullptr);
    EXPECT_EQ(find_key(numbers, 'A'), nullptr);
}

TEST(ScreenKeyboardLayouts, everyCharacterKeySendsItsOwnCharacter) {
    // The signs are where a slip in a hand-written table hides.
    const std::string_view signs = "$%()*+-./<=>[\\]";
    // The layouts are told apart by address further down, so each function must hand out the same
    // object on every call. Returning a fresh copy would break those comparisons.
    for (const KeyLayoutDefinition* layout : {&letters_layout(), &numbers_layout()}) {
        SCOPED_TRACE(layout->name);
        std::set<int> codes;
        for (const KeyDefinition& k : layout->keys) {
            SCOPED_TRACE(k.label);
            // The counts below are taken from a set, which holds a code once at most, so a key
            // entered twice shows up here and nowhere else in this test.
            EXPECT_TRUE(codes.insert(k.code).second) << "code twice: " << k.code;
            // Labels of one byte must match their code. Words such as "space", the empty shift
            // label and the arrows, which take several bytes in UTF-8, are passed over.
            if (k.label.size() == 1) EXPECT_EQ(k.code, k.label[0]);
            EXPECT_GE(k.x, 0);
            EXPECT_LE(k.x + k.width, layout->width);
            EXPECT_LE(k.y + k.height, layout->height);
        }
        // Checked in both directions: each digit must be on the numbers layout and must be absent
        // from the letters layout. The letters and signs below are held to the same rule.
        for (int digit = '0'; digit <= '9'; ++digit)
            EXPECT_EQ(codes.count(digit), layout == &numbers_layout() ? 1u : 0u);
        for (int letter = 'A'; letter <= 'Z'; ++letter)
            EXPECT_EQ(codes.count(letter), layout == &letters_layout() ? 1u : 0u);
        // The full stop is the one sign on both layouts. The condition reads as (numbers layout or
        // full stop) ? 1 : 0, since || binds tighter than ?:.
        for (char sign : signs)
            EXPECT_EQ(codes.count(sign), layout == &numbers_layout() || sign == '.' ? 1u : 0u);
    }
    EXPECT_EQ(find_key(numbers_layout(), '$')->code, 36);
    EXPECT_EQ(find_key(numbers_layout(), '[')->code, 91);
    EXPECT_EQ(find_key(numbers_layout(), '=')->code, 61);
    EXPECT_EQ(keyboard_layout(kKeyboardLetters), &letters_layout());
    EXPECT_EQ(keyboard_layout(kKeyboardNumbers), &numbers_layout());
    EXPECT_EQ(keyboard_layout(kKeyboardHidden), nullptr);
    // An identifier that belongs to no layout gives null just as the hidden state does, so callers
    // have to test the result before using it.
    EXPECT_EQ(keyboard_layout(1), nullptr);
}

TEST(ScreenKeyboardLayouts, shiftRelabelsOnlyTheLettersAndTurnsItsArrow) {
    const KeyLayoutDefinition& letters = letters_layout();
    EXPECT_EQ(key_label(*find_key(letters, 'Q'), true), "Q");
    EXPECT_EQ(key_label(*find_key(letters, 'Q'), false), "q");
    EXPECT_EQ(key_label(*find_key(letters, 'Z'), false), "z");
    // Return keeps its capital with shift off, because the choice goes by the key being a letter
    // key and not by the letters in its label.
    EXPECT_EQ(key_label(*find_key(letters, kKeyReturn), false), "Return");
    EXPECT_EQ(key_label(*find_key(letters, '.'), false), ".");
    EXPECT_EQ(shift_arrow_rotation(true), 90);
    EXPECT_EQ(shift_arrow_rotation(false), -90);
}

TEST(ScreenKeyboardLayouts, keysScaleWithTheLayout) {
    const KeyLayoutDefinition& letters = letters_layout();
    const KeyDefinition& q = *find_key(letters, 'Q');
    EXPECT_EQ(scaled_key_rect(q, letters, 815, 213), (KeyRect{14, 10, 57, 55}));
    // 1630 by 426 is twice the design size of 815 by 213, so each edge and the font double
    // exactly, with no rounding to hide a mistake.
    EXPECT_EQ(scaled_key_rect(q, letters, 1630, 426), (KeyRect{28, 20, 114, 110}));
    EXPECT_DOUBLE_EQ(scaled_font_size(q, letters, 1630, 426), 32.0);
    // Stretched wider than tall, the font follows the height.
    EXPECT_DOUBLE_EQ(scaled_font_size(q, letters, 1630, 213), 16.0);

    // The numbers layout stretched to the letters' 815 x 212: each edge is scaled and rounded
    // on its own, so a key's size may differ by a pixel from its neighbour's.
    const KeyLayoutDefinition& numbers = numbers_layout();
    // Return runs from y 72 to 137. Scaled by 212/213 these are 71.66 and 136.36, rounded to 72
    // and 136, so the height is 64. Scaling the height of 65 by itself would give 64.69 and round
    // to 65.
    EXPECT_EQ(scaled_key_rect(*find_key(numbers, kKeyReturn), numbers, 815, 212),
              (KeyRect{739, 72, 63, 64}));
    EXPECT_EQ(scaled_key_rect(*find_key(numbers, kKeyDone), numbers, 815, 212),
              (KeyRect{743, 145, 58, 55}));
    // Unlike the edges, the font size is not rounded: 20 * 212 / 213 is about 19.91. The tolerance
    // allows for floating-point error alone.
    EXPECT_NEAR(scaled_font_size(*find_key(numbers, '<'), numbers, 815, 212), 20 * 212 / 213.0,
                1e-9);
}

TEST(ScreenKeyboardTargets, unlistedCodesStandForTheFilterField) {
    for (int listed : {1, 2, 3, 4, 5, 6, 7, 256, 257, 258, 270, 271}) {
        EXPECT_EQ(keyboard_target(listed), listed);
    }
    // 8, 255 and 259 lie right beside listed codes, so a range check that is off by one is caught
    // here.
    for (int unlisted : {0, -1, 8, 255, 259, 1000}) {
        EXPECT_EQ(keyboard_target(unlisted), kTargetFilterEdit);
    }
}

TEST(ScreenKeyboardGeometry, taskBarAllowanceFollowsWhereTheBarIs) {
    // The third and fourth numbers of a screen are what the bar leaves free. The allowance is the
    // difference on whichever side is shortened: 1080 - 1040 = 40 for a bar at the bottom, 1920 -
    // 1860 = 60 for one at the side.
    const struct {
        const char* where;
        KeyboardScreen screen;
        int allowance;
    } cases[] = {
        {"bottom of a landscape screen", {1920, 1080, 1920, 1040, 1}, 40},
        {"side of a landscape screen", {1920, 1080, 1860, 1080, 1}, 60},
        {"bottom of a portrait screen", {1080, 1920, 1080, 1880, 1}, 40},
        {"side of a portrait screen", {1080, 1920, 1020, 1920, 1}, 60},
        {"no bar", {1280, 800, 1280, 800, 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(taskbar_allowance(c.screen), c.allowance);
    }
}

TEST(ScreenKeyboardGeometry, designWidthWhenTheScreenHasRoomElseTheScreenWidth) {
    // The width is 815 when the screen, in units, is at least 5 wider than the present width;
    // otherwise it is the screen's own width. The height is the width divided by the aspect ratio,
    // cut to a whole number: 800 / 3.826 = 209.08 gives 209. The top is the screen height less the
    // keyboard and the bar, with the keyboard in device pixels: at scale 2, 2160 - 424 - 80 =
    // 1656.
    const struct {
        const char* name;
        KeyboardScreen screen;
        // The result depends on the width shown before. The same screen of 869 gives 869 after a
        // width of 865, with 4 to spare, but 815 after a width of 815, with 54 to spare.
        int present_width;
        KeyboardGeometry expected;
    } cases[] = {
        // 815 / (815/213 in single precision) is 212.99999..., so 212 high.
        {"full HD with a 40 bar",
         {1920, 1080, 1920, 1040, 1},
         865,
         {552, 1080 - 212 - 40, 815, 212}},
        {"full HD, already placed", {1920, 1080, 1920, 1040, 1}, 815, {552, 828, 815, 212}},
        {"bar at the side still lifts it", {1920, 1080, 1860, 1080, 1}, 865, {552, 808, 815, 212}},
        {"odd width centres by truncation", {1921, 1080, 1921, 1080, 1}, 865, {553, 868, 815, 212}},
        {"800 wide", {800, 600, 800, 560, 1}, 865, {0, 600 - 209 - 40, 800, 209}},
        {"800 wide, shown before", {800, 600, 800, 560, 1}, 800, {0, 351, 800, 209}},
        // Exactly 5 pixels to spare is room enough.
        {"just room", {870, 600, 870, 600, 1}, 865, {27, 388, 815, 212}},
        {"one pixel short", {869, 600, 869, 600, 1}, 865, {0, 373, 869, 227}},
        {"narrow, was narrower", {869, 600, 869, 600, 1}, 815, {27, 388, 815, 212}},
        // Device pixels at scale 2: the window keeps its units, its place doubles.
        {"4K at 200 %", {3840, 2160, 3840, 2080, 2}, 865, {1105, 2160 - 424 - 80, 815, 212}},
        {"1600 at 200 %", {1600, 1200, 1600, 1200, 2}, 865, {0, 1200 - 418, 800, 209}},
        {"unknown scale counts as 1", {1920, 1080, 1920, 1040, 0}, 865, {552, 828, 815, 212}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyboardGeometry g = keyboard_geometry(c.screen, c.present_width);
        EXPECT_EQ(g.left, c.expected.left);
        EXPECT_EQ(g.top, c.expected.top);
        EXPECT_EQ(g.width, c.expected.width);
        EXPECT_EQ(g.height, c.expected.height);
    }
    EXPECT_EQ(keyboard_design_width(), 815);
    EXPECT_FLOAT_EQ(keyboard_aspect_ratio(), 815.0f / 213.0f);
}

TEST(ScreenKeyboardKeys, whatEachKeyDoes) {
    // Switching layouts, "done" and shift are decided by the key, whatever the target. Return
    // depends on the target: it closes the keyboard at 2 but goes on to the editor at 256.
    // Backspace and characters go to the editor at 256 and otherwise to the field.
    const struct {
        int code, target;
        KeyAction action;
    } cases[] = {
        {400, 1, KeyAction::kShowNumbers},   {400, 256, KeyAction::kShowNumbers},
        {500, 258, KeyAction::kShowLetters}, {300, 1, KeyAction::kDone},
        {300, 256, KeyAction::kDone},        {520, 256, KeyAction::kShift},
        {13, 2, KeyAction::kClose},          {13, 256, KeyAction::kToEditor},
        {8, 256, KeyAction::kToEditor},      {'Q', 256, KeyAction::kToEditor},
        {8, 257, KeyAction::kToField},       {510, 7, KeyAction::kToField},
        {'Q', 1, KeyAction::kToField},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.code << " to " << c.target);
        EXPECT_EQ(key_action(c.code, c.target), c.action);
    }
}

TEST(ScreenKeyboardKeys, editorKeystrokes) {
    EXPECT_EQ(editor_keystroke(kKeyLeft).key, EditorKey::kLeft);
    EXPECT_EQ(editor_keystroke(kKeyRight).key, EditorKey::kRight);
    EXPECT_EQ(editor_keystroke(kKeyBackspace).key, EditorKey::kBackspace);
    EXPECT_EQ(editor_keystroke(kKeyReturn).key, EditorKey::kReturn);
    for (int code : {'Q', 'Z', '0', ' ', '\\', '['}) {
        const EditorKeystroke k = editor_keystroke(code);
        EXPECT_EQ(k.key, EditorKey::kCharacter);
        EXPECT_EQ(k.text, std::string(1, static_cast<char>(code)));
    }
    // The code is taken as a Unicode code point and sent as UTF-8, so 0xC4 becomes the two bytes
    // C3 84 and not one raw byte.
    EXPECT_EQ(editor_keystroke(0xC4).text, "\xC3\x84");
    EXPECT_EQ(editor_keystroke(-1).key, EditorKey::kNone);
    // 0xD800 is half of a surrogate pair and has no valid UTF-8 form, so it gives no keystroke, as
    // a negative code does.
    EXPECT_EQ(editor_keystroke(0xD800).key, EditorKey::kNone);
}

TEST(ScreenKeyboardFields, keysEditTheTextAtTheCaret) {
    const struct {
        const char* name;
        const char* text;
        // The caret counts characters, not bytes: in "ÄX" position 1 lies after the two bytes of
        // "Ä".
        int caret, code;
        bool upper_case;
        // Says what really happens to the text, not which key was pressed. Backspace at position 0
        // is reported as a caret move, so nothing is deleted on its account.
        FieldEditKind kind;
        const char* after;
        int caret_after;
    } cases[] = {
        {"letter in capitals", "G0", 1, 'Q', true, FieldEditKind::kInsert, "GQ0", 2},
        {"shift off gives a small letter", "G0", 2, 'Q', false, FieldEditKind::kInsert, "G0q", 3},
        {"shift off leaves digits", "", 0, '7', false, FieldEditKind::kInsert, "7", 1},
        {"shift off leaves signs", "", 0, '[', false, FieldEditKind::kInsert, "[", 1},
        {"space", "AB", 1, ' ', true, FieldEditKind::kInsert, "A B", 2},
        {"at the start", "AB", 0, '.', true, FieldEditKind::kInsert, ".AB", 1},
        {"caret past the end clamps", "AB", 9, 'C', true, FieldEditKind::kInsert, "ABC", 3},
        {"backspace", "ABC", 2, 8, true, FieldEditKind::kDeleteBefore, "AC", 1},
        {"backspace at the end", "ABC", 3, 8, true, FieldEditKind::kDeleteBefore, "AB", 2},
        {"backspace at 0 changes nothing", "ABC", 0, 8, true, FieldEditKind::kMoveCaret, "ABC", 0},
        {"backspace in an empty field", "", 0, 8, true, FieldEditKind::kMoveCaret, "", 0},
        {"left", "ABC", 2, 510, true, FieldEditKind::kMoveCaret, "ABC", 1},
        {"left at 0 stays", "ABC", 0, 510, true, FieldEditKind::kMoveCaret, "ABC", 0},
        {"right", "ABC", 2, 515, true, FieldEditKind::kMoveCaret, "ABC", 3},
        {"right at the end stays", "ABC", 3, 515, true, FieldEditKind::kMoveCaret, "ABC", 3},
        // "Ä" is two bytes but one character.
        {"insert after a two-byte character", "\xC3\x84X", 1, 'B', true, FieldEditKind::kInsert,
         "\xC3\x84"
         "BX",
         2},
        {"backspace removes the whole character", "A\xC3\x84X", 2, 8, true,
         FieldEditKind::kDeleteBefore, "AX", 1},
        {"right over a three-byte character", "\xE2\x82\xAC", 0, 515, true,
         FieldEditKind::kMoveCaret, "\xE2\x82\xAC", 1},
        {"an invalid byte counts as one", "A\xFFZ", 2, 8, true, FieldEditKind::kDeleteBefore, "AZ",
         1},
        {"a code that is no character", "AB", 1, -5, true, FieldEditKind::kNone, "AB", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FieldEdit edit = deliver_to_field(c.text, c.caret, c.code, c.upper_case);
        EXPECT_EQ(edit.kind, c.kind);
        EXPECT_EQ(edit.text, c.after);
        EXPECT_EQ(edit.caret, c.caret_after);
    }
    // What the field is told to do, for the window to do it the way typing does.
    const FieldEdit q = deliver_to_field("G0", 1, 'Q', false);
    EXPECT_EQ(q.at, 1);
    EXPECT_EQ(q.character, "q");
    // The caret of 7 is first clamped to the length, 3. The position reported for a delete is the
    // caret before the edit, so the character removed is the one in front of it.
    const FieldEdit bs = deliver_to_field("ABC", 7, 8, true);
    EXPECT_EQ(bs.at, 3);
    // Four characters of one, two, three and four bytes, ten bytes in all.
    EXPECT_EQ(character_count("A\xC3\x84\xE2\x82\xAC\xF0\x9F\x98\x80"), 4);
}

TEST(ScreenKeyboardSettings, aFieldTheKeyboardWouldCoverScrollsUp) {
    const int header = 115;
    const int field = 30;
    const int keyboard = 212;
    const int window = 800;
    // The 60 is twice the field height. When the room is less than the keyboard's 212, the new
    // scroll is the old one plus the shortfall plus 60, which leaves 60 to spare: at y 414,
    // scrolling by 61 raises the room from 211 to 272. With enough room the scroll stays as it was
    // and is not wound back.
    const struct {
        int field_y, scroll, expected;
    } cases[] = {
        // room = 800 - (y - v + 115) - 60
        {100, 0, 0},      // room 525: in sight
        {413, 0, 0},      // room exactly 212
        {414, 0, 61},     // room 211: 60 + 1
        {600, 0, 247},    // room 25: 60 + 187
        {600, 200, 200},  // already scrolled: room 225
        {700, 200, 347},  // room 125: 200 + 60 + 87
        {900, 100, 547},  // below the window: room -175, 100 + 60 + 387
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "y " << c.field_y << " scroll " << c.scroll);
        // The arguments are all plain integers, so two of them swapped would still compile. The
        // differing values used here make such a slip show in the results.
        EXPECT_EQ(
            settings_scroll_for_keyboard(c.field_y, c.scroll, header, field, keyboard, window),
            c.expected);
    }
}

}  // namespace
}  // namespace perfora
