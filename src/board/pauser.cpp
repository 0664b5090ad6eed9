#include "board/pauser.h"

#include <chrono>
#include <thread>

namespace motavik {

void SleepingPauser::Pause(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace motavik
