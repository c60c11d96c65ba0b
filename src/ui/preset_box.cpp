/*
 * Builds the box that turns a picked preset and a name into a request for a new machine format. A
 * pick in the PresetList enables Create and proposes the preset's name; the button or the Return
 * key then leads to create(), which checks the input and calls on_create. The box stores nothing
 * itself: the callback's answer decides whether it closes. open() resets the fields before each
 * showing.
 */
#include "ui/preset_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/preset_list.h"
#include "ui/touch_style.h"
#include "ui/widget_text.h"

namespace perfora {
PresetBox::PresetBox(QWidget* parent) : BarOverlay(parent) {
    setObjectName("PresetBox");
    // A QWidget subclass does not paint a style sheet's background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(screen_style(objectName()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    auto* title = new QLabel("New from Preset", this);
    title->setObjectName("PresetTitle");
    QFont title_font = title->font();
    title_font.setPointSize(17);
    title_font.setBold(true);
    title->setFont(title_font);
    layout->addWidget(title);
    presets_ = new PresetList(this);
    layout->addWidget(presets_, 1);

    auto* name_row = new QHBoxLayout;
    auto* name_label = new QLabel("Name:", this);
    QFont text_font = name_label->font();
    text_font.setPointSize(13);
    name_label->setFont(text_font);
    name_row->addWidget(name_label);
    name_edit_ = new QLineEdit(this);
    name_edit_->setObjectName("PresetNameEdit");
    QFont edit_font = name_edit_->font();
    edit_font.setPointSize(14);
    name_edit_->setFont(edit_font);
    name_edit_->setMinimumHeight(kFingerRow);
    name_row->addWidget(name_edit_, 1);
    port_label_ = new QLabel(this);
    port_label_->setObjectName("PresetPortLabel");
    port_label_->setFont(text_font);
    name_row->addWidget(port_label_);
    layout->addLayout(name_row);

    problem_ = new QLabel(this);
    problem_->setObjectName("ScreenProblem");
    problem_->setFont(text_font);
    problem_->setWordWrap(true);
    problem_->hide();
    layout->addWidget(problem_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = make_screen_button("PresetCancelButton", "Cancel", this);
    buttons->addWidget(cancel_);
    create_ = make_screen_button("PresetCreateButton", "Create", this);
    create_->setEnabled(false);
    buttons->addWidget(create_);
    layout->addLayout(buttons);

    // Each new pick replaces the name, including one typed by hand. Losing the pick disables
    // Create but leaves the name as it stands.
    connect(presets_, &PresetList::picked_changed, this, [this] {
        const ControlPreset* p = presets_->picked();
        create_->setEnabled(p != nullptr);
        if (p) name_edit_->setText(qs(p->name));
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { close_box(); });
    connect(create_, &QPushButton::clicked, this, [this] { create(); });
    // Return reaches create() even while the Create button is disabled, which is why create()
    // checks the pick itself.
    connect(name_edit_, &QLineEdit::returnPressed, this, [this] { create(); });
    fit_to_parent();
    hide();
}

void PresetBox::open(std::vector<ControlPreset> presets, const QString& port) {
    presets_->set_presets(std::move(presets));
    // Comes after set_presets, since a change of the current row during the refill can run the
    // handler that writes a name.
    name_edit_->clear();
    port_label_->setText(port);
    problem_->hide();
    fit_to_parent();
    show();
    raise();
}

void PresetBox::close_box() {
    hide();
}

void PresetBox::create() {
    const ControlPreset* preset = presets_->picked();
    if (!preset) return;
    // Blanks around the name are dropped, so "  Lathe 2 " becomes "Lathe 2" and a name of blanks
    // alone counts as empty.
    const std::string name = name_edit_->text().trimmed().toStdString();
    if (name.empty()) {
        problem_->setText("Give the machine format a name.");
        problem_->show();
        return;
    }
    // The preset is passed by reference into the list's own vector, so the callback must copy what
    // it wants to keep beyond the next set_presets. On false the pick and the name stay, and just
    // the name need be changed.
    if (on_create && on_create(*preset, name)) {
        close_box();
    } else {
        problem_->setText("A format called " + qs(name) + " exists already: give another name.");
        problem_->show();
    }
}

}  // namespace perfora
