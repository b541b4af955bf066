// The upgrade dialog before and after a run, without a pager.
#include "upgrade/MainDlg.h"
#include "upgrade/RunFlags.h"
#include "upgrade/RunMessages.h"

#include <QCoreApplication>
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
