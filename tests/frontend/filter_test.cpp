// The filter's command line, raster input, page loop, messages and exit status.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "frontend/filter.h"
#include "tests/support/filter_run.h"

namespace {

// Runs the filter through runFilter or runFilterOnPages and compares its exit status, messages and
// output with what is expected. The cases follow a job through the filter: the arguments, then
// finding the raster and the PPD, then the page loop and its closing messages, and last the
// escaping of text that comes from outside. The PPD and CUPS_SERVERROOT environment variables and
// the working directory steer the PPD search, so tests that depend on them set them before the
// run.
const std::string kUsage =
    "usage: rastertokavri job-id user title copies options [file]\n"
    "       Use --help or -h to see all possible options.\n";

KavriRasterPage whitePage(unsigned height = 20)
{
    KavriRasterPage p;
    p.height = height;
    return p;
}

TEST(FilterCommandLine, SingleArgumentsAndArgumentCounts)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string messages;
    } cases[] = {
        {{"--version"}, 1, "1.0.0.7\n"},
        {{"--versionx"}, 1, kUsage},
        {{"-v"}, 1, kUsage},
        {{}, 1, kUsage},
        {{"1", "u", "t", "1"}, 1, kUsage},                        // four after the name
        {{"1", "u", "t", "1", "", "f", "extra"}, 1, kUsage},      // seven after the name
    };
    for (const Case &c : cases) {
        // The case without arguments has no args[0] to name it by.
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
        FilterRun run = runFilter(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.messages, c.messages);
        // Standard output carries the printer data, so a refused command line must leave it empty;
        // the version and usage texts go to the messages.
        EXPECT_TRUE(run.out.empty());
    }
}

TEST(FilterCommandLine, HelpGoesToStandardOutput)
{
    for (const char *arg : {"-h", "--help"}) {
        FilterRun run = runFilter({arg});
        EXPECT_EQ(run.status, 1);
        std::string out(run.out.begin(), run.out.end());
        // The usage text is followed by one added newline. The exit status is 1 although help was
        // asked for.
        EXPECT_EQ(out, std::string(usage_string) + "\n");
        EXPECT_EQ(run.messages, "");
    }
}

TEST(FilterInput, MissingRasterFileFails)
{
    TempDir dir;
    // A usable PPD leaves the absent raster as the only reason to fail.
    setenv("PPD", projectPPD().c_str(), 1);
    FilterRun run = runFilter({"1", "u", "t", "1", "", dir.file("absent.ras")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.hasLine("ERROR: Unable to open raster file '" + dir.file("absent.ras") + "'"));
}

TEST(FilterInput, PpdSearchOrder)
{
    TempDir dir;
    std::string ras = dir.file("job.ras");
    ASSERT_TRUE(kavriWriteRasterFile(ras, {whitePage()}));
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
    // The working directory is part of the search, so the test moves to an empty one and goes back
    // at the end. From here on paths must not depend on the old directory, projectPPD() included.
    ASSERT_EQ(chdir(dir.path.c_str()), 0); // no ./kt4.ppd here

    // PPD names a file that does not exist, the server root has none: no PPD.
    setenv("PPD", dir.file("nothere.ppd").c_str(), 1);
    setenv("CUPS_SERVERROOT", dir.path.c_str(), 1);
    FilterRun none = runFilter({"1", "u", "t", "1", "", ras});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.hasLine("ERROR: Cannot find Kavri KT450cx PPD file!"));

    // The server root's ppd/kt4.ppd is found next.
    ASSERT_EQ(system(("mkdir -p " + dir.file("ppd") + " && cp " + projectPPD() + " " + dir.file("ppd/kt4.ppd")).c_str()), 0);
    EXPECT_EQ(runFilter({"1", "u", "t", "1", "", ras}).status, 0);

    // A PPD path too long for the path buffer is skipped, not cut to another name.
    std::string longPath = "/" + std::string(600, 'x');
    setenv("PPD", longPath.c_str(), 1);
    // Succeeds because the search goes on to the server root, which has held a PPD since the step
    // before.
    EXPECT_EQ(runFilter({"1", "u", "t", "1", "", ras}).status, 0);
    std::string root = "/" + std::string(520, 'r');
    setenv("CUPS_SERVERROOT", root.c_str(), 1);
    // Now both paths are too long and the working directory has no kt4.ppd either, so the search
    // runs out of places.
    EXPECT_EQ(runFilter({"1", "u", "t", "1", "", ras}).status, 1);

    // A file that is not a PPD is named in the error.
    ASSERT_EQ(system(("echo nonsense > " + dir.file("bad.ppd")).c_str()), 0);
    setenv("PPD", dir.file("bad.ppd").c_str(), 1);
    FilterRun bad = runFilter({"1", "u", "t", "1", "", ras});
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.hasLine("ERROR: Cannot open Kavri KT450cx PPD file '" + dir.file("bad.ppd") + "'!"));

    unsetenv("CUPS_SERVERROOT");
    ASSERT_EQ(chdir(cwd), 0);
}

TEST(FilterPages, MessagesOfATwoPageJob)
{
    TempDir dir;
    KavriRasterPage second = whitePage(5);
    second.copies = 1;
    // The lines ripped are summed over the job, 20 + 5 = 25, while each page reports its own
    // cupsHeight.
    FilterRun run = runFilterOnPages(dir, {whitePage(20), second});
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> expected = {
        "DEBUG: rastertokavriKT450cx driver starting...",
        "DEBUG: arg 0: 'rastertokavri'",
        "DEBUG: arg 1: '7'",
        "DEBUG: arg 2: 'user'",
        "DEBUG: arg 3: 'title'",
        "DEBUG: arg 4: '1'",
        "DEBUG: arg 5: ''",
        "DEBUG: arg 6: '" + dir.file("job.ras") + "'",
        "DEBUG: Perform ICC colormanagement = 0",
        "PAGE: 1 1",
        "INFO: Printing page 1...",
        "DEBUG: Orientation=0, PageSize=153,243",
        "DEBUG: cupsWidth=638, cupsHeight=20",
        "PAGE: 2 1",
        "INFO: Printing page 2...",
        "DEBUG: Orientation=0, PageSize=153,243",
        "DEBUG: cupsWidth=638, cupsHeight=5",
        "DEBUG: Kavri KT450cx: 25 lines ripped.",
        "INFO: Ready to print.",
    };
    // The job options and settings add lines of their own; these are the spine's.
    const char *spine[] = {"PAGE:", "INFO:", "DEBUG: arg", "DEBUG: rastertokavri", "DEBUG: Perform",
                           "DEBUG: Orientation", "DEBUG: cupsWidth", "DEBUG: Kavri KT450cx:"};
    std::vector<std::string> got;
    for (const std::string &l : run.lines())
        for (const char *prefix : spine)
            if (l.rfind(prefix, 0) == 0) {
                got.push_back(l);
                break;
            }
    EXPECT_EQ(got, expected);
}

TEST(FilterPages, RefusedPageHeaders)
{
    struct Case {
        const char *name;
        KavriRasterPage page;
        std::string error;
    };
    KavriRasterPage deep = whitePage();
    // The first two cases share one message that prints both values, so the one that is right
    // appears in it as well.
    deep.bitsPerColor = 16;
    KavriRasterPage cmyk = whitePage();
    cmyk.colorSpace = 6; // CMYK
    KavriRasterPage shortLine = whitePage();
    // 3 * 637 = 1911 bytes still divides evenly into pixels, so only a comparison with the 3 * 638
    // = 1914 that the width calls for can find the error.
    shortLine.bytesPerLine = 3 * 637; // whole pixels, one short of the width
    Case cases[] = {
        {"16 bits", deep, "ERROR: Kavri KT450cx: cupsBitsPerColor=16 (should be 8), cupsColorSpace=1 (should be 1)"},
        {"CMYK", cmyk, "ERROR: Kavri KT450cx: cupsBitsPerColor=8 (should be 8), cupsColorSpace=6 (should be 1)"},
        {"short line", shortLine,
         "ERROR: Kavri KT450cx: cupsBytesPerLine=1911 (should be 1914 for cupsWidth=638, cupsBitsPerPixel=24)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Refused as the only page: nothing was printed, so the job failed.
        FilterRun alone = runFilterOnPages(dir, {c.page});
        EXPECT_EQ(alone.status, 1);
        EXPECT_TRUE(alone.hasLine("PAGE: 1 1"));
        EXPECT_TRUE(alone.hasLine("INFO: Printing page 1..."));
        EXPECT_TRUE(alone.hasLine(c.error));
        EXPECT_TRUE(alone.hasLine("DEBUG: Kavri KT450cx: 0 lines ripped."));
        EXPECT_FALSE(alone.hasLine("INFO: Ready to print."));

        // Refused after a printed page: the page loop ends, the job succeeded.
        FilterRun after = runFilterOnPages(dir, {whitePage(10), c.page, whitePage(10)});
        EXPECT_EQ(after.status, 0);
        EXPECT_TRUE(after.hasLine(c.error));
        // The good third page is not reached: a refused header ends the loop rather than being
        // skipped. So the count stays at the 10 lines of the first page.
        EXPECT_FALSE(after.hasLine("PAGE: 3 1"));
        EXPECT_TRUE(after.hasLine("DEBUG: Kavri KT450cx: 10 lines ripped."));
        EXPECT_TRUE(after.hasLine("INFO: Ready to print."));
    }
}

TEST(FilterPages, NoPageHeaderAtAll)
{
    TempDir dir;
    // An empty page list gives a raster that opens but holds no header, which has an error of its
    // own, apart from a raster that cannot be opened.
    FilterRun run = runFilterOnPages(dir, {});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.hasLine("ERROR: KavriKT450cx: No pages found!"));
}

TEST(FilterPages, TruncatedPageIsEndedWithTheLinesRead)
{
    TempDir dir;
    KavriRasterPage cut = whitePage(100);
    // The header still promises 100 lines but the data stops after 37. The job counts as printed,
    // and the message gives the lines read, not the height.
    cut.linesWritten = 37;
    FilterRun run = runFilterOnPages(dir, {cut});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.hasLine("DEBUG: Kavri KT450cx: 37 lines ripped."));
    EXPECT_TRUE(run.hasLine("INFO: Ready to print."));
}

TEST(FilterMessages, OutsideTextCannotStartAMessageLine)
{
    TempDir dir;
    // CUPS reads a filter's messages line by line and acts on prefixes such as ATTR: and PPD:. A
    // raw newline in a file name or title would let the text after it pass for such a message.
    std::string ras = dir.file("job\nATTR: forged.ras");
    ASSERT_TRUE(kavriWriteRasterFile(ras, {whitePage()}));
    setenv("PPD", projectPPD().c_str(), 1);
    FilterRun run = runFilter({"1", "user", "Card\nPPD: *cupsFilter2: \"evil\"", "1", "a=b\r\tc", ras});
    // Only the messages are escaped: the raster is still opened under its real name, newline
    // included.
    EXPECT_EQ(run.status, 0);
    for (const std::string &l : run.lines()) {
        EXPECT_NE(l.rfind("PPD:", 0), 0u) << l;
        EXPECT_NE(l.rfind("ATTR:", 0), 0u) << l;
    }
    // In the C++ literal \\n stands for a backslash and the letter n, so the title stays on one
    // line of the log.
    EXPECT_TRUE(run.hasLine("DEBUG: arg 3: 'Card\\nPPD: *cupsFilter2: \"evil\"'"));
    EXPECT_TRUE(run.hasLine("DEBUG: arg 5: 'a=b\\r\\tc'"));
    EXPECT_TRUE(run.hasLine("DEBUG: arg 6: '" + dir.path + "/job\\nATTR: forged.ras'"));

    // A missing file of such a name is reported on one line as well.
    FilterRun missing = runFilter({"1", "u", "t", "1", "", dir.file("x\x01\n")});
    // A control character without a short escape is written as hexadecimal, here \x01, next to the
    // \n of the newline.
    EXPECT_TRUE(missing.hasLine("ERROR: Unable to open raster file '" + dir.path + "/x\\x01\\n'"));
}

} // namespace
