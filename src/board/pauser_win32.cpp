// The pauser on Windows (pauser.cpp is the POSIX one).
#include "board/pauser.h"

#include "winport/precise_sleep.h"

namespace motavik {

// Sleep(1) alone takes up to a tick of the system timer, 15.6 ms by default.
void SleepingPauser::Pause(int ms) { win32::SleepPrecisely(ms); }

}  // namespace motavik
