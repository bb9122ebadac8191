// Test entry point: a Qt application object and private folders for the
// whole process, so nothing a test does reaches the source tree.
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    QCoreApplication app(argc, argv);
    TempEnv process_env;
    return RUN_ALL_TESTS();
}
