// Kept so that the card sequence builds until its include names rip/text/metadata.h.
#pragma once
#include "rip/text/metadata.h"
