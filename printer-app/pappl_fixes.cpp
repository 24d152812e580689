// Workarounds inside PAPPL 1.3.1's job record.

#include "printer-app/pappl_fixes.h"

#include <pthread.h>
#include <string.h>

#include <string>

#include "printer-app/job_process.h"

#ifdef KAVRI_PAPPL_JOB_LAYOUT

namespace {

// The job record of PAPPL 1.3.1 (its job-private.h), field for field.
struct PapplJob {
    // The members are reached through a cast pointer, so their order and types fix the offsets.
    // Those not used here must stay, or attrs and format would be read from the wrong place.
    pthread_rwlock_t rwlock;
    pappl_system_t *system;
    pappl_printer_t *printer;
    int job_id;
    const char *name, *username, *format;
    ipp_jstate_t state;
    pappl_jreason_t state_reasons;
    bool is_canceled;
    char *message;
    pappl_loglevel_t msglevel;
    time_t created, processing, completed, hold_until;
    int impressions, impcompleted;
    ipp_t *attrs;
    char *filename;
    int fd;
    bool streaming;
    void *data;
};

// The record is the one this build knows: its id and printer are where the accessors find them.
PapplJob *record(pappl_job_t *job)
{
    PapplJob *j = reinterpret_cast<PapplJob *>(job);
    // The null test comes first because the others read through j. A record without attributes is
    // refused too, so callers can search attrs unchecked.
    if (!job || j->job_id != papplJobGetID(job) || j->printer != papplJobGetPrinter(job) || !j->attrs)
        return nullptr;
    return j;
}

} // namespace

bool kavriPapplFixJobTexts(pappl_job_t *job, size_t max)
{
    PapplJob *j = record(job);
    if (!j)
        return false;
    if (ipp_attribute_t *name = ippFindAttribute(j->attrs, "job-name", IPP_TAG_ZERO)) {
        const char *value = ippGetString(name, 0, nullptr);
        if (value && strlen(value) > max) {
            std::string cut = kavriAppCutText(value, max);
            // The set may replace the stored string, so value is not used after it and the name is
            // fetched again below. A name of exactly max bytes is left whole.
            ippSetString(j->attrs, &name, 0, cut.c_str());
        }
        if (const char *own = ippGetString(name, 0, nullptr))
            j->name = own;
    }
    if (j->format) {
        // format moves only to an equal string, so its text stays the same. The first match wins;
        // with no match the pointer is left alone.
        for (const char *attr : {"document-format-detected", "document-format-supplied", "document-format"}) {
            ipp_attribute_t *a = ippFindAttribute(j->attrs, attr, IPP_TAG_MIMETYPE);
            const char *value = a ? ippGetString(a, 0, nullptr) : nullptr;
            if (value && strcmp(value, j->format) == 0) {
                j->format = value;
                break;
            }
        }
    }
    return true;
}

bool kavriPapplHoldNew(pappl_job_t *job)
{
    PapplJob *j = record(job);
    if (!j || j->state != IPP_JSTATE_HELD)
        return false;
    // The OR adds the hold reason and keeps those already set.
    j->state_reasons = (pappl_jreason_t)(j->state_reasons | PAPPL_JREASON_JOB_HOLD_UNTIL_SPECIFIED);
    return true;
}

void kavriPapplClearHold(pappl_job_t *job)
{
    papplJobSetReasons(job, PAPPL_JREASON_NONE, PAPPL_JREASON_JOB_HOLD_UNTIL_SPECIFIED);
}

#else

bool kavriPapplFixJobTexts(pappl_job_t *, size_t) { return false; }
bool kavriPapplHoldNew(pappl_job_t *) { return false; }
// This needs only a public PAPPL call, not the record, so it works in this build too.
void kavriPapplClearHold(pappl_job_t *job)
{
    papplJobSetReasons(job, PAPPL_JREASON_NONE, PAPPL_JREASON_JOB_HOLD_UNTIL_SPECIFIED);
}

#endif
