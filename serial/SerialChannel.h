#pragma once
// The serial channel to the programming cradle: opens and configures the port, writes command
// bytes, and runs the receive-watch thread that hands every received byte to its link's response
// decoder and sets the link's response event once per burst (see ReceiveState.h).
#include "platform/MessageBox.h"
#include "platform/SerialPort.h"
#include "platform/Thread.h"
#include "serial/ReceiveRing.h"
#include "serial/ReceiveState.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

class CSerialChannel {
public:
    // Largest read of one pass of the watch thread.
    static constexpr std::uint32_t MAX_READ = 522;

    // Sees every burst the watch thread decoded, after the response event was set (the headless
    // runner's log records the answers with it). Called on the watch thread, so it must not block
    // for long.
    using ReceiveTap = void (*)(const std::uint8_t* bytes, std::size_t count, void* context);

    // The link must outlive the channel; the channel's watch thread is the only one that feeds it.
    // The channel's own messages (a port that cannot be opened, a full receive ring) go to
    // `boxes`, which must outlive it too; the watch thread's never wait.
    CSerialChannel(CReceiveState& link, platform::MessageBoxes& boxes);
    CSerialChannel(const CSerialChannel&) = delete;
    CSerialChannel& operator=(const CSerialChannel&) = delete;
    // Closes the channel if it is open, so no watch thread outlives it.
    ~CSerialChannel();

    // Opens and configures the port (stop bits: ONESTOPBIT or TWOSTOPBITS; parity: NOPARITY ...)
    // and starts the watch thread. 1 on success, 0 on failure; a port that cannot be opened is
    // reported to the user. Opening an open channel closes it first.
    int Open(std::string path, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t stopBits,
             std::uint8_t parity);
    // Ends the watch thread (it is woken at once and joined) and releases the port.
    void Close();
    // Bytes written; 0 when the channel is not open or the port failed. Bounded by the line's write
    // time-out.
    std::uint32_t Write(const std::uint8_t* buffer, std::uint32_t count);
    // Bytes read from those already queued, at most `maximum`; 0 when none are queued. The watch
    // thread's call.
    std::uint32_t Read(std::uint8_t* buffer, std::uint32_t maximum);

    static int ThreadWatchComm(CSerialChannel* channel);

    // Install or remove the tap while the channel is closed: the watch thread reads it unguarded.
    void SetReceiveTap(ReceiveTap tap, void* context) {
        m_pfnReceiveTap = tap;
        m_pReceiveTapContext = context;
    }

    // True once the cradle went away while the channel was open (the port hung up, or refused a
    // write because the device is being removed); the response event has then been closed, so
    // the waiting step's wait failed at once. Stays true after Close, until the next Open.
    bool LinkGone() const { return m_bLinkGone.load(); }
    // Reads whose bytes were dropped because the receive ring was full, since the last Open.
    std::uint32_t LostReads() const { return m_nLostReads.load(); }

    std::string m_strPortPath;
    std::atomic<int> m_bOpen{0};
    CReceiveRing m_rxRing;

private:
    void CloseLocked();
    void ReceiveBurst(std::uint8_t (&chunk)[MAX_READ]);
    void TakeChunk(const std::uint8_t* chunk, std::uint32_t count);
    void MarkLinkGone();

    CReceiveState& m_link;
    platform::MessageBoxes& m_boxes;
    ReceiveTap m_pfnReceiveTap = nullptr;
    void* m_pReceiveTapContext = nullptr;
    platform::SerialPort m_port;
    platform::Thread m_watchThread;
    std::uint32_t m_nWriteMsPerByte = 0; // 0: no write time-out
    std::uint32_t m_nGapMs = 0;          // quiet time that ends a burst in the middle of a frame
    std::mutex m_lifeMutex;              // Open and Close
    std::mutex m_ioMutex;                // a write against the port being closed under it
    std::atomic<bool> m_bLinkGone{false};
    std::atomic<std::uint32_t> m_nLostReads{0};
    bool m_bBuffFullReported = false; // watch thread, and Open while no watch thread runs
};
