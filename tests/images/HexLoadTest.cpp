/*
 * Drives the firmware loader with Intel HEX text built record by record. Each fixture test writes
 * the text into a temporary folder, loads it through LoadFirmwareFile into a CCommFile, and then
 * checks either the fault text or the block table. The table is a list of 54-character lines, with
 * a count and a first write block. Framed places test records between a byte at 0x00000 and one at
 * 0x1FFF0, so that images pass the check that the boot and application areas both hold data. Other
 * tests cover letter case, UTF-16, line ends, addresses past 32 bits, a cell-by-cell comparison
 * with a plain positional reader, and loads that must leave the file's bytes and modification time
 * untouched.
 */
#include "images/CommFile.h"
#include "images/FirmwareFile.h"
#include "tests/support/TempDir.h"

#include "tools/demo-kit/DemoKit.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <map>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The end-of-file record, type 01 with no data. It has no line end, so each test can add CR LF, LF
// or nothing.
const std::string kEndOfFile = ":00000001FF";

using demokit::HexRecord;

// A type 00 record holding `data` at the 16-bit offset `address`. HexRecord returns it with no
// line end. The checksum case below expects its last two digits to form a correct checksum.
std::string Data(unsigned address, const std::vector<unsigned>& data) {
    return HexRecord(0x00, address, data);
}
// A type 02 record, value high byte first. The loader adds segment × 16 to later offsets, so
// Segment(0x1000) followed by offset 0x0020 gives 0x10020, which is block 0x1002.
std::string Segment(unsigned segment) {
    return HexRecord(0x02, 0, {segment >> 8, segment & 0xFF});
}
// A type 04 record giving the upper 16 address bits, so Linear(0x0001) followed by offset 0x0040
// gives 0x10040. The 32-bit cases show that the loader keeps this base and the segment base
// together and adds both.
std::string Linear(unsigned upper) {
    return HexRecord(0x04, 0, {upper >> 8, upper & 0xFF});
}

// Lines each ending with CR LF.
std::string File(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// A usable image needs data in the boot area and in the application area: a byte at 0x00000 and
// one in the last block, 0x1FFF0, which leave the lines of the blocks between them where they are.
const std::string kBootByte = Data(0x0000, {0x00});
// Sets both bases before its byte, because the framed lines may have left either one set. Linear
// 0x0001 with segment 0 puts the byte at 0x10000 + 0xFFF0 = 0x1FFF0, block 0x1FFF, whatever came
// before.
std::vector<std::string> ApplicationByte() {
    return {Linear(0x0001), Segment(0x0000), Data(0xFFF0, {0x01})};
}
constexpr int kLastBlockLine = 1; // the line the last block adds to a table

// `lines` between the boot byte and the last block's byte, then the end-of-file record.
std::vector<std::string> Framed(const std::vector<std::string>& lines) {
    std::vector<std::string> framed{kBootByte};
    framed.insert(framed.end(), lines.begin(), lines.end());
    for (const std::string& line : ApplicationByte())
        framed.push_back(line);
    // The end-of-file record must come last, since text after it is refused.
    framed.push_back(kEndOfFile);
    return framed;
}

// Counts upward from `first`. Bytes(0, 16) gives 0x00 to 0x0F, so each cell shows its own position
// in the record.
std::vector<unsigned> Bytes(unsigned first, unsigned count) {
    std::vector<unsigned> bytes;
    for (unsigned i = 0; i < count; ++i)
        bytes.push_back(first + i);
    return bytes;
}

// The table line of a block whose cells are "FF" except those given (offset -> two digits).
std::string LineOf(int block, const std::map<int, std::string>& cells = {}) {
    // Eight bytes hold the six-character head and its terminator; for example, block 0x1FFF gives
    // "1F FF ". Sixteen cells of three characters follow, each with its trailing space, so a line
    // is 6 + 48 = 54 characters.
    char head[8];
    std::snprintf(head, sizeof head, "%02X %02X ", block >> 8, block & 0xFF);
    std::string line = head;
    for (int i = 0; i < 16; ++i) {
        const auto cell = cells.find(i);
        line += (cell == cells.end() ? "FF" : cell->second) + " ";
    }
    return line;
}

// Every test gets a fresh fixture with its own folder and image. Inside one test, though, the
// loops reuse m_image and overwrite the same file, so each case's checks see only what that case's
// load left.
class HexLoadTest : public testing::Test {
protected:
    // Loads `bytes` as the firmware file the way the dialog does; returns the fault, if any.
    std::optional<std::string> Load(const std::string& bytes) {
        // The path is kept so that a test can read the same file back with ReadFirmwareFile after
        // loading it.
        m_path = m_dir.Write(images::kFirmwareFileName, bytes);
        return Fault(images::LoadFirmwareFile(m_path, m_image));
    }
    static std::optional<std::string> Fault(const platform::Result& result) {
        // Success maps to nullopt, so tests compare with std::nullopt; a failure becomes its
        // reason text.
        return result ? std::nullopt : std::optional<std::string>(result.Reason());
    }

    testsupport::TempDir m_dir;
    std::filesystem::path m_path;
    CCommFile m_image;
};

// With nothing between the two framing bytes, the table still has one line for each boot-area
// block 0x00 to 0xFF, all FF except block 0's first cell. The last block's line follows them.
TEST_F(HexLoadTest, BootAreaLinesAreAlwaysThere) {
    ASSERT_EQ(Load(File(Framed({}))), std::nullopt);
    ASSERT_EQ(m_image.m_nBlockCount, 256 + kLastBlockLine);
    EXPECT_EQ(m_image.m_pBlockTable[0], LineOf(0, {{0, "00"}}));
    for (int block = 1; block < 256; ++block)
        ASSERT_EQ(m_image.m_pBlockTable[block], LineOf(block)) << block;
    EXPECT_EQ(m_image.m_pBlockTable[256], LineOf(0x1FFF, {{0, "01"}}));
    EXPECT_EQ(LineOf(0xFF).size(), 54u);
    EXPECT_EQ(m_image.m_nFirstWriteBlock, 0);
    // After a load the cell array is null; only the table remains.
    EXPECT_EQ(m_image.m_pImageCells, nullptr);
}

// One layout case: the table's count, chosen lines by index, and the expected first write block.
struct SLayoutCase {
    const char* name;
    std::string text;
    int blockCount;
    std::map<int, std::string> lines; // table index -> line
    int firstWriteBlock;
};

TEST_F(HexLoadTest, BlockTableLayout) {
    // Tracing the first case: 16 bytes from 0x0FF8 cover 0x0FF8 to 0x1007. Offsets 8 to 15 of
    // block 0xFF take 00 to 07, and offsets 0 to 7 of block 0x100 take 08 to 0F. Block 0x100 lands
    // at index 256, after the 256 boot lines, so with the last block the count is 258.
    const std::vector<SLayoutCase> cases{
        {"record across blocks 0x00FF and 0x0100",
         File(Framed({Data(0x0FF8, Bytes(0, 16))})),
         257 + kLastBlockLine,
         {{255, LineOf(0xFF, {{8, "00"},
                              {9, "01"},
                              {10, "02"},
                              {11, "03"},
                              {12, "04"},
                              {13, "05"},
                              {14, "06"},
                              {15, "07"}})},
          {256,
           LineOf(0x100,
                  {{0, "08"}, {1, "09"}, {2, "0A"}, {3, "0B"}, {4, "0C"}, {5, "0D"}, {6, "0E"}, {7, "0F"}})}},
         0},
        {"type 02 segment 1000 moves data to 0x10000",
         File(Framed({Segment(0x1000), Data(0x0020, {0xAB})})),
         257 + kLastBlockLine,
         {{256, LineOf(0x1002, {{0, "AB"}})}},
         0},
        {"type 04 sets the upper address bits",
         File(Framed({Linear(0x0001), Data(0x0040, {0x5A})})),
         257 + kLastBlockLine,
         {{256, LineOf(0x1004, {{0, "5A"}})}},
         0},
        {"a single byte other than FF gives a full line",
         File(Framed({Data(0x1235, {0x00})})),
         257 + kLastBlockLine,
         {{256, LineOf(0x123, {{5, "00"}})}},
         0},
        {"blocks from 0x0100 on that hold only FF get no line",
         File(Framed({Data(0x1000, std::vector<unsigned>(16, 0xFF))})),
         256 + kLastBlockLine,
         {},
         0},
        {"block 0x0200 all FF keeps the first write block at 0",
         File(Framed({Data(0x1000, {1}), Data(0x2010, {2}), Data(0x3000, {3})})),
         259 + kLastBlockLine,
         {{257, LineOf(0x201, {{0, "02"}})}},
         0},
        {"block 0x0200 with data is the first write block",
         File(Framed({Data(0x1000, {1}), Data(0x1100, {1}), Data(0x2000, {2}), Data(0x3000, {3})})),
         260 + kLastBlockLine,
         {{258, LineOf(0x200, {{0, "02"}})}, {259, LineOf(0x300, {{0, "03"}})}},
         258},
        {"a last line without CR LF loses no data record",
         File({kBootByte, Data(0x1000, {0x11}), Data(0x2000, {0x22})}) + kEndOfFile,
         258,
         {{256, LineOf(0x100, {{0, "11"}})}, {257, LineOf(0x200, {{0, "22"}})}},
         257},
    };
    for (const SLayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // ASSERT stops at the first refused case, because a refused load leaves no table to index.
        ASSERT_EQ(Load(c.text), std::nullopt);
        EXPECT_EQ(m_image.m_nBlockCount, c.blockCount);
        for (const auto& [index, line] : c.lines)
            EXPECT_EQ(m_image.m_pBlockTable[index], line) << "line " << index;
        // In these cases the first write block is the table index of block 0x200 when that block
        // has a line. In the case with blocks 0x100 and 0x110 ahead of it, that index is 258. When
        // block 0x200 has no line, the value is 0.
        EXPECT_EQ(m_image.m_nFirstWriteBlock, c.firstWriteBlock);
    }
}

// The unsigned char cast keeps std::tolower defined for bytes above 0x7F.
std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST_F(HexLoadTest, LowerCaseDigitsAreUpperCasedInMemory) {
    const std::string upper =
        File(Framed({Data(0x1000, std::vector<unsigned>(16, 0xFF)), Data(0x1010, {0xAB})}));
    // The block written as sixteen "ff" cells still has no line, so the loader compares cells
    // after upper-casing.
    ASSERT_EQ(Load(Lower(upper)), std::nullopt);
    EXPECT_EQ(m_image.m_nBlockCount, 257 + kLastBlockLine); // the block written "ff" counts as all FF
    EXPECT_EQ(m_image.m_pBlockTable[256], LineOf(0x101, {{0, "AB"}}));
    // ReadFirmwareFile returns the text upper-cased, so the lowered file reads back equal to the
    // text before lowering.
    EXPECT_EQ(images::ReadFirmwareFile(m_path).text, upper);
}

// Pairs each ASCII char with a zero byte, putting the zero first for big-endian. With `mark` set,
// the text is prefixed with FE FF (big-endian) or FF FE (little-endian).
std::string Utf16(const std::string& ascii, bool bigEndian, bool mark) {
    std::string bytes = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (char c : ascii)
        bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
}

TEST_F(HexLoadTest, Utf16FilesLoad) {
    const std::string text = File(Framed({Data(0x1000, {0xAB, 0xCD})}));
    for (bool bigEndian : {false, true})
        for (bool mark : {true, false}) {
            SCOPED_TRACE(testing::Message() << "big endian " << bigEndian << ", mark " << mark);
            // Both byte orders, with and without a mark, must give the same block 0x100 line as
            // the 8-bit text.
            ASSERT_EQ(Load(Utf16(Lower(text), bigEndian, mark)), std::nullopt);
            EXPECT_EQ(m_image.m_pBlockTable[256], LineOf(0x100, {{0, "AB"}, {1, "CD"}}));
        }
}

// Runs `load` as a user who may read the file but not write it; nullopt when that cannot be arranged.
std::optional<bool> RunAsReader(const std::function<bool()>& load) {
    // A process that is not root is already held back by the 0444 mode, so it runs `load`
    // directly.
    if (::geteuid() != 0)
        return load();
    // Root ignores the mode bits, so `load` runs in a child that drops to uid and gid 65534. The
    // group is set first, because after setuid the child could no longer change it.
    const pid_t child = ::fork();
    if (child == 0) {
        const uid_t nobody = 65534;
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        ::_exit(load() ? 0 : 1);
    }
    int status = 0;
    // A failed fork, a failed wait, a signal, or exit status 2 (privileges not dropped) proves
    // nothing, so nullopt lets the caller skip. Otherwise exit status 0 means `load` returned
    // true.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 2)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

TEST_F(HexLoadTest, ReadOnlyFileLoadsAndStaysUnchanged) {
    // The file holds a UTF-8 byte order mark and lower-case digits. The text read must drop the
    // mark and be upper-cased, while the bytes on disk stay as written.
    const std::string lower = "\xEF\xBB\xBF:0210000001ab42\r\n" + kEndOfFile + "\r\n";
    const std::filesystem::path path = m_dir.Write(images::kFirmwareFileName, lower);
    ::chmod(m_dir.Path().c_str(), 0755);
    ::chmod(path.c_str(), 0444);
    // The folder is opened with 0755 so that the dropped user can reach the file. lineCount 3
    // includes the empty text after the last CR LF.
    const auto loaded = RunAsReader([&] {
        const images::SFirmwareText firmware = images::ReadFirmwareFile(path);
        return firmware.result && firmware.text == ":0210000001AB42\r\n" + kEndOfFile + "\r\n" &&
               firmware.lineCount == 3;
    });
    if (!loaded)
        GTEST_SKIP() << "cannot drop privileges to test a read-only file";
    EXPECT_TRUE(*loaded);
    EXPECT_EQ(testsupport::TempDir::Read(path), lower);
}

// Each failure comes back as a reason in `result`. An empty file still counts one line, matching
// CountTextLines("").
TEST_F(HexLoadTest, UnreadableFilesGiveAReason) {
    EXPECT_EQ(images::ReadFirmwareFile(m_dir.Path() / "missing.kvx").result.Reason(),
              "cannot open the file: No such file or directory");
    EXPECT_EQ(images::ReadFirmwareFile(m_dir.Path()).result.Reason(), "it is not a regular file");
    const images::SFirmwareText empty = images::ReadFirmwareFile(m_dir.Write("empty.kvx", ""));
    EXPECT_EQ(empty.result.Reason(), "the file is empty");
    EXPECT_EQ(empty.lineCount, 1);
}

TEST_F(HexLoadTest, FaultyFilesAreRejectedWithLineAndReason) {
    std::string badChecksum = Data(0x1000, {1, 2, 3});
    // The last digit becomes '1' if it was '0', and '0' otherwise, so the checksum is always
    // wrong.
    badChecksum.back() = badChecksum.back() == '0' ? '1' : '0';
    const std::string good = Data(0x1000, {1, 2, 3});
    // A 3-byte record has 1 + 2 + 4 + 2 + 6 + 2 = 17 characters, so dropping two leaves the 15
    // that the second case names. Replacing index 9 with 'G' hits column 10, the first data digit.
    // Segment 0x2000 and linear 0x0002 both put offset 0x1000 at 0x21000.
    const struct {
        std::string text;
        std::string fault;
    } cases[]{
        {File({good, badChecksum, kEndOfFile}), "line 2: record checksum"},
        {File({good.substr(0, good.size() - 2), kEndOfFile}),
         "line 1: record holds 15 characters, its byte count 03 calls for 17"},
        {File({";" + good.substr(1), kEndOfFile}), "line 1: record starts with ';'"},
        {File({good.substr(0, 9) + "G" + good.substr(10), kEndOfFile}),
         "line 1: 'G' at column 10 is not a hex digit"},
        {File({HexRecord(0x06, 0, {}), kEndOfFile}), "line 1: unknown record type 06"},
        {File({HexRecord(0x02, 0, {0x10}), kEndOfFile}),
         "line 1: a record of type 02 must hold 2 data bytes, this one holds 1"},
        {File({Segment(0x2000), good, kEndOfFile}),
         "line 2: data at 0x21000 to 0x21002 lies beyond the image"},
        {File({Linear(0x0002), good, kEndOfFile}),
         "line 2: data at 0x21000 to 0x21002 lies beyond the image"},
        {File({Segment(0x1000), Data(0xFFF8, Bytes(0, 16)), kEndOfFile}), "line 2: data runs past the end"},
        {File({good}), "no end-of-file record"},
        {File({good, kEndOfFile, good}), "line 3: text after the end-of-file record"},
        {good + "\n" + kEndOfFile + "\r\n", "line 2 ends with CR LF where line 1 ends with LF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto fault = Load(c.text);
        ASSERT_NE(fault, std::nullopt);
        // Faults are compared by prefix, so the loader may add text after the expected part.
        EXPECT_EQ(fault->substr(0, c.fault.size()), c.fault) << *fault;
    }
}

// The plain positional reading of a file that ends with CR LF: all lines but the last, fields by
// position, type 02 and 00 records only.
void ReadByPosition(std::string text, int lines, std::vector<std::string>& cells, int& recordAddress) {
    // The caller passes one less than CountTextLines. Because the text ends with CR LF, that count
    // includes an empty last line, so the loop covers every record except the end-of-file one.
    // `base` is the last segment × 16. Type 04 and 05 records are skipped, which matches the
    // loader only while the file's 04 record is zero.
    int base = 0;
    for (int i = 0; i < lines - 1; ++i) {
        const std::size_t end = text.find("\r\n");
        std::string line = text.substr(0, end);
        text.erase(0, end + 2);
        const int count = std::stoi(line.substr(1, 2), nullptr, 16);
        const std::string address = line.substr(3, 4);
        const std::string type = line.substr(7, 2);
        line.erase(0, 9);
        if (type == "02") {
            // recordAddress holds the last type 02 value or type 00 offset read; this is the value
            // m_nRecordAddress is compared with.
            recordAddress = std::stoi(line.substr(0, 4), nullptr, 16);
            base = recordAddress * 16;
        } else if (type == "00") {
            recordAddress = std::stoi(address, nullptr, 16);
            for (int j = 0; j < count; ++j)
                cells[base + recordAddress + j] = line.substr(2 * j, 2);
        }
    }
}

TEST_F(HexLoadTest, WellFormedFileLoadsCellForCellAsReadByPosition) {
    // A fixed seed makes the generated file the same on every run.
    std::mt19937 random(7);
    std::vector<std::string> lines{HexRecord(0x04, 0, {0, 0})};
    // Segments 0, 0x800, 0x1000 and 0x1800 give bases 0, 0x8000, 0x10000 and 0x18000. Offsets
    // below 0x8000, on 16-byte steps with at most 16 bytes each, end no later than 0x18000 +
    // 0x7FFF = 0x1FFFF. So no record crosses a block or leaves the image.
    for (unsigned segment = 0; segment < 0x2000; segment += 0x800) {
        lines.push_back(Segment(segment));
        for (unsigned address = 0; address < 0x8000; address += 16 * (1 + random() % 5)) {
            std::vector<unsigned> data(1 + random() % 16);
            for (unsigned& byte : data)
                byte = random() % 4 == 0 ? 0xFF : random() % 256;
            lines.push_back(Data(address, data));
        }
    }
    lines.push_back(HexRecord(0x05, 0, {0, 0, 0x12, 0x34}));
    lines.push_back(kEndOfFile);
    const std::string text = File(lines);

    // Cells the file never writes stay "FF" on both sides of the comparison.
    std::vector<std::string> cells(CCommFile::kImageSize, "FF");
    int recordAddress = 0;
    ReadByPosition(text, images::CountTextLines(text) - 1, cells, recordAddress);

    // ParseHexText is called directly here, after InitImage, so that its cells can be compared
    // with the positional reading.
    m_image.InitImage();
    ASSERT_EQ(Fault(m_image.ParseHexText(text, images::CountTextLines(text) - 1)), std::nullopt);
    EXPECT_EQ(m_image.m_nRecordAddress, recordAddress);
    for (int a = 0; a < CCommFile::kImageSize; ++a)
        ASSERT_EQ(std::string(m_image.m_pImageCells[a].data(), 2), cells[a]) << a;
}

// Bases and an address that add up past 32 bits. Added in 32 bits they wrap: far outside the
// image (the loader wrote there and the process died) or back into it, where the byte would have
// gone to the pager at the wrong address.
TEST_F(HexLoadTest, AddressesPast32BitsAreRefusedNotWrapped) {
    const struct {
        std::vector<std::string> lines;
        std::string fault;
    } cases[]{
        {{Linear(0xFFFF), Data(0xFFF0, Bytes(0, 16))},
         "line 3: data at 0xFFFFFFF0 to 0xFFFFFFFF lies beyond the image"},
        {{Linear(0xFFFF), Segment(0x1000), Data(0x0010, {0x12})},
         "line 4: data at 0x100000010 to 0x100000010 lies beyond the image"},
        {{Linear(0xFFFF), Segment(0x1000), Data(0x2000, {0x12})},
         "line 4: data at 0x100002000 to 0x100002000 lies beyond the image"},
        {{Segment(0xFFFF), Linear(0xFFFF), Data(0xFFFF, {0x12})},
         "line 4: data at 0x1000FFFEF to 0x1000FFFEF lies beyond the image"},
    };
    for (const auto& c : cases) {
        const std::string text = File(Framed(c.lines));
        SCOPED_TRACE(text);
        const auto fault = Load(text);
        ASSERT_NE(fault, std::nullopt);
        EXPECT_EQ(fault->substr(0, c.fault.size()), c.fault) << *fault;
        // A refused load leaves no block table behind.
        EXPECT_EQ(m_image.m_pBlockTable, nullptr);
    }
}

// The run erases the pager's application area and its boot area and writes them from the table:
// each must get data from the file, or the pager is left without firmware or unable to start.
TEST_F(HexLoadTest, ImagesThatLeaveAnAreaBlankAreRefused) {
    // Here the fault texts are compared whole, with a suffix that depends on the area.
    const std::string boot = "no byte other than FF in the boot area (0x00000 to 0x00FFF)";
    const std::string application = "no byte other than FF in the application area (0x02000 to 0x1FFFF)";
    const std::vector<unsigned> blank(16, 0xFF);
    const struct {
        const char* name;
        std::string text;
        std::string fault;
    } cases[]{
        {"the end-of-file record alone", File({kEndOfFile}), boot},
        {"a kit moved up by 64 KiB by an upper-word record in front",
         ":020000040001F9\r\n" + demokit::MakeFirmwareHex(4), boot},
        {"boot records that hold only FF", File({Data(0x0000, blank), Data(0x2000, {1}), kEndOfFile}), boot},
        {"no data after the boot area", File({kBootByte, kEndOfFile}), application},
        {"data only between the areas", File({kBootByte, Data(0x1000, {1}), Data(0x1FFF, {2}), kEndOfFile}),
         application},
        {"application records that hold only FF", File({kBootByte, Data(0x2000, blank), kEndOfFile}),
         application},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fault = Load(c.text);
        ASSERT_NE(fault, std::nullopt);
        EXPECT_EQ(*fault, boot == c.fault ? c.fault + ": the pager would be left without a boot image"
                                          : c.fault + ": the pager would be left without its firmware");
        EXPECT_EQ(m_image.m_pBlockTable, nullptr);
    }
    // Without the upper-word record the same kit loads, so only that record's shift causes the
    // boot fault.
    EXPECT_EQ(Load(demokit::MakeFirmwareHex(4)), std::nullopt) << "the same kit without the record";
}

TEST_F(HexLoadTest, OneByteAtEitherEndOfAnAreaIsEnough) {
    // 0x0FFF is the last boot-area byte and 0x2000 the first application byte. 0x0000 and 0x10000
    // + 0xFFFF = 0x1FFFF are the other two ends.
    EXPECT_EQ(Load(File({Data(0x0FFF, {1}), Data(0x2000, {2}), kEndOfFile})), std::nullopt);
    EXPECT_EQ(Load(File({Data(0x0000, {1}), Linear(0x0001), Data(0xFFFF, {2}), kEndOfFile})), std::nullopt);
}

// The kit's firmware file belongs to the kit: a load must leave its bytes and its modification
// time as they were, whatever it holds, whether the load succeeds, and however the file is
// reached.
TEST(KitFileTest, LoadingLeavesTheFileAsItWas) {
    // Lower-case text makes the loader's upper-cased text differ from the file, so any write-back
    // would show in the byte comparison.
    const std::string usable = Lower(File(Framed({Data(0x1000, {0xAB})})));
    std::string lf = usable;
    std::erase(lf, '\r');
    const struct {
        const char* name;
        std::string bytes;
        bool usable;
    } contents[]{
        {"lower case", usable, true},
        {"lower case, LF line ends", lf, true},
        {"lower case UTF-16", Utf16(usable, false, true), true},
        {"lower case, refused", Lower(File({Data(0x1000, {0xAB})})), false},
    };
    enum class Reached { Directly, ThroughALinkInSamples, ReadOnly };
    // A fixed modification time, set before the load; any write would replace it.
    const timespec kOld{1000000000, 0};
    for (const auto& content : contents)
        for (Reached reached : {Reached::Directly, Reached::ThroughALinkInSamples, Reached::ReadOnly}) {
            SCOPED_TRACE(testing::Message() << content.name << ", reached " << static_cast<int>(reached));
            testsupport::TempDir dir;
            // The loader is always given Samples/<firmware file name>. In the link case that name
            // is a symlink to a file elsewhere, and the checks read and stat the real file.
            const std::filesystem::path path = dir.Path() / "Samples" / images::kFirmwareFileName;
            const std::filesystem::path file = dir.Write(
                reached == Reached::ThroughALinkInSamples ? "elsewhere/kit.kvx" : "Samples/dorvel.kvx",
                content.bytes);
            if (reached == Reached::ThroughALinkInSamples) {
                std::filesystem::create_directories(path.parent_path());
                std::filesystem::create_symlink(file, path);
            }
            ASSERT_EQ(::chmod(file.c_str(), reached == Reached::ReadOnly ? 0444 : 0644), 0);
            const timespec times[2]{kOld, kOld};
            // Flag 0 follows links, but `file` is already the real file.
            ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

            CCommFile image;
            EXPECT_EQ(images::LoadFirmwareFile(path, image).Ok(), content.usable);

            EXPECT_EQ(testsupport::TempDir::Read(file), content.bytes);
            struct stat after {};
            ASSERT_EQ(::stat(file.c_str(), &after), 0);
            EXPECT_EQ(after.st_mtim.tv_sec, kOld.tv_sec);
            EXPECT_EQ(after.st_mtim.tv_nsec, kOld.tv_nsec);
        }
}

// The defaulted == compares the lines and the first write block. A default of -1 never equals a
// loaded table's value.
struct STable {
    std::vector<std::string> lines;
    int firstWriteBlock = -1;
    bool operator==(const STable&) const = default;
};

STable TableOf(const CCommFile& image) {
    // Copies m_nBlockCount lines from the start of the table.
    return {{image.m_pBlockTable.get(), image.m_pBlockTable.get() + image.m_nBlockCount},
            image.m_nFirstWriteBlock};
}

// A kit whose line ends were converted to LF is the same image: every line the run sends must be
// the same as for the CR LF file.
TEST_F(HexLoadTest, LfLineEndsGiveTheSameBlockTableAsCrLf) {
    // The CR LF load gives the reference table. More than 4000 lines means the kit spans many
    // blocks.
    const std::string crLf = demokit::MakeFirmwareHex(4000); // past 64 KiB: segment records too
    ASSERT_EQ(Load(crLf), std::nullopt);
    const STable expected = TableOf(m_image);
    ASSERT_GT(expected.lines.size(), 4000u);

    std::string lf = crLf;
    std::erase(lf, '\r');
    const struct {
        const char* name;
        std::string text;
    } forms[]{
        {"LF", lf},
        {"LF, the last line without one", lf.substr(0, lf.size() - 1)},
        {"LF, UTF-16", Utf16(lf, false, true)},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        ASSERT_EQ(Load(form.text), std::nullopt);
        EXPECT_TRUE(TableOf(m_image) == expected);
    }
}

TEST_F(HexLoadTest, CrAloneOrMixedLineEndsAreRefusedNamingTheLineEnd) {
    const std::vector<std::string> lines = Framed({Data(0x2000, {1})});
    // Six lines: the boot byte, the byte at 0x2000, the three lines of ApplicationByte, and the
    // end-of-file record. So each `ends` list needs six entries.
    ASSERT_EQ(lines.size(), 6u);
    auto join = [&](const std::vector<std::string>& ends) {
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i)
            text += lines[i] + ends[i];
        return text;
    };
    const struct {
        const char* name;
        std::string text;
        std::string fault;
    } cases[]{
        {"CR alone", join({"\r", "\r", "\r", "\r", "\r", "\r"}),
         "line 1 ends with CR alone; a firmware file's lines end with CR LF or LF"},
        {"CR LF, then LF", join({"\r\n", "\n", "\r\n", "\r\n", "\r\n", "\r\n"}),
         "line 2 ends with LF where line 1 ends with CR LF: the file mixes line ends"},
        {"LF, then CR alone", join({"\n", "\n", "\r", "\n", "\n", "\n"}),
         "line 3 ends with CR alone where line 1 ends with LF: the file mixes line ends"},
        {"CR LF, the last line with CR alone", join({"\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r"}),
         "line 6 ends with CR alone where line 1 ends with CR LF: the file mixes line ends"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.text), c.fault);
    }
}

// Only CR LF splits lines. "a\nb\rc\r\n\r\n" splits into "a\nb\rc", an empty line and the empty
// rest, which makes 3. Text with no CR LF is one line, even when it is empty.
TEST(TextLinesTest, CountsCrLfSeparatedLines) {
    EXPECT_EQ(images::CountTextLines(""), 1);
    EXPECT_EQ(images::CountTextLines(kEndOfFile), 1);
    EXPECT_EQ(images::CountTextLines(kEndOfFile + "\r\n"), 2);
    EXPECT_EQ(images::CountTextLines("a\nb\rc\r\n\r\n"), 3);
}

} // namespace
