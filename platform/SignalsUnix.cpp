#include "platform/Signals.h"

#include <csignal>
#include <initializer_list>

namespace {

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void recordStop(int signal)
{
    // The first signal is the one told; a later one may not cut short the cleanup the first one started.
    if (stopSignal == 0)
        stopSignal = signal;
}

} // namespace

void IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

void CatchStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = recordStop;
    sigemptyset(&action.sa_mask);
    // Not restarted: a read from a pipe that never delivers returns, so that the run can end.
    action.sa_flags = 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

int StopSignal()
{
    return stopSignal;
}
