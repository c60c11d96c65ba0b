#include "ui/message_box.h"

#include <QMessageBox>

#include "terminal/terminal.h"
#include "terminal/operator_surface.h"

namespace perfora {

int show_message_box(QWidget* parent, const std::string& message, const std::string& detail,
                     int kind) {
    QMessageBox box(parent);
    QString text = QString::fromStdString(message_box_text(message, detail));
    text.replace("\r\n", "\n");
    box.setText(text);
    box.setTextFormat(Qt::PlainText);

    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::Question;
    switch (kind) {
        case kBoxWarningOk:
            icon = QMessageBox::Warning;
            buttons = QMessageBox::Ok;
            break;
        case kBoxYesNo:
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
