// Widget test entry point: a QApplication on the offscreen platform and
// private folders for the whole process.
#include "tests/support/test_env.h"

#include <QApplication>
#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleMock(&argc, argv);
    QApplication app(argc, argv);
    TempEnv process_env;
    return RUN_ALL_TESTS();
}
