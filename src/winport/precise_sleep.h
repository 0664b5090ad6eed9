// Sleeps of exact milliseconds on Windows. The system's timer ticks every
// 15.6 ms unless a program asks for finer, so a plain Sleep(1) may take
// 16 ms: far too long for the board's 1 ms pauses between frames.
#pragma once

namespace motavik::win32 {

/// Blocks the calling thread for `ms` milliseconds and little more: on a
/// high-resolution waitable timer (Windows 10 1803 and later), else on
/// Sleep with the system timer at 1 ms for the time of the sleep.
void SleepPrecisely(int ms);

/// Whether SleepPrecisely has a high-resolution timer on this system.
bool HasHighResolutionTimer();

}  // namespace motavik::win32
