#pragma once
// Where and how big the main window first appears.
#include <QPoint>
#include <QRect>
#include <QSize>

namespace app {

// The window is first put here, then centred.
inline constexpr QPoint kStartupOrigin{200, 200};

// Outer size of the main window for the height of the client area the window had when it was
// created: a small first window gets the large size, a large one the small size.
QSize StartupOuterSize(int clientHeight);

// Top-left corner that centres a window of `outer` size on `area`, kept inside `area` where the
// window is larger than it.
QPoint CenteredOrigin(QSize outer, const QRect& area);

} // namespace app
