// The app's own printer icon: printer-icons lists three PNGs, 48, 128 and 512
// pixels square, that the server hands out (its web pages show them).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cups/cups.h>

#include "tests/printer-app/app_server.h"
#include "tests/printer-app/socket_printer.h"

namespace {

// The width and height of a PNG from its IHDR chunk; false when it is not a PNG.
bool pngSize(const std::string &png, unsigned &width, unsigned &height)
{
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    // The 24 bytes are the 8 of the signature, the chunk's length and type (4 each), then width
    // and height (4 each), so the reads at 16 and 20 stay inside the string.
    if (png.size() < 24 || png.compare(0, 8, kSignature, 8) != 0 || png.compare(12, 4, "IHDR") != 0)
        return false;
    auto be32 = [&](size_t at) {
        // Each byte goes through unsigned char because a plain char may be signed, and 0x80 or
        // more would then fill the higher bits. Bytes 00 00 02 00 give 2 << 8 = 512.
        return (unsigned)(unsigned char)png[at] << 24 | (unsigned)(unsigned char)png[at + 1] << 16 |
               (unsigned)(unsigned char)png[at + 2] << 8 | (unsigned)(unsigned char)png[at + 3];
    };
    width = be32(16);
    height = be32(20);
    return true;
}

} // namespace

TEST(PrinterAppIcon, PrinterIconsAreTheAppsOwnAtThreeSizes)
{
#ifndef KAVRI_HAVE_ICONS
    GTEST_SKIP() << "the build had no rsvg-convert (librsvg2-bin): the app shows PAPPL's default icon";
#endif
    AppServer server;
    ASSERT_TRUE(server.start()) << server.error();
    ASSERT_FALSE(server.addPrinter("KT4").empty()) << server.error();

    http_t *http = httpConnect2("127.0.0.1", server.port(), nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    ASSERT_NE(http, nullptr);
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, server.printerUri("KT4").c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-icons");
    ipp_t *response = cupsDoRequest(http, request, "/ipp/print/KT4");
    // cupsDoRequest frees the request, so only the response is left to delete.
    httpClose(http);
    ipp_attribute_t *icons = ippFindAttribute(response, "printer-icons", IPP_TAG_URI);
    ASSERT_NE(icons, nullptr) << cupsLastErrorString();
    std::vector<std::string> uris;
    // The strings belong to the response, so they are copied before ippDelete frees it.
    for (int i = 0; i < ippGetCount(icons); i++)
        uris.push_back(ippGetString(icons, i, nullptr));
    ippDelete(response);
    // Fatal, because the loop below indexes three URIs.
    ASSERT_EQ(uris.size(), 3u);

    // The order counts: icon i must have size i.
    const unsigned sizes[3] = {48, 128, 512};
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(uris[i]);
        size_t path = uris[i].find('/', uris[i].find("//") + 2);
        ASSERT_NE(path, std::string::npos);
        std::string png = httpGetPage(server.port(), uris[i].substr(path));
        unsigned width = 0, height = 0;
        ASSERT_TRUE(pngSize(png, width, height)) << "not a PNG (" << png.size() << " bytes)";
        EXPECT_EQ(width, sizes[i]);
        EXPECT_EQ(height, sizes[i]);
    }
}
