// The KT450cx as PAPPL sees it: the driver's name, media, resolution and
// attributes, and the test card.

#include "printer-app/driver.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "printer-app/card_job.h"
#include "printer-app/vendor_options.h"
#include "tools/lib/card_preview.h"

const char kKavriDriverName[] = "kavri_kt450cx";
const char kKavriDriverDescription[] = "Kavri KT450cx";

namespace {

// 'test_card()' - The test card: colour bands, grey steps and a black bar, as a PNG
// written afresh into the temporary directory (renamed into place, so a job
// still reading the last one keeps it).
const char *test_card(pappl_printer_t *, char *buffer, size_t bufsize)
{
    KavriImage image;
    image.width = 638;
    image.height = 1015;
    image.channels = 3;
    image.pixels.assign((size_t)image.width * image.height * 3, 255);
    for (unsigned y = 0; y < image.height; y++)
        for (unsigned x = 0; x < image.width; x++) {
            unsigned char *p = image.at(x, y);
            if (y >= 100 && y < 400) { // bands of red, green, blue, cyan, magenta, yellow
                static const unsigned char bands[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                                                          {0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
                const unsigned char *c = bands[x * 6 / image.width];
                p[0] = c[0], p[1] = c[1], p[2] = c[2];
            } else if (y >= 500 && y < 700) { // eight grey steps
                p[0] = p[1] = p[2] = (unsigned char)(255 - (x * 8 / image.width) * 255 / 7);
            } else if (y >= 800 && y < 900 && x >= 100 && x < 538) {
                p[0] = p[1] = p[2] = 0;
            }
        }
    const char *dir = getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/kavri-test-card-" + std::to_string(getpid());
    std::vector<unsigned char> png;
    if (!kavriEncodePng(image, png))
        return nullptr;
    std::string tmp = path + ".tmp";
    FILE *fp = fopen(tmp.c_str(), "wb");
    if (!fp)
        return nullptr;
    bool ok = fwrite(png.data(), 1, png.size(), fp) == png.size();
    ok = fclose(fp) == 0 && ok;
    path += ".png";
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0 || path.size() >= bufsize)
        return nullptr;
    snprintf(buffer, bufsize, "%s", path.c_str());
    return buffer;
}

} // namespace

bool kavriAppDriverCallback(pappl_system_t *, const char *driver_name, const char *, const char *,
                            pappl_pr_driver_data_t *data, ipp_t **attrs, void *)
{
    if (strcmp(driver_name, kKavriDriverName) != 0)
        return false;

    kavriAppSetJobCallbacks(data);
    data->testpage_cb = test_card;
    data->format = "application/vnd.kavri-kt4";
    snprintf(data->make_and_model, sizeof(data->make_and_model), "%s", kKavriDriverDescription);
    data->ppm = 2;
    data->ppm_color = 2;
    data->kind = PAPPL_KIND_PHOTO;
    data->color_supported = PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_COLOR | PAPPL_COLOR_MODE_MONOCHROME;
    data->color_default = PAPPL_COLOR_MODE_COLOR;
    data->raster_types = PAPPL_PWG_RASTER_TYPE_SRGB_8 | PAPPL_PWG_RASTER_TYPE_SGRAY_8;
    data->duplex = PAPPL_DUPLEX_NORMAL;
    data->sides_supported = PAPPL_SIDES_ONE_SIDED | PAPPL_SIDES_TWO_SIDED_LONG_EDGE;
    data->sides_default = PAPPL_SIDES_ONE_SIDED;
    data->orient_default = IPP_ORIENT_PORTRAIT;
    data->quality_default = IPP_QUALITY_NORMAL;
    data->scaling_default = PAPPL_SCALING_FILL;
    data->num_resolution = 1;
    data->x_resolution[0] = data->y_resolution[0] = 300;
    data->x_default = data->y_default = 300;
    data->left_right = data->bottom_top = kKavriCardMargin;

    data->num_media = 0;
    for (const KavriCardMedia &m : kKavriCardMedia)
        data->media[data->num_media++] = m.pwg;
    data->num_source = 1;
    data->source[0] = "main";
    pappl_media_col_t &ready = data->media_ready[0];
    memset(&ready, 0, sizeof(ready));
    snprintf(ready.size_name, sizeof(ready.size_name), "%s", kKavriCardMedia[0].pwg);
    snprintf(ready.source, sizeof(ready.source), "main");
    snprintf(ready.type, sizeof(ready.type), "stationery");
    ready.size_width = kKavriCardMedia[0].width;
    ready.size_length = kKavriCardMedia[0].length;
    ready.left_margin = ready.right_margin = ready.top_margin = ready.bottom_margin = kKavriCardMargin;
    data->media_default = ready;
    data->num_type = 1;
    data->type[0] = "stationery";

    if (!*attrs)
        *attrs = ippNew();
    kavriAppAddVendorAttributes(data, *attrs);
    return true;
}

