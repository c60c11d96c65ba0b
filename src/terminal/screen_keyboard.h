#pragma once

#include <span>
#include <string>
#include <string_view>

namespace perfora {

// The on-screen keyboard's rules, kept apart from its window: the two key layouts, where the
// keyboard goes on the screen, what a key does and how it edits a text field.

// Key codes. A character key sends its character's code (space 32, digits 48-57, A-Z 65-90,
// the signs their ASCII codes); the others send these.
inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyReturn = 13;
inline constexpr int kKeyDone = 300;
inline constexpr int kKeyToNumbers = 400;  // "&123"
inline constexpr int kKeyToLetters = 500;  // "&abc"
inline constexpr int kKeyLeft = 510;
inline constexpr int kKeyRight = 515;
inline constexpr int kKeyShift = 520;

// What the keyboard shows: its letters, its numbers and signs, or nothing.
inline constexpr int kKeyboardHidden = 0;
inline constexpr int kKeyboardLetters = 2;
inline constexpr int kKeyboardNumbers = 3;

// Where the keys go: one of the main window's text fields, or the NC editor.
inline constexpr int kTargetFilterEdit = 1;
inline constexpr int kTargetAfterString = 2;
inline constexpr int kTargetPunchWait = 3;
inline constexpr int kTargetDefaultExtensionEdit = 4;
inline constexpr int kTargetDefaultReadDirectory = 5;
inline constexpr int kTargetShortcutDescriptionEdit = 6;
inline constexpr int kTargetComPortCombobox = 7;
inline constexpr int kTargetEditor = 256;
inline constexpr int kTargetNewMachineName = 257;
inline constexpr int kTargetSaveFilenameEdit = 258;
// The find bar's line number and text.
inline constexpr int kTargetGoToLineEdit = 270;
inline constexpr int kTargetFindEdit = 271;
// The first start's device server, programs folder and format name; New from Preset's name.
inline constexpr int kTargetGuideServerEdit = 280;
inline constexpr int kTargetGuideFolderEdit = 281;
inline constexpr int kTargetGuideNameEdit = 282;
inline constexpr int kTargetPresetNameEdit = 283;

// A listed target code as it is; any other code stands for the filter field.
int keyboard_target(int target);

// One key of a layout, in the layout's design coordinates.
struct KeyDefinition {
    std::string_view label;  // empty for the Shift key, which shows an arrow
    int x, y, width, height;
    int code;
    int font_size;
};

struct KeyLayoutDefinition {
    std::string_view name;
    int width, height;  // design size; the keys scale with the layout's real size
    std::span<const KeyDefinition> keys;
};

const KeyLayoutDefinition& letters_layout();
const KeyLayoutDefinition& numbers_layout();
// The layout a keyboard mode shows (kKeyboardLetters or kKeyboardNumbers), else nullptr.
const KeyLayoutDefinition* keyboard_layout(int mode);
// The layout's key with that code, else nullptr.
const KeyDefinition* find_key(const KeyLayoutDefinition& layout, int code);

// The window's size before it is first placed, and the letters layout's proportions, which
// the window keeps whatever the screen.
inline constexpr int kKeyboardClientWidth = 865;
inline constexpr int kKeyboardClientHeight = 436;
int keyboard_design_width();
float keyboard_aspect_ratio();

bool is_letter_code(int code);
// A key's label as shown: the letters in small letters while upper case is off.
std::string key_label(const KeyDefinition& key, bool upper_case);
// The Shift key's arrow is turned up while upper case is on and down while it is off.
int shift_arrow_rotation(bool upper_case);

struct KeyRect {
    int x, y, width, height;
    bool operator==(const KeyRect&) const = default;
};
// Where a key sits in a layout of that real size. The edges are scaled and rounded, so keys
// that touch in the design still touch.
KeyRect scaled_key_rect(const KeyDefinition& key, const KeyLayoutDefinition& layout, int width,
                        int height);
// A key's font size in a layout of that real size: it shrinks and grows with the smaller of
// the two scale factors, so a label never outgrows its key.
double scaled_font_size(const KeyDefinition& key, const KeyLayoutDefinition& layout, int width,
                        int height);

// The screen as the keyboard measures it: full size and work area (the screen less its task
// bar) in device pixels, and the scale of device pixels to window units.
struct KeyboardScreen {
    int width, height, work_width, work_height;
    double scale;
};

// How much the task bar takes off the screen's height. A bar along the long edge of a
// landscape screen shortens the long dimension; then that difference counts, else the short
// dimension's.
int taskbar_allowance(const KeyboardScreen& screen);

struct KeyboardGeometry {
    int left, top, width, height;  // position in device pixels, size in window units
    bool operator==(const KeyboardGeometry&) const = default;
};

// The keyboard's window when it is shown: at its design width when the screen has room for
// the window as it is now, else as wide as the screen; always in the letters layout's
// proportions, centred, and standing on the task bar.
KeyboardGeometry keyboard_geometry(const KeyboardScreen& screen, int present_window_width);

// What a key does.
enum class KeyAction {
    kShowLetters,
    kShowNumbers,
    kDone,   // close; with the editor as the target the main window gets its bar back
    kClose,  // Return in a text field: the entry is complete
    kShift,
    kToEditor,
    kToField,
};
KeyAction key_action(int code, int target);

// The keystroke a key becomes in the NC editor.
enum class EditorKey { kLeft, kRight, kBackspace, kReturn, kCharacter, kNone };
struct EditorKeystroke {
    EditorKey key;
    std::string text;  // the character typed (UTF-8), for kCharacter
};
// Letters go in as capitals whatever the Shift state: NC programs are written in capitals.
EditorKeystroke editor_keystroke(int code);

// A key's edit of a text field. The caret counts characters (UTF-8 sequences, an invalid
// byte counting as one) from the start of the text.
enum class FieldEditKind {
    kInsert,        // `character` goes in at `at`
    kDeleteBefore,  // the character before `at` goes
    kMoveCaret,     // only the caret moves (and the selection is cleared)
    kNone,          // a code that is no character
};
struct FieldEdit {
    FieldEditKind kind;
    int at;                 // the caret the edit starts from, within the text
    std::string character;  // kInsert
    std::string text;       // the text afterwards
    int caret;              // the caret afterwards
};
// `caret` is the start of the field's selection, or its caret when nothing is selected. A
// selection is never replaced: the character goes in at its start and the selection is gone.
FieldEdit deliver_to_field(const std::string& text, int caret, int code, bool upper_case);

// The settings panel scrolls a field the keyboard would cover up into sight. field_y is the
// field's top within the scrolled content, scroll the present offset, header the height above
// the panel's content. Returns the new offset (the same when the field is in sight).
int settings_scroll_for_keyboard(int field_y, int scroll, int header, int field_height,
                                 int keyboard_height, int window_height);

// The number of characters in a UTF-8 text, counted as deliver_to_field counts them.
int character_count(std::string_view text);

}  // namespace perfora
