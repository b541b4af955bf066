#include "images/CommFile.h"
#include "images/FirmwareFile.h"
#include "tests/images/TempDir.h"

#include "tools/demo-kit/DemoKit.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kEndOfFile = ":00000001FF";

using demokit::HexRecord;

std::string Data(unsigned address, const std::vector<unsigned>& data) {
    return HexRecord(0x00, address, data);
}
std::string Segment(unsigned segment) {
    return HexRecord(0x02, 0, {segment >> 8, segment & 0xFF});
}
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

std::vector<unsigned> Bytes(unsigned first, unsigned count) {
    std::vector<unsigned> bytes;
    for (unsigned i = 0; i < count; ++i)
        bytes.push_back(first + i);
    return bytes;
}

// The table line of a block whose cells are "FF" except those given (offset -> two digits).
std::string LineOf(int block, const std::map<int, std::string>& cells = {}) {
    char head[8];
    std::snprintf(head, sizeof head, "%02X %02X ", block >> 8, block & 0xFF);
    std::string line = head;
    for (int i = 0; i < 16; ++i) {
        const auto cell = cells.find(i);
        line += (cell == cells.end() ? "FF" : cell->second) + " ";
    }
    return line;
}

class HexLoadTest : public testing::Test {
protected:
    // Loads `bytes` as the firmware file the way the dialog does; returns the fault, if any.
    std::optional<std::string> Load(const std::string& bytes) {
        m_path = m_dir.Write(images::kFirmwareFileName, bytes);
        const images::SFirmwareText firmware = images::ReadFirmwareFile(m_path);
        if (firmware.error)
            return firmware.error;
        m_image.InitImage();
        if (auto fault = m_image.ParseHexText(firmware.text, firmware.lineCount - 1))
            return fault;
        m_image.BuildBlockTable();
        return std::nullopt;
    }

    TempDir m_dir;
    std::filesystem::path m_path;
    CCommFile m_image;
};

TEST_F(HexLoadTest, EndOfFileRecordAloneGivesTheBootBlocksAllFF) {
    ASSERT_EQ(Load(File({kEndOfFile})), std::nullopt);
    ASSERT_EQ(m_image.m_nBlockCount, 256);
    for (int block = 0; block < 256; ++block)
        ASSERT_EQ(m_image.m_pBlockTable[block], LineOf(block)) << block;
    EXPECT_EQ(LineOf(0xFF).size(), 54u);
    EXPECT_EQ(g_nFirstWriteBlock, 0);
    EXPECT_EQ(m_image.m_pImageCells, nullptr);
}

struct SLayoutCase {
    const char* name;
    std::string text;
    int blockCount;
    std::map<int, std::string> lines; // table index -> line
    int firstWriteBlock;
};

TEST_F(HexLoadTest, BlockTableLayout) {
    const std::vector<SLayoutCase> cases{
        {"record across blocks 0x00FF and 0x0100",
         File({Data(0x0FF8, Bytes(0, 16)), kEndOfFile}),
         257,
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
         File({Segment(0x1000), Data(0x0020, {0xAB}), kEndOfFile}),
         257,
         {{256, LineOf(0x1002, {{0, "AB"}})}},
         0},
        {"type 04 sets the upper address bits",
         File({Linear(0x0001), Data(0x0040, {0x5A}), kEndOfFile}),
         257,
         {{256, LineOf(0x1004, {{0, "5A"}})}},
         0},
        {"a single byte other than FF gives a full line",
         File({Data(0x1235, {0x00}), kEndOfFile}),
         257,
         {{256, LineOf(0x123, {{5, "00"}})}},
         0},
        {"blocks from 0x0100 on that hold only FF get no line",
         File({Data(0x1000, std::vector<unsigned>(16, 0xFF)), kEndOfFile}),
         256,
         {},
         0},
        {"block 0x0200 all FF keeps the first write block at 0",
         File({Data(0x1000, {1}), Data(0x2010, {2}), Data(0x3000, {3}), kEndOfFile}),
         259,
         {{257, LineOf(0x201, {{0, "02"}})}},
         0},
        {"block 0x0200 with data is the first write block",
         File({Data(0x1000, {1}), Data(0x1100, {1}), Data(0x2000, {2}), Data(0x3000, {3}), kEndOfFile}),
         260,
         {{258, LineOf(0x200, {{0, "02"}})}, {259, LineOf(0x300, {{0, "03"}})}},
         258},
        {"a last line without CR LF loses no data record",
         Data(0x1000, {0x11}) + "\r\n" + kEndOfFile,
         257,
         {{256, LineOf(0x100, {{0, "11"}})}},
         0},
    };
    for (const SLayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Load(c.text), std::nullopt);
        EXPECT_EQ(m_image.m_nBlockCount, c.blockCount);
        for (const auto& [index, line] : c.lines)
            EXPECT_EQ(m_image.m_pBlockTable[index], line) << "line " << index;
        EXPECT_EQ(g_nFirstWriteBlock, c.firstWriteBlock);
    }
}

TEST_F(HexLoadTest, LowerCaseDigitsAreUpperCasedOnDisk) {
    const std::string upper =
        File({Data(0x1000, std::vector<unsigned>(16, 0xFF)), Data(0x1010, {0xAB}), kEndOfFile});
    std::string lower = upper;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_EQ(Load(lower), std::nullopt);
    EXPECT_EQ(TempDir::Read(m_path), upper);
    EXPECT_EQ(m_image.m_nBlockCount, 257); // the block written "ff" counts as all FF
    EXPECT_EQ(m_image.m_pBlockTable[256], LineOf(0x101, {{0, "AB"}}));
}

TEST_F(HexLoadTest, Utf16FilesLoadAndStayUtf16) {
    const std::string text = File({Data(0x1000, {0xAB, 0xCD}), kEndOfFile});
    auto utf16 = [](const std::string& ascii, bool bigEndian, bool mark) {
        std::string bytes = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
        for (char c : ascii)
            bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        return bytes;
    };
    std::string lowerText = text;
    for (char& c : lowerText)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (bool bigEndian : {false, true})
        for (bool mark : {true, false}) {
            SCOPED_TRACE(testing::Message() << "big endian " << bigEndian << ", mark " << mark);
            ASSERT_EQ(Load(utf16(lowerText, bigEndian, mark)), std::nullopt);
            EXPECT_EQ(m_image.m_pBlockTable[256], LineOf(0x100, {{0, "AB"}, {1, "CD"}}));
            EXPECT_EQ(TempDir::Read(m_path), utf16(text, bigEndian, mark));
        }
}

// Runs `load` as a user who may read the file but not write it; nullopt when that cannot be arranged.
std::optional<bool> RunAsReader(const std::function<bool()>& load) {
    if (::geteuid() != 0)
        return load();
    const pid_t child = ::fork();
    if (child == 0) {
        const uid_t nobody = 65534;
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        ::_exit(load() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 2)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

TEST_F(HexLoadTest, ReadOnlyFileLoadsAndStaysUnchanged) {
    const std::string lower = "\xEF\xBB\xBF:0210000001ab42\r\n" + kEndOfFile + "\r\n";
    const std::filesystem::path path = m_dir.Write(images::kFirmwareFileName, lower);
    ::chmod(m_dir.Path().c_str(), 0755);
    ::chmod(path.c_str(), 0444);
    const auto loaded = RunAsReader([&] {
        const images::SFirmwareText firmware = images::ReadFirmwareFile(path);
        return !firmware.error && firmware.text == ":0210000001AB42\r\n" + kEndOfFile + "\r\n" &&
               firmware.lineCount == 3;
    });
    if (!loaded)
        GTEST_SKIP() << "cannot drop privileges to test a read-only file";
    EXPECT_TRUE(*loaded);
    EXPECT_EQ(TempDir::Read(path), lower);
}

TEST_F(HexLoadTest, UnreadableFilesGiveAReason) {
    EXPECT_NE(images::ReadFirmwareFile(m_dir.Path() / "missing.kvx").error, std::nullopt);
    EXPECT_NE(images::ReadFirmwareFile(m_dir.Path()).error, std::nullopt);
    const images::SFirmwareText empty = images::ReadFirmwareFile(m_dir.Write("empty.kvx", ""));
    EXPECT_EQ(empty.error, "the file is empty");
    EXPECT_EQ(empty.lineCount, 1);
}

TEST_F(HexLoadTest, FaultyFilesAreRejectedWithLineAndReason) {
    std::string badChecksum = Data(0x1000, {1, 2, 3});
    badChecksum.back() = badChecksum.back() == '0' ? '1' : '0';
    const std::string good = Data(0x1000, {1, 2, 3});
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
        {good + "\n" + kEndOfFile + "\r\n", "line 1: line break other than CR LF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto fault = Load(c.text);
        ASSERT_NE(fault, std::nullopt);
        EXPECT_EQ(fault->substr(0, c.fault.size()), c.fault) << *fault;
    }
}

// The plain positional reading of a file that ends with CR LF: all lines but the last, fields by
// position, type 02 and 00 records only.
void ReadByPosition(std::string text, int lines, std::vector<std::string>& cells, int& recordAddress) {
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
    std::mt19937 random(7);
    std::vector<std::string> lines{HexRecord(0x04, 0, {0, 0})};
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

    std::vector<std::string> cells(CCommFile::kImageSize, "FF");
    int recordAddress = 0;
    ReadByPosition(text, images::CountTextLines(text) - 1, cells, recordAddress);

    m_image.InitImage();
    ASSERT_EQ(m_image.ParseHexText(text, images::CountTextLines(text) - 1), std::nullopt);
    EXPECT_EQ(m_image.m_nRecordAddress, recordAddress);
    for (int a = 0; a < CCommFile::kImageSize; ++a)
        ASSERT_EQ(std::string(m_image.m_pImageCells[a].data(), 2), cells[a]) << a;
}

TEST(TextLinesTest, CountsCrLfSeparatedLines) {
    EXPECT_EQ(images::CountTextLines(""), 1);
    EXPECT_EQ(images::CountTextLines(kEndOfFile), 1);
    EXPECT_EQ(images::CountTextLines(kEndOfFile + "\r\n"), 2);
    EXPECT_EQ(images::CountTextLines("a\nb\rc\r\n\r\n"), 3);
}

} // namespace
