#include "ui/about_box.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace perfora {

QString about_version_text(const QString& version) {
    return "Ver. " + QString(" ") + version;
}

TAboutBox::TAboutBox(const std::string& file_version, QWidget* parent) : QDialog(parent) {
    setObjectName("TAboutBox");
    setWindowTitle("About");
    setFixedSize(274, 311);
    setStyleSheet("QDialog#TAboutBox { background-color: black; }");

    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel("Perfora Mobile", this);
    name->setObjectName("NameLabel");
    name->setAlignment(Qt::AlignCenter);
    QFont name_font = name->font();
    name_font.setPointSize(20);
    name->setFont(name_font);
    name->setStyleSheet("color: red;");
    layout->addWidget(name);

    version_label_ = new QLabel(about_version_text(QString::fromStdString(file_version)), this);
    version_label_->setObjectName("VersionLabel");
    version_label_->setAlignment(Qt::AlignCenter);
    version_label_->setStyleSheet("color: aqua;");
    layout->addWidget(version_label_);
    layout->addStretch(1);

    auto* close = new QPushButton("Close", this);
    close->setObjectName("CloseButton");
    close->setFixedSize(80, 22);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignHCenter);
}

}  // namespace perfora
