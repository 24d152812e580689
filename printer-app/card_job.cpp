// The jobs of kavri-printer-app.  PAPPL gives a job's document to one of the
// routes below (its raster callbacks, a MIME filter, the print-file callback);
// each of them runs the queue's filter programs in child processes and writes
// what they give back to the device.  Nothing of the RIP lives in this process.
//
// PAPPL 1.3.1 can start one job twice, or two jobs of one printer at once (its
// job check reads the printer's processing job unlocked and marks a job
// processing only in the new thread), and it starts the newest pending job
// first.  Every route therefore goes through a printer's lane: a job that is
// already running is never started again, a second job of the printer waits,
// and before a job ends the newer pending jobs are held, so that PAPPL's next
// start is the oldest one; they are released as soon as that one runs.

#include "printer-app/card_job.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "printer-app/driver.h"
#include "printer-app/image_route.h"
#include "printer-app/job_attributes.h"
#include "printer-app/job_process.h"
#include "printer-app/pappl_fixes.h"
#include "printer-app/printer_settings.h"
#include "printer-app/vendor_options.h"

namespace {

// A card's stream is a few megabytes; anything beyond this is not kept for the preview.
constexpr size_t kCardLimit = 64u << 20;
// What the filter sends on a cancel before it finishes its card; after a card was cut it
// fills the printer's unfinished packet, so the printer drops the card.
constexpr size_t kCutCardEndBytes = 600;
// Job names reach file names (a file: device names its files after the job).
constexpr size_t kNameLimit = 128;

double monotonic(void)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + ts.tv_nsec / 1e9;
}

// ---- The last card of a stream ---------------------------------------------------------

// Follows the packets of a printer stream (ESC _ 0 0, a 32-bit length, the body) and keeps
// the bytes of the last whole card only: memory is one card whatever the job's length.
class CardTracker {
public:
    void feed(const unsigned char *data, size_t size)
    {
        size_t i = 0;
        while (i < size) {
            // Past a body's first four bytes (the command) nothing but the bytes themselves
            // counts: the rest of the packet in this piece is kept in one go.
            if (remaining_ > 0 && bodyLength_ >= sizeof(body_)) {
                size_t run = std::min<size_t>(remaining_, size - i);
                addRun(data + i, run);
                bodyLength_ += (uint32_t)run;
                remaining_ -= (uint32_t)run;
                i += run;
            } else
                byte(data[i++]);
        }
    }
    // The last card: the last one ended, or the one in progress when none has.  An
    // encode-only card in progress at the end is whole (it has no end of page).
    std::vector<unsigned char> take()
    {
        if (hasStart_ && !graphics_ && !finalCounted_) {
            impressions_++;
            finalCounted_ = true;
        }
        if (hasStart_ && !cut_)
            last_ = std::move(current_);
        return std::move(last_);
    }
    // The sides of the whole cards so far (two for a card with a flip).
    unsigned impressions() const { return impressions_; }

private:
    void add(unsigned char b)
    {
        if (current_.size() < kCardLimit)
            current_.push_back(b);
        else
            cut_ = true;
    }
    void addRun(const unsigned char *data, size_t size)
    {
        size_t room = kCardLimit - current_.size();
        if (size > room) {
            cut_ = true;
            size = room;
        }
        current_.insert(current_.end(), data, data + size);
    }
    void byte(unsigned char b)
    {
        if (remaining_ == 0) {
            if (headerLength_ == 0)
                packetStart_ = current_.size();
            header_[headerLength_++] = b;
            add(b);
            static const unsigned char kMagic[4] = {0x1B, 0x5F, 0x30, 0x30};
            if (headerLength_ <= 4 && b != kMagic[headerLength_ - 1]) {
                headerLength_ = 0; // not a packet: bytes between packets (a block of NULs)
                return;
            }
            if (headerLength_ == 8) {
                remaining_ = (uint32_t)header_[4] << 24 | (uint32_t)header_[5] << 16 | (uint32_t)header_[6] << 8 |
                             header_[7];
                headerLength_ = 0;
                bodyLength_ = 0;
            }
            return;
        }
        add(b);
        if (bodyLength_ < sizeof(body_))
            body_[bodyLength_] = b;
        bodyLength_++;
        remaining_--;
        bool command = bodyLength_ == 4 && body_[0] == 0x1B && body_[1] == 0x00 && body_[2] == 0x02;
        if (command && (body_[3] == 'X' || body_[3] == 'R')) {
            // A start of page while this card has one: an encode-only card ended before it.
            if (hasStart_) {
                impressions_++;
                endCard(packetStart_);
            }
            hasStart_ = true;
        }
        if (command && body_[3] == 'J')
            graphics_ = true;
        if (command && body_[3] == 'F')
            flipped_ = true;
        if (remaining_ == 0 && command && body_[3] == 'j') {
            impressions_ += flipped_ ? 2 : 1;
            endCard(current_.size());
        }
    }
    void endCard(size_t end)
    {
        if (!cut_) {
            last_.assign(current_.begin(), current_.begin() + (long)end);
        }
        current_.erase(current_.begin(), current_.begin() + (long)end);
        packetStart_ = 0;
        cut_ = false;
        hasStart_ = !current_.empty();
        graphics_ = flipped_ = false;
    }

    std::vector<unsigned char> current_, last_;
    unsigned char header_[8] = {};
    unsigned headerLength_ = 0;
    uint32_t remaining_ = 0;
    unsigned char body_[4] = {};
    uint32_t bodyLength_ = 0;
    size_t packetStart_ = 0;
    bool hasStart_ = false;
    bool cut_ = false;
    bool graphics_ = false, flipped_ = false, finalCounted_ = false;
    unsigned impressions_ = 0;
};

std::mutex gLastCardMutex;
std::map<int, std::vector<unsigned char>> gLastCards;                 // printer id -> last card
std::map<std::pair<int, int>, std::vector<std::string>> gJobCards;    // (printer, job) -> card lines

// ---- The printers' lanes ---------------------------------------------------------------

struct Lane {
    std::mutex m;
    std::condition_variable cv;
    int running = 0;                 // the job printing, 0 when none
    std::set<int> waiting;           // jobs whose turn has not come
    std::map<int, pthread_t> started; // every job id a route has taken, and the thread that took it
    std::set<int> heldByUs;          // jobs held so that PAPPL starts the oldest first
    bool deciding = false;           // a job is ending: which job PAPPL starts next is being set
    int freePass = 0;                // the job left pending for PAPPL to start next
    int endingThreads = 0;           // job threads past their end, not yet gone
    int releasing = 0;               // releases in flight while a job runs
    double lastEnd = 0;
    std::atomic<double> writeSince{0}; // a device write in progress since then, 0 when none
    std::atomic<bool> offline{false};
    bool dropCutCard = false;        // the server stopped in the middle of a card
};

std::mutex gLanesMutex;
std::map<int, std::unique_ptr<Lane>> gLanes;
pappl_system_t *gSystem = nullptr;

Lane &lane_of(int printer_id)
{
    std::lock_guard<std::mutex> lock(gLanesMutex);
    std::unique_ptr<Lane> &l = gLanes[printer_id];
    if (!l)
        l = std::make_unique<Lane>();
    return *l;
}

struct PrinterList {
    std::vector<pappl_printer_t *> printers;
};

void collect_printer(pappl_printer_t *printer, void *data)
{
    static_cast<PrinterList *>(data)->printers.push_back(printer);
}

struct JobStates {
    bool pending = false;
    std::vector<int> processing;
};

void collect_states(pappl_job_t *job, void *data)
{
    JobStates *s = static_cast<JobStates *>(data);
    if (papplJobGetState(job) == IPP_JSTATE_PENDING)
        s->pending = true;
    else if (papplJobGetState(job) == IPP_JSTATE_PROCESSING)
        s->processing.push_back(papplJobGetID(job));
}

// ---- The journal: job ids given and the job printing, kept across a kill -------------

std::mutex gJournalMutex;
std::string gJournalPath;
std::map<int, int> gNextIds;     // printer id -> next job id given
std::map<int, int> gPrinting;    // printer id -> job printing
std::vector<std::pair<int, int>> gInterrupted; // (printer, job) stopped in the middle by a kill
std::vector<int> gLoadedQueues;  // printers whose state file had pending jobs
const char kInterrupted[] = "The server stopped while printing.";

void write_journal_locked(void)
{
    if (gJournalPath.empty())
        return;
    std::string tmp = gJournalPath + ".tmp";
    FILE *fp = fopen(tmp.c_str(), "w");
    if (!fp)
        return;
    for (const auto &[printer, next] : gNextIds)
        fprintf(fp, "next %d %d\n", printer, next);
    for (const auto &[printer, job] : gPrinting)
        fprintf(fp, "printing %d %d\n", printer, job);
    bool ok = fflush(fp) == 0;
    ok = fclose(fp) == 0 && ok;
    if (ok)
        rename(tmp.c_str(), gJournalPath.c_str());
    else
        unlink(tmp.c_str());
}

void journal_printing(int printer_id, int job_id)
{
    std::lock_guard<std::mutex> lock(gJournalMutex);
    if (job_id)
        gPrinting[printer_id] = job_id;
    else
        gPrinting.erase(printer_id);
    write_journal_locked();
}

// ---- The device ------------------------------------------------------------------------

// The device of one job: every write timed for the offline check, the stream followed for
// the preview.
class DeviceSink : public KavriStreamSink {
public:
    DeviceSink(pappl_job_t *job, pappl_device_t *device, Lane &lane) : job_(job), device_(device), lane_(lane) {}
    ~DeviceSink()
    {
        if (own_)
            papplDeviceClose(own_);
    }
    // After a wait for another job of the printer: PAPPL closes a file: device at the end of
    // every job, so the one it gave this job may be gone; this job opens its own.
    void reopenFileDevice()
    {
        const char *uri = papplPrinterGetDeviceURI(papplJobGetPrinter(job_));
        if (!uri || strncmp(uri, "file:", 5) != 0)
            return;
        std::string name = kavriAppCutText(papplJobGetName(job_), kNameLimit);
        pappl_system_t *system = papplPrinterGetSystem(papplJobGetPrinter(job_));
        if ((own_ = papplDeviceOpen(uri, name.c_str(), papplLogDevice, system)) != nullptr)
            device_ = own_;
    }

    bool write(const unsigned char *data, size_t size) override
    {
        if (lane_.dropCutCard) {
            lane_.dropCutCard = false;
            static const unsigned char zeros[kCutCardEndBytes] = {};
            papplLogJob(job_, PAPPL_LOGLEVEL_INFO, "The printer is told to drop the card cut by the last stop.");
            if (!raw(zeros, sizeof(zeros)))
                return false;
        }
        tracker_.feed(data, size);
        bool ok = raw(data, size);
        report();
        return ok;
    }
    // job-impressions-completed follows the whole cards that reached the device.
    void countImpressions() { counting_ = true; }
    void report()
    {
        unsigned n = tracker_.impressions();
        if (counting_ && n > reported_)
            papplJobSetImpressionsCompleted(job_, (int)(n - reported_));
        reported_ = n;
    }
    // What ends a cut card, after a filter that stopped in the middle of one.
    void endCutCard()
    {
        static const unsigned char zeros[kCutCardEndBytes] = {};
        papplLogJob(job_, PAPPL_LOGLEVEL_INFO, "The card in progress was cut: the printer is told to drop it.");
        raw(zeros, sizeof(zeros));
    }
    void flush() { papplDeviceFlush(device_); }
    std::vector<unsigned char> lastCard()
    {
        std::vector<unsigned char> card = tracker_.take();
        report();
        return card;
    }

private:
    bool raw(const unsigned char *data, size_t size)
    {
        lane_.writeSince = monotonic();
        ssize_t n = papplDeviceWrite(device_, data, size);
        lane_.writeSince = 0;
        if (lane_.offline.exchange(false)) {
            papplPrinterSetReasons(papplJobGetPrinter(job_), PAPPL_PREASON_NONE, PAPPL_PREASON_OFFLINE);
            papplLogJob(job_, PAPPL_LOGLEVEL_INFO, "The printer takes data again.");
        }
        return n >= 0 && (size_t)n == size;
    }

    pappl_job_t *job_;
    pappl_device_t *device_;
    Lane &lane_;
    pappl_device_t *own_ = nullptr;
    CardTracker tracker_;
    bool counting_ = false;
    unsigned reported_ = 0;
};

// The held jobs of a printer, for the release in the lane.
struct PendingJobs {
    std::vector<int> ids;
};

void collect_pending(pappl_job_t *job, void *data)
{
    if (papplJobGetState(job) == IPP_JSTATE_PENDING)
        static_cast<PendingJobs *>(data)->ids.push_back(papplJobGetID(job));
}

// ---- One job's run -------------------------------------------------------------------

// A job whose document has come (PAPPL names its file then).
bool ready(pappl_job_t *job) { return papplJobGetFilename(job) != nullptr; }

// 'release_ready()' - Of the given held jobs, those whose documents have come are pending
// again; one whose document is still coming stays held (its arrival would otherwise be a
// start of PAPPL's own).
void release_ready(pappl_printer_t *printer, Lane &lane, const std::vector<int> &ids)
{
    for (int id : ids) {
        pappl_job_t *held = papplPrinterFindJob(printer, id);
        if (held && !ready(held))
            continue;
        {
            std::lock_guard<std::mutex> lock(lane.m);
            lane.heldByUs.erase(id);
        }
        if (held)
            papplJobRelease(held, nullptr);
    }
}

// 'oldest_ready()' - The oldest job held for the order whose document has come; 0 when none.
// Called with the lane locked.
int oldest_ready(pappl_printer_t *printer, Lane &lane)
{
    for (int id : lane.heldByUs) {
        pappl_job_t *job = papplPrinterFindJob(printer, id);
        if (job && ready(job))
            return id;
    }
    return 0;
}

void release_next_held(pappl_printer_t *printer, Lane &lane);

// A job thread of PAPPL is gone only after PAPPL's end of its job (and its look for the
// next job): from then on no start of PAPPL's can race with ours.
struct ThreadEnd {
    std::vector<int> printers;
    ~ThreadEnd()
    {
        for (int id : printers) {
            Lane &lane = lane_of(id);
            {
                std::lock_guard<std::mutex> lock(lane.m);
                lane.endingThreads--;
            }
            if (pappl_printer_t *printer = papplSystemFindPrinter(gSystem, nullptr, id, nullptr))
                release_next_held(printer, lane);
        }
    }
};
thread_local ThreadEnd tThreadEnd;

void note_thread_end(int printer_id) { tThreadEnd.printers.push_back(printer_id); }

// A job in its printer's lane, from its turn to its end.
class JobRun {
public:
    JobRun(pappl_job_t *job, pappl_device_t *device)
        : job_(job), printer_(papplJobGetPrinter(job)), printerId_(papplPrinterGetID(printer_)),
          jobId_(papplJobGetID(job)), lane_(lane_of(printerId_)), sink_(job, device, lane_),
          process_(job, sink_, kavriAppJobLimits())
    {
    }

    // Waits for the job's turn.  False when the job was started before: PAPPL's second
    // start of a running job, which must not print it again.
    bool enter()
    {
        std::vector<int> release;
        bool waited = false;
        {
            std::unique_lock<std::mutex> lock(lane_.m);
            auto [at, fresh] = lane_.started.insert({jobId_, pthread_self()});
            if (!fresh && !pthread_equal(at->second, pthread_self()))
                return false;
            lane_.waiting.insert(jobId_);
            waited = lane_.running != 0 || lane_.deciding;
            if (lane_.running)
                papplLogJob(job_, PAPPL_LOGLEVEL_DEBUG, "Waiting for job %d of this printer.", lane_.running);
            lane_.cv.wait(lock, [this] {
                return lane_.running == 0 && !lane_.deciding && *lane_.waiting.begin() == jobId_;
            });
            lane_.waiting.erase(jobId_);
            lane_.running = jobId_;
            if (lane_.freePass == jobId_)
                lane_.freePass = 0;
            lane_.heldByUs.erase(jobId_);
            release.assign(lane_.heldByUs.begin(), lane_.heldByUs.end());
            entered_ = true;
        }
        // This job holds the printer: the held ones can be pending again, PAPPL starts none of
        // them now.
        release_ready(printer_, lane_, release);
        if (waited)
            sink_.reopenFileDevice();
        kavriPapplClearHold(job_);
        papplJobSetReasons(job_, PAPPL_JREASON_JOB_PRINTING, PAPPL_JREASON_PRINTER_STOPPED);
        journal_printing(printerId_, jobId_);
        return true;
    }

    ~JobRun()
    {
        if (!entered_)
            return;
        {
            std::lock_guard<std::mutex> lock(gLastCardMutex);
            std::vector<unsigned char> card = sink_.lastCard();
            if (!card.empty())
                gLastCards[printerId_] = std::move(card);
            if (!process_.messages().cards.empty()) {
                gJobCards[{printerId_, jobId_}] = process_.messages().cards;
                while (gJobCards.size() > 1000)
                    gJobCards.erase(gJobCards.begin());
            }
        }
        journal_printing(printerId_, 0);
        {
            // No release may be in flight: its look for a job to start would race PAPPL's.
            std::unique_lock<std::mutex> lock(lane_.m);
            lane_.deciding = true;
            lane_.cv.wait(lock, [this] { return lane_.releasing == 0; });
        }
        // PAPPL starts the newest pending job next: all but the oldest wait, held; when none is
        // pending, the oldest held one is let go.
        PendingJobs pending;
        papplPrinterIterateActiveJobs(printer_, collect_pending, &pending, 1, 0);
        std::sort(pending.ids.begin(), pending.ids.end());
        std::vector<int> held;
        for (size_t i = 1; i < pending.ids.size(); i++)
            if (pappl_job_t *j = papplPrinterFindJob(printer_, pending.ids[i]))
                if (papplJobHold(j, nullptr, "indefinite", 0)) {
                    held.push_back(pending.ids[i]);
                    papplLogJob(j, PAPPL_LOGLEVEL_DEBUG, "Held until the older jobs of the printer have started.");
                }
        int next = pending.ids.empty() ? 0 : pending.ids[0];
        bool releaseNext = false;
        {
            std::lock_guard<std::mutex> lock(lane_.m);
            lane_.heldByUs.insert(held.begin(), held.end());
            if (!next && (next = oldest_ready(printer_, lane_)) != 0) {
                lane_.heldByUs.erase(next);
                releaseNext = true;
            }
        }
        // Pending now, it waits for this job's end: PAPPL starts nothing while this one runs.
        if (releaseNext)
            if (pappl_job_t *j = papplPrinterFindJob(printer_, next))
                papplJobRelease(j, nullptr);
        {
            std::lock_guard<std::mutex> lock(lane_.m);
            lane_.freePass = next;
            lane_.running = 0;
            lane_.deciding = false;
            lane_.lastEnd = monotonic();
            lane_.endingThreads++;
            // Ids far behind are never started again.
            while (lane_.started.size() > 100000)
                lane_.started.erase(lane_.started.begin());
        }
        note_thread_end(printerId_);
        lane_.cv.notify_all();
    }

    // Starts the filter programs; false (with the reason set) when they could not start.
    bool start(const std::vector<KavriJobProcess::Stage> &stages, int inputFd = -1)
    {
        if (kavriJobAnnouncedMoreDocuments(job_))
            return fail("The job announced more than one document; this printer prints jobs of one document, "
                        "so nothing was printed.",
                        PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR);
        for (const KavriJobProcess::Stage &s : stages)
            if (s.program.empty())
                return fail("The program for " + s.label + " is not installed.", PAPPL_JREASON_ABORTED_BY_SYSTEM);
        if (!process_.start(stages, inputFd))
            return fail(process_.reason(), PAPPL_JREASON_ABORTED_BY_SYSTEM);
        started_ = true;
        return true;
    }
    bool write(const void *data, size_t size) { return started_ && process_.write(data, size); }

    // Ends the children and tells the job how it went.
    bool end()
    {
        if (!started_)
            return false;
        started_ = false;
        bool ok = process_.finish();
        sink_.flush();
        if (papplJobIsCanceled(job_))
            return true;
        if (!ok) {
            // A filter that stopped in the middle of a card leaves the printer waiting for the rest of it.
            if (process_.bytesOut() > 0 && !process_.deviceFailed() && !process_.streamEndedWell())
                sink_.endCutCard();
            return fail(process_.reason(), process_.deviceFailed() ? PAPPL_JREASON_PRINTER_STOPPED
                                                                   : PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR);
        }
        return true;
    }

    bool fail(const std::string &why, pappl_jreason_t reason)
    {
        papplJobSetMessage(job_, "%s", why.c_str());
        papplJobSetReasons(job_, reason | PAPPL_JREASON_JOB_COMPLETED_WITH_ERRORS, PAPPL_JREASON_JOB_PRINTING);
        papplLogJob(job_, PAPPL_LOGLEVEL_ERROR, "%s", why.c_str());
        return false;
    }

    // The route's cards are counted from the stream (PAPPL counts the pages of a raster stream itself).
    void countImpressions() { sink_.countImpressions(); }
    pappl_job_t *job() const { return job_; }

private:
    pappl_job_t *job_;
    pappl_printer_t *printer_;
    int printerId_, jobId_;
    Lane &lane_;
    DeviceSink sink_;
    KavriJobProcess process_;
    bool entered_ = false;
    bool started_ = false;
};

// 'job_values_sound()' - PAPPL takes vendor attributes unchecked: a value the table does
// not allow ends the job here, with the reason on the job.
bool job_values_sound(pappl_job_t *job)
{
    std::string name, why;
    if (kavriAppCheckJob(job, name, why))
        return true;
    papplJobSetMessage(job, "The value of '%s' %s.", name.c_str(), why.c_str());
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The value of '%s' %s.", name.c_str(), why.c_str());
    return false;
}

// 'run_without_input()' - Runs the stages of a job whose first program reads its file itself.
bool run_without_input(JobRun &run, const std::vector<KavriJobProcess::Stage> &stages)
{
    int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    bool ok = run.start(stages, devnull);
    if (devnull >= 0)
        close(devnull);
    return ok && run.end();
}

// PAPPL's second start of a job that runs: this thread ends here, before PAPPL's end of
// the job runs a second time for it (that would list the job twice and free it twice).
[[noreturn]] void leave_second_start(pappl_job_t *job)
{
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "Job %d was started a second time; the second start is dropped.",
                papplJobGetID(job));
    pthread_exit(nullptr);
}

// 'job_plan()' - What the job's IPP attributes become on the card printer; media that are
// no card fall back on the card the printer holds.
KavriJobPlan job_plan(pappl_job_t *job, const pappl_pr_options_t *options)
{
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(papplJobGetPrinter(job), &data);
    int loaded = kavriCardForName(data.media_ready[0].size_name);
    return kavriPlanJob(kavriJobAttributesOf(job, options), loaded < 0 ? 0 : loaded);
}

// The card's size in dots at 300 dpi.
unsigned card_dots(int hundredthsOfMm)
{
    return (unsigned)((hundredthsOfMm * 300 + 1270) / 2540);
}

// The argument list of a filter program, as cupsd gives it.
std::vector<std::string> filter_args(pappl_job_t *job, const std::string &program, const std::string &options,
                                     int copies, const char *file = nullptr)
{
    std::vector<std::string> args = {program.substr(program.rfind('/') + 1), std::to_string(papplJobGetID(job)),
                                     kavriAppCutText(papplJobGetUsername(job), kNameLimit),
                                     kavriAppCutText(papplJobGetName(job), kNameLimit), std::to_string(copies),
                                     options};
    if (file)
        args.push_back(file);
    return args;
}

std::vector<std::string> filter_env(void)
{
    std::vector<std::string> env;
    std::string ppd = kavriAppFindPPD();
    if (!ppd.empty())
        env.push_back("PPD=" + ppd);
    if (const char *data = getenv("CUPS_DATADIR"))
        env.push_back(std::string("CUPS_DATADIR=") + data);
    return env;
}

// ---- Raster into the filter --------------------------------------------------------------

// CUPS raster to the filter's standard input: 8-bit RGB, one copy a page (PAPPL and the
// document routes make the copies).
class FilterRaster : public KavriRasterSink {
public:
    explicit FilterRaster(JobRun &run) : run_(run) {}
    ~FilterRaster() override { close(); }

    bool startPage(const cups_page_header2_t &in) override
    {
        if (!ras_ && !(ras_ = cupsRasterOpenIO(write_cb, this, CUPS_RASTER_WRITE_COMPRESSED)))
            return false;
        header_ = in;
        header_.cupsColorSpace = CUPS_CSPACE_RGB;
        header_.cupsColorOrder = CUPS_ORDER_CHUNKED;
        header_.cupsBitsPerColor = 8;
        header_.cupsBitsPerPixel = 24;
        header_.cupsBytesPerLine = header_.cupsWidth * 3;
        header_.NumCopies = 1;
        line_ = 0;
        return !failed_ && cupsRasterWriteHeader2(ras_, &header_) && !failed_;
    }
    bool writeLine(const unsigned char *rgb) override
    {
        if (failed_ || line_ >= header_.cupsHeight)
            return !failed_;
        line_++;
        return cupsRasterWritePixels(ras_, const_cast<unsigned char *>(rgb), header_.cupsBytesPerLine) &&
               !failed_;
    }
    bool endPage() override
    {
        // A page has all its lines: short ones are filled with white.
        std::vector<unsigned char> white(header_.cupsBytesPerLine, 255);
        while (!failed_ && line_ < header_.cupsHeight)
            writeLine(white.data());
        return !failed_;
    }
    void close()
    {
        if (ras_)
            cupsRasterClose(ras_);
        ras_ = nullptr;
    }
    const cups_page_header2_t &header() const { return header_; }

private:
    static ssize_t write_cb(void *ctx, unsigned char *buffer, size_t length)
    {
        FilterRaster *r = static_cast<FilterRaster *>(ctx);
        if (r->failed_ || !r->run_.write(buffer, length)) {
            r->failed_ = true;
            return -1;
        }
        return (ssize_t)length;
    }

    JobRun &run_;
    cups_raster_t *ras_ = nullptr;
    cups_page_header2_t header_ = {};
    unsigned line_ = 0;
    bool failed_ = false;
};

std::vector<KavriJobProcess::Stage> raster_stages(pappl_job_t *job, const pappl_pr_options_t *options)
{
    std::string filter = kavriAppFindFilter("rastertokavri");
    return {{"the card filter", filter, filter_args(job, filter, kavriAppFilterOptions(job, options), 1),
             filter_env()}};
}

// 'claim_start()' - The first start of a job takes it; false for PAPPL's second start of the
// same job (from another thread), which must neither print nor end it again.
bool claim_start(pappl_job_t *job)
{
    Lane &lane = lane_of(papplPrinterGetID(papplJobGetPrinter(job)));
    std::lock_guard<std::mutex> lock(lane.m);
    auto [at, fresh] = lane.started.insert({papplJobGetID(job), pthread_self()});
    return fresh || pthread_equal(at->second, pthread_self());
}

// 'canceled_before_start()' - PAPPL 1.3.1 starts a job whose cancel came after its thread was
// made but before the thread ran (the job then has no file): it ends canceled, not aborted for
// want of its document.  (PAPPL has listed the job as ended once already; its end of the job
// lists it again, which this code cannot prevent.)
bool canceled_before_start(pappl_job_t *job)
{
    if (papplJobGetFilename(job))
        return false;
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Cancelled before it started.");
    papplJobCancel(job);
    return true;
}

// ---- PAPPL's raster callbacks ----------------------------------------------------------

// What a job of the raster callbacks holds between them.
struct RasterJob {
    RasterJob(pappl_job_t *job, pappl_device_t *device) : run(job, device), raster(run) {}
    JobRun run;
    FilterRaster raster;
    std::vector<unsigned char> rgb;
    KavriJobPlan plan;
    KavriPageFitter fitter;   // pages not of the card's size, turned backs, grey
    KavriImage placed;
    std::string why;          // a page that could not be placed
    bool twoSided = false;
    unsigned documentPages = 0; // pages of one copy, 0 when unknown
    unsigned pageCopies = 1;    // copies PAPPL sends as repeated pages
    unsigned pagesDone = 0;
    bool ok = true;
};

bool start_job(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device)
{
    if (!claim_start(job))
        leave_second_start(job);
    if (!job_values_sound(job))
        return false;
    auto rj = std::make_unique<RasterJob>(job, device);
    if (!rj->run.enter())
        leave_second_start(job);
    rj->plan = job_plan(job, options);
    kavriReportPlan(job, rj->plan);
    rj->twoSided = rj->plan.twoSided;
    rj->documentPages = options->num_pages;
    rj->pageCopies = options->copies > 1 ? (unsigned)options->copies : 1;
    if (!rj->run.start(raster_stages(job, options)))
        return false;
    papplJobSetData(job, rj.release());
    return true;
}

bool start_page(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *, unsigned)
{
    RasterJob *rj = static_cast<RasterJob *>(papplJobGetData(job));
    if (!rj)
        return false;
    if (options->header.cupsBitsPerPixel == 8)
        rj->rgb.assign((size_t)options->header.cupsWidth * 3, 0);
    // The back of a card: the second page of each card, counted within one copy of the document.
    unsigned inCopy = rj->documentPages ? rj->pagesDone % rj->documentPages : rj->pagesDone;
    const KavriCardMedia &card = kKavriCardMedia[rj->plan.card];
    rj->fitter.begin(options->header, rj->plan, rj->twoSided && inCopy % 2 == 1, card_dots(card.width),
                     card_dots(card.length));
    // A page to be placed goes to the filter when it is whole: one that cannot be placed
    // never starts a card.  The page callbacks never fail while the filter runs: its status
    // is the job's, at the end.
    if (rj->ok && rj->fitter.passes() && !rj->raster.startPage(options->header))
        rj->ok = false;
    return true;
}

// 'write_line()' - One raster line (sRGB, or grey taken as RGB, 8 bits) to the filter.
bool write_line(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *, unsigned, const unsigned char *line)
{
    RasterJob *rj = static_cast<RasterJob *>(papplJobGetData(job));
    if (!rj || !rj->ok)
        return true;
    if (!rj->fitter.passes()) {
        rj->fitter.add(line);
        return true;
    }
    if (options->header.cupsBitsPerPixel == 8) {
        unsigned width = options->header.cupsWidth;
        unsigned char *p = rj->rgb.data();
        for (unsigned x = 0; x < width; x++, p += 3)
            p[0] = p[1] = p[2] = line[x];
        line = rj->rgb.data();
    }
    if (!rj->raster.writeLine(line))
        rj->ok = false;
    return true;
}

bool end_page(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *, unsigned)
{
    RasterJob *rj = static_cast<RasterJob *>(papplJobGetData(job));
    if (!rj)
        return true;
    if (rj->ok && !rj->fitter.passes()) {
        if (!rj->fitter.finish(rj->placed, rj->why)) {
            rj->ok = false;
            return true;
        }
        cups_page_header2_t header = kavriCardHeader(rj->placed.width, rj->placed.height, 300);
        rj->ok = rj->raster.startPage(header);
        for (unsigned y = 0; rj->ok && y < rj->placed.height; y++)
            rj->ok = rj->raster.writeLine(rj->placed.at(0, y));
    }
    if (rj->ok && !rj->raster.endPage())
        rj->ok = false;
    // PAPPL repeats a document's pages for copies: after a copy with an odd number of
    // pages a blank back ends its card, or the next copy's first page would be that back.
    // Every copy gets the same white back, so that the copies are the same card.
    rj->pagesDone++;
    if (rj->ok && rj->twoSided && rj->pageCopies > 1 && rj->documentPages % 2 == 1 &&
        rj->pagesDone % rj->documentPages == 0) {
        cups_page_header2_t blank = rj->raster.header();
        rj->ok = rj->raster.startPage(blank) && rj->raster.endPage();
    }
    return true;
}

bool end_job(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *)
{
    std::unique_ptr<RasterJob> rj(static_cast<RasterJob *>(papplJobGetData(job)));
    papplJobSetData(job, nullptr);
    if (!rj)
        return false;
    rj->raster.close();
    bool ended = rj->run.end();
    if (!rj->why.empty())
        return rj->run.fail(rj->why, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR);
    return ended && rj->ok;
}

// A printer stream sent as it is, for a client that made one itself.
bool print_file(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *device)
{
    if (!claim_start(job))
        leave_second_start(job);
    if (canceled_before_start(job))
        return true;
    JobRun run(job, device);
    if (!run.enter())
        leave_second_start(job);
    run.countImpressions();
    int fd = open(papplJobGetFilename(job), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return run.fail("Unable to open the job's file.", PAPPL_JREASON_ABORTED_BY_SYSTEM);
    // cat stands in for a filter: the stream passes through the same pump as every job's.
    bool ok = run.start({{"the stream copy", "/bin/cat", {"cat"}, {}}}, fd);
    close(fd);
    return ok && run.end();
}

// 'admit_job()' - What every route of a document does first: a second start of a running
// job leaves, a job canceled before it started ends (*answer true), unsound vendor values
// end it (*answer false); else the job's print options.
pappl_pr_options_t *admit_job(pappl_job_t *job, int pages, bool *answer)
{
    if (!claim_start(job))
        leave_second_start(job);
    *answer = true;
    if (canceled_before_start(job))
        return nullptr;
    *answer = false;
    if (!job_values_sound(job))
        return nullptr;
    return papplJobCreatePrintOptions(job, pages, true);
}

// 'take_turn()' - Waits for the job's turn on its printer; PAPPL's second start of a running
// job leaves here, its options freed.
void take_turn(JobRun &run, pappl_job_t *job, pappl_pr_options_t *options)
{
    if (!run.enter()) {
        papplJobDeletePrintOptions(options);
        leave_second_start(job);
    }
    run.countImpressions();
}

// ---- Documents that need a program of their own ----------------------------------------

// 'document_filter()' - PDF and PostScript: the PDF filter where it is installed, else
// Ghostscript rendering card-sized 300 dpi RGB raster for rastertokavri.
bool document_filter(pappl_job_t *job, pappl_device_t *device, void *)
{
    bool answer;
    pappl_pr_options_t *options = admit_job(job, 0, &answer);
    if (!options)
        return answer;
    JobRun run(job, device);
    take_turn(run, job, options);
    KavriJobAttributes attrs = kavriJobAttributesOf(job, options);
    attrs.placedByProgram = true;
    kavriReportPlan(job, kavriPlanJob(attrs, 0));
    std::string file = papplJobGetFilename(job) ? papplJobGetFilename(job) : "";
    std::string filterOptions = kavriAppFilterOptions(job, options);
    int copies = options->copies > 1 ? options->copies : 1;
    std::vector<KavriJobProcess::Stage> stages;
    std::string pdf = kavriAppFindFilter("pdftokavri");
    if (!pdf.empty() && strcmp(papplJobGetFormat(job), "application/pdf") == 0) {
        stages.push_back({"the PDF filter", pdf, filter_args(job, pdf, filterOptions, copies, file.c_str()),
                          filter_env()});
    } else {
        char width[48], height[48], copiesArg[32];
        snprintf(width, sizeof(width), "-dDEVICEWIDTHPOINTS=%.2f", options->media.size_width * 72.0 / 2540.0);
        snprintf(height, sizeof(height), "-dDEVICEHEIGHTPOINTS=%.2f", options->media.size_length * 72.0 / 2540.0);
        snprintf(copiesArg, sizeof(copiesArg), "-dNumCopies=%d", copies);
        std::string gs = kavriAppFindGhostscript();
        stages.push_back({"Ghostscript",
                          gs,
                          // A document that breaks stops: a card never shows a page Ghostscript had to guess at.
                          {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNOINTERPOLATE", "-dPDFSTOPONERROR",
                           "-sDEVICE=cups", "-r300",
                           width, height, "-dFIXEDMEDIA", "-dPDFFitPage", "-dcupsColorSpace=1",
                           "-dcupsBitsPerColor=8", copiesArg, "-sstdout=%stderr", "-sOutputFile=-", "-f", file},
                          {}});
        std::string filter = kavriAppFindFilter("rastertokavri");
        stages.push_back({"the card filter", filter, filter_args(job, filter, filterOptions, copies), filter_env()});
    }
    papplJobDeletePrintOptions(options);
    return run_without_input(run, stages);
}

// ---- PNG and JPEG ----------------------------------------------------------------------

// 'image_filter()' - A PNG or JPEG picture: the app's own image stage (this program as
// "card-raster", PAPPL's own PNG filter loops in its error path on a picture it cannot
// hold) decodes it within limits and places it on the card as the job's attributes say,
// one page for each copy, for rastertokavri.
bool image_filter(pappl_job_t *job, pappl_device_t *device, void *)
{
    bool answer;
    pappl_pr_options_t *options = admit_job(job, 1, &answer);
    if (!options)
        return answer;
    JobRun run(job, device);
    take_turn(run, job, options);
    KavriJobPlan plan = job_plan(job, options);
    kavriReportPlan(job, plan);
    const KavriCardMedia &card = kKavriCardMedia[plan.card];
    KavriImageJob image;
    image.width = card_dots(card.width);
    image.height = card_dots(card.length);
    image.scaling = plan.scaling;
    image.orientation = plan.orientation;
    image.grey = plan.grey;
    image.copies = options->copies > 1 ? (unsigned)options->copies : 1;
    image.twoSided = plan.twoSided;
    std::vector<std::string> args = {"kavri-printer-app", kKavriImageStage};
    for (const std::string &a : kavriImageStageArgs(papplJobGetFilename(job) ? papplJobGetFilename(job) : "", image))
        args.push_back(a);
    std::string filter = kavriAppFindFilter("rastertokavri");
    std::vector<KavriJobProcess::Stage> stages = {
        {"the image route", "/proc/self/exe", args, {}},
        {"the card filter", filter, filter_args(job, filter, kavriAppFilterOptions(job, options), 1), filter_env()}};
    papplJobDeletePrintOptions(options);
    return run_without_input(run, stages);
}

// 'release_next_held()' - On a printer with no job running or pending, lets the oldest job
// held for the order go (PAPPL starts it); a job left to PAPPL that is gone is forgotten.
void release_next_held(pappl_printer_t *printer, Lane &lane)
{
    JobStates states;
    papplPrinterIterateActiveJobs(printer, collect_states, &states, 1, 0);
    int next = 0;
    {
        std::lock_guard<std::mutex> lock(lane.m);
        if (lane.running || lane.deciding || states.pending || !states.processing.empty())
            return;
        lane.freePass = 0;
        if (!(next = oldest_ready(printer, lane)))
            return;
        lane.heldByUs.erase(next);
        lane.freePass = next;
    }
    if (pappl_job_t *j = papplPrinterFindJob(printer, next))
        papplJobRelease(j, nullptr);
}

// 'job_created()' - A new job: its texts mended, and held when PAPPL might start it before an
// older one (a job of the printer is ending, or another is about to start).  While a job
// runs a new one may be pending: PAPPL starts nothing then.
void job_created(pappl_printer_t *printer, pappl_job_t *job)
{
    kavriPapplFixJobTexts(job, kNameLimit);
    // A raster stream prints as it comes, held or not.
    const char *format = papplJobGetFormat(job);
    if (format && (strcmp(format, "image/pwg-raster") == 0 || strcmp(format, "image/urf") == 0))
        return;
    Lane &lane = lane_of(papplPrinterGetID(printer));
    std::lock_guard<std::mutex> lock(lane.m);
    bool idle = !lane.running && !lane.deciding && !lane.freePass && lane.heldByUs.empty() &&
                !(lane.endingThreads > 0 && monotonic() - lane.lastEnd < 2);
    if (idle) {
        lane.freePass = papplJobGetID(job);
        return;
    }
    // Held, its document's arrival starts nothing: it is let go while a job runs (PAPPL then
    // starts none) or when its turn comes.
    if (kavriPapplHoldNew(job)) {
        lane.heldByUs.insert(papplJobGetID(job));
        papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Held until the older jobs of the printer have started.");
    }
}

// 'release_ready_held()' - While a job of the printer runs, its held jobs whose documents have
// come are pending again: PAPPL starts none of them before that job has ended.
void release_ready_held(pappl_printer_t *printer, Lane &lane)
{
    std::vector<int> ids;
    {
        std::lock_guard<std::mutex> lock(lane.m);
        if (!lane.running || lane.deciding || lane.heldByUs.empty())
            return;
        ids.assign(lane.heldByUs.begin(), lane.heldByUs.end());
        lane.releasing++;
    }
    release_ready(printer, lane, ids);
    {
        std::lock_guard<std::mutex> lock(lane.m);
        lane.releasing--;
    }
    lane.cv.notify_all();
}

// ---- The checks of the timer -----------------------------------------------------------

// 'check_printers()' - Every second: a device that does not open or stopped taking data shows in
// printer-state-reasons; jobs held for the order are not left held on an idle printer.
bool check_printers(pappl_system_t *system, void *)
{
    PrinterList list;
    papplSystemIteratePrinters(system, collect_printer, &list);
    for (pappl_printer_t *printer : list.printers) {
        Lane &lane = lane_of(papplPrinterGetID(printer));
        JobStates states;
        papplPrinterIterateActiveJobs(printer, collect_states, &states, 1, 0);
        int running;
        {
            std::lock_guard<std::mutex> lock(lane.m);
            running = lane.running;
        }
        if (!running && !states.pending && states.processing.empty())
            release_next_held(printer, lane);
        else if (running)
            release_ready_held(printer, lane);

        // PAPPL opens the device before a job's turn and retries every 5 seconds, with the
        // printer stopped: the job is not printing.
        bool opening = !running && !states.processing.empty() && papplPrinterGetState(printer) == IPP_PSTATE_STOPPED;
        double since = lane.writeSince;
        static const unsigned offlineSeconds = kavriAppJobLimits().offlineSeconds;
        bool stalled = running && since > 0 && monotonic() - since > offlineSeconds;
        if ((opening || stalled) && !lane.offline.exchange(true)) {
            papplPrinterSetReasons(printer, PAPPL_PREASON_OFFLINE, PAPPL_PREASON_NONE);
            papplLogPrinter(printer, PAPPL_LOGLEVEL_WARN, "%s", opening ? "The printer's device cannot be opened."
                                                                        : "The printer stopped taking data.");
            for (int id : states.processing)
                if (pappl_job_t *j = papplPrinterFindJob(printer, id); j && opening)
                    papplJobSetReasons(j, PAPPL_JREASON_PRINTER_STOPPED, PAPPL_JREASON_JOB_PRINTING);
        } else if (!opening && !stalled && lane.offline && !running) {
            lane.offline = false;
            papplPrinterSetReasons(printer, PAPPL_PREASON_NONE, PAPPL_PREASON_OFFLINE);
        } else if (!opening && !stalled && lane.offline && running && since == 0) {
            lane.offline = false;
            papplPrinterSetReasons(printer, PAPPL_PREASON_NONE, PAPPL_PREASON_OFFLINE);
        }
    }
    return true;
}

// 'job_event()' - Every job id given is written down at once: a server killed before PAPPL
// saves its state must not give the id again.
void job_event(pappl_system_t *, pappl_printer_t *printer, pappl_job_t *job, pappl_event_t event, void *)
{
    if (event != PAPPL_EVENT_JOB_CREATED || !printer || !job)
        return;
    job_created(printer, job);
    std::lock_guard<std::mutex> lock(gJournalMutex);
    int &next = gNextIds[papplPrinterGetID(printer)];
    next = std::max(next, papplJobGetID(job) + 1);
    write_journal_locked();
}

// 'restart_queues()' - After a restart, the jobs PAPPL loaded as pending start (PAPPL looks
// for them only when a new job comes).
bool restart_queues(pappl_system_t *system, void *)
{
    for (int id : gLoadedQueues) {
        pappl_printer_t *printer = papplSystemFindPrinter(system, nullptr, id, nullptr);
        if (!printer)
            continue;
        JobStates states;
        papplPrinterIterateActiveJobs(printer, collect_states, &states, 1, 0);
        Lane &lane = lane_of(id);
        bool idle;
        {
            std::lock_guard<std::mutex> lock(lane.m);
            idle = !lane.running && !lane.deciding && !lane.freePass && lane.heldByUs.empty();
        }
        if (idle && states.pending && states.processing.empty() && papplPrinterGetState(printer) == IPP_PSTATE_IDLE)
            papplPrinterResume(printer);
    }
    return false;
}

} // namespace

void kavriAppRecoverState(const std::string &stateFile, const std::string &journal)
{
    std::set<std::pair<int, int>> printing;
    {
        std::ifstream in(journal);
        std::string word;
        int printer, value;
        while (in >> word >> printer >> value)
            if (word == "printing")
                printing.insert({printer, value});
    }
    // The job printing when the server was killed, and any job PAPPL saved as processing, end
    // aborted: PAPPL would keep them processing for ever, and their card is cut already.
    std::ifstream in(stateFile);
    if (!in)
        return;
    std::string out, line;
    int printerId = 0;
    bool changed = false;
    while (std::getline(in, line)) {
        if (line.compare(0, 9, "<Printer ") == 0) {
            cups_option_t *o = nullptr;
            int n = cupsParseOptions(line.c_str() + 9, 0, &o);
            const char *id = cupsGetOption("id", n, o);
            printerId = id ? atoi(id) : 0;
            cupsFreeOptions(n, o);
        } else if (line.compare(0, 4, "Job ") == 0) {
            cups_option_t *o = nullptr;
            int n = cupsParseOptions(line.c_str() + 4, 0, &o);
            const char *id = cupsGetOption("id", n, o);
            const char *state = cupsGetOption("state", n, o);
            int jobId = id ? atoi(id) : 0;
            int jobState = state ? atoi(state) : 0;
            if (jobId > 0 && jobState < IPP_JSTATE_STOPPED &&
                (printing.count({printerId, jobId}) || jobState == IPP_JSTATE_PROCESSING)) {
                const char *reasons = cupsGetOption("state_reasons", n, o);
                n = cupsAddIntegerOption("state", IPP_JSTATE_ABORTED, n, &o);
                n = cupsAddIntegerOption("state_reasons",
                                         (reasons ? atoi(reasons) : 0) | PAPPL_JREASON_ABORTED_BY_SYSTEM |
                                             PAPPL_JREASON_JOB_COMPLETED_WITH_ERRORS,
                                         n, &o);
                n = cupsAddIntegerOption("completed", (int)time(nullptr), n, &o);
                line = "Job";
                for (int i = 0; i < n; i++) {
                    line += std::string(" ") + o[i].name + "=\"";
                    for (const char *p = o[i].value; *p; p++) {
                        if (*p == '\\' || *p == '"')
                            line += '\\';
                        line += *p;
                    }
                    line += '"';
                }
                gInterrupted.push_back({printerId, jobId});
                changed = true;
            }
            cupsFreeOptions(n, o);
        }
        out += line + "\n";
    }
    in.close();
    if (!changed)
        return;
    std::string tmp = stateFile + ".tmp";
    FILE *fp = fopen(tmp.c_str(), "w");
    if (!fp)
        return;
    bool ok = fwrite(out.data(), 1, out.size(), fp) == out.size();
    ok = fclose(fp) == 0 && ok;
    if (ok)
        rename(tmp.c_str(), stateFile.c_str());
    else
        unlink(tmp.c_str());
}

std::string kavriAppFilterOptions(pappl_job_t *job, const pappl_pr_options_t *options)
{
    int num = 0;
    cups_option_t *list = nullptr;
    num = kavriAddPlanOptions(job_plan(job, options), num, &list);
    num = kavriAppAddJobOptions(job, num, &list);
    num = kavriAppAddPrinterWideOptions(papplPrinterGetID(papplJobGetPrinter(job)), num, &list);
    std::string out;
    for (int i = 0; i < num; i++) {
        if (!out.empty())
            out += ' ';
        out += kavriAppQuoteOption(list[i].name, list[i].value);
    }
    cupsFreeOptions(num, list);
    return out;
}

bool kavriAppPrintRaster(pappl_job_t *job, pappl_device_t *device,
                         const std::function<bool(KavriRasterSink &sink, pappl_pr_options_t *options)> &produce)
{
    bool answer;
    pappl_pr_options_t *options = admit_job(job, 0, &answer);
    if (!options)
        return answer;
    JobRun run(job, device);
    take_turn(run, job, options);
    bool ok = run.start(raster_stages(job, options));
    if (ok) {
        FilterRaster raster(run);
        bool produced = produce(raster, options);
        raster.close();
        // The filter's status comes first: a producer stops when the filter failed.
        ok = run.end() && (produced || papplJobIsCanceled(job));
    }
    papplJobDeletePrintOptions(options);
    return ok;
}

void kavriAppSetJobCallbacks(pappl_pr_driver_data_t *data)
{
    data->printfile_cb = print_file;
    data->rstartjob_cb = start_job;
    data->rstartpage_cb = start_page;
    data->rwriteline_cb = write_line;
    data->rendpage_cb = end_page;
    data->rendjob_cb = end_job;
}

bool kavriAppAddPDFFilter(pappl_system_t *system)
{
    bool gs = !kavriAppFindGhostscript().empty();
    if (gs || !kavriAppFindFilter("pdftokavri").empty())
        papplSystemAddMIMEFilter(system, "application/pdf", "application/vnd.kavri-kt4", document_filter, nullptr);
    if (gs)
        papplSystemAddMIMEFilter(system, "application/postscript", "application/vnd.kavri-kt4", document_filter,
                                 nullptr);
    return gs || !kavriAppFindFilter("pdftokavri").empty();
}

void kavriAppAddImageFilters(pappl_system_t *system)
{
    // PAPPL looks for a filter to the driver's format before its own filters to raster.
    papplSystemAddMIMEFilter(system, "image/png", "application/vnd.kavri-kt4", image_filter, nullptr);
#ifdef KAVRI_HAVE_JPEG
    papplSystemAddMIMEFilter(system, "image/jpeg", "application/vnd.kavri-kt4", image_filter, nullptr);
#endif
}

void kavriAppStartJobs(pappl_system_t *system, const std::string &journal)
{
    // A child that ends early closes its pipe: the write must fail, not end the server.
    signal(SIGPIPE, SIG_IGN);
    gSystem = system;
    {
        std::lock_guard<std::mutex> lock(gJournalMutex);
        gJournalPath = journal;
        std::ifstream in(journal);
        std::string word;
        int printer, value;
        while (in >> word >> printer >> value) {
            if (word == "next")
                gNextIds[printer] = value;
            else if (word == "printing")
                gPrinting[printer] = value;
        }
    }
    PrinterList list;
    papplSystemIteratePrinters(system, collect_printer, &list);
    for (pappl_printer_t *printer : list.printers) {
        int id = papplPrinterGetID(printer);
        std::lock_guard<std::mutex> lock(gJournalMutex);
        if (auto it = gNextIds.find(id); it != gNextIds.end() && it->second > papplPrinterGetNextJobID(printer))
            papplPrinterSetNextJobID(printer, it->second);
        if (gPrinting.count(id))
            lane_of(id).dropCutCard = true;
        JobStates states;
        papplPrinterIterateActiveJobs(printer, collect_states, &states, 1, 0);
        if (states.pending)
            gLoadedQueues.push_back(id);
    }
    for (const auto &[printerId, jobId] : gInterrupted) {
        pappl_printer_t *printer = papplSystemFindPrinter(system, nullptr, printerId, nullptr);
        if (pappl_job_t *job = printer ? papplPrinterFindJob(printer, jobId) : nullptr)
            papplJobSetMessage(job, "%s", kInterrupted);
        lane_of(printerId).dropCutCard = true;
    }
    gPrinting.clear();
    {
        std::lock_guard<std::mutex> lock(gJournalMutex);
        write_journal_locked();
    }
    papplSystemSetEventCallback(system, job_event, nullptr);
    papplSystemAddTimerCallback(system, 0, 1, check_printers, nullptr);
    papplSystemAddTimerCallback(system, time(nullptr) + 1, 1, restart_queues, nullptr);
}

std::vector<unsigned char> kavriAppLastCard(int printer_id)
{
    std::lock_guard<std::mutex> lock(gLastCardMutex);
    auto it = gLastCards.find(printer_id);
    return it == gLastCards.end() ? std::vector<unsigned char>() : it->second;
}

std::vector<std::string> kavriAppJobCards(int printer_id, int job_id)
{
    std::lock_guard<std::mutex> lock(gLastCardMutex);
    auto it = gJobCards.find({printer_id, job_id});
    return it == gJobCards.end() ? std::vector<std::string>() : it->second;
}

std::vector<std::pair<int, std::vector<std::string>>> kavriAppRecentJobCards(int printer_id, size_t max)
{
    std::lock_guard<std::mutex> lock(gLastCardMutex);
    std::vector<std::pair<int, std::vector<std::string>>> out;
    for (auto it = gJobCards.rbegin(); it != gJobCards.rend() && out.size() < max; ++it)
        if (it->first.first == printer_id)
            out.push_back({it->first.second, it->second});
    return out;
}
