/*
 * Drives the progress bar through ProgressProbe, which makes its fields readable, and checks both
 * its bookkeeping and what it paints. Paint tests grab the bar or its host with Snapshot and count
 * exact colours with the PixelScan helpers. The ProgressExPaint fixture gives every part its own
 * colour and uses an unantialiased font, so each pixel belongs to exactly one part. Parameterised
 * suites run fill and caption cases through that fixture. NativeState is compared to see which
 * message and values the native bar last received.
 */
#include "controls/ProgressEx.h"
#include "tests/controls/PixelScan.h"
#include "tests/controls/ProgressProbe.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using Message = SNativeProgress::Message;

const QColor kHost(255, 0, 255); // shows wherever the bar paints nothing
// The five part colours and kHost are pairwise distinct, so CountColor can assign every pixel to
// one part.
const QColor kBar(0, 0, 255);
const QColor kBack(255, 255, 255);
const QColor kBarText(255, 255, 0);
const QColor kBackText(0, 0, 0);
const QColor kTile(0, 160, 0);

// Builds the packed value SetRange returns, with lower in the low 16 bits and upper above them;
// PackRange(0, 100) is 0 | 100 << 16 = 6553600.
constexpr int PackRange(int lower, int upper) {
    return lower | upper << 16;
}

// A bar on a host window of its own colour, with solid-style colours that tell every part apart
// and a font without anti-aliasing, so that caption pixels have exactly the text colour.
class ProgressExPaint : public ::testing::Test {
protected:
    // The bar is a child of host, so a grab of host shows the bar, plus the host colour wherever
    // the bar leaves pixels unpainted.
    ProgressExPaint() : bar(&host) {
        // With auto-fill on, the host paints its Window colour itself, so every pixel the bar
        // skips reads exactly kHost.
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, kHost);
        host.setPalette(palette);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(20);
        font.setBold(true);
        font.setStyleStrategy(QFont::NoAntialias);
        bar.setFont(font);
        // The setters chain; ToColorRef turns each QColor constant into the COLORREF the bar
        // stores.
        bar.SetBarColor(ToColorRef(kBar))
            .SetBackColor(ToColorRef(kBack))
            .SetBarTextColor(ToColorRef(kBarText))
            .SetBackTextColor(ToColorRef(kBackText));
    }

    // Host and bar get the same size, with the bar at the origin, so pixel coordinates in a
    // Snapshot of host match the bar's own.
    void Place(int width, int height) {
        host.resize(width, height);
        bar.setGeometry(0, 0, width, height);
    }

    QWidget host;
    ProgressProbe bar;
};

TEST(ProgressEx, StartsWithTheTabledFieldsAndAFreshNativeBar) {
    const QPalette palette = QApplication::palette();
    // The window colour is the one behind text in edit fields and lists.
    const COLORREF window = ToColorRef(palette.color(QPalette::Base));
    const COLORREF highlight = ToColorRef(palette.color(QPalette::Highlight));
    // If Base and Highlight were equal, the colour checks below could pass by coincidence, so the
    // test stops here.
    ASSERT_NE(window, highlight);
    ProgressProbe bar;
    EXPECT_TRUE(bar.m_bmpTile.isNull());
    EXPECT_EQ(bar.m_nLower, 0);
    EXPECT_EQ(bar.m_nUpper, 100);
    EXPECT_EQ(bar.m_nPos, 0);
    EXPECT_EQ(bar.m_nStep, 10);
    EXPECT_EQ(bar.m_nStyle, PROGRESSEX_NATIVE);
    // Back and bar-text share Base, and bar and back-text share Highlight, so each text colour is
    // the fill colour of the other part.
    EXPECT_EQ(bar.m_crBack, window);
    EXPECT_EQ(bar.m_crBar, highlight);
    EXPECT_EQ(bar.m_crBarText, window);
    EXPECT_EQ(bar.m_crBackText, highlight);
    EXPECT_EQ(bar.m_crBitmapText, 255u);
    EXPECT_TRUE(bar.m_strText.isEmpty());

    // lastMessage None shows that construction sent the native bar no message, while its range,
    // position and step already match the fields.
    const SNativeProgress native = bar.NativeState();
    EXPECT_EQ(native.lastMessage, Message::None);
    EXPECT_EQ(native.nLower, 0);
    EXPECT_EQ(native.nUpper, 100);
    EXPECT_EQ(native.nPos, 0);
    EXPECT_EQ(native.nStep, 10);
    EXPECT_EQ(bar.value(), 0);
    EXPECT_FALSE(bar.isTextVisible());
}

// Without colours of its own, the bar's empty part and the caption over the filled part are in
// the white of text fields, so the bar stands apart from the button-face label above it.
TEST(ProgressEx, DefaultSolidColoursAreTheTextFieldWindowAndTheHighlight) {
    const QPalette palette = QApplication::palette();
    const QColor window = palette.color(QPalette::Base);
    const QColor highlight = palette.color(QPalette::Highlight);
    ASSERT_NE(window, palette.color(QPalette::Button)) << "the palette cannot show the fault";
    ProgressProbe bar;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    font.setBold(true);
    font.setStyleStrategy(QFont::NoAntialias);
    bar.setFont(font);
    bar.resize(201, 30);
    bar.SetStyle(PROGRESSEX_SOLID);
    bar.SetText(QStringLiteral("88888888"));
    bar.SetPos(50);

    const QImage image = Snapshot(bar);
    // At 201 pixels, 50% cannot split evenly: 201 * 50 / 100 truncates to a 100-column fill, which
    // leaves 101 columns remaining.
    const QRect filled(0, 0, 100, 30), remaining(100, 0, 101, 30);
    // Every filled pixel is either bar colour or caption colour, and together they must cover all
    // 100 x 30 pixels.
    EXPECT_EQ(CountColor(image, filled, highlight) + CountColor(image, filled, window), 100 * 30);
    EXPECT_GT(CountColor(image, filled, window), 0) << "the caption over the bar";
    EXPECT_EQ(CountColor(image, remaining, highlight) + CountColor(image, remaining, window), 101 * 30);
    // The last five columns lie past the caption's ink, so more than 75 of their 150 pixels must
    // be plain window colour.
    EXPECT_GT(CountColor(image, QRect(196, 0, 5, 30), window), 5 * 30 / 2) << "the empty part's end";
}

// expectedFill is the width in pixels of the bar-coloured part; the rest of the width must be back
// colour.
struct FillCase {
    const char* name;
    int lower, upper, pos, width, expectedFill;
};

// Prints the case by its name in gtest output instead of as raw bytes.
void PrintTo(const FillCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgressExFill : public ProgressExPaint, public ::testing::WithParamInterface<FillCase> {};

// The caption is set to a blank so no percentage text is derived and drawn, leaving every pixel
// either bar or back colour.
TEST_P(ProgressExFill, SolidStyleFillsTheTruncatedShare) {
    const FillCase& c = GetParam();
    Place(c.width, 16);
    bar.SetStyle(PROGRESSEX_SOLID);
    bar.SetText(QStringLiteral(" ")); // a caption without ink
    bar.SetRange(c.lower, c.upper);
    bar.SetPos(c.pos);
    const QImage image = Snapshot(bar);
    const int fill = c.expectedFill;
    EXPECT_EQ(CountColor(image, QRect(0, 0, fill, 16), kBar), fill * 16);
    EXPECT_EQ(CountColor(image, QRect(fill, 0, c.width - fill, 16), kBack), (c.width - fill) * 16);
}

// Each expected fill is width * (pos - lower) / (upper - lower), truncated: 201 * 50 / 100 = 100,
// 201 * 100 / 200 = 100 for -100..100, and 100 * 2 / 3 = 66.
INSTANTIATE_TEST_SUITE_P(Shares, ProgressExFill,
                         ::testing::Values(FillCase{"HalfOf201Truncated", 0, 100, 50, 201, 100},
                                           FillCase{"LowerEnd", 0, 100, 0, 201, 0},
                                           FillCase{"UpperEnd", 0, 100, 100, 201, 201},
                                           FillCase{"RangeBelowZero", -100, 100, 0, 201, 100},
                                           FillCase{"TwoThirds", 0, 3, 2, 100, 66}),
                         [](const auto& info) { return std::string(info.param.name); });

// barTextSeen and backTextSeen say whether caption ink is expected over the filled part and over
// the remaining part.
struct CaptionCase {
    const char* name;
    int pos;
    bool barTextSeen, backTextSeen;
};

void PrintTo(const CaptionCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgressExCaption : public ProgressExPaint, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(ProgressExCaption, CaptionChangesColourAtTheBarEdge) {
    const CaptionCase& c = GetParam();
    Place(201, 30);
    bar.SetStyle(PROGRESSEX_SOLID);
    bar.SetText(QStringLiteral("88888888"));
    bar.SetPos(c.pos);
    const QImage image = Snapshot(bar);
    // The edge uses the same truncated share as the fill cases: 100 at 50%, 0 at 0% and 201 at
    // 100%, so one area is empty at each end.
    const int edge = 201 * c.pos / 100;
    const QRect filled(0, 0, edge, 30), remaining(edge, 0, 201 - edge, 30);
    // No caption pixel may carry the other part's text colour, which shows that the colour
    // switches exactly at the edge.
    EXPECT_EQ(CountColor(image, remaining, kBarText), 0);
    EXPECT_EQ(CountColor(image, filled, kBackText), 0);
    EXPECT_EQ(CountColor(image, filled, kBarText) > 0, c.barTextSeen);
    EXPECT_EQ(CountColor(image, remaining, kBackText) > 0, c.backTextSeen);
}

// At 0% the filled area has no columns, so no bar-coloured text can appear; at 100% the remaining
// area has none.
INSTANTIATE_TEST_SUITE_P(Edges, ProgressExCaption,
                         ::testing::Values(CaptionCase{"Half", 50, true, true},
                                           CaptionCase{"Empty", 0, false, true},
                                           CaptionCase{"Full", 100, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgressExPaint, EmptyCaptionIsDerivedOnceAndKept) {
    Place(200, 20);
    bar.SetStyle(PROGRESSEX_SOLID);
    bar.SetPos(37);
    // Grabbing forces a paint, and the caption is derived during painting; the image itself is not
    // needed.
    Snapshot(bar);
    EXPECT_EQ(bar.m_strText, "37%");
    bar.SetPos(80);
    Snapshot(bar);
    EXPECT_EQ(bar.m_strText, "37%");
}

TEST_F(ProgressExPaint, UnknownStylesPaintNothing) {
    Place(120, 20);
    bar.SetPos(50);
    bar.SetStyle(PROGRESSEX_NATIVE);
    // Native style must change at least one host pixel, which shows that the check below can
    // detect painting at all.
    EXPECT_LT(CountColor(Snapshot(host), host.rect(), kHost), 120 * 20) << "the native bar paints";
    // For each of these style values, the whole 120 x 20 host must keep its own colour.
    for (const int style : {0, 4, -1}) {
        bar.SetStyle(style);
        EXPECT_EQ(CountColor(Snapshot(host), host.rect(), kHost), 120 * 20) << "style " << style;
    }
}

// expected is the position after one StepIt from start with the given step.
struct StepCase {
    int start, step, expected;
};

// 95 + 10 runs past 100 and comes back as 5, 90 + 10 lands on 100 and stays there, and a step of
// 250 from 0 ends at 100.
TEST(ProgressEx, StepItAdvancesAndWrapsPastTheUpperEnd) {
    for (const StepCase& c :
         {StepCase{95, 10, 5}, StepCase{50, 10, 60}, StepCase{90, 10, 100}, StepCase{0, 250, 100}}) {
        ProgressProbe bar;
        bar.SetPos(c.start);
        // SetStep returns the previous step, which is the default 10 on each fresh bar.
        EXPECT_EQ(bar.SetStep(c.step), 10);
        EXPECT_EQ(bar.StepIt(), c.start) << "the native bar's previous position";
        EXPECT_EQ(bar.m_nPos, c.expected) << c.start << " + " << c.step;
        const SNativeProgress native = bar.NativeState();
        EXPECT_EQ(native.lastMessage, Message::StepIt);
        EXPECT_EQ(native.nPos, c.expected);
        EXPECT_EQ(native.nStep, c.step);
    }
}

TEST(ProgressEx, OutOfRangeSetPosKeepsAndResendsTheOldPosition) {
    ProgressProbe bar;
    bar.SetPos(30);
    // The values lie above the upper end, below the lower end and far past both, and each one is
    // rejected.
    for (const int pos : {101, -1, 1000000}) {
        bar.SetRange(0, 100); // something else was sent last
        bar.SetPos(pos);
        EXPECT_EQ(bar.m_nPos, 30);
        const SNativeProgress native = bar.NativeState();
        // Because SetRange was sent just before, a SetPos seen here must come from the rejected
        // call itself, carrying the kept 30.
        EXPECT_EQ(native.lastMessage, Message::SetPos) << pos;
        EXPECT_EQ(native.nPos, 30);
    }
    bar.SetPos(100);
    EXPECT_EQ(bar.m_nPos, 100);
    EXPECT_EQ(bar.value(), 100) << "the native bar shows it";
}

TEST(ProgressEx, SetRangeKeepsAnInvertedRangeAndSendsSixteenBits) {
    ProgressProbe bar;
    // The inverted pair 10, 5 leaves the stored range at 0..100, and the return is that previous
    // range packed.
    EXPECT_EQ(bar.SetRange(10, 5), PackRange(0, 100));
    EXPECT_EQ(bar.m_nLower, 0);
    EXPECT_EQ(bar.m_nUpper, 100);
    SNativeProgress native = bar.NativeState();
    EXPECT_EQ(native.lastMessage, Message::SetRange);
    EXPECT_EQ(native.nUpper, 100);

    // The fields keep the full ints, but the native bar gets only the low 16 bits of each: -1
    // becomes 0xFFFF and 70000 becomes 70000 & 0xFFFF = 4464.
    EXPECT_EQ(bar.SetRange(-1, 70000), PackRange(0, 100));
    EXPECT_EQ(bar.m_nLower, -1);
    EXPECT_EQ(bar.m_nUpper, 70000);
    native = bar.NativeState();
    EXPECT_EQ(native.nLower, 0xFFFF);
    EXPECT_EQ(native.nUpper, 70000 & 0xFFFF);
    // The previous range comes back packed from those 16-bit halves: 0xFFFF low and 4464 shifted
    // into the high half.
    EXPECT_EQ(static_cast<unsigned>(bar.SetRange(0, 200)), 0xFFFFu | (70000u & 0xFFFF) << 16);

    // maximum and value follow the full ints, so 150 inside 0..200 is shown as 150.
    bar.SetPos(150);
    EXPECT_EQ(bar.maximum(), 200);
    EXPECT_EQ(bar.value(), 150);
}

class ProgressExBitmap : public ProgressExPaint {
protected:
    // Each bitmap test starts with a uniform 8 x 8 tile in kTile at position 50, so every tiled
    // pixel reads exactly kTile.
    ProgressExBitmap() {
        QPixmap tile(8, 8);
        tile.fill(kTile);
        bar.SetStyle(PROGRESSEX_BITMAP).SetBitmap(tile);
        bar.SetBitmapTextColor(RGB(255, 0, 0));
        bar.SetPos(50);
    }
};

TEST_F(ProgressExBitmap, TilesTheBarAndLeavesFrameAndEdgeGapUnpainted) {
    EXPECT_EQ(bar.m_nBmpWidth, 8);
    EXPECT_EQ(bar.m_nBmpHeight, 8);
    Place(203, 20); // fill 101: columns 0..100
    const QImage image = Snapshot(host);
    // Inside the one-pixel frame the tile covers columns 1..99 and rows 1..18, which is 99 x 18
    // pixels.
    EXPECT_EQ(CountColor(image, QRect(1, 1, 99, 18), kTile), 99 * 18);
    // The outer frame, and columns 100 and 101 between the tile and the empty part, must keep the
    // host colour.
    for (const QRect& unpainted : {QRect(0, 0, 203, 1), QRect(0, 19, 203, 1), QRect(0, 0, 1, 20),
                                   QRect(202, 0, 1, 20), QRect(100, 0, 2, 20)})
        EXPECT_EQ(CountColor(image, unpainted, kHost), unpainted.width() * unpainted.height());
    // The empty part inside the frame, columns 102..201, must be fully painted, with no host
    // colour left.
    EXPECT_EQ(CountColor(image, QRect(102, 1, 100, 18), kHost), 0);
}

TEST_F(ProgressExBitmap, CaptionOnlyWhenNarrowerThanTheRemainingPart) {
    // The caption here is the derived 50%, measured in the bar's own font.
    const int caption = QFontMetrics(bar.font()).horizontalAdvance(QStringLiteral("50%"));
    struct Case {
        int width;
        bool drawn;
    };
    // At 50% the remaining part is width - width / 2 pixels wide.
    for (const Case& c : {Case{2 * caption, false}, Case{2 * caption + 2, true}}) {
        Place(c.width, 30);
        const QImage image = Snapshot(bar);
        const int fill = c.width / 2;
        // The remaining part inside the frame runs from one past the fill edge to one before the
        // right edge, over the 28 rows between the frame lines.
        const QRect back(fill + 1, 1, c.width - fill - 2, 28);
        // Any pixel there that is not kBack is caption ink.
        const int ink = back.width() * back.height() - CountColor(image, back, kBack);
        EXPECT_EQ(ink > 0, c.drawn) << "width " << c.width << ", caption " << caption;
    }
}

TEST_F(ProgressExBitmap, WithoutATileNothingIsPainted) {
    // A resource path that does not exist leaves no tile: it is null and its width is 0.
    bar.SetBitmap(QStringLiteral(":/no/such/tile.bmp"));
    EXPECT_TRUE(bar.m_bmpTile.isNull());
    EXPECT_EQ(bar.m_nBmpWidth, 0);
    Place(100, 20);
    // Without a tile the bitmap style leaves the whole host untouched, caption included.
    EXPECT_EQ(CountColor(Snapshot(host), host.rect(), kHost), 100 * 20);
}

} // namespace
