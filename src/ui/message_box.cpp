/*
 * Asks the operator a question in a modal Qt box and translates the button pressed into the core's
 * answer code. The kind selects icon and buttons first, the escape and default buttons follow from
 * them, and styling comes last, just before the box runs.
 */
#include "ui/message_box.h"

#include <QAbstractButton>
#include <QIcon>
#include <QMessageBox>

#include "terminal/terminal.h"
#include "terminal/operator_surface.h"
#include "ui/keyboard_window.h"
#include "ui/touch_style.h"

namespace perfora {

void style_message_box(QMessageBox& box) {
    box.setStyleSheet(dialog_style());
    for (QAbstractButton* button : box.buttons()) {
        // The style's small glyphs say nothing the word does not, and take the room a
        // narrow box needs for "Cancel".
        button->setIcon(QIcon());
        size_for_finger(button);
    }
    // The box is answered with its own buttons; on a small screen the keyboard would stand
    // over them.
    put_keyboards_away();
}

int show_message_box(QWidget* parent, const std::string& message, const std::string& detail,
                     int kind) {
    QMessageBox box(parent);
    QString text = QString::fromStdString(message_box_text(message, detail));
    // The label needs bare line feeds, so "A\r\nB" becomes "A\nB".
    text.replace("\r\n", "\n");
    box.setText(text);
    // Qt would otherwise guess the format, and a text containing something like a tag could be
    // rendered as markup.
    box.setTextFormat(Qt::PlainText);

    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::Question;
    switch (kind) {
        case kBoxWarningOk:
            icon = QMessageBox::Warning;
            buttons = QMessageBox::Ok;
            break;
        case kBoxYesNo:
        case kBoxYesNoSafe:
            buttons = QMessageBox::Yes | QMessageBox::No;
            break;
        case kBoxErrorYesNoCancel:
        case kBoxErrorYesNoCancel2:
            icon = QMessageBox::Critical;
            buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            break;
        default:  // kinds 2 and 5
            buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            break;
    }
    box.setIcon(icon);
    box.setStandardButtons(buttons);
    box.setEscapeButton(buttons & QMessageBox::Cancel ? QMessageBox::Cancel
                        : buttons & QMessageBox::No   ? QMessageBox::No
                                                      : QMessageBox::Ok);
    // The one difference from kBoxYesNo: a stray Enter answers No.
    if (kind == kBoxYesNoSafe) box.setDefaultButton(QMessageBox::No);
    // Has to follow setStandardButtons: the styling loop reaches just the buttons the box already
    // holds.
    style_message_box(box);
    // exec runs its own event loop, so timers and other queued events are still handled while the
    // box waits, and state may have changed by the time it returns.
    switch (box.exec()) {
        case QMessageBox::Ok:
            return kAnswerOk;
        case QMessageBox::Yes:
            return kAnswerYes;
        case QMessageBox::No:
            return kAnswerNo;
        default:
            return kAnswerCancel;
    }
}

}  // namespace perfora
