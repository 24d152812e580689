// kavri-printer-app as a CUPS user meets it: a private cupsd makes an IPP Everywhere
// queue of it with lpadmin -m everywhere and prints through it with lp.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cups/cups.h>

#include <fstream>
#include <string>

#include "tests/e2e/cupsd_harness.h"
#include "tests/printer-app/app_server.h"
#include "tools/lib/card_preview.h"
#include "tools/lib/stream_reader.h"

namespace {

// The app with printer kt4, and a private cupsd with an everywhere queue "kavriapp" of it,
// made with the README's command.
class PrinterAppFromCups : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(AppServer::binary().c_str(), X_OK) != 0)
            GTEST_SKIP() << "kavri-printer-app was not built (PAPPL missing)";
        if (std::string why = cupsdUnavailableReason(); !why.empty())
            GTEST_SKIP() << "No private cupsd: " << why;
        ASSERT_TRUE(app.start()) << app.error();
        device = app.addPrinter("kt4");
        ASSERT_FALSE(device.empty()) << app.error();
        ASSERT_TRUE(cupsd.start()) << cupsd.error();
        CommandResult r = cupsd.cups(
            {"lpadmin", "-p", "kavriapp", "-E", "-v", app.printerUri("kt4"), "-m", "everywhere"}, 60);
        ASSERT_EQ(r.status, 0) << r.output << cupsd.logTail();
    }

    AppServer app;
    std::string device;
    PrivateCupsd cupsd{KavriDriverFiles::Installed};
};

TEST_F(PrinterAppFromCups, EverywhereQueueOffersBothCardsAndPrintsACard)
{
    // The queue's PPD (cupsd makes it after lpadmin returns) has both cards. CUPS 2.4 names a
    // size it does not know by its dimensions, whatever the printer calls it.
    std::string ppd;
    for (double deadline = now() + 30; now() < deadline && ppd.find("*CloseUI: *PageSize") == std::string::npos;
         usleep(100000)) {
        std::ifstream f(cupsd.file("etc/ppd/kavriapp.ppd"));
        ppd.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(ppd.empty()) << "no PPD in " << cupsd.file("etc/ppd") << cupsd.logTail();
    EXPECT_NE(ppd.find("*DefaultPageSize: 54.02x85.94mm"), std::string::npos) << ppd.substr(0, 4000);
    EXPECT_NE(ppd.find("*PageSize 52.4x84.15mm:"), std::string::npos) << ppd.substr(0, 4000);

    // A card printed with lp reaches the app's printer as one card.
    std::string png = app.dir() + "/badge.png";
    ASSERT_TRUE(writePng(png, 638, 1015, 100, 200));
    std::string lpOutput;
    int job = cupsd.lp("kavriapp", {png}, &lpOutput);
    ASSERT_GT(job, 0) << lpOutput;
    EXPECT_EQ(cupsd.waitForJob(job, 90), IPP_JSTATE_COMPLETED) << cupsd.jobLog(job);
    // cupsd's job is the app's first.
    JobOutcome outcome = app.waitForJob("kt4", 1, 60);
    EXPECT_EQ(outcome.state, IPP_JSTATE_COMPLETED) << outcome.message << app.logTail();
    std::vector<unsigned char> stream = AppServer::deviceBytes(device);
    EXPECT_EQ(commandsOf(stream, KavriCmd::StartOfGraphics).size(), 1u);
}

// An IPP Everywhere queue's CR79: lp -o PageSize=52.4x84.15mm sends a media-col with the
// size only (CUPS names the size by its dimensions); the card printed is a CR79.
TEST_F(PrinterAppFromCups, Cr79ByItsSizePrintsOnCr79)
{
    std::string png = app.dir() + "/badge.png";
    ASSERT_TRUE(writePng(png, 619, 994, 100, 200));
    std::string lpOutput;
    int job = cupsd.lp("kavriapp", {"-o", "PageSize=52.4x84.15mm", png}, &lpOutput);
    ASSERT_GT(job, 0) << lpOutput;
    EXPECT_EQ(cupsd.waitForJob(job, 90), IPP_JSTATE_COMPLETED) << cupsd.jobLog(job);
    JobOutcome outcome = app.waitForJob("kt4", 1, 60);
    ASSERT_EQ(outcome.state, IPP_JSTATE_COMPLETED) << outcome.message << app.logTail();
    std::vector<unsigned char> stream = AppServer::deviceBytes(device);
    std::vector<KavriCardPicture> cards;
    ASSERT_TRUE(kavriRenderCards(stream.data(), stream.size(), cards));
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_TRUE(cards[0].cr79) << "printed on the CR80 form";
}

} // namespace
