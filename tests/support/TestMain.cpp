// The main of every test program. Built twice: as it is, and with CORVANE_TEST_QAPPLICATION for
// widget tests, which need one QApplication for the whole run. That one is made on the offscreen
// platform unless the environment names another, also when CTest only lists the tests.
#include <gtest/gtest.h>

#ifdef CORVANE_TEST_QAPPLICATION
#include <QApplication>
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifdef CORVANE_TEST_QAPPLICATION
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
