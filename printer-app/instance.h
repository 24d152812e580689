// One server per state: a second server started with the same state file, or
// (unless it was given a port of its own) while another answers on the user's
// socket, refuses to start rather than take the first one's socket and state;
// one with a port of its own leaves the socket to the first.
#pragma once

#include <string>

// 'kavriAppClaimInstance()' - Takes the lock file beside the state for the life of the
// process and, with checkSocket, makes sure that no server answers on the socket
// papplMainloop uses for this user; false with the reason when another server runs.
bool kavriAppClaimInstance(const std::string &lockFile, bool checkSocket, std::string &why);

// 'kavriAppSocketPath()' - The socket papplMainloop's server and sub-commands use:
// <TMPDIR>/<name><uid>.sock for a user, /run/<name>.sock for root (in SNAP_COMMON in a snap).
std::string kavriAppSocketPath(const char *appName);
