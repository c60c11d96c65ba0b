#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "app/dnc_system.h"
#include "app/editor_text.h"
#include "app/operator_surface.h"

class QComboBox;
class QFrame;
class QLabel;
class QToolButton;

namespace perfora {

// The main window: the file browser on the left; the header with the machine dropdown, the
// window menu and the status line; the editor; the button bar at the bottom. It is the GUI's
// operator surface: the core composes every text, the window shows it.
class TMainForm : public QWidget, public OperatorSurface, public EditorText {
    Q_OBJECT
  public:
    TMainForm(ProductEnvironment environment, EventLoop& loop, QWidget* parent = nullptr);
    ~TMainForm() override;

    DncSystem& system() { return *system_; }

    // Shown by the window menu's "About..." entry.
    std::function<void()> show_about;

    // OperatorSurface
    void display_status(const std::string& text, std::uint32_t argb) override;
    void display_xon_indicator(bool on) override;
    void set_subprogram_label(const std::string& text) override;
    void set_transfer_buttons_enabled(bool enabled) override;
    int message_box(const std::string& message, const std::string& detail, int kind) override;
    void set_caption(const std::string& caption) override;
    void open_document(const std::string& target) override;
    void show_about_box() override;

    // EditorText
    bool is_text_modified() const override { return text_modified_; }
    void set_text_modified(bool modified) override { text_modified_ = modified; }

    // The window menu dispatches its entries as key codes, as the Windows system menu did.
    void KeyDown(int key_code);

    QLabel* status_label() const { return status_label_; }
    QComboBox* machine_dropdown() const { return machine_dropdown_; }
    QToolButton* menu_button() const { return menu_button_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void FormCreate();
    void FormShow();
    void build_regions();
    void build_menu();
    void refresh_machine_dropdown();

    std::unique_ptr<DncSystem> system_;
    bool text_modified_ = false;
    bool shown_once_ = false;

    QFrame* left_panel_ = nullptr;
    QFrame* header_ = nullptr;
    QFrame* editor_place_ = nullptr;
    QFrame* button_bar_ = nullptr;
    QComboBox* machine_dropdown_ = nullptr;
    QToolButton* menu_button_ = nullptr;
    QLabel* status_label_ = nullptr;
    QLabel* file_label_ = nullptr;
    QLabel* short_filename_display_ = nullptr;
    QLabel* subprogram_label_ = nullptr;
};

}  // namespace perfora
