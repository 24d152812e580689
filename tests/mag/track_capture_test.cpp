// Track texts captured from the escape parser: limits, isolation, pages of a two-sided card.

#include <gtest/gtest.h>

#include <string>

#include "rip/mag/track_capture.h"
#include "rip/text/tilde_text.h"
#include "tests/text/text_fixture.h"

namespace {

LONG Draw(TextDevice &d, const std::wstring &text)
{
    STROBJ so = TextObject(text);
    return OemTildeDoTextOut(d.pdev, &so, nullptr);
}

TEST(TrackCapture, TextStopsOneByteShortOfTheBuffer)
{
    for (DWORD size : {203u, 406u}) {
        SCOPED_TRACE(size);
        TextDevice d(size);
        ASSERT_EQ(Draw(d, L"~2"), 2);
        const std::wstring text(size + 10, L'7');
        // Every character is taken by the parser, only size - 1 of them fit the track.
        EXPECT_EQ(Draw(d, text), (LONG)text.size());
        EXPECT_EQ(d.track(2), std::string(size - 1, '7'));
        EXPECT_EQ(OemMagTrackAddChar(d.pdev, 2, '8'), FALSE);
        EXPECT_EQ(d.track(1), "");
        EXPECT_EQ(d.track(3), "");
    }
}

TEST(TrackCapture, TrackNumbersOutsideTheFamilyAreRefused)
{
    TextDevice d;
    EXPECT_EQ(OemMagTrackAddChar(d.pdev, 0, 'A'), FALSE);
    EXPECT_EQ(OemMagTrackAddChar(d.pdev, 6, 'A'), FALSE);
    EXPECT_EQ(OemMagTrackAddChar(d.pdev, 3, 'A'), TRUE);
    EXPECT_EQ(d.track(3), "A");
    d.pdev->magTrackBufs.count = 2;
    EXPECT_EQ(OemMagTrackAddChar(d.pdev, 3, 'B'), FALSE);
    EXPECT_EQ(d.track(3), "A");
}

TEST(TrackCapture, WithoutTrackBuffersNothingIsStored)
{
    TextDevice d;
    BYTE *kept = d.pdev->magTrackBufs.pBuffers;
    d.pdev->magTrackBufs = {0, 0, nullptr};
    EXPECT_EQ(Draw(d, L"~1ABC"), 5);
    EXPECT_EQ(OemMagTrackAddChar(d.pdev, 1, 'A'), FALSE);
    d.pdev->magTrackBufs = {5, 203, kept};
    EXPECT_EQ(d.track(1), "");
}

TEST(TrackCapture, CharactersKeepTheirLowByte)
{
    TextDevice d;
    std::wstring text = L"~1";
    text += (WCHAR)0x141;  // low byte 'A'
    text += (WCHAR)0xE9;
    EXPECT_EQ(Draw(d, text), 4);
    EXPECT_EQ(d.track(1), "A\xE9");
}

TEST(TrackCapture, TheBackPageHandOverReplacesTheFrontText)
{
    TextDevice d;
    // Front page of a two-sided card (page count 0).
    Draw(d, L"~1");
    Draw(d, L"%FRONT?");
    Draw(d, L"~2");
    Draw(d, L";11?");
    // The buffers are kept for the back page (page count 1), which hands track 1 over again.
    d.pdev->dwPageCount = 1;
    Draw(d, L"~1");
    Draw(d, L"%FRONT?");
    EXPECT_EQ(d.track(1), "%FRONT?");
    // A track the back page does not hand over keeps the front page's text.
    EXPECT_EQ(d.track(2), ";11?");
    // Within one page the text of several calls is appended.
    Draw(d, L"~1");
    Draw(d, L"MORE");
    EXPECT_EQ(d.track(1), "%FRONT?MORE");
}

} // namespace
