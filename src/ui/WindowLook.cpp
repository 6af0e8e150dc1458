/*
 * Builds the windows' shared look: a fixed 11-pixel font, bitmaps from the program's Qt resources
 * with one colour made transparent, the multi-size program icon, and centring on a screen. Both
 * bitmap loaders register the resource bundle first; a resource that cannot be read gives a null
 * pixmap.
 */
#include "ui/WindowLook.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

// The bitmaps live in a static library; their registration must be pulled
// in by name.
static void LoadProgramResources()
{
    // The static initialiser runs the registration once, however many bitmaps are loaded.
    static const bool loaded = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)loaded;
}

namespace pelmark {

QFont WindowFont(FontWeight weight)
{
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setPixelSize(11);
    font.setBold(weight == FontWeight::Bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

namespace {

// One decode per bitmap: the key colour is cleared in the image at hand.
QPixmap WithKeyCleared(QImage image, QRgb transparent)
{
    image = image.convertToFormat(QImage::Format_ARGB32);
    // Alpha is masked off on both sides so a pixel matches on its RGB alone; each match becomes 0,
    // fully transparent.
    const QRgb key = transparent & 0x00FFFFFF;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0x00FFFFFF) == key)
                line[x] = 0;
    }
    return QPixmap::fromImage(image);
}

}  // namespace

QPixmap TransparentBitmap(const QString& resource, QRgb transparent)
{
    LoadProgramResources();
    const QImage image(resource);
    return image.isNull() ? QPixmap() : WithKeyCleared(image, transparent);
}

QPixmap TransparentBitmap(const QString& resource)
{
    LoadProgramResources();
    const QImage image(resource);
    // With no colour given, the key is the bottom-left pixel: for a 16×16 image, pixel (0, 15).
    return image.isNull() ? QPixmap() : WithKeyCleared(image, image.pixel(0, image.height() - 1));
}

void CentreOnDesktop(QWidget& window)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    // The frame size includes the title bar and borders, so the whole frame is centred, not just
    // the client area.
    const QSize size = window.frameGeometry().size();
    window.move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/pelmark-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace pelmark
