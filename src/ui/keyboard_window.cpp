/*
 * Shows two pads of keys in one frameless window and turns taps into edits of a line edit or key
 * events for the editor. A tap calls key_pressed(), where the key's code and the current target
 * choose between switching pads, hiding, changing case and typing. Placement is computed in device
 * pixels and brought back to window units for the move. Typing ends by activating the main window
 * and focusing the widget typed into. Nothing is shown until a main window is known, through the
 * parent or set_main_window().
 */
#include "ui/keyboard_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "terminal/screen_keyboard.h"

namespace perfora {

namespace {

const char* const kKeyStyle =
    "QPushButton { background-color: #3c3c3c; color: white; border: 1px solid #5a5a5a;"
    " border-radius: 4px; }"
    "QPushButton:pressed { background-color: #7a7a7a; }";

// A button's text takes "&" as the mark of a shortcut letter; "&123" and "&abc" mean the
// ampersand itself.
QString button_text(const std::string& label) {
    return QString::fromStdString(label).replace("&", "&&");
}

// The left arrow, turned about its centre: 90 degrees points it up, -90 down.
QIcon arrow_icon(int rotation, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(size / 2.0, size / 2.0);
    painter.rotate(rotation);
    const double r = size / 2.0;
    QPainterPath arrow;
    arrow.moveTo(-r, 0);
    arrow.lineTo(0, -r);
    arrow.lineTo(0, -r / 2);
    arrow.lineTo(r, -r / 2);
    arrow.lineTo(r, r / 2);
    arrow.lineTo(0, r / 2);
    arrow.lineTo(0, r);
    arrow.closeSubpath();
    painter.fillPath(arrow, Qt::white);
    return QIcon(pixmap);
}

// QLineEdit counts UTF-16 units; the keyboard's rules count characters.
int characters_before(const QString& text, int units) {
    // A surrogate pair counts once: in a letter, an emoji and a letter, unit position 3 is
    // character position 2.
    return static_cast<int>(QStringView(text).left(units).toUcs4().size());
}

// The way back: 2 characters of that same text are 1 + 2 = 3 units. A count beyond the end stops
// at the text's length, and a high surrogate with nothing after it counts as one unit.
int units_before(const QString& text, int characters) {
    int units = 0;
    for (int c = 0; c < characters && units < text.size(); ++c) {
        units += text[units].isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    }
    return units;
}

// Delivery is synchronous, so the event can live on the stack. The target's handler may have
// deleted the target by the time this returns, which is why callers test their guarded pointer
// between a press and its release.
void send_key(QWidget* target, QEvent::Type type, int key, const QString& text) {
    QKeyEvent event(type, key, Qt::NoModifier, text, false, 1);
    QCoreApplication::sendEvent(target, &event);
}

}  // namespace

// One layout of keys on a black ground; the keys keep their places and sizes relative to the
// layout's design size whatever size it is given.
class KeyPad : public QWidget {
  public:
    // The definition is kept by reference and must outlive the pad. The buttons are children of
    // the pad, which deletes them; the map only finds them by code, and emplace keeps the first
    // button of a repeated code, so codes must be unique within a layout.
    KeyPad(const KeyLayoutDefinition& definition, KeyboardWindow* window)
        : QWidget(window), definition_(definition) {
        setObjectName(QString::fromUtf8(definition.name.data(), definition.name.size()));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(objectName().prepend("QWidget#").append(" { background-color: black; }") +
                      kKeyStyle);
        for (const KeyDefinition& k : definition.keys) {
            auto* button = new QPushButton(button_text(key_label(k, true)), this);
            button->setObjectName(QString("Key%1").arg(k.code));
            button->setFocusPolicy(Qt::NoFocus);
            // Holding a caret key repeats its clicked signal, so the caret keeps moving; other
            // keys act once a tap.
            button->setAutoRepeat(k.code == kKeyLeft || k.code == kKeyRight);
            const int code = k.code;
            connect(button, &QPushButton::clicked, window,
                    [window, code] { window->key_pressed(code); });
            buttons_.emplace(k.code, button);
        }
        // No arrow rotation is stored yet, so a Shift key is drawn pointing left here, until the
        // window's constructor calls show_shift_state().
        fit(definition.width, definition.height);
        hide();
    }

    QPushButton* button(int code) const {
        const auto it = buttons_.find(code);
        return it == buttons_.end() ? nullptr : it->second;
    }

    // Letter labels and the Shift arrow as the case is now.
    void show_case(bool upper_case) {
        for (const KeyDefinition& k : definition_.keys) {
            if (is_letter_code(k.code))
                button(k.code)->setText(button_text(key_label(k, upper_case)));
        }
        if (QPushButton* shift = button(kKeyShift)) {
            // The rotation is stored on the button so that place_keys() can redraw the arrow at
            // another size without knowing the case.
            shift->setProperty("arrowRotation", shift_arrow_rotation(upper_case));
            draw_shift_arrow(shift);
        }
    }

    // Sizes the layout and lays its keys out for that size at once, shown or not.
    void fit(int width, int height) {
        resize(width, height);
        place_keys();
    }

  private:
    void place_keys() {
        for (const KeyDefinition& k : definition_.keys) {
            QPushButton* b = button(k.code);
            const KeyRect r = scaled_key_rect(k, definition_, width(), height());
            b->setGeometry(r.x, r.y, r.width, r.height);
            QFont font = b->font();
            const double size = scaled_font_size(k, definition_, width(), height());
            // QFont refuses a pixel size below 1, which a very small layout could round down to.
            font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
            b->setFont(font);
        }
        if (QPushButton* shift = button(kKeyShift)) draw_shift_arrow(shift);
    }

    static void draw_shift_arrow(QPushButton* shift) {
        // Three fifths of the shorter side: an 80 by 50 key gets a 30 pixel arrow.
        const int size = std::max(1, std::min(shift->width(), shift->height()) * 3 / 5);
        shift->setIcon(arrow_icon(shift->property("arrowRotation").toInt(), size));
        shift->setIconSize(QSize(size, size));
    }

    const KeyLayoutDefinition& definition_;
    std::map<int, QPushButton*> buttons_;
};

// Holds two units side by side: the measures are device pixels for keyboard_geometry(), the origin
// is window units for move().
struct KeyboardWindow::MeasuredScreen {
    KeyboardScreen screen;
    QPoint origin;  // the screen's top left corner among all screens, in window units
};

KeyboardWindow::KeyboardWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus) {
    setObjectName("KeyboardWindow");
    // A tap on a key must leave the focus in the field being typed into.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("QWidget#KeyboardWindow { background-color: black; }");
    resize(kKeyboardClientWidth, kKeyboardClientHeight);

    letters_ = new KeyPad(perfora::letters_layout(), this);
    numbers_ = new KeyPad(perfora::numbers_layout(), this);
    letters_->move(0, 0);
    numbers_->move(0, 0);
    show_shift_state();
    if (parent) main_window_ = parent->window();
    hide();
}

// Passes the code through keyboard_target() as set_target() does, so both sides use the same
// number. A second field for a code replaces the first, and a deleted field reads as null through
// its QPointer.
void KeyboardWindow::register_field(int target, QLineEdit* field) {
    fields_[keyboard_target(target)] = field;
}

void KeyboardWindow::set_editor(QWidget* editor) {
    editor_ = editor;
}

void KeyboardWindow::set_main_window(QWidget* window) {
    main_window_ = window;
}

void KeyboardWindow::set_auto_keyboard(std::function<bool()> ticked) {
    auto_keyboard_ = std::move(ticked);
}

void KeyboardWindow::set_screen_override(std::optional<Screen> screen) {
    screen_override_ = screen;
}

// An override is taken as given, with its origin at 0, 0. Otherwise the main window's screen is
// used, then the primary one; with no screen at all the result is empty and show_keyboard() cannot
// show a pad.
std::optional<KeyboardWindow::MeasuredScreen> KeyboardWindow::measure_screen() const {
    if (screen_override_) {
        const Screen& s = *screen_override_;
        return MeasuredScreen{{s.width, s.height, s.work_width, s.work_height, s.scale}, {}};
    }
    const QScreen* screen = main_window_ ? main_window_->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    // Qt gives the screen in window units; the placement works in device pixels.
    const double scale = screen->devicePixelRatio();
    const QRect full = screen->geometry();
    const QRect work = screen->availableGeometry();
    auto device = [scale](int units) { return static_cast<int>(std::lround(units * scale)); };
    return MeasuredScreen{{device(full.width()), device(full.height()), device(work.width()),
                           device(work.height()), scale},
                          full.topLeft()};
}

// The order of the tests matters: without a main window even a request to hide does nothing, and
// an unticked box hides the keyboard whatever the mode. An unknown mode or a missing screen leaves
// the present state.
void KeyboardWindow::show_keyboard(int mode) {
    if (!main_window_) return;
    if (auto_keyboard_ && !auto_keyboard_()) {
        hide_keyboard();
        return;
    }
    const std::optional<MeasuredScreen> measured = measure_screen();
    if (mode == kKeyboardHidden) {
        hide_keyboard();
        return;
    }
    KeyPad* shown = mode == kKeyboardLetters   ? letters_
                    : mode == kKeyboardNumbers ? numbers_
                                               : nullptr;
    if (!shown || !measured) return;

    letters_->move(0, 0);
    numbers_->move(0, 0);
    const KeyboardGeometry g = keyboard_geometry(measured->screen, width());
    resize(g.width, g.height);
    letters_->fit(g.width, g.height);
    numbers_->fit(g.width, g.height);
    // A scale of 0 or less cannot be divided by and counts as 1. At a scale of 1.5, a left of 300
    // device pixels puts the window 200 units from the screen's origin.
    const double scale = measured->screen.scale > 0 ? measured->screen.scale : 1.0;
    move(measured->origin +
         QPoint(static_cast<int>(g.left / scale), static_cast<int>(g.top / scale)));

    KeyPad* other = shown == letters_ ? numbers_ : letters_;
    other->hide();
    shown->show();
    // Set before the callback, which may ask keyboard_height() and would otherwise get the
    // previous mode's answer.
    mode_ = mode;
    show();
    if (on_shown_or_hidden) on_shown_or_hidden();
}

// Runs the callback even when the keyboard was hidden already, so a listener must bear repeated
// calls. The mode is cleared first, so keyboard_height() is 0 by then.
void KeyboardWindow::hide_keyboard() {
    letters_->hide();
    numbers_->hide();
    hide();
    mode_ = kKeyboardHidden;
    if (on_shown_or_hidden) on_shown_or_hidden();
}

int KeyboardWindow::keyboard_height() const {
    if (mode_ == kKeyboardLetters) return letters_->height();
    if (mode_ == kKeyboardNumbers) return numbers_->height();
    return 0;
}

void KeyboardWindow::set_target(int target) {
    target_ = keyboard_target(target);
}

QPushButton* KeyboardWindow::key(int code, int layout) const {
    if (layout == kKeyboardLetters) return letters_->button(code);
    if (layout == kKeyboardNumbers) return numbers_->button(code);
    return nullptr;
}

void KeyboardWindow::key_pressed(int code) {
    switch (key_action(code, target_)) {
        case KeyAction::kShowNumbers:
            // Switching pads is a full show: the box is asked and the screen measured again.
            show_keyboard(kKeyboardNumbers);
            break;
        case KeyAction::kShowLetters:
            show_keyboard(kKeyboardLetters);
            break;
        case KeyAction::kDone:
            // Hiding comes first, so on_shown_or_hidden has run before on_done_for_editor is
            // called.
            hide_keyboard();
            if (target_ == kTargetEditor && on_done_for_editor) on_done_for_editor();
            break;
        case KeyAction::kClose:
            // The field already holds what was typed; whoever owns it saves it as it does
            // for the hardware keyboard.
            hide_keyboard();
            break;
        case KeyAction::kShift:
            upper_case_ = !upper_case_;
            show_shift_state();
            break;
        case KeyAction::kToEditor:
            type_into_editor(code);
            break;
        case KeyAction::kToField:
            type_into_field(code);
            break;
    }
}

void KeyboardWindow::show_shift_state() {
    letters_->show_case(upper_case_);
    numbers_->show_case(upper_case_);
}

// deliver_to_field() decides the edit from the text, caret and case. Its positions are characters,
// converted here against the text as it was before the edit. With no field for the target the key
// is dropped.
void KeyboardWindow::type_into_field(int code) {
    const auto it = fields_.find(target_);
    QLineEdit* field = it == fields_.end() ? nullptr : it->second.data();
    if (!field) return;
    const QString text = field->text();
    const int start = field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
    const FieldEdit edit =
        deliver_to_field(text.toStdString(), characters_before(text, start), code, upper_case_);
    // insert() and backspace() edit as typing does, so the field emits textEdited as well as
    // textChanged; setCursorPosition() also drops the selection.
    switch (edit.kind) {
        case FieldEditKind::kInsert:
            field->setCursorPosition(units_before(text, edit.at));
            field->insert(QString::fromStdString(edit.character));
            break;
        case FieldEditKind::kDeleteBefore:
            field->setCursorPosition(units_before(text, edit.at));
            field->backspace();
            break;
        case FieldEditKind::kMoveCaret:
            field->setCursorPosition(units_before(text, edit.caret));
            break;
        case FieldEditKind::kNone:
            break;
    }
    hand_focus_back(field);
}

void KeyboardWindow::type_into_editor(int code) {
    // A local guarded pointer: focus and key handlers run inside these calls and may delete the
    // editor, after which it reads as null.
    QPointer<QWidget> editor = editor_;
    if (!editor) return;
    editor->setFocus();
    const EditorKeystroke stroke = editor_keystroke(code);
    switch (stroke.key) {
        case EditorKey::kLeft:
            send_key(editor, QEvent::KeyPress, Qt::Key_Left, {});
            break;
        case EditorKey::kRight:
            send_key(editor, QEvent::KeyPress, Qt::Key_Right, {});
            break;
        case EditorKey::kBackspace:
            send_key(editor, QEvent::KeyPress, Qt::Key_Backspace, "\b");
            if (editor) send_key(editor, QEvent::KeyRelease, Qt::Key_Backspace, "\b");
            break;
        case EditorKey::kReturn:
            send_key(editor, QEvent::KeyPress, Qt::Key_Return, "\r");
            if (editor) send_key(editor, QEvent::KeyRelease, Qt::Key_Return, "\r");
            break;
        case EditorKey::kCharacter: {
            // A printable key's Qt key code is its character's, capitalised.
            const QString text = QString::fromStdString(stroke.text);
            // "a" becomes "A", code 65, which equals Qt::Key_A. Empty text gives 0.
            const int qt_key = static_cast<int>(text.toUpper().toUcs4().value(0));
            send_key(editor, QEvent::KeyPress, qt_key, text);
            // The release lets the editor's owner update what it shows for the caret.
            if (editor) send_key(editor, QEvent::KeyRelease, qt_key, text);
            break;
        }
        case EditorKey::kNone:
            break;
    }
    if (editor) hand_focus_back(editor);
}

// The window is activated as well because a focused widget receives keyboard input only while its
// window is active.
void KeyboardWindow::hand_focus_back(QWidget* widget) {
    if (main_window_) main_window_->activateWindow();
    widget->setFocus();
}

void put_keyboards_away() {
    // The keyboard is a window in its own right even when it has a parent, so it appears in this
    // list.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* keyboard = qobject_cast<KeyboardWindow*>(window)) keyboard->hide_keyboard();
    }
}

}  // namespace perfora
