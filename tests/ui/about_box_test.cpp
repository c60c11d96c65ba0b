#include "ui/about_box.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPropertyAnimation>
#include <QTest>

namespace perfora {
namespace {

TEST(AboutBox, namesTheVersionAndSlidesInEveryTimeItIsShown) {
    AboutBox box("2.3.4.5");
    EXPECT_EQ(box.version_label()->text(), "Ver.  2.3.4.5");
    for (int shown = 0; shown < 2; ++shown) {
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        EXPECT_EQ(box.slide()->state(), QAbstractAnimation::Running);
        box.slide()->setCurrentTime(box.slide()->duration());
        EXPECT_EQ(box.layer()->y(), 0);
        box.hide();
    }
    std::string opened;
    box.open_document = [&](const std::string& target) { opened = target; };
    box.open_support_mail();
    EXPECT_EQ(opened.rfind("mailto:", 0), 0u) << opened;
}

}  // namespace
}  // namespace perfora
