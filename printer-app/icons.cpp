// The app's printer icon, built into the program.

#include "printer-app/icons.h"

#ifdef KAVRI_HAVE_ICONS
// Points a printer's three icon slots at arrays linked into the program, smallest first, copying
// no image bytes; without KAVRI_HAVE_ICONS the driver data is left untouched.
extern const unsigned char kKavriIcon48[], kKavriIcon128[], kKavriIcon512[];
extern const size_t kKavriIcon48Size, kKavriIcon128Size, kKavriIcon512Size;

bool kavriAppSetIcons(pappl_pr_driver_data_t *data)
{
    const struct {
        const unsigned char *png;
        size_t size;
    } icons[3] = {{kKavriIcon48, kKavriIcon48Size}, {kKavriIcon128, kKavriIcon128Size},
                  {kKavriIcon512, kKavriIcon512Size}};
    for (int i = 0; i < 3; i++) {
        // The file name is emptied so that the slot is described by its data and length alone.
        data->icons[i].filename[0] = '\0';
        data->icons[i].data = icons[i].png;
        data->icons[i].datalen = icons[i].size;
    }
    return true;
}
#else
bool kavriAppSetIcons(pappl_pr_driver_data_t *) { return false; }
#endif
