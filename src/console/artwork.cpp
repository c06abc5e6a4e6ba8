/*
 * Draws the console's banner and small icons with QPainter instead of loading images. scaledIcon
 * runs a drawing callback once for each device pixel ratio, 1 and 2. Each run paints on a
 * transparent pixmap whose logical size stays 16 pixels, so every callback draws in 16-unit
 * coordinates and the icon holds a sharper pixmap for dense screens. bannerPixmap takes its
 * logical size and ratio from the caller and paints in logical coordinates the same way.
 */
#include "console/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace lx730::console {

namespace {

// Logical edge of every icon; the coordinates in boxIcon and checkIcon assume it.
constexpr int kIconSize = 16;

// The icon drawn in its 16-pixel coordinates at each scale a screen may have.
QIcon scaledIcon(const std::function<void(QPainter&)>& draw) {
    QIcon icon;
    for (const int scale : {1, 2}) {
        // Physical pixels are the logical size times the scale, so at scale 2 this is 32×32. The
        // ratio set on the next line makes it behave as 16×16 logical, so the same draw calls fill
        // it.
        QPixmap pixmap(kIconSize * scale, kIconSize * scale);
        pixmap.setDevicePixelRatio(scale);
        // A new QPixmap's contents are undefined until filled; transparency lets the background
        // show around the drawn shape.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        draw(painter);
        // Painting is finished before the pixmap is handed to the icon, so the icon receives the
        // complete drawing.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QPixmap bannerPixmap(QSize size, qreal devicePixelRatio) {
    // Physical size is logical size times ratio; for example, 400×80 at 1.5 gives 600×120. After
    // setDevicePixelRatio, all drawing below is in logical units.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Diagonal gradient from the top-left corner to the bottom-right corner of the logical area.
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(18, 52, 118));
    sky.setColorAt(1, QColor(96, 150, 214));
    painter.fillRect(QRect(QPoint(), size), sky);
    // A stylised key on the left, so the banner says what the tool is for.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(240, 200, 64));
    // The key is centred vertically. Its bow is a circle of radius 18 at x 40, and its shaft runs
    // from x 52 to 112. Two teeth hang below the shaft's centre line.
    const int middle = size.height() / 2;
    painter.drawEllipse(QPoint(40, middle), 18, 18);
    painter.drawRect(52, middle - 4, 60, 8);
    painter.drawRect(96, middle, 6, 12);
    painter.drawRect(106, middle, 6, 9);
    // The hole in the bow is filled with the gradient's start colour, so it reads as a gap in the
    // key.
    painter.setBrush(QColor(18, 52, 118));
    painter.drawEllipse(QPoint(36, middle), 6, 6);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(26);
    font.setBold(true);
    painter.setFont(font);
    // The text box starts right of the key at x 130. Its height is 16 pixels short of the banner,
    // so vertical centring puts the name a little above the banner's middle.
    painter.drawText(QRect(130, 0, size.width() - 130, size.height() - 16),
                     Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("LX730"));
    return pixmap;
}

QIcon boxIcon() {
    return scaledIcon([](QPainter& painter) {
        QLinearGradient gradient(0, 0, kIconSize, kIconSize);
        gradient.setColorAt(0, QColor(40, 90, 220));
        gradient.setColorAt(1, QColor(250, 210, 40));
        painter.setPen(QColor(30, 50, 120));
        painter.setBrush(gradient);
        // An 11×11 rectangle with a one-pixel pen, placed two pixels in from the icon's edge.
        painter.drawRect(2, 2, 11, 11);
    });
}

QIcon checkIcon() {
    return scaledIcon([](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        // A 2.5-pixel pen with round caps. Antialiasing, set just above, keeps the fractional tick
        // coordinates smooth.
        QPen pen(QColor(20, 150, 40), 2.5);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        QPainterPath tick;
        tick.moveTo(3, 8);
        tick.lineTo(6.5, 12);
        tick.lineTo(13, 3.5);
        painter.drawPath(tick);
    });
}

} // namespace lx730::console
