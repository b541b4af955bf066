#pragma once
// The About box: the program's name, version and build date, and the kit folder a run would use.
#include <QDialog>

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
