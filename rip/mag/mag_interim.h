// Kept so that the card sequence builds until its include names rip/mag/magnetics.h.
#pragma once
#include "rip/mag/magnetics.h"
