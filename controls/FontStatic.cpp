/*
 * Draws a label's text itself, in a chosen face, cell height, colour and alignment, over a filled
 * background. The setters only store state, each going through the thread-call helper so that it
 * runs on the widget's thread. paintEvent then builds a font from that state with CreateLabelFont,
 * sizing it so that ascent plus descent matches the stored height, and draws the text with
 * TextFormatFlags. When no font can be built, the background is still filled and ReportFontFailure
 * queues a single message box, which stays suppressed until a later paint succeeds.
 */
#include "controls/FontStatic.h"

#include "controls/WidgetThreadCall.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kWeightBold = QFont::Black; // 900: heavier than the usual bold
constexpr int kWeightRegular = QFont::Normal;

// Takes the font by value, so setting the pixel size changes only this copy and the caller's font
// keeps its size.
int CellHeight(QFont font, int pixelSize) {
    font.setPixelSize(pixelSize);
    const QFontMetrics metrics(font);
    return metrics.ascent() + metrics.descent();
}

// Qt sizes a font by its em height; the label's height is the whole character cell. Scale once by
// the face's cell-to-em ratio, then take the neighbour that comes closest.
int PixelSizeForCellHeight(const QFont& font, int cellHeight) {
    const int cellAtHeight = CellHeight(font, cellHeight);
    // A face that reports no metrics (a cell of 0), or whose cell already equals the em size,
    // keeps the requested height unchanged.
    if (cellAtHeight <= 0 || cellAtHeight == cellHeight)
        return cellHeight;
    // Example: asking for a 16-pixel cell where size 16 gives a 19-pixel cell guesses
    // round(16*16/19) = 13. Sizes 12 and 14 are then measured too, and the one whose cell is
    // nearest 16 wins; on a tie the guess is kept.
    const int guess =
        std::max(1, static_cast<int>(std::lround(double(cellHeight) * cellHeight / cellAtHeight)));
    int best = guess;
    int bestError = std::abs(CellHeight(font, guess) - cellHeight);
    for (const int candidate : std::array{guess - 1, guess + 1}) {
        if (candidate < 1)
            continue;
        const int error = std::abs(CellHeight(font, candidate) - cellHeight);
        if (error < bestError) {
            best = candidate;
            bestError = error;
        }
    }
    return best;
}

} // namespace

CFontStatic::CFontStatic(platform::MessageBoxes& boxes, QWidget* parent)
    : QLabel(parent), m_boxes(boxes), m_pThreadCall(new CWidgetThreadCall(this)) {
    // The text is painted as it is: no rich text, no mnemonics.
    setTextFormat(Qt::PlainText);
}

CFontStatic::~CFontStatic() = default;

void CFontStatic::SetLabelFont(QString faceName, int height, COLORREF textColor, unsigned flags) {
    // The lambda captures the arguments by reference, which holds because Run returns only after
    // the lambda has run or been dropped.
    m_pThreadCall->Run([&] {
        m_strFaceName = std::move(faceName);
        m_nFontHeight = height;
        m_crTextColor = textColor;
        ApplyLabelFlags(flags);
    });
}

void CFontStatic::SetLabelFlags(unsigned flags) {
    m_pThreadCall->Run([&] { ApplyLabelFlags(flags); });
}

CFontStatic& CFontStatic::SetBackground(COLORREF color) {
    m_pThreadCall->Run([&] {
        m_crBackColor = color;
        m_bOwnBack = 1;
    });
    return *this;
}

void CFontStatic::SetWindowText(const QString& text) {
    m_pThreadCall->Run([&] { setText(text); });
}

void CFontStatic::ShowWindow(bool show) {
    m_pThreadCall->Run([&] { setVisible(show); });
}

void CFontStatic::ApplyLabelFlags(unsigned flags) {
    if (flags & LABEL_BOLD)
        m_bBold = 1;
    if (flags & LABEL_ITALIC)
        m_bItalic = 1;
    if (flags & LABEL_UNDERLINE)
        m_bUnderline = 1;
    if (flags & LABEL_STRIKEOUT)
        m_bStrikeOut = 1;
    if (flags & LABEL_ANTIALIAS)
        m_bAntiAlias = 1;
    // The alignment is reset on every call, so exactly one of the three is set. LABEL_LEFT is
    // never tested because left is the fallback, and LABEL_CENTER|LABEL_RIGHT gives centre.
    m_bCenter = m_bLeft = m_bRight = 0;
    if (flags & LABEL_CENTER)
        m_bCenter = 1;
    else if (flags & LABEL_RIGHT)
        m_bRight = 1;
    else
        m_bLeft = 1;
}

std::optional<QFont> CFontStatic::CreateLabelFont() const {
    if (m_strFaceName.isEmpty() || m_nFontHeight < 1 || m_nFontHeight > kLargestFontHeight)
        return std::nullopt;
    QFont font(m_strFaceName);
    font.setWeight(static_cast<QFont::Weight>(m_bBold ? kWeightBold : kWeightRegular));
    font.setItalic(m_bItalic);
    font.setUnderline(m_bUnderline);
    font.setStrikeOut(m_bStrikeOut);
    font.setStyleStrategy(m_bAntiAlias ? QFont::PreferAntialias : QFont::PreferDefault);
    // The pixel size is set last, so the metrics that measure the cell already reflect the weight,
    // slant and style strategy.
    font.setPixelSize(PixelSizeForCellHeight(font, m_nFontHeight));
    return font;
}

int CFontStatic::TextFormatFlags() const {
    // m_bLeft is not read here; any state other than centre or right aligns left.
    const int horizontal = m_bCenter ? Qt::AlignHCenter : m_bRight ? Qt::AlignRight : Qt::AlignLeft;
    return horizontal | Qt::AlignTop | Qt::TextWordWrap;
}

void CFontStatic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect client = rect();
    painter.fillRect(client,
                     m_bOwnBack ? ToQColor(m_crBackColor) : QApplication::palette().color(QPalette::Button));

    const std::optional<QFont> font = CreateLabelFont();
    if (!font) {
        ReportFontFailure();
        return;
    }
    // Clearing the flag on a successful paint means that a later failure opens the box again.
    m_bFontFailureShown = false;
    painter.setFont(*font);
    painter.setPen(ToQColor(m_crTextColor));
    painter.drawText(client, TextFormatFlags(), text());
}

void CFontStatic::ReportFontFailure() {
    if (m_bFontFailureShown)
        return;
    m_bFontFailureShown = true;
    // A modal box must not open inside a paint: it is shown once the paint is over.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_boxes.ShowMessageBox(kFontNotCreated, std::string(), platform::MB_OK,
                                   static_cast<QWidget*>(this));
        },
        Qt::QueuedConnection);
}
