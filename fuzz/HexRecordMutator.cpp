/*
 * Keeps a mutated firmware file in Intel HEX form. MutateHexFile hands one input in eight to the
 * byte-level mutator unchanged. Otherwise a CMutation splits the text into lines that keep their
 * own line ends and applies one to three random edits: inserting address or data records,
 * retargeting, resizing, shuffling lines or changing line ends. Edited records are written back
 * through demokit::HexRecord. All edits share the line list and one generator seeded from the
 * call's seed, so the same seed on the same input gives the same file.
 */
#include "fuzz/HexRecordMutator.h"

#include "images/HexDigits.h"
#include "tools/demo-kit/DemoKit.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzsupport {
namespace {

// Values that sit on a boundary of a 16-bit field, of the 64 KiB segments, of the boot and
// application areas or of the 128 KiB image; as addresses, segments and upper address words.
constexpr std::array<unsigned, 19> kBoundaryWords{0x0000, 0x0001, 0x0002, 0x0003, 0x00FF, 0x0100, 0x0FF0,
                                                  0x0FF8, 0x0FFF, 0x1000, 0x1FF0, 0x1FFF, 0x2000, 0x7FFF,
                                                  0x8000, 0xF000, 0xFFF0, 0xFFFE, 0xFFFF};
// Record lengths to try: empty, around one 16-byte table block, and 255, the most a one-byte count
// field holds.
constexpr std::array<std::size_t, 9> kByteCounts{0, 1, 2, 8, 15, 16, 17, 32, 255};
// The empty end is last, so ChangeLineEnds can leave it out when it sets every line's end and
// still give it to a single line.
constexpr std::array<std::string_view, 4> kLineEnds{"\r\n", "\n", "\r", ""};
// Record type codes as they stand in a record's type byte.
constexpr unsigned kData = 0x00, kEndOfFile = 0x01, kSegment = 0x02, kLinear = 0x04;

struct SLine {
    std::string text; // without its line end
    std::string end;  // "\r\n", "\n", "\r" or "" (the last line)
};

struct SRecord {
    unsigned type = 0;
    unsigned address = 0;
    std::vector<unsigned> data;
};

// A CR LF pair counts as one line end, and a lone CR or LF ends a line by itself. Text after the
// last end becomes a line with an empty end, so File() rebuilds the input byte for byte. For
// example, "a\r\nb\rc" gives ("a", "\r\n"), ("b", "\r") and ("c", "").
std::vector<SLine> SplitLines(std::string_view file) {
    std::vector<SLine> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] != '\r' && file[i] != '\n')
            continue;
        const std::size_t endLength = file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n' ? 2 : 1;
        lines.push_back({std::string(file.substr(start, i - start)), std::string(file.substr(i, endLength))});
        i += endLength - 1;
        start = i + 1;
    }
    if (start < file.size())
        lines.push_back({std::string(file.substr(start)), ""});
    return lines;
}

// The fields of a line that has the shape of a record; its checksum is not looked at.
std::optional<SRecord> ParseRecord(std::string_view text) {
    // A colon and at least ten hex digits are needed for the five fixed bytes: count, two address
    // bytes, type and checksum.
    if (text.size() < 11 || text.front() != ':')
        return std::nullopt;
    const std::optional<std::vector<std::uint8_t>> bytes = images::HexBytesOf(text.substr(1));
    // The first byte is the data count, and a record has exactly count + 5 bytes. A count of 0x10
    // therefore needs 21 bytes.
    if (!bytes || bytes->size() != (*bytes)[0] + 5u)
        return std::nullopt;
    const std::vector<std::uint8_t>& b = *bytes;
    // The address is big-endian from bytes 1 and 2. The data lies between the type byte and the
    // final checksum byte.
    return SRecord{b[3], static_cast<unsigned>(b[1] << 8 | b[2]), {b.begin() + 4, b.end() - 1}};
}

std::string Render(const SRecord& record) {
    return demokit::HexRecord(record.type, record.address, record.data);
}

class CMutation {
public:
    CMutation(std::string_view file, unsigned seed) : m_lines(SplitLines(file)), m_random(seed) {}

    void Apply() {
        // Cases 2 and 3 both retarget, so Retarget is picked two times in seven and each other
        // edit one time in seven.
        switch (Below(7)) {
        case 0:
            InsertAddressRecord();
            break;
        case 1:
            InsertDataRecord();
            break;
        case 2:
        case 3:
            Retarget();
            break;
        case 4:
            Resize();
            break;
        case 5:
            Shuffle();
            break;
        default:
            ChangeLineEnds();
            break;
        }
    }

    std::string File() const {
        std::string file;
        for (const SLine& line : m_lines)
            file += line.text + line.end;
        return file;
    }

private:
    // Uniform over 0 to n - 1, so every caller passes at least 1.
    std::size_t Below(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_random);
    }
    bool OneIn(std::size_t n) { return Below(n) == 0; }

    // One time in four any 16-bit value; otherwise a boundary value.
    unsigned Word() {
        return OneIn(4) ? static_cast<unsigned>(Below(0x10000))
                        : kBoundaryWords[Below(kBoundaryWords.size())];
    }

    std::vector<unsigned> Bytes(std::size_t count) {
        std::vector<unsigned> bytes(count);
        for (unsigned& byte : bytes)
            byte = OneIn(3) ? 0xFF : static_cast<unsigned>(Below(0x100));
        return bytes;
    }

    // A place among the lines, usually before the end-of-file record.
    std::size_t Position() {
        // The result ranges from 0 to the line count, so inserting at the count appends. Below(i +
        // 1) reaches at most i, which keeps the insertion in front of the first end-of-file
        // record.
        if (m_lines.empty() || OneIn(8))
            return Below(m_lines.size() + 1);
        for (std::size_t i = 0; i < m_lines.size(); ++i)
            if (const auto record = ParseRecord(m_lines[i].text); record && record->type == kEndOfFile)
                return Below(i + 1);
        return Below(m_lines.size() + 1);
    }

    // The line end the file mostly uses, so that inserted lines do not mix line ends by themselves.
    std::string LineEnd() const {
        for (const SLine& line : m_lines)
            if (!line.end.empty())
                return line.end;
        return "\r\n";
    }

    void Insert(const SRecord& record) {
        const std::size_t at = Position();
        const std::string end = LineEnd();
        // Appending after a last line without an end would join the two records on one line, so
        // that line is given the end first.
        if (at == m_lines.size() && !m_lines.empty() && m_lines.back().end.empty())
            m_lines.back().end = end;
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), SLine{Render(record), end});
    }

    void InsertAddressRecord() {
        const unsigned value = Word();
        // The address field stays 0, and the 16-bit value goes big-endian into the two data bytes.
        Insert({OneIn(2) ? kSegment : kLinear, 0, {value >> 8, value & 0xFF}});
    }

    void InsertDataRecord() {
        // Three times in four the count comes from the list; otherwise it is uniform in 0 to 255.
        const std::size_t count = OneIn(4) ? Below(256) : kByteCounts[Below(kByteCounts.size())];
        Insert({kData, Word(), Bytes(count)});
    }

    // One of the lines that have the shape of a record, picked at random; nullptr when none has.
    SLine* AnyRecordLine() {
        std::vector<std::size_t> records;
        for (std::size_t i = 0; i < m_lines.size(); ++i)
            if (ParseRecord(m_lines[i].text))
                records.push_back(i);
        return records.empty() ? nullptr : &m_lines[records[Below(records.size())]];
    }

    // A data record moves to a boundary address; a segment or upper-word record takes a boundary
    // value.
    void Retarget() {
        // With no record-shaped line there is nothing to retarget, so an address record is
        // inserted instead.
        SLine* line = AnyRecordLine();
        if (!line)
            return InsertAddressRecord();
        SRecord record = *ParseRecord(line->text);
        // A type 02 or 04 record without exactly two data bytes has its address moved instead,
        // like a data record.
        if ((record.type == kSegment || record.type == kLinear) && record.data.size() == 2) {
            const unsigned value = Word();
            record.data = {value >> 8, value & 0xFF};
        } else {
            record.address = Word();
        }
        line->text = Render(record);
    }

    void Resize() {
        SLine* line = AnyRecordLine();
        if (!line)
            return InsertDataRecord();
        SRecord record = *ParseRecord(line->text);
        const std::size_t count = kByteCounts[Below(kByteCounts.size())];
        const std::vector<unsigned> more = Bytes(count);
        // The first min(count, old size) bytes are kept and the rest is fresh. Resizing 4 bytes to
        // 16 keeps those 4 and takes 12 from more.
        const auto kept = static_cast<std::ptrdiff_t>(std::min(count, record.data.size()));
        record.data.resize(count);
        std::copy(more.begin() + kept, more.end(), record.data.begin() + kept);
        line->text = Render(record);
    }

    void Shuffle() {
        if (m_lines.empty())
            return InsertDataRecord();
        // The line is erased, duplicated at a Position(), or has its text swapped with another
        // line while both line ends stay in place.
        const std::size_t from = Below(m_lines.size());
        switch (Below(3)) {
        case 0:
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(from));
            break;
        case 1:
            m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(Position()), m_lines[from]);
            break;
        default:
            std::swap(m_lines[from].text, m_lines[Below(m_lines.size())].text);
            break;
        }
    }

    // One line's end or every line's end becomes CR LF, LF, CR or nothing.
    void ChangeLineEnds() {
        if (m_lines.empty())
            return InsertDataRecord();
        // For all lines the end is CR LF, LF or CR. Half the time the last line then loses its
        // end.
        const std::string_view end = kLineEnds[Below(kLineEnds.size() - 1)];
        if (OneIn(2)) {
            m_lines[Below(m_lines.size())].end = kLineEnds[Below(kLineEnds.size())];
            return;
        }
        for (SLine& line : m_lines)
            line.end = end;
        if (OneIn(2))
            m_lines.back().end.clear();
    }

    std::vector<SLine> m_lines;
    std::minstd_rand m_random;
};

} // namespace

std::size_t MutateHexFile(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed,
                          std::size_t (*byteMutate)(std::uint8_t*, std::size_t, std::size_t)) {
    // This generator is separate from the mutation's own, so the fallback choice does not shift
    // the edits.
    std::minstd_rand random(seed);
    if (random() % 8 == 0)
        return byteMutate(data, size, maxSize);
    CMutation mutation(std::string_view(reinterpret_cast<const char*>(data), size), seed);
    const unsigned edits = 1 + static_cast<unsigned>(random() % 3);
    for (unsigned i = 0; i < edits; ++i)
        mutation.Apply();
    const std::string file = mutation.File();
    // The buffer is still untouched here, so libFuzzer's mutator works on the original input.
    if (file.size() > maxSize)
        return byteMutate(data, size, maxSize);
    std::memcpy(data, file.data(), file.size());
    return file.size();
}

} // namespace fuzzsupport
