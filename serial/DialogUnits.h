#pragma once
// Dialog templates as data, laid out in dialog units. A dialog unit scales with the dialog's
// font: horizontally a quarter of the font's average character width, vertically an eighth of
// its character height, so a template keeps its proportions whatever font the system uses.
#include <QFont>
#include <QRect>
#include <QSize>

#include <functional>
#include <span>
#include <utility>
#include <vector>

class QWidget;

// Id of a control the dialog never addresses (labels, group boxes).
inline constexpr int IDC_STATIC = -1;

enum class DlgKind {
    DefPushButton, // the push button Enter presses
    PushButton,
    Static,   // a label, text top-left unless a hint says otherwise
    GroupBox, // a frame with a title; the controls inside it are its siblings
    ListBox,
    ComboBox, // drop-down list, no typing; its height is the font's, not the template's
    Edit,
    Custom, // made by the caller's factory
};

// Style hints of a control (combine with |).
inline constexpr unsigned kDlgBorder = 0x01;
inline constexpr unsigned kDlgVScroll = 0x02;
inline constexpr unsigned kDlgTabStop = 0x04;
inline constexpr unsigned kDlgDisabled = 0x08;
inline constexpr unsigned kDlgCenter = 0x10; // text centred
inline constexpr unsigned kDlgRight = 0x20;  // text right-aligned
inline constexpr unsigned kDlgReadOnly = 0x40;

struct SDlgControl {
    int id;
    DlgKind kind;
    const char* text;
    int x, y, cx, cy; // dialog units
    unsigned hints = 0;
};

struct SDlgTemplate {
    int id;
    const char* caption;
    int cx, cy; // client area, dialog units
    const char* fontFace;
    int fontPoints;
    std::span<const SDlgControl> controls;
};

// The font a template names. "MS Shell Dlg" (the desktop's dialog font) becomes the
// application's default sans-serif font at the template's point size.
QFont DialogFont(const char* face, int points);

// Converts dialog units of one font to pixels, rounding to the nearest pixel.
class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);

    int BaseX() const { return m_baseX; } // average character width in pixels
    int BaseY() const { return m_baseY; } // character height in pixels
    int X(int dlu) const;
    int Y(int dlu) const;
    QRect Rect(int x, int y, int cx, int cy) const { return {X(x), Y(y), X(cx), Y(cy)}; }
    QSize Size(int cx, int cy) const { return {X(cx), Y(cy)}; }

private:
    int m_baseX;
    int m_baseY;
};

// The widgets made from a template, in template order.
class CDlgControls {
public:
    void Add(int id, QWidget* widget) { m_controls.emplace_back(id, widget); }
    // The first control with `id`, or null.
    QWidget* Find(int id) const;
    const std::vector<std::pair<int, QWidget*>>& All() const { return m_controls; }

private:
    std::vector<std::pair<int, QWidget*>> m_controls;
};

using DlgCustomFactory = std::function<QWidget*(const SDlgControl& control, QWidget* parent)>;

// Gives `dialog` the template's caption, font and fixed client size (a top-level dialog also its
// frame: caption and close box, no resizing) and creates the template's controls as its
// children, placed by their dialog-unit rectangles. Custom controls come from `custom`.
CDlgControls BuildDialogFromTemplate(QWidget& dialog, const SDlgTemplate& dlgTemplate,
                                     const DlgCustomFactory& custom = {});
