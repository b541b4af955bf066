/*
 * Handles one upgrade run's lifetime: starting its worker, ending it once, stopping and joining
 * it, and the status, progress, message and command calls the steps go through. Every end passes
 * through EndUpgradeRun, reached from Fail, EndQuietly or Answered. The atomic m_bRunEnded lets
 * that happen once, from whichever thread arrives first. Abort is a flag that Message reads, plus
 * closing the response event and cancelling open questions, so another thread can stop the run
 * without waiting.
 */
#include "run/UpgradeRun.h"

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "run/CommandText.h"
#include "run/PagerLink.h"
#include "run/RunMessages.h"
#include "run/RunRecord.h"

#include <cstdio>
#include <new>

namespace {

constexpr std::uint32_t kEndRunPauseMs = 100;
constexpr const char* kWorkerThreadName = "corvane-run";

} // namespace

// m_choice binds to the caller's choice or to m_automaticChoice, which is declared before it and
// so is already built.
CUpgradeRun::CUpgradeRun(CRunHost& host, CRunObserver* observer, SPortChoice* choice)
    : m_host(host), m_pObserver(observer), m_choice(choice ? *choice : m_automaticChoice),
      m_strFwVersion(KitFirmwareText()), m_strCpVersion(KitCodeplugText()) {}

CUpgradeRun::~CUpgradeRun() {
    // A worker still running here would use freed members.
    AbortForShutdown();
}

void CUpgradeRun::StartUpgradeThread() {
    if (m_bRunEnded || m_pWorkerThread.Joinable())
        return;
    // Set before Start, so ThreadStarted is already true while the worker may run; it is cleared
    // again when the system refuses the thread.
    m_bThreadStarted = true;
    if (!m_pWorkerThread.Start(kWorkerThreadName, [this] { return UpgradeThreadProc(this); })) {
        m_bThreadStarted = false;
        Fail(runtext::kOutOfResources); // else the host would wait for a run that never comes
    }
}

int CUpgradeRun::UpgradeThreadProc(CUpgradeRun* run) {
    try {
        run->ConnectPager();
    } catch (const std::bad_alloc&) {
        // Out of memory mid-run: the run ends as any failed step does, and the program lives on.
        run->Fail(runtext::kOutOfResources);
    }
    // Comes after the catch, so the release is the worker's last observer call.
    if (run->m_pObserver)
        run->m_pObserver->OnRunReleased();
    return 0;
}

void CUpgradeRun::EndUpgradeRun() {
    // Only the first caller goes on; later calls from Fail, EndQuietly or another thread return at
    // once.
    if (m_bRunEnded.exchange(1))
        return;
    if (m_pObserver) {
        // Link trouble is reported only when the cradle went away or reads were lost, and before
        // OnRunEnded.
        if (m_serial.LinkGone() || m_serial.LostReads() != 0)
            m_pObserver->OnLinkTrouble(m_serial.LinkGone(), m_serial.LostReads());
        m_pObserver->OnRunEnded(m_runResult);
    }
    m_hexImage.FreeBlockTable();
    m_link.ResponseEvent().Close();
    platform::Clock::Sleep(kEndRunPauseMs);
}

void CUpgradeRun::RequestAbort() {
    // The flag is set before the questions are cancelled, so any Message call after this returns
    // Cancel without showing a box.
    m_bAbort = 1;
    m_link.ResponseEvent().Close();
    m_host.CancelQuestions();
}

void CUpgradeRun::Join() {
    // The join is skipped on the worker itself, so a call made there does not wait on its own
    // thread.
    if (m_pWorkerThread.Joinable() && !m_pWorkerThread.IsCurrent())
        m_pWorkerThread.Join();
    m_serial.Close();
}

void CUpgradeRun::AbortForShutdown() {
    RequestAbort();
    Join();
}

void CUpgradeRun::SetStatus(const char* text) {
    if (m_pObserver)
        m_pObserver->OnStatus(text);
}

void CUpgradeRun::SetProgress(const std::string& caption, int pos) {
    // A block pass repeats the same percentage for many blocks; telling the bar again changes
    // nothing on screen and costs a hand-over to the view per block.
    if (caption == m_strLastCaption && pos == m_nLastPos)
        return;
    m_strLastCaption = caption;
    m_nLastPos = pos;
    if (m_pObserver)
        m_pObserver->OnProgress(caption, pos);
}

void CUpgradeRun::SetProgressPercent(int percent) {
    char caption[8];
    // With 7 the caption is " 7%"; with 100 it is "100%", which fits the eight bytes.
    std::snprintf(caption, sizeof caption, "%2d%%", percent);
    SetProgress(caption, percent);
}

void CUpgradeRun::ShowProgress(bool show) {
    if (m_pObserver)
        m_pObserver->OnProgressShown(show);
}

int CUpgradeRun::Message(const std::string& text, const char* caption, unsigned flags) {
    if (m_bAbort)
        return platform::IDCANCEL; // the program is closing: nobody is there to answer
    // Every way a run ends on a lost cradle shows one message: the status line says why.
    if (m_serial.LinkGone())
        SetStatus(runtext::kStatusCradleGone);
    if (m_pObserver)
        m_pObserver->OnMessage(text, caption);
    return m_host.ShowMessage(text, caption, flags);
}

int CUpgradeRun::CChannelBoxes::Show(const platform::MessageBoxRequest& request) {
    if (!request.waits) {
        // Reports that do not wait go straight to the host and count as OK. Waiting requests take
        // the run's Message path, with its abort check and observer call.
        m_run.m_host.ReportMessage(request.text, request.caption, request.flags);
        return platform::IDOK;
    }
    return m_run.Message(request.text, request.caption.c_str(), request.flags);
}

void CUpgradeRun::ClosePort() {
    if (m_serial.m_bOpen == 1)
        m_serial.Close();
}

void CUpgradeRun::Fail(const char* text, const char* caption) {
    // Writing is cleared and the port closed before the message, which may wait on the technician.
    // m_runResult is not set here; it starts as Failed.
    m_bWritingPager = 0;
    ClosePort();
    Message(text, caption ? caption : runtext::kCaption, platform::MB_ICONERROR);
    EndUpgradeRun();
}

void CUpgradeRun::EndQuietly() {
    // Set before EndUpgradeRun, so OnRunEnded reports Stopped.
    m_runResult = RunResult::Stopped;
    m_bWritingPager = 0;
    ClosePort();
    EndUpgradeRun();
}

bool CUpgradeRun::Answered(ExchangeResult result, const char* timeOutText, const char* refusedText,
                           const char* refusedStatus) {
    switch (result) {
    case ExchangeResult::Ok:
        return true;
    case ExchangeResult::TimedOut:
        Fail(timeOutText);
        return false;
    case ExchangeResult::Refused:
        // Set before Fail, so the status stands while the message is up, unless a lost cradle
        // replaces it.
        if (refusedStatus)
            SetStatus(refusedStatus);
        Fail(refusedText);
        return false;
    case ExchangeResult::NoAnswer:
    case ExchangeResult::Aborted:
        break;
    }
    EndQuietly();
    return false;
}

int CUpgradeRun::AskPreserveCodeplug() {
    // Asked under the NOTE caption, which the recorder does not count as a failure. The result is
    // the host's Yes, No or Cancel, or Cancel at once when aborting.
    return Message(runtext::kPreserveQuestion, runtext::kNoteCaption,
                   platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
}

void CUpgradeRun::SendCommand(std::string_view text) {
    // The observer sees the text before it is written, so the recorder marks an erase or codeplug
    // write even when sending then fails.
    if (m_pObserver)
        m_pObserver->OnCommand(text);
    SendCommandText(m_serial, text);
}
