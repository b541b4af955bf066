#include "app/AboutDlg.h"

#include "app/AppInfo.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr const char* kAboutCaption = "About Varevad Uvi";
constexpr const char* kVersionLine = "Version R01.08         Build date : November 2nd, 2017";
constexpr const char* kLegalNotice = "Copyright (C) 2017 Brennix. All rights reserved.";
constexpr const char* kIconPath = ":/res/app.png";
constexpr int kIconSide = 32;

QLabel* TextLabel(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromLatin1(kAboutCaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QString::fromLatin1(kIconPath)).pixmap(kIconSide, kIconSide));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(14);
    grid->addWidget(icon, 0, 0, 3, 1);
    grid->addWidget(TextLabel(app::kProductName, this), 0, 1);
    grid->addWidget(TextLabel(kVersionLine, this), 1, 1);
    grid->addWidget(TextLabel(kLegalNotice, this), 2, 1);
    grid->addWidget(buttons, 3, 1);
    grid->setSizeConstraint(QLayout::SetFixedSize);
}
