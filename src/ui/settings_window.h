#pragma once

#include <QFrame>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QToolButton;

namespace perfora {

class SettingsModel;

// The settings panel: the current machine format's controls, drawn from the core's settings
// model and writing every edit straight back into it. It holds no value of its own; opening,
// closing, saving, New and Delete are the main window's.
class SettingsWindow : public QFrame {
    Q_OBJECT
  public:
    static constexpr int kWidth = 241;
    static constexpr int kTopHeight = 111;

    SettingsWindow(SettingsModel& settings, QWidget* parent = nullptr);

    // Draws the model again (after a load, a save or a change made elsewhere).
    void refresh();

    QPushButton* new_format_button() const { return new_format_button_; }
    QPushButton* delete_format_button() const { return delete_format_button_; }
    QPushButton* end_settings_button() const { return end_settings_button_; }
    QPushButton* directories_button() const { return directories_button_; }
    QPushButton* new_from_preset_button() const { return new_from_preset_button_; }
    QToolButton* default_directory_button() const { return default_directory_button_; }
    QLabel* settings_label() const { return settings_label_; }
    QScrollArea* scroll_area() const { return scroll_; }

    QComboBox* com_port() const { return com_port_; }
    // What the chosen port opens (its device or server address), read-only beside the chooser.
    QLabel* port_address() const { return port_address_; }
    QComboBox* baud_rate() const { return baud_rate_; }
    QLineEdit* default_read_directory() const { return default_read_directory_; }
    QLineEdit* default_extension() const { return default_extension_; }
    QLineEdit* punch_wait() const { return punch_wait_; }
    QLineEdit* after_string() const { return after_string_; }
    QCheckBox* check(const char* name) const;
    QRadioButton* radio(const char* name) const;

    // The field's top within the scrolled content, for keeping it above the keyboard.
    int content_y(QWidget* field) const;
    int scroll_offset() const;
    void set_scroll_offset(int offset);
    // Scrolls a field into the panel's scrolled area with the room of one more field below
    // it; a field in sight already stays where it is.
    void keep_in_view(QWidget* field);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void build();
    void show_port_addresses();
    QWidget* content_ = nullptr;
    SettingsModel& settings_;
    QPushButton* new_format_button_ = nullptr;
    QPushButton* delete_format_button_ = nullptr;
    QPushButton* end_settings_button_ = nullptr;
    QPushButton* directories_button_ = nullptr;
    QPushButton* new_from_preset_button_ = nullptr;
    QToolButton* default_directory_button_ = nullptr;
    QLabel* settings_label_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QComboBox* com_port_ = nullptr;
    QLabel* port_address_ = nullptr;
    QLabel* device_note_ = nullptr;  // what XON/XOFF in the device gives up
    QComboBox* baud_rate_ = nullptr;
    QLineEdit* default_read_directory_ = nullptr;
    QLineEdit* default_extension_ = nullptr;
    QLineEdit* punch_wait_ = nullptr;
    QLineEdit* after_string_ = nullptr;
    QGroupBox* drip_feed_options_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace perfora
