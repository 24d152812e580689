// The preview of the last card: the printer stream drawn by the inspector's
// renderer (front and back as PNG) and listed command by command by the one
// stream reader, on a page of the printer's web interface.

#include "printer-app/preview.h"

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "printer-app/card_job.h"
#include "printer-app/printer_settings.h"
#include "tools/lib/card_preview.h"
#include "tools/lib/inspect.h"
#include "tools/lib/stream_reader.h"

namespace {

// Serves a page about the last card a printer was sent, plus one PNG resource for each side. Each
// request finds its printer anew from the registered name and fetches the card's bytes by printer
// id, so no picture is kept between requests. The page draws the card only to learn which sides
// exist and how large they are; the browser then asks for the PNGs, which are drawn again from the
// bytes held at that moment. Page and pictures each check authorization for themselves.
pappl_printer_t *find_printer(pappl_client_t *client, void *data) { return kavriAppPagePrinter(client, data); }

// A tag of a card's bytes for its pictures' addresses: a browser shows no older card it cached.
unsigned long stream_tag(const std::vector<unsigned char> &stream)
{
    // The XOR and multiply carry only upwards, so the low 31 bits are the same whether unsigned
    // long has 32 or 64 bits.
    unsigned long h = 2166136261u;
    for (unsigned char c : stream)
        h = (h ^ c) * 16777619u;
    // Keeps the tag within 31 bits, so it prints as a non-negative long. An empty stream gives
    // 2166136261 - 2147483648 = 18652613.
    return h & 0x7fffffff;
}

// 'last_card_side()' - A side (0 front, 1 back) of the last card in a stream as PNG; false when there is none.
bool last_card_side(const std::vector<unsigned char> &stream, unsigned side, std::vector<unsigned char> &png)
{
    std::vector<KavriCardPicture> cards;
    // The result is not tested: cards drawn from a stream with a fault can still be shown. The
    // side indexes a card's pictures directly, so it must be 0 or 1.
    kavriRenderCards(stream.data(), stream.size(), cards);
    if (cards.empty() || cards.back().sides[side].empty())
        return false;
    return kavriEncodePng(cards.back().sides[side], png);
}

// Answers a picture request. False without a response means that no printer has the name;
// otherwise the client gets an authorization status, a 404 or the PNG.
bool send_side(pappl_client_t *client, void *data, unsigned side)
{
    pappl_printer_t *printer = find_printer(client, data);
    if (!printer)
        return false;
    // A card may carry a photograph and its tracks a card number: shown only to whom
    // may change the printer's configuration.
    if (http_status_t status = papplClientIsAuthorized(client); status != HTTP_STATUS_CONTINUE)
        return papplClientRespond(client, status, nullptr, nullptr, 0, 0);
    std::vector<unsigned char> png;
    // No card, a card without this side and a failed PNG encoding all end in the same 404.
    if (!last_card_side(kavriAppLastCard(papplPrinterGetID(printer)), side, png))
        return papplClientRespond(client, HTTP_STATUS_NOT_FOUND, nullptr, nullptr, 0, 0);
    // The header announces png.size() bytes, so exactly that many must follow it, and nothing may
    // be written before it.
    if (!papplClientRespond(client, HTTP_STATUS_OK, nullptr, "image/png", 0, png.size()))
        return false;
    httpWrite2(papplClientGetHTTP(client), reinterpret_cast<const char *>(png.data()), png.size());
    return true;
}

// A resource callback receives only the client and the data pointer, which already carries the
// printer's name, so each side has its own function.
bool front_png(pappl_client_t *client, void *data) { return send_side(client, data, 0); }
bool back_png(pappl_client_t *client, void *data) { return send_side(client, data, 1); }

bool preview_page(pappl_client_t *client, void *data)
{
    pappl_printer_t *printer = find_printer(client, data);
    if (!printer)
        return false;
    // True is returned although the page is not shown: the request counts as handled and nothing
    // more is written to it here.
    if (!papplClientHTMLAuthorize(client))
        return true;
    // One copy serves the whole page, so the pictures' tag, the size and the command list all
    // describe the same card even if another is printed meanwhile.
    std::vector<unsigned char> stream = kavriAppLastCard(papplPrinterGetID(printer));

    papplClientHTMLPrinterHeader(client, printer, "Last Card", 0, nullptr, nullptr);
    papplClientHTMLPuts(client, "<div class=\"row\"><div class=\"col-12\">\n");
    if (stream.empty()) {
        papplClientHTMLPuts(client, "<p id=\"no-card\">No card has been printed yet.</p>\n");
    } else {
        std::vector<KavriCardPicture> cards;
        KavriFault fault;
        bool whole = kavriRenderCards(stream.data(), stream.size(), cards, &fault);
        if (!whole)
            papplClientHTMLPrintf(client, "<p id=\"fault\">The stream has a fault at byte %ld: ", (long)fault.offset);
        if (!whole) {
            // The rule is escaped rather than put through the printf above, so that a < or & in it
            // shows as text.
            papplClientHTMLEscape(client, fault.rule.c_str(), fault.rule.size());
            papplClientHTMLPuts(client, "</p>\n");
        }
        if (cards.empty())
            papplClientHTMLPuts(client, "<p id=\"no-picture\">The last job printed no picture (encode only).</p>\n");
        else {
            // A job may hold several cards; the last one drawn is shown, the same choice
            // last_card_side makes for the PNGs.
            const KavriCardPicture &card = cards.back();
            const char *names[2] = {"front", "back"};
            for (unsigned side = 0; side < 2; side++) {
                if (card.sides[side].empty())
                    continue;
                char path[256];
                // These names must match the ones registered in kavriAppAddPreviewPages, or the
                // pictures would not load.
                papplPrinterGetPath(printer, side ? "kavri-back.png" : "kavri-front.png", path, sizeof(path));
                // The pictures are shown at half size, rounded down: 1013 pixels become 506. The
                // tag after the question mark only makes the address differ from card to card;
                // send_side does not read it.
                papplClientHTMLPrintf(client,
                                      "<figure style=\"display:inline-block\"><img id=\"%s\" src=\"%s?%ld\" "
                                      "width=\"%u\" height=\"%u\" alt=\"%s of the last card\">"
                                      "<figcaption>%s</figcaption></figure>\n",
                                      names[side], path, (long)stream_tag(stream), card.sides[side].width / 2,
                                      card.sides[side].height / 2, names[side], side ? "Back" : "Front");
            }
        }
        // PAPPL's HTML printf knows no size_t conversions.
        papplClientHTMLPrintf(client, "<p id=\"card-size\">The last card is %ld bytes.</p>\n<pre id=\"commands\">",
                              (long)stream.size());
        kavriReadStream(
            stream.data(), stream.size(),
            [client](const KavriCommand &c) {
                char offset[32];
                // Right-aligns offsets of up to 8 digits so the commands line up: 120 becomes five
                // spaces, the number and two spaces. Even a 20-digit offset fits the 32 bytes.
                snprintf(offset, sizeof(offset), "%8zu  ", c.offset);
                std::string line = offset + kavriDescribeCommand(c) + "\n";
                papplClientHTMLEscape(client, line.c_str(), line.size());
                return true;
            },
            nullptr);
        papplClientHTMLPuts(client, "</pre>\n");
    }
    // The PDF filter's word on each card's document tracks: which tracks and how long, never their text.
    std::vector<std::pair<int, std::vector<std::string>>> jobs = kavriAppRecentJobCards(papplPrinterGetID(printer), 10);
    // Stands outside the test for an empty stream, so the tracks are listed even when there is no
    // card to show.
    if (!jobs.empty()) {
        papplClientHTMLPuts(client, "<h2>Document tracks of the last jobs</h2>\n<dl id=\"job-cards\">\n");
        for (const auto &[id, lines] : jobs) {
            papplClientHTMLPrintf(client, "<dt>Job %d</dt>\n", id);
            for (const std::string &line : lines) {
                papplClientHTMLPuts(client, "<dd>");
                papplClientHTMLEscape(client, line.c_str(), line.size());
                papplClientHTMLPuts(client, "</dd>\n");
            }
        }
        papplClientHTMLPuts(client, "</dl>\n");
    }
    papplClientHTMLPuts(client, "</div></div>\n");
    papplClientHTMLPrinterFooter(client);
    return true;
}

} // namespace

void kavriAppAddPreviewPages(pappl_printer_t *printer, const char *data)
{
    pappl_system_t *system = papplPrinterGetSystem(printer);
    // The pointer itself is handed to the three callbacks, so the name must live as long as the
    // pages do. The cast only suits the callback type; the name is read back as const.
    void *name = const_cast<char *>(data);
    char path[256];
    papplPrinterGetPath(printer, "kavri-front.png", path, sizeof(path));
    papplSystemAddResourceCallback(system, path, "image/png", front_png, name);
    papplPrinterGetPath(printer, "kavri-back.png", path, sizeof(path));
    papplSystemAddResourceCallback(system, path, "image/png", back_png, name);
    papplPrinterGetPath(printer, "kavri-preview", path, sizeof(path));
    papplSystemAddResourceCallback(system, path, "text/html", preview_page, name);
    // path still holds the preview page's address here, because that page is registered last;
    // registering another after it would send the link elsewhere.
    papplPrinterAddLink(printer, "Last Card", path, PAPPL_LOPTIONS_STATUS | PAPPL_LOPTIONS_NAVIGATION);
}
