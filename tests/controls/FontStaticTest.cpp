/*
 * Tests the label control by painting it to an image and counting its pixels. The tests cover its
 * defaults, how each flag word sets weight and alignment, font styles, cell height, colours, word
 * wrap, ampersands, and the single box shown when a font cannot be made. LabelProbe opens the
 * label's protected state and font. Prepare gives a label a white background of its own, so every
 * non-white pixel counts as ink. The failure tests hand each probe a recorder and count the boxes
 * it collects.
 */
#include "controls/FontStatic.h"
#include "platform/MessageBox.h"
#include "tests/controls/PixelScan.h"
#include "tests/support/RecordingBoxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Reaches the label's state and the font it would paint with.
class LabelProbe : public CFontStatic {
public:
    // Labels built without a recorder share UnseenBoxes, so tests that are not about failure need
    // none of their own.
    explicit LabelProbe(platform::MessageBoxes& boxes = UnseenBoxes()) : CFontStatic(boxes) {}
    // For the labels whose font is always made: a box would fail the test that shows it.
    static platform::MessageBoxes& UnseenBoxes() {
        // A function-local static, made on first use and shared by every probe that takes the
        // default.
        static testsupport::RecordingBoxes boxes;
        return boxes;
    }

    using CFontStatic::CreateLabelFont;
    using CFontStatic::m_bAntiAlias;
    using CFontStatic::m_bBold;
    using CFontStatic::m_bCenter;
    using CFontStatic::m_bItalic;
    using CFontStatic::m_bLeft;
    using CFontStatic::m_bOwnBack;
    using CFontStatic::m_bRight;
    using CFontStatic::m_bStrikeOut;
    using CFontStatic::m_bUnderline;
    using CFontStatic::m_crTextColor;
    using CFontStatic::m_nFontHeight;
    using CFontStatic::m_strFaceName;
    using CFontStatic::TextFormatFlags;
};

const QString kFace = QStringLiteral("DejaVu Sans");
const QColor kWhite(255, 255, 255);

QColor ButtonFace() {
    return QApplication::palette().color(QPalette::Button);
}

// A label on a white background of its own, so its ink is everything that is not white.
void Prepare(LabelProbe& label, int width, int height, const QString& text, unsigned flags = LABEL_LEFT) {
    label.resize(width, height);
    label.SetBackground(RGB(255, 255, 255));
    label.SetLabelFont(kFace, 18, RGB(0, 0, 0), flags);
    label.SetWindowText(text);
}

TEST(FontStatic, WithoutSetLabelFontPaintsSmallRegularLeftTextOnButtonFace) {
    LabelProbe label;
    EXPECT_EQ(label.m_strFaceName, "MS Sans Serif");
    EXPECT_EQ(label.m_nFontHeight, 8);
    // 0 is black, since RGB packs the three channels into one unsigned value.
    EXPECT_EQ(label.m_crTextColor, 0u);
    EXPECT_EQ(label.m_bLeft, 1);
    EXPECT_EQ(label.m_bBold + label.m_bItalic + label.m_bUnderline + label.m_bStrikeOut + label.m_bAntiAlias +
                  label.m_bOwnBack + label.m_bCenter + label.m_bRight,
              0);
    const auto font = label.CreateLabelFont();
    ASSERT_TRUE(font);
    EXPECT_EQ(font->weight(), QFont::Normal);
    // The default format draws from the top-left corner and wraps between words.
    EXPECT_EQ(label.TextFormatFlags(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);

    label.resize(80, 20);
    const QImage empty = Snapshot(label);
    // Before any text, all 80 × 20 = 1600 pixels are the palette's button face, so the label
    // paints no background of its own.
    EXPECT_EQ(CountColor(empty, empty.rect(), ButtonFace()), 80 * 20);
    label.SetWindowText(QStringLiteral("Static"));
    EXPECT_GT(InkCount(Snapshot(label), ButtonFace()), 0);
}

enum class Align { Left, Center, Right };

struct FlagsCase {
    const char* name;
    std::vector<unsigned> calls; // the first through SetLabelFont, the rest through SetLabelFlags
    bool bold;
    Align align;
};

// Gives each parameter its case name in gtest's failure output.
void PrintTo(const FlagsCase& c, std::ostream* os) {
    *os << c.name;
}

class FontStaticFlags : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(FontStaticFlags, SetWeightAndExactlyOneAlignment) {
    const FlagsCase& c = GetParam();
    LabelProbe label;
    Prepare(label, 300, 40, QStringLiteral("Status"), c.calls.front());
    for (std::size_t i = 1; i < c.calls.size(); ++i)
        label.SetLabelFlags(c.calls[i]);

    EXPECT_EQ(label.m_bBold, c.bold);
    // Exactly one alignment is set after any sequence of calls.
    EXPECT_EQ(label.m_bLeft + label.m_bCenter + label.m_bRight, 1);
    EXPECT_EQ(label.m_bLeft, c.align == Align::Left);
    EXPECT_EQ(label.m_bCenter, c.align == Align::Center);
    EXPECT_EQ(label.m_bRight, c.align == Align::Right);
    const auto font = label.CreateLabelFont();
    ASSERT_TRUE(font);
    // 900 and 400 are the weights the font gets for bold and regular.
    EXPECT_EQ(font->weight(), c.bold ? 900 : 400);

    const QRect ink = InkBounds(Snapshot(label), kWhite);
    ASSERT_FALSE(ink.isEmpty());
    // Text is aligned to the top, so ink begins within the first 8 rows.
    EXPECT_LT(ink.top(), 8) << "text starts at the top";
    switch (c.align) {
    case Align::Left:
        EXPECT_LT(ink.left(), 4);
        break;
    case Align::Right:
        EXPECT_GT(ink.right(), 300 - 5);
        break;
    case Align::Center:
        // Centred ink has its midpoint within 4 pixels of 150, half the 300-pixel width.
        EXPECT_NEAR((ink.left() + ink.right()) / 2.0, 150, 4);
        break;
    }
}

// Trace of AlignmentReplaced: 0x21 sets bold and centre, then 0x40 moves the alignment to left
// while bold stays. BoldNeverRemoved shows that a later 0x00 leaves bold set, and
// CentreWinsOverRight sets both bits and ends centred.
INSTANTIATE_TEST_SUITE_P(Flags, FontStaticFlags,
                         ::testing::Values(FlagsCase{"DialogBoldLeft", {0x41}, true, Align::Left},
                                           FlagsCase{"CentreWinsOverRight", {0xA0}, false, Align::Center},
                                           FlagsCase{"Right", {0x80}, false, Align::Right},
                                           FlagsCase{"BoldNeverRemoved", {0x01, 0x00}, true, Align::Left},
                                           FlagsCase{"AlignmentReplaced", {0x21, 0x40}, true, Align::Left},
                                           FlagsCase{"NoAlignmentBitIsLeft", {0x00}, false, Align::Left}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FontStatic, StyleFlagsAddUpAndReachTheFont) {
    LabelProbe label;
    label.SetLabelFont(kFace, 18, 0, LABEL_ITALIC | LABEL_UNDERLINE);
    label.SetLabelFlags(LABEL_STRIKEOUT | LABEL_ANTIALIAS);
    // Style flags only add: the 0 call clears none of the four styles set before it.
    label.SetLabelFlags(0);
    const auto font = label.CreateLabelFont();
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->italic());
    EXPECT_TRUE(font->underline());
    EXPECT_TRUE(font->strikeOut());
    EXPECT_EQ(font->styleStrategy(), QFont::PreferAntialias);
    EXPECT_EQ(font->family(), kFace);
}

TEST(FontStatic, BoldPaintsHeavierThanRegular) {
    LabelProbe regular, bold;
    Prepare(regular, 300, 40, QStringLiteral("Start the Upgrade"), LABEL_LEFT);
    Prepare(bold, 300, 40, QStringLiteral("Start the Upgrade"), LABEL_BOLD | LABEL_LEFT);
    // Bold must lay down more than 1.25 times the ink of regular for the same text.
    EXPECT_GT(InkCount(Snapshot(bold), kWhite), InkCount(Snapshot(regular), kWhite) * 5 / 4);
}

TEST(FontStatic, HeightIsTheCharacterCellHeight) {
    for (const int height : {8, 16, 18, 40}) {
        LabelProbe label;
        label.SetLabelFont(QStringLiteral("Arial"), height, 0, LABEL_BOLD);
        const auto font = label.CreateLabelFont();
        ASSERT_TRUE(font);
        const QFontMetrics metrics(*font);
        // The height given is matched by ascent plus descent within one pixel, so it is a cell
        // height rather than a point size.
        EXPECT_NEAR(metrics.ascent() + metrics.descent(), height, 1) << "height " << height;
    }
}

TEST(FontStatic, PaintsOwnBackgroundAndTextColour) {
    LabelProbe label;
    label.resize(200, 30);
    label.SetBackground(RGB(0, 128, 0)).SetLabelFont(kFace, 18, RGB(200, 0, 0), LABEL_BOLD);
    label.SetWindowText(QStringLiteral("MMMM"));
    const QImage image = Snapshot(label);
    // The far bottom-right pixel is clear of the top-left text, so it shows the green background.
    EXPECT_TRUE(Is(image, 199, 29, QColor(0, 128, 0)));
    EXPECT_GT(CountColor(image, image.rect(), QColor(200, 0, 0)), 0);
}

TEST(FontStatic, LongTextWrapsBetweenWordsOnlyWhenNarrow) {
    const QString text = QStringLiteral("alpha beta gamma delta epsilon");
    LabelProbe narrow, wide;
    Prepare(narrow, 120, 150, text);
    Prepare(wide, 600, 150, text);
    // Both labels use the same font, so the wide label's line spacing measures either label.
    const int line = QFontMetrics(*wide.CreateLabelFont()).lineSpacing();

    const QRect wideInk = InkBounds(Snapshot(wide), kWhite);
    const QRect narrowInk = InkBounds(Snapshot(narrow), kWhite);
    EXPECT_LT(wideInk.height(), line);
    // The narrow label's five words need more than two lines and stay inside its 120 pixels.
    EXPECT_GT(narrowInk.height(), 2 * line);
    EXPECT_LT(narrowInk.right(), 120);
}

TEST(FontStatic, AmpersandIsDrawnAsItself) {
    LabelProbe withAmpersand, without;
    Prepare(withAmpersand, 300, 40, QStringLiteral("W&W"));
    Prepare(without, 300, 40, QStringLiteral("WW"));
    const int ampersand = QFontMetrics(*without.CreateLabelFont()).horizontalAdvance(QLatin1Char('&'));
    const int extra =
        InkBounds(Snapshot(withAmpersand), kWhite).width() - InkBounds(Snapshot(without), kWhite).width();
    // The ampersand adds at least its own advance, less 2 pixels of slack, so it is drawn rather
    // than taken as a mnemonic marker.
    EXPECT_GE(extra, ampersand - 2);
}

class FontStaticFailure : public ::testing::Test {
protected:
    // Paints twice, as a window does when it is uncovered, and lets the deferred box come.
    QImage PaintTwice(LabelProbe& label) {
        // The first paint is discarded; the second must show no ink and must not bring a second
        // box.
        Snapshot(label);
        const QImage image = Snapshot(label);
        // The box is deferred, so events are processed before the count is read.
        QCoreApplication::processEvents();
        return image;
    }

    testsupport::RecordingBoxes boxes;
};

TEST_F(FontStaticFailure, UnmakeableFontShowsOneBoxAndOnlyTheBackground) {
    struct Case {
        QString face;
        int height;
    };
    // An empty face, a height of zero, a negative height and one above kLargestFontHeight each
    // fail.
    for (const Case& c : {Case{QString(), 18}, Case{kFace, 0}, Case{kFace, -12},
                          Case{kFace, CFontStatic::kLargestFontHeight + 1}}) {
        boxes.Clear();
        LabelProbe label(boxes);
        Prepare(label, 200, 30, QStringLiteral("Reading"));
        // Prepare has already made a working font, so this replaces a good font with one that
        // cannot be made.
        label.SetLabelFont(c.face, c.height, 0, LABEL_LEFT);
        EXPECT_EQ(InkCount(PaintTwice(label), kWhite), 0);
        ASSERT_EQ(boxes.Seen().size(), 1u) << "face '" << c.face.toStdString() << "' height " << c.height;
        EXPECT_EQ(boxes.Seen()[0].text, "Font could not be created!");
        EXPECT_EQ(boxes.Seen()[0].flags, platform::MB_OK);
        // The box is owned by the label that failed.
        EXPECT_EQ(boxes.Seen()[0].owner, static_cast<QWidget*>(&label));
    }
}

// Trace: the bad font brings box 1; the good font paints ink; the bad font again brings box 2, so
// making a font once more allows a new box.
TEST_F(FontStaticFailure, BoxComesBackAfterTheFontWasMadeAgain) {
    LabelProbe label(boxes);
    Prepare(label, 200, 30, QStringLiteral("Reading"));
    label.SetLabelFont(QString(), 18, 0, LABEL_LEFT);
    PaintTwice(label);
    label.SetLabelFont(kFace, 18, 0, LABEL_LEFT);
    EXPECT_GT(InkCount(PaintTwice(label), kWhite), 0);
    label.SetLabelFont(QString(), 18, 0, LABEL_LEFT);
    PaintTwice(label);
    EXPECT_EQ(boxes.Seen().size(), 2u);
}

} // namespace
