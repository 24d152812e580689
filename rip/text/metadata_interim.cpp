// Interim metadata comment: nothing captures metadata yet, so there is none to send.
#include "rip/text/metadata_interim.h"
extern "C" BOOL OemSendMetaData(PDEV *) { return TRUE; }
