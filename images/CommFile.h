#pragma once
// The firmware image and the firmware block table that the write steps send line by line.
#include "platform/Result.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// What ends each line of the firmware text the loader reads (a file with LF line ends is brought
// to it first).
inline constexpr std::string_view kHexLineBreak = "\r\n";

class CCommFile {
public:
    static constexpr int kImageSize = 0x20000; // bytes of firmware, addresses 0x00000 to 0x1FFFF
    static constexpr int kBlockSize = 16;      // bytes per block and per table line
    static constexpr int kBlockCount = kImageSize / kBlockSize;
    static constexpr int kBootBlockCount = 256; // blocks 0x0000 to 0x00FF always get a line
    static constexpr int kFirstWriteBlockNumber = 0x0200;
    static constexpr int kLineLength = 2 * 3 + kBlockSize * 3; // "HH LL " and 16 "XX "
    // The boot pass writes table lines 0 to 255, the boot area; the application pass writes from
    // the line of block 0x0200 on, the application area. Blocks 0x0100 to 0x01FF belong to neither.
    static constexpr int kBootAreaEnd = kBootBlockCount * kBlockSize;                 // 0x01000
    static constexpr int kApplicationAreaStart = kFirstWriteBlockNumber * kBlockSize; // 0x02000

    // One byte of the image as the two hex digits that stood in the file.
    using Cell = std::array<char, 2>;

    // Creates the image with every cell "FF".
    void InitImage();

    // Reads the Intel HEX records of `text` into the image. `lineCount` is the number of CR LF
    // separated lines of the text less one, as the dialog counts them; below 1 the text holds no
    // record. The records are read up to the end-of-file record, so a last line without CR LF
    // still counts. Every record is checked: record mark, hex digits, byte count against the line
    // length, record checksum, record type, and that its data lies inside the image. Type 02
    // records set the segment base, type 04 records the upper 16 address bits. Only empty lines
    // may follow the end-of-file record. Addresses are computed in 64 bits, so that no base and
    // address wrap into the image. The first fault ends the reading and is returned as
    // "line N: what is wrong"; the image is then unusable and no table should be built from it.
    // A file read without fault must still hold a byte other than FF in the boot area
    // (0x00000 to 0x00FFF) and in the application area (0x02000 to 0x1FFFF); otherwise the
    // missing area is returned as the fault.
    platform::Result ParseHexText(std::string_view text, int lineCount);

    // Turns the image into the block table and releases the image. Blocks 0x0000 to 0x00FF always
    // get a line; later blocks only when one of their cells is not "FF". Sets m_nFirstWriteBlock.
    void BuildBlockTable();

    // Releases the block table (the run has ended).
    void FreeBlockTable();

    // The last address value read from a record: the segment value of a type 02 record or the
    // address field of a type 00 record.
    int m_nRecordAddress = 0;
    // Number of lines in the block table.
    int m_nBlockCount = 0;
    // Index in the block table of the line of block 0x0200 (image address 0x2000), where the
    // application pass starts; 0 when that block has no line. Set with the table, before the run's
    // worker thread starts, which reads it.
    int m_nFirstWriteBlock = 0;
    // kBlockCount lines of kLineLength characters, of which the first m_nBlockCount are used;
    // null while no table is built.
    std::unique_ptr<std::string[]> m_pBlockTable;
    // kImageSize cells from InitImage until BuildBlockTable; null otherwise.
    std::unique_ptr<Cell[]> m_pImageCells;
};
