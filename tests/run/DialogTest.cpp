// The upgrade dialog before and after a run, without a pager.
#include "platform/MessageBox.h"
#include "run/RunMessages.h"
#include "tests/discovery/FakeSysfsTree.h"
#include "tests/support/RecordingBoxes.h"
#include "upgrade/MainDlg.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QPointer>
#include <QSignalSpy>

#include <cstdlib>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The application state the view hands each upgrade dialog.
struct SViewState {
    SPortChoice portChoice;
    int bDeviceMissing = 0;
    int bReadyToUpgrade = 0;
    // Sees each box as it is asked, on the asking thread (set before the run starts).
    std::function<void(const platform::MessageBoxRequest&)> onBox;
    testsupport::RecordingBoxes boxes{platform::IDYES, [this](const platform::MessageBoxRequest& request) {
                                          if (onBox)
                                              onBox(request);
                                      }};
    CMainDlg* NewDialog() {
        return new CMainDlg(boxes, portChoice, bDeviceMissing, bReadyToUpgrade, nullptr);
    }
};

} // namespace

TEST(UpgradeDialog, StartsWithTheKitsVersionsAndAHiddenBar) {
    SViewState state;
    QWidget view;
    auto* dlg = state.NewDialog();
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
    SViewState state;
    QWidget view;
    view.setBackgroundRole(QPalette::Base);
    view.setAutoFillBackground(true);
    auto* dlg = state.NewDialog();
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

// The Upgrade command starts a run only while the view's ready flag is 1. The dialog gives it back
// only once its run has released its thread, port and response event: a run started earlier
// would share them.
TEST(UpgradeDialog, NoSecondRunCanStartBeforeTheRunHasReleasedEverything) {
    CFakeSysfsTree tree; // no cradle: the run ends at Communication Error #1
    ::setenv("CORVANE_SYSROOT", tree.Root().c_str(), 1);
    SViewState state;
    std::vector<int> readyAtBox;
    state.onBox = [&](const platform::MessageBoxRequest& request) {
        readyAtBox.push_back(state.bReadyToUpgrade);
        EXPECT_EQ(request.text, runtext::kCommError1);
    };
    QWidget view;
    state.bReadyToUpgrade = 0;
    auto* dlg = state.NewDialog();
    QPointer<CMainDlg> alive(dlg);
    dlg->Create(&view);
    QSignalSpy released(dlg, &QObject::destroyed);
    dlg->StartUpgradeThread();
    EXPECT_TRUE(released.wait(60000));
    ::unsetenv("CORVANE_SYSROOT");
    EXPECT_TRUE(alive.isNull());
    ASSERT_EQ(readyAtBox.size(), 1u);
    EXPECT_EQ(readyAtBox[0], 0);
    EXPECT_EQ(state.bReadyToUpgrade, 1);
}
