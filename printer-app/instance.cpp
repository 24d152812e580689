// One server per state.

#include "printer-app/instance.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <pappl/pappl.h>

std::string kavriAppSocketPath(const char *appName)
{
    if (getuid() != 0)
        return std::string(papplGetTempDir()) + "/" + appName + std::to_string(getuid()) + ".sock";
    const char *snap = getenv("SNAP_COMMON");
    if (snap && *snap)
        return std::string(snap) + "/" + appName + ".sock";
    return std::string("/run/") + appName + ".sock";
}

namespace {

// 'answers()' - Whether a server accepts connections on a local socket.
bool answers(const std::string &path)
{
    sockaddr_un addr = {};
    if (path.size() >= sizeof(addr.sun_path))
        return false;
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool ok = connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
    close(fd);
    return ok;
}

} // namespace

// papplMainloop's server binds the user's socket after the system is made, and
// PAPPL 1.3.1 removes a socket that another server listens on to bind its own:
// the newest server would take the socket of the first.  This definition, which
// PAPPL's call reaches first, leaves a live socket to its server; the new one is
// reached by its port.
extern "C" bool papplSystemAddListeners(pappl_system_t *system, const char *name)
{
    if (name && *name == '/' && answers(name)) {
        papplLog(system, PAPPL_LOGLEVEL_WARN,
                 "Another server answers on %s: this one takes no socket (reach it by its port).", name);
        return true;
    }
    using AddListenersFn = bool (*)(pappl_system_t *, const char *);
    static const AddListenersFn real = reinterpret_cast<AddListenersFn>(dlsym(RTLD_NEXT, "papplSystemAddListeners"));
    return real && real(system, name);
}

bool kavriAppClaimInstance(const std::string &lockFile, bool checkSocket, std::string &why)
{
    // Held open, and so locked, until the process ends; the filters it runs do not inherit it.
    static int lock = -1;
    if (lock < 0)
        lock = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) {
        why = "cannot open " + lockFile + ": " + strerror(errno);
        return false;
    }
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        why = "another server is running with this state (" + lockFile + " is locked)";
        return false;
    }
    if (checkSocket) {
        std::string socket = kavriAppSocketPath("kavri-printer-app");
        if (answers(socket)) {
            why = "another server answers on " + socket + " (stop it, or give this one -o server-port=N)";
            return false;
        }
    }
    return true;
}
