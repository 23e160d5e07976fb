#pragma once

#include "app/TarveloApplication.h"

#include <QTest>

// As QTEST_MAIN, with the program's own application object: an error that escapes an event
// handler is shown to the user as the program shows it (through the dialogs service), instead
// of ending the test.
#define TARVELO_PROGRAM_TEST_MAIN(TestObject)                    \
    int main(int argc, char *argv[])                             \
    {                                                            \
        QTest::Internal::callInitMain<TestObject>();             \
        TarveloApplication app(argc, argv);                      \
        app.setAttribute(Qt::AA_Use96Dpi, true);                 \
        TestObject test;                                         \
        QTEST_SET_MAIN_SOURCE_PATH                               \
        return QTest::qExec(&test, argc, argv);                  \
    }
