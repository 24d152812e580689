// Interim stand-ins for subsystems still being built.
#include "rip/core/flow_deps_interim.h"
