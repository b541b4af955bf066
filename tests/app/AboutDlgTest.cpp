#include "app/AboutDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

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
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], "Corvane Varevad Uvi");
    EXPECT_EQ(texts[1], "Version R01.08         Build date : November 2nd, 2017");
    EXPECT_TRUE(picture);
    const QList<QPushButton*> buttons = dlg.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), "OK");
    EXPECT_TRUE(buttons[0]->isDefault());
}
