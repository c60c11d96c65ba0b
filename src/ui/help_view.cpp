/*
 * Loads an HTML file into a text browser inside a dialog and lays the dialog over a given area of
 * the screen; Back just closes it, so the same view can be shown again with another page.
 */
#include "ui/help_view.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScroller>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/touch_style.h"

namespace perfora {

HelpView::HelpView(QWidget* parent) : QDialog(parent) {
    setObjectName("HelpView");
    setWindowTitle("Help");
    setStyleSheet(dialog_style());
    auto* layout = new QVBoxLayout(this);
    browser_ = new QTextBrowser(this);
    browser_->setObjectName("HelpBrowser");
    // Links inside the guide are followed here; nothing outside it is opened.
    browser_->setOpenExternalLinks(false);
    browser_->setOpenLinks(true);
    browser_->setStyleSheet("QTextBrowser { background: #ffffff; color: #111111; }");
    QScroller::grabGesture(browser_->viewport(), QScroller::LeftMouseButtonGesture);
    layout->addWidget(browser_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* back = new QPushButton("Back", this);
    back->setObjectName("HelpBackButton");
    size_for_finger(back);
    back->setMinimumSize(150, 64);
    buttons->addWidget(back);
    layout->addLayout(buttons);
    connect(back, &QPushButton::clicked, this, &QDialog::close);
}

// The file is opened before anything else is touched, so on a false return the former page and the
// dialog stay as they were.
bool HelpView::show_page(const QString& path, const QRect& area) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // setHtml() gets bare text without an address, so relative links and pictures are looked up in
    // the file's own folder.
    browser_->setSearchPaths({QFileInfo(path).absolutePath()});
    browser_->setHtml(QString::fromUtf8(file.readAll()));
    browser_->setSource(QUrl());
    setGeometry(area);
    show();
    raise();
    return true;
}

}  // namespace perfora
