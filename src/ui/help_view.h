#pragma once

#include <QDialog>

class QTextBrowser;

namespace perfora {

// The operator's guide inside the window: a shop tablet often has no web browser for a help
// page to open in, and a Help that opens nothing is no help. Text large enough to read at arm's
// length, a scroll a finger can drag, and one Back that closes it.
class HelpView : public QDialog {
    Q_OBJECT
  public:
    explicit HelpView(QWidget* parent = nullptr);
    // Shows the page of that file over `area` (global coordinates); false when it cannot be
    // read.
    bool show_page(const QString& path, const QRect& area);
    QTextBrowser* browser() const { return browser_; }

  private:
    QTextBrowser* browser_ = nullptr;
};

}  // namespace perfora
