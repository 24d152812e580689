// DNS-SD names of the server and its printers.
//
// PAPPL 1.3.1 advertises the server and its printers through avahi, but:
// - a printer added while the server runs is not announced until a restart;
// - a name that another server on this host already has is refused by avahi
//   ("Local name collision") and PAPPL leaves the service unannounced, with no
//   new name;
// - when avahi-daemon (or the D-Bus it needs) is not up when the server starts,
//   nothing is announced when it comes up.
// Setting a DNS-SD name through PAPPL's API makes it announce that service
// afresh, so a client of our own watches avahi and the services on the link,
// and a thread of ours gives the server and every printer, old or new, a free
// name and sets it again whenever avahi-daemon (re)appears.  It is a thread, not
// a timer of the system: PAPPL runs its timers holding the system's lock, which
// papplSystemSetDNSSDName waits for.

#include "printer-app/dnssd.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>
#include <dlfcn.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

namespace {

// The service types whose names the server and its printers take: the
// system's web page and every printer's IPP service.
const char kSystemType[] = "_http._tcp";
const char kPrinterType[] = "_ipp._tcp";
// How often the client is tried again while D-Bus is not there, and how long a
// name set may stay unseen on the link before it is set again (PAPPL's own
// client may reconnect to a restarted avahi-daemon after ours).
const int kRetrySeconds = 5;

struct Watcher {
    pappl_system_t *system = nullptr;
    std::thread worker;
    std::condition_variable wake;
    bool stop = false;
    std::mutex lock; // everything below; avahi's thread and PAPPL's timer share it
    AvahiThreadedPoll *poll = nullptr;
    AvahiClient *client = nullptr;
    bool failed = false;   // the client died (D-Bus went): make a new one
    time_t nextTry = 0;    // when a client is next tried while there is none
    bool running = false;  // avahi-daemon is up and the browsers have run through
    int browsersDone = 0;  // browsers that have listed what was there
    std::set<AvahiServiceResolver *> resolving; // resolvers not yet answered
    unsigned generation = 0; // goes up each time avahi-daemon comes up
    std::string host;      // avahi's host name, e.g. "vm"
    std::string hostFqdn;  // e.g. "vm.local"
    bool logged = false;   // the wait for avahi was logged

    // Every service seen on the link: (type, name) -> instance -> "host:port".
    using Instance = std::tuple<AvahiIfIndex, AvahiProtocol>;
    std::map<std::pair<std::string, std::string>, std::map<Instance, std::string>> seen;

    // The names set for the system (id 0) and the printers, and the generation set in.
    struct Applied {
        std::string name;
        unsigned generation = 0;
        time_t at = 0;
    };
    std::map<int, Applied> applied;
};

Watcher gWatcher;

void resolved(AvahiServiceResolver *r, AvahiIfIndex iface, AvahiProtocol proto, AvahiResolverEvent event,
              const char *name, const char *type, const char *, const char *host, const AvahiAddress *,
              uint16_t port, AvahiStringList *, AvahiLookupResultFlags, void *)
{
    {
        std::lock_guard<std::mutex> hold(gWatcher.lock);
        // One of a client that avahi-daemon has since left behind is not counted.
        if (!gWatcher.resolving.erase(r))
            return;
        if (event == AVAHI_RESOLVER_FOUND)
            gWatcher.seen[{type, name}][{iface, proto}] = std::string(host ? host : "") + ":" + std::to_string(port);
    }
    avahi_service_resolver_free(r);
}

void browsed(AvahiServiceBrowser *b, AvahiIfIndex iface, AvahiProtocol proto, AvahiBrowserEvent event,
             const char *name, const char *type, const char *domain, AvahiLookupResultFlags, void *)
{
    std::lock_guard<std::mutex> hold(gWatcher.lock);
    switch (event) {
    case AVAHI_BROWSER_NEW:
        if (AvahiServiceResolver *r =
                avahi_service_resolver_new(avahi_service_browser_get_client(b), iface, proto, name, type, domain,
                                           AVAHI_PROTO_UNSPEC, (AvahiLookupFlags)0, resolved, nullptr))
            gWatcher.resolving.insert(r);
        break;
    case AVAHI_BROWSER_REMOVE: {
        auto it = gWatcher.seen.find({type, name});
        if (it != gWatcher.seen.end()) {
            it->second.erase({iface, proto});
            if (it->second.empty())
                gWatcher.seen.erase(it);
        }
        break;
    }
    case AVAHI_BROWSER_ALL_FOR_NOW:
        if (++gWatcher.browsersDone == 2)
            gWatcher.running = true;
        break;
    default:
        break;
    }
}

// 'client_changed()' - avahi's thread: the daemon came (browse the link), went, or D-Bus died.
void client_changed(AvahiClient *client, AvahiClientState state, void *)
{
    std::lock_guard<std::mutex> hold(gWatcher.lock);
    if (state == AVAHI_CLIENT_S_RUNNING) {
        const char *host = avahi_client_get_host_name(client);
        const char *fqdn = avahi_client_get_host_name_fqdn(client);
        gWatcher.host = host ? host : "";
        gWatcher.hostFqdn = fqdn ? fqdn : "";
        gWatcher.seen.clear();
        gWatcher.resolving.clear();
        gWatcher.browsersDone = 0;
        gWatcher.running = false;
        gWatcher.generation++;
        for (const char *type : {kSystemType, kPrinterType})
            if (!avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type, nullptr,
                                           (AvahiLookupFlags)0, browsed, nullptr))
                gWatcher.browsersDone++;
    } else if (state == AVAHI_CLIENT_S_COLLISION || state == AVAHI_CLIENT_S_REGISTERING) {
        // The host is being renamed: the names follow once it runs again.
        gWatcher.running = false;
    } else if (state == AVAHI_CLIENT_CONNECTING) {
        gWatcher.running = false;
    } else if (state == AVAHI_CLIENT_FAILURE) {
        gWatcher.running = false;
        gWatcher.failed = true;
    }
}

// 'connect_client()' - PAPPL's thread, lock held: a client that waits for the daemon
// (AVAHI_CLIENT_NO_FAIL); without D-Bus it fails and is tried again later.
void connect_client(time_t now)
{
    Watcher &w = gWatcher;
    if (w.client && !w.failed)
        return;
    if (w.poll) {
        // The client died on avahi's thread: stop that thread before freeing it.
        AvahiThreadedPoll *poll = w.poll;
        AvahiClient *client = w.client;
        w.poll = nullptr;
        w.client = nullptr;
        w.lock.unlock();
        avahi_threaded_poll_stop(poll);
        if (client)
            avahi_client_free(client);
        avahi_threaded_poll_free(poll);
        w.lock.lock();
    }
    w.failed = false;
    if (now < w.nextTry)
        return;
    w.nextTry = now + kRetrySeconds;
    if (!(w.poll = avahi_threaded_poll_new()))
        return;
    int error = 0;
    // The client's first state arrives on this thread, inside avahi_client_new: unlock for it.
    w.lock.unlock();
    AvahiClient *client =
        avahi_client_new(avahi_threaded_poll_get(w.poll), AVAHI_CLIENT_NO_FAIL, client_changed, nullptr, &error);
    w.lock.lock();
    if (!client) {
        avahi_threaded_poll_free(w.poll);
        w.poll = nullptr;
        if (!w.logged)
            papplLog(w.system, PAPPL_LOGLEVEL_INFO, "DNS-SD: waiting for avahi-daemon (%s).", avahi_strerror(error));
        w.logged = true;
        return;
    }
    w.client = client;
    avahi_threaded_poll_start(w.poll);
}

// 'taken()' - Lock held: whether a service of another server has the name.
bool taken(const std::string &type, const std::string &name, const std::string &ours)
{
    auto it = gWatcher.seen.find({type, name});
    if (it == gWatcher.seen.end())
        return false;
    for (const auto &instance : it->second)
        if (instance.second != ours)
            return true;
    return false;
}

// 'free_name()' - Lock held: "<base> @ <host>", or with " (n)" the first that no other server has.
std::string free_name(const char *type, const std::string &base, const std::string &ours)
{
    std::string name = base + " @ " + gWatcher.host;
    for (int n = 2; n < 100 && taken(type, name, ours); n++)
        name = base + " @ " + gWatcher.host + " (" + std::to_string(n) + ")";
    return name;
}

struct Pass {
    std::string ours;
    time_t now;
    std::set<int> present;
};

enum class Due { No, Yes, Again };

// 'due()' - Lock held: whether a name is to be set: new, changed or avahi-daemon back
// (Yes), or set a while ago and still not on the link (Again, which may go on
// while PAPPL's own client cannot reach avahi-daemon).
Due due(Watcher::Applied &a, const char *type, const std::string &name, const Pass &pass)
{
    Due d = Due::Yes;
    if (a.name == name && a.generation == gWatcher.generation) {
        auto it = gWatcher.seen.find({type, name});
        bool shown = false;
        if (it != gWatcher.seen.end())
            for (const auto &instance : it->second)
                shown = shown || instance.second == pass.ours;
        if (shown || pass.now - a.at < kRetrySeconds)
            return Due::No;
        d = Due::Again;
    }
    a.name = name;
    a.generation = gWatcher.generation;
    a.at = pass.now;
    return d;
}

pappl_loglevel_t log_level(Due d) { return d == Due::Again ? PAPPL_LOGLEVEL_DEBUG : PAPPL_LOGLEVEL_INFO; }

void name_printer(pappl_printer_t *printer, void *data)
{
    Pass *pass = static_cast<Pass *>(data);
    int id = papplPrinterGetID(printer);
    pass->present.insert(id);
    std::string name = free_name(kPrinterType, papplPrinterGetName(printer), pass->ours);
    Due d = due(gWatcher.applied[id], kPrinterType, name, *pass);
    if (d == Due::No)
        return;
    papplLogPrinter(printer, log_level(d), "DNS-SD name '%s'.", name.c_str());
    papplPrinterSetDNSSDName(printer, name.c_str());
}

// 'tick()' - Lock held: the client kept, and every name set that is new or due again.
void tick(pappl_system_t *system)
{
    connect_client(time(nullptr));
    if (!gWatcher.running || !gWatcher.resolving.empty() || !papplSystemIsRunning(system))
        return;
    Pass pass;
    pass.now = time(nullptr);
    pass.ours = gWatcher.hostFqdn + ":" + std::to_string(papplSystemGetHostPort(system));
    char buffer[256];
    std::string base = papplSystemGetName(system, buffer, sizeof(buffer)) ? buffer : "Kavri Card Printers";
    std::string name = free_name(kSystemType, base, pass.ours);
    if (Due d = due(gWatcher.applied[0], kSystemType, name, pass); d != Due::No) {
        papplLog(system, log_level(d), "DNS-SD name '%s'.", name.c_str());
        papplSystemSetDNSSDName(system, name.c_str());
    }
    papplSystemIteratePrinters(system, name_printer, &pass);
    for (auto it = gWatcher.applied.begin(); it != gWatcher.applied.end();)
        it = it->first != 0 && !pass.present.count(it->first) ? gWatcher.applied.erase(it) : std::next(it);
}

void work(pappl_system_t *system)
{
    std::unique_lock<std::mutex> hold(gWatcher.lock);
    while (!gWatcher.stop) {
        tick(system);
        gWatcher.wake.wait_for(hold, std::chrono::seconds(1), [] { return gWatcher.stop; });
    }
}

// 'stop_watching()' - Ends the thread and our avahi client before the system goes.
void stop_watching()
{
    {
        std::lock_guard<std::mutex> hold(gWatcher.lock);
        gWatcher.stop = true;
    }
    gWatcher.wake.notify_all();
    if (gWatcher.worker.joinable())
        gWatcher.worker.join();
    if (gWatcher.poll)
        avahi_threaded_poll_stop(gWatcher.poll);
    if (gWatcher.client)
        avahi_client_free(gWatcher.client);
    if (gWatcher.poll)
        avahi_threaded_poll_free(gWatcher.poll);
    gWatcher.client = nullptr;
    gWatcher.poll = nullptr;
}

} // namespace

void kavriAppStartDNSSD(pappl_system_t *system)
{
    gWatcher.system = system;
    gWatcher.worker = std::thread(work, system);
}

// papplMainloop deletes the system when its server ends, with no hook before:
// this definition, which PAPPL's call reaches first, ends the thread that
// uses the system, then lets PAPPL delete it.
extern "C" void papplSystemDelete(pappl_system_t *system)
{
    if (system == gWatcher.system) {
        stop_watching();
        gWatcher.system = nullptr;
    }
    using DeleteFn = void (*)(pappl_system_t *);
    static const DeleteFn real = reinterpret_cast<DeleteFn>(dlsym(RTLD_NEXT, "papplSystemDelete"));
    if (real)
        real(system);
}
