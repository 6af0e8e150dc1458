// Program entry: Russian locale, the title "Pelmark", the main window, the
// event loop.

#include "ProgramHelp.h"
#include "Unit1.h"
#include "platform/Drives.h"
#include "ui/DisplayGuard.h"
#include "ui/MessageBoxes.h"
#include "platform/Process.h"
#include "platform/WriteLease.h"
#include "ui/WindowLook.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {

// Every handler guards itself; this is the last line, so that no error ever
// crosses Qt's event loop.
class PelmarkApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            pelmark::ShowUncaughtError(e);
        } catch (...) {
            pelmark::ShowUnknownError();
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    pelmark::EnsureStandardDescriptors();
    // Looked at before the application object exists: help and the version
    // need no display.
    if (AnswerInformationRequest(argc, argv))
        return 0;
    pelmark::RaiseOpenFileLimit();
    // A repair's write lease is broken with SIGIO, which would end us.
    pelmark::SetLeaseBreakSignalAside();
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    std::unique_ptr<PelmarkApplication> application;
    {
        const pelmark::DisplayGuard guard;
        application = std::make_unique<PelmarkApplication>(argc, argv);
    }
    QApplication::setApplicationName(pelmark::kApplicationTitle);
    // The menu entry's picture on every window and box, and the entry the
    // desktop matches the window with.
    QApplication::setWindowIcon(pelmark::ProgramIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.pelmark"));
    QApplication::setFont(pelmark::WindowFont());

    QTranslator qtTexts;
    if (qtTexts.load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    const pelmark::ProcMountSource mounts;
    TForm1 form1(argc, argv, mounts);
    form1.show();
    return QApplication::exec();
}
