/*
 * Keeps a position, range and step of its own, alongside m_native, a copy of what the native bar
 * holds, and paints in the chosen style. Each range, position or step call first updates the
 * control's own values and then copies them into m_native. SendNative then clamps those values and
 * pushes them into the QProgressBar base, and the calls return the native bar's previous values.
 * Public calls go through the thread-call helper, so they run on the bar's thread. paintEvent
 * leaves the native style to the base class; for the other two styles it splits the client area at
 * Fraction() into a filled part and a remaining part, which PaintSolid or PaintBitmap then fill.
 */
#include "controls/ProgressEx.h"

#include "controls/WidgetThreadCall.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace {

// The system's window colour is the one behind text in edit fields and lists, white by default;
// Qt's Window role is the dialog face, which would let the empty bar vanish into its dialog.
constexpr QPalette::ColorRole kWindowColorRole = QPalette::Base;
constexpr QPalette::ColorRole kHighlightColorRole = QPalette::Highlight;

QColor SystemColor(QPalette::ColorRole role) {
    return QApplication::palette().color(role);
}

QString PercentCaption(int percent) {
    return QStringLiteral("%1%").arg(percent);
}

// Lower goes in the low 16 bits and upper in the high 16; for example, 0..100 packs to 100 << 16 =
// 6553600.
int PackRange(std::uint16_t lower, std::uint16_t upper) {
    return static_cast<int>(lower | std::uint32_t{upper} << 16);
}

} // namespace

// The text colours are the two fill colours swapped: highlight-coloured text over the empty part
// and window-coloured text over the bar, so the caption contrasts with whichever part lies beneath
// it.
CProgressEx::CProgressEx(QWidget* parent)
    : QProgressBar(parent), m_crBack(ToColorRef(SystemColor(kWindowColorRole))),
      m_crBar(ToColorRef(SystemColor(kHighlightColorRole))),
      m_crBarText(ToColorRef(SystemColor(kWindowColorRole))),
      m_crBackText(ToColorRef(SystemColor(kHighlightColorRole))), m_pThreadCall(new CWidgetThreadCall(this)) {
    // The native bar starts as a fresh one does: range 0..100, position 0, step 10, no caption.
    setTextVisible(false);
    // Brings the base bar into line with m_native's defaults, so that the native style and
    // NativeState agree from the start.
    setRange(m_native.nLower, m_native.nUpper);
    setValue(m_native.nPos);
}

CProgressEx::~CProgressEx() = default;

CProgressEx& CProgressEx::SetStyle(int style) {
    m_pThreadCall->Run([&] {
        m_nStyle = style;
        // The solid style covers every pixel, so nothing needs painting underneath it.
        setAttribute(Qt::WA_OpaquePaintEvent, style == PROGRESSEX_SOLID);
    });
    return *this;
}

void CProgressEx::SetText(QString text) {
    m_pThreadCall->Run([&] { m_strText = std::move(text); });
}

CProgressEx& CProgressEx::SetBarColor(COLORREF color) {
    m_pThreadCall->Run([&] { m_crBar = color; });
    return *this;
}

CProgressEx& CProgressEx::SetBackColor(COLORREF color) {
    m_pThreadCall->Run([&] { m_crBack = color; });
    return *this;
}

CProgressEx& CProgressEx::SetBarTextColor(COLORREF color) {
    m_pThreadCall->Run([&] { m_crBarText = color; });
    return *this;
}

CProgressEx& CProgressEx::SetBackTextColor(COLORREF color) {
    m_pThreadCall->Run([&] { m_crBackText = color; });
    return *this;
}

CProgressEx& CProgressEx::SetBitmapTextColor(COLORREF color) {
    m_pThreadCall->Run([&] { m_crBitmapText = color; });
    return *this;
}

CProgressEx& CProgressEx::SetBitmap(const QString& resource) {
    m_pThreadCall->Run([&] { TakeTile(QPixmap(resource)); });
    return *this;
}

CProgressEx& CProgressEx::SetBitmap(const QPixmap& tile) {
    TakeTile(tile);
    return *this;
}

void CProgressEx::TakeTile(const QPixmap& tile) {
    m_bmpTile = tile;
    m_nBmpWidth = tile.width();
    m_nBmpHeight = tile.height();
}

void CProgressEx::SetPos(int pos) {
    m_pThreadCall->Run([&] {
        // A position outside the range is ignored without a repaint, yet the native bar is still
        // sent the stored position; with range 0..100, SetPos(150) re-sends the old position.
        if (m_nLower <= pos && pos <= m_nUpper) {
            m_nPos = pos;
            update();
        }
        m_native.nPos = m_nPos;
        SendNative(SNativeProgress::Message::SetPos);
    });
}

int CProgressEx::SetRange(int lower, int upper) {
    return m_pThreadCall->Call([&] {
        if (lower <= upper) {
            m_nLower = lower;
            m_nUpper = upper;
        }
        // The previous range is read before m_native is overwritten, because the return value
        // describes the native bar before this call.
        const int previous = PackRange(m_native.nLower, m_native.nUpper);
        // The cast keeps the low 16 bits; an upper end of 70000, for example, reaches the native
        // bar as 70000 - 65536 = 4464.
        m_native.nLower = static_cast<std::uint16_t>(m_nLower);
        m_native.nUpper = static_cast<std::uint16_t>(m_nUpper);
        SendNative(SNativeProgress::Message::SetRange);
        return previous;
    });
}

int CProgressEx::SetStep(int step) {
    return m_pThreadCall->Call([&] {
        m_nStep = step;
        const int previous = m_native.nStep;
        m_native.nStep = m_nStep;
        SendNative(SNativeProgress::Message::SetStep);
        return previous;
    });
}

int CProgressEx::StepIt() {
    return m_pThreadCall->Call([&] {
        // Wide arithmetic, and the result kept inside the range, so that no step can overflow or
        // leave a position the bar cannot draw.
        long long next = static_cast<long long>(m_nPos) + m_nStep;
        // Wrapping example: with range 0..100, step 10 and position 95, next is 105, which becomes
        // 105 - 100 + 0 = 5. A negative step that passes below the lower end is clamped to the
        // lower end instead, so 5 - 10 gives 0.
        if (next > m_nUpper)
            next = next - m_nUpper + m_nLower;
        m_nPos = static_cast<int>(std::clamp<long long>(next, m_nLower, m_nUpper));
        update();

        // The native copy repeats the same stepping on its own 16-bit range and step, and its
        // position from before the step is returned.
        const int previous = m_native.nPos;
        long long nativeNext = static_cast<long long>(m_native.nPos) + m_native.nStep;
        if (nativeNext > m_native.nUpper)
            nativeNext = nativeNext - m_native.nUpper + m_native.nLower;
        m_native.nPos = static_cast<int>(std::clamp<long long>(nativeNext, m_native.nLower, m_native.nUpper));
        SendNative(SNativeProgress::Message::StepIt);
        return previous;
    });
}

void CProgressEx::ShowWindow(bool show) {
    m_pThreadCall->Run([&] { setVisible(show); });
}

SNativeProgress CProgressEx::NativeState() const {
    return m_pThreadCall->Call([&] { return m_native; });
}

void CProgressEx::SendNative(SNativeProgress::Message message) {
    // The native bar keeps its position inside its own (16-bit) range.
    const int lower = m_native.nLower;
    // Truncation can invert the range (lower 5000 with upper 70000 becomes 5000..4464), so upper
    // is raised to lower, giving 5000..5000, and the base bar never receives an inverted range.
    const int upper = std::max<int>(m_native.nLower, m_native.nUpper);
    m_native.nPos = std::clamp(m_native.nPos, lower, upper);
    // Recorded so that NativeState can report which call last reached the native bar.
    m_native.lastMessage = message;
    setRange(lower, upper);
    setValue(m_native.nPos);
}

double CProgressEx::Fraction() const {
    if (m_nUpper <= m_nLower)
        return 0.0;
    // Example: with range 0..200 and position 50, the fraction is 50 / 200 = 0.25.
    const double fraction = (double(m_nPos) - m_nLower) / (double(m_nUpper) - m_nLower);
    return std::clamp(fraction, 0.0, 1.0);
}

void CProgressEx::paintEvent(QPaintEvent* event) {
    if (m_nStyle == PROGRESSEX_NATIVE) {
        QProgressBar::paintEvent(event);
        return;
    }
    // A style other than the three known ones paints nothing at all.
    if (m_nStyle != PROGRESSEX_SOLID && m_nStyle != PROGRESSEX_BITMAP)
        return;

    QPainter painter(this);
    const QRect client = rect();
    const double fraction = Fraction();
    // The width is truncated, not rounded: a 150-pixel bar at one third fills 49 pixels.
    const int fill = static_cast<int>(client.width() * fraction);
    const QRect filled(0, 0, fill, client.height());
    const QRect remaining(fill, 0, client.width() - fill, client.height());
    if (m_nStyle == PROGRESSEX_SOLID)
        PaintSolid(painter, client, filled, remaining, fraction);
    else
        PaintBitmap(painter, client, filled, remaining);
}

void CProgressEx::PaintSolid(QPainter& painter, const QRect& client, const QRect& filled,
                             const QRect& remaining, double fraction) {
    painter.fillRect(filled, ToQColor(m_crBar));
    painter.fillRect(remaining, ToQColor(m_crBack));
    if (m_strText.isEmpty())
        m_strText = PercentCaption(static_cast<int>(fraction * 100));

    // The caption is drawn twice, each time clipped to one part, so its colour changes exactly at
    // the bar's edge.
    constexpr int kCaptionFlags = Qt::AlignCenter | Qt::TextSingleLine;
    // At 0% the filled part has width 0, and at 100% the remaining part does, so in those cases
    // only one of the two passes draws.
    if (!filled.isEmpty()) {
        painter.setClipRect(filled);
        painter.setPen(ToQColor(m_crBarText));
        painter.drawText(client, kCaptionFlags, m_strText);
    }
    if (!remaining.isEmpty()) {
        painter.setClipRect(remaining);
        painter.setPen(ToQColor(m_crBackText));
        painter.drawText(client, kCaptionFlags, m_strText);
    }
}

void CProgressEx::PaintBitmap(QPainter& painter, const QRect& client, const QRect& filled,
                              const QRect& remaining) {
    if (m_bmpTile.isNull() || m_nBmpWidth <= 0 || m_nBmpHeight <= 0)
        return; // nothing to tile with

    // Both parts are composed off-screen and copied to the screen in one piece each.
    QPixmap bar(client.size());
    bar.fill(Qt::transparent);
    {
        QPainter tiler(&bar);
        // Rounds up so that a partial tile covers the rest; a width of 150 with 32-pixel tiles
        // gives 4 + 1 = 5 columns, and the pixmap's edge cuts the last one.
        const int columns = client.width() / m_nBmpWidth + (client.width() % m_nBmpWidth ? 1 : 0);
        const int rows = client.height() / m_nBmpHeight + (client.height() % m_nBmpHeight ? 1 : 0);
        for (int i = 0; i < columns; ++i)
            for (int j = 0; j < rows; ++j)
                tiler.drawPixmap(i * m_nBmpWidth, j * m_nBmpHeight, m_bmpTile);
    }

    QPixmap back(client.size());
    back.fill(ToQColor(m_crBack));
    {
        QPainter backPainter(&back);
        backPainter.setFont(font());
        const QString caption = PercentCaption(m_nPos);
        const QFontMetrics metrics = painter.fontMetrics();
        const int captionHeight = metrics.height();
        // The caption is drawn only when it is narrower than the unfilled part, at the left of the
        // back image, so it lands at the start of the remaining part.
        if (metrics.horizontalAdvance(caption) < remaining.width()) {
            // Example: a 20-pixel bar with a 14-pixel caption height gives top = 10 - 7 + 1 = 4,
            // and the baseline falls at 4 plus the ascent.
            const int top = filled.height() / 2 - captionHeight / 2 + 1;
            backPainter.setPen(ToQColor(m_crBitmapText));
            backPainter.drawText(2, top + metrics.ascent(), caption);
        }
    }

    // The outermost pixel all round and the two pixels at the bar's edge stay unpainted.
    const QRect barTarget = filled.adjusted(1, 1, -1, -1);
    const QRect backTarget = remaining.adjusted(1, 1, -1, -1);
    // Source mode replaces the widget's pixels with the pixmaps' pixels, alpha included, instead
    // of blending them with what is underneath.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (!barTarget.isEmpty())
        painter.drawPixmap(barTarget.topLeft(), bar, QRect(QPoint(0, 0), barTarget.size()));
    if (!backTarget.isEmpty())
        painter.drawPixmap(backTarget.topLeft(), back, QRect(QPoint(0, 0), backTarget.size()));
}
