#pragma once
// A progress bar that keeps its own range, position and step and paints itself in one of three
// styles: the native look, a two-colour bar whose centred caption changes colour where the bar's
// edge crosses it, or a bar filled with a tiled image. Every change of range, position or step is
// also passed on to the native bar underneath (the QProgressBar base), which paints the native
// style.
#include "controls/ColorRef.h"

#include <QPixmap>
#include <QProgressBar>
#include <QString>

#include <cstdint>

class CWidgetThreadCall;
class QPainter;

// Painting styles; any other value paints nothing.
inline constexpr int PROGRESSEX_NATIVE = 1;
inline constexpr int PROGRESSEX_SOLID = 2;
inline constexpr int PROGRESSEX_BITMAP = 3;

// What the native bar was last told, and what it holds as a result. Its range is 16 bits wide.
struct SNativeProgress {
    enum class Message { None, SetRange, SetPos, SetStep, StepIt };
    Message lastMessage = Message::None;
    std::uint16_t nLower = 0;
    std::uint16_t nUpper = 100;
    int nPos = 0; // kept inside nLower..nUpper, as the native bar does
    int nStep = 10;
};

// Every public call may come from any thread: one from another thread runs on the bar's thread and
// returns after it has been applied (that thread must be running its event loop), except the
// SetBitmap taking a pixmap, which belongs to the GUI thread as every QPixmap does.
class CProgressEx : public QProgressBar {
    Q_OBJECT
public:
    explicit CProgressEx(QWidget* parent = nullptr);
    ~CProgressEx() override;

    // The setters below store without repainting; the next SetPos or StepIt repaints.
    CProgressEx& SetStyle(int style);
    void SetText(QString text);
    CProgressEx& SetBarColor(COLORREF color);
    CProgressEx& SetBackColor(COLORREF color);
    CProgressEx& SetBarTextColor(COLORREF color);
    CProgressEx& SetBackTextColor(COLORREF color);
    CProgressEx& SetBitmapTextColor(COLORREF color);
    // The tile image of the bitmap style, from a file or Qt resource path (":/...") or given; an
    // image that cannot be loaded leaves the control without one.
    CProgressEx& SetBitmap(const QString& resource);
    CProgressEx& SetBitmap(const QPixmap& tile);

    // Takes a position inside the range and repaints; in every case the native bar is then sent
    // the stored position, so a position outside the range re-sends the old one.
    void SetPos(int pos);
    // Takes the range when lower <= upper; in every case the native bar is sent the stored range,
    // each end cut to 16 bits. Returns the native bar's previous range (lower in the low word,
    // upper in the high word).
    int SetRange(int lower, int upper);
    // Returns the native bar's previous step.
    int SetStep(int step);
    // Advances by the step, wrapping past the upper end back towards the lower end, and repaints.
    // Returns the native bar's previous position.
    int StepIt();

    void ShowWindow(bool show);

    SNativeProgress NativeState() const;

protected:
    void paintEvent(QPaintEvent* event) override;

    QPixmap m_bmpTile;
    int m_nBmpHeight = 0; // 0 until a tile image is set
    int m_nBmpWidth = 0;
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nPos = 0;
    int m_nStep = 10;
    int m_nStyle = PROGRESSEX_NATIVE;
    COLORREF m_crBack;
    COLORREF m_crBar;
    COLORREF m_crBarText;
    COLORREF m_crBackText;
    COLORREF m_crBitmapText = RGB(255, 0, 0);
    QString m_strText;

private:
    void SendNative(SNativeProgress::Message message);
    void TakeTile(const QPixmap& tile);
    // Share of the range that the position covers, 0..1; 0 for an empty range.
    double Fraction() const;
    void PaintSolid(QPainter& painter, const QRect& client, const QRect& filled, const QRect& remaining,
                    double fraction);
    void PaintBitmap(QPainter& painter, const QRect& client, const QRect& filled, const QRect& remaining);

    CWidgetThreadCall* m_pThreadCall;
    SNativeProgress m_native;
};
