// Entry point for back-end tests that draw pages and pictures: a
// QGuiApplication on the offscreen platform (fonts), no widgets, and private
// folders for the whole process.
#include "tests/support/test_env.h"

#include <QGuiApplication>
#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleMock(&argc, argv);
    QGuiApplication app(argc, argv);
    TempEnv process_env;
    return RUN_ALL_TESTS();
}
