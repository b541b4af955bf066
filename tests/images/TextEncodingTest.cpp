#include "platform/TextEncoding.h"
#include "images/SamplesDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using platform::TextForm;

std::span<const unsigned char> AsBytes(const std::string& s) {
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

TEST(TextEncodingTest, TellsUtf16FromBytes) {
    using namespace std::string_literals;
    const struct {
        std::string bytes;
        TextForm form;
    } cases[]{
        {"\xFF\xFE:\0"s, TextForm::Utf16LE},
        {"\xFE\xFF\0:"s, TextForm::Utf16BE},
        {":\0001\0000\0"s, TextForm::Utf16LE},
        {"\0:\0001\0000"s, TextForm::Utf16BE},
        {":\0001\0000\0\0\0\xAB\xCD"s, TextForm::Utf16LE}, // only the text up to a zero unit counts
        {":10002000"s, TextForm::Bytes},                   // letters pairing up are still 8-bit
        {":\0001\0000"s, TextForm::Bytes},                 // odd length
        {"ab\0\0\0\0"s, TextForm::Bytes},
        {"\0\0:\0"s, TextForm::Bytes},
        {""s, TextForm::Bytes},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::DetectTextForm(AsBytes(c.bytes)), c.form) << testing::PrintToString(c.bytes);
}

TEST(TextEncodingTest, UpperCasesLettersOnly) {
    std::string bytes = "az:09{}\xE9\xFF";
    platform::UpperCase8({reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()});
    EXPECT_EQ(bytes, "AZ:09{}\xE9\xFF"); // bytes from 0x80 on may be parts of UTF-8 sequences

    // a, e acute, division sign, y diaeresis, Greek alpha; low byte first, then high byte first
    std::string le("a\0\xE9\0\xF7\0\xFF\0\xB1\x03", 10);
    platform::UpperCase16({reinterpret_cast<unsigned char*>(le.data()), le.size()}, TextForm::Utf16LE);
    EXPECT_EQ(le, std::string("A\0\xC9\0\xF7\0\x78\x01\xB1\x03", 10));
    std::string be("\0a\0\xE9", 4);
    platform::UpperCase16({reinterpret_cast<unsigned char*>(be.data()), be.size()}, TextForm::Utf16BE);
    EXPECT_EQ(be, std::string("\0A\0\xC9", 4));
}

TEST(SamplesDirTest, BesideTheProgramUnlessTheEnvironmentSaysOtherwise) {
    EXPECT_EQ(images::SamplesDirBeside("/opt/kit/bin"), "/opt/kit/share/corvane-upgrade/Samples");
    ::setenv(images::kSamplesDirVariable, "/elsewhere/Samples", 1);
    EXPECT_EQ(images::SamplesDir(), "/elsewhere/Samples");
    ::setenv(images::kSamplesDirVariable, "", 1);
    EXPECT_EQ(images::SamplesDir().filename(), "Samples");
    ::unsetenv(images::kSamplesDirVariable);
}

} // namespace
