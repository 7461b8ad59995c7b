#pragma once

#include <QApplication>
#include <QtTest>

namespace kv512::test {

// Headless platform, a private runtime folder (mode 0700) when none is set.
void prepareEnvironment();
// The operators' locale: Polish, decimal comma.
void prepareApplication();

} // namespace kv512::test

// QTEST_MAIN with the station's environment: offscreen, Polish locale.
#define KV512_TEST_MAIN(TestObject)                   \
    int main(int argc, char *argv[])                  \
    {                                                 \
        kv512::test::prepareEnvironment();            \
        QApplication app(argc, argv);                 \
        kv512::test::prepareApplication();            \
        TestObject tc;                                \
        QTEST_SET_MAIN_SOURCE_PATH                    \
        return QTest::qExec(&tc, argc, argv);         \
    }
