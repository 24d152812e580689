// A printer's media defaults set over IPP: a media-col-default, media-col-ready,
// media-default or media-ready that names no size libcups knows is refused, and the
// server goes on with its old media.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <cups/cups.h>

#include "tests/printer-app/app_server.h"

namespace {

// Starts one server with a printer kt4 for the whole suite and sends it media attributes over IPP,
// then reads back what the printer reports. Collections built by sizeNamed and sizeOf go through
// set, plain keywords through setKeyword, and both end in setPrinter, which returns the IPP
// status. sizeName asks the printer again on a new connection, so a check rests on the server's
// state and not on the reply alone. As the tests share that server, one that changes the default
// media has to put CR80 back before it ends.
constexpr char kCR80[] = "om_cr80_54.02x85.94mm";
constexpr char kCR79[] = "om_cr79_52.4x84.15mm";

ipp_t *sizeNamed(const char *name)
{
    ipp_t *col = ippNew();
    ippAddString(col, IPP_TAG_ZERO, IPP_TAG_KEYWORD, "media-size-name", nullptr, name);
    return col;
}

// A media-col with dimensions and no name. IPP counts them in hundredths of a millimetre, so
// CR80's 54.02 x 85.94 mm is sizeOf(5402, 8594).
ipp_t *sizeOf(int x, int y)
{
    ipp_t *size = ippNew();
    ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", x);
    ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "y-dimension", y);
    ipp_t *col = ippNew();
    ippAddCollection(col, IPP_TAG_ZERO, "media-size", size);
    // The outer collection holds its own reference to the size, so this gives up only the one from
    // ippNew.
    ippDelete(size);
    return col;
}

struct BadMedia {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char *name;
    // A maker and not a ready collection: set releases what it is given, and the test needs a
    // fresh one for each of its three requests.
    std::function<ipp_t *()> make;
};

// Names that fail by value or by type, then sizes that fail by number. In the last one the two
// dimensions add up to 0, while their difference, 4294967294, does not fit a 32-bit int.
const BadMedia kBadMedia[] = {
    {"UnknownSizeName", [] { return sizeNamed("bogus_size_name"); }},
    {"SizeNameNotAKeyword",
     [] {
         ipp_t *col = ippNew();
         ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-size-name", 3);
         return col;
     }},
    {"ZeroSize", [] { return sizeOf(0, 0); }},
    {"NegativeWidth", [] { return sizeOf(-1, 8560); }},
    {"NegativeHugeSize", [] { return sizeOf(-2147483647, 2147483647); }},
};

class PrinterAppMediaDefaults : public testing::TestWithParam<BadMedia> {
protected:
    // Runs once for the parameterised tests and once for the plain ones, since GoogleTest counts
    // them as two suites; each gets a server of its own.
    static void SetUpTestSuite()
    {
        server_ = new AppServer;
        ASSERT_TRUE(server_->start()) << server_->error();
        ASSERT_FALSE(server_->addPrinter("kt4").empty()) << server_->error();
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    // A Set-Printer-Attributes request to kt4, filled by `fill`, sent; its status.
    template <typename Fill> static ipp_status_t setPrinter(Fill fill)
    {
        http_t *http = httpConnect2("127.0.0.1", server_->port(), nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000,
                                    nullptr);
        if (!http)
            return IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
        ipp_t *request = ippNewRequest(IPP_OP_SET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     server_->printerUri("kt4").c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "test");
        // The operation attributes must be in the request before this, as IPP wants their group
        // ahead of the printer group that fill adds.
        fill(request);
        // cupsDoRequest frees the request; only the response is left to delete.
        ippDelete(cupsDoRequest(http, request, "/ipp/print/kt4"));
        // Taken before any other libcups call can replace the thread's last error.
        ipp_status_t status = cupsLastError();
        httpClose(http);
        return status;
    }

    // Set-Printer-Attributes of one media collection attribute with the given values; its status.
    static ipp_status_t set(const char *attribute, std::initializer_list<ipp_t *> values)
    {
        // The first collection creates the attribute, and each later one is appended by setting
        // the index just past the end: with one value present, ippGetCount gives 1 and the second
        // goes to index 1. The attribute's address is passed because growing it may move it.
        return setPrinter([&](ipp_t *request) {
            ipp_attribute_t *attr = nullptr;
            for (ipp_t *col : values) {
                if (!attr)
                    attr = ippAddCollection(request, IPP_TAG_PRINTER, attribute, col);
                else
                    ippSetCollection(request, &attr, ippGetCount(attr), col);
                // The request keeps its own reference, so the caller's collection is used up here.
                ippDelete(col);
            }
        });
    }

    // Set-Printer-Attributes of one keyword; its status.
    static ipp_status_t setKeyword(const char *attribute, const char *value)
    {
        return setPrinter([&](ipp_t *request) {
            ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, attribute, nullptr, value);
        });
    }

    // The media-size-name of the printer's media-col-default or first media-col-ready; "" when none.
    static std::string sizeName(const char *attribute)
    {
        http_t *http = httpConnect2("127.0.0.1", server_->port(), nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000,
                                    nullptr);
        if (!http)
            return "";
        ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     server_->printerUri("kt4").c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, attribute);
        ipp_t *response = cupsDoRequest(http, request, "/ipp/print/kt4");
        ipp_attribute_t *col = ippFindAttribute(response, attribute, IPP_TAG_BEGIN_COLLECTION);
        // Only a keyword counts as the name; a collection that has a size alone gives "".
        ipp_attribute_t *name =
            col ? ippFindAttribute(ippGetCollection(col, 0), "media-size-name", IPP_TAG_KEYWORD) : nullptr;
        // The string belongs to the response, so it is copied before the response is deleted.
        std::string out = name ? ippGetString(name, 0, nullptr) : "";
        ippDelete(response);
        httpClose(http);
        return out;
    }

    static AppServer *server_;
};

AppServer *PrinterAppMediaDefaults::server_ = nullptr;

TEST_P(PrinterAppMediaDefaults, RefusedAndTheServerGoesOn)
{
    for (const char *attribute : {"media-col-default", "media-col-ready"}) {
        SCOPED_TRACE(attribute);
        EXPECT_EQ(set(attribute, {GetParam().make()}), IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES)
            << cupsLastErrorString();
        // Stops here when the server is gone, so that its log is shown instead of a row of failed
        // requests.
        ASSERT_TRUE(canConnect(server_->port())) << "the server is gone:\n" << server_->logTail();
        EXPECT_EQ(sizeName(attribute), kCR80);
    }
    // One bad value among good ones spoils the whole request.
    EXPECT_EQ(set("media-col-ready", {sizeNamed(kCR79), GetParam().make()}), IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES);
    // The good CR79 came first in the request and sizeName reads the first value, so a request
    // taken in part would show CR79 here.
    EXPECT_EQ(sizeName("media-col-ready"), kCR80);
}

INSTANTIATE_TEST_SUITE_P(Values, PrinterAppMediaDefaults, testing::ValuesIn(kBadMedia),
                         [](const testing::TestParamInfo<BadMedia> &p) { return std::string(p.param.name); });

// A media-default or media-ready keyword of no known size is refused too (PAPPL would
// answer successful-ok and keep the old one).
TEST_F(PrinterAppMediaDefaults, UnknownMediaKeywordIsRefused)
{
    for (const char *attribute : {"media-default", "media-ready"}) {
        SCOPED_TRACE(attribute);
        EXPECT_EQ(setKeyword(attribute, "bogus_media"), IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES)
            << cupsLastErrorString();
    }
    // Neither refused keyword may have moved the default. The same attribute then shows that
    // media-default does reach media-col-default when the keyword is a known one.
    EXPECT_EQ(sizeName("media-col-default"), kCR80);
    EXPECT_EQ(setKeyword("media-default", kCR79), IPP_STATUS_OK) << cupsLastErrorString();
    EXPECT_EQ(sizeName("media-col-default"), kCR79);
    // Back to CR80, which the other tests on this server expect to find.
    EXPECT_EQ(setKeyword("media-default", kCR80), IPP_STATUS_OK) << cupsLastErrorString();
}

// A size the printer takes is still set, by name or by its dimensions.
TEST_F(PrinterAppMediaDefaults, KnownSizesAreStillSet)
{
    EXPECT_EQ(set("media-col-default", {sizeNamed(kCR79)}), IPP_STATUS_OK) << cupsLastErrorString();
    EXPECT_EQ(sizeName("media-col-default"), kCR79);
    // Starts from CR79, so that a size given without a name has something to change. The next
    // check asks only that CR79 is gone, not which name the printer reports for a bare size.
    EXPECT_EQ(set("media-col-default", {sizeOf(5402, 8594)}), IPP_STATUS_OK) << cupsLastErrorString();
    EXPECT_NE(sizeName("media-col-default"), kCR79);
    EXPECT_EQ(set("media-col-default", {sizeNamed(kCR80)}), IPP_STATUS_OK) << cupsLastErrorString();
    EXPECT_EQ(sizeName("media-col-default"), kCR80);
}

} // namespace
