/*
 * Simulates the pager's memory and its protocol state machine, with no I/O. Handle refuses frames
 * with a bad checksum or an unknown command, then routes the rest by group. Firmware commands go
 * to a handler that moves m_phase through Update, Application, Boot and Swapped and writes either
 * the flash image or the staging area. Codeplug commands go to a handler that allows block reads
 * and writes only in the matching m_access mode. Facts and Describe read the same phase without
 * changing it. A refusal carries one violation text; an acknowledgement may carry busy time or
 * end-of-run and end-of-update flags.
 */
#include "tools/pager-sim/PagerModel.h"

#include <algorithm>
#include <cstdio>

namespace pagersim {
namespace {
// Both erase commands fill with this value, and the staging area starts out filled with it.
constexpr std::uint8_t kErased = 0xFF;
// The header checksum covers bytes 0x0100 up to but not including 0x015F, which is 0x5F = 95
// bytes.
constexpr std::size_t kHeaderAreaStart = 0x0100;
constexpr std::size_t kHeaderChecksumAddress = 0x015F;
constexpr std::size_t kPagerBytesAddress1 = 0x0110;
constexpr std::string_view kPagerBytes1 = "SN47110815";
constexpr std::size_t kPagerBytesAddress2 = 0x013F;
constexpr std::string_view kPagerBytes2 = "ID-PGR-4242";

// snprintf cuts any text longer than 159 characters, so a long result arrives shortened.
template <typename... Args> std::string Format(const char* format, Args... args) {
    char text[160];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Every acknowledgement uses the same AckFrame; only the transcript meaning differs between
// callers.
Reply Ack(std::string meaning = "acknowledge") {
    Reply reply;
    reply.frame = AckFrame();
    reply.meaning = std::move(meaning);
    return reply;
}

// Each refusal carries exactly one violation, which PagerSim adds to the received frame's
// transcript entry.
Reply Refuse(std::string violation) {
    Reply reply;
    reply.frame = RefusalFrame();
    reply.meaning = "refusal";
    reply.violations.push_back(std::move(violation));
    return reply;
}

// Reads a big-endian word: params {0x12, 0x34} at 0 gives 0x1234. The caller must have at least at
// + 2 bytes.
std::uint16_t Word(const std::vector<std::uint8_t>& params, std::size_t at) {
    return static_cast<std::uint16_t>(params[at] << 8 | params[at + 1]);
}

// Address of a codeplug block read or write, when its address and length field are sound.
std::optional<std::uint16_t> CodeplugBlockAddress(const RequestFrame& frame) {
    // Bytes 0-1 hold the address and bytes 2-3 the length. Taking the block as the 64 bytes the
    // refusal texts name, address 0x0040 with length 0x0040 passes. Address 0x0020 fails the
    // alignment test. The last accepted block is 0x3FC0, because 0x3FC0 + 0x40 = 0x4000, the
    // codeplug size.
    const std::uint16_t address = Word(frame.params, 0);
    const std::uint16_t length = Word(frame.params, 2);
    if (length != kCodeplugBlockSize || address % kCodeplugBlockSize != 0 ||
        std::size_t{address} + kCodeplugBlockSize > kCodeplugSize)
        return std::nullopt;
    return address;
}
} // namespace

// The staging area holds exactly the boot area: 0x100 blocks of 16 bytes, 4096 bytes in all.
PagerModel::PagerModel()
    : m_firmware(DefaultFirmware()), m_staging(kBootBlockCount * kFirmwareBlockSize, kErased),
      m_codeplug(DefaultCodeplug()) {}

std::vector<std::uint8_t> PagerModel::DefaultFirmware() {
    std::vector<std::uint8_t> image(kFirmwareSize);
    // Each of the 0x2000 blocks gets "OLD FW BLK " plus four hex digits and a newline, exactly 16
    // characters. The extra buffer byte is for snprintf's terminator, which the copy leaves out.
    // Block 0x1FFF reads "OLD FW BLK 1FFF\n".
    for (std::uint32_t block = 0; block < kFirmwareBlockCount; ++block) {
        char text[kFirmwareBlockSize + 1];
        std::snprintf(text, sizeof text, "OLD FW BLK %04X\n", static_cast<unsigned>(block));
        std::copy(text, text + kFirmwareBlockSize,
                  image.begin() + static_cast<std::ptrdiff_t>(block * kFirmwareBlockSize));
    }
    return image;
}

std::vector<std::uint8_t> PagerModel::DefaultCodeplug() {
    std::vector<std::uint8_t> image(kCodeplugSize);
    // The pattern depends only on the address, so every fresh pager starts with the same bytes. At
    // a = 0 the byte is 0x5C. At a = 1 it is 0x81. At a = 0x80 it is (0x1280 + 11 + 0x5C) & 0xFF =
    // 0xE7.
    for (std::size_t a = 0; a < kCodeplugSize; ++a)
        image[a] = static_cast<std::uint8_t>((a * 37 + (a >> 7) * 11 + 0x5C) & 0xFF);
    // The fixed bytes and the model code are placed before the checksum is computed, so the
    // checksum covers them. The model code at 0x012A-0x0131 lies inside the summed header area.
    std::copy(kPagerBytes1.begin(), kPagerBytes1.end(), image.begin() + kPagerBytesAddress1);
    std::copy(kPagerBytes2.begin(), kPagerBytes2.end(), image.begin() + kPagerBytesAddress2);
    std::copy(kDefaultModelCode.begin(), kDefaultModelCode.end(), image.begin() + kModelCodeAddress);
    // The checksum is written last, over the 95 header bytes 0x0100-0x015E, so it reflects every
    // byte placed above.
    image[kHeaderChecksumAddress] =
        SumByte(image.data() + kHeaderAreaStart, kHeaderChecksumAddress - kHeaderAreaStart);
    return image;
}

// Only an exact 8-character code is accepted; a shorter or longer one leaves the codeplug
// unchanged.
bool PagerModel::SetModelCode(std::string_view code) {
    if (code.size() != kModelCodeSize)
        return false;
    std::copy(code.begin(), code.end(), m_codeplug.begin() + kModelCodeAddress);
    return true;
}

// Replaces the whole codeplug; the versions and the transfer state are kept.
bool PagerModel::SetCodeplug(const std::vector<std::uint8_t>& image) {
    if (image.size() != kCodeplugSize)
        return false;
    m_codeplug = image;
    return true;
}

std::string PagerModel::ModelCode() const {
    return std::string(m_codeplug.begin() + kModelCodeAddress,
                       m_codeplug.begin() + kModelCodeAddress + kModelCodeSize);
}

// An unknown frame gets only its group and command, since its parameters are not interpreted. Any
// other frame that is not a firmware block write or a codeplug block read or write also gets only
// those two fields.
FrameFacts PagerModel::Facts(const RequestFrame& frame) const {
    FrameFacts facts;
    facts.group = frame.group;
    facts.command = frame.command;
    if (!frame.known)
        return facts;
    if (frame.group == kGroupFirmware && frame.command == kCmdWriteBlock) {
        // In the Boot phase the block number is the single byte params[1], matching how WriteBlock
        // places boot data. Outside Boot it is the 16-bit word at params 0-1. Calling this after
        // Handle has changed the phase would report the wrong kind.
        facts.bootBlock = m_phase == FirmwarePhase::Boot;
        facts.block = facts.bootBlock ? frame.params[1] : Word(frame.params, 0);
    } else if (frame.group == kGroupCodeplug &&
               (frame.command == kCmdCodeplugReadBlock || frame.command == kCmdCodeplugWriteBlock)) {
        facts.address = Word(frame.params, 0);
    }
    return facts;
}

std::string PagerModel::Describe(const RequestFrame& frame) const {
    if (!frame.known)
        return Format("unknown command %02X:%02X", frame.group, frame.command);
    if (frame.group == kGroupFirmware) {
        switch (frame.command) {
        case kCmdFirmwareVersion:
            return "read firmware version";
        case kCmdBeginUpdate:
            return "begin firmware update";
        case kCmdEraseFirmware:
            return "erase application firmware";
        case kCmdWriteBlock:
            // Uses the same phase test as WriteBlock, so the text matches where Handle will put
            // the data only when taken before Handle.
            if (m_phase == FirmwarePhase::Boot)
                return Format("write boot block 0x%02X", frame.params[1]);
            return Format("write firmware block 0x%04X", Word(frame.params, 0));
        case kCmdEraseBoot:
            return "erase boot area";
        case kCmdSwapBoot:
            return "swap boot area";
        case kCmdEndUpdate:
            return "end firmware update";
        }
    } else {
        switch (frame.command) {
        case kCmdCodeplugOpenRead:
            return "open codeplug read";
        case kCmdCodeplugReadBlock:
            return Format("read codeplug block 0x%04X", Word(frame.params, 0));
        case kCmdCodeplugClose:
            return "close codeplug transfer";
        case kCmdCodeplugVersion:
            return "read codeplug version";
        case kCmdCodeplugOpenWrite:
            return "open codeplug write";
        case kCmdCodeplugWriteBlock:
            return Format("write codeplug block 0x%04X", Word(frame.params, 0));
        case kCmdFinal:
            return "closing command";
        }
    }
    // Reached only for a known command that none of the cases above lists.
    return "?";
}

Reply PagerModel::Handle(const RequestFrame& frame) {
    // The checksum is tested before the command, so a frame with both faults reports only the
    // checksum.
    if (!frame.checksumOk)
        return Refuse(Format("bad checksum 0x%02X, expected 0x%02X", frame.checksum, frame.expectedChecksum));
    if (!frame.known)
        return Refuse(Format("unknown command %02X:%02X", frame.group, frame.command));
    // Any known group other than the firmware group is treated as codeplug.
    return frame.group == kGroupFirmware ? HandleFirmware(frame) : HandleCodeplug(frame);
}

Reply PagerModel::HandleFirmware(const RequestFrame& frame) {
    switch (frame.command) {
    case kCmdFirmwareVersion: {
        Reply reply;
        // A version query answers in any phase and changes no state.
        reply.frame = VersionAnswer(kAnswerFirmwareVersion, m_firmwareVersion);
        reply.meaning = "firmware version " + VersionText(m_firmwareVersion);
        return reply;
    }
    case kCmdBeginUpdate:
        // Accepted in every phase, so a new begin restarts the sequence even in the middle of an
        // update.
        m_phase = FirmwarePhase::Update;
        return Ack();
    case kCmdEraseFirmware: {
        // Any phase but Normal is accepted, including Boot and Swapped. The erase spares the boot
        // blocks: it fills from byte 0x100 * 16 = 0x1000 to the end at 0x20000.
        if (m_phase == FirmwarePhase::Normal)
            return Refuse("application erase outside a firmware update (no 0x60 before)");
        std::fill(m_firmware.begin() + kApplicationFirstBlock * kFirmwareBlockSize, m_firmware.end(),
                  kErased);
        m_phase = FirmwarePhase::Application;
        Reply reply = Ack();
        // busyMs makes PagerSim hold back the acknowledgement for the erase time on top of its
        // answer delay.
        reply.busyMs = m_eraseMs;
        return reply;
    }
    case kCmdWriteBlock:
        return WriteBlock(frame);
    case kCmdEraseBoot: {
        // Allowed after the application erase or again in Boot. It clears only the staging area;
        // the live boot blocks in m_firmware stay until the swap.
        if (m_phase != FirmwarePhase::Application && m_phase != FirmwarePhase::Boot)
            return Refuse("boot erase outside the application phase (no 0x63 before)");
        std::fill(m_staging.begin(), m_staging.end(), kErased);
        m_phase = FirmwarePhase::Boot;
        Reply reply = Ack();
        reply.busyMs = m_eraseMs;
        return reply;
    }
    case kCmdSwapBoot:
        if (m_phase != FirmwarePhase::Boot)
            return Refuse("boot swap without a boot erase and boot pass before");
        // Copies all 4096 staging bytes over firmware bytes 0x0000-0x0FFF. Afterwards the phase is
        // Swapped, in which WriteBlock refuses further block writes.
        std::copy(m_staging.begin(), m_staging.end(), m_firmware.begin());
        m_phase = FirmwarePhase::Swapped;
        return Ack();
    // Resets every phase to Normal. endsUpdate makes PagerSim start its quiet deadline once this
    // answer has been written.
    case kCmdEndUpdate: {
        // Also sent when the tool skipped the firmware part, so it is never a violation.
        m_phase = FirmwarePhase::Normal;
        Reply reply = Ack();
        reply.endsUpdate = true;
        return reply;
    }
    }
    return Refuse("unhandled firmware command");
}

Reply PagerModel::WriteBlock(const RequestFrame& frame) {
    // The block data starts after a two-byte header. In Application that header is the block
    // number; in Boot it is the marker byte followed by the block byte. Sixteen bytes are copied
    // from here.
    const std::uint8_t* data = frame.params.data() + 2;
    if (m_phase == FirmwarePhase::Application) {
        // Only the upper bound is checked, so the Application pass may also target blocks below
        // 0x0100. Block 0x0100, for example, lands at byte 0x1000.
        const std::uint16_t block = Word(frame.params, 0);
        if (block >= kFirmwareBlockCount)
            return Refuse(Format("firmware block 0x%04X lies outside the 128 KiB flash", block));
        std::copy(data, data + kFirmwareBlockSize,
                  m_firmware.begin() + static_cast<std::ptrdiff_t>(block * kFirmwareBlockSize));
        return Ack();
    }
    if (m_phase == FirmwarePhase::Boot) {
        if (frame.params[0] != kBootBlockMarker)
            return Refuse(Format("boot block write with marker 0x%02X instead of 0x01", frame.params[0]));
        // params[1] is one byte, so the highest offset is 0xFF * 16 = 0xFF0. That offset still
        // leaves room for a full block inside the 4096-byte staging area.
        std::copy(data, data + kFirmwareBlockSize,
                  m_staging.begin() + static_cast<std::ptrdiff_t>(frame.params[1] * kFirmwareBlockSize));
        return Ack();
    }
    return Refuse("firmware block write outside its phase (the application erase 0x63 or the boot "
                  "erase 0x64 must come first)");
}

Reply PagerModel::HandleCodeplug(const RequestFrame& frame) {
    switch (frame.command) {
    // Opening for read or write is accepted in any state and simply switches the mode. Close and
    // the final command both return the mode to Closed.
    case kCmdCodeplugOpenRead:
        m_access = CodeplugAccess::Reading;
        return Ack();
    case kCmdCodeplugReadBlock:
        return ReadCodeplugBlock(frame);
    case kCmdCodeplugClose:
        m_access = CodeplugAccess::Closed;
        return Ack();
    case kCmdCodeplugVersion: {
        Reply reply;
        reply.frame = VersionAnswer(kAnswerCodeplugVersion, m_codeplugVersion);
        reply.meaning = "codeplug version " + VersionText(m_codeplugVersion);
        return reply;
    }
    case kCmdCodeplugOpenWrite:
        m_access = CodeplugAccess::Writing;
        return Ack();
    case kCmdCodeplugWriteBlock:
        return WriteCodeplugBlock(frame);
    // endsRun marks the run as ended in PagerSim, but only after this acknowledgement has been
    // fully written.
    case kCmdFinal: {
        m_access = CodeplugAccess::Closed;
        Reply reply = Ack();
        reply.endsRun = true;
        return reply;
    }
    }
    return Refuse("unhandled codeplug command");
}

Reply PagerModel::ReadCodeplugBlock(const RequestFrame& frame) {
    // Reads need the Reading mode; an open write does not allow reads.
    if (m_access != CodeplugAccess::Reading)
        return Refuse("codeplug block read without open read (0x22)");
    const auto address = CodeplugBlockAddress(frame);
    if (!address)
        return Refuse(Format("codeplug block read of address 0x%04X, length 0x%04X: not a 64-byte block",
                             Word(frame.params, 0), Word(frame.params, 2)));
    Reply reply;
    // The answer is built from the codeplug bytes at the validated address, which
    // CodeplugBlockAddress has kept inside the 16 KiB image.
    reply.frame = BlockDataAnswer(*address, m_codeplug.data() + *address);
    reply.meaning = Format("codeplug block 0x%04X, 64 bytes", *address);
    return reply;
}

Reply PagerModel::WriteCodeplugBlock(const RequestFrame& frame) {
    // Writes need the Writing mode; an open read does not allow writes.
    if (m_access != CodeplugAccess::Writing)
        return Refuse("codeplug block write without open write (0x20)");
    const auto address = CodeplugBlockAddress(frame);
    if (!address)
        return Refuse(Format("codeplug block write of address 0x%04X, length 0x%04X: not a 64-byte block",
                             Word(frame.params, 0), Word(frame.params, 2)));
    // Copies every byte after the 4-byte address and length header into the codeplug at that
    // address.
    std::copy(frame.params.begin() + 4, frame.params.end(), m_codeplug.begin() + *address);
    return Ack();
}

} // namespace pagersim
