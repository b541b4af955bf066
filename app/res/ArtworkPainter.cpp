// Paints the program's artwork (application icon, toolbar image, the pager picture of the upgrade
// dialog) as PNG files at build time, so that the pictures live as drawing code, not as binaries.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>

namespace {

// The pager seen from the front, fitted into `body`: dark case, display, LED, reset button,
// speaker grille and the function switch on the right edge.
void PaintPager(QPainter& p, const QRectF& body, bool detailed) {
    // All sizes below are fractions of the body's width or height, so one drawing serves every
    // picture: the corner radius w * 0.16 is about 2.7 px for the toolbar's 17 px wide case and
    // 14.4 px for the dialog's 90 px one.
    const qreal w = body.width();
    const qreal h = body.height();
    const qreal radius = w * 0.16;

    QLinearGradient caseShade(body.topLeft(), body.topRight());
    caseShade.setColorAt(0.0, QColor(0x4a, 0x52, 0x5a));
    caseShade.setColorAt(0.5, QColor(0x2e, 0x34, 0x3a));
    caseShade.setColorAt(1.0, QColor(0x1e, 0x22, 0x27));
    // The outline is w / 60 but never under 1 px: at w = 17 it would be 0.28 px and vanish, while
    // at w = 90 it is 1.5 px.
    p.setPen(QPen(QColor(0x12, 0x15, 0x18), qMax<qreal>(1.0, w / 60)));
    p.setBrush(caseShade);
    p.drawRoundedRect(body, radius, radius);

    // Function switch on the right edge.
    if (detailed) {
        // The knob starts 0.02 w inside the right edge and is 0.06 w wide, so it stands 0.04 w out
        // of the case (3.6 px at w = 90), which the dialog picture's margins leave room for.
        const QRectF knob(body.right() - w * 0.02, body.top() + h * 0.18, w * 0.06, h * 0.14);
        p.setBrush(QColor(0x6b, 0x74, 0x7d));
        p.drawRoundedRect(knob, w * 0.02, w * 0.02);
    }

    // Display.
    const QRectF screen(body.left() + w * 0.14, body.top() + h * 0.10, w * 0.72, h * 0.26);
    QLinearGradient lcd(screen.topLeft(), screen.bottomLeft());
    lcd.setColorAt(0.0, QColor(0xc9, 0xe4, 0xb4));
    lcd.setColorAt(1.0, QColor(0x9c, 0xc4, 0x86));
    p.setPen(QPen(QColor(0x10, 0x12, 0x14), qMax<qreal>(1.0, w / 50)));
    p.setBrush(lcd);
    p.drawRoundedRect(screen, w * 0.04, w * 0.04);
    if (detailed) {
        // Two lines of "text" on the display.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2f, 0x45, 0x2a));
        // Each bar is 16% of the display's height, and a corner radius of half that height gives
        // it round ends.
        const qreal bar = screen.height() * 0.16;
        p.drawRoundedRect(QRectF(screen.left() + w * 0.06, screen.top() + screen.height() * 0.25,
                                 screen.width() * 0.62, bar),
                          bar / 2, bar / 2);
        p.drawRoundedRect(QRectF(screen.left() + w * 0.06, screen.top() + screen.height() * 0.58,
                                 screen.width() * 0.40, bar),
                          bar / 2, bar / 2);
    }

    // Battery-gauge LED.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe0, 0x3a, 0x2e));
    const qreal led = w * 0.07;
    p.drawEllipse(QPointF(body.left() + w * 0.22, body.top() + h * 0.44), led / 2, led / 2);

    // Reset button.
    p.setPen(QPen(QColor(0x10, 0x12, 0x14), qMax<qreal>(1.0, w / 60)));
    p.setBrush(QColor(0x8a, 0x94, 0x9e));
    // The button sits on the body's vertical centre line, with a radius of 0.13 w.
    p.drawEllipse(QPointF(body.center().x(), body.top() + h * 0.52), w * 0.13, w * 0.13);

    // Speaker grille.
    if (detailed) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x14, 0x17, 0x1a));
        const qreal dot = w * 0.035;
        // A grid of 4 rows by 6 columns, 24 dots: column centres run from 0.25 w to 0.75 w and row
        // centres from 0.70 h to 0.865 h.
        for (int row = 0; row < 4; ++row) {
            for (int col = 0; col < 6; ++col) {
                const QPointF c(body.left() + w * (0.25 + col * 0.1), body.top() + h * (0.70 + row * 0.055));
                p.drawEllipse(c, dot, dot);
            }
        }
    }
}

// A green arrow pointing up: the upgrade.
void PaintUpArrow(QPainter& p, const QRectF& box) {
    // Seven corners, closed: the tip at the top middle, the head across the full width down to
    // half the height, then the shaft from 0.32 w to 0.68 w down to the bottom.
    QPainterPath arrow;
    const qreal l = box.left();
    const qreal t = box.top();
    const qreal w = box.width();
    const qreal h = box.height();
    arrow.moveTo(l + w * 0.5, t);
    arrow.lineTo(l + w, t + h * 0.5);
    arrow.lineTo(l + w * 0.68, t + h * 0.5);
    arrow.lineTo(l + w * 0.68, t + h);
    arrow.lineTo(l + w * 0.32, t + h);
    arrow.lineTo(l + w * 0.32, t + h * 0.5);
    arrow.lineTo(l, t + h * 0.5);
    arrow.closeSubpath();
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0.0, QColor(0x5c, 0xd6, 0x5a));
    fill.setColorAt(1.0, QColor(0x1f, 0x8f, 0x2e));
    // Round joins keep the tip from growing a spike; the width w / 16 is floored at 1 px, so the
    // toolbar's 14 px arrow gets 1.0 instead of 0.875.
    p.setPen(
        QPen(QColor(0x0f, 0x4d, 0x18), qMax<qreal>(1.0, w / 16), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(arrow);
}

QImage NewImage(int width, int height) {
    // A transparent premultiplied image, so whatever is not painted stays see-through in the PNG.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage ApplicationIcon() {
    QImage image = NewImage(128, 128);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient tile(0, 0, 0, 128);
    tile.setColorAt(0.0, QColor(0x3a, 0x8e, 0xd8));
    tile.setColorAt(1.0, QColor(0x17, 0x5a, 0x9e));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(4, 4, 120, 120), 22, 22);
    // The arrow is painted after the pager because their boxes overlap (the case ends at x = 80,
    // the arrow starts at 70), so the arrow lies on top.
    PaintPager(p, QRectF(22, 14, 58, 100), false);
    PaintUpArrow(p, QRectF(70, 40, 44, 64));
    return image;
}

QImage ToolbarImage() {
    QImage image = NewImage(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    PaintPager(p, QRectF(3, 2, 17, 28), false);
    PaintUpArrow(p, QRectF(16.5, 9, 14, 21));
    return image;
}

QImage PagerPicture() {
    QImage image = NewImage(140, 177);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Soft shadow under the case.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    // The shadow is painted first and sits 6 px right and 8 px down from the case, so only its
    // lower-right rim shows past the case.
    p.drawRoundedRect(QRectF(30, 14, 90, 158), 16, 16);
    PaintPager(p, QRectF(24, 6, 90, 160), true);
    return image;
}

bool Save(const QImage& image, const QString& dir, const char* name) {
    const QString path = dir + QLatin1Char('/') + QLatin1String(name);
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the output folder; 2 tells a usage error apart from 1, a failed write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // && stops at the first failed save, so the pictures after it are neither painted nor written,
    // and the exit status is 1.
    const bool ok = Save(ApplicationIcon(), dir, "app.png") && Save(ToolbarImage(), dir, "toolbar.png") &&
                    Save(PagerPicture(), dir, "pager.png");
    return ok ? 0 : 1;
}
