/*
 * Error-diffused resin lines held back and diffused a batch at a time (see
 * resin_wavefront.h): the page flow hands each line over as it comes, and the
 * batch renders and emits the lines in their order once it is full, a line
 * of another kind comes, or the page ends.  Internal to the RIP (C++ only).
 */
#pragma once

#include "rip/core/pdev.h"

namespace ripimage {

/* Compresses and spools the panel lines just rendered, as the page flow does for every line. */
typedef void (*RipLineEmit)(PDEV *pdev);

/* OemRasterizePLine, except that an error-diffused resin line may go into the page's batch:
   true when it did (the batch emits it later), false when the line was rendered now. */
bool ripRasterizePLineBatched(PDEV *pdev, DWORD *pixels, DWORD count, DWORD margin, DWORD x0, DWORD line,
                              RipLineEmit emit);

/* Takes a clipped, colour-matched line into the batch; false (batch emitted first) when it must be rendered now. */
bool ripResinBatchTake(PDEV *pdev, DWORD *pixels, DWORD count, DWORD margin, DWORD line, RipLineEmit emit);

/* Diffuses the lines held and emits each with its own line number; nothing when none is held. */
void ripResinBatchFlush(PDEV *pdev, RipLineEmit emit);

/* Forgets the lines held (a new page). */
void ripResinBatchReset(PDEV *pdev);

} // namespace ripimage
