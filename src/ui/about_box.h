#pragma once

#include <QDialog>

class QLabel;

namespace perfora {

// The About box: product name and version, shown modally from the window menu.
class TAboutBox : public QDialog {
    Q_OBJECT
  public:
    TAboutBox(const std::string& file_version, QWidget* parent = nullptr);

    QLabel* version_label() const { return version_label_; }

  private:
    QLabel* version_label_ = nullptr;
};

// "Ver. ", a space, and the version: two spaces stand before the version.
QString about_version_text(const QString& version);

}  // namespace perfora
