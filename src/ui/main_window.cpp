#include "ui/main_window.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "terminal/window_layout.h"
#include "terminal/screen_keyboard.h"
#include "qt/addressed_port.h"
#include "qt/qt_serial_port.h"
#include "qt/shell.h"
#include "serial/port_mapping.h"
#include "ui/changes_window.h"
#include "ui/dropdown_box.h"
#include "ui/file_list_view.h"
#include "ui/help_view.h"
#include "ui/find_bar.h"
#include "ui/first_start_guide.h"
#include "ui/preset_box.h"
#include "ui/folder_picker.h"
#include "ui/images.h"
#include "ui/keyboard_window.h"
#include "ui/large_program_view.h"
#include "ui/message_box.h"
#include "ui/nc_editor.h"
#include "ui/restart_window.h"
#include "ui/resume_window.h"
#include "ui/settings_window.h"
#include "ui/shortcuts_editor.h"
#include "ui/touch_style.h"
#include "ui/widget_text.h"

namespace perfora {
namespace {

// Read from a metre by its colour first. Each text is at least 4.5:1 on its ground (measured
// against the header's #1d2733): ready green 9.3, working yellow 14.1, stopped grey-blue 10.3;
// the two that call for the operator are filled, so that they stand out most: held black on
// amber 11.7, alarm white on red 6.6.
QString status_style(StatusMeaning meaning) {
    switch (meaning) {
        case StatusMeaning::kReady:
            return "color: #7ee08a;";
        case StatusMeaning::kWorking:
            return "color: #ffff00;";
        case StatusMeaning::kHeld:
            return "color: #000000; background: #ffb300;";
        case StatusMeaning::kStopped:
            return "color: #c9d6e6;";
        case StatusMeaning::kAlarm:
            return "color: #ffffff; background: #b71c1c;";
        case StatusMeaning::kNote:
            break;
    }
    return "color: #ffffff;";
}

constexpr int kLeftPanelWidth = 249;
constexpr int kHeaderHeight = 115;
constexpr int kEditorMargin = 10;
constexpr int kEditorLeastHeight = 24;
// A gloved finger's width, and room for "Receive" and "Resume" inside their borders.
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = kBoxButtonHeight;
constexpr int kButtonGap = 10;
constexpr int kBarMargin = 10;
constexpr int kSettingsPanelWidth = 241;

// The header's design places (for the 768 x 480 design size); a long text moves or shrinks.
constexpr int kHeaderRightMargin = 8;
constexpr QPoint kStatusPos(12, 48);
constexpr int kStatusPointSize = 20;
constexpr int kStatusLeastPointSize = 12;
constexpr QPoint kFileNamePos(96, 81);
constexpr QPoint kProgressPos(300, 84);
constexpr int kHeaderGap = 16;
// The header's buttons and drop-downs end where the status line begins.
constexpr int kHeaderControlSize = kStatusPos.y();
constexpr int kProgressLineX = 12;  // the progress on a line of its own
// The overlays' design places, and how far above the keyboard a box stands.
constexpr QPoint kSaveLayoutPos(260, 200);
constexpr QPoint kNewMachinePos(68, 50);
constexpr int kShortcutsX = 5;
constexpr int kKeyboardClearance = 6;

// A point size of 0 keeps the font the label gets by itself. The parent owns the label, as with
// the other two helpers here.
QLabel* make_label(const QString& text, QWidget* parent, int point_size = 0) {
    auto* label = new QLabel(text, parent);
    if (point_size > 0) {
        QFont font = label->font();
        font.setPointSize(point_size);
        label->setFont(font);
    }
    return label;
}

// The two dropdowns are drawn one and a half times their design size, text included, so a
// finger can hit them; `geometry` is the drawn size.
DropdownBox* make_dropdown(const char* name, const QRect& geometry, QWidget* parent) {
    auto* box = new DropdownBox(parent);
    box->setObjectName(name);
    box->setGeometry(geometry);
    QFont font = box->font();
    // The fractional size keeps the half points: a 9 point font becomes 13.5.
    font.setPointSizeF(font.pointSizeF() * 1.5);
    box->setFont(font);
    // A tap leaves the focus where it is, so the field or editor being typed into keeps it.
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

}  // namespace

std::unique_ptr<SerialPort> MainWindow::make_real_port(DeviceResolver resolver) {
    // A local device or a serial device server, whichever PortN names when the port opens.
    return std::make_unique<AddressedPort>(std::move(resolver));
}

MainWindow::MainWindow(ProductEnvironment environment, EventLoop& loop, PortFactory make_port,
                       QWidget* parent)
    : QWidget(parent) {
    setObjectName("MainWindow");
    setAttribute(Qt::WA_StyledBackground);
    resize(768, 480);
    editor_ = new NcEditor(this);
    editor_->setObjectName("Editor");
    // The editor gives way when the keyboard takes the window's lower part: on a 480 high
    // screen only a few lines are left between the header and the bar standing on the
    // keyboard, and the window must not grow past the screen for more.
    editor_->setMinimumHeight(kEditorLeastHeight);
    port_ = make_port([this](int number) { return port_device_path(number, terminal_->ini()); });
    program_text_ = std::make_unique<ProgramText>(*editor_);
    terminal_ =
        std::make_unique<Terminal>(std::move(environment), *this, *program_text_, *port_, loop);

    setStyleSheet(
        "QWidget#MainWindow, QFrame#Header, QFrame#ButtonBar { background-color: #1d2733; }"
        "QFrame#LeftPanel { background-color: #26384a; }"
        "QFrame#FilterBar { background-color: #2f4a63; }"
        "QLabel { color: white; }"
        "QListView#FilesListView { background-color: #26384a; border: none; }"
        "QFrame#ButtonBar QPushButton { background-color: #3d5a78; color: white;"
        " border: 1px solid #7fa3c8; border-radius: 6px; }"
        // A disabled button is still read: its caption says what comes back after the transfer.
        "QFrame#ButtonBar QPushButton:disabled { background-color: #2a3846; color: #a9b8c8;"
        " border-color: #4b5d70; }"
        "QFrame#ButtonBar QPushButton:pressed { background-color: #5f86ad; }"
        "QFrame#SaveLayout { background-color: #2f4a63; border: 2px solid #7fa3c8;"
        " border-radius: 8px; }"
        "QFrame#SaveLayout QPushButton, QFrame#DeleteFileLayout QPushButton,"
        " QFrame#NewMachineLayout QPushButton { background-color: #3d5a78; color: white;"
        " border: 1px solid #7fa3c8; border-radius: 6px; }"
        "QFrame#DeleteFileLayout { background-color: #dc143c; border-radius: 8px; }"
        "QFrame#SettingsWindow { background-color: #2f4a63; }" +
        finger_scroll_bar_style() + finger_menu_style());

    auto* root = new QHBoxLayout(this);
    // The window is the screen's size: what it holds gives way, the window never grows for it.
    root->setSizeConstraint(QLayout::SetNoConstraint);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    build_left_panel(this);
    root->addWidget(left_panel_);

    auto* right = new QVBoxLayout();
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    root->addLayout(right, 1);
    build_header(this);
    right->addWidget(header_);
    auto* editor_row = new QHBoxLayout();
    editor_row->setContentsMargins(kEditorMargin, 0, kEditorMargin, 0);
    editor_row->addWidget(editor_);
    large_program_view_ = new LargeProgramView(this);
    large_program_view_->hide();
    editor_row->addWidget(large_program_view_);
    right->addLayout(editor_row, 1);
    build_button_bar(this);
    right->addWidget(button_bar_);

    build_settings_panel();
    build_overlays();
    build_new_machine_layout();
    build_shortcuts_layout();
    build_popups();
    build_find_bar();

    connect(editor_, &NcEditor::clicked, this, [this] { terminal_->files().editor_clicked(); });
    connect(editor_, &NcEditor::key_released, this,
            [this] { terminal_->files().editor_key_released(); });
    connect(large_program_view_, &LargeProgramView::line_tapped, this,
            [this] { terminal_->files().editor_clicked(); });
    connect(large_program_view_, &LargeProgramView::field_tapped, this, [this](QLineEdit* field) {
        // The view's fields take the editor's keyboard: its keys arrive as key presses, and
        // its Return is the field's Go or Next.
        if (!keyboard_ || !terminal_->settings().auto_keyboard()) return;
        keyboard_->set_editor(field);
        keyboard_->set_target(kTargetEditor);
        // Told first: the view keeps the field in sight when the keyboard shortens it.
        large_program_view_->set_typed_field(field);
        if (!keyboard_shown())
            keyboard_->show_keyboard(field == large_program_view_->line_edit() ? kKeyboardNumbers
                                                                               : kKeyboardLetters);
        field->setFocus();
    });
    terminal_->settings().subscribe_view([this] { refresh_machine_dropdown(); });
    terminal_->overlays().subscribe([this] { refresh_overlays(); });
    terminal_->browser().set_date_format([](std::int64_t seconds) {
        return QLocale::system()
            .toString(QDateTime::fromSecsSinceEpoch(seconds).date(), QLocale::ShortFormat)
            .toStdString();
    });

    create_widgets();
}

MainWindow::~MainWindow() {
    // The large program lives in the terminal, which goes before the window's children: the
    // view lets go of it (and ends a find on it) first.
    large_program_view_->set_program(nullptr);
}

void MainWindow::build_left_panel(QWidget* parent) {
    left_panel_ = new QFrame(parent);
    left_panel_->setObjectName("LeftPanel");
    left_panel_->setFixedWidth(kLeftPanelWidth);
    auto* left = new QVBoxLayout(left_panel_);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);

    auto* filter_bar = new QFrame(left_panel_);
    filter_bar->setObjectName("FilterBar");
    filter_bar->setFixedHeight(kHeaderHeight);
    // Design: 155 x 26 at 8, 7; drawn a finger high.
    shortcut_dropdown_ =
        make_dropdown("ShortcutDropdown", QRect(8, 0, 232, kHeaderControlSize), filter_bar);
    filter_edit_ = new QLineEdit(filter_bar);
    filter_edit_->setObjectName("FilterEdit");
    filter_edit_->setPlaceholderText("Filter");
    filter_edit_->setGeometry(8, 58, 180, kHeaderControlSize);
    QFont filter_font = filter_edit_->font();
    filter_font.setPointSize(14);
    filter_edit_->setFont(filter_font);
    clear_filter_button_ =
        make_button("ClearFilterButton", QString::fromUtf8("\u2715"), filter_bar);
    clear_filter_button_->setGeometry(194, 58, 46, kHeaderControlSize);
    left->addWidget(filter_bar);

    files_list_ = new FileListView(left_panel_);
    files_model_ = new FileListModel(terminal_->browser(), files_list_);
    files_list_->setModel(files_model_);
    files_list_->setItemDelegate(new FileListDelegate(files_list_));
    left->addWidget(files_list_, 1);

    connect(filter_edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        terminal_->folders().filter_changed(text.toStdString());
    });
    connect(clear_filter_button_, &QPushButton::clicked, this, [this] {
        terminal_->folders().clear_filter();
        filter_edit_->clear();
    });
    connect(files_list_, &FileListView::item_tapped, this,
            [this](int row) { terminal_->folders().file_tapped(row); });
    connect(files_list_, &FileListView::double_tapped, this,
            [this] { terminal_->folders().file_double_tapped(); });
    connect(files_list_, &FileListView::long_tapped, this,
            [this](int row) { terminal_->folders().file_long_tapped(row); });
    connect(files_list_, &FileListView::released, this, [this](bool left_button, bool ctrl) {
        terminal_->folders().file_list_released(left_button, ctrl);
    });
    // Keep the widget's selection on the item the core remembers.
    terminal_->browser().subscribe([this] { files_list_->clearSelection(); });
}

void MainWindow::build_header(QWidget* parent) {
    header_ = new QFrame(parent);
    header_->setObjectName("Header");
    header_->setFixedHeight(kHeaderHeight);

    // Design: 150 x 26 at 16, 7; the header's controls are a finger high above the status.
    machine_dropdown_ =
        make_dropdown("MachineDropdown", QRect(16, 0, 225, kHeaderControlSize), header_);

    settings_button_ = new QToolButton(header_);
    settings_button_->setObjectName("SettingsButton");
    settings_button_->setGeometry(250, 0, kHeaderControlSize, kHeaderControlSize);
    settings_button_->setIcon(QIcon(named_image("gear")));
    settings_button_->setIconSize(QSize(30, 30));
    settings_button_->setFocusPolicy(Qt::NoFocus);
    edit_button_ = new QToolButton(header_);
    edit_button_->setObjectName("EditButton");
    edit_button_->setGeometry(306, 0, kHeaderControlSize, kHeaderControlSize);
    edit_button_->setText(QString::fromUtf8("⌨"));
    QFont glyph_font = edit_button_->font();
    glyph_font.setPointSize(20);  // the glyph is the button's only label: big enough to read
    edit_button_->setFont(glyph_font);
    edit_button_->setFocusPolicy(Qt::NoFocus);

    menu_button_ = new QToolButton(header_);
    menu_button_->setObjectName("MenuButton");
    menu_button_->setGeometry(362, 0, kHeaderControlSize, kHeaderControlSize);
    menu_button_->setText(QString::fromUtf8("\u2630"));
    menu_button_->setFont(glyph_font);
    menu_button_->setFocusPolicy(Qt::NoFocus);
    menu_button_->setPopupMode(QToolButton::InstantPopup);

    status_label_ = make_label("", header_, kStatusPointSize);
    status_label_->setObjectName("StatusLabel");
    status_label_->setTextFormat(Qt::PlainText);
    status_label_->move(kStatusPos);
    status_label_->setWordWrap(false);
    status_label_->setStyleSheet("color: #ffffff00;");

    xon_led_ = new QLabel(header_);
    xon_led_->setObjectName("XONLED");
    xon_led_->setGeometry(10, 80, 27, 26);
    xon_led_->setScaledContents(true);
    xon_led_->setPixmap(named_image("ledoff-c-48"));
    xon_led_->setProperty("image", "ledoff-c-48");

    // Beside the status line: how far a long send has got, or how long the machine holds it.
    progress_label_ = make_label("", header_, 12);
    progress_label_->setObjectName("ProgressLabel");
    progress_label_->setTextFormat(Qt::PlainText);
    progress_label_->setStyleSheet("color: #a8e0ff;");
    progress_label_->move(kProgressPos);

    file_label_ = make_label("File:", header_, 12);
    file_label_->setObjectName("FileLabel");
    file_label_->move(50, 84);
    short_filename_display_ = make_label("", header_, 14);
    short_filename_display_->setObjectName("ShortFilenameDisplay");
    short_filename_display_->setTextFormat(Qt::PlainText);
    short_filename_display_->move(kFileNamePos);

    subprogram_label_ = make_label("---", header_, kLeastPointSize);
    subprogram_label_->setObjectName("SubProgramLabel");
    subprogram_label_->move(456, 12);
    subprogram_label_->adjustSize();
    // The header's width comes from the window's layout; its texts are laid out again for it.
    header_->installEventFilter(this);
}

void MainWindow::build_button_bar(QWidget* parent) {
    button_bar_ = new QFrame(parent);
    button_bar_->setObjectName("ButtonBar");
    button_bar_->setFixedHeight(static_cast<int>(bar_height_));
    bar_buttons_ = {
        make_button("ResetButton", "Reset", button_bar_),
        make_button("SendButton", "Send", button_bar_),
        make_button("ReceiveButton", "Receive", button_bar_),
        make_button("SaveButton", "Save", button_bar_),
        make_button("ClearButton", "Clear", button_bar_),
        make_button("ResumeButton", "Resume", button_bar_),
    };
    button("ResumeButton")->hide();
    for (QPushButton* b : bar_buttons_)
        b->resize(kButtonWidth, kButtonHeight);
    connect(button("ResetButton"), &QPushButton::clicked, this,
            [this] { terminal_->transfers().reset(); });
    connect(button("SendButton"), &QPushButton::clicked, this,
            [this] { terminal_->transfers().send_pressed(); });
    connect(button("ReceiveButton"), &QPushButton::clicked, this,
            [this] { terminal_->transfers().receive(); });
    connect(button("SaveButton"), &QPushButton::clicked, this,
            [this] { terminal_->files().save(); });
    connect(button("ClearButton"), &QPushButton::clicked, this,
            [this] { terminal_->transfers().clear(); });
    connect(button("ResumeButton"), &QPushButton::clicked, this,
            [this] { terminal_->transfers().resume(); });
}

void MainWindow::build_overlays() {
    save_layout_ = new QFrame(this);
    save_layout_->setObjectName("SaveLayout");
    save_layout_->setGeometry(QRect(kSaveLayoutPos, QSize(300, 190)));
    save_title_ = make_label("Save As:", save_layout_, 16);
    save_title_->setObjectName("Label14");
    save_title_->setGeometry(12, 6, 276, 28);
    folder_label_ = make_label("Folder:", save_layout_, kLeastPointSize);
    folder_label_->setObjectName("FolderLabel");
    folder_label_->setWordWrap(true);
    folder_label_->setGeometry(12, 34, 276, 42);
    save_filename_edit_ = new QLineEdit(save_layout_);
    save_filename_edit_->setObjectName("SaveFilenameEdit");
    save_filename_edit_->setGeometry(12, 78, 276, kFingerRow);
    QFont edit_font = save_filename_edit_->font();
    edit_font.setPointSize(14);
    save_filename_edit_->setFont(edit_font);
    auto* save_button = make_button("SaveFileButton", "Save", save_layout_);
    save_button->setGeometry(36, 130, kBoxButtonWidth, kBoxButtonHeight);
    auto* cancel_button = make_button("SaveCancelButton", "Cancel", save_layout_);
    cancel_button->setGeometry(168, 130, kBoxButtonWidth, kBoxButtonHeight);
    save_layout_->hide();
    connect(save_filename_edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        terminal_->files().set_save_filename(text.toStdString());
    });
    connect(save_button, &QPushButton::clicked, this,
            [this] { terminal_->files().confirm_save_as(); });
    connect(cancel_button, &QPushButton::clicked, this,
            [this] { terminal_->files().cancel_save_as(); });

    delete_layout_ = new QFrame(this);
    delete_layout_->setObjectName("DeleteFileLayout");
    delete_layout_->setGeometry(270, 180, 280, 178);
    auto* title = make_label("Delete File?", delete_layout_, 19);
    title->setObjectName("Label15");
    title->setGeometry(12, 6, 256, 32);
    delete_filename_label_ = make_label("---", delete_layout_, kLeastPointSize);
    delete_filename_label_->setObjectName("DeleteFilenameLabel");
    delete_filename_label_->setWordWrap(true);
    delete_filename_label_->setGeometry(12, 40, 256, 70);
    auto* delete_button = make_button("DeleteFileButton", "Delete", delete_layout_);
    delete_button->setGeometry(14, 118, kBoxButtonWidth, kBoxButtonHeight);
    auto* cancel_delete = make_button("CancelDeleteButton", "Cancel", delete_layout_);
    cancel_delete->setGeometry(146, 118, kBoxButtonWidth, kBoxButtonHeight);
    delete_layout_->hide();
    connect(delete_button, &QPushButton::clicked, this,
            [this] { terminal_->files().confirm_delete(); });
    connect(cancel_delete, &QPushButton::clicked, this,
            [this] { terminal_->files().cancel_delete(); });
}

void MainWindow::build_settings_panel() {
    settings_window_ = new SettingsWindow(terminal_->settings(), this);
    settings_animation_ = new QPropertyAnimation(settings_window_, "pos", this);
    settings_animation_->setDuration(500);
    connect(settings_animation_, &QPropertyAnimation::finished, this,
            [this] { settings_slide_finished(); });
    connect(settings_button_, &QToolButton::clicked, this, [this] { toggle_settings(); });
    connect(edit_button_, &QToolButton::clicked, this, [this] { show_editor_keyboard(); });
    connect(settings_window_->end_settings_button(), &QPushButton::clicked, this,
            [this] { end_settings(); });
    connect(settings_window_->new_format_button(), &QPushButton::clicked, this, [this] {
        // The box keeps the name typed last time.
        terminal_->overlays().new_machine_visible = true;
        terminal_->overlays().changed();
        new_machine_layout_->raise();
    });
    connect(settings_window_->new_from_preset_button(), &QPushButton::clicked, this,
            [this] { show_preset_box(); });
    connect(settings_window_->delete_format_button(), &QPushButton::clicked, this,
            [this] { terminal_->formats().delete_current_format(); });
    connect(settings_window_->default_directory_button(), &QToolButton::clicked, this,
            [this] { terminal_->formats().choose_default_folder(); });
    connect(settings_window_->directories_button(), &QPushButton::clicked, this,
            [this] { edit_shortcuts(); });
}

void MainWindow::build_new_machine_layout() {
    new_machine_layout_ = new QFrame(this);
    new_machine_layout_->setObjectName("NewMachineLayout");
    new_machine_layout_->setAttribute(Qt::WA_StyledBackground);
    new_machine_layout_->setStyleSheet(
        "QFrame#NewMachineLayout { background-color: #2f4a63; border: 2px solid #7fa3c8;"
        " border-radius: 8px; }");
    new_machine_layout_->setGeometry(QRect(kNewMachinePos, QSize(276, 160)));
    auto* label = make_label("New Machine Format Name:", new_machine_layout_, 13);
    label->setGeometry(12, 8, 240, 28);
    new_machine_name_ = new QLineEdit(new_machine_layout_);
    new_machine_name_->setObjectName("NewMachineName");
    new_machine_name_->setGeometry(12, 44, 252, kFingerRow);
    QFont font = new_machine_name_->font();
    font.setPointSize(14);
    new_machine_name_->setFont(font);
    auto* ok = make_button("NewOKButton", "OK", new_machine_layout_);
    ok->setGeometry(12, 100, kBoxButtonWidth, kBoxButtonHeight);
    ok->setDefault(true);
    auto* cancel = make_button("NewCancelButton", "Cancel", new_machine_layout_);
    cancel->setGeometry(144, 100, kBoxButtonWidth, kBoxButtonHeight);
    new_machine_layout_->hide();
    const auto accept = [this] {
        terminal_->formats().create_format(new_machine_name_->text().toStdString());
    };
    connect(ok, &QPushButton::clicked, this, accept);
    connect(new_machine_name_, &QLineEdit::returnPressed, this, accept);
    connect(cancel, &QPushButton::clicked, this, [this] {
        terminal_->overlays().new_machine_visible = false;
        terminal_->overlays().changed();
        close_keyboard();
    });
}

void MainWindow::build_shortcuts_layout() {
    shortcuts_layout_ = new ShortcutsEditor(terminal_->formats().shortcuts(), this);
    connect(shortcuts_layout_->button("AddButton"), &QPushButton::clicked, this,
            [this] { terminal_->formats().add_shortcut(); });
    connect(shortcuts_layout_->button("SaveShortcutsButton"), &QPushButton::clicked, this,
            [this] { terminal_->formats().save_shortcuts(); });
    connect(shortcuts_layout_->button("NewDirButton"), &QPushButton::clicked, this,
            [this] { terminal_->formats().browse_shortcut_folder(); });
    connect(shortcuts_layout_->button("CancelButton"), &QPushButton::clicked, this, [this] {
        terminal_->overlays().shortcuts_visible = false;
        terminal_->overlays().changed();
        close_keyboard();
    });
}

void MainWindow::build_popups() {
    const auto popup = [this](const char* name) {
        auto* list = new QListWidget(this);
        list->setObjectName(name);
        QFont font = list->font();
        font.setPixelSize(25);
        list->setFont(font);
        list->setUniformItemSizes(true);
        list->setStyleSheet(
            "QListWidget { background-color: #26384a; color: white; }"
            "QListWidget::item { height: 60px; }"
            "QListWidget::item:selected { background-color: #4678b4; }");
        list->hide();
        return list;
    };
    machine_list_view_ = popup("MachineListView");
    shortcut_list_view_ = popup("ShortcutListView");
    connect(machine_dropdown_, &DropdownBox::tapped, this, [this] { show_machine_list(); });
    connect(machine_dropdown_, &DropdownBox::double_tapped, this,
            [this] { terminal_->formats().reload_machine_format(); });
    connect(machine_list_view_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* i) {
        const int row = machine_list_view_->row(i);
        machine_list_view_->hide();
        terminal_->formats().choose_machine(row);
    });
    connect(shortcut_dropdown_, &DropdownBox::tapped, this, [this] { show_shortcut_list(); });
    connect(shortcut_list_view_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* i) {
        const int row = shortcut_list_view_->row(i);
        shortcut_list_view_->hide();
        terminal_->formats().choose_shortcut(row);
    });
    // shortcut_list_released: a Ctrl-release on the list only puts the keyboard away.
    shortcut_list_view_->viewport()->installEventFilter(this);
    terminal_->settings().subscribe_view([this] { refresh_popups(); });
    terminal_->formats().shortcuts().subscribe([this] { refresh_popups(); });
}

void MainWindow::refresh_popups() {
    const auto fill = [](QListWidget* list, const std::vector<std::string>& items, double width) {
        show_items(list, items);
        list->setFixedWidth(static_cast<int>(width));
    };
    fill(machine_list_view_, terminal_->settings().machine_list(),
         terminal_->settings().machine_list_width());
    fill(shortcut_list_view_, terminal_->formats().shortcuts().list_items(),
         terminal_->formats().shortcuts().list_width());
    show_items(shortcut_dropdown_, terminal_->formats().shortcuts().dropdown_items());
    shortcut_dropdown_->setCurrentIndex(terminal_->formats().shortcuts().dropdown_index());
}

// Sets the height from the number of entries and the window's height, so it has to be called again
// when either changes: at each opening and at each layout of the window.
void MainWindow::set_machine_list_count() {
    machine_list_view_->setFixedHeight(popup_list_height(machine_list_view_->count(), height()));
}

// Opens the list, or closes it if it is open. The other list is hidden first in either case, so
// the two do not stand open together.
void MainWindow::show_machine_list() {
    shortcut_list_view_->hide();
    if (machine_list_view_->isVisible()) {
        machine_list_view_->hide();
        return;
    }
    set_machine_list_count();
    // The list belongs to the window, so the point 5 pixels under the dropdown is turned into
    // window coordinates: in the header's usual place that is x = 249 + 16 = 265 and y = 7 + 39 +
    // 5 = 51.
    const QPoint at = machine_dropdown_->mapTo(this, QPoint(0, machine_dropdown_->height() + 5));
    machine_list_view_->move(at);
    machine_list_view_->show();
    // Raised last, over any box or panel that was brought to the front earlier.
    machine_list_view_->raise();
}

// The counterpart of show_machine_list() for the shortcuts, with the same toggling and the same 5
// pixel gap.
void MainWindow::show_shortcut_list() {
    machine_list_view_->hide();
    if (shortcut_list_view_->isVisible()) {
        shortcut_list_view_->hide();
        return;
    }
    shortcut_list_view_->setFixedHeight(popup_list_height(shortcut_list_view_->count(), height()));
    const QPoint at = shortcut_dropdown_->mapTo(this, QPoint(0, shortcut_dropdown_->height() + 5));
    shortcut_list_view_->move(at);
    shortcut_list_view_->show();
    shortcut_list_view_->raise();
}

void MainWindow::edit_shortcuts() {
    terminal_->overlays().shortcuts_visible = true;
    terminal_->overlays().changed();
    // refresh_overlays() does not raise this box, so it is done here to bring it over the open
    // settings panel it was called from.
    shortcuts_layout_->raise();
}

// Tells by position, not by visibility, whether the panel is open, because a parked panel merely
// stands beyond the right edge. More than 10 pixels must show: in a 768 wide window x = 768 is
// parked, 758 still counts as closed and 757 as open.
bool MainWindow::settings_in_view() const {
    return settings_window_->x() < width() - 10;
}

// Slides the panel in, or out when `inverted` is true. Each slide starts from the full end
// position, wherever an interrupted one had got to. The direction is kept in animation_inverted_
// because the finished signal does not carry it.
void MainWindow::run_settings_animation(bool inverted) {
    settings_animation_->stop();
    animation_inverted_ = inverted;
    // Parked, the panel's left edge is the window's right edge; shown, the panel keeps 10 pixels
    // of distance from it. Both come from the present width, so they hold after a resize.
    const QPoint parked(width(), 0);
    const QPoint shown(width() - SettingsWindow::kWidth - 10, 0);
    settings_animation_->setStartValue(inverted ? shown : parked);
    settings_animation_->setEndValue(inverted ? parked : shown);
    settings_animation_->start();
}

void MainWindow::toggle_settings() {
    // The keyboard gives way to the panel, even while a transfer keeps the panel shut.
    if (keyboard_shown()) {
        settings_animation_->stop();
        close_keyboard();
        restore_bar_height();
    }
    if (!terminal_->transfers().buttons_enabled()) return;  // no settings while a transfer runs
    if (settings_in_view()) {
        close_settings();
        return;
    }
    terminal_->files().hide_overlays();
    terminal_->settings().set_settings_caption("Settings: " +
                                               terminal_->formats().store().current_machine_name());
    park_settings_panel();
    settings_window_->raise();
    run_settings_animation(false);
}

void MainWindow::close_settings() {
    if (settings_in_view()) run_settings_animation(true);
}

// Puts the panel away at once, without a slide, and returns whether there was anything to put
// away. A running slide counts as open even while the panel is still beyond the edge. Both tests
// must come before the parking, which changes the position and stops the animation.
bool MainWindow::close_settings_now() {
    const bool open =
        settings_in_view() || settings_animation_->state() == QAbstractAnimation::Running;
    park_settings_panel();  // stops a slide under way, so its end saves nothing
    return open;
}

// The panel's own closing button. The slide out is what leads to saving: its end reaches the
// terminal through settings_slide_finished().
void MainWindow::end_settings() {
    run_settings_animation(true);
    close_keyboard();
}

void MainWindow::settings_slide_finished() {
    terminal_->formats().settings_slide_finished(animation_inverted_);
}

QComboBox* MainWindow::machine_dropdown() const {
    return machine_dropdown_;
}

void MainWindow::build_find_bar() {
    find_bar_ = new FindBar(*editor_, this);
    connect(find_bar_, &FindBar::opened_or_closed, this, [this] { place_overlays(); });
    connect(find_bar_, &FindBar::caret_placed, this,
            [this] { terminal_->files().editor_clicked(); });
    // On a keyboard the bar opens without the screen's keys: the operator has real ones.
    auto* go_to_line = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
    connect(go_to_line, &QShortcut::activated, this, [this] {
        if (!focus_large_program_field(FindBarField::kLine)) find_bar_->open_at_line_field();
    });
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(find, &QShortcut::activated, this, [this] {
        if (!focus_large_program_field(FindBarField::kText)) find_bar_->open_at_text_field();
    });
}

// Puts the caret into the large program's line or find field and returns that field. Null means
// that no large program is in view, and the caller then uses the find bar.
QLineEdit* MainWindow::focus_large_program_field(FindBarField field) {
    // A large program has its own line and find fields, always in sight above its lines.
    if (!large_program_view_->isVisible()) return nullptr;
    QLineEdit* edit = field == FindBarField::kLine ? large_program_view_->line_edit()
                                                   : large_program_view_->find_edit();
    edit->setFocus();
    // With the old entry selected, the first key typed replaces it.
    edit->selectAll();
    return edit;
}

void MainWindow::open_find_bar(FindBarField field) {
    if (QLineEdit* edit = focus_large_program_field(field)) {
        // Sent on the view's behalf: it runs the constructor's handler for a tapped field, which
        // brings up the right page of the keyboard.
        emit large_program_view_->field_tapped(edit);
        return;
    }
    // From the menu, a touch: the field gets the screen's keyboard as a tap on it would.
    if (field == FindBarField::kLine) {
        find_bar_->open_at_line_field();
        field_tapped(kTargetGoToLineEdit);
    } else {
        find_bar_->open_at_text_field();
        field_tapped(kTargetFindEdit);
    }
}

void MainWindow::build_menu() {
    auto* menu = new QMenu(menu_button_);
    if (terminal_->system_menu().has_separator()) menu->addSeparator();
    for (const auto& entry : terminal_->system_menu().entries()) {
        QAction* action = menu->addAction(qs(entry.label));
        const int command = entry.command;
        connect(action, &QAction::triggered, this,
                [this, command] { menu_key(command + SystemMenu::kKeyCodeOffset); });
        // The menu says F1; the key works wherever the focus is, the editor too.
        if (entry.label.ends_with("\tF1")) {
            auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
            connect(f1, &QShortcut::activated, action, &QAction::trigger);
        }
    }
    menu->addSeparator();
    for (const auto& entry : terminal_->system_menu().editor_entries()) {
        QAction* action = menu->addAction(qs(entry.label));
        const int command = entry.command;
        connect(action, &QAction::triggered, this,
                [this, command] { menu_key(command + SystemMenu::kKeyCodeOffset); });
    }
    QAction* restart = menu->addAction("Restart at Tool Change");
    restart->setObjectName("RestartAtToolChangeAction");
    connect(restart, &QAction::triggered, this, [this] { restart_window_->open_list(); });
    // Changes stands in the menu only while the program in question has revisions.
    auto* changes = new QAction("Changes", menu);
    changes->setObjectName("ChangesAction");
    connect(changes, &QAction::triggered, this, [this] { show_changes(); });
    // A tablet without a window manager has no close button: the menu ends the program. Not
    // while a transfer runs, which the end would cut off.
    QAction* before_quit = menu->addSeparator();
    QAction* quit = menu->addAction("Quit");
    quit->setObjectName("QuitAction");
    connect(quit, &QAction::triggered, this, [this] { close(); });
    // Offered only where it can send: a quiet terminal on a text format.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, restart, changes, before_quit, quit] {
        restart->setEnabled(terminal_->transfers().buttons_enabled() &&
                            terminal_->live().file_type != FileType::kMazatrol);
        // Reading the revisions only reads: it is offered beside a transfer too.
        if (ChangesWindow::has_revisions(changes_program()))
            menu->insertAction(before_quit, changes);
        else
            menu->removeAction(changes);
        quit->setEnabled(terminal_->transfers().buttons_enabled());
    });
    menu_button_->setMenu(menu);
}

void MainWindow::create_widgets() {
    // The machine list is as wide as its longest name in the list's font.
    terminal_->formats().store().set_text_measure([this](const std::string& text) {
        QFont list_font = font();
        list_font.setPixelSize(25);
        return static_cast<double>(QFontMetrics(list_font).horizontalAdvance(qs(text)));
    });
    terminal_->start_up();
    build_restart_window();
    build_resume_window();
    build_first_start();
    build_changes_window();
    build_menu();
    park_settings_panel();
}

// Finds a button by object name, first in the bar and then anywhere below the window, so the
// boxes' buttons can be asked for too. An unknown name gives null, and most callers use the result
// without testing it, so names here and in the build methods must match.
QPushButton* MainWindow::button(const char* name) const {
    for (QPushButton* b : bar_buttons_) {
        if (b->objectName() == name) return b;
    }
    return findChild<QPushButton*>(name);
}

// Items first, then the index, which counts within them.
void MainWindow::refresh_machine_dropdown() {
    show_items(machine_dropdown_, terminal_->settings().machine_dropdown_items());
    machine_dropdown_->setCurrentIndex(terminal_->settings().machine_dropdown_index());
}

// Copies the whole overlay state into the boxes at every notice: texts, then visibility, then
// places. It does not look for what changed, so the code that sets a flag need not know which
// widgets depend on it.
void MainWindow::refresh_overlays() {
    const Overlays& o = terminal_->overlays();
    save_title_->setText(qs(o.save_title));
    folder_label_->setText(qs(o.folder_label));
    // Setting the text moves the cursor to its end. Typing comes back here with the same name, and
    // the test leaves the cursor where the operator is working.
    if (save_filename_edit_->text() != qs(o.save_filename)) {
        save_filename_edit_->setText(qs(o.save_filename));
    }
    delete_filename_label_->setText(qs(o.delete_filename_label));
    save_layout_->setVisible(o.save_visible);
    delete_layout_->setVisible(o.delete_visible);
    new_machine_layout_->setVisible(o.new_machine_visible);
    shortcuts_layout_->setVisible(o.shortcuts_visible);
    // When both are visible the delete box is raised later and so stands over the save box.
    if (o.save_visible) save_layout_->raise();
    if (o.delete_visible) delete_layout_->raise();
    place_overlays();
}

void MainWindow::place_overlays() {
    // Each box at its design place; while the keyboard is up, a box rises until the field
    // the keyboard types into and the box's own buttons stand above the keyboard. The
    // keyboard stands on the window's bottom edge: the maximised window ends where the task
    // bar begins, and so does the keyboard.
    const int keyboard_top = keyboard_shown() ? height() - keyboard_->keyboard_height() : height();
    const auto place = [keyboard_top](QWidget* box, QPoint design, int needed_bottom) {
        box->move(design.x(),
                  std::min(design.y(), keyboard_top - kKeyboardClearance - needed_bottom));
    };
    place(save_layout_, kSaveLayoutPos, save_layout_->height());
    place(new_machine_layout_, kNewMachinePos, new_machine_layout_->height());
    // The shortcut box's buttons stand above its fields; its path field takes no keyboard.
    int shortcuts_bottom = shortcuts_layout_->description_edit()->geometry().bottom() + 1;
    for (const char* name : {"SaveShortcutsButton", "CancelButton"})
        shortcuts_bottom =
            std::max(shortcuts_bottom, shortcuts_layout_->button(name)->geometry().bottom() + 1);
    place(shortcuts_layout_, QPoint(kShortcutsX, shortcut_dropdown_->height() + 10),
          shortcuts_bottom);
    if (find_bar_ && find_bar_->isVisible()) {
        // Over the top of the editor, as wide as it; above the keyboard while that is up.
        const QPoint editor_top = editor_->mapTo(this, QPoint(0, 0));
        // It ends on the button bar, which stands on the keyboard: Reset is never under it.
        const int bar_height = find_bar_->lay_out_for_width(editor_->width());
        const int bar_top = button_bar_->mapTo(this, QPoint(0, 0)).y();
        find_bar_->move(editor_top.x(),
                        std::max(0, std::min(editor_top.y(), bar_top - bar_height)));
        find_bar_->raise();
        editor_->reserve_top(
            std::clamp(find_bar_->y() + bar_height - editor_top.y(), 0,
                       std::max(0, editor_->height() - 2 * editor_->frameWidth())));
    } else if (find_bar_) {
        editor_->reserve_top(0);
    }
}

void MainWindow::park_settings_panel() {
    // A resize parks an open panel at once, without sliding and without saving: its changes
    // stay in the controls and are written at the next slide-out.
    if (settings_animation_) settings_animation_->stop();
    settings_window_->setGeometry(width(), 0, kSettingsPanelWidth, settings_panel_height());
}

// The panel ends where the bar begins. The bar's minimum height is read, not its height:
// setFixedHeight() changes the minimum at once, while the real height waits for the layout. A bar
// taller than the window gives 0.
int MainWindow::settings_panel_height() const {
    return std::max(0, height() - button_bar_->minimumHeight());
}

int MainWindow::flow_buttons() {
    const int width = button_bar_->width();
    const int usable = std::max(width - 2 * kBarMargin, kButtonWidth);
    const int per_row = std::max(1, (usable + kButtonGap) / (kButtonWidth + kButtonGap));
    int shown = 0;
    for (QPushButton* b : bar_buttons_)
        if (!b->isHidden()) ++shown;  // a hidden button (Resume with no stop line) leaves no gap
    const int rows = std::max(1, (shown + per_row - 1) / per_row);
    // Reset opens the bottom row at the right and the rows grow upwards from it: the bar
    // grows into the editor, so Reset keeps its place on the window whatever else is shown,
    // and a finger that knows where it is never meets another button there.
    int placed = 0;
    for (QPushButton* b : bar_buttons_) {
        if (b->isHidden()) continue;
        const int row_from_bottom = placed / per_row;
        const int column = placed % per_row;
        ++placed;
        const int right = width - kBarMargin - column * (kButtonWidth + kButtonGap);
        b->move(right - kButtonWidth,
                kBarMargin + (rows - 1 - row_from_bottom) * (kButtonHeight + kButtonGap));
    }
    return rows;
}

void MainWindow::size_button_bar() {
    const int rows = flow_buttons();
    bar_height_ = button_bar_height(false, kButtonHeight) + (rows - 1) * (kButtonHeight + kButtonGap);
    const int room = keyboard_shown() ? keyboard_->keyboard_height() : 0;
    set_bar_height(static_cast<int>(bar_height_ + 0.5) + room);
}

void MainWindow::set_bar_height(int height) {
    button_bar_->setFixedHeight(height);
    settings_window_->resize(kSettingsPanelWidth, settings_panel_height());
    // Lay the window out now: what is placed next (a panel's scroll, a box) measures it.
    if (layout()) layout()->activate();
    // The windows over this one end on the bar wherever the bar now begins.
    for (BarOverlay* overlay :
         std::initializer_list<BarOverlay*>{resume_window_, changes_window_, first_start_guide_,
                                            preset_box_})
        if (overlay) overlay->fit_to_parent();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the window is shown again; the terminal is told of the first
    // one only.
    if (!shown_once_) {
        shown_once_ = true;
        first_show();
    }
}

void MainWindow::first_show() {
    terminal_->window_shown();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    lay_out();
}

// Fits everything that depends on the window's size. The bar and the keyboard come before the
// boxes, because the boxes are placed by the heights those two end up with. An open settings panel
// is closed by this.
void MainWindow::lay_out() {
    park_settings_panel();
    // The bar keeps its first height until the browser has noted that the window is shown.
    if (terminal_->browser().window_shown()) size_button_bar();
    set_machine_list_count();
    shortcut_list_view_->setFixedHeight(popup_list_height(shortcut_list_view_->count(), height()));
    // Laid out again, the keyboard gives the bar its room again (keyboard_shown_or_hidden).
    if (keyboard_) keyboard_->show_keyboard(keyboard_->keyboard_mode());
    place_overlays();
}

void MainWindow::attach_keyboard(KeyboardWindow* keyboard) {
    keyboard_ = keyboard;
    keyboard_->set_main_window(this);
    keyboard_->set_editor(editor_);
    keyboard_->set_auto_keyboard([this] { return terminal_->settings().auto_keyboard(); });
    keyboard_->on_done_for_editor = [this] { restore_bar_height(); };
    keyboard_->on_shown_or_hidden = [this] { keyboard_shown_or_hidden(); };
    const std::pair<int, QLineEdit*> fields[] = {
        {kTargetFilterEdit, filter_edit_},
        {kTargetAfterString, settings_window_->after_string()},
        {kTargetPunchWait, settings_window_->punch_wait()},
        {kTargetDefaultExtensionEdit, settings_window_->default_extension()},
        {kTargetDefaultReadDirectory, settings_window_->default_read_directory()},
        {kTargetShortcutDescriptionEdit, shortcuts_layout_->description_edit()},
        {kTargetComPortCombobox, settings_window_->com_port()->lineEdit()},
        {kTargetNewMachineName, new_machine_name_},
        {kTargetSaveFilenameEdit, save_filename_edit_},
        {kTargetGoToLineEdit, find_bar_->line_edit()},
        {kTargetFindEdit, find_bar_->text_edit()},
        {kTargetGuideServerEdit, first_start_guide_->server_edit()},
        {kTargetGuideFolderEdit, first_start_guide_->folder_edit()},
        {kTargetGuideNameEdit, first_start_guide_->name_edit()},
        {kTargetPresetNameEdit, preset_box_->name_edit()},
    };
    for (const auto& [target, field] : fields) {
        keyboard_->register_field(target, field);
        keyboard_fields_[field] = target;
        field->installEventFilter(this);
    }
    // Esc closes the keyboard wherever the focus is in this window.
    qApp->installEventFilter(this);
}

// Watches the header, the shortcut list, the keyboard's fields and, through the application, the
// Esc key. It only looks on: the event goes on to its widget in every case. The application's
// filter and a widget's own both lead here, so one event can pass twice, and each branch can be
// repeated without a different result.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == header_ && event->type() == QEvent::Resize) {
        // The header's own change of height comes through here as well; with the same width and
        // texts the decision comes out the same.
        progress_own_line_ = false;  // the new width decides afresh
        lay_out_header();
    } else if (event->type() == QEvent::MouseButtonRelease &&
               watched == shortcut_list_view_->viewport()) {
        // A list's mouse events go to its viewport, so that is the object compared above.
        const auto* release = static_cast<QMouseEvent*>(event);
        if (release->button() == Qt::LeftButton && (release->modifiers() & Qt::ControlModifier))
            close_keyboard();
    } else if (event->type() == QEvent::MouseButtonPress) {
        // A press on an object that is not in the table finds nothing and is left alone.
        const auto field = keyboard_fields_.find(watched);
        if (field != keyboard_fields_.end()) {
            if (field->second == kTargetShortcutDescriptionEdit)
                shortcut_description_tapped();
            else
                field_tapped(field->second);
        }
    } else if (event->type() == QEvent::KeyRelease && keyboard_ &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // The application's filter also reports objects that are not widgets, hence the cast. A
        // dialog is a window of its own, so Esc released in one leaves this keyboard up.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) keyboard_->hide_keyboard();
    }
    return QWidget::eventFilter(watched, event);
}

// Without an attached keyboard the answer is no, so callers may use keyboard_ after a yes.
bool MainWindow::keyboard_shown() const {
    return keyboard_ && keyboard_->keyboard_mode() != kKeyboardHidden;
}

// Takes the keyboard's share off the bar and leaves the bar's own height, rounded to whole pixels.
void MainWindow::restore_bar_height() {
    set_bar_height(static_cast<int>(bar_height_ + 0.5));
}

void MainWindow::keyboard_shown_or_hidden() {
    if (!keyboard_shown()) large_program_view_->set_typed_field(nullptr);
    if (keyboard_shown()) {
        // The bar stands on the keyboard: Reset stays in reach above it, and the editor ends
        // where the bar begins.
        set_bar_height(static_cast<int>(bar_height_ + 0.5) + keyboard_->keyboard_height());
    } else if (keyboard_->target() != kTargetEditor) {
        // The editor's keyboard gives the room back only through "done", the Edit button,
        // the gear or a resize; a field's keyboard whenever it goes.
        restore_bar_height();
    }
    place_overlays();
    if (restart_window_) restart_window_->fit_to_parent();
}

void MainWindow::field_tapped(int target) {
    if (!keyboard_) return;
    keyboard_->set_target(target);
    // A line number takes digits only: its field brings the numbers even over the letters.
    if (!keyboard_shown() || target == kTargetGoToLineEdit)
        keyboard_->show_keyboard(target == kTargetPunchWait || target == kTargetGoToLineEdit
                                     ? kKeyboardNumbers
                                     : kKeyboardLetters);
    QWidget* field = nullptr;
    for (const auto& [widget, code] : keyboard_fields_) {
        if (code == target) field = static_cast<QWidget*>(widget);
    }
    if (target >= kTargetAfterString && target <= kTargetComPortCombobox && field) {
        // The settings fields sit in the panel's scrolled content, which ends on the bar that
        // stands on the keyboard; the combo box's text field is measured by its box.
        QWidget* measured = target == kTargetComPortCombobox ? settings_window_->com_port() : field;
        settings_window_->keep_in_view(measured);
    }
    if (field && target >= kTargetGuideServerEdit && target <= kTargetGuideNameEdit) {
        // The guide ends on the bar, which now stands on the keyboard: its step scrolls the
        // field back into sight once it is laid out for the smaller room.
        QTimer::singleShot(0, first_start_guide_, [this, field] {
            first_start_guide_->keep_in_view(field);
        });
    }
    activateWindow();
    if (field) field->setFocus();
}

// Unlike field_tapped(), this does not set the focus itself: the press that led here goes on to
// the field and does so.
void MainWindow::shortcut_description_tapped() {
    if (!keyboard_) return;
    keyboard_->set_target(kTargetShortcutDescriptionEdit);
    if (!keyboard_shown()) keyboard_->show_keyboard(kKeyboardLetters);
}

void MainWindow::show_editor_keyboard() {
    if (!terminal_->settings().auto_keyboard()) {
        if (keyboard_) {
            keyboard_->hide_keyboard();
            restore_bar_height();
        }
        // A button that does nothing reads as broken: say why and where to change it.
        show_message_box(this, "On-Screen Keyboard Off",
                         "Auto Keyboard in the settings panel turns it on.", kBoxWarningOk);
        return;
    }
    if (!keyboard_) return;
    if (keyboard_shown()) {
        keyboard_->set_target(0);
        settings_animation_->stop();
        keyboard_->hide_keyboard();
        restore_bar_height();
        return;
    }
    keyboard_->set_target(kTargetEditor);
    // The bar takes the keyboard's height on top of its own (keyboard_shown_or_hidden), so
    // the editor's last line and Reset both stay above the keyboard.
    keyboard_->show_keyboard(kKeyboardLetters);
}

// May be called with the keyboard hidden or not yet attached. Whether the bar comes down with it
// depends on the target, as keyboard_shown_or_hidden() decides.
void MainWindow::close_keyboard() {
    if (keyboard_) keyboard_->hide_keyboard();
}

// Opens the letters even if the numbers are showing. The focus is not moved here;
// focus_save_filename() does that.
void MainWindow::show_keyboard_for_save_name() {
    if (!keyboard_) return;
    keyboard_->set_target(kTargetSaveFilenameEdit);
    keyboard_->show_keyboard(kKeyboardLetters);
}

// The terminal can refuse, and the ignored event then leaves the window open. Otherwise it is shut
// down before the event is accepted, while the editor and the other widgets still exist.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (!terminal_->may_close()) {
        event->ignore();
        return;
    }
    terminal_->shut_down();
    event->accept();
}

// The terminal sees a key first; a true answer means it has used the key up. The others take Qt's
// usual way.
void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (terminal_->key_down(event->key())) return;
    QWidget::keyPressEvent(event);
}

// sendEvent() delivers at once and returns when the key has been handled, which is why the event
// can live on the stack.
void MainWindow::menu_key(int key_code) {
    QKeyEvent event(QEvent::KeyPress, key_code, Qt::NoModifier);
    QCoreApplication::sendEvent(this, &event);
}

void MainWindow::display_status(const std::string& text, StatusMeaning meaning) {
    status_text_ = qs(text);
    status_label_->setStyleSheet(status_style(meaning));
    status_label_->setProperty("meaning", static_cast<int>(meaning));
    // Bold through the font, not the style sheet: the header fits the text by its font.
    status_bold_ = meaning == StatusMeaning::kHeld || meaning == StatusMeaning::kAlarm;
    lay_out_header();
}

// An empty text hides the line and ends its stay on a row of its own.
void MainWindow::display_progress(const std::string& text) {
    progress_text_ = qs(text);
    lay_out_header();
}

void MainWindow::lay_out_header() {
    const int right = header_->width() - kHeaderRightMargin;

    // The status line: 20 points, smaller for a long message; cut at its end only when even
    // the smallest size cannot hold it.
    QFont status_font = status_label_->font();
    const int status_room = std::max(0, right - kStatusPos.x());
    const auto fits = [&] {
        return QFontMetrics(status_font).horizontalAdvance(status_text_) <= status_room;
    };
    status_font.setBold(status_bold_);
    for (int size = kStatusPointSize; size >= kStatusLeastPointSize; --size) {
        status_font.setPointSize(size);
        if (fits()) break;
    }
    // The words come before their weight: a long alarm that bold would cut is set plain, its
    // fill still says what it is.
    if (!fits() && status_font.bold()) {
        status_font.setBold(false);
        for (int size = kStatusPointSize; size >= kStatusLeastPointSize; --size) {
            status_font.setPointSize(size);
            if (fits()) break;
        }
    }
    status_label_->setFont(status_font);
    status_label_->setText(
        QFontMetrics(status_font).elidedText(status_text_, Qt::ElideRight, status_room));
    status_label_->adjustSize();
    // A smaller line stays in the middle of the status row.
    QFont design_font = status_font;
    design_font.setPointSize(kStatusPointSize);
    const int row_height = QFontMetrics(design_font).height();
    status_label_->move(kStatusPos.x(),
                        kStatusPos.y() + std::max(0, row_height - status_label_->height()) / 2);

    // The row of the file name: the progress stands at its design place, or after a long
    // name where the row is wide enough; where it is not, the name is shortened in the middle
    // (its start and its extension tell programs apart) and, failing that, the progress goes
    // to a line of its own under the row.
    const QFontMetrics name_metrics(short_filename_display_->font());
    const QFontMetrics progress_metrics(progress_label_->font());
    const int name_width = name_metrics.horizontalAdvance(file_name_text_);
    const int progress_width =
        progress_text_.isEmpty() ? 0 : progress_metrics.horizontalAdvance(progress_text_);
    if (progress_text_.isEmpty()) progress_own_line_ = false;
    int name_room = right - kFileNamePos.x();
    QPoint progress_at = kProgressPos;
    if (progress_width > 0 && !progress_own_line_) {
        const int after_name =
            std::max(kProgressPos.x(), kFileNamePos.x() + name_width + kHeaderGap);
        if (after_name + progress_width <= right) {
            progress_at.setX(after_name);
        } else if (kProgressPos.x() + progress_width <= right) {
            name_room = kProgressPos.x() - kHeaderGap - kFileNamePos.x();
        } else {
            progress_own_line_ = true;
        }
    }
    short_filename_display_->setText(
        name_metrics.elidedText(file_name_text_, Qt::ElideMiddle, std::max(0, name_room)));
    short_filename_display_->adjustSize();
    short_filename_display_->move(kFileNamePos);

    progress_label_->setText(progress_text_);
    int header_height = kHeaderHeight;
    if (progress_own_line_) {
        const int top = std::max(short_filename_display_->geometry().bottom(),
                                 xon_led_->geometry().bottom()) + 3;
        const int width = std::max(1, right - kProgressLineX);
        progress_label_->setWordWrap(true);
        progress_label_->setGeometry(kProgressLineX, top, width,
                                     progress_label_->heightForWidth(width));
        header_height = std::max(header_height, progress_label_->geometry().bottom() + 7);
    } else {
        progress_label_->setWordWrap(false);
        progress_label_->adjustSize();
        progress_label_->move(progress_at);
    }
    progress_label_->setVisible(!progress_text_.isEmpty());
    if (header_->height() != header_height) header_->setFixedHeight(header_height);
}

// Uses the progress label, so the reason stays in sight until the next display_progress() replaces
// it.
void MainWindow::display_port_problem(const std::string& reason) {
    // The progress line is free while the port is shut: no transfer can run.
    display_progress(reason);
}

void MainWindow::display_xon_indicator(bool on) {
    const char* name = on ? "ledon-c-48" : "ledoff-c-48";
    xon_led_->setPixmap(named_image(name));
    xon_led_->setProperty("image", name);
}

void MainWindow::set_subprogram_label(const std::string& text) {
    subprogram_label_->setText(qs(text));
    subprogram_label_->adjustSize();
}

void MainWindow::display_resume_button(bool visible) {
    resume_offered_ = visible;
    show_resume_button();
}

void MainWindow::show_resume_button() {
    // Not while a transfer runs, when it cannot be pressed: its row would take the editor's
    // room, which a small screen with the keyboard up does not have.
    const bool visible =
        resume_offered_ && terminal_ && terminal_->transfers().buttons_enabled();
    QPushButton* resume = button("ResumeButton");
    if (!resume || resume->isHidden() == !visible) return;
    resume->setVisible(visible);
    size_button_bar();
}

void MainWindow::show_large_program(LargeProgram* program) {
    if (restart_window_) restart_window_->program_changed();
    large_program_view_->set_program(program);
    // The editor stays disabled behind the view, so that no key of the on-screen keyboard
    // lands in a text nobody sees.
    editor_->setEnabled(!program);
    // The one that goes is hidden before the other shows: for a moment both in the row would
    // ask the window for their two widths, and a top-level window grows past the screen for it.
    QWidget* going = program ? static_cast<QWidget*>(editor_) : large_program_view_;
    QWidget* coming = program ? static_cast<QWidget*>(large_program_view_) : editor_;
    going->hide();
    coming->show();
    // The Edit button's keyboard types into what stands in the editor's place.
    if (keyboard_)
        keyboard_->set_editor(program ? static_cast<QWidget*>(large_program_view_->find_edit())
                                      : editor_);
}

void MainWindow::set_transfer_buttons_enabled(bool enabled) {
    for (const char* name :
         {"SendButton", "ReceiveButton", "SaveButton", "ClearButton", "ResumeButton"}) {
        button(name)->setEnabled(enabled);
    }
    // The header names the machine being fed: it may not change to another one meanwhile.
    machine_dropdown_->setEnabled(enabled);
    if (!enabled) machine_list_view_->hide();
    // A transfer began (Send or Receive from the bar): the question is over.
    if (!enabled && resume_window_) resume_window_->close_window();
    show_resume_button();
}

int MainWindow::message_box(const std::string& message, const std::string& detail, int kind) {
    return show_message_box(this, message, detail, kind);
}

// Does not return until the box is closed. exec() runs an event loop of its own meanwhile, so
// timers and port events are still handled and can call back into this window.
void MainWindow::show_message(const std::string& text) {
    QMessageBox box(this);
    box.setText(qs(text));
    box.setStandardButtons(QMessageBox::Ok);
    style_message_box(box);
    box.exec();
}

// True only for the Abort button. Esc or closing the box counts as Ignore, so a transfer is not
// ended by a key pressed in passing.
bool MainWindow::ask_abort(const std::string& text) {
    QMessageBox box(QMessageBox::Warning, windowTitle(), qs(text),
                    QMessageBox::Abort | QMessageBox::Ignore, this);
    box.setEscapeButton(QMessageBox::Ignore);
    style_message_box(box);
    return box.exec() == QMessageBox::Abort;
}

// An executable file is started with the parameter. Anything else, a missing file included, goes
// to open_document(), and the parameter is not used.
void MainWindow::shell_open(const std::string& file, const std::string& parameter) {
    const QFileInfo info(qs(file));
    if (info.isFile() && info.isExecutable()) {
        start_program(file, parameter);
    } else {
        open_document(file);
    }
}

std::string MainWindow::select_folder() {
    // The picker opens on the folder the browser shows: the folder wanted is mostly near it.
    return pick_folder(this, terminal_->browser().current_folder());
}

void MainWindow::set_caption(const std::string& caption) {
    setWindowTitle(qs(caption));
}

void MainWindow::display_short_filename(const std::string& name) {
    file_name_text_ = qs(name);
    // The label may show the name shortened in the middle; the tooltip has all of it.
    short_filename_display_->setToolTip(file_name_text_);
    lay_out_header();
}

void MainWindow::set_clipboard_text(const std::string& text) {
    QApplication::clipboard()->setText(qs(text));
}

void MainWindow::open_document(const std::string& target) {
    const QString text = qs(target);
    // The guide opens here: a shop tablet may have no browser to open it in.
    if (text.endsWith(".htm") && QFileInfo(text).isFile()) {
        if (!help_view_) help_view_ = new HelpView(this);
        // Over the window but not its button bar: Reset stays in reach while the guide is read.
        QRect area(mapToGlobal(QPoint(0, 0)), size());
        area.setBottom(button_bar_->mapToGlobal(QPoint(0, 0)).y() - 1);
        if (help_view_->show_page(text, area)) return;
    }
    const QUrl url = QFileInfo(text).isAbsolute() ? QUrl::fromLocalFile(text) : QUrl(text);
    QDesktopServices::openUrl(url);
}

// The callback is set from outside and may be empty; the call then does nothing. show_journal()
// works the same way.
void MainWindow::show_about_box() {
    if (show_about) show_about();
}

void MainWindow::show_journal() {
    if (show_journal_view) show_journal_view();
}

// Leaves nothing selected and the cursor at the end, so typing adds to the proposed name and does
// not replace it.
void MainWindow::focus_save_filename() {
    save_filename_edit_->setFocus();
    save_filename_edit_->deselect();
    save_filename_edit_->setCursorPosition(save_filename_edit_->text().size());
}

}  // namespace perfora
