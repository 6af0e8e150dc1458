#pragma once
// Fonts and pictures shared by the program's windows.

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QWidget;

namespace pelmark {

// A face with Cyrillic glyphs, narrow enough that every caption fits the
// small controls the windows are laid out with.
enum class FontWeight { Normal, Bold };
QFont WindowFont(FontWeight weight = FontWeight::Normal);

// A bitmap from the program's resources whose background colour (that of
// its bottom-left pixel, or `transparent` when given) shows through.
QPixmap TransparentBitmap(const QString& resource);
QPixmap TransparentBitmap(const QString& resource, QRgb transparent);

// The program's icon, the picture of the menu entry (the hicolor icon,
// every size it is drawn in), for the windows and their boxes.
QIcon ProgramIcon();

// Places a window in the middle of the screen it is on.
void CentreOnDesktop(QWidget& window);

}  // namespace pelmark
