// DNS-SD names of the server and its printers, unique on the link, and PAPPL's
// advertisements kept up as avahi-daemon comes, goes and sees other servers.
#pragma once

#include <pappl/pappl.h>

// 'kavriAppStartDNSSD()' - Watches avahi-daemon from a client of our own and, from a
// timer of the system, names the server "<system name> @ <host>" and each printer
// "<printer name> @ <host>", with " (2)", " (3)" ... when another server on the
// link has the name; PAPPL advertises under these names.
void kavriAppStartDNSSD(pappl_system_t *system);
