#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

class QLineEdit;
class QPushButton;

namespace perfora {

class KeyPad;

// The on-screen keyboard's window: created hidden at start-up, after the About box. It never
// takes the focus; every key hands it back to the main window and the field the key went to.
class KeyboardWindow : public QWidget {
    Q_OBJECT
  public:
    // The screen in device pixels and the scale of device pixels to window units.
    struct Screen {
        int width, height, work_width, work_height;
        double scale;
    };

    explicit KeyboardWindow(QWidget* parent = nullptr);

    // The main window's text fields by target code, and the NC editor (target 256).
    void register_field(int target, QLineEdit* field);
    void set_editor(QWidget* editor);
    // Activated after each key. The parent's window until set.
    void set_main_window(QWidget* window);
    // The "Auto Keyboard" box: while it answers false the keyboard never shows. Unset, it is
    // taken as ticked.
    void set_auto_keyboard(std::function<bool()> ticked);

    // 2 the letters, 3 the numbers, 0 hide; any other mode changes nothing.
    void show_keyboard(int mode);
    void hide_keyboard();
    int keyboard_mode() const { return mode_; }
    int keyboard_height() const;

    void set_target(int target);
    int target() const { return target_; }
    bool upper_case() const { return upper_case_; }

    // Every key comes here with its code.
    void key_pressed(int code);

    // "done" while the keys went to the editor: the main window gives its button bar back the
    // height the keyboard took.
    std::function<void()> on_done_for_editor;
    // After every show and hide: the main window makes room for the keyboard and gives it
    // back.
    std::function<void()> on_shown_or_hidden;

    // Measures this screen instead of the main window's.
    void set_screen_override(std::optional<Screen> screen);

    // The key with that code on the letters (2) or numbers (3) layout, else nullptr.
    QPushButton* key(int code, int layout) const;

  private:
    struct MeasuredScreen;
    std::optional<MeasuredScreen> measure_screen() const;
    void type_into_field(int code);
    void type_into_editor(int code);
    void hand_focus_back(QWidget* widget);
    void show_shift_state();

    KeyPad* letters_ = nullptr;
    KeyPad* numbers_ = nullptr;
    std::map<int, QPointer<QLineEdit>> fields_;
    QPointer<QWidget> editor_;
    QPointer<QWidget> main_window_;
    std::function<bool()> auto_keyboard_;
    std::optional<Screen> screen_override_;
    int mode_ = 0;
    int target_ = 1;
    bool upper_case_ = true;
};

// Puts every on-screen keyboard of the application away.
void put_keyboards_away();

}  // namespace perfora
