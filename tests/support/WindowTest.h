#pragma once
// The base of every window test. Like Qt's own tests, it checks after each
// test that no top-level widget is left: not a visible one, and not a
// hidden one either (a box, a dialog or a window the test forgot), once
// the deletions Qt had put off have run.

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace pelmark::test {

inline void ExpectNoWindowLeft()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* w : QApplication::topLevelWidgets())
        ADD_FAILURE() << "a window outlived its test: " << w->metaObject()->className() << " \""
                      << w->objectName().toStdString() << "\"" << (w->isVisible() ? ", visible" : ", hidden");
}

class WindowTest : public ::testing::Test {
protected:
    void TearDown() override { ExpectNoWindowLeft(); }
};

template <class Param>
class WindowTestWithParam : public ::testing::TestWithParam<Param> {
protected:
    void TearDown() override { ExpectNoWindowLeft(); }
};

}  // namespace pelmark::test
