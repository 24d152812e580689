// pdftokavri as CUPS runs it: alone on a PDF, and behind pdftopdf through cupsfilter
// with the built PPD.  Each card's tracks are read back from the printer stream and
// its panels compared with those of the same document made without the escape lines.

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include <cups/raster.h>
#include <gtest/gtest.h>

#include "pdf/pdf_document.h"
#include "tests/e2e/cupsd_harness.h"
#include "tests/pdf/pdf_fixture.h"
#include "tests/support/commands.h"
#include "tools/lib/stream_reader.h"
#include "tools/lib/track_decoder.h"

namespace {

// One printed card as the printer is sent it.
struct Card {
    std::map<int, std::string> tracks; // decoded text by track number
    std::string comment;               // the metadata comment before it, "" when none
    std::vector<std::vector<unsigned char>> panels; // each panel command, code and records
};

std::vector<Card> cardsOf(const std::vector<unsigned char> &stream)
{
    // A fault in the stream marks the test as failed but does not stop it: the commands that were
    // parsed are still turned into cards.
    KavriStream s = kavriParseStream(stream.data(), stream.size());
    EXPECT_TRUE(s.whole) << "stream fault at " << s.fault.offset << ": " << s.fault.rule;
    std::vector<Card> cards;
    std::string comment;
    for (const KavriCommand &c : s.commands) {
        if (c.kind == KavriCmd::Comment) {
            // A comment comes before the page it belongs to, so it is held here until the next
            // StartOfPage takes it. Clearing it there keeps card 2's metadata from showing up on
            // card 3 as well.
            comment = c.text;
        } else if (c.kind == KavriCmd::StartOfPage) {
            cards.push_back({});
            cards.back().comment = comment;
            comment.clear();
        } else if (c.kind == KavriCmd::MagTrack && !cards.empty()) {
            // The command carries the track number as a digit character, so '2' becomes key 2. A
            // second command for the same track would replace the first one's text.
            cards.back().tracks[c.value - '0'] = kavriDecodeTrack(c).text;
        } else if (c.kind == KavriCmd::PanelStart && !cards.empty()) {
            // Code and side go in front of the raw bytes, so that comparing two panels also
            // compares which colour command and which side they are. The duplex test reads the
            // side back as panel[1].
            std::vector<unsigned char> panel{(unsigned char)c.code, (unsigned char)c.side};
            panel.insert(panel.end(), stream.begin() + (long)c.offset, stream.begin() + (long)(c.offset + c.size));
            cards.back().panels.push_back(panel);
        }
    }
    return cards;
}

std::string quoted(const std::string &s)
{
    // Inside single quotes the shell takes everything literally except the quote itself, so that
    // one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct JobRun {
    // Stays -1 until a command has run, so an unused result cannot pass for success.
    int status = -1;
    std::vector<unsigned char> out;
    std::string err;

    // The messages at a level ("INFO: ", "ERROR: "), prefix removed.
    std::vector<std::string> messages(const std::string &prefix) const
    {
        // Splits the text at newlines and keeps the lines that start with the prefix. A last line
        // without a newline counts too: find gives npos, the rest is taken, and the position moves
        // to the end to stop the loop.
        std::vector<std::string> found;
        size_t at = 0;
        while (at < err.size()) {
            size_t end = err.find('\n', at);
            std::string line = err.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (line.compare(0, prefix.size(), prefix) == 0)
                found.push_back(line.substr(prefix.size()));
            at = end == std::string::npos ? err.size() : end + 1;
        }
        return found;
    }
    std::vector<std::string> cardLines() const
    {
        // The filter's other INFO messages are dropped, so a test can compare the per-card lines
        // as an exact list.
        std::vector<std::string> lines;
        for (const std::string &l : messages("INFO: "))
            if (l.compare(0, 5, "Card ") == 0)
                lines.push_back(l);
        return lines;
    }
};

// A shell line with standard output and error into files of dir; the status and both.
JobRun runShell(const TempDir &dir, const std::string &command, const std::vector<std::string> &env = {})
{
    // Each run in the same directory writes over these two files, so both are read into the result
    // before returning, and runs must follow one another. Separate files keep the binary printer
    // stream free of messages.
    const std::string out = dir.file("run.out"), err = dir.file("run.err");
    CommandResult r = runCommand({"sh", "-c", command + " > " + quoted(out) + " 2> " + quoted(err)}, env, 60);
    JobRun run;
    run.status = r.status;
    run.out = readFile(out);
    std::vector<unsigned char> e = readFile(err);
    run.err.assign(e.begin(), e.end());
    return run;
}

std::string pdftokavri() { return std::string(KAVRI_BIN_DIR) + "/pdftokavri"; }

JobRun runPdftokavri(const TempDir &dir, const std::string &pdf, const std::string &options, const std::string &copies = "1")
{
    // These are the arguments CUPS gives a filter: job id, user, title, copies, options and file.
    // The options are quoted even when empty, because a missing argument would move the file into
    // their place. CUPS filters find the printer's PPD through the PPD environment variable.
    return runShell(dir, quoted(pdftokavri()) + " 7 user badges " + copies + " " + quoted(options) + " " + quoted(pdf),
                    {"PPD=" + projectPPD()});
}

class PdfToKavriTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the tests below can take
        // Ghostscript for granted.
        std::string why = pdfFixtureUnavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
    }

    std::string pdf(const std::string &name, const std::vector<BadgePage> &pages)
    {
        std::string why;
        std::string path = makePdf(dir, name, badgePostScript(pages), &why);
        // A fatal assertion needs a function returning void, so a failure here is recorded and the
        // caller carries on with an empty path.
        EXPECT_FALSE(path.empty()) << why;
        return path;
    }

    // CUPS's own chain for a PDF job to the PPD's printer (pdftopdf, then the PPD's filter),
    // with a ServerBin of the system's filters and the build's two.
    JobRun cupsfilter(const std::string &file, const std::string &options)
    {
        // One test calls this twice in the same directory. The second time the directories and the
        // backend link already exist and those calls simply fail, while the filter links are
        // replaced.
        const std::string bin = dir.file("serverbin");
        mkdir(bin.c_str(), 0755);
        symlink("/usr/lib/cups/backend", (bin + "/backend").c_str());
        const std::string filters = bin + "/filter";
        mkdir(filters.c_str(), 0755);
        CommandResult links = runCommand({"sh", "-c", "for f in /usr/lib/cups/filter/*; do ln -sf \"$f\" " +
                                                          quoted(filters) + "/; done"});
        EXPECT_EQ(links.status, 0) << links.output;
        for (const char *program : {"pdftokavri", "rastertokavri"}) {
            // The loop above may have linked an installed filter of the same name. Its link must
            // go first, or symlink would fail on the existing name and the installed program would
            // run instead of the built one. Just the link is removed, not the program it points
            // to.
            unlink((filters + "/" + program).c_str());
            symlink((std::string(KAVRI_BIN_DIR) + "/" + program).c_str(), (filters + "/" + program).c_str());
        }
        const std::string conf = dir.file("cups-files.conf");
        // ServerBin is where CUPS looks for its filter and backend directories, so this points
        // cupsfilter at the links made above.
        writeTextFile(conf, "ServerBin " + bin + "\n");
        std::string command = "cupsfilter -e -c " + quoted(conf) + " -p " + quoted(projectPPD()) + " -m printer/kavri";
        std::string rest = options;
        // Turns the space-separated options into one -o each: "A=1 B=2" gives -o 'A=1' -o 'B=2'.
        // An empty string adds none. Values that contain spaces would be cut apart.
        while (!rest.empty()) {
            size_t space = rest.find(' ');
            command += " -o " + quoted(rest.substr(0, space));
            rest = space == std::string::npos ? "" : rest.substr(space + 1);
        }
        return runShell(dir, command + " " + quoted(file));
    }

    // GoogleTest makes a new fixture object for each test, so one test's files are not seen by the
    // next.
    TempDir dir;
};

// Three badges with their own tracks, and one with metadata; the control is the same
// document without the escape lines.
const std::vector<BadgePage> kThreeBadges = {
    {"JANE Q EXAMPLE", {"MEMBER", "~1%JANE Q EXAMPLE^004217?", "~2;004217=2512?"}},
    {"JOHN R SAMPLE", {"~1%JOHN R SAMPLE^004218?", "~2;004218=2601?", "~dBadge 2"}},
    {"ALEX T DEMO", {"~3;0042190000000000=?", "~1%ALEX T DEMO^004219?", "~2;004219=2702?"}},
};

void expectThreeBadges(const JobRun &badges, const JobRun &control)
{
    // The assertions that stop do so for this helper alone; the calling test goes on with its next
    // line.
    ASSERT_EQ(badges.status, 0) << badges.err;
    ASSERT_EQ(control.status, 0) << control.err;
    std::vector<Card> cards = cardsOf(badges.out), plain = cardsOf(control.out);
    ASSERT_EQ(cards.size(), 3u);
    ASSERT_EQ(plain.size(), 3u);
    // Texts are expected without their selector, so "~2;004217=2512?" is read back as
    // ";004217=2512?". The third badge lists its tracks as 3, 1, 2; the order on the page makes no
    // difference, as the map sorts by number.
    const std::vector<std::map<int, std::string>> tracks = {
        {{1, "%JANE Q EXAMPLE^004217?"}, {2, ";004217=2512?"}},
        {{1, "%JOHN R SAMPLE^004218?"}, {2, ";004218=2601?"}},
        {{1, "%ALEX T DEMO^004219?"}, {2, ";004219=2702?"}, {3, ";0042190000000000=?"}},
    };
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE("card " + std::to_string(i + 1));
        EXPECT_EQ(cards[i].tracks, tracks[i]);
        EXPECT_TRUE(plain[i].tracks.empty());
        // Metadata, unlike a track, keeps its "~d" in the stream. The empty comments on cards 1
        // and 3 show that it stays with its own card.
        EXPECT_EQ(cards[i].comment, i == 1 ? "~dBadge 2" : "");
        EXPECT_FALSE(cards[i].panels.empty());
        // Compares byte for byte: a single dot left over from an escape line, or a dot missing
        // from the art around it, fails here.
        EXPECT_TRUE(cards[i].panels == plain[i].panels) << "the panels differ from the control's";
    }
    // Lengths include the start and end characters but not the selector: "%JANE Q EXAMPLE^004217?"
    // is 1 + 14 + 1 + 6 + 1 = 23. Tracks are named in number order, also on card 3.
    EXPECT_EQ(badges.cardLines(), (std::vector<std::string>{
                                      "Card 1: document tracks 1 (23 characters), 2 (13 characters)",
                                      "Card 2: document tracks 1 (22 characters), 2 (13 characters)",
                                      "Card 3: document tracks 1 (20 characters), 2 (13 characters), 3 (19 characters)",
                                  }));
    // Stripes hold personal data: the messages name tracks and lengths, never a text.
    for (const char *secret : {"JANE", "004217", "2512"})
        EXPECT_EQ(badges.err.find(secret), std::string::npos) << secret;
}

TEST_F(PdfToKavriTest, ThreeBadgesCarryTheirOwnTracks)
{
    const std::string file = pdf("badges", kThreeBadges);
    JobRun badges = runPdftokavri(dir, file, "");
    // The control goes through the same program and options, so any difference in the panels comes
    // from the escape lines.
    JobRun control = runPdftokavri(dir, pdf("control", withoutEscapeLines(kThreeBadges)), "");
    expectThreeBadges(badges, control);
    // Without the file argument the document comes on standard input, as CUPS sends it.
    JobRun piped = runShell(dir, quoted(pdftokavri()) + " 7 user badges 1 '' < " + quoted(file), {"PPD=" + projectPPD()});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(piped.out == badges.out);
}

TEST_F(PdfToKavriTest, ThreeBadgesThroughCupsFilters)
{
    if (findProgram("cupsfilter").empty() || access("/usr/lib/cups/filter/pdftopdf", X_OK) != 0)
        GTEST_SKIP() << "cupsfilter or pdftopdf (cups-filters) is not installed";
    const std::string badgesPdf = pdf("badges", kThreeBadges), controlPdf = pdf("control", withoutEscapeLines(kThreeBadges));
    JobRun badges = cupsfilter(badgesPdf, "");
    JobRun control = cupsfilter(controlPdf, "");
    // cupsfilter names the filters it starts on standard error. Without this check the test could
    // pass on a chain that never used pdftopdf.
    EXPECT_NE(badges.err.find("pdftopdf"), std::string::npos) << "CUPS's pdftopdf did not run first:\n" << badges.err;
    expectThreeBadges(badges, control);
    // Behind pdftopdf the cards are those of pdftokavri alone.
    JobRun direct = runPdftokavri(dir, badgesPdf, "");
    EXPECT_TRUE(badges.out == direct.out);
}

// A user's job on a queue made from the PPD: the scheduler chooses pdftokavri for the PDF.
TEST_F(PdfToKavriTest, ThreeBadgesThroughAQueue)
{
    // This test needs a private scheduler on top of Ghostscript, so it has a skip of its own.
    std::string why = cupsdUnavailableReason();
    if (!why.empty())
        GTEST_SKIP() << "No private cupsd: " << why;
    PrivateCupsd cupsd;
    ASSERT_TRUE(cupsd.start()) << cupsd.error();
    const std::string device = cupsd.file("out/card.prn");
    // The file: device makes the scheduler write the printer stream to a plain file, which is read
    // back below.
    CommandResult r = cupsd.cups({"lpadmin", "-p", "KT4", "-E", "-v", "file:" + device, "-m", "kavri/kt4.ppd"});
    ASSERT_EQ(r.status, 0) << r.output << cupsd.logTail();
    std::string lpOutput;
    const int job = cupsd.lp("KT4", {pdf("badges", kThreeBadges)}, &lpOutput);
    ASSERT_GT(job, 0) << lpOutput;
    const int state = cupsd.waitForJob(job, 60);
    const std::string log = cupsd.jobLog(job);
    // 9 is the IPP job state "completed"; 7 is canceled and 8 aborted. The device file is read
    // after this point, when the job has finished writing it.
    ASSERT_EQ(state, 9) << "job " << job << " did not complete:\n" << log;
    EXPECT_NE(log.find("pdftokavri"), std::string::npos) << log;
    // The scheduler logs it and shows it as the job's state message.
    const std::string card3 = "Card 3: document tracks 1 (20 characters), 2 (13 characters), 3 (19 characters)";
    EXPECT_NE(log.find("job-printer-state-message to \"" + card3 + "\""), std::string::npos) << log;
    std::vector<Card> cards = cardsOf(readFile(device));
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].tracks, (std::map<int, std::string>{{1, "%JANE Q EXAMPLE^004217?"}, {2, ";004217=2512?"}}));
    EXPECT_EQ(cards[1].tracks, (std::map<int, std::string>{{1, "%JOHN R SAMPLE^004218?"}, {2, ";004218=2601?"}}));
    EXPECT_EQ(cards[2].tracks, (std::map<int, std::string>{
                                   {1, "%ALEX T DEMO^004219?"}, {2, ";004219=2702?"}, {3, ";0042190000000000=?"}}));
    EXPECT_EQ(cards[1].comment, "~dBadge 2");
}

// Two-sided: a card takes its tracks from either side; the job's MagTrack options fill the
// tracks its pages do not give.
TEST_F(PdfToKavriTest, DuplexCardsAndJobOptionTracks)
{
    // With two sides to a card, pages 1 and 2 make the first card and pages 3 and 4 the second.
    const std::vector<BadgePage> pages = {
        {"FRONT ONE", {"~1%FRONT ONE?"}}, {"BACK ONE", {"~2;1111?"}},
        {"FRONT TWO", {"MEMBER"}}, {"BACK TWO", {"~3;2222?"}},
    };
    // The option values are percent-encoded, which keeps characters such as ; and ? out of the
    // option string: %25OPTION%3F stands for "%OPTION?" and %3B9%3F for ";9?".
    JobRun run = runPdftokavri(dir, pdf("duplex", pages), "Duplex=True MagTrack1=%25OPTION%3F MagTrack2=%3B9%3F");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<Card> cards = cardsOf(run.out);
    ASSERT_EQ(cards.size(), 2u);
    // Card 1's pages give tracks 1 and 2, so neither option shows. Card 2's pages give track 3
    // alone, so both options are used there.
    EXPECT_EQ(cards[0].tracks, (std::map<int, std::string>{{1, "%FRONT ONE?"}, {2, ";1111?"}}));
    EXPECT_EQ(cards[1].tracks, (std::map<int, std::string>{{1, "%OPTION?"}, {2, ";9?"}, {3, ";2222?"}}));
    for (const Card &card : cards) {
        bool back = false;
        // The second byte is the side that cardsOf put there; 1 is the back.
        for (const auto &panel : card.panels)
            back = back || panel[1] == 1;
        EXPECT_TRUE(back) << "a card without its back";
    }
    // These lines count the document's own tracks, so the two that card 2 takes from the options
    // are not named.
    EXPECT_EQ(run.cardLines(), (std::vector<std::string>{"Card 1: document tracks 1 (11 characters), 2 (6 characters)",
                                                         "Card 2: document tracks 3 (6 characters)"}));
}

// A badge as a real browser prints it to PDF (its own fonts, subsets and text layout):
// the stripe read back as typed, the panels those of the page without the track lines.
TEST_F(PdfToKavriTest, BrowserPrintedBadge)
{
    std::string browser = findProgram("chromium");
    if (browser.empty())
        GTEST_SKIP() << "Chromium is not installed";
    // 54.02 x 85.94 mm is about 153.1 x 243.6 points, the same card size that BadgePage has by
    // default.
    const std::string page = "<!DOCTYPE html><html><head><style>"
                             "@page { size: 54.02mm 85.94mm; margin: 0 } body { margin: 0 }"
                             ".bar { background: #1a4dbf; color: white; height: 18mm; font: bold 14pt sans-serif }"
                             ".name { font: bold 11pt sans-serif; margin: 30mm 4mm 0 }"
                             ".tracks { font: 5pt monospace; margin: 8mm 4mm; color: #999 }"
                             "</style></head><body><div class=\"bar\">KAVRI CLUB</div>"
                             "<div class=\"name\">JANE Q EXAMPLE</div><div class=\"tracks\">TRACKS</div></body></html>";
    auto print = [&](const std::string &name, const std::string &tracks) {
        std::string html = page;
        // The search is case-sensitive, so it passes over the "tracks" class names and finds the
        // placeholder in the body.
        html.replace(html.find("TRACKS"), 6, tracks);
        const std::string source = dir.file(name + ".html"), out = dir.file(name + ".pdf");
        EXPECT_TRUE(writeTextFile(source, html));
        // Each print gets its own profile directory. The browser's own header and footer are
        // turned off because they would be printed onto the card.
        CommandResult r = runCommand({browser, "--headless", "--no-sandbox", "--disable-gpu", "--no-pdf-header-footer",
                                      "--user-data-dir=" + dir.file(name + "-profile"), "--print-to-pdf=" + out,
                                      "file://" + source},
                                     {}, 60);
        EXPECT_EQ(r.status, 0) << r.output;
        return runPdftokavri(dir, out, "");
    };
    // The line break puts each tilde at the start of its own line, where an escape line has to
    // begin. The block is the last on the page, so leaving it empty in the control moves nothing
    // else.
    JobRun badge = print("badge", "~1%JANE Q EXAMPLE^004217?<br>~2;004217=2512?");
    JobRun control = print("control", "");
    ASSERT_EQ(badge.status, 0) << badge.err;
    ASSERT_EQ(control.status, 0) << control.err;
    std::vector<Card> cards = cardsOf(badge.out), plain = cardsOf(control.out);
    ASSERT_EQ(cards.size(), 1u);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(cards[0].tracks, (std::map<int, std::string>{{1, "%JANE Q EXAMPLE^004217?"}, {2, ";004217=2512?"}}));
    EXPECT_FALSE(cards[0].panels.empty());
    EXPECT_TRUE(cards[0].panels == plain[0].panels) << "the panels differ from the control's";
}

// A page whose track the stripe cannot carry fails the job before any card is sent,
// naming the page, the track and the character.
TEST_F(PdfToKavriTest, BadTrackOnPageTwoFailsTheJob)
{
    // Page 1 is good on purpose: the empty stream at the end shows that page 2 is checked before
    // card 1 is sent.
    const std::vector<BadgePage> pages = {
        {"GOOD", {"~1%GOOD?"}}, {"BAD", {"~1%BAd?"}}, {"GOOD TOO", {"~1%GOOD TOO?"}}};
    JobRun run = runPdftokavri(dir, pdf("bad", pages), "");
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> errors = run.messages("ERROR: ");
    ASSERT_EQ(errors.size(), 1u) << run.err;
    // rfind from position 0 can match only at the start, so a result of 0 means the message begins
    // with this text. Characters are counted from 1 without the selector: in "%BAd?" the 'd' is
    // the fourth.
    EXPECT_EQ(errors[0].rfind("Page 2: track 1, character 4: 'd'", 0), 0u) << errors[0];
    EXPECT_TRUE(cardsOf(run.out).empty()) << "a card reached the printer";
}

// A PDF without escape text prints as the raster route prints the same page: the raster
// header of CUPS's own chain (gstoraster) with MuPDF's pixels, through rastertokavri.
TEST_F(PdfToKavriTest, DocumentWithoutEscapeTextPrintsAsItsRaster)
{
    if (findProgram("cupsfilter").empty() || access("/usr/lib/cups/filter/gstoraster", X_OK) != 0)
        GTEST_SKIP() << "cupsfilter or gstoraster (cups-filters) is not installed";
    const std::string file = pdf("plain", {{"JANE Q EXAMPLE", {"MEMBER"}}});
    const std::string gsRaster = dir.file("gs.ras");
    // Only the header of this raster is used below; Ghostscript draws edges differently from
    // MuPDF, so its pixels could not be compared byte for byte.
    JobRun cups = runShell(dir, "cupsfilter -p " + quoted(projectPPD()) + " -m application/vnd.cups-raster " + quoted(file));
    ASSERT_EQ(cups.status, 0) << cups.err;
    // Building the string from iterators keeps the zero bytes of the binary raster.
    ASSERT_TRUE(writeTextFile(gsRaster, std::string(cups.out.begin(), cups.out.end())));
    int fd = open(gsRaster.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    cups_raster_t *in = cupsRasterOpen(fd, CUPS_RASTER_READ);
    cups_page_header2_t header;
    ASSERT_TRUE(in && cupsRasterReadHeader2(in, &header));
    // cupsRasterClose does not close the file descriptor, so that is done separately, here and
    // after writing.
    cupsRasterClose(in);
    close(fd);

    // The page on the card's imageable area: the PPD's PaperDimension and ImageableArea of CR80.
    std::vector<unsigned char> data = readFile(file);
    std::string why;
    auto doc = KavriPdfDocument::open(data.data(), data.size(), &why);
    ASSERT_TRUE(doc) << why;
    // The PPD measures the imageable area's top from the bottom of the page, while the placement
    // wants the distance from the top edge: 243.601 - 243.119 is about 0.482 points, the same as
    // on the left. The pixel size comes from the header, so the picture fills that raster exactly.
    const KavriPdfPlacement place{153.12190246582f, 243.600936889648f, 0.481889784336f,
                                  243.600936889648f - 243.119049072266f,
                                  (int)header.cupsWidth, (int)header.cupsHeight, 300, 300};
    KavriPdfPixels px;
    ASSERT_TRUE(doc->render(0, place, px, &why)) << why;
    const std::string mupdfRaster = dir.file("mupdf.ras");
    fd = open(mupdfRaster.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    cups_raster_t *outRas = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
    ASSERT_TRUE(outRas && cupsRasterWriteHeader2(outRas, &header));
    // The rows hold 3 bytes a pixel, so the header's bytes per line must be three times its width.
    // The cast is there because the CUPS function takes a pointer to non-const data.
    for (int y = 0; y < px.height; y++)
        cupsRasterWritePixels(outRas, const_cast<unsigned char *>(px.row(y)), header.cupsBytesPerLine);
    cupsRasterClose(outRas);
    close(fd);

    // Job id, user, title, copies and options are the same as in runPdftokavri, so the two streams
    // can be compared whole.
    JobRun raster = runShell(dir, quoted(std::string(KAVRI_BIN_DIR) + "/rastertokavri") + " 7 user badges 1 '' " +
                                   quoted(mupdfRaster), {"PPD=" + projectPPD()});
    JobRun pdfRun = runPdftokavri(dir, file, "");
    ASSERT_EQ(raster.status, 0) << raster.err;
    ASSERT_EQ(pdfRun.status, 0) << pdfRun.err;
    EXPECT_FALSE(cardsOf(pdfRun.out).empty());
    EXPECT_TRUE(pdfRun.out == raster.out) << "pdftokavri's stream differs from the raster route's";
    // A card without document tracks still gets its line.
    EXPECT_EQ(pdfRun.cardLines(), std::vector<std::string>{"Card 1: no document tracks"});
}

// What cannot be printed fails the job before a byte is sent, with one error line.
TEST_F(PdfToKavriTest, RefusesWhatItCannotOpen)
{
    const std::string text = dir.file("card.txt");
    writeTextFile(text, "not a document\n");
    const std::string plain = pdf("plain", {{"JANE", {"~1%JANE?"}}}), locked = dir.file("locked.pdf");
    // Ghostscript rewrites the good PDF with a user password, which is needed just to open it, and
    // the filter is given none.
    CommandResult r = runCommand({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                                  "-sOwnerPassword=owner", "-sUserPassword=user", "-sOutputFile=" + locked, plain});
    ASSERT_EQ(r.status, 0) << r.output;
    const struct {
        const char *name;
        std::string file, error;
    } cases[] = {
        {"NotAPdf", text, "cannot open the PDF document"},
        {"NeedsAPassword", locked, "cannot open the PDF document: the document needs a password"},
        {"Missing", dir.file("none.pdf"), "Unable to open PDF file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        JobRun run = runPdftokavri(dir, c.file, "");
        EXPECT_EQ(run.status, 1);
        std::vector<std::string> errors = run.messages("ERROR: ");
        // Checks for exactly one error, then looks for the expected words anywhere in it, so the
        // rest of the message is free to vary.
        ASSERT_EQ(errors.size(), 1u) << run.err;
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        EXPECT_TRUE(run.out.empty());
    }
}

} // namespace
