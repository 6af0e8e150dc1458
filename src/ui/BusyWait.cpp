/*
 * The first step pushes the busy cursor once; the destructor pops it only if a step ran, and
 * clicks and keys stay queued.
 */
#include "ui/BusyWait.h"

#include <QApplication>
#include <QCursor>

BusyWait::~BusyWait()
{
    if (cursorShown_)
        QApplication::restoreOverrideCursor();
}

void BusyWait::step()
{
    if (!cursorShown_) {
        QApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
        cursorShown_ = true;
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
