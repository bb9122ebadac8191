// Entry point of the report-writer tests: a GUI application object (the
// PDF side lays out text) on the offscreen platform, and private folders.
#include "tests/support/test_env.h"

#include <QGuiApplication>
#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TempEnv process_env;
    return RUN_ALL_TESTS();
}
