// What kavri-printer-app answers over IPP and HTTP where PAPPL 1.3.1 alone answers
// wrongly, and the printer's identify, supplies and media names as a person meets them.

#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <cups/cups.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/printer-app/app_server.h"

namespace {

class PrinterAppAnswers : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(AppServer::binary().c_str(), X_OK) != 0)
            GTEST_SKIP() << "kavri-printer-app was not built (PAPPL missing)";
        ASSERT_TRUE(server.start()) << server.error();
        ASSERT_FALSE(server.addPrinter("kt4").empty()) << server.error();
    }

    // Sends a request to a resource of the server (TLS is on, the connection is plain); the answer or null.
    ipp_t *send(ipp_t *request, const std::string &resource)
    {
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "test");
        http_t *http =
            httpConnect2("127.0.0.1", active->port(), nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
        if (!http) {
            ippDelete(request);
            return nullptr;
        }
        ipp_t *response = cupsDoRequest(http, request, resource.c_str());
        httpClose(http);
        return response;
    }

    ipp_t *printerRequest(ipp_op_t op, const std::string &printer = "kt4")
    {
        ipp_t *request = ippNewRequest(op);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     active->printerUri(printer).c_str());
        return request;
    }

    ipp_t *getPrinter(const std::vector<const char *> &names, const std::string &printer = "kt4")
    {
        ipp_t *request = printerRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printer);
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", (int)names.size(), nullptr,
                      names.data());
        return send(request, "/ipp/print/" + printer);
    }

    // An HTTP GET of a page: the status and the body.
    std::pair<http_status_t, std::string> page(const std::string &path)
    {
        http_t *http =
            httpConnect2("127.0.0.1", server.port(), nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
        if (!http)
            return {HTTP_STATUS_ERROR, ""};
        httpClearFields(http);
        httpSetField(http, HTTP_FIELD_ACCEPT_LANGUAGE, "en");
        http_status_t status = HTTP_STATUS_ERROR;
        std::string body;
        if (httpGet(http, path.c_str()) == 0) {
            while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
            }
            char buffer[8192];
            ssize_t n;
            while ((n = httpRead2(http, buffer, sizeof(buffer))) > 0)
                body.append(buffer, (size_t)n);
        }
        httpClose(http);
        return {status, body};
    }

    AppServer server;
    AppServer *active = &server;   // the server the requests go to
};

int countOf(ipp_t *response, const char *name)
{
    int n = 0;
    for (ipp_attribute_t *a = ippFirstAttribute(response); a; a = ippNextAttribute(response))
        if (ippGetName(a) && strcmp(ippGetName(a), name) == 0)
            n++;
    return n;
}

std::vector<std::string> stringsOf(ipp_t *response, const char *name)
{
    std::vector<std::string> values;
    ipp_attribute_t *a = ippFindAttribute(response, name, IPP_TAG_ZERO);
    for (int i = 0; a && i < ippGetCount(a); i++)
        values.push_back(ippGetString(a, i, nullptr));
    return values;
}

// PAPPL appends a copy of the attribute to the printer's own attributes on every
// request: the first answer had none, the third two.  The same for a printer added
// at run time and for one loaded from the state by the next server.
TEST_F(PrinterAppAnswers, StringsLanguagesOnceInEveryAnswer)
{
    auto threeAnswers = [this](const char *which) {
        SCOPED_TRACE(which);
        for (int i = 0; i < 3; i++) {
            ipp_t *response = getPrinter({"printer-strings-languages-supported", "printer-strings-uri"});
            ASSERT_NE(response, nullptr);
            EXPECT_EQ(countOf(response, "printer-strings-languages-supported"), 1) << "answer " << i + 1;
            std::vector<std::string> languages = stringsOf(response, "printer-strings-languages-supported");
            EXPECT_EQ(languages.empty() ? "" : languages[0], "en");
            EXPECT_EQ(stringsOf(response, "printer-strings-uri"),
                      (std::vector<std::string>{"http://localhost:" + std::to_string(active->port()) +
                                                "/en.strings"}));
            ippDelete(response);
        }
    };
    threeAnswers("added at run time");
    std::string dir = server.dir();
    server.keepDir();
    server.stop();
    AppServer again(dir);
    ASSERT_TRUE(again.start()) << again.error();
    active = &again;
    threeAnswers("loaded from the state");
    active = &server;
}

// A printer created at run time said printer-id 0 until a restart, so deleting it
// by the id it gave deleted nothing.
TEST_F(PrinterAppAnswers, PrinterAddedAtRunTimeGivesTheIdItIsKnownBy)
{
    ASSERT_FALSE(server.addPrinter("second").empty()) << server.error();
    ipp_t *response = getPrinter({"printer-id"}, "second");
    ASSERT_NE(response, nullptr);
    int id = ippGetInteger(ippFindAttribute(response, "printer-id", IPP_TAG_INTEGER), 0);
    ippDelete(response);
    EXPECT_EQ(id, 2);

    ipp_t *request = ippNewRequest(IPP_OP_DELETE_PRINTER);
    std::string system = "ipp://127.0.0.1:" + std::to_string(server.port()) + "/ipp/system";
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "system-uri", nullptr, system.c_str());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "printer-id", id);
    ippDelete(send(request, "/ipp/system"));
    EXPECT_EQ(cupsLastError(), IPP_STATUS_OK) << cupsLastErrorString();
    ippDelete(getPrinter({"printer-id"}, "second"));
    EXPECT_EQ(cupsLastError(), IPP_STATUS_ERROR_NOT_FOUND) << "the printer is still there";
    ippDelete(getPrinter({"printer-id"}, "kt4"));
    EXPECT_EQ(cupsLastError(), IPP_STATUS_OK) << "the other printer went too";
}

// TLS is on, the client is on the loopback: one printer URI (ipp), so one security
// and one authentication value, where PAPPL said "none,tls".
TEST_F(PrinterAppAnswers, UriSecurityPairsWithEachPrinterUri)
{
    ipp_t *response =
        getPrinter({"printer-uri-supported", "uri-security-supported", "uri-authentication-supported"});
    ASSERT_NE(response, nullptr);
    std::vector<std::string> uris = stringsOf(response, "printer-uri-supported");
    ASSERT_EQ(uris, (std::vector<std::string>{"ipp://localhost:" + std::to_string(server.port()) + "/ipp/print/kt4"}));
    EXPECT_EQ(stringsOf(response, "uri-security-supported"), (std::vector<std::string>{"none"}));
    EXPECT_EQ(stringsOf(response, "uri-authentication-supported"), (std::vector<std::string>{"none"}));
    ippDelete(response);

    // The same in each printer's group of a Get-Printers answer.
    ASSERT_FALSE(server.addPrinter("second").empty()) << server.error();
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTERS);
    std::string system = "ipp://127.0.0.1:" + std::to_string(server.port()) + "/ipp/system";
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "system-uri", nullptr, system.c_str());
    static const char *const names[] = {"printer-name", "printer-uri-supported", "uri-security-supported"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, names);
    response = send(request, "/ipp/system");
    ASSERT_NE(response, nullptr);
    std::vector<std::string> seen;   // "name uris securities" per printer group
    std::string group;
    for (ipp_attribute_t *a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        if (ippGetGroupTag(a) != IPP_TAG_PRINTER) {
            if (!group.empty())
                seen.push_back(group);
            group.clear();
            continue;
        }
        group += std::string(group.empty() ? "" : " ") + ippGetName(a) + "=" + std::to_string(ippGetCount(a));
    }
    if (!group.empty())
        seen.push_back(group);
    ippDelete(response);
    ASSERT_EQ(seen.size(), 2u);
    for (const std::string &g : seen)
        EXPECT_EQ(g, "printer-name=1 printer-uri-supported=1 uri-security-supported=1");
}

// A job held by job-hold-until answered without job-state-reasons at all.
TEST_F(PrinterAppAnswers, HeldJobSaysWhyItIsHeld)
{
    if (access("/usr/bin/ipptool", X_OK) != 0)
        GTEST_SKIP() << "ipptool is not installed";
    std::string png = server.dir() + "/card.png";
    ASSERT_TRUE(writePng(png, 300, 470, 100, 150));
    std::string why;
    int job = server.print("kt4", png, "image/png", {"keyword job-hold-until indefinite"}, &why);
    ASSERT_GT(job, 0) << why;

    ipp_t *request = printerRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ipp_t *response = send(request, "/ipp/print/kt4");
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(ippGetInteger(ippFindAttribute(response, "job-state", IPP_TAG_ENUM), 0), IPP_JSTATE_HELD);
    EXPECT_EQ(stringsOf(response, "job-state-reasons"), (std::vector<std::string>{"job-hold-until-specified"}));
    ippDelete(response);

    // PAPPL's shutdown waits a minute for a held job.
    request = printerRequest(IPP_OP_CANCEL_JOB);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ippDelete(send(request, "/ipp/print/kt4"));
}

// The printer has no light or sound: Identify-Printer shows on its page and in its log.
TEST_F(PrinterAppAnswers, IdentifyShowsOnThePrintersPageAndLog)
{
    ipp_t *response = getPrinter({"identify-actions-supported", "identify-actions-default"});
    EXPECT_EQ(stringsOf(response, "identify-actions-supported"), (std::vector<std::string>{"display"}));
    EXPECT_EQ(stringsOf(response, "identify-actions-default"), (std::vector<std::string>{"display"}));
    ippDelete(response);

    ipp_t *request = printerRequest(IPP_OP_IDENTIFY_PRINTER);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_TEXT, "message", nullptr, "Badge desk\nrow 2");
    ippDelete(send(request, "/ipp/print/kt4"));
    ASSERT_EQ(cupsLastError(), IPP_STATUS_OK) << cupsLastErrorString();

    EXPECT_NE(page("/kt4/").second.find("Identify: Badge desk row 2"), std::string::npos);
    // The printer's state is still whole (PAPPL drops it for the identify reason).
    response = getPrinter({"printer-state-reasons"});
    EXPECT_EQ(stringsOf(response, "printer-state-reasons"), (std::vector<std::string>{"none"}));
    ippDelete(response);
    // One log line, the message's line break made a space.
    EXPECT_NE(server.logTail(400).find("Identify: Badge desk row 2"), std::string::npos) << server.logTail();
}

// printer-supply names the ribbon the printer is set up with; its level is unknown.
TEST_F(PrinterAppAnswers, SupplyIsTheLoadedRibbon)
{
    struct Case {
        const char *ribbon;        // the printer's default, "" for the built-in one
        const char *description;
        const char *colorant;
    } cases[] = {
        {"", "Ribbon: Color (YMCKO)", "multi-color"},
        {"premium-resin", "Ribbon: Premium Resin Black", "black"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        if (*c.ribbon) {
            ASSERT_TRUE(server.setDefault("kt4", "kavri-ribbon-default", c.ribbon));
        }
        // PAPPL asks the driver for its status at most every two seconds.
        ipp_t *response = nullptr;
        for (double deadline = now() + 60; now() < deadline; usleep(100000)) {
            ippDelete(response);
            response = getPrinter({"printer-supply", "printer-supply-description", "printer-supply-info-uri"});
            if (stringsOf(response, "printer-supply-description") == std::vector<std::string>{c.description})
                break;
        }
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(stringsOf(response, "printer-supply-description"), (std::vector<std::string>{c.description}));
        ipp_attribute_t *supply = ippFindAttribute(response, "printer-supply", IPP_TAG_STRING);
        ASSERT_NE(supply, nullptr);
        ASSERT_EQ(ippGetCount(supply), 1);
        int length = 0;
        const char *value = static_cast<const char *>(ippGetOctetString(supply, 0, &length));
        EXPECT_EQ(std::string(value, (size_t)length), std::string("index=0;type=inkRibbon;maxcapacity=100;level=-2;"
                                                                  "colorantname=") +
                                                          c.colorant + ";");
        // The page printer-supply-info-uri names answers with the ribbon.
        std::string uri = stringsOf(response, "printer-supply-info-uri").at(0);
        ippDelete(response);
        std::string path = uri.substr(uri.find('/', strlen("http://")));
        EXPECT_EQ(path, "/kt4/supplies");
        auto [status, body] = page(path);
        EXPECT_EQ(status, HTTP_STATUS_OK);
        EXPECT_NE(body.find(c.description), std::string::npos) << body;
    }
}

// The web pages name the cards, where PAPPL wrote the CR80 as 2.12677 x 3.38346".
TEST_F(PrinterAppAnswers, PagesNameTheCards)
{
    // The media page offers both sizes, the printing defaults the loaded one.
    for (const char *path : {"/kt4/media", "/kt4/printing"}) {
        SCOPED_TRACE(path);
        auto [status, body] = page(path);
        ASSERT_EQ(status, HTTP_STATUS_OK);
        EXPECT_NE(body.find("CR80 (54 x 86 mm)"), std::string::npos);
        if (strcmp(path, "/kt4/media") == 0) {
            EXPECT_NE(body.find("CR79 (52.4 x 84.2 mm)"), std::string::npos);
        }
        EXPECT_EQ(body.find("2.12677"), std::string::npos);
        EXPECT_EQ(body.find("2.06299"), std::string::npos);
    }
    // The strings a client localizes with name them too.
    EXPECT_NE(page("/en.strings").second.find("\"media.om_cr79_52.4x84.15mm\" = \"CR79 (52.4 x 84.2 mm)\";"),
              std::string::npos);
}

} // namespace
