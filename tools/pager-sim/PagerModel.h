#pragma once
// The pager itself, without any I/O: its firmware flash and codeplug memory, its versions, the
// phases of a firmware update and of a codeplug transfer, and its reaction to each request frame.
// Frames that break the protocol are refused and reported as violations, so that a tool mistake
// is both visible to the tool (a refusal) and recorded.
#include "tools/pager-sim/Frames.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagersim {

inline constexpr std::size_t kFirmwareSize = 128 * 1024;
inline constexpr std::size_t kFirmwareBlockSize = 16;
inline constexpr std::uint32_t kFirmwareBlockCount = kFirmwareSize / kFirmwareBlockSize; // 0x2000
inline constexpr std::uint32_t kBootBlockCount = 0x0100;        // blocks 0x0000-0x00FF
inline constexpr std::uint32_t kApplicationFirstBlock = 0x0100; // erase covers 0x0100-0x1FFF
inline constexpr std::size_t kCodeplugSize = 16 * 1024;
inline constexpr std::size_t kModelCodeAddress = 0x012A;
inline constexpr std::size_t kModelCodeSize = 8;

inline constexpr Version kDefaultFirmwareVersion{'R', '0', '1', '0', '7'};
inline constexpr Version kDefaultCodeplugVersion{'R', '0', '1', '0', '0'};
inline constexpr std::string_view kDefaultModelCode = "VP100US1";

enum class FirmwarePhase {
    Normal,      // no update running
    Update,      // after begin update (0x60)
    Application, // after the application erase (0x63): block writes go to their block numbers
    Boot,        // after the boot erase (0x64): block writes go to the staging area
    Swapped      // after the boot swap (0x65)
};

enum class CodeplugAccess { Closed, Reading, Writing };

// What a frame is about, as the fault rules select frames.
struct FrameFacts {
    std::uint8_t group = 0;
    std::uint8_t command = 0;
    std::optional<std::uint16_t> block;   // firmware block writes: block number (boot pass: low byte)
    bool bootBlock = false;               // a firmware block write of the boot pass
    std::optional<std::uint16_t> address; // codeplug block reads and writes
};

// The pager's reaction to one frame.
struct Reply {
    std::vector<std::uint8_t> frame; // empty: no answer
    std::string meaning;             // of the answer, for the transcript
    std::uint32_t busyMs = 0;        // time the pager works before it answers (erase)
    std::vector<std::string> violations;
    bool endsRun = false;    // the closing command of a run
    bool endsUpdate = false; // the end of a firmware update
};

class PagerModel {
public:
    PagerModel();

    // Facts and description depend on the phase (a block write is an application or a boot
    // block write), so take them before Handle.
    FrameFacts Facts(const RequestFrame& frame) const;
    std::string Describe(const RequestFrame& frame) const;
    // Applies the frame to the memory and states what the pager answers.
    Reply Handle(const RequestFrame& frame);

    void SetEraseMs(std::uint32_t ms) { m_eraseMs = ms; }
    void SetFirmwareVersion(const Version& version) { m_firmwareVersion = version; }
    void SetCodeplugVersion(const Version& version) { m_codeplugVersion = version; }
    // Writes exactly 8 characters at 0x012A-0x0131; false (nothing changed) for another length.
    bool SetModelCode(std::string_view code);
    // A full 16 KiB image; false (nothing changed) for another size.
    bool SetCodeplug(const std::vector<std::uint8_t>& image);

    const Version& FirmwareVersion() const { return m_firmwareVersion; }
    const Version& CodeplugVersion() const { return m_codeplugVersion; }
    std::string ModelCode() const;
    const std::vector<std::uint8_t>& Firmware() const { return m_firmware; }
    const std::vector<std::uint8_t>& Codeplug() const { return m_codeplug; }
    FirmwarePhase Phase() const { return m_phase; }
    CodeplugAccess Access() const { return m_access; }

    // The content of a fresh pager: each firmware block reads "OLD FW BLK xxxx\n" (its number in
    // hex); the codeplug is a fixed pattern with the pager's own bytes at 0x0110-0x0119
    // ("SN47110815") and 0x013F-0x0149 ("ID-PGR-4242"), the model code at 0x012A and a valid
    // header-area checksum at 0x015F.
    static std::vector<std::uint8_t> DefaultFirmware();
    static std::vector<std::uint8_t> DefaultCodeplug();

private:
    Reply HandleFirmware(const RequestFrame& frame);
    Reply HandleCodeplug(const RequestFrame& frame);
    Reply WriteBlock(const RequestFrame& frame);
    Reply ReadCodeplugBlock(const RequestFrame& frame);
    Reply WriteCodeplugBlock(const RequestFrame& frame);

    std::vector<std::uint8_t> m_firmware;
    std::vector<std::uint8_t> m_staging;
    std::vector<std::uint8_t> m_codeplug;
    Version m_firmwareVersion = kDefaultFirmwareVersion;
    Version m_codeplugVersion = kDefaultCodeplugVersion;
    FirmwarePhase m_phase = FirmwarePhase::Normal;
    CodeplugAccess m_access = CodeplugAccess::Closed;
    std::uint32_t m_eraseMs = 0;
};

} // namespace pagersim
