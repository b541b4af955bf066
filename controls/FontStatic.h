#pragma once
// A static text label that paints its own text in a face, height, colour and alignment of its own
// choosing instead of the dialog font: the status line of the upgrade dialog.
#include "controls/ColorRef.h"
#include "platform/MessageBox.h"

#include <QFont>
#include <QLabel>
#include <QString>

#include <cstdint>
#include <optional>

class CWidgetThreadCall;

// Flag bits of SetLabelFlags and SetLabelFont.
inline constexpr unsigned LABEL_BOLD = 0x01;
inline constexpr unsigned LABEL_ITALIC = 0x02;
inline constexpr unsigned LABEL_UNDERLINE = 0x04;
inline constexpr unsigned LABEL_STRIKEOUT = 0x08;
inline constexpr unsigned LABEL_ANTIALIAS = 0x10;
inline constexpr unsigned LABEL_CENTER = 0x20;
inline constexpr unsigned LABEL_LEFT = 0x40;
inline constexpr unsigned LABEL_RIGHT = 0x80;

// Every public call may come from any thread: one from another thread runs on the label's thread
// and returns after it has been applied (that thread must be running its event loop). Clicks are
// not handled here; they reach the parent widget.
class CFontStatic : public QLabel {
    Q_OBJECT
public:
    static constexpr char kFontNotCreated[] = "Font could not be created!";
    // A font is made only for a face name and a cell height of 1 to this many pixels.
    static constexpr int kLargestFontHeight = 4096;

    // A font that cannot be made is reported in `boxes`, which must outlive the label.
    explicit CFontStatic(platform::MessageBoxes& boxes, QWidget* parent = nullptr);
    ~CFontStatic() override;

    // Stores face, cell height in pixels and text colour, then applies `flags` as SetLabelFlags.
    // Takes effect at the next paint.
    void SetLabelFont(QString faceName, int height, COLORREF textColor, unsigned flags);
    // Bold, italic, underline, strike-out and anti-aliasing can be added, never removed; exactly
    // one alignment is kept: centre wins over right, left when neither is asked for.
    void SetLabelFlags(unsigned flags);
    // Paints the background in `color` instead of the palette's button colour.
    CFontStatic& SetBackground(COLORREF color);

    // The window text; repaints.
    void SetWindowText(const QString& text);
    void ShowWindow(bool show);

protected:
    void paintEvent(QPaintEvent* event) override;

    // The font of one paint; empty when it cannot be made (no face name, or a height outside
    // 1..kLargestFontHeight). The height is the character cell's (ascent plus descent).
    std::optional<QFont> CreateLabelFont() const;
    // Horizontal alignment from the flags, top-aligned, word-wrapped, ampersands drawn as they are.
    int TextFormatFlags() const;

    std::uint8_t m_bBold = 0;
    std::uint8_t m_bItalic = 0;
    std::uint8_t m_bUnderline = 0;
    std::uint8_t m_bStrikeOut = 0;
    std::uint8_t m_bAntiAlias = 0;
    std::uint8_t m_bOwnBack = 0;
    std::uint8_t m_bCenter = 0;
    std::uint8_t m_bLeft = 1;
    std::uint8_t m_bRight = 0;
    QString m_strFaceName = QStringLiteral("MS Sans Serif");
    COLORREF m_crTextColor = 0;
    COLORREF m_crBackColor = 0; // used only once SetBackground has set m_bOwnBack
    int m_nFontHeight = 8;

private:
    void ApplyLabelFlags(unsigned flags);
    void ReportFontFailure();

    platform::MessageBoxes& m_boxes;
    CWidgetThreadCall* m_pThreadCall;
    // Set once the failure has been shown, so that the box does not come back on every repaint;
    // a font that can be made again clears it.
    bool m_bFontFailureShown = false;
};
