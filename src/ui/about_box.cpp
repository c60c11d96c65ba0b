/*
 * Builds a fixed-size black dialog whose labels, links and close button all sit on one child
 * widget, the layer, and slides that layer up from the bottom edge at each show. The constructor
 * creates the widgets and the animation once; a show event only rewinds and restarts the
 * animation. The two links end in the open_document callback, which the owner sets after
 * construction, so they read it at the moment of the tap.
 */
#include "ui/about_box.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>

#include "product_version.h"
#include "ui/images.h"
#include "ui/touch_style.h"

namespace perfora {
namespace {

constexpr int kLayerStartY = 280;
constexpr int kSlideMs = 1500;

class ClickableLabel : public QLabel {
  public:
    using QLabel::QLabel;
    std::function<void()> clicked;

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        // Only the left button counts, and a label whose callback was never set ignores the tap.
        if (event->button() == Qt::LeftButton && clicked) clicked();
    }
};

// The label belongs to the layer and moves with it, so y is counted from the layer's top, not the
// box's.
QLabel* label(QWidget* layer, const QString& text, int y, const char* colour, int width = 273) {
    auto* l = new QLabel(text, layer);
    l->setGeometry(0, y, width, 20);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    l->setStyleSheet(QString("color: %1;").arg(colour));
    return l;
}

}  // namespace

QString about_version_text(const QString& version) {
    return "Ver. " + QString(" ") + version;
}

AboutBox::AboutBox(const std::string& file_version, QWidget* parent) : QDialog(parent) {
    setObjectName("AboutBox");
    setWindowTitle("About");
    // This replaces the flags QDialog set for itself, so the title bar's menu and close button
    // have to be named again.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(274, 311);
    // The selector names this dialog alone, so the black is not imposed on the child widgets,
    // which have style sheets of their own.
    setStyleSheet("QDialog#AboutBox { background-color: black; }");
    create_widgets(file_version);
}

void AboutBox::create_widgets(const std::string& file_version) {
    layer_ = new QWidget(this);
    layer_->setObjectName("AboutLayer");
    // At y 280 in a box 311 high, the top 31 pixels of the layer show before the slide begins.
    layer_->setGeometry(0, kLayerStartY, 273, 311);

    auto* name = label(layer_, "Perfora Mobile", 0, "red", 238);
    name->setObjectName("NameLabel");
    // Replaces the 20-high place the helper gave, too low for 20-point text. The left edge is (273
    // - 238) / 2 = 17.
    name->setGeometry((273 - 238) / 2, 0, 238, 36);
    QFont name_font = name->font();
    name_font.setPointSize(20);
    name->setFont(name_font);

    // The version resource's text, or the application version when it has none.
    std::string version = file_version.empty() ? build::kFileVersion : file_version;
    version_label_ = label(layer_, about_version_text(QString::fromStdString(version)), 41, "aqua");
    version_label_->setObjectName("VersionLabel");
    label(layer_, build::kSupportedBy, 62, "white")->setObjectName("Label2");
    label(layer_, build::kMakerName, 92, "white")->setObjectName("Label3");
    label(layer_, build::kAddressLines[0], 110, "white")->setObjectName("Label1");
    label(layer_, build::kAddressLines[1], 124, "white")->setObjectName("Label4");
    label(layer_, build::kAddressLines[2], 140, "white")->setObjectName("Label5");
    label(layer_, QString("Tel: ") + build::kTelephone, 170, "white")->setObjectName("Label6");
    label(layer_, QString("Int: ") + build::kTelephoneInternational, 188, "white")
        ->setObjectName("Label7");

    auto* link = new ClickableLabel(build::kWebAddress, layer_);
    link->setObjectName("LinkLabel");
    link->setGeometry(0, 213, 273, 20);
    link->setAlignment(Qt::AlignCenter);
    link->setStyleSheet("color: aqua;");
    link->setCursor(Qt::PointingHandCursor);
    // Capturing this is sound because the label is a descendant of the dialog and is destroyed
    // with it.
    link->clicked = [this] { open_web_link(); };
    auto* support = new ClickableLabel(build::kSupportMail, layer_);
    support->setObjectName("SupportLabel");
    support->setGeometry(0, 238, 273, 20);
    support->setAlignment(Qt::AlignCenter);
    support->setStyleSheet("color: aqua;");
    support->setCursor(Qt::PointingHandCursor);
    support->clicked = [this] { open_support_mail(); };

    auto* icon = new QLabel(layer_);
    icon->setObjectName("Image1");
    icon->setGeometry(212, 128, 48, 48);
    icon->setPixmap(named_image("tape"));

    auto* close = new QPushButton("Close", layer_);
    close->setObjectName("CloseButton");
    // A finger-sized button in the room under the last link.
    close->setGeometry((273 - kBoxButtonWidth) / 2, 261, kBoxButtonWidth, kBoxButtonHeight);
    close->setStyleSheet(
        "QPushButton { border-radius: 3px; background-color: #444; color: white;"
        " font-size: 14pt; border: 1px solid #888; }"
        "QPushButton:pressed { background-color: #666; }");
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // Animates the layer's Qt property "pos", so the end values must be QPoint. With the default
    // linear easing the layer is at y 140 after 750 ms, half of the 1500.
    slide_ = new QPropertyAnimation(layer_, "pos", this);
    slide_->setDuration(kSlideMs);
    slide_->setStartValue(QPoint(0, kLayerStartY));
    slide_->setEndValue(QPoint(0, 0));
}

void AboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    first_show();
}

void AboutBox::first_show() {
    // Starting a running animation does nothing, so it is stopped first; otherwise a box shown
    // again in mid-slide would not begin from the bottom.
    slide_->stop();
    layer_->move(0, kLayerStartY);
    slide_->start();
}

void AboutBox::open_web_link() {
    if (open_document) open_document(build::kWebAddress);
}

void AboutBox::open_support_mail() {
    // Without an opener the tap does nothing.
    if (open_document) {
        open_document(std::string("mailto:") + build::kSupportMail +
                      "?subject=" + build::kProductFamily);
    }
}

}  // namespace perfora
