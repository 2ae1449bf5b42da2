#include "platform/Signals.h"

#include <csignal>
#include <initializer_list>

namespace {

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void recordStop(int signal)
{
    stopSignal = signal;
}

} // namespace

#if defined(_WIN32)

void IgnoreFileSizeSignal() {}

void CatchStopSignals()
{
    // A handler set with signal() is reset to the default before it runs, so a second one ends the program.
    std::signal(SIGINT, recordStop);
    std::signal(SIGTERM, recordStop);
}

#else

void IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

void CatchStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = recordStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

#endif

int StopSignal()
{
    return stopSignal;
}
