// control/library: the library-wide values.
#include "control/library.h"

// Zero until LibMain stores the handle that VBINITCC later passes on.
win::HINSTANCE hmodDLL = 0;
int16_t fDevTimeInited = 0;
int16_t fDlgInUse = 0;
const char szSequencer[] = "Sequencer";
const char szSpeaker[] = "Speaker";
