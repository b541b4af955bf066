/*
 * Turns Intel HEX firmware text into a 128 KiB image of hex-digit cells, and then into the block
 * table that the write steps send. ParseHexText splits the text into CR LF lines and checks each
 * record with DecodeRecord. It copies the digits of data records into the cells, placing them by
 * the bases that type 02 and type 04 records set. BuildBlockTable then turns each 16-cell block it
 * keeps into one text line and frees the image. Both call InitImage when no image exists, so the
 * image lives only between parsing and table building.
 */
#include "images/CommFile.h"

#include "images/HexDigits.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr char kRecordMark = ':';
// Record mark, byte count, address, type and checksum: the characters of a record without data.
constexpr std::size_t kRecordOverhead = 11;
// The span of one segment: a data record's 16-bit address plus its byte count may reach 0x10000
// but not pass it.
constexpr unsigned kSegmentSize = 0x10000;
// The cell of any address that no data record wrote, and the mark of a blank block.
constexpr CCommFile::Cell kBlankCell{'F', 'F'};

enum RecordType : unsigned {
    kData = 0x00,
    kEndOfFile = 0x01,
    kExtendedSegment = 0x02,
    kStartSegment = 0x03,
    kExtendedLinear = 0x04,
    kStartLinear = 0x05,
};

// The fields of one checked record. data is a view into the line it came from, so it is valid only
// while that text lives.
struct SRecord {
    unsigned count = 0;
    unsigned address = 0;
    unsigned type = 0;
    std::string_view data; // 2 * count hex digits
};

// At least `width` digits: a fault message never cuts a number short.
std::string Hex(std::uint64_t value, std::size_t width) {
    // Counts the digits the value needs: 0x12345 gives 5, so Hex(0x12345, 2) asks HexDigitsText
    // for max(2, 5) = 5 digits.
    std::size_t digits = 1;
    for (std::uint64_t rest = value >> 4; rest != 0; rest >>= 4)
        ++digits;
    return images::HexDigitsText(value, std::max(width, digits));
}

std::string DescribeChar(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Visible ASCII is quoted; a space, a control byte or a byte above 0x7E is shown by its value,
    // so the message stays readable.
    if (byte >= 0x21 && byte <= 0x7E)
        return std::string("'") + c + "'";
    return "byte 0x" + Hex(byte, 2);
}

bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}
constexpr char kStrayLineBreak[] = "line break other than CR LF";

// Checks the form of one record and splits it into its fields.
std::optional<std::string> DecodeRecord(std::string_view line, SRecord& record) {
    // The caller passes only non-empty lines, so front() is valid. A CR or LF here means a line
    // break other than CR LF split the text.
    if (line.front() != kRecordMark)
        return IsLineBreak(line.front())
                   ? kStrayLineBreak
                   : "record starts with " + DescribeChar(line.front()) + " instead of ':'";
    // Every character after the mark must be a hex digit before any field is read. The column is
    // 1-based, with the mark as column 1.
    for (std::size_t i = 1; i < line.size(); ++i)
        if (images::HexDigitOf(line[i]) == images::kNotAHexDigit)
            return IsLineBreak(line[i]) ? kStrayLineBreak
                                        : DescribeChar(line[i]) + " at column " + std::to_string(i + 1) +
                                              " is not a hex digit";
    // The length is checked after the digits, so a short line of good digits gets its own message.
    // 11 is the length of a record without data, such as ":00000001FF".
    if (line.size() < kRecordOverhead)
        return "record is cut short (" + std::to_string(line.size()) + " characters)";
    record.count = images::HexDigitsValue(line.substr(1, 2));
    // For example, a byte count of 0x10 gives 11 + 32 = 43 characters.
    const std::size_t expected = kRecordOverhead + std::size_t{2} * record.count;
    if (line.size() != expected)
        return "record holds " + std::to_string(line.size()) + " characters, its byte count " +
               Hex(record.count, 2) + " calls for " + std::to_string(expected);
    // Sums each byte pair from the byte count through the last data byte, leaving out the checksum
    // pair; the low byte's two's complement must equal the checksum. For ":00000001FF" the sum is
    // 1, and wanted is (0x100 - 1) & 0xFF = 0xFF.
    unsigned sum = 0;
    for (std::size_t i = 1; i + 2 < line.size(); i += 2)
        sum += images::HexDigitsValue(line.substr(i, 2));
    const unsigned checksum = images::HexDigitsValue(line.substr(line.size() - 2));
    const unsigned wanted = (0x100 - (sum & 0xFF)) & 0xFF;
    if (checksum != wanted)
        return "record checksum is " + Hex(checksum, 2) + ", the record's bytes call for " + Hex(wanted, 2);
    // The fields are taken only after the length check passes, so each substr offset lies inside
    // the line.
    record.address = images::HexDigitsValue(line.substr(3, 4));
    record.type = images::HexDigitsValue(line.substr(7, 2));
    record.data = line.substr(9, std::size_t{2} * record.count);
    unsigned wantedCount = record.count;
    // Each non-data type has a fixed byte count. A type above 05 is refused before its count is
    // compared.
    switch (record.type) {
    case kData:
        break;
    case kEndOfFile:
        wantedCount = 0;
        break;
    case kExtendedSegment:
    case kExtendedLinear:
        wantedCount = 2;
        break;
    case kStartSegment:
    case kStartLinear:
        wantedCount = 4;
        break;
    default:
        return "unknown record type " + Hex(record.type, 2);
    }
    if (record.count != wantedCount)
        return "a record of type " + Hex(record.type, 2) + " must hold " + std::to_string(wantedCount) +
               " data bytes, this one holds " + std::to_string(record.count);
    return std::nullopt;
}

// True when the cells of addresses first to end - 1 are all "FF".
bool AllBlank(const CCommFile::Cell* cells, int first, int end) {
    return std::all_of(cells + first, cells + end,
                       [](const CCommFile::Cell& cell) { return cell == kBlankCell; });
}

// line is the 1-based line number as ParseHexText counts it, with empty lines included.
platform::Result LineFault(int line, const std::string& what) {
    return platform::Result::Failure("line " + std::to_string(line) + ": " + what);
}

} // namespace

// Allocates kImageSize cells afresh and drops any earlier image.
void CCommFile::InitImage() {
    m_pImageCells = std::make_unique<Cell[]>(kImageSize);
    std::fill_n(m_pImageCells.get(), kImageSize, kBlankCell);
}

platform::Result CCommFile::ParseHexText(std::string_view text, int lineCount) {
    if (!m_pImageCells)
        InitImage();
    // lineCount is only compared with 1; the loop itself reads to the end of the text.
    if (lineCount < 1)
        return platform::Result::Failure("the file holds no complete line");
    // 64 bits: an upper word of FFFF plus a segment or an address would wrap in 32 bits and pass
    // the image bound.
    std::uint64_t segmentBase = 0; // from type 02 records
    std::uint64_t linearBase = 0;  // from type 04 records
    bool ended = false;
    int lineNumber = 0;
    // Each pass takes the text up to the next CR LF; the last piece runs to the end, whether or
    // not a CR LF closes the text. Empty pieces, such as the one after a closing CR LF, count as
    // lines but are otherwise skipped.
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(kHexLineBreak, start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        ++lineNumber;
        if (!line.empty()) {
            if (ended)
                return LineFault(lineNumber, "text after the end-of-file record");
            SRecord record;
            if (auto fault = DecodeRecord(line, record))
                return LineFault(lineNumber, *fault);
            switch (record.type) {
            case kData: {
                m_nRecordAddress = static_cast<int>(record.address);
                // The address plus the count must stay within 0x10000: address 0xFFF0 with 16
                // bytes ends exactly at 0xFFFF and passes.
                if (record.address + record.count > kSegmentSize)
                    return LineFault(lineNumber, "data runs past the end of its 64 KiB segment");
                // A type 04 record of 0001 gives linearBase 0x10000, so address 0x2000 lands at
                // 0x12000. A zero-byte record is not bound-checked, because it writes nothing.
                const std::uint64_t first = linearBase + segmentBase + record.address;
                if (record.count > 0 && first + record.count > static_cast<std::uint64_t>(kImageSize))
                    return LineFault(lineNumber, "data at 0x" + Hex(first, 5) + " to 0x" +
                                                     Hex(first + record.count - 1, 5) +
                                                     " lies beyond the image, which ends at 0x1FFFF");
                // The two digits are stored as they stand in the text, not as a byte value.
                for (std::size_t j = 0; j < record.count; ++j) {
                    // cppcheck-suppress constStatement ; it takes the braced assignment for an unused access
                    m_pImageCells[first + j] = {record.data[std::size_t{2} * j],
                                                record.data[std::size_t{2} * j + 1]};
                }
                break;
            }
            case kEndOfFile:
                // Only marks the end; any non-empty line after it is refused at the top of the
                // loop.
                ended = true;
                break;
            case kExtendedSegment:
                m_nRecordAddress = static_cast<int>(images::HexDigitsValue(record.data));
                // A segment value shifts four bits: 1000 becomes base 0x10000. Each base stays in
                // force until the next record of its type.
                segmentBase = std::uint64_t{images::HexDigitsValue(record.data)} << 4;
                break;
            case kExtendedLinear:
                linearBase = std::uint64_t{images::HexDigitsValue(record.data)} << 16;
                break;
            default: // start addresses mean nothing to the pager
                break;
            }
        }
        if (end == std::string_view::npos)
            break;
        start = end + kHexLineBreak.size();
    }
    // Only a text that reached its end-of-file record is checked for content.
    if (!ended)
        return platform::Result::Failure("no end-of-file record: the file may be cut short");
    // The run erases both areas before it writes them: an image that leaves either blank would
    // leave the pager unable to start, and the boot area is written last, after the point of no
    // return.
    if (AllBlank(m_pImageCells.get(), 0, kBootAreaEnd))
        return platform::Result::Failure("no byte other than FF in the boot area (0x00000 to 0x00FFF): "
                                         "the pager would be left without a boot image");
    if (AllBlank(m_pImageCells.get(), kApplicationAreaStart, kImageSize))
        return platform::Result::Failure(
            "no byte other than FF in the application area (0x02000 to 0x1FFFF): "
            "the pager would be left without its firmware");
    return {};
}

void CCommFile::BuildBlockTable() {
    if (!m_pImageCells)
        InitImage();
    m_nFirstWriteBlock = 0;
    m_nBlockCount = 0;
    // A full-size table is allocated, but only the first m_nBlockCount lines are filled, in block
    // order.
    m_pBlockTable = std::make_unique<std::string[]>(kBlockCount);
    for (int block = 0; block < kBlockCount; ++block) {
        const Cell* cells = &m_pImageCells[static_cast<std::size_t>(block) * kBlockSize];
        // Boot blocks 0x0000 to 0x00FF keep a line even when blank. A later block of sixteen FF
        // cells gets none, so table index and block number part ways after the boot area.
        if (block >= kBootBlockCount &&
            std::all_of(cells, cells + kBlockSize, [](const Cell& cell) { return cell == kBlankCell; }))
            continue;
        std::string& line = m_pBlockTable[m_nBlockCount];
        line.resize(kLineLength);
        char* out = line.data();
        // The block number goes out as two bytes, high then low: block 0x0200 begins its line with
        // "02 00 ".
        for (int byte : {block >> 8, block & 0xFF}) {
            *out++ = images::HexDigitChar(static_cast<unsigned>(byte) >> 4);
            *out++ = images::HexDigitChar(static_cast<unsigned>(byte));
            *out++ = ' ';
        }
        // Next come the block's 16 cells, each followed by a space, which fills kLineLength = 6 +
        // 48 = 54 characters exactly.
        for (int i = 0; i < kBlockSize; ++i) {
            *out++ = cells[i][0];
            *out++ = cells[i][1];
            *out++ = ' ';
        }
        // If block 0x0200 is blank it has no line, and the index stays 0.
        if (block == kFirstWriteBlockNumber)
            m_nFirstWriteBlock = m_nBlockCount;
        ++m_nBlockCount;
    }
    // A later BuildBlockTable call would start from a fresh blank image and give boot lines only.
    m_pImageCells.reset();
}

void CCommFile::FreeBlockTable() {
    // Clears the count too, so no caller walks the lines of a freed table.
    m_pBlockTable.reset();
    m_nBlockCount = 0;
}
