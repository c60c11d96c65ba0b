/*
 * Lays out the scrolled settings panel by fixed geometry and keeps its controls and the settings
 * model in step both ways. An operator's edit fires a Qt signal, a lambda set up in build() hands
 * the value to the model's setter, and the view subscription leads back to refresh(), which draws
 * the model into the controls. The two directions share refreshing_, which stops the signals
 * refresh() causes from being written back as edits. build() has to run before the first
 * refresh(), because refresh() finds the radio buttons and check boxes by object name and uses
 * them directly.
 */
#include "ui/settings_window.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QToolButton>

#include "config/settings_model.h"
#include "ui/images.h"
#include "ui/tick_check_box.h"
#include "ui/port_choice_delegate.h"
#include "ui/touch_style.h"
#include "ui/widget_text.h"

namespace perfora {
namespace {

constexpr int kContentWidth = SettingsWindow::kWidth;
// The content was drawn for 32 px rows; it is laid out taller so that every row takes a finger.
constexpr int row_y(int design_y) { return design_y * 7 / 5; }
// The rows from the handshake's device choice down moved by this much to make room for it.
constexpr int kDeviceRows = 176;
// 1830 + 176 = 2006 design rows, which row_y turns into 2808 px (14042 / 5, rounded down). A
// control placed lower than this would lie outside the content and could not be scrolled to.
constexpr int kContentHeight = row_y(1830 + kDeviceRows);
constexpr int kLeft = 12;
// 241 - 2 * 12 = 217 px, so a full-width field keeps the same margin on both sides.
constexpr int kFieldWidth = kContentWidth - 2 * kLeft;

// Takes a design row, not pixels; the extra 8 px lower the text towards the middle of a taller
// control on the same row. The font is set before adjustSize(), which measures the text with it.
QLabel* heading(const QString& text, QWidget* parent, int y) {
    auto* label = new QLabel(text, parent);
    label->setObjectName("Heading");
    QFont font = label->font();
    font.setPointSize(12);
    font.setBold(true);
    label->setFont(font);
    label->move(kLeft, row_y(y) + 8);
    label->adjustSize();
    return label;
}

// Spans the panel less 4 px at either side. Its object name picks up the white background from the
// window's style sheet, and without that rule the bare frame would draw nothing.
void separator(QWidget* parent, int y) {
    auto* line = new QFrame(parent);
    line->setObjectName("Separator");
    line->setGeometry(4, row_y(y), kContentWidth - 8, 2);
}

// Positions here are plain pixels relative to the widget's parent. The object name matters beyond
// styling: check() and radio() find their widgets by it, so renaming one here means changing the
// lookups in refresh() too.
template <typename Widget>
Widget* place(Widget* widget, const char* name, int x, int y, int w, int h) {
    widget->setObjectName(name);
    widget->setGeometry(x, y, w, h);
    return widget;
}

// A control of the scrolled content at its design row, a finger high.
template <typename Widget>
Widget* place_row(Widget* widget, const char* name, int x, int design_y, int w, int h) {
    return place(widget, name, x, row_y(design_y), w, std::max(h, kFingerRow));
}

}  // namespace

// The order at the end matters: build() creates the widgets, the subscription may then call
// refresh() at any change, and the direct refresh() shows the model's present state without
// waiting for one.
SettingsWindow::SettingsWindow(SettingsModel& settings, QWidget* parent)
    : QFrame(parent), settings_(settings) {
    setObjectName("SettingsWindow");
    setAttribute(Qt::WA_StyledBackground);
    // The backgrounds are tied to object names so that they do not spread to the child widgets,
    // while the text colours go by class and reach the controls inside the scrolled content as
    // well.
    setStyleSheet(
        "QFrame#SettingsWindow, QWidget#SettingsContent { background-color: #2f4a63; }"
        "QFrame#Separator { background-color: white; }"
        "QLabel, QCheckBox, QRadioButton { color: white; }"
        "QCheckBox, QRadioButton { font-size: 12pt; } QLabel#Heading { font-size: 12pt; }"
        // Large, high-contrast marks: the panel is read at arm's length on the shop floor.
        "QCheckBox::indicator, QRadioButton::indicator { width: 24px; height: 24px;"
        " background-color: white; border: 2px solid #1d2733; }"
        "QRadioButton::indicator { border-radius: 14px; }"
        "QCheckBox::indicator { border-radius: 4px; }"
        // Ticked: a dark tick on the default mark's yellow; unticked: white.
        "QCheckBox::indicator:checked { background-color: #ffd84d; border-color: #1d2733; }"
        "QRadioButton::indicator:checked { background-color: qradialgradient(cx:0.5, cy:0.5,"
        " radius:0.5, fx:0.5, fy:0.5, stop:0 #1d2733, stop:0.55 #1d2733, stop:0.6 white,"
        " stop:1 white); }"
        "QLineEdit, QComboBox { font-size: 14pt; min-height: 32px; }"
        // The drop-down lists of the two boxes, in rows a finger can hit.
        "QComboBox QAbstractItemView { font-size: 14pt; }"
        "QComboBox QAbstractItemView::item { min-height: 44px; }"
        "QPushButton { font-size: 13pt; font-weight: bold; background-color: #3d5a78;"
        " color: white; border: 1px solid white; border-radius: 6px; }");
    build();
    settings_.subscribe_view([this] { refresh(); });
    refresh();
}

// Creates the fixed top row and caption, then the scrolled content from top to bottom, and
// connects the signals last, so that filling the controls here does not reach the model as edits.
void SettingsWindow::build() {
    new_format_button_ = place(new QPushButton("New", this), "NewFormatButton", 4, 8, 74, 44);
    delete_format_button_ =
        place(new QPushButton("Delete", this), "DeleteFormatButton", 83, 8, 74, 44);
    end_settings_button_ = place(new QPushButton(QString::fromUtf8("Save \u25B6"), this),
                                 "EndSettingsButton", 162, 8, 74, 44);
    settings_label_ = place(new QLabel(this), "SettingsLabel", 0, 64, kWidth, 40);
    QFont title = settings_label_->font();
    title.setPointSize(18);
    settings_label_->setFont(title);
    settings_label_->setAlignment(Qt::AlignCenter);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("SettingsScroll");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both bars are hidden and a finger pans the area instead. The vertical bar still holds the
    // position and its range, which scroll_offset() and set_scroll_offset() rely on.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScroller::grabGesture(scroll_->viewport(), QScroller::TouchGesture);
    content_ = new QWidget;
    content_->setObjectName("SettingsContent");
    // The content has no layout, so its size must be given outright; the scroll area takes its
    // scrolling range from it. setWidget() then takes ownership, which is why the content is
    // created without a parent.
    content_->setFixedSize(kContentWidth, kContentHeight);
    scroll_->setWidget(content_);
    QWidget* c = content_;

    for (int y : {42, 188, 278, 364, 446, 538, 776})
        separator(c, y);
    // These lines lie below the device choice and so move down with it: 1151 becomes 1327, drawn
    // at 1857 px. A control added below that choice needs the same kDeviceRows.
    for (int y : {1151, 1260, 1368, 1800})
        separator(c, y + kDeviceRows);

    heading("Serial Format:", c, 8);
    heading("Comm Port:", c, 50);
    com_port_ = place_row(new QComboBox(c), "ComPortCombobox", 130, 46, 96, 36);
    // An editable box lets the operator type a port that is not in the list, so the model is given
    // the box's text and not a row index.
    com_port_->setEditable(true);
    // Under the chooser, what the port number opens: the number alone does not say which
    // device server a tablet is about to talk to.
    port_address_ = place_row(new QLabel(c), "PortAddressLabel", kLeft, 84, kFieldWidth, 26);
    port_address_->setStyleSheet("font-size: 12pt;");
    port_address_->setTextInteractionFlags(Qt::NoTextInteraction);
    heading("Baud Rate:", c, 114);
    baud_rate_ = place_row(new QComboBox(c), "BaudrateComboBox", kLeft, 136, 150, 36);
    // The rows keep the model's order, because the row index is what set_baud_rate_index()
    // receives. Adding the first row to an empty box makes it current, and that goes unheard here
    // since the signal is connected further down.
    for (const auto& item : SettingsModel::baud_rate_items())
        baud_rate_->addItem(qs(item));
    // A styled delegate draws the lists' rows at the style's height instead of the menu's;
    // the port list's rows also name what each number opens.
    com_port_->setItemDelegate(new PortChoiceDelegate(com_port_));
    baud_rate_->setItemDelegate(new QStyledItemDelegate(baud_rate_));

    const auto radio_pair = [&](const char* first, const char* first_text, int y1,
                                const char* second, const char* second_text, int y2) {
        // The radio buttons share one parent, and Qt would treat them as a single exclusive set. A
        // group for each pair keeps them apart: without it, choosing 8 Data Bits would clear the
        // stop bit and parity choices.
        auto* group = new QButtonGroup(this);
        auto* a = place_row(new QRadioButton(first_text, c), first, kLeft, y1, kFieldWidth, 32);
        auto* b = place_row(new QRadioButton(second_text, c), second, kLeft, y2, kFieldWidth, 32);
        group->addButton(a);
        group->addButton(b);
        return std::pair{a, b};
    };
    auto [bits7, bits8] =
        radio_pair("DataBits7", "7 Data Bits", 206, "DataBits8", "8 Data Bits", 244);
    auto [stop1, stop2] =
        radio_pair("StopBits1", "1 Stop Bit", 294, "StopBits2", "2 Stop Bits", 330);
    auto [even, none] =
        radio_pair("EvenParity", "Even Parity", 376, "NoneParity", "No Parity", 412);

    // Inside build() this lambda hides the member function of the same name: here check() creates
    // a box, elsewhere it looks one up.
    const auto check = [&](const char* name, const char* text, int y) {
        return place_row(new TickCheckBox(text, c), name, kLeft, y, kFieldWidth, 32);
    };
    auto* wait = check("WaitForSignal", "Wait for Signal to Send", 452);
    auto* select_start = check("SelectStart", "Select Start", 500);

    heading("Default Directory:", c, 556);
    default_read_directory_ =
        place_row(new QLineEdit(c), "DefaultReadDirectory", kLeft, 584, kFieldWidth - 50, 36);
    // The x position is counted from the right edge, so the button ends at the content's margin
    // whatever kFingerRow is. The field before it is 167 px wide and ends at 179 px.
    default_directory_button_ = place_row(new QToolButton(c), "DefaultDirectoryButton",
                                      kContentWidth - kLeft - kFingerRow, 584, kFingerRow,
                                      kFingerRow);
    default_directory_button_->setIcon(QIcon(named_image("Folder64")));
    default_directory_button_->setIconSize(QSize(32, 32));

    heading("Default Ext:", c, 656);
    default_extension_ = place_row(new QLineEdit(c), "DefaultExtensionEdit", 130, 648, 96, 36);
    auto* filter = check("FilterFiles", "Filter Files", 694);
    directories_button_ = place_row(new QPushButton("Directory Shortcuts", c), "DirectoriesButton",
                                kLeft, 730, kFieldWidth, 40);

    heading("Character Delay:", c, 794);
    punch_wait_ = place_row(new QLineEdit(c), "PunchWait", 160, 786, 66, 36);
    auto* mazatrol = check("MazatrolCheckBox", "Mazatrol", 836);
    auto* end_timer = check("AfterReceiveTimerCheckbox", "End Receive Timer", 884);
    heading("Send After File:", c, 930);
    after_string_ = place_row(new QLineEdit(c), "AfterString", kLeft, 960, kFieldWidth, 36);
    auto* strip = check("StripBlankLinesCheckBox", "Strip Blank Lines", 1026);
    auto [xon, cts] = radio_pair("HandshakeXON", "Software Handshake", 1068, "HandshakeCTS",
                                 "Hardware Handshake", 1110);
    auto* in_device = check("XonXoffInDevice", "Device XON/XOFF", 1150);
    // What the operator gives up, where the choice is made: a device that stops on DC3 keeps
    // DC1 and DC3 to itself.
    device_note_ = place_row(new QLabel(c), "XonXoffInDeviceNote", kLeft, 1190, kFieldWidth, 150);
    device_note_->setWordWrap(true);
    device_note_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    device_note_->setStyleSheet("font-size: 12pt;");
    device_note_->setText(
        "The adapter or device server stops on XOFF. It may keep DC1 and DC3 to itself: "
        "no start by DC1, no XON lamp, and a hold is seen late.");
    heading("App Settings:", c, 1170 + kDeviceRows);
    auto* auto_keyboard = check("AutoKeyboard", "Auto Keyboard", 1210 + kDeviceRows);
    heading("Another Machine:", c, 1276 + kDeviceRows);
    // A control's line settings as its manual gives them, with their grade and sources.
    new_from_preset_button_ = place_row(new QPushButton("New from Preset", c),
                                        "NewFromPresetButton", kLeft, 1310 + kDeviceRows,
                                        kFieldWidth, 40);

    // Kept for the file layout; the options cannot be changed on screen.
    drip_feed_options_ =
        place_row(new QGroupBox("Drip Feed Options", c), "DripFeedOptions", kLeft, 1478 + kDeviceRows,
                  kFieldWidth, 100);
    // Placed with place() because its coordinates are pixels inside the group box, not design rows
    // of the content.
    auto* subprograms =
        place(new QCheckBox("Subprograms", drip_feed_options_), "UseSubprograms", 8, 24, 200, 30);
    auto* loop =
        place(new QCheckBox("LOOP Command", drip_feed_options_), "UseLoop", 8, 58, 200, 30);
    // Hidden, not left out: findChild() finds hidden widgets too, and refresh() still sets the two
    // boxes in this group from the model.
    drip_feed_options_->hide();
    // A hidden field below the last control keeps the scroll area tall enough to bring the
    // lowest fields up above the on-screen keyboard.
    auto* scroll_room = place_row(new QLineEdit(c), "ScrollRoom", kLeft, 1600 + kDeviceRows, 60, 30);
    scroll_room->hide();

    // Every edit goes to the model at once; the model's change handler marks the format changed.
    SettingsModel& m = settings_;
    // Fires for typed text and for a row picked from the list alike. The lambda may outlive
    // build(), since m refers to the model itself and not to a local copy.
    connect(com_port_, &QComboBox::editTextChanged, this, [this, &m](const QString& text) {
        if (!refreshing_) m.set_com_port_text(text.toStdString());
    });
    connect(baud_rate_, &QComboBox::currentIndexChanged, this, [this, &m](int index) {
        if (!refreshing_) m.set_baud_rate_index(index);
    });
    // toggled also fires when refresh() calls setChecked(), hence the guard. The setter is
    // captured by value because the parameter is gone once this helper returns.
    const auto on_toggle = [this](QAbstractButton* button, std::function<void(bool)> set) {
        connect(button, &QAbstractButton::toggled, this, [this, set](bool on) {
            if (!refreshing_) set(on);
        });
    };
    // One button of a pair is enough: choosing 7 Data Bits unticks this one, which fires
    // toggled(false) and calls set_data_bits8(false). Connecting the partner as well would report
    // the same change twice.
    on_toggle(bits8, [&m](bool on) { m.set_data_bits8(on); });
    on_toggle(stop1, [&m](bool on) { m.set_stop_bits1(on); });
    on_toggle(even, [&m](bool on) { m.set_even_parity(on); });
    on_toggle(cts, [&m](bool on) { m.set_handshake_cts(on); });
    on_toggle(in_device, [&m](bool on) { m.set_xon_xoff_in_device(on); });
    // The device's XON/XOFF is a way of doing the software handshake: under CTS it means
    // nothing. Drawn at once, whether the operator or a load changed them.
    const auto show_device_choice = [this, cts, in_device] {
        // A disabled box keeps its tick, so a device choice made under the software handshake is
        // still there when the operator goes back to it.
        in_device->setEnabled(!cts->isChecked());
        device_note_->setEnabled(!cts->isChecked() && in_device->isChecked());
    };
    // These two connections are not guarded by refreshing_, because they change only what is
    // enabled and must also follow a change made by refresh().
    connect(cts, &QAbstractButton::toggled, this, show_device_choice);
    connect(in_device, &QAbstractButton::toggled, this, show_device_choice);
    on_toggle(wait, [&m](bool on) { m.set_wait_for_signal(on); });
    on_toggle(select_start, [&m](bool on) { m.set_select_start(on); });
    on_toggle(filter, [&m](bool on) { m.set_filter_files(on); });
    on_toggle(mazatrol, [&m](bool on) { m.set_mazatrol(on); });
    on_toggle(end_timer, [&m](bool on) { m.set_after_receive_timer(on); });
    on_toggle(strip, [&m](bool on) { m.set_strip_blank_lines(on); });
    on_toggle(auto_keyboard, [&m](bool on) { m.set_auto_keyboard(on); });
    on_toggle(subprograms, [&m](bool on) { m.set_use_subprograms(on); });
    on_toggle(loop, [&m](bool on) { m.set_use_loop(on); });
    (void)bits7, (void)stop2, (void)none, (void)xon;
    // The model receives the raw text at every keystroke, so typing 12 passes on "1" and then
    // "12". An empty or half-typed value therefore reaches the setter too.
    const auto on_text = [this](QLineEdit* edit, std::function<void(const std::string&)> set) {
        connect(edit, &QLineEdit::textChanged, this, [this, set](const QString& text) {
            if (!refreshing_) set(text.toStdString());
        });
    };
    on_text(default_read_directory_,
            [&m](const std::string& t) { m.set_default_read_directory(t); });
    on_text(default_extension_, [&m](const std::string& t) { m.set_default_extension(t); });
    on_text(punch_wait_, [&m](const std::string& t) { m.set_punch_wait_text(t); });
    on_text(after_string_, [&m](const std::string& t) { m.set_after_string(t); });
}

// The top 111 px stay with the buttons and the caption, and the scrolled area takes the rest: a
// height of 500 leaves 389. A panel shorter than the top part gives the area height 0, not a
// negative one.
void SettingsWindow::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    scroll_->setGeometry(0, kTopHeight, width(), std::max(0, height() - kTopHeight));
}

// The search goes through nested children, so it reaches the scrolled content and the group box
// within it. An unknown name gives null, as does a widget of another class under that name.
QCheckBox* SettingsWindow::check(const char* name) const {
    return findChild<QCheckBox*>(name);
}

// Works by object name as check() does, with null for a name that belongs to no radio button.
QRadioButton* SettingsWindow::radio(const char* name) const {
    return findChild<QRadioButton*>(name);
}

// Copies the model into the controls. A call that arrives while one is running returns at once, so
// a notification set off by the drawing itself cannot recurse.
void SettingsWindow::refresh() {
    if (refreshing_) return;
    refreshing_ = true;
    const SettingsModel& m = settings_;
    const auto set_text = [](QLineEdit* edit, const std::string& text) {
        // setText() moves the cursor to the end and drops the selection, even for equal text.
        // Skipping it lets an operator go on typing in the middle of a field while each keystroke
        // comes back through the model.
        if (edit->text() != qs(text)) edit->setText(qs(text));
    };
    // The rows come first: show_port_addresses() walks them, and the edit text is set after both,
    // so a change of rows cannot have the last word on what the box shows.
    show_items(com_port_, m.com_port_items());
    show_port_addresses();
    if (com_port_->currentText() != qs(m.com_port_text()))
        com_port_->setEditText(qs(m.com_port_text()));
    const QString address = qs(m.com_port_address(m.com_port_text()));
    // The tool tip carries the address in full, since the label below may show it with its middle
    // cut out to fit its width.
    port_address_->setToolTip(address);
    port_address_->setText(QFontMetrics(port_address_->font())
                               .elidedText(address, Qt::ElideMiddle, port_address_->width()));
    baud_rate_->setCurrentIndex(m.baud_rate_index());
    // Ticks the button that applies and lets the group untick its partner. Calling
    // setChecked(false) on the ticked one would not work, as an exclusive group keeps one button
    // ticked.
    radio(m.data_bits8() ? "DataBits8" : "DataBits7")->setChecked(true);
    radio(m.stop_bits1() ? "StopBits1" : "StopBits2")->setChecked(true);
    radio(m.even_parity() ? "EvenParity" : "NoneParity")->setChecked(true);
    radio(m.handshake_cts() ? "HandshakeCTS" : "HandshakeXON")->setChecked(true);
    check("XonXoffInDevice")->setChecked(m.xon_xoff_in_device());
    check("WaitForSignal")->setChecked(m.wait_for_signal());
    check("SelectStart")->setChecked(m.select_start());
    check("FilterFiles")->setChecked(m.filter_files());
    check("MazatrolCheckBox")->setChecked(m.mazatrol());
    // Hiding the box leaves its row empty; with fixed positions nothing below moves up.
    check("MazatrolCheckBox")->setVisible(m.mazatrol_visible());
    check("AfterReceiveTimerCheckbox")->setChecked(m.after_receive_timer());
    check("StripBlankLinesCheckBox")->setChecked(m.strip_blank_lines());
    check("AutoKeyboard")->setChecked(m.auto_keyboard());
    check("UseSubprograms")->setChecked(m.use_subprograms());
    check("UseLoop")->setChecked(m.use_loop());
    set_text(default_read_directory_, m.default_read_directory());
    set_text(default_extension_, m.default_extension());
    set_text(punch_wait_, m.punch_wait_text());
    set_text(after_string_, m.after_string());
    settings_label_->setText(qs(m.settings_caption()));
    // The caption is drawn at 18 points; a long format name shrinks it rather than being cut.
    QFont caption = settings_label_->font();
    // Starts again from 18 on each refresh, so a shorter name gets its size back. The text has 241
    // - 8 = 233 px; if it is still wider at 9 points, the loop ends and 9 is used.
    for (int size = 18; size >= 9; --size) {
        caption.setPointSize(size);
        if (QFontMetrics(caption).horizontalAdvance(settings_label_->text()) <= kWidth - 8) break;
    }
    settings_label_->setFont(caption);
    refreshing_ = false;
}

// Stores each port's address in its list row for the delegate to draw, and sizes the drop-down
// list to the widest row. It needs the rows already in the box.
void SettingsWindow::show_port_addresses() {
    const auto& addresses = settings_.com_port_addresses();
    // The cast is unchecked and holds because build() installs a PortChoiceDelegate on this box.
    // Another delegate there would have to change this line as well.
    const auto* delegate = static_cast<PortChoiceDelegate*>(com_port_->itemDelegate());
    int widest = 0;
    for (int i = 0; i < com_port_->count(); ++i) {
        // Rows past the end of the address list get an empty string, which also clears an address
        // left from before: with three rows and two addresses, row 2 is emptied.
        const QString address =
            i < static_cast<int>(addresses.size()) ? qs(addresses[static_cast<std::size_t>(i)])
                                                   : QString();
        if (com_port_->itemData(i, PortChoiceDelegate::kAddressRole).toString() != address)
            com_port_->setItemData(i, address, PortChoiceDelegate::kAddressRole);
        // Measures the text the delegate says it shows, in the list's own font, because the item's
        // text alone would leave out what the delegate adds.
        widest = std::max(widest, com_port_->view()->fontMetrics().horizontalAdvance(
                                      delegate->shown_text(com_port_->model()->index(i, 0))));
    }
    // The list opens wide enough for its addresses, never wider than the screen it is on.
    const int screen = com_port_->screen() ? com_port_->screen()->availableGeometry().width() : 0;
    // With a widest row of 300 px and a box of 96, the list asks for 348; on a screen 320 px wide
    // it gets 320. A screen width of 0 means no screen is known, and then no limit applies.
    int wanted = std::max(com_port_->width(), widest + 48);
    if (screen > 0) wanted = std::min(wanted, screen);
    com_port_->view()->setMinimumWidth(wanted);
}

// The result does not change with scrolling, because it is measured against the content and not
// the viewport. The field must be a descendant of content_, as mapTo() requires.
int SettingsWindow::content_y(QWidget* field) const {
    return field->mapTo(content_, QPoint(0, 0)).y();
}

int SettingsWindow::scroll_offset() const {
    return scroll_->verticalScrollBar()->value();
}

// The scroll bar limits the value to its range, so an offset past the end stops at the last
// position.
void SettingsWindow::set_scroll_offset(int offset) {
    scroll_->verticalScrollBar()->setValue(offset);
}

// Compares the field's place in the visible area with the room it needs and scrolls only if it
// does not fit. Call it after the panel has its new height, since the viewport is measured here.
void SettingsWindow::keep_in_view(QWidget* field) {
    // The scrolled area ends where the panel does, on the button bar, which stands on the
    // keyboard while the keyboard is up.
    const int view = scroll_->viewport()->height();
    const int top = content_y(field) - scroll_offset();
    // With a view of 400 px at offset 0, a field 50 px high at 700 needs 100 and does not fit; the
    // new offset is 700 + 100 - 400 = 400, which puts it at 300. In a view of 60 px the sum gives
    // 740, and the cap at 700 keeps the field's top in sight.
    const int needed = 2 * field->height();
    if (top >= 0 && top + needed <= view) return;
    // Near the bottom of the area, but never with its top above the area's top.
    set_scroll_offset(std::max(0, std::min(content_y(field) + needed - view, content_y(field))));
}

}  // namespace perfora
