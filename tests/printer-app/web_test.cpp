// The web interface in a real browser: the Python Selenium script drives headless
// Chromium against a server of the tests; the card it prints is read back here.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cups/cups.h>

#include <string>

#include "tests/printer-app/app_server.h"
#include "tools/lib/stream_reader.h"

namespace {

TEST(PrinterAppWeb, ResinDefaultSetInTheBrowserPrintsTheTestCard)
{
    if (access(AppServer::binary().c_str(), X_OK) != 0)
        GTEST_SKIP() << "kavri-printer-app was not built (PAPPL missing)";
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "python3 is not installed";
    AppServer server;
    ASSERT_TRUE(server.start()) << server.error();
    std::string device = server.addPrinter("kt4");
    ASSERT_FALSE(device.empty()) << server.error();

    std::string script = std::string(KAVRI_SOURCE_DIR) + "/tests/printer-app/web_test.py";
    // Debian's own Python: python3-selenium is installed for it, not for others on the PATH.
    CommandResult r = runCommand({"/usr/bin/python3", script, server.url(""), "kt4"}, {}, 240);
    if (r.status == 77)
        GTEST_SKIP() << r.output;
    ASSERT_EQ(r.status, 0) << r.output << "\n" << server.logTail();

    std::vector<unsigned char> stream = AppServer::deviceBytes(device);
    KavriStream s = kavriParseStream(stream.data(), stream.size());
    ASSERT_TRUE(s.whole) << s.fault.rule;
    int graphics = 0;
    for (const KavriCommand &c : s.commands)
        if (c.kind == KavriCmd::StartOfGraphics) {
            graphics++;
            EXPECT_STREQ(kavriRibbonName(c.value), "K premium");
        } else if (c.kind == KavriCmd::PanelStart) {
            EXPECT_EQ(c.code, '3') << "a resin ribbon has the K panel only";
        }
    EXPECT_EQ(graphics, 1);

    // The track format chosen on the settings page is kept beside the state file and
    // reaches the next card's track.
    std::string settings = server.dir() + "/kavri-printer-app-cards.state";
    CommandResult grep = runCommand({"grep", "-x", "mag1bitdensity 75bpi", settings});
    EXPECT_EQ(grep.status, 0) << "settings file: " << settings;
    std::string png = server.dir() + "/card.png";
    ASSERT_TRUE(writePng(png, 300, 470, 100, 150));
    int job = server.print("kt4", png, "image/png", {"text kavri-mag-track-1 \"%25ABC%3F\""});
    ASSERT_GT(job, 0);
    ASSERT_EQ(server.waitForJob("kt4", job).state, IPP_JSTATE_COMPLETED);
    std::vector<unsigned char> both = AppServer::deviceBytes(device);
    std::vector<unsigned char> second(both.begin() + (long)stream.size(), both.end());
    KavriStream t = kavriParseStream(second.data(), second.size());
    ASSERT_TRUE(t.whole) << t.fault.rule;
    int tracks = 0;
    for (const KavriCommand &c : t.commands)
        if (c.kind == KavriCmd::MagTrack) {
            tracks++;
            EXPECT_EQ(c.density, 75u);
        }
    EXPECT_EQ(tracks, 1);
}

} // namespace
