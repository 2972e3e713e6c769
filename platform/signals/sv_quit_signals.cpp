#include "sv_quit_signals.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace sv
{

namespace
{
// Written by the signal handler, which may only use async-signal-safe calls.
volatile int signalPipeWriteEnd = -1;

struct sigaction previousInterrupt
{
}, previousTerminate{};

void handleQuitSignal (int)
{
    const int savedErrno = errno;
    const char byte = 1;

    if (signalPipeWriteEnd >= 0) [[maybe_unused]]
        auto ignored = ::write (signalPipeWriteEnd, &byte, 1);

    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> onQuitRequested) : callback (std::move (onQuitRequested))
{
    jassert (signalPipeWriteEnd < 0); // one object at a time

    if (::pipe2 (pipeHandles, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    juce::LinuxEventLoop::registerFdCallback (pipeHandles[0],
                                              [this] (int fd)
                                              {
                                                  char bytes[64];

                                                  while (::read (fd, bytes, sizeof (bytes)) > 0)
                                                  {
                                                  }

                                                  if (callback != nullptr)
                                                      callback();
                                              });

    signalPipeWriteEnd = pipeHandles[1];

    struct sigaction action
    {
    };
    action.sa_handler = handleQuitSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset (&action.sa_mask);
    ::sigaction (SIGINT, &action, &previousInterrupt);
    ::sigaction (SIGTERM, &action, &previousTerminate);
}

QuitSignals::~QuitSignals()
{
    if (pipeHandles[0] < 0)
        return;

    ::sigaction (SIGINT, &previousInterrupt, nullptr);
    ::sigaction (SIGTERM, &previousTerminate, nullptr);
    signalPipeWriteEnd = -1;

    juce::LinuxEventLoop::unregisterFdCallback (pipeHandles[0]);
    ::close (pipeHandles[0]);
    ::close (pipeHandles[1]);
}

} // namespace sv
