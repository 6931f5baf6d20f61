// Every test program runs in folders of its own. Sandbox, made first thing in main, points HOME
// and the XDG configuration, data, cache, state and runtime folders at a new temporary folder and
// removes it at the end, so no test reads or writes the user's files, whether ctest or a person
// runs it; child processes the test starts inherit the same folders. A child that is a test program
// itself (a test started again to end in a fatal error, which runs no destructor) stays in its
// parent's sandbox and makes none of its own, so however it ends it leaves nothing behind. Without a
// display of its own choosing, a test runs on Qt's offscreen platform.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace kousuan::testing {

class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // The sandbox's HOME and its configuration and data folders (XDG_CONFIG_HOME, XDG_DATA_HOME).
    static QString home();
    static QString configHome();
    static QString dataHome();

private:
    std::unique_ptr<QTemporaryDir> m_root; // null inside a parent's sandbox
};

} // namespace kousuan::testing

// QTEST_MAIN and QTEST_GUILESS_MAIN, in the sandbox.
#define KOUSUAN_TEST_MAIN_WITH(TestObject, Application)                                            \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        kousuan::testing::Sandbox sandbox;                                                         \
        Application app(argc, argv);                                                               \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
#define KOUSUAN_TEST_MAIN(TestObject) KOUSUAN_TEST_MAIN_WITH(TestObject, QApplication)
#define KOUSUAN_TEST_GUILESS_MAIN(TestObject) KOUSUAN_TEST_MAIN_WITH(TestObject, QCoreApplication)
