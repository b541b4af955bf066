// The firmware loader over arbitrary file content, the way the upgrade dialog loads it: the file
// is read (and upper-cased) from disk, its lines counted, its records parsed, and only a file
// without fault becomes a block table. Either the load ends in "Hex file Error", or the table
// holds lines of 54 characters "HH LL " and 16 "XX " in ascending block order (blocks 0x0000 to
// 0x00FF always, later blocks only when not all "FF"), and the first write line is the line of
// block 0x0200, or 0 when that block has none.
#include "fuzz/ScratchDir.h"
#include "images/CommFile.h"
#include "images/FirmwareFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const fuzzsupport::CScratchDir g_scratch("corvane-fuzz-hex");

bool IsUpperHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

int HexPairValue(const std::string& line, std::size_t at) {
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    return digit(line[at]) * 16 + digit(line[at + 1]);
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
            if (!IsUpperHexDigit(line[at]) || !IsUpperHexDigit(line[at + 1]) || line[at + 2] != ' ')
                Broken("line is not two-digit upper-case hex fields each followed by a blank", n);
        const int block = HexPairValue(line, 0) << 8 | HexPairValue(line, 3);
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
    if (g_nFirstWriteBlock.load() != lineOfFirstWriteBlock)
        Broken("the first write line is not the line of block 0x0200 (or 0)", g_nFirstWriteBlock.load());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file = g_scratch.Path() / images::kFirmwareFileName;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const images::SFirmwareText firmware = images::ReadFirmwareFile(file);
    if (firmware.error && !firmware.text.empty())
        Broken("a file that gave no text still has text", -1);
    const int lines = images::CountTextLines(firmware.text);
    if (firmware.error || lines - 1 == 0)
        return 0; // "Hex file Error"

    CCommFile image;
    image.InitImage();
    g_nFirstWriteBlock = -1; // must be set by a table that is built
    if (const auto fault = image.ParseHexText(firmware.text, lines - 1)) {
        if (fault->empty())
            Broken("a fault without a reason", -1);
        return 0; // "Hex file Error"
    }
    image.BuildBlockTable();
    CheckTable(image);
    return 0;
}
