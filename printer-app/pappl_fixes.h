// Workarounds for faults of PAPPL 1.3.1 that its interface gives no way
// around: they reach into its job record, whose layout is that version's
// (the build says KAVRI_PAPPL_JOB_LAYOUT only for it).  With another
// version each function does nothing and says so by returning false.
#pragma once

#include <stddef.h>

#include <pappl/pappl.h>

// 'kavriPapplFixJobTexts()' - PAPPL 1.3.1 keeps a job's name and format as pointers into the
// request that created it (or the state file line it was loaded from), both freed soon after;
// the file device names its file after that name.  Points both at the job's own attributes,
// the name cut to max bytes first.  Call while the job is new (its creation event).
bool kavriPapplFixJobTexts(pappl_job_t *job, size_t max);

// 'kavriPapplHoldNew()' - Keeps a job being created from becoming pending when its document
// comes (PAPPL then starts it at once, the newest first); papplJobRelease lets it go.
bool kavriPapplHoldNew(pappl_job_t *job);

// 'kavriPapplClearHold()' - Takes back the mark of kavriPapplHoldNew from a job PAPPL started
// anyway (a raster stream is printed as it comes, held or not).
void kavriPapplClearHold(pappl_job_t *job);
