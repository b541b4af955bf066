/*
 * Tests building a codeplug image from a default codeplug file named after the pager's model code,
 * merged with bytes from the pager's own image. A file counts only with the exact size and a
 * header matching with case; otherwise the codeplug is left untouched. Model codes are checked
 * before any file is looked up. The fixture writes an address pattern and the model code into the
 * pager, and fills the codeplug with 0xEE so untouched bytes stand out.
 */
#include "images/DefaultCodeplug.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using images::CodeplugFileResult;

constexpr char kModel[] = "VP100US1";

// A well-formed default codeplug file whose byte at address a is FileByte(a).
std::uint8_t FileByte(std::size_t a) {
    // The result wraps modulo 256; for example, a = 40 gives 283, stored as 27.
    return static_cast<std::uint8_t>(a * 7 + 3);
}

std::string CodeplugFile() {
    std::string file(images::kCodeplugFileHeader);
    // The byte index starts at 0 after the header, so data byte a of the file is `FileByte(a)`.
    for (std::size_t a = 0; file.size() < images::kCodeplugFileSize; ++a)
        file += static_cast<char>(FileByte(a));
    return file;
}

bool CarriedOver(std::size_t a) {
    // Addresses from 0x3C00 up map down by 0x3B00. For example, 0x3C15 maps to 0x0115, inside the
    // first range, so it comes from pager byte 0x0115.
    const std::size_t first = a >= 0x3C00 ? a - 0x3B00 : a;
    return (first >= 0x0110 && first <= 0x0119) || (first >= 0x013F && first <= 0x0149);
}

class DefaultCodeplugTest : public testing::Test {
protected:
    DefaultCodeplugTest() {
        for (std::size_t a = 0; a < m_pager.size(); ++a)
            m_pager[a] = static_cast<std::uint8_t>(0xA5 ^ a);
        std::copy_n(kModel, 8, m_pager.begin() + images::kModelCodeAddress);
        // 0xEE marks every byte the load did not write.
        m_codeplug.fill(0xEE);
    }

    CodeplugFileResult Load(const std::string& modelCode) {
        return images::LoadDefaultCodeplugFile(m_dir.Path(), modelCode, m_pager, m_codeplug);
    }

    testsupport::TempDir m_dir;
    std::array<std::uint8_t, images::kCodeplugSize> m_pager{};
    std::array<std::uint8_t, images::kCodeplugSize> m_codeplug{};
};

TEST_F(DefaultCodeplugTest, BuildsTheCodeplugFromFileAndPager) {
    m_dir.Write(std::string(kModel) + ".ppg", CodeplugFile());
    ASSERT_EQ(images::ModelCodeOf(m_pager), kModel);
    ASSERT_EQ(Load(images::ModelCodeOf(m_pager)), CodeplugFileResult::Ok);

    unsigned sum = 0;
    // The byte at 0x015F, and its copy at 0x3C5F, must be the sum of 0x0100 through 0x015E modulo
    // 256.
    for (std::size_t a = 0x0100; a <= 0x015E; ++a)
        sum += m_codeplug[a];
    EXPECT_EQ(m_codeplug[0x015F], sum % 256);
    EXPECT_EQ(m_codeplug[0x3C5F], sum % 256);
    for (std::size_t a = 0; a < images::kCodeplugSize; ++a) {
        SCOPED_TRACE(a);
        if (a == 0x015F || a == 0x3C5F)
            continue;
        // Every address from 0x3FD0 upward must still hold the 0xEE fill.
        if (a >= 0x3FD0)
            ASSERT_EQ(m_codeplug[a], 0xEE); // the file gives nothing there
        else if (CarriedOver(a))
            ASSERT_EQ(m_codeplug[a], m_pager[a >= 0x3C00 ? a - 0x3B00 : a]);
        else // the model code bytes included
            ASSERT_EQ(m_codeplug[a], FileByte(a));
    }
}

TEST_F(DefaultCodeplugTest, FilesThatAreNotDefaultCodeplugsAreRefused) {
    std::string otherHeader = CodeplugFile();
    // Index 5 changes the case of one header letter, to show the header is matched with case.
    otherHeader[5] = 'v'; // "voice" for "Voice"
    const struct {
        const char* name;
        std::optional<std::string> content; // no file when empty
        CodeplugFileResult result;
    } cases[]{
        {"one byte short", CodeplugFile().substr(0, images::kCodeplugFileSize - 1),
         CodeplugFileResult::FileError2},
        {"one byte over", CodeplugFile() + '\0', CodeplugFileResult::FileError2},
        {"header differs in case", otherHeader, CodeplugFileResult::FileError2},
        {"no file", std::nullopt, CodeplugFileResult::FileError1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's file, so the "no file" case really finds none.
        std::filesystem::remove(m_dir.Path() / (std::string(kModel) + ".ppg"));
        if (c.content)
            m_dir.Write(std::string(kModel) + ".ppg", *c.content);
        EXPECT_EQ(Load(kModel), c.result);
        // A refused file leaves even the bytes a successful load would overwrite.
        EXPECT_EQ(m_codeplug[0x0200], 0xEE); // left alone
    }
}

TEST_F(DefaultCodeplugTest, ModelCodesThatAreNoPlainNameNeverReachTheFiles) {
    // Each code has a valid file where it would lead, so only the check can refuse it.
    for (const std::string& code :
         {std::string("VP1\x01US1", 8), std::string("VP1\xFFUS1", 8), std::string("AB/CDEFG"),
          std::string("AB\\CDEFG"), std::string("VP..0US1"), std::string("VP100US"),
          std::string("VP100US1X")}) {
        SCOPED_TRACE(code);
        m_dir.Write(code + ".ppg", CodeplugFile());
        EXPECT_EQ(Load(code), CodeplugFileResult::FileError1);
    }
    // Each failure result maps to its own fixed message text.
    EXPECT_EQ(images::CodeplugFileMessage(CodeplugFileResult::FileError1), images::kFileError1Text);
    EXPECT_EQ(images::CodeplugFileMessage(CodeplugFileResult::FileError2), images::kFileError2Text);
}

} // namespace

namespace {

// The check the command line makes of every .ppg in the Samples folder: the run's verdict, by the
// file's own name, and the file left as it was.
TEST(CheckDefaultCodeplugFileTest, GivesTheVerdictARunWouldMeet) {
    const std::string good = CodeplugFile();
    const struct {
        const char* name;
        std::string bytes;
        CodeplugFileResult result;
    } cases[]{
        {"VP100US1.ppg", good, CodeplugFileResult::Ok},
        {"VP100US1.ppg", good.substr(0, good.size() - 1), CodeplugFileResult::FileError2},
        {"VP100US1.ppg", good + '\0', CodeplugFileResult::FileError2},
        {"VP100US1.ppg", "2013" + good.substr(4), CodeplugFileResult::FileError2},
        {"VP100.ppg", good, CodeplugFileResult::FileError1},
        {"VP100US1.bak", good, CodeplugFileResult::FileError1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory per case, since several cases share a file name.
        testsupport::TempDir dir;
        const std::filesystem::path file = dir.Write(c.name, c.bytes);
        EXPECT_EQ(images::CheckDefaultCodeplugFile(file), c.result);
        // The check must leave the file's bytes exactly as written.
        EXPECT_EQ(testsupport::TempDir::Read(file), c.bytes);
    }
}

} // namespace
