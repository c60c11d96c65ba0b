#pragma once

#include <QCheckBox>

namespace perfora {

// A check box whose ticked state shows a tick, drawn over the style sheet's box: a filled box
// alone is read as "on" by some and as "off" by others.
class TickCheckBox : public QCheckBox {
  public:
    using QCheckBox::QCheckBox;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace perfora
