/*
 * Builds a three-page guide (control, port, folder and name) in a stacked widget and hands the
 * answers to the owner through callbacks. The pages are built once in the constructor, and open()
 * fills the preset and port lists and shows the first page. Page changes go through go_to(), which
 * clears the messages and prepares the last page from the earlier choices. The picked control,
 * port and typed texts are not copied on the way: they stay in the widgets and are read again when
 * the format is made. The stack, the Step values and the message labels share one order, so a
 * step's number serves as an index into each.
 */
#include "ui/first_start_guide.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScroller>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "serial/port_address.h"
#include "ui/images.h"
#include "ui/preset_list.h"
#include "ui/touch_style.h"
#include "ui/widget_text.h"

namespace perfora {
namespace {

// Used twice, in the style sheet's item rule and as each item's size hint, so that both ask for
// the same row height in pixels.
constexpr int kRowHeight = 52;

QLabel* title(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName("GuideTitle");
    QFont font = label->font();
    font.setPointSize(17);
    font.setBold(true);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// The object name is what style sheet rules select by, so a caller passes another name where the
// label is to look different, as the problem and summary labels do.
QLabel* text_label(const QString& text, QWidget* parent, const char* name = "GuideText") {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setPointSize(13);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

QLineEdit* guide_edit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    QFont font = edit->font();
    font.setPointSize(14);
    edit->setFont(font);
    edit->setMinimumHeight(kFingerRow);
    return edit;
}

}  // namespace

FirstStartGuide::FirstStartGuide(QWidget* parent) : BarOverlay(parent) {
    setObjectName("FirstStartGuide");
    // A QWidget subclass that does no painting of its own draws a style sheet background only with
    // this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    // Each arg() call fills the lowest place markers still left, so the calls must keep this
    // order: the two colours go to %1 and %2, the row height to %3 (giving "min-height: 52px"),
    // the last three to %4, %5 and %6. The scroll area rule is a separate string, so its %1 starts
    // afresh.
    setStyleSheet(screen_style(objectName()) +
                  QString("QListWidget#GuidePortList { background: %1; color: white;"
                          " border: 2px solid %2; }"
                          "QListWidget#GuidePortList::item { min-height: %3px; padding: 0 6px;"
                          " border-bottom: 1px solid %2; }"
                          "QListWidget#GuidePortList::item:selected { background: %4;"
                          " color: white; }"
                          "QPushButton#GuideEmulatorButton { border: 4px solid %5; }"
                          "QToolButton { background: %6; border: 2px solid %2;"
                          " border-radius: 6px; }")
                      .arg(kPanelColour, kButtonBorderColour)
                      .arg(kRowHeight)
                      .arg(kSelectionColour, kDefaultMarkColour, kButtonColour) +
                  QString("QScrollArea#GuideStepScroll, QScrollArea#GuideStepScroll > QWidget > "
                          "QWidget { background: %1; }")
                      .arg(kGroundColour));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    // Must exist before the build functions run, since they give it to their pages as parent. A
    // braced list is evaluated left to right, so the pages, and the problem labels they append,
    // come in the order of the Step values.
    steps_ = new QStackedWidget(this);
    // Each step scrolls when the keyboard leaves it less room than it needs, rather than
    // laying its rows over each other.
    for (QWidget* step : {build_control_step(), build_port_step(), build_folder_step()}) {
        auto* scroll = new QScrollArea(steps_);
        scroll->setObjectName("GuideStepScroll");
        scroll->setFrameShape(QFrame::NoFrame);
        // The page stretches with the view, and the minimum height set below is where the
        // stretching stops and scrolling begins. That height is measured once, here, when the page
        // already has its full layout.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(step);
        step->setMinimumHeight(step->minimumSizeHint().height());
        steps_->addWidget(scroll);
    }
    layout->addWidget(steps_);
    fit_to_parent();
    hide();
}

QWidget* FirstStartGuide::build_control_step() {
    auto* page = new QWidget(steps_);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title("Welcome. Which control does the machine have?", page));
    presets_ = new PresetList(page);
    layout->addWidget(presets_, 1);
    // Each build function appends exactly one label to problems_, and problem_label() picks among
    // them by step number. A second label here, or a step built out of turn, would shift that
    // lookup.
    problems_.push_back(text_label("", page, "ScreenProblem"));
    layout->addWidget(problems_.back());
    auto* buttons = new QHBoxLayout;
    auto* emulator = make_screen_button("GuideEmulatorButton",
                                  "Try it with the built-in machine emulator", page);
    buttons->addWidget(emulator);
    buttons->addStretch(1);
    auto* skip = make_screen_button("GuideSkipButton", "Skip", page);
    buttons->addWidget(skip);
    auto* next = make_screen_button("GuideControlNextButton", QString::fromUtf8("Next \u25B6"), page);
    // There is no pick yet. The button follows picked_changed from here on, so it can be pressed
    // only while a preset is picked.
    next->setEnabled(false);
    buttons->addWidget(next);
    layout->addLayout(buttons);
    connect(presets_, &PresetList::picked_changed, this,
            [this, next] { next->setEnabled(presets_->picked() != nullptr); });
    // Unlike Skip, this leaves the guide on screen: hiding it is up to the callback.
    connect(emulator, &QPushButton::clicked, this, [this] {
        if (on_emulator) on_emulator();
    });
    connect(skip, &QPushButton::clicked, this, [this] {
        hide();
        if (on_skip) on_skip();
    });
    connect(next, &QPushButton::clicked, this, [this] { go_to(kPort); });
    return page;
}

QWidget* FirstStartGuide::build_port_step() {
    auto* page = new QWidget(steps_);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title("Which port is the machine's cable on?", page));
    port_list_ = new QListWidget(page);
    port_list_->setObjectName("GuidePortList");
    QFont font = port_list_->font();
    font.setPointSize(13);
    port_list_->setFont(font);
    // Without focus, a tap on the list does not take the keyboard focus from the address field.
    port_list_->setFocusPolicy(Qt::NoFocus);
    port_list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    port_list_->setTextElideMode(Qt::ElideMiddle);
    QScroller::grabGesture(port_list_->viewport(), QScroller::LeftMouseButtonGesture);
    layout->addWidget(port_list_, 1);
    auto* server_row = new QHBoxLayout;
    server_row->addWidget(text_label("Or a device server:", page));
    server_edit_ = guide_edit("GuideServerEdit", page);
    server_edit_->setPlaceholderText("rfc2217://HOST:PORT");
    server_row->addWidget(server_edit_, 1);
    layout->addLayout(server_row);
    problems_.push_back(text_label("", page, "ScreenProblem"));
    layout->addWidget(problems_.back());
    auto* buttons = new QHBoxLayout;
    auto* back = make_screen_button("GuidePortBackButton", QString::fromUtf8("\u25C0 Back"), page);
    buttons->addWidget(back);
    auto* again = make_screen_button("GuideLookAgainButton", "Look Again", page);
    buttons->addWidget(again);
    buttons->addStretch(1);
    auto* next = make_screen_button("GuidePortNextButton", QString::fromUtf8("Next \u25B6"), page);
    buttons->addWidget(next);
    layout->addLayout(buttons);
    // The list and the address field exclude each other: picking a row empties the field, and
    // typing drops the row. Dropping it reports row -1, which the check ignores. Otherwise the
    // first letter typed would be wiped at once.
    connect(port_list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) server_edit_->clear();
    });
    // Empty text leaves the row alone, so emptying the field never undoes a pick in the list.
    connect(server_edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!text.isEmpty()) port_list_->setCurrentRow(-1);
    });
    connect(back, &QPushButton::clicked, this, [this] { go_to(kControl); });
    connect(again, &QPushButton::clicked, this, [this] { list_ports(); });
    // The port is checked here, before the last step, whether it was picked or typed. An empty one
    // and one that does not parse get different messages, and in both cases the guide stays on
    // this page.
    connect(next, &QPushButton::clicked, this, [this] {
        const std::string port = chosen_port();
        if (port.empty()) {
            show_problem("Tap the machine's port, or type a device server's address.");
            return;
        }
        if (const PortAddress address = parse_port_address(port); !address.usable()) {
            show_problem(qs(address.error));
            return;
        }
        go_to(kFolder);
    });
    return page;
}

QWidget* FirstStartGuide::build_folder_step() {
    auto* page = new QWidget(steps_);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title("Where are the machine's programs?", page));
    auto* folder_row = new QHBoxLayout;
    folder_edit_ = guide_edit("GuideFolderEdit", page);
    folder_row->addWidget(folder_edit_, 1);
    folder_button_ = new QToolButton(page);
    folder_button_->setObjectName("GuideFolderButton");
    folder_button_->setIcon(QIcon(named_image("Folder64")));
    folder_button_->setIconSize(QSize(32, 32));
    folder_button_->setFixedSize(kFingerRow + 8, kFingerRow + 8);
    folder_button_->setFocusPolicy(Qt::NoFocus);
    folder_row->addWidget(folder_button_);
    layout->addLayout(folder_row);
    layout->addWidget(text_label("The machine format's name:", page));
    name_edit_ = guide_edit("GuideNameEdit", page);
    layout->addWidget(name_edit_);
    summary_ = text_label("", page, "GuideSummary");
    layout->addWidget(summary_, 1, Qt::AlignTop);
    problems_.push_back(text_label("", page, "ScreenProblem"));
    layout->addWidget(problems_.back());
    auto* buttons = new QHBoxLayout;
    auto* back = make_screen_button("GuideFolderBackButton", QString::fromUtf8("\u25C0 Back"), page);
    buttons->addWidget(back);
    buttons->addStretch(1);
    auto* make = make_screen_button("GuideMakeButton", "Make the Format", page);
    buttons->addWidget(make);
    layout->addLayout(buttons);
    // An empty answer means that no folder was chosen, and the text already in the field is kept.
    connect(folder_button_, &QToolButton::clicked, this, [this] {
        if (!choose_folder) return;
        const std::string folder = choose_folder();
        if (!folder.empty()) folder_edit_->setText(qs(folder));
    });
    connect(back, &QPushButton::clicked, this, [this] { go_to(kPort); });
    connect(make, &QPushButton::clicked, this, [this] { make_format(); });
    return page;
}

// The folders are kept because Look Again lists the ports from them later, without a new call to
// open(). The name and folder fields are not cleared, so text from an earlier opening is still
// there.
void FirstStartGuide::open(std::vector<ControlPreset> presets, const DeviceFolders& folders) {
    folders_ = folders;
    presets_->set_presets(std::move(presets));
    list_ports();
    go_to(kControl);
    fit_to_parent();
    show();
    raise();
}

// The step may be the one already shown: messages are cleared all the same, but on_step is not
// called. When it is called, the stack has not moved yet, so step() still gives the page being
// left.
void FirstStartGuide::go_to(Step step) {
    show_problem("");
    if (on_step && step != this->step()) on_step();
    if (step == kFolder) {
        const ControlPreset* preset = presets_->picked();
        // The preset's name is only a first suggestion: a name already in the field is kept when
        // the operator goes back and forth. The summary below is written anew on each visit, so it
        // follows a changed control or port.
        if (name_edit_->text().isEmpty() && preset) name_edit_->setText(qs(preset->name));
        if (preset) {
            summary_->setText(QString("%1: %2, grade %3, on %4. %5")
                                  .arg(qs(preset->name), qs(preset->line_summary()),
                                       qs(preset->grade), qs(chosen_port()),
                                       qs(std::string(kCheckAgainstTheMachine))));
        }
    }
    steps_->setCurrentIndex(step);
}

// The pages were added in the order of the enum, so the stack's index is the step's value.
FirstStartGuide::Step FirstStartGuide::step() const {
    return static_cast<Step>(steps_->currentIndex());
}

void FirstStartGuide::list_ports() {
    // Read before ports_ is replaced, because chosen_port() looks the current row up in ports_.
    // With no row picked this stays empty rather than taking the typed address, so a listed device
    // equal to that text is not selected, which would clear the field.
    const std::string picked = port_list_->currentRow() >= 0 ? chosen_port() : std::string();
    ports_ = list_system_ports(folders_);
    port_list_->clear();
    for (const SystemPort& port : ports_) {
        // Giving the list as parent appends the item and makes the list its owner. Items are added
        // in the order of ports_, so row n is ports_[n], which chosen_port() relies on.
        auto* item = new QListWidgetItem(qs(port.label), port_list_);
        item->setSizeHint(QSize(0, kRowHeight));
        item->setToolTip(qs(port.device));
        // The pick is found again by device, not by row: if the picked port moves from row 0 to
        // row 1 because another was plugged in, it stays picked. If it is gone, no row is selected
        // here.
        if (port.device == picked) port_list_->setCurrentItem(item);
    }
    if (ports_.empty())
        show_problem("No serial port found: plug the adapter in and tap Look Again, or type a "
                     "device server's address.");
}

// A picked row comes first, and the typed text, without spaces around it, is used only when no row
// is current. The device is returned, not the label shown in the list.
std::string FirstStartGuide::chosen_port() const {
    const int row = port_list_->currentRow();
    if (row >= 0 && row < static_cast<int>(ports_.size()))
        return ports_[static_cast<std::size_t>(row)].device;
    return server_edit_->text().trimmed().toStdString();
}

// The stack holds the scroll areas around the pages, not the pages themselves, hence the cast. The
// 12 pixels are a margin kept above and below the field.
void FirstStartGuide::keep_in_view(QWidget* field) {
    if (auto* scroll = qobject_cast<QScrollArea*>(steps_->currentWidget()))
        scroll->ensureWidgetVisible(field, 0, 12);
}

// Writes to the labels of all the steps, not just the current one, so a single empty text clears
// them everywhere and no old message waits on another page. A hidden label takes no room in the
// layout.
void FirstStartGuide::show_problem(const QString& text) {
    for (QLabel* label : problems_) {
        label->setText(text);
        label->setVisible(!text.isEmpty());
    }
}

// Searches all the pages by object name and gives null when nothing matches. The folder button is
// a QToolButton, so it is not found this way.
QPushButton* FirstStartGuide::button(const char* name) const {
    return findChild<QPushButton*>(name);
}

QLabel* FirstStartGuide::problem_label() const {
    return problems_[static_cast<std::size_t>(step())];
}

// Reads the answers from the widgets. Without a pick it returns to the first step, and a name of
// spaces only counts as empty. The folder is passed on even when empty. The guide hides only when
// the callback returns true, so after a refusal the entries are still there to correct.
void FirstStartGuide::make_format() {
    const ControlPreset* preset = presets_->picked();
    if (!preset) return go_to(kControl);
    const std::string name = name_edit_->text().trimmed().toStdString();
    if (name.empty()) {
        show_problem("Give the machine format a name.");
        return;
    }
    if (on_make_format &&
        on_make_format(*preset, chosen_port(), name, folder_edit_->text().trimmed().toStdString()))
        hide();
}

}  // namespace perfora
