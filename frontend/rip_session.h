// The RIP's side of a card job, shared by the filter and the Printer
// Application: enable with a write callback and hand over every resolved
// option, then pages, then shut down, always in this order.
#pragma once

#include "rip/api/kavririp.h"

// 'kavriRipBegin()' - Enables the RIP into hKavriRip with the write callback,
// writes and logs every setting of the resolved options, creates the line
// surface and starts the document.  No result is tested.
void kavriRipBegin(KAVRIWRITEPROC write, void *param);
// 'kavriRipEnd()' - Ends the document, deletes the surface, disables the RIP.
void kavriRipEnd(void);
