#pragma once

#include <QString>
#include <string>
#include <vector>

class QComboBox;
class QListWidget;

namespace perfora {

inline QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Put the core's items into a list or a box. A widget that shows them already is left
// untouched, so its selection and open popup survive the refreshes every change brings.
void show_items(QComboBox* box, const std::vector<std::string>& items);
void show_items(QListWidget* list, const std::vector<std::string>& items);

}  // namespace perfora
