/*
 * Builds the main window's regions and ties them to a DncSystem, which the form owns and which is
 * given the form to call back. Showing, closing and key presses are passed on to that system, and
 * menu choices are turned into key presses so that they take the same route. Construction has a
 * fixed order: the system, the widgets, then FormCreate(), which starts the system and builds the
 * menu.
 */
#include "ui/main_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/message_box.h"

namespace perfora {
namespace {

constexpr int kLeftPanelWidth = 249;
constexpr int kHeaderHeight = 115;
constexpr int kEditorMargin = 10;
constexpr int kButtonBarHeight = 60;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

TMainForm::TMainForm(ProductEnvironment environment, EventLoop& loop, QWidget* parent)
    : QWidget(parent) {
    setObjectName("TMainForm");
    // build_regions() subscribes to this system's settings, so the system comes first. The labels
    // do not exist yet and the display methods use them unchecked, so those must not be called
    // before build_regions() has made them.
    system_ = std::make_unique<DncSystem>(std::move(environment), *this, *this, loop);
    build_regions();
    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::build_regions() {
    resize(768, 480);
    setAttribute(Qt::WA_StyledBackground);
    // The # selectors match the object names set below; a renamed frame loses its background.
    setStyleSheet(
        "QWidget#TMainForm, QFrame#Header, QFrame#EditorPlace, QFrame#FlowLayout1 {"
        " background-color: #1d2733; }"
        "QFrame#LeftPanel { background-color: #26384a; }"
        "QFrame#FilterBar { background-color: #2f4a63; }"
        "QLabel { color: white; }");

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    left_panel_ = new QFrame(this);
    left_panel_->setObjectName("LeftPanel");
    left_panel_->setFixedWidth(kLeftPanelWidth);
    auto* left = new QVBoxLayout(left_panel_);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    auto* filter_bar = new QFrame(left_panel_);
    filter_bar->setObjectName("FilterBar");
    filter_bar->setFixedHeight(kHeaderHeight);
    left->addWidget(filter_bar);
    auto* files_place = new QFrame(left_panel_);
    files_place->setObjectName("FilesListView");
    left->addWidget(files_place, 1);
    root->addWidget(left_panel_);

    auto* right = new QVBoxLayout();
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    root->addLayout(right, 1);

    header_ = new QFrame(this);
    header_->setObjectName("Header");
    header_->setFixedHeight(kHeaderHeight);
    right->addWidget(header_);

    // The dropdown is drawn one and a half times its design size (150 x 26 at 16, 7).
    machine_dropdown_ = new QComboBox(header_);
    machine_dropdown_->setObjectName("MachineDropdown");
    machine_dropdown_->setGeometry(16, 7, 225, 39);
    QFont dropdown_font = machine_dropdown_->font();
    dropdown_font.setPointSizeF(dropdown_font.pointSizeF() * 1.5);
    machine_dropdown_->setFont(dropdown_font);
    // With the focus, the dropdown would take arrow keys and letters as a choice of machine
    // instead of leaving them to the form.
    machine_dropdown_->setFocusPolicy(Qt::NoFocus);

    menu_button_ = new QToolButton(header_);
    menu_button_->setObjectName("MenuButton");
    menu_button_->setGeometry(370, 6, 40, 40);
    menu_button_->setText(QString::fromUtf8("\u2630"));
    menu_button_->setFocusPolicy(Qt::NoFocus);
    menu_button_->setPopupMode(QToolButton::InstantPopup);

    status_label_ = new QLabel(header_);
    status_label_->setObjectName("StatusLabel");
    // The header has no layout, so nothing resizes this label when its text changes;
    // display_status() does it with adjustSize().
    status_label_->move(12, 48);
    QFont status_font = status_label_->font();
    status_font.setPointSize(20);
    status_label_->setFont(status_font);
    status_label_->setWordWrap(false);
    status_label_->setStyleSheet("color: #FFFF00;");

    file_label_ = new QLabel("File:", header_);
    file_label_->move(50, 84);
    short_filename_display_ = new QLabel(header_);
    short_filename_display_->setObjectName("ShortFilenameDisplay");
    short_filename_display_->move(96, 81);

    subprogram_label_ = new QLabel("---", header_);
    subprogram_label_->setObjectName("SubProgramLabel");
    subprogram_label_->move(456, 12);
    QFont small_font = subprogram_label_->font();
    small_font.setPointSize(10);
    subprogram_label_->setFont(small_font);
    subprogram_label_->adjustSize();

    editor_place_ = new QFrame(this);
    editor_place_->setObjectName("EditorPlace");
    auto* editor_row = new QHBoxLayout();
    editor_row->setContentsMargins(kEditorMargin, 0, kEditorMargin, 0);
    editor_row->addWidget(editor_place_);
    right->addLayout(editor_row, 1);

    button_bar_ = new QFrame(this);
    button_bar_->setObjectName("FlowLayout1");
    button_bar_->setFixedHeight(kButtonBarHeight);
    right->addWidget(button_bar_);

    system_->settings().subscribe_view([this] { refresh_machine_dropdown(); });
}

void TMainForm::build_menu() {
    auto* menu = new QMenu(menu_button_);
    if (system_->system_menu().has_separator()) menu->addSeparator();
    for (const auto& entry : system_->system_menu().entries()) {
        QAction* action = menu->addAction(qs(entry.label));
        // Copied because the handler runs long after the loop has ended. The offset turns the
        // command into the key code that key_down() receives.
        const int command = entry.command;
        connect(action, &QAction::triggered, this,
                [this, command] { KeyDown(command + SystemMenu::kKeyCodeOffset); });
    }
    menu_button_->setMenu(menu);
}

// The measure is handed over before main_form_create(), so start-up can already use it; the menu
// is built afterwards, from the entries as they then stand.
void TMainForm::FormCreate() {
    // The machine list is as wide as its longest name in the list's font.
    system_->store().set_text_measure([this](const std::string& text) {
        QFont list_font = font();
        list_font.setPixelSize(25);
        return static_cast<double>(QFontMetrics(list_font).horizontalAdvance(qs(text)));
    });
    system_->main_form_create();
    build_menu();
}

void TMainForm::refresh_machine_dropdown() {
    const auto& items = system_->settings().machine_dropdown_items();
    QStringList texts;
    for (const auto& item : items)
        texts << qs(item);
    QStringList current;
    for (int i = 0; i < machine_dropdown_->count(); ++i)
        current << machine_dropdown_->itemText(i);
    // Filled again only when the names differ. clear() and addItems() move the selection, so the
    // index is set after them, and on each call because it can change while the names stay the
    // same.
    if (current != texts) {
        machine_dropdown_->clear();
        machine_dropdown_->addItems(texts);
    }
    machine_dropdown_->setCurrentIndex(system_->settings().machine_dropdown_index());
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A show event can come more than once in the window's life, while FormShow() runs only for
    // the first. The flag is set beforehand, so a show event arriving during form_show() does not
    // start it again.
    if (!shown_once_) {
        shown_once_ = true;
        FormShow();
    }
}

void TMainForm::FormShow() {
    system_->form_show();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!system_->form_close_query()) {
        event->ignore();
        return;
    }
    system_->form_close();
    event->accept();
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
    // A key the system does not take goes to QWidget, which ignores the event so that a parent can
    // have it.
    if (system_->key_down(event->key())) return;
    QWidget::keyPressEvent(event);
}

// sendEvent() delivers before it returns, so the event can live on the stack and has been handled
// when this method ends.
void TMainForm::KeyDown(int key_code) {
    QKeyEvent event(QEvent::KeyPress, key_code, Qt::NoModifier);
    QCoreApplication::sendEvent(this, &event);
}

void TMainForm::display_status(const std::string& text, std::uint32_t argb) {
    status_label_->setText(qs(text));
    // The colour is written as #AARRGGBB, which keeps its alpha: 0xFFFFFF00 gives #ffffff00,
    // opaque yellow.
    status_label_->setStyleSheet(
        QString("color: %1;").arg(QColor::fromRgba(argb).name(QColor::HexArgb)));
    status_label_->adjustSize();
}

void TMainForm::display_xon_indicator(bool) {}

void TMainForm::set_subprogram_label(const std::string& text) {
    subprogram_label_->setText(qs(text));
    subprogram_label_->adjustSize();
}

void TMainForm::set_transfer_buttons_enabled(bool) {}

int TMainForm::message_box(const std::string& message, const std::string& detail, int kind) {
    return show_message_box(this, message, detail, kind);
}

void TMainForm::set_caption(const std::string& caption) {
    setWindowTitle(qs(caption));
}

void TMainForm::open_document(const std::string& target) {
    const QString text = qs(target);
    // A file path must not be parsed as a URL: in /docs/part#2.pdf the # would start a fragment
    // and cut the name short. Anything but an absolute path is taken as a URL.
    const QUrl url = QFileInfo(text).isAbsolute() ? QUrl::fromLocalFile(text) : QUrl(text);
    QDesktopServices::openUrl(url);
}

void TMainForm::show_about_box() {
    if (show_about) show_about();
}

}  // namespace perfora
