// Program entry.

#include "platform/Process.h"

#include <QApplication>
#include <QLocale>
#include <QWidget>

int main(int argc, char** argv)
{
    pelmark::RaiseOpenFileLimit();
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QApplication app(argc, argv);
    QApplication::setApplicationName("Pelmark");
    QWidget window;
    window.setWindowTitle(QString::fromUtf8("Восстановление баз данных"));
    window.setFixedSize(459, 231);
    window.show();
    return QApplication::exec();
}
