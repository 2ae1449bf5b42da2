#include "platform/Signals.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void recordStop(int signal)
{
    // The first signal is the one told; a later one may not cut short the cleanup the first one started.
    if (stopSignal == 0)
        stopSignal = signal;
    // A handler set with signal() is reset to the default before it runs; it sets itself again.
    std::signal(signal, recordStop);
}

} // namespace

// Windows has no file-size limit that signals.
void IgnoreFileSizeSignal() {}

void CatchStopSignals()
{
    std::signal(SIGINT, recordStop);
    std::signal(SIGTERM, recordStop);
}

int StopSignal()
{
    return stopSignal;
}
