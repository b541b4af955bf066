/*
 * Lays out Qt dialogs from templates measured in dialog units. DialogFont picks the template's
 * font, and CDialogUnits derives pixel bases from that font. BuildDialogFromTemplate sizes the
 * dialog and makes each control through MakeControl. It places each control, fits static text and
 * sets focus and enabled state. The controls made are returned in a CDlgControls list keyed by
 * template id, so the dialog can look them up.
 */
#include "serial/DialogUnits.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <cstring>

namespace {

// The desktop's logical dialog font, which stands for "the system's dialog font".
constexpr const char* kShellDialogFace = "MS Shell Dlg";
// Either shell dialog face, or no face at all, means the application's own font.
constexpr const char* kShellDialogFace2 = "MS Shell Dlg 2";

// The average character width is measured over both alphabets, half-rounded up as the
// desktop's dialog manager does.
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Rounds to nearest, halves up, for non-negative values: MulDiv(10, 7, 4) is (70 + 2) / 4 = 18.
int MulDiv(int value, int numerator, int denominator) {
    return (value * numerator + denominator / 2) / denominator;
}

Qt::Alignment TextAlignment(unsigned hints) {
    const Qt::Alignment horizontal = (hints & kDlgCenter)  ? Qt::AlignHCenter
                                     : (hints & kDlgRight) ? Qt::AlignRight
                                                           : Qt::AlignLeft;
    // Vertical alignment is always top; Edit controls strip it again by masking to the horizontal
    // part.
    return horizontal | Qt::AlignTop;
}

// Returns null for an unknown kind or for a Custom control without a factory; the builder then
// skips it.
QWidget* MakeControl(const SDlgControl& control, QWidget* parent, const DlgCustomFactory& custom) {
    const QString text = QString::fromUtf8(control.text ? control.text : "");
    switch (control.kind) {
    case DlgKind::DefPushButton: {
        auto* button = new QPushButton(text, parent);
        button->setDefault(true);
        return button;
    }
    case DlgKind::PushButton:
        return new QPushButton(text, parent);
    case DlgKind::Static: {
        auto* label = new QLabel(text, parent);
        label->setTextFormat(Qt::PlainText); // a template's text is never markup
        label->setAlignment(TextAlignment(control.hints));
        label->setWordWrap(true);
        return label;
    }
    case DlgKind::GroupBox:
        return new QGroupBox(text, parent);
    case DlgKind::ListBox: {
        auto* list = new QListWidget(parent);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setVerticalScrollBarPolicy((control.hints & kDlgVScroll) ? Qt::ScrollBarAsNeeded
                                                                       : Qt::ScrollBarAlwaysOff);
        if (!(control.hints & kDlgBorder))
            list->setFrameShape(QFrame::NoFrame);
        return list;
    }
    case DlgKind::ComboBox: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(false);
        combo->setInsertPolicy(QComboBox::InsertAtBottom);
        return combo;
    }
    case DlgKind::Edit: {
        auto* edit = new QLineEdit(text, parent);
        edit->setReadOnly(control.hints & kDlgReadOnly);
        edit->setAlignment(TextAlignment(control.hints) & Qt::AlignHorizontal_Mask);
        if (!(control.hints & kDlgBorder))
            edit->setFrame(false);
        return edit;
    }
    case DlgKind::Custom:
        return custom ? custom(control, parent) : nullptr;
    }
    return nullptr;
}

// The templates were drawn for the desktop's dialog font. A wider font here can break a static's
// text into more lines than its rectangle holds, and the last of them would be cut; such a text is
// set in narrower stretches of the same font until it fits. A rectangle lower than one line is left
// alone: no stretch helps it.
void FitStaticText(QLabel& label) {
    constexpr int kStretches[] = {QFont::SemiCondensed, QFont::Condensed};
    const auto fits = [&label] {
        // The available height is at least one line, so a rectangle lower than a line always
        // counts as fitting and keeps its font.
        return label.heightForWidth(label.width()) <= std::max(label.height(), label.fontMetrics().height());
    };
    QFont font = label.font();
    // Tries semi-condensed, then condensed. Nothing is checked after the last stretch, so the
    // condensed text stays even if it still overflows.
    for (const int stretch : kStretches) {
        if (fits())
            return;
        font.setStretch(stretch);
        label.setFont(font);
    }
}

} // namespace

QFont DialogFont(const char* face, int points) {
    QFont font;
    if (!face || std::strcmp(face, kShellDialogFace) == 0 || std::strcmp(face, kShellDialogFace2) == 0)
        font = QApplication::font();
    else
        font = QFont(QString::fromUtf8(face));
    font.setPointSize(points);
    return font;
}

CDialogUnits::CDialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The advance of all 52 letters divided by 26 is twice the average width, then it is halved
    // rounding up: an advance of 364 gives 14, then (14 + 1) / 2 = 7.
    m_baseX = (metrics.horizontalAdvance(QString::fromLatin1(kAlphabet)) / 26 + 1) / 2;
    m_baseY = metrics.height();
}

int CDialogUnits::X(int dlu) const {
    // Four dialog units per average character width: with base 7, 10 units are 18 pixels.
    return MulDiv(dlu, m_baseX, 4);
}
int CDialogUnits::Y(int dlu) const {
    // Eight units per font height: with a height of 16, 17 units are (136 + 4) / 8 = 17 pixels.
    return MulDiv(dlu, m_baseY, 8);
}

QWidget* CDlgControls::Find(int id) const {
    // Linear search in insertion order; the first control with the id wins, and null means none.
    for (const auto& [controlId, widget] : m_controls) {
        if (controlId == id)
            return widget;
    }
    return nullptr;
}

CDlgControls BuildDialogFromTemplate(QWidget& dialog, const SDlgTemplate& dlgTemplate,
                                     const DlgCustomFactory& custom) {
    const QFont font = DialogFont(dlgTemplate.fontFace, dlgTemplate.fontPoints);
    const CDialogUnits units(font);
    dialog.setFont(font);
    dialog.setWindowTitle(QString::fromUtf8(dlgTemplate.caption));
    // Only a real QDialog gets the dialog frame flags; a plain widget keeps its own.
    if (qobject_cast<QDialog*>(&dialog)) {
        dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    }
    dialog.setFixedSize(units.Size(dlgTemplate.cx, dlgTemplate.cy));

    CDlgControls controls;
    for (const SDlgControl& control : dlgTemplate.controls) {
        QWidget* widget = MakeControl(control, &dialog, custom);
        if (!widget)
            continue;
        QRect rect = units.Rect(control.x, control.y, control.cx, control.cy);
        if (control.kind == DlgKind::ComboBox) // the template's height is the opened list's
            rect.setHeight(widget->sizeHint().height());
        widget->setGeometry(rect);
        // Fitting runs after setGeometry, because it measures against the label's final width and
        // height.
        if (control.kind == DlgKind::Static)
            FitStaticText(*static_cast<QLabel*>(widget));
        if (control.hints & kDlgTabStop)
            widget->setFocusPolicy(Qt::StrongFocus);
        else if (widget->focusPolicy() & Qt::TabFocus)
            widget->setFocusPolicy(Qt::ClickFocus);
        if (control.hints & kDlgDisabled)
            widget->setEnabled(false);
        // Controls that were not made are never added, so Find returns null for their ids.
        controls.Add(control.id, widget);
    }
    return controls;
}
