// main of the GoogleTest programs that run child processes or touch files: the tests run in a
// sandbox of their own (sandbox.h), with the core application that QProcess wants.
#include "testing/sandbox.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    kousuan::testing::Sandbox sandbox;
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
