// The firmware loader over arbitrary file content, the way a run loads it: the file is read (and
// upper-cased in memory; the file itself must stay as it was) from disk, its lines counted, its
// records parsed, and only a file without fault becomes a block table. Either the load ends in
// "Hex file Error", or the table
// holds lines of 54 characters "HH LL " and 16 "XX " in ascending block order (blocks 0x0000 to
// 0x00FF always, later blocks only when not all "FF"), and the first write line is the line of
// block 0x0200, or 0 when that block has none; the boot area (blocks 0x0000 to 0x00FF) and the
// application area (blocks 0x0200 on) each hold a byte other than FF. Every byte of an accepted file is
// placed again apart from the loader, with 64-bit addresses, and must stand in the table where it belongs.
// The mutator keeps the input Intel HEX (see HexRecordMutator.h), so that records with extended
// addresses at every boundary reach the loader's address arithmetic.
#include "fuzz/HexRecordMutator.h"
#include "fuzz/ScratchDir.h"
#include "images/CommFile.h"
#include "images/FirmwareFile.h"
#include "images/HexDigits.h"
#include "tests/support/TempDir.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

const testsupport::TempDir g_scratch("corvane-fuzz-hex", fuzzsupport::ScratchBase());

// A hex digit as the table writes it: upper case.
bool IsTableDigit(char c) {
    const unsigned value = images::HexDigitOf(c);
    return value != images::kNotAHexDigit && images::HexDigitChar(value) == c;
}

// The block number at the start of a table line, "HH LL ".
int BlockOfLine(std::string_view line) {
    return static_cast<int>(images::HexDigitsValue(line.substr(0, 2)) << 8 |
                            images::HexDigitsValue(line.substr(3, 2)));
}

[[noreturn]] void Broken(const char* what, int line) {
    std::fprintf(stderr, "hex loader invariant broken at table line %d: %s\n", line, what);
    std::abort();
}

void CheckTable(const CCommFile& image) {
    if (image.m_pImageCells)
        Broken("the image cells outlived the table", -1);
    if (image.m_nBlockCount < CCommFile::kBootBlockCount || image.m_nBlockCount > CCommFile::kBlockCount)
        Broken("line count outside 256..8192", image.m_nBlockCount);
    int previousBlock = -1;
    int lineOfFirstWriteBlock = 0;
    for (int n = 0; n < image.m_nBlockCount; ++n) {
        const std::string& line = image.m_pBlockTable[n];
        if (line.size() != static_cast<std::size_t>(CCommFile::kLineLength))
            Broken("line is not 54 characters", n);
        for (std::size_t at = 0; at < line.size(); at += 3)
            if (!IsTableDigit(line[at]) || !IsTableDigit(line[at + 1]) || line[at + 2] != ' ')
                Broken("line is not two-digit upper-case hex fields each followed by a blank", n);
        const int block = BlockOfLine(line);
        if (block <= previousBlock || block >= CCommFile::kBlockCount)
            Broken("block numbers not ascending inside the image", n);
        if (n < CCommFile::kBootBlockCount && block != n)
            Broken("a boot block has no line of its own", n);
        if (block >= CCommFile::kBootBlockCount && line.find_first_not_of("F ", 6) == std::string::npos)
            Broken("an all-FF block after the boot area got a line", n);
        if (block == CCommFile::kFirstWriteBlockNumber)
            lineOfFirstWriteBlock = n;
        previousBlock = block;
    }
    const auto holdsData = [&](int n) {
        return image.m_pBlockTable[n].find_first_not_of("F ", 6) != std::string::npos;
    };
    bool bootData = false;
    bool applicationData = false;
    for (int n = 0; n < image.m_nBlockCount; ++n) {
        const int block = BlockOfLine(image.m_pBlockTable[n]);
        bootData = bootData || (block < CCommFile::kBootBlockCount && holdsData(n));
        applicationData = applicationData || (block >= CCommFile::kFirstWriteBlockNumber && holdsData(n));
    }
    if (!bootData || !applicationData)
        Broken("an image with a blank boot or application area was accepted", -1);
    if (image.m_nFirstWriteBlock != lineOfFirstWriteBlock)
        Broken("the first write line is not the line of block 0x0200 (or 0)", image.m_nFirstWriteBlock);
}

// The file's data bytes placed by the records' own arithmetic, without the loader: type 02 and 04
// records set the segment and upper address bases, a data byte lies at both bases + address +
// its offset. An accepted file must place every byte inside its segment and the image, and the
// table must hold exactly those bytes.
void CheckPlacement(std::string_view text, const CCommFile& image) {
    std::vector<CCommFile::Cell> cells(CCommFile::kImageSize, CCommFile::Cell{'F', 'F'});
    std::uint64_t segmentBase = 0;
    std::uint64_t linearBase = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(kHexLineBreak, start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + kHexLineBreak.size();
        if (line.size() < 11)
            continue;
        const std::uint64_t count = images::HexDigitsValue(line.substr(1, 2));
        const std::uint64_t address = images::HexDigitsValue(line.substr(3, 4));
        const unsigned type = images::HexDigitsValue(line.substr(7, 2));
        if (type == 0x01)
            break;
        if (type == 0x02 || type == 0x04) {
            const std::uint64_t value = images::HexDigitsValue(line.substr(9, 4));
            (type == 0x02 ? segmentBase : linearBase) = type == 0x02 ? value << 4 : value << 16;
        }
        if (type != 0x00)
            continue;
        if (address + count > 0x10000)
            Broken("accepted data that runs past the end of its 64 KiB segment", -1);
        for (std::uint64_t j = 0; j < count; ++j) {
            const std::uint64_t at = linearBase + segmentBase + address + j;
            if (at >= static_cast<std::uint64_t>(CCommFile::kImageSize))
                Broken("accepted data that lies outside the image", -1);
            cells[at] = {line[9 + 2 * j], line[10 + 2 * j]};
        }
    }
    std::vector<int> lineOfBlock(CCommFile::kBlockCount, -1);
    for (int n = 0; n < image.m_nBlockCount; ++n)
        lineOfBlock[BlockOfLine(image.m_pBlockTable[n])] = n;
    for (int block = 0; block < CCommFile::kBlockCount; ++block)
        for (int i = 0; i < CCommFile::kBlockSize; ++i) {
            const CCommFile::Cell& cell = cells[static_cast<std::size_t>(block * CCommFile::kBlockSize + i)];
            const int n = lineOfBlock[block];
            if (n < 0 ? cell != CCommFile::Cell{'F', 'F'}
                      : image.m_pBlockTable[n].compare(static_cast<std::size_t>(6 + 3 * i), 2, cell.data(),
                                                       2) != 0)
                Broken("a data byte of the file is not where the table sends it", n);
        }
}

} // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
    return fuzzsupport::MutateHexFile(data, size, maxSize, seed, LLVMFuzzerMutate);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file = g_scratch.Path() / images::kFirmwareFileName;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    const images::SFirmwareText firmware = images::ReadFirmwareFile(file);
    if (!firmware.result && !firmware.text.empty())
        Broken("a file that gave no text still has text", -1);

    CCommFile image;
    image.m_nFirstWriteBlock = -1; // must be set by a table that is built
    const platform::Result loaded =
        !firmware.result ? firmware.result : images::BuildFirmwareTable(firmware.text, image);
    {
        std::ifstream in(file, std::ios::binary);
        if (std::string(std::istreambuf_iterator<char>(in), {}) != bytes)
            Broken("loading changed the file", -1);
    }
    if (!loaded) {
        if (loaded.Reason().empty())
            Broken("a fault without a reason", -1);
        if (image.m_pBlockTable || image.m_pImageCells)
            Broken("a refused file left a table or an image behind", -1);
        return 0; // "Hex file Error"
    }
    CheckTable(image);
    CheckPlacement(firmware.text, image);
    return 0;
}
