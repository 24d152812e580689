// The Printer Application's attributes and Card Settings page agree with the
// card option table, and printer defaults that are not sound are put back and
// never reach the state file.

#include <string.h>
#include <time.h>
#include <unistd.h>

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/card_options.h"
#include "tests/printer-app/app_server.h"

namespace {

// Checks a running server against kKavriCardOptions, then tries to plant bad printer defaults in
// it. The first two tests read the printer's IPP attributes and its settings page and compare them
// with the table: options of Job use in the attributes, those of Printer use on the page. The
// parameterised test sets a good default, sends an unsound one over IPP or the web form, waits for
// the good one to read back, prints a card, and stops the server to look into its state file and
// log. The helpers open a connection for each request, except page and response, which work on the
// caller's.
class AppOptionTest : public AppPrinterTest {
protected:
    http_t *connect() const
    {
        // Blocking, unencrypted, over IPv4, with five seconds to connect; null when that fails.
        // The caller closes it.
        return httpConnect2("127.0.0.1", server.port(), nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    }

    // The printer's attributes; the caller deletes them.
    ipp_t *attributes() const
    {
        http_t *http = connect();
        ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, server.printerUri("kt4").c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
        // Null without a connection, so callers test the response before they read it.
        ipp_t *response = http ? cupsDoRequest(http, request, "/ipp/print/kt4") : nullptr;
        httpClose(http);
        return response;
    }

    // One printer default by Set-Printer-Attributes; the IPP status.
    ipp_status_t setDefault(const char *name, ipp_tag_t tag, const std::string &value) const
    {
        http_t *http = connect();
        ipp_t *request = ippNewRequest(IPP_OP_SET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, server.printerUri("kt4").c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "test");
        // An integer is sent as a number, "1000" as 1000; other values go as strings under the tag
        // given. IPP strings carry their length, so a newline in one arrives as it is.
        if (tag == IPP_TAG_INTEGER)
            ippAddInteger(request, IPP_TAG_PRINTER, IPP_TAG_INTEGER, name, atoi(value.c_str()));
        else
            ippAddString(request, IPP_TAG_PRINTER, tag, name, nullptr, value.c_str());
        ippDelete(cupsDoRequest(http, request, "/ipp/print/kt4"));
        httpClose(http);
        return cupsLastError();
    }

    // A web page of the server as text; "" when it cannot be had.
    std::string page(http_t *http, const std::string &path) const
    {
        // Clears the fields a former request left on the same connection.
        httpClearFields(http);
        // PAPPL takes the server's names in the Host field, and localhost.
        httpSetField(http, HTTP_FIELD_HOST, ("localhost:" + std::to_string(server.port())).c_str());
        if (httpGet(http, path.c_str()) != 0)
            return "";
        return response(http);
    }

    // Reads the answer to a GET or POST already sent. "" stands for a failed request as well as
    // for an empty page, so callers take it as failure.
    static std::string response(http_t *http)
    {
        http_status_t status;
        // CONTINUE means that there are more header lines to read; any other status ends the
        // header, or the connection.
        while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
        }
        std::string text;
        char buffer[8192];
        ssize_t n;
        // 0 is the end of the body and a negative count an error; both end the loop. The body is
        // read whatever the status, and dropped below unless that is OK.
        while ((n = httpRead2(http, buffer, sizeof(buffer))) > 0)
            text.append(buffer, (size_t)n);
        return status == HTTP_STATUS_OK ? text : "";
    }

    // One printer default through PAPPL's Printing Defaults page, as a browser posts it
    // (value URL-encoded); true when the page answered.
    bool setDefaultByForm(const char *attr, const std::string &encodedValue) const
    {
        // The page is fetched first for the session value in its form, which is sent back with the
        // setting.
        http_t *http = connect();
        std::string form = page(http, "/kt4/printing");
        const std::string mark = "name=\"session\" value=\"";
        size_t at = form.find(mark);
        if (at == std::string::npos) {
            httpClose(http);
            return false;
        }
        at += mark.size();
        // Takes the text up to the closing quote: with value="abc" in the form and contrast 1000,
        // the body is session=abc&kavri-contrast=1000. The value is not encoded here, so the
        // caller has to hand it over URL-encoded.
        std::string body = "session=" + form.substr(at, form.find('"', at) - at) + "&" + attr + "=" + encodedValue;
        httpClose(http);
        http = connect();
        httpClearFields(http);
        httpSetField(http, HTTP_FIELD_HOST, ("localhost:" + std::to_string(server.port())).c_str());
        httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/x-www-form-urlencoded");
        // Has to come before httpPost, which sends the length with the header.
        httpSetLength(http, body.size());
        bool ok = httpPost(http, "/kt4/printing") == 0 && httpWrite2(http, body.data(), body.size()) == (ssize_t)body.size();
        // The answer is read only when the whole body went out. True says that a page came back,
        // not that the server took the value.
        ok = ok && !response(http).empty();
        httpClose(http);
        return ok;
    }

    // The default as the printer reports it, in its string form.
    std::string defaultOf(const char *name) const
    {
        ipp_t *response = attributes();
        char text[1024] = "";
        // One text form for every value type, so an integer 5 compares as "5". A missing attribute
        // reads the same as an empty one.
        if (ipp_attribute_t *a = response ? ippFindAttribute(response, name, IPP_TAG_ZERO) : nullptr)
            ippAttributeString(a, text, sizeof(text));
        ippDelete(response);
        return text;
    }

    // Waits until the default reads as wanted; false after a minute.
    bool defaultBecomes(const char *name, const std::string &wanted) const
    {
        // Asks every 50 ms, as the server may put a default back some time after it has answered
        // the request that changed it.
        for (time_t end = time(nullptr) + 60; time(nullptr) < end; usleep(50000))
            if (defaultOf(name) == wanted)
                return true;
        return false;
    }

};

TEST_F(AppOptionTest, AttributesAreTheTables)
{
    ipp_t *response = attributes();
    ASSERT_NE(response, nullptr);
    for (const KavriCardOption &o : kKavriCardOptions) {
        // Options of other uses are not looked for here; those set for the whole printer are
        // checked on the Card Settings page below.
        if (o.app != KavriAppUse::Job)
            continue;
        SCOPED_TRACE(o.ipp);
        std::string name = o.ipp;
        ipp_attribute_t *sup = ippFindAttribute(response, (name + "-supported").c_str(), IPP_TAG_ZERO);
        ipp_attribute_t *def = ippFindAttribute(response, (name + "-default").c_str(), IPP_TAG_ZERO);
        switch (o.type) {
        case KavriOptionType::Keyword: {
            ASSERT_NE(sup, nullptr);
            std::vector<std::string> got, wanted;
            // Compared as lists, so the order must be the table's too. Choices that
            // kavriChoiceOffered turns down must not be announced.
            for (int i = 0; i < ippGetCount(sup); i++)
                got.push_back(ippGetString(sup, i, nullptr));
            for (size_t i = 0; i < o.numChoices; i++)
                if (kavriChoiceOffered(o.choices[i]))
                    wanted.push_back(o.choices[i].ipp);
            EXPECT_EQ(got, wanted);
            ASSERT_NE(def, nullptr);
            EXPECT_STREQ(ippGetString(def, 0, nullptr), kavriDefaultChoice(o).ipp);
            break;
        }
        case KavriOptionType::Integer: {
            ASSERT_NE(sup, nullptr);
            int upper = 0;
            // ippGetRange returns the lower end and stores the upper one.
            EXPECT_EQ(ippGetRange(sup, 0, &upper), o.lower);
            EXPECT_EQ(upper, o.upper);
            ASSERT_NE(def, nullptr);
            EXPECT_EQ(ippGetInteger(def, 0), o.defNumber);
            break;
        }
        case KavriOptionType::Boolean:
            ASSERT_NE(def, nullptr);
            EXPECT_EQ(ippGetBoolean(def, 0), o.defNumber != 0);
            break;
        default:
            EXPECT_EQ(def, nullptr);   // a track has no printer default
            break;
        }
    }
    ippDelete(response);
}

// The Card Settings page has a field for each printer-wide option, with the table's choices.
TEST_F(AppOptionTest, TheCardSettingsPageIsTheTables)
{
    http_t *http = connect();
    ASSERT_NE(http, nullptr);
    std::string settings = page(http, "/kt4/kavri-settings");
    httpClose(http);
    ASSERT_FALSE(settings.empty());

    for (const KavriCardOption &o : kKavriCardOptions) {
        if (o.app != KavriAppUse::Printer)
            continue;
        SCOPED_TRACE(o.ipp);
        std::string field = std::string("name=\"") + o.ipp + "\"";
        size_t at = settings.find(field);
        ASSERT_NE(at, std::string::npos);
        if (o.type != KavriOptionType::Keyword)
            continue;
        // Cut at the end of this select, or the options of the next field would be counted with
        // these.
        std::string select = settings.substr(at, settings.find("</select>", at) - at);
        std::vector<std::string> got, wanted;
        std::string selected;
        const std::string tag = "<option value=\"";
        // The body moves p past the tag it found, so each search goes on from there and the loop
        // ends.
        for (size_t p = select.find(tag); p != std::string::npos; p = select.find(tag, p)) {
            p += tag.size();
            size_t end = select.find('"', p);
            got.push_back(select.substr(p, end - p));
            // Looks at the 9 characters after the value's closing quote, as in value="x" selected.
            if (select.compare(end + 1, 9, " selected") == 0)
                selected = got.back();
        }
        // The page uses the choices' name where the attributes use their ipp keyword, and it lists
        // them all, without asking kavriChoiceOffered.
        for (size_t i = 0; i < o.numChoices; i++)
            wanted.push_back(o.choices[i].name);
        EXPECT_EQ(got, wanted);
        EXPECT_EQ(selected, kavriDefaultChoice(o).name);
    }
}

struct UnsoundDefault {
    const char *label;
    // The full attribute name, ending in -default; the test cuts that ending off for the web form.
    const char *name;
    ipp_tag_t tag;
    const char *good;      // set first, and put back over the unsound one
    const char *goodShown; // as the attribute reads
    // Null in the cases that go by the web form, where form holds the value instead.
    const char *unsound;
    const char *marker;    // a text of the unsound value that must not reach the state file
    const char *form;      // the unsound value URL-encoded for PAPPL's web form; null: by IPP
};

// GoogleTest prints the label with this instead of the bytes of the struct.
void PrintTo(const UnsoundDefault &c, std::ostream *os) { *os << c.label; }

// WithParamInterface adds only the parameter, since the fixture already brings the test base
// class.
class UnsoundPrinterDefault : public AppOptionTest, public ::testing::WithParamInterface<UnsoundDefault> {};

TEST_P(UnsoundPrinterDefault, IsPutBackAndNeverSaved)
{
    const UnsoundDefault &c = GetParam();
    // Gives the printer a known sound value to go back to, and shows that the attribute can be set
    // at all.
    ASSERT_EQ(setDefault(c.name, c.tag, c.good), IPP_STATUS_OK);
    ASSERT_TRUE(defaultBecomes(c.name, c.goodShown)) << defaultOf(c.name);
    if (c.form) {
        std::string attr = c.name;
        // The form's fields have no -default: kavri-contrast-default is posted as kavri-contrast.
        ASSERT_TRUE(setDefaultByForm(attr.substr(0, attr.size() - strlen("-default")).c_str(), c.form));
    } else {
        // The status is left unchecked, as what counts is the default the printer holds
        // afterwards.
        setDefault(c.name, c.tag, c.unsound);
    }
    EXPECT_TRUE(defaultBecomes(c.name, c.goodShown)) << defaultOf(c.name);

    // A plain job afterwards prints, on the default put back.
    std::string png = server.dir() + "/card.png";
    ASSERT_TRUE(writePng(png, 300, 470, 100, 150));
    // No attributes are given, so the job depends on the printer's defaults; an unsound one still
    // in place could end it.
    int job = server.print("kt4", png, "image/png", {});
    ASSERT_GT(job, 0) << server.logTail();
    EXPECT_EQ(server.waitForJob("kt4", job).state, IPP_JSTATE_COMPLETED) << server.logTail();

    std::string dir = server.dir();
    // Called before the stop, so that the state file and the log are still there to be read.
    server.keepDir();
    server.stop();
    std::ifstream in(dir + "/kavri-printer-app.state");
    std::stringstream state;
    state << in.rdbuf();
    // An empty file would pass the search for the marker without proving anything.
    ASSERT_FALSE(state.str().empty());
    EXPECT_EQ(state.str().find(c.marker), std::string::npos) << state.str();
    // The good value must be there as a name and value with a space between, such as
    // "kavri-contrast-default 5".
    EXPECT_NE(state.str().find(std::string(c.name) + " " + c.goodShown), std::string::npos) << state.str();
    std::ifstream logFile(dir + "/log");
    std::stringstream log;
    log << logFile.rdbuf();
    // The refusal must also be in the log, with the attribute's name.
    EXPECT_NE(log.str().find(std::string("Refused the printer default ") + c.name), std::string::npos);
    // Nothing of the temporary files it was written through is left beside it.
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().rfind("kavri-printer-app.state.", 0), std::string::npos)
            << entry.path();
    AppServer cleanup(dir);   // removes the folder
}

// The ribbon and contrast faults come by both ways in, IPP and the web form, where %0A is the
// newline and %20 a space. Written out raw, the newline would start a line of its own in the state
// file, "printer-dns-sd-name Injected". Each marker is a plain piece of the value, so it is found
// even if the characters around it were escaped.
const UnsoundDefault kUnsoundDefaults[] = {
    {"RibbonWithANewline", "kavri-ribbon-default", IPP_TAG_KEYWORD, "premium-resin", "premium-resin",
     "premium-resin\nprinter-dns-sd-name Injected", "Injected", nullptr},
    {"ContrastOutOfRange", "kavri-contrast-default", IPP_TAG_INTEGER, "5", "5", "1000", "1000", nullptr},
    {"UnknownRibbon", "kavri-ribbon-default", IPP_TAG_KEYWORD, "standard-resin", "standard-resin", "bogus",
     "bogus", nullptr},
    {"TrackAsAPrinterDefault", "kavri-mag-track-1-default", IPP_TAG_TEXT, "", "", "%25SECRET%3F", "SECRET", nullptr},
    {"RibbonWithANewlineFromTheWebForm", "kavri-ribbon-default", IPP_TAG_KEYWORD, "premium-resin", "premium-resin",
     nullptr, "Injected", "premium-resin%0Aprinter-dns-sd-name%20Injected"},
    {"ContrastOutOfRangeFromTheWebForm", "kavri-contrast-default", IPP_TAG_INTEGER, "5", "5", nullptr, "1000",
     "1000"},
};

// The labels become test names, so they must be unique and without spaces or hyphens.
INSTANTIATE_TEST_SUITE_P(Defaults, UnsoundPrinterDefault, ::testing::ValuesIn(kUnsoundDefaults),
                         [](const ::testing::TestParamInfo<UnsoundDefault> &p) { return p.param.label; });

} // namespace
