/*
 * Tests the conversion between code page 1251 bytes and UTF-8 in both directions, using the C
 * library's iconv as an independent reference for single bytes. A round trip over all 256 byte
 * values checks that no byte is lost. A parameterized table checks that text with no byte in the
 * code page, or malformed UTF-8, is refused and leaves the output string untouched.
 */
#include "base/Cp1251.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

namespace {

// The C library's own converter, an independent account of the code page.
std::string IconvCp1251ToUtf8(unsigned char byte) {
    // A new converter is opened and closed for each byte, so no conversion state carries from one
    // call to the next. A failed open shows as -1 cast to iconv_t.
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "the C library has no CP1251 converter";
        return {};
    }
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // iconv returns -1 when it cannot convert the byte. The sentinel text then makes the
    // comparison fail visibly rather than match an empty result.
    if (rc == static_cast<size_t>(-1))
        return "<refused>";
    return std::string(out, outPtr);
}

TEST(Cp1251, EveryAssignedByteAgreesWithTheCLibrary) {
    for (int byte = 0; byte < 256; ++byte) {
        // Byte 0x98 is left out of the comparison with the C library; the next test fixes its
        // mapping to U+0098 in both directions.
        if (byte == 0x98)
            continue;
        const std::string one(1, static_cast<char>(byte));
        EXPECT_EQ(Cp1251ToUtf8(one), IconvCp1251ToUtf8(static_cast<unsigned char>(byte)))
            << "byte 0x" << std::hex << byte;
    }
}

TEST(Cp1251, UnassignedByteStandsForU0098BothWays) {
    EXPECT_EQ(Cp1251ToUtf8("\x98"), "\xC2\x98");
    std::string back;
    ASSERT_TRUE(Utf8ToCp1251("\xC2\x98", back));
    EXPECT_EQ(back, "\x98");
}

TEST(Cp1251, AllBytesSurviveTheTripThroughUnicode) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all += static_cast<char>(byte);
    std::string back;
    ASSERT_TRUE(Utf8ToCp1251(Cp1251ToUtf8(all), back));
    EXPECT_EQ(back, all);
}

TEST(Cp1251, TaxGroupLettersBothWays) {
    const std::string bytes = "\xC0\xC3\xC4\x80\xC5\xC6\xC8\xA3\xCA";
    const std::string letters = "АГДЂЕЖИЈК";
    EXPECT_EQ(Cp1251ToUtf8(bytes), letters);
    std::string back;
    ASSERT_TRUE(Utf8ToCp1251(letters, back));
    EXPECT_EQ(back, bytes);
}

TEST(Cp1251, MixedTextAndEmbeddedNul) {
    std::string back;
    using namespace std::string_literals;
    // The s suffix is needed for the embedded NUL, since a plain C string would end there and drop
    // the rest of the text.
    ASSERT_TRUE(Utf8ToCp1251("AG\0 №€—ё"s, back));
    EXPECT_EQ(back, "AG\0 \xB9\x88\x97\xB8"s);
}

struct Refused {
    const char* name;
    std::string utf8;
};

void PrintTo(const Refused& row, std::ostream* out) {
    *out << row.name;
}

class Cp1251Refusal : public ::testing::TestWithParam<Refused> {};

TEST_P(Cp1251Refusal, LeavesTheOutputAlone) {
    std::string out = "kept";
    EXPECT_FALSE(Utf8ToCp1251(GetParam().utf8, out));
    EXPECT_EQ(out, "kept");
}

INSTANTIATE_TEST_SUITE_P(
    NoByteOrMalformed, Cp1251Refusal,
    ::testing::Values(Refused{"LatinSCaron", "Upi\xC5\xA1i"}, Refused{"Greek", "\xCE\xA9"},
                      Refused{"LatinAUmlaut", "\xC3\xA4"}, Refused{"Emoji", "\xF0\x9F\x98\x80"},
                      Refused{"Replacement", "\xEF\xBF\xBD"}, Refused{"Truncated", "A\xD0"},
                      Refused{"LoneContinuation", "\x80"}, Refused{"OverlongNul", std::string("\xC0\x80", 2)},
                      Refused{"OverlongA", "\xE0\x81\x81"}, Refused{"Surrogate", "\xED\xA0\x80"},
                      Refused{"BeyondUnicode", "\xF4\x90\x80\x80"}, Refused{"InvalidLead", "\xFF"}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

} // namespace
