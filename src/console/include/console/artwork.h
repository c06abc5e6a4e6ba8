// Pictures the console draws itself: the main window's banner and the two
// icons of its device tree.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace lx730::console {

[[nodiscard]] QPixmap bannerPixmap(QSize size);
// A small square with a blue and yellow gradient.
[[nodiscard]] QIcon boxIcon();
// A green tick.
[[nodiscard]] QIcon checkIcon();

} // namespace lx730::console
