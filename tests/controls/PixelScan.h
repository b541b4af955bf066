#pragma once
// Reading what a widget painted: the pixels of its grab(), compared by exact colour.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

inline QImage Snapshot(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline bool Is(const QImage& image, int x, int y, const QColor& color) {
    return image.pixel(x, y) == color.rgb();
}

// Pixels of `area` that have exactly `color`.
inline int CountColor(const QImage& image, const QRect& area, const QColor& color) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += Is(image, x, y, color);
    return count;
}

// The smallest rectangle holding every pixel that differs from `background`; empty when none does.
inline QRect InkBounds(const QImage& image, const QColor& background) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!Is(image, x, y, background))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

inline int InkCount(const QImage& image, const QColor& background) {
    return image.width() * image.height() - CountColor(image, image.rect(), background);
}
