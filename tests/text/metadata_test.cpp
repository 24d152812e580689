// Job metadata: capture after ~d, growth of the buffer, and the comment command.

#include <gtest/gtest.h>

#include <string>

#include "rip/text/metadata.h"
#include "rip/text/tilde_text.h"
#include "tests/mag/mag_fixture.h"
#include "tests/text/text_fixture.h"

namespace {

using namespace magtest;

// Fills a device's metadata buffer, through escape text or one character at a time, then sends it
// and compares the exact bytes the printer stream received. The text is held as 4-byte characters
// with a closing NUL, and the command carries its byte length as four decimal digits, which sets
// the limits tested here. Allocation failures are switched on around a single call and off again,
// so that later steps can show the buffer still works.
LONG Draw(MagDevice &d, const std::wstring &text)
{
    STROBJ so = TextObject(text);
    return OemTildeDoTextOut(d.pdev, &so, nullptr);
}

std::wstring Metadata(const MagDevice &d) { return reinterpret_cast<const WCHAR *>(d.pdev->metaDataBufs.pBuffers); }

TEST(MetaData, CommentCommandOfEscapeText)
{
    // ~ d H I and the NUL: 5 characters, n = 20 bytes; the command is 28 bytes.
    MagDevice d;
    ASSERT_EQ(Draw(d, L"~dHI"), 4);
    EXPECT_EQ(OemSendMetaData(d.pdev), TRUE);
    // The bytes 30 30 32 30 are the digits "0020", the text length. With the 8 bytes that precede
    // the text the command is 8 + 20 = 28.
    EXPECT_EQ(d.stream, Cat({Header(28), Hex("1B 00 02 44 30 30 32 30"),
                             Hex("7E 00 00 00 64 00 00 00 48 00 00 00 49 00 00 00 00 00 00 00")}));
}

TEST(MetaData, WideCharactersAreSentLeastSignificantByteFirst)
{
    MagDevice d;
    ASSERT_EQ(Draw(d, L"~d\x20AC\x1F600"), 4);
    ASSERT_EQ(OemSendMetaData(d.pdev), TRUE);
    // U+20AC goes out as AC 20 00 00 and U+1F600 as 00 F6 01 00, one 4-byte unit each, with no
    // surrogate pair.
    EXPECT_EQ(d.stream, Cat({Header(28), Hex("1B 00 02 44 30 30 32 30"),
                             Hex("7E 00 00 00 64 00 00 00 AC 20 00 00 00 F6 01 00 00 00 00 00")}));
}

TEST(MetaData, NoSelectorNoComment)
{
    MagDevice d;
    Draw(d, L"~1");
    Draw(d, L"%ABC?");
    // The text went to track 1, so the metadata is empty; sending then succeeds and writes
    // nothing.
    EXPECT_EQ(OemSendMetaData(d.pdev), TRUE);
    EXPECT_TRUE(d.stream.empty());
}

TEST(MetaData, NewPageStartsEmptyWhileTheEscapeRunsOn)
{
    MagDevice d;
    Draw(d, L"~dOLD");
    // The reset empties the buffer but leaves the parser's open selector alone.
    ASSERT_EQ(OemMetaDataBufsReset(d.pdev), TRUE);
    EXPECT_EQ(OemSendMetaData(d.pdev), TRUE);
    EXPECT_TRUE(d.stream.empty());
    // The selector is still open: the next page's track selector becomes the metadata.
    ASSERT_EQ(Draw(d, L"~1"), 2);
    EXPECT_EQ(OemSendMetaData(d.pdev), TRUE);
    EXPECT_EQ(d.stream, Cat({Header(20), Hex("1B 00 02 44 30 30 31 32"),
                             Hex("7E 00 00 00 31 00 00 00 00 00 00 00")}));
}

TEST(MetaData, BufferGrowsBy512BytesWhenFull)
{
    MagDevice d;
    // 512 bytes hold 127 characters and the NUL.
    for (int i = 0; i < 127; i++)
        ASSERT_EQ(OemMetaDataBufsAddChar(d.pdev, L'a' + i % 26), TRUE);
    EXPECT_EQ(d.pdev->metaDataBufs.elemSize, 512u);
    // The 128th character and the NUL need 129 * 4 = 516 bytes, so the buffer grows from 512 to
    // 1024 and must keep its earlier text.
    ASSERT_EQ(OemMetaDataBufsAddChar(d.pdev, L'Z'), TRUE);
    EXPECT_EQ(d.pdev->metaDataBufs.elemSize, 1024u);
    const std::wstring text = Metadata(d);
    ASSERT_EQ(text.size(), 128u);
    EXPECT_EQ(text.substr(0, 3), L"abc");
    EXPECT_EQ(text.back(), L'Z');
    DWORD cb = 0;
    EXPECT_NE(OemMetaDataBufsGetData(d.pdev, &cb), nullptr);
    // The size given back counts the NUL: 128 characters make 516 bytes.
    EXPECT_EQ(cb, 4u * 129u);
}

TEST(MetaData, CharacterIsLostWhenGrowingFails)
{
    MagDevice d;
    for (int i = 0; i < 127; i++)
        ASSERT_EQ(OemMetaDataBufsAddChar(d.pdev, L'x'), TRUE);
    // The buffer is full at 127 characters, so this add has to allocate. When that fails, the old
    // text and size stay as they were.
    KavriPlatformFailAllocation(1);
    EXPECT_EQ(OemMetaDataBufsAddChar(d.pdev, L'Z'), FALSE);
    KavriPlatformFailAllocation(0);
    EXPECT_EQ(Metadata(d), std::wstring(127, L'x'));
    EXPECT_EQ(d.pdev->metaDataBufs.elemSize, 512u);
    EXPECT_EQ(OemMetaDataBufsAddChar(d.pdev, L'Y'), TRUE);
    EXPECT_EQ(Metadata(d), std::wstring(127, L'x') + L"Y");
}

TEST(MetaData, WithoutTheBufferNothingIsCollected)
{
    MagDevice d;
    const BufFamily saved = d.pdev->metaDataBufs;
    d.pdev->metaDataBufs = {};
    SetLastError(0);
    EXPECT_EQ(OemMetaDataBufsAddChar(d.pdev, L'A'), FALSE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    // The parser still counts all four characters as taken, although none could be stored.
    EXPECT_EQ(Draw(d, L"~dAB"), 4);
    EXPECT_EQ(OemSendMetaData(d.pdev), TRUE);
    EXPECT_TRUE(d.stream.empty());
    // Puts the real buffer back, so the device ends with the one it was created with.
    d.pdev->metaDataBufs = saved;
}

TEST(MetaData, CommentLengthLimit)
{
    // 2498 characters: n = 9996, the largest that four digits carry.  One more fails the card.
    MagDevice d;
    // The selector itself is stored: 2 characters, and 2496 more make 2498. With the NUL that is
    // 2499 * 4 = 9996 bytes.
    Draw(d, L"~d");
    for (int i = 0; i < 2496; i++)
        ASSERT_EQ(OemMetaDataBufsAddChar(d.pdev, L'x'), TRUE);
    ASSERT_EQ(OemSendMetaData(d.pdev), TRUE);
    // Header, command start and text. The header's own number, 10004, leaves out its 8 bytes.
    ASSERT_EQ(d.stream.size(), 8u + 8u + 9996u);
    EXPECT_EQ(Bytes(d.stream.begin(), d.stream.begin() + 16), Cat({Header(10004), Hex("1B 00 02 44 39 39 39 36")}));

    d.stream.clear();
    ASSERT_EQ(OemMetaDataBufsAddChar(d.pdev, L'x'), TRUE);
    // Now 2500 * 4 = 10000 needs five digits, and the failure comes before any byte is written.
    EXPECT_EQ(OemSendMetaData(d.pdev), FALSE);
    EXPECT_TRUE(d.stream.empty());
}

TEST(MetaData, CommentBufferLifetime)
{
    const WCHAR text[] = L"AB";
    // The length goes both ways: text bytes in, command bytes out (12 becomes 20), and 0 after a
    // failure.
    DWORD n = 12;
    // FALSE means there was no command buffer to release, as again after the second call below.
    EXPECT_EQ(DestroyCommentCmd(), FALSE);
    const BYTE *cmd = MakeCommentCmd(text, &n);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(n, 20u);
    EXPECT_EQ(Bytes(cmd, cmd + n), Hex("1B 00 02 44 30 30 31 32 41 00 00 00 42 00 00 00 00 00 00 00"));
    EXPECT_EQ(DestroyCommentCmd(), TRUE);
    EXPECT_EQ(DestroyCommentCmd(), FALSE);
    n = 10000;
    EXPECT_EQ(MakeCommentCmd(text, &n), nullptr);
    EXPECT_EQ(n, 0u);
    n = 12;
    KavriPlatformFailAllocation(1);
    EXPECT_EQ(MakeCommentCmd(text, &n), nullptr);
    KavriPlatformFailAllocation(0);
    EXPECT_EQ(n, 0u);
}

TEST(MetaData, WriteFailureIsAWriteFault)
{
    // A limit of 4 stops inside the 8-byte header, 12 stops inside the command that follows it.
    for (size_t limit : {4u, 12u}) {
        SCOPED_TRACE(limit);
        MagDevice d;
        Draw(d, L"~dHI");
        d.writeLimit = limit;
        SetLastError(0);
        EXPECT_EQ(OemSendMetaData(d.pdev), FALSE);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_WRITE_FAULT);
    }
}

} // namespace
