/*
 * Drives a real AboutBox window through its slide-in, support mail link and close button. Both
 * tests show the box, wait until it is exposed and then move the animation to its end by hand, so
 * positions are read at rest without waiting.
 */
#include "ui/about_box.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>

namespace perfora {
namespace {

TEST(AboutBox, namesTheVersionAndSlidesInEveryTimeItIsShown) {
    AboutBox box("2.3.4.5");
    EXPECT_EQ(box.version_label()->text(), "Ver.  2.3.4.5");
    // The second round proves that showing the box again restarts the slide.
    for (int shown = 0; shown < 2; ++shown) {
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        EXPECT_EQ(box.slide()->state(), QAbstractAnimation::Running);
        box.slide()->setCurrentTime(box.slide()->duration());
        EXPECT_EQ(box.layer()->y(), 0);
        box.hide();
    }
    std::string opened;
    // Replacing the hook captures the target instead of opening it.
    box.open_document = [&](const std::string& target) { opened = target; };
    box.open_support_mail();
    EXPECT_EQ(opened.rfind("mailto:", 0), 0u) << opened;
}

TEST(AboutBox, closeIsAFingerSizedButtonInsideTheBoxAndClearOfTheText) {
    AboutBox box("2.3.4.5");
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.slide()->setCurrentTime(box.slide()->duration());
    auto* close = box.findChild<QPushButton*>("CloseButton");
    ASSERT_NE(close, nullptr);
    EXPECT_GE(close->width(), 120);
    EXPECT_GE(close->height(), 48);
    // Positions are mapped to the box because a widget's own geometry is relative to its parent.
    const QRect at(close->mapTo(&box, QPoint(0, 0)), close->size());
    EXPECT_TRUE(box.rect().contains(at));
    for (QLabel* label : box.findChildren<QLabel*>()) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_FALSE(QRect(label->mapTo(&box, QPoint(0, 0)), label->size()).intersects(at));
    }
    int closed = 0;
    // Counting shows that one click accepts the dialog exactly once.
    QObject::connect(&box, &QDialog::accepted, [&closed] { ++closed; });
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace perfora
