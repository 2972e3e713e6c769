/*
 * Carries SIGINT and SIGTERM out of signal context through a non-blocking pipe. The handler writes
 * a Request to one end; the event loop's callback drains the other and passes on the last one
 * read. The handler has no object to reach, so the write end and the previous handlers are kept in
 * file-level variables, which the constructor fills and the destructor uses to undo its work.
 */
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

void handleQuitSignal (int signalNumber, siginfo_t* info, void*)
{
    // The signal can interrupt code that is about to read errno, and write may change it.
    const int savedErrno = errno;
    const QuitSignals::Request request{signalNumber, info != nullptr ? (int)info->si_pid : 0};

    // One write of a few bytes to a pipe is atomic: the reader gets whole requests.
    if (signalPipeWriteEnd >= 0) [[maybe_unused]]
        auto ignored = ::write (signalPipeWriteEnd, &request, sizeof (request));

    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals (std::function<void (Request)> onQuitRequested) : callback (std::move (onQuitRequested))
{
    jassert (signalPipeWriteEnd < 0); // one object at a time

    // Non-blocking matters at both ends: a full pipe must not stall the handler, and the read loop
    // below ends when the pipe is empty. On failure the handles stay -1 and no handler is
    // installed.
    if (::pipe2 (pipeHandles, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    juce::LinuxEventLoop::registerFdCallback (pipeHandles[0],
                                              [this] (int fd)
                                              {
                                                  Request request{}, latest{};
                                                  bool any = false;

                                                  // SIGINT followed by SIGTERM before this runs gives
                                                  // one callback, with SIGTERM.
                                                  while (::read (fd, &request, sizeof (request)) == (ssize_t)sizeof (request))
                                                  {
                                                      latest = request;
                                                      any = true;
                                                  }

                                                  if (any && callback != nullptr)
                                                      callback (latest);
                                              });

    signalPipeWriteEnd = pipeHandles[1];

    struct sigaction action
    {
    };
    action.sa_sigaction = handleQuitSignal;
    // SA_SIGINFO supplies the sender's process id; SA_RESTART lets many interrupted system calls
    // resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART | SA_SIGINFO;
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
    // Cleared before the pipe closes, so the handler cannot write to a descriptor number that has
    // since been reused.
    signalPipeWriteEnd = -1;

    juce::LinuxEventLoop::unregisterFdCallback (pipeHandles[0]);
    ::close (pipeHandles[0]);
    ::close (pipeHandles[1]);
}

} // namespace sv
