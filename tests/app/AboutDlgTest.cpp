/*
 * Tests the About box against its template. The checks cover the texts, the picture and the single
 * default OK button it shows, and each control's geometry converted from dialog units. They also
 * check that no text needs more room than its label and that painted pixels lie only inside the
 * control rectangles. A final test covers the kit-folder line, which follows an environment
 * variable. Rectangles are compared as Text strings, so a mismatch prints both readably.
 */
#include "app/AboutDlg.h"
#include "serial/DialogUnits.h"
#include "tests/controls/PixelScan.h"
#include "tests/support/TempDir.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// For example, a rectangle at 10,20 that is 30 wide and 40 high reads "10,20 30x40".
std::string Text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// The About box's template: "MS Shell Dlg" 9, its size and its controls' rectangles, in dialog units.
const CDialogUnits& AboutUnits() {
    // Built on the first call and shared by every test, from the same font and size the template
    // names.
    static const CDialogUnits units(DialogFont("MS Shell Dlg", 9));
    return units;
}

QRect Dlu(int x, int y, int cx, int cy) {
    return AboutUnits().Rect(x, y, cx, cy);
}

// Returns the first label whose text matches exactly, or null so that callers can ASSERT_NE on it.
QLabel* LabelWithText(const CAboutDlg& dlg, const QString& text) {
    for (QLabel* label : dlg.findChildren<QLabel*>())
        if (label->text() == text)
            return label;
    return nullptr;
}

// The first label holding a non-null pixmap is taken as the icon.
QLabel* Picture(const CAboutDlg& dlg) {
    for (QLabel* label : dlg.findChildren<QLabel*>())
        if (!label->pixmap().isNull())
            return label;
    return nullptr;
}

} // namespace

TEST(AboutDlg, ShowsTheProductVersionAndOneDefaultOkButton) {
    CAboutDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "About Varevad Uvi");
    QStringList texts;
    bool picture = false;
    for (const QLabel* label : dlg.findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            texts << label->text();
        picture = picture || !label->pixmap().isNull();
    }
    // Only labels with non-empty text count. The first two are checked by their position in the
    // order findChildren returns them.
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[0], "Corvane Varevad Uvi");
    EXPECT_EQ(texts[1], "Version R01.08         Build date : November 2nd, 2017");
    EXPECT_TRUE(picture);
    const QList<QPushButton*> buttons = dlg.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), "OK");
    EXPECT_TRUE(buttons[0]->isDefault());
}

TEST(AboutDlg, EveryControlSitsAtItsTemplateRectangle) {
    CAboutDlg dlg;
    const QList<QPushButton*> buttons = dlg.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    struct Placed {
        const char* what;
        const QWidget* widget;
        QRect expected;
    };
    // Each Dlu gives x, y, width and height in dialog units, converted to pixels with the About
    // font's units.
    const Placed placed[] = {
        {"icon", Picture(dlg), Dlu(9, 14, 20, 20)},
        {"product", LabelWithText(dlg, "Corvane Varevad Uvi"), Dlu(37, 14, 162, 8)},
        {"version", LabelWithText(dlg, "Version R01.08         Build date : November 2nd, 2017"),
         Dlu(37, 32, 179, 12)},
        {"OK", buttons[0], Dlu(167, 70, 50, 14)},
    };
    for (const Placed& p : placed) {
        ASSERT_NE(p.widget, nullptr) << p.what;
        EXPECT_EQ(Text(p.widget->geometry()), Text(p.expected)) << p.what;
    }
}

// The template was drawn for a narrower desktop font: no line of its texts may be cut off.
TEST(AboutDlg, EveryTextReadsWholeInsideItsRectangle) {
    CAboutDlg dlg;
    int texts = 0;
    for (const QLabel* label : dlg.findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        ++texts;
        // The width is fixed to the label's width and the height of 1000 leaves ample room, so the
        // needed height shows how many wrapped lines the text takes. A single word wider than the
        // label makes the needed width too large.
        const QRect needed =
            QFontMetrics(label->font())
                .boundingRect(QRect(0, 0, label->width(), 1000),
                              Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, label->text());
        EXPECT_LE(needed.height(), label->height()) << label->text().toStdString();
        EXPECT_LE(needed.width(), label->width()) << label->text().toStdString();
    }
    EXPECT_EQ(texts, 4);
}

// What the box paints: its client area has the template's size, and nothing is drawn outside the
// controls' template rectangles (a layout of its own would place them elsewhere).
TEST(AboutDlg, PaintsTheTemplatesClientAreaAndInkOnlyInsideTheControls) {
    CAboutDlg dlg;
    dlg.show();
    const QImage shot = Snapshot(dlg);
    EXPECT_EQ(Text(shot.rect()), Text(QRect(QPoint(0, 0), AboutUnits().Size(227, 89))));

    // Six rectangles: the four placed in the previous test plus two further text lines, so ink
    // from any of them counts as inside.
    const QRect controls[] = {Dlu(9, 14, 20, 20),  Dlu(37, 14, 162, 8),  Dlu(37, 32, 179, 12),
                              Dlu(37, 54, 173, 8), Dlu(167, 70, 50, 14), Dlu(37, 72, 125, 10)};
    const QColor face = dlg.palette().color(dlg.backgroundRole());
    int outside = 0;
    int inside = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            // A pixel equal to the background colour is skipped; any other pixel counts as ink.
            if (Is(shot, x, y, face))
                continue;
            bool covered = false;
            for (const QRect& control : controls)
                covered = covered || control.contains(x, y);
            ++(covered ? inside : outside);
        }
    }
    EXPECT_EQ(outside, 0);
    // Requiring some ink inside keeps a blank snapshot from passing.
    EXPECT_GT(inside, 0);
    dlg.hide();
}

TEST(AboutDlg, NamesTheKitFolderARunWouldUse) {
    const testsupport::TempDir temp("corvane-about");
    const std::filesystem::path& kit = temp.Path();
    // The variable's earlier value is saved so that it can be restored at the end.
    const std::string before = std::getenv("CORVANE_SAMPLES_DIR") ? std::getenv("CORVANE_SAMPLES_DIR") : "";
    ::setenv("CORVANE_SAMPLES_DIR", kit.c_str(), 1);
    {
        // An empty folder yields the "none found" line.
        CAboutDlg none;
        EXPECT_NE(LabelWithText(none, "Kit: none found"), nullptr);
    }
    // Once the folder holds a file of this name, the line names the folder's path and its tooltip
    // repeats that path.
    std::ofstream(kit / "dorvel.kvx") << ":00000001FF\r\n";
    CAboutDlg dlg;
    const QLabel* line = LabelWithText(dlg, "Kit: " + QString::fromStdString(kit.string()));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->toolTip().toStdString(), kit.string());
    if (before.empty())
        ::unsetenv("CORVANE_SAMPLES_DIR");
    else
        ::setenv("CORVANE_SAMPLES_DIR", before.c_str(), 1);
}
