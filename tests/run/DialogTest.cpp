// The upgrade dialog before and after a run, without a pager.
#include "upgrade/MainDlg.h"
#include "upgrade/RunFlags.h"
#include "upgrade/RunMessages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPalette>
#include <QPointer>
#include <QTimerEvent>

#include <gtest/gtest.h>

TEST(UpgradeDialog, StartsWithTheKitsVersionsAndAHiddenBar) {
    QWidget view;
    auto* dlg = new CMainDlg(nullptr);
    ASSERT_TRUE(dlg->Create(&view));
    EXPECT_EQ(dlg->m_editFwVersion.text(), "R01.08");
    EXPECT_EQ(dlg->m_editCpVersion.text(), "R01.01");
    EXPECT_EQ(dlg->m_strFwVersion, "R01.08");
    EXPECT_EQ(dlg->m_status.text(), runtext::kStatusStart);
    EXPECT_TRUE(dlg->m_progress.isHidden());
    EXPECT_EQ(dlg->parentWidget(), &view);
    delete dlg;
}

// The dialog sits on the view, whose background is the white of text fields. The dialog's face
// must be the button face all over, so that the status label's own fill does not stand out.
TEST(UpgradeDialog, PaintsItsWholeFaceInTheLabelsButtonFaceColour) {
    const QPalette palette = QApplication::palette();
    const QColor face = palette.color(QPalette::Button);
    ASSERT_NE(face, palette.color(QPalette::Base)) << "the palette cannot show the fault";
    QWidget view;
    view.setBackgroundRole(QPalette::Base);
    view.setAutoFillBackground(true);
    auto* dlg = new CMainDlg(nullptr);
    ASSERT_TRUE(dlg->Create(&view));
    view.resize(dlg->size());

    const QImage shot = dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect label = dlg->m_status.geometry();
    // A corner no control covers, the gap between the label and the bar, and the label's empty
    // right end, where its text never reaches.
    const QPoint samples[] = {{1, 1},
                              {shot.width() - 2, shot.height() - 2},
                              {label.left() - 3, label.center().y()},
                              {label.right() - 2, label.center().y()}};
    for (const QPoint& at : samples)
        EXPECT_EQ(QColor(shot.pixel(at)).name(), face.name()) << "at " << at.x() << "," << at.y();
    delete dlg;
}

TEST(UpgradeDialog, StatusFontFollowsTheDialogHeightOnly) {
    EXPECT_EQ(CMainDlg::StatusFontSize(449), 16);
    EXPECT_EQ(CMainDlg::StatusFontSize(450), 18);
}

TEST(UpgradeDialog, EveryTimerTickCounts) {
    CMainDlg dlg;
    for (int id : {1, 7, 1}) {
        QTimerEvent tick(id);
        QCoreApplication::sendEvent(&dlg, &tick);
    }
    EXPECT_EQ(dlg.m_nTimerTicks, 3);
}

TEST(UpgradeDialog, EndingARunTwiceEndsItOnceAndReleasesTheDialog) {
    QWidget view;
    auto* dlg = new CMainDlg(nullptr);
    dlg->Create(&view);
    QPointer<CMainDlg> alive(dlg);
    g_bReadyToUpgrade = 0;
    dlg->EndUpgradeRun(); // no firmware table: nothing to free
    dlg->EndUpgradeRun();
    EXPECT_TRUE(dlg->isHidden());
    EXPECT_TRUE(dlg->RunEnded());
    EXPECT_EQ(g_bReadyToUpgrade, 0); // not before the dialog and all it holds are gone
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(g_bReadyToUpgrade, 1);
}
