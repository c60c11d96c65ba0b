/*
 * Runs the linked GoogleTest suites on Qt's offscreen platform, chosen before the application
 * object exists because Qt reads it there.
 */
#include <gtest/gtest.h>

#include "ui/perfora_application.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    perfora::PerforaApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
