#pragma once

#include <QComboBox>

namespace perfora {

// A drop-down box whose own list is replaced by a popup list of the window's: a tap on it is
// reported instead of opening the box's list, and so is a double tap.
class DropdownBox : public QComboBox {
    Q_OBJECT
  public:
    using QComboBox::QComboBox;
    void showPopup() override { emit tapped(); }

  signals:
    void tapped();
    void double_tapped();

  protected:
    void mouseDoubleClickEvent(QMouseEvent*) override { emit double_tapped(); }
};

}  // namespace perfora
