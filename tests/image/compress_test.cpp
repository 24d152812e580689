// Line compression and spooling: repeat counts, blank runs, leading blanks,
// and the spooled line record.

#include <utility>

#include "tests/printer/card_fixture.h"

namespace {

using Rec = std::pair<int, Bytes>; // repeat count, data bytes

// Drives the line compression with pages made of solid-level lines and checks which records reach
// the spool files. A test sets the ribbon fields, calls Build, then feeds a page through Run, and
// reads the files back through Recs as pairs of repeat count and data. A repeat count of n stands
// for n + 1 lines. Free-standing tests check the record layout and the two line comparisons on
// hand-made 386-byte lines: a tag, a repeat count and 384 data bytes. Build must follow the ribbon
// settings, and Recs is meaningful only once the page has been finalized.
class Compress : public CardFixture {
protected:
    // Runs of {level, lines} for one panel (or for every panel in 'panels').
    void Run(std::initializer_list<std::pair<int, int>> runs, std::vector<int> panels = {0})
    {
        std::vector<int> levels;
        // Flattens the runs to one level per card line, so {15, 1}, {0, 10} gives 11 entries; the
        // kernel looks its level up by y, which must therefore stay below that total.
        for (auto [level, n] : runs)
            levels.insert(levels.end(), n, level);
        StartPage();
        Kernel k = [&](DWORD y, int panel) {
            for (int p : panels)
                if (p == panel)
                    return levels[y];
            // -1 stands for a panel this page does not draw, as opposed to level 0, which is a
            // drawn blank.
            return -1;
        };
        for (size_t y = 0; y < levels.size(); y++)
            Line(k);
        EXPECT_TRUE(OemCompressFinalize(pdev));
    }

    std::vector<Rec> Recs(DWORD file)
    {
        Bytes b = FileBytes(file);
        EXPECT_EQ(b.size() % SPOOLED_LINE_LEN, 0u);
        std::vector<Rec> r;
        for (size_t at = 0; at + SPOOLED_LINE_LEN <= b.size(); at += SPOOLED_LINE_LEN) {
            Bytes rec(b.begin() + at, b.begin() + at + SPOOLED_LINE_LEN);
            // Rebuilds the whole record from its 384 data bytes and repeat count, so the margins
            // on both sides are checked here and the tests need compare only the pair.
            EXPECT_EQ(rec, Record(Bytes(rec.begin() + 17, rec.begin() + 401), rec[1]));
            r.emplace_back(rec[1], Bytes(rec.begin() + 17, rec.begin() + 401));
        }
        return r;
    }

    Bytes Blank() { return Bytes(384, 0); }
};

TEST(SpooledRecord, LayoutOfOneLine)
{
    Bytes line(386, 0xAB);
    line[0] = 0x8C;
    line[1] = 5;
    line[2 + 368] = 0x12; // low nibble 2 moves up: 0x20
    line[2 + 0] = 0x34;   // high nibble 3 moves down: 0x03
    // The data sits at bytes 17 to 400. The 15 bytes before it carry low nibbles from data byte
    // 368 onwards, shifted up (0xAB gives 0xB0); the 75 after it carry high nibbles from data byte
    // 0 onwards, shifted down (0xAB gives 0x0A).
    Bytes expected = {0x8F, 5, 0x20};
    expected.insert(expected.end(), 14, 0xB0);
    expected.push_back(0x34);
    expected.insert(expected.end(), 367, 0xAB);
    expected.push_back(0x12);
    expected.insert(expected.end(), 15, 0xAB);
    expected.push_back(0x03);
    expected.insert(expected.end(), 74, 0x0A);
    ASSERT_EQ(expected.size(), 476u);

    // The record inside a block, across the end of one, and at the start of the next.
    for (DWORD lead : {0u, OEMFILE_BLOCK_CAPACITY - 100, OEMFILE_BLOCK_CAPACITY}) {
        SCOPED_TRACE(lead);
        DWORD size = 0;
        // The call without a buffer serves to learn the size; the second builds the file inside
        // store, which must outlive f.
        OemFileCreate(nullptr, 0, &size, nullptr, 0);
        Bytes store(size);
        auto *f = reinterpret_cast<OemFile *>(store.data());
        ASSERT_TRUE(OemFileCreate(f, size, &size, nullptr, 0));
        Bytes before(lead, 0x5A);
        DWORD written = 0;
        ASSERT_TRUE(OemFileWrite(f, before.data(), lead, &written));
        written = 0;
        ASSERT_TRUE(OemWritePLine(f, line.data(), 386, &written));
        EXPECT_EQ(written, 476u);
        // A line one byte short is refused, and neither the written count nor the file size moves.
        EXPECT_FALSE(OemWritePLine(f, line.data(), 385, &written));
        EXPECT_EQ(written, 476u);
        EXPECT_EQ(OemFileGetSize(f), lead + 476);

        Bytes got;
        OemFileRewind(f);
        BYTE *p;
        DWORD n;
        while (OemFileReadBlock(f, &p, &n) && n)
            got.insert(got.end(), p, p + n);
        ASSERT_EQ(got.size(), lead + 476);
        EXPECT_EQ(Bytes(got.begin(), got.begin() + lead), before);
        EXPECT_EQ(Bytes(got.begin() + lead, got.end()), expected);
        OemFileDelete(f);
    }
}

TEST(LineTests, BlankAndEqual)
{
    struct Case {
        BYTE fill;
        // A result of 3 means blank, the full length means marked. With the nibble flag, level 1
        // in either nibble also counts as blank, so 0x10 and 0x01 differ between the columns.
        DWORD plain, nibble;
    } cases[] = {{0x00, 3, 3}, {0x11, 386, 3}, {0x10, 386, 3}, {0x01, 386, 3}, {0x02, 386, 386}, {0x20, 386, 386}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fill);
        Bytes line(386, c.fill);
        line[0] = 0x8C;
        line[1] = 7;
        EXPECT_EQ(ripCompressPLineHorz(line.data(), 386, FALSE), c.plain);
        EXPECT_EQ(ripCompressPLineHorz(line.data(), 386, TRUE), c.nibble);
    }
    // One dot anywhere on a line of any length marks it, and only inside the line;
    // the tag and the repeat count never do.
    for (DWORD len : {3u, 33u, 34u, 35u, 100u, 386u}) {
        // Runs 40 bytes past the line to show that a dot beyond len is not looked at.
        for (DWORD at = 0; at < len + 40; at++) {
            Bytes line(len + 40, 0);
            line[0] = 0xFF;
            line[1] = 0xFF;
            line[at] = 0x02;
            const DWORD marked = at >= 2 && at < len ? len : 3;
            EXPECT_EQ(ripCompressPLineHorz(line.data(), len, FALSE), marked) << len << " " << at;
            EXPECT_EQ(ripCompressPLineHorz(line.data(), len, TRUE), marked) << len << " " << at;
            line[at] = 0x11; // unprinted resin dots in both nibbles
            EXPECT_EQ(ripCompressPLineHorz(line.data(), len, TRUE), 3u) << len << " " << at;
        }
    }
    Bytes a(386, 0x44), b(386, 0x44);
    b[0] = 0x00;
    b[1] = 9; // tag and repeat count are not compared
    EXPECT_TRUE(ripCompressPLineVert(a.data(), b.data(), 386));
    b[385] = 0x45;
    EXPECT_FALSE(ripCompressPLineVert(a.data(), b.data(), 386));
    EXPECT_TRUE(ripCompressPLineVert(a.data(), b.data(), 385));
}

TEST_F(Compress, IdenticalLinesBecomeRepeatCounts)
{
    Build();
    Run({{15, 600}});
    // 600 lines split as 256 + 256 + 88, since the one-byte count stops at 255.
    std::vector<Rec> expected = {{255, Full(15)}, {255, Full(15)}, {87, Full(15)}};
    EXPECT_EQ(Recs(0), expected);
}

TEST_F(Compress, BlankRunsBetweenDataLinesOnAColourRibbon)
{
    Build();
    Run({{15, 1}, {0, 10}, {14, 1}});
    EXPECT_EQ(Recs(0), (std::vector<Rec>{{0, Full(15)}, {9, Blank()}, {0, Full(14)}}));

    Run({{15, 1}, {0, 300}, {14, 1}});
    // 300 blanks become 256 + 44. The earlier page's records are gone, so a new page on the same
    // side starts its file afresh.
    EXPECT_EQ(Recs(0), (std::vector<Rec>{{0, Full(15)}, {255, Blank()}, {43, Blank()}, {0, Full(14)}}));
}

TEST_F(Compress, TopBlanksOfAColourPanelAreARecordAndBottomBlanksAreDropped)
{
    Build();
    Run({{0, 5}, {15, 2}, {0, 20}});
    // The five top blanks are written as a record, so the leading-blank count stays 0; otherwise
    // they would be accounted for twice.
    EXPECT_EQ(Recs(0), (std::vector<Rec>{{4, Blank()}, {1, Full(15)}}));
    EXPECT_EQ(pdev->dwLeadingBlankFront[0], 0u);
}

TEST_F(Compress, BlankPanelLeavesItsFileEmpty)
{
    Build();
    Run({{0, 1011}}, {0, 1, 2, 3});
    for (DWORD f = 0; f < 4; f++)
        EXPECT_EQ(OemFileGetSize(File(f)), 0u);
    EXPECT_EQ(pdev->dwLeadingBlankFront[0], 0u);
}

TEST_F(Compress, LeadingBlanksOfAResinPanelAreCounted)
{
    dm().lRibbonType = 3; // monochrome resin: unprinted resin dots are level 1
    Build();
    Run({{1, 7}, {15, 1}, {1, 3}, {15, 1}, {1, 4}});
    // Blanks between data lines keep their level 1 dots in the record; only the seven at the top
    // turn into a count, and the last four vanish.
    EXPECT_EQ(Recs(0), (std::vector<Rec>{{0, Full(15)}, {2, Full(1)}, {0, Full(15)}}));
    EXPECT_EQ(pdev->dwLeadingBlankFront[0], 7u);
}

TEST_F(Compress, BackPageSpoolsAfterTheFrontFilesAndCountsItsOwnBlanks)
{
    dm().lRibbonType = 3;
    dm().dmDuplex = 2;
    Build(); // file 0 front, file 1 back
    Run({{15, 3}});
    // The page count selects the side: 1 sends the next page to the back's file and counter,
    // leaving file 0 as the front left it.
    pdev->dwPageCount = 1;
    Run({{0, 6}, {14, 2}});
    EXPECT_EQ(Recs(0), (std::vector<Rec>{{2, Full(15)}}));
    EXPECT_EQ(Recs(1), (std::vector<Rec>{{1, Full(14)}}));
    EXPECT_EQ(pdev->dwLeadingBlankBack[0], 6u);
    EXPECT_EQ(pdev->dwLeadingBlankFront[0], 0u);
}

TEST_F(Compress, HalfPanelsCountTheirLeadingBlanks)
{
    dm().lRibbonType = 1; // Y, M, C half panels, K a full panel
    Build();
    Run({{0, 3}, {15, 2}}, {0, 1, 2, 3});
    for (int p = 0; p < 3; p++) {
        EXPECT_EQ(Recs(p), (std::vector<Rec>{{1, Full(15)}})) << p;
        EXPECT_EQ(pdev->dwLeadingBlankFront[p], 3u);
    }
    EXPECT_EQ(Recs(3), (std::vector<Rec>{{2, Blank()}, {1, Full(15)}}));
    EXPECT_EQ(pdev->dwLeadingBlankFront[3], 0u);
}

TEST_F(Compress, FluorescentRibbonWritesEveryKLine)
{
    dm().lRibbonType = -1; // Y M C F K: no kernel writes F, so K is not compressed
    Build();
    Run({{15, 8}, {0, 2}}, {0, 1, 2, 4});
    EXPECT_EQ(Recs(0), (std::vector<Rec>{{7, Full(15)}}));
    EXPECT_EQ(OemFileGetSize(File(3)), 0u);
    // Uncompressed K gives one record with count 0 per line, including the two bottom blanks that
    // a compressed panel drops.
    std::vector<Rec> k(8, Rec{0, Full(15)});
    k.insert(k.end(), 2, Rec{0, Blank()});
    EXPECT_EQ(Recs(4), k);
}

TEST_F(Compress, MissingSpoolFileFails)
{
    dm().lRibbonType = 3;
    Build();
    StartPage();
    pdev->spoolFiles.count = 0;
    // Two different levels, so the lines cannot merge into a single run.
    Line([](DWORD, int p) { return p == 0 ? 15 : -1; });
    Line([](DWORD, int p) { return p == 0 ? 14 : -1; });
    // Clears the error code so that the value checked below comes from the finalize call.
    SetLastError(0);
    EXPECT_FALSE(OemCompressFinalize(pdev));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    pdev->spoolFiles.count = 1;
}

} // namespace
