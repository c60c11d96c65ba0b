#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QPropertyAnimation;
class QWidget;

namespace perfora {

// The About box: the product, its version and the maker's contact details, two of them as
// links. Its content rises into the box every time it is shown.
class AboutBox : public QDialog {
    Q_OBJECT
  public:
    AboutBox(const std::string& file_version, QWidget* parent = nullptr);

    QLabel* version_label() const { return version_label_; }
    QWidget* layer() const { return layer_; }
    QPropertyAnimation* slide() const { return slide_; }
    // Opens a link; the main window's document opener.
    std::function<void(const std::string&)> open_document;

    void open_web_link();
    void open_support_mail();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void create_widgets(const std::string& file_version);
    void first_show();

    QWidget* layer_ = nullptr;
    QLabel* version_label_ = nullptr;
    QPropertyAnimation* slide_ = nullptr;
};

// "Ver. ", a space, and the version: two spaces stand before the version.
QString about_version_text(const QString& version);

}  // namespace perfora
