// Pictures the console draws itself: the main window's banner and the two
// icons of its device tree.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace lx730::console {

// size in device-independent pixels, drawn at the screen's devicePixelRatio.
[[nodiscard]] QPixmap bannerPixmap(QSize size, qreal devicePixelRatio);
// The tree's icons, 16 pixels, drawn at 1x and 2x.
// A small square with a blue and yellow gradient.
[[nodiscard]] QIcon boxIcon();
// A green tick.
[[nodiscard]] QIcon checkIcon();

} // namespace lx730::console
