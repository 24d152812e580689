// The preview of the last card: the printer stream read back by the stream
// reader of tools/lib, shown on a page of the printer's web interface.

#include "printer-app/preview.h"

#include <stdint.h>

#include <string>
#include <vector>

#include "printer-app/card_job.h"
#include "tools/lib/prn_reader.h"

namespace {

pappl_printer_t *find_printer(pappl_client_t *client, void *data)
{
    return papplSystemFindPrinter(papplClientGetSystem(client), nullptr, (int)(intptr_t)data, nullptr);
}

bool preview_page(pappl_client_t *client, void *data)
{
    pappl_printer_t *printer = find_printer(client, data);
    if (!printer)
        return false;
    std::vector<unsigned char> stream = kavriAppLastCard(papplPrinterGetID(printer));

    papplClientHTMLPrinterHeader(client, printer, "Last Card", 0, nullptr, nullptr);
    papplClientHTMLPuts(client, "<div class=\"row\"><div class=\"col-12\">\n");
    if (stream.empty())
        papplClientHTMLPuts(client, "<p id=\"no-card\">No card has been printed yet.</p>\n");
    else {
        std::vector<KavriPacket> packets;
        bool whole = kavriReadPackets(stream, packets);
        papplClientHTMLPrintf(client, "<p>%zu bytes in %zu packets%s.</p>\n<pre id=\"packets\">", stream.size(),
                              packets.size(), whole ? "" : ", the stream ends inside a packet");
        for (const KavriPacket &p : packets) {
            std::string line = kavriDescribePacket(p) + "\n";
            papplClientHTMLEscape(client, line.c_str(), line.size());
        }
        papplClientHTMLPuts(client, "</pre>\n");
    }
    papplClientHTMLPuts(client, "</div></div>\n");
    papplClientHTMLPrinterFooter(client);
    return true;
}

} // namespace

void kavriAppAddPreviewPages(pappl_printer_t *printer)
{
    pappl_system_t *system = papplPrinterGetSystem(printer);
    void *id = (void *)(intptr_t)papplPrinterGetID(printer);
    char path[256];
    papplPrinterGetPath(printer, "kavri-preview", path, sizeof(path));
    papplSystemAddResourceCallback(system, path, "text/html", preview_page, id);
    papplPrinterAddLink(printer, "Last Card", path, PAPPL_LOPTIONS_STATUS | PAPPL_LOPTIONS_NAVIGATION);
}
