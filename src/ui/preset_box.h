#pragma once

#include <functional>
#include <string>
#include <vector>

#include "config/control_presets.h"
#include "ui/bar_overlay.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace perfora {

class PresetList;

// "New from Preset", from the settings panel: a machine format made from a control's preset,
// on the port the panel shows. The presets are listed with their grades; the one picked is
// shown whole, sources and "Check against the machine" included, before it is made.
class PresetBox : public BarOverlay {
    Q_OBJECT
  public:
    explicit PresetBox(QWidget* parent);

    // Shows the presets; `port` is what the new format's port will be, as the panel shows it.
    void open(std::vector<ControlPreset> presets, const QString& port);
    void close_box();

    // Create pressed with a preset picked and a name; false keeps the box open.
    std::function<bool(const ControlPreset& preset, const std::string& name)> on_create;

    PresetList* presets() const { return presets_; }
    QLineEdit* name_edit() const { return name_edit_; }
    QLabel* port_label() const { return port_label_; }
    QLabel* problem_label() const { return problem_; }
    QPushButton* create_button() const { return create_; }
    QPushButton* cancel_button() const { return cancel_; }

  private:
    void create();

    PresetList* presets_ = nullptr;
    QLineEdit* name_edit_ = nullptr;
    QLabel* port_label_ = nullptr;
    QLabel* problem_ = nullptr;
    QPushButton* create_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace perfora
