// Decoding of the URL-encoded track texts, in the standard library's default locale.

#include <string>

#include <gtest/gtest.h>

#include "frontend/urldecode.h"
#include "tests/frontend/option_harness.h"

namespace {

struct DecodeCase {
    const char *in;
    const wchar_t *out;
    const char *message;   // the stop message, or null
};

TEST(UrlDecode, EscapesPlainBytesAndStops)
{
    const DecodeCase cases[] = {
        {"%25THIS%20IS%20A%20TEST%3F", L"%THIS IS A TEST?", nullptr},
        {"AB%4", L"AB%4", nullptr},            // a percent sign and one digit stay plain
        {"A%", L"A%", nullptr},
        {"%zz", L"%zz", nullptr},              // not hexadecimal: three characters
        {"%4G1", L"%4G1", nullptr},
        {"%u0041", L"A", nullptr},             // the zero first byte is skipped
        {"%U0041b", L"Ab", nullptr},
        {"%u004", L"%u004", nullptr},          // too few digits: plain characters
        {"%u4142X", L"ABX", nullptr},          // two bytes, two characters, none lost
        {";12%3D34?", L";12=34?", nullptr},
        {"AB%00CD", L"AB", "DEBUG: mbtowc failed with hex character '%00'"},
        {"X%E9Y%ff", L"X\xE9Y\xFF", nullptr}, // the byte itself, whatever the locale
        {"Q%u0000R", L"Q", "DEBUG: mbstowcs failed"},
        {"AB\xC3Z", L"AB", "DEBUG: mbtowc(2) failed with character '\xC3'"},
        {"", L"", nullptr},
    };
    for (const DecodeCase &c : cases) {
        SCOPED_TRACE(c.in);
        MessageCapture messages;
        std::wstring got = convert_url_encoded_string(c.in);
        EXPECT_EQ(got, std::wstring(c.out));
        if (c.message)
            EXPECT_TRUE(messages.hasLine(c.message)) << messages.text();
        else
            EXPECT_EQ(messages.text(), "");
    }
    EXPECT_EQ(std::wstring(convert_url_encoded_string("%25THIS%20IS%20A%20TEST%3F")).size(), 16u);
}

TEST(UrlDecode, TextsThatGiveNoCharacterAreNamedWithTheirPosition)
{
    const struct {
        const char *in;
        const wchar_t *before; // what decodes ahead of the fault
        const char *why;       // "" when the whole text decodes
    } cases[] = {
        {"%25AB%E9C%3F", L"%AB\xE9" L"C?", ""},
        {"AB%00CD", L"AB", "%00 at position 3 is a zero byte, which no track text can hold"},
        {"Q%u0000R", L"Q", "%u0000 at position 2 stands for no character"},
        {"Q%u00E9", L"Q", "%u00E9 at position 2 stands for no character"},
        {"AB\xC3\xA9", L"AB", "the byte 0xC3 at position 3 is no character (write such a byte as %C3)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        MessageCapture messages;
        std::wstring out = L"stale";
        EXPECT_EQ(kavriUrlDecode(c.in, &out), c.why);
        EXPECT_EQ(out, c.before);
        EXPECT_EQ(messages.text(), "");
    }
}

TEST(UrlDecode, EachCallStartsFromAnEmptyBuffer)
{
    MessageCapture messages;
    convert_url_encoded_string("LONGER TEXT");
    EXPECT_EQ(std::wstring(convert_url_encoded_string("AB%00")), L"AB");
}

TEST(UrlDecode, TheLongestTrackTextFits)
{
    std::string in;
    for (int i = 0; i < 341; i++)
        in += "%41";
    std::wstring got = convert_url_encoded_string(in.c_str());
    EXPECT_EQ(got, std::wstring(341, L'A'));
}

} // namespace
