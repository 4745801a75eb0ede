#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    // Widgets run headless unless the caller picked a display on purpose.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
