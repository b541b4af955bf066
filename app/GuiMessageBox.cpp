#include "app/GuiMessageBox.h"

#include "app/AppInfo.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QThread>
#include <QWidget>

namespace {

QMessageBox::Icon IconOf(unsigned flags) {
    switch (flags & platform::MB_ICONMASK) {
    case platform::MB_ICONERROR:
        return QMessageBox::Critical;
    case platform::MB_ICONQUESTION:
        return QMessageBox::Question;
    case platform::MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case platform::MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

bool HasCancel(unsigned flags) {
    return (flags & platform::MB_TYPEMASK) == platform::MB_YESNOCANCEL;
}

int AnswerOf(int button) {
    switch (button) {
    case QMessageBox::Yes:
        return platform::IDYES;
    case QMessageBox::No:
        return platform::IDNO;
    case QMessageBox::Cancel:
        return platform::IDCANCEL;
    default:
        return platform::IDOK;
    }
}

} // namespace

void CGuiMessageBox::Silence() {
    m_bSilenced = true;
    m_answers.Cancel();
    // A run may be waiting for a box or a dialog that is already up; nobody will answer it now.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog != nullptr && dialog->isVisible())
            dialog->reject();
    }
}

int CGuiMessageBox::Show(const platform::MessageBoxRequest& request) {
    if (m_bSilenced)
        return HasCancel(request.flags) ? platform::IDCANCEL : platform::IDOK;
    if (!request.waits) {
        // Nobody waits for the answer, and the box must not show on a window that may be gone by
        // the time the GUI thread gets to it.
        platform::MessageBoxRequest report = request;
        report.owner = nullptr;
        QMetaObject::invokeMethod(
            this, [report] { ShowModal(report); }, Qt::QueuedConnection);
        return platform::IDOK;
    }
    if (QThread::currentThread() == thread())
        return ShowModal(request);
    // As a run's questions cross to the dialog: queued to the GUI thread, the asker waiting for
    // an answer that Silence can give without the GUI thread's help.
    const CPendingAnswers::Question question = m_answers.Open();
    QMetaObject::invokeMethod(
        this,
        [question, request] {
            if (!question->Settled())
                question->Answer(ShowModal(request));
        },
        Qt::QueuedConnection);
    return m_answers.Wait(question).value_or(HasCancel(request.flags) ? platform::IDCANCEL : platform::IDOK);
}

int CGuiMessageBox::ShowModal(const platform::MessageBoxRequest& request) {
    const QString text = QString::fromStdString(platform::LfLineBreaks(request.text));
    const QString caption = request.caption.empty() ? QString::fromLatin1(app::kAppTitle)
                                                    : QString::fromStdString(request.caption);

    QMessageBox box(IconOf(request.flags), caption, text, QMessageBox::NoButton,
                    static_cast<QWidget*>(request.owner));
    box.setTextFormat(Qt::PlainText);
    if (HasCancel(request.flags)) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton((request.flags & platform::MB_DEFMASK) == platform::MB_DEFBUTTON2
                                 ? QMessageBox::No
                                 : QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    }
    return AnswerOf(box.exec());
}
