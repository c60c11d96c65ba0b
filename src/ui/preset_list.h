#pragma once

#include <QWidget>
#include <vector>

#include "config/control_presets.h"

class QLabel;
class QListWidget;
class QScrollArea;

namespace perfora {

// The machine-control presets to pick from: one finger-sized row per control with its grade,
// and beside the list the picked one whole: its grade and what is weak about it, the line
// settings, the codes, the control's own parameters, its quirks, its sources and "Check
// against the machine". A guess is never shown without its word "guess".
class PresetList : public QWidget {
    Q_OBJECT
  public:
    explicit PresetList(QWidget* parent = nullptr);

    void set_presets(std::vector<ControlPreset> presets);
    const std::vector<ControlPreset>& presets() const { return presets_; }
    // The preset in that row, picked; a row outside the list picks none.
    void pick(int row);
    // nullptr while none is picked.
    const ControlPreset* picked() const;

    QListWidget* list() const { return list_; }
    QLabel* details() const { return details_; }

  signals:
    void picked_changed();

  private:
    std::vector<ControlPreset> presets_;
    QListWidget* list_ = nullptr;
    QScrollArea* details_scroll_ = nullptr;
    QLabel* details_ = nullptr;
};

// The preset's description as the window shows it, with room to wrap a long address.
QString preset_details_text(const ControlPreset& preset);

}  // namespace perfora
