// Words of the help texts that differ between systems: the port the
// examples name, and where a USB bridge's latency timer is set. String
// literals, so that the help texts stay single literals.
#pragma once

#ifdef _WIN32
#define Q7215CTL_EXAMPLE_PORT "COM5"
#define Q7215CTL_LATENCY_TIMER_SETTING "set it in Device Manager"
#else
#define Q7215CTL_EXAMPLE_PORT "/dev/ttyUSB0"
#define Q7215CTL_LATENCY_TIMER_SETTING "the udev rule sets it"
#endif
