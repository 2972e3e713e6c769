/*
 * Does all the risky preparation for a crash report while the process still runs normally, so that
 * the signal handler only has to write. installCrashHandler copies the path into a static buffer,
 * warms up backtrace and registers handleFatalSignal for the listed signals. On a crash that
 * function opens the stored path, writes the signal number, build tag and stack frames, and raises
 * the signal again.
 */
#include "z_crash_handler.h"

#include "sv_build_info.h"

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Everything the handler touches is prepared beforehand in static storage: it may not
// allocate, lock or call anything that is not async-signal-safe.
char crashFilePath[4096] = {};
char alternateStack[65536];
bool handlerInstalled = false;

const int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// One write may take only part of the text, so the loop goes on from the first unwritten byte. An
// error or a zero result drops the rest, since a crashing process has nobody to report it to.
void writeText (int fd, const char* text)
{
    auto length = std::strlen (text);

    while (length > 0)
    {
        const auto written = ::write (fd, text, length);

        if (written <= 0)
            return;

        text += written;
        length -= (size_t)written;
    }
}

void writeNumber (int fd, int number)
{
    // Digits are filled in from the right, because printf-style formatting is not
    // async-signal-safe. For 11, index 14 and then index 13 receive '1', and the text starts at
    // 13.
    char digits[16];
    int position = (int)sizeof (digits) - 1;
    digits[position] = 0;
    bool negative = number < 0;
    unsigned value = negative ? (unsigned)(-(long)number) : (unsigned)number;

    do
    {
        digits[--position] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0 && position > 1);

    if (negative)
        digits[--position] = '-';

    writeText (fd, digits + position);
}

void handleFatalSignal (int signalNumber, siginfo_t*, void*)
{
    const int fd = ::open (crashFilePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

    if (fd >= 0)
    {
        writeText (fd, "Sonivault crash\nsignal: ");
        writeNumber (fd, signalNumber);
        writeText (fd, "\nbuild: " SONIVAULT_BUILD_TAG "\nbacktrace:\n");

        void* frames[64];
        const int numFrames = ::backtrace (frames, 64);
        ::backtrace_symbols_fd (frames, numFrames, fd);
        ::close (fd);

        writeText (STDERR_FILENO, "Sonivault crashed; a report was written to ");
        writeText (STDERR_FILENO, crashFilePath);
        writeText (STDERR_FILENO, "\n");
    }
    else
    {
        writeText (STDERR_FILENO, "Sonivault crashed; the crash file could not be created\n");
    }

    // The handler was installed with SA_RESETHAND, so this ends the process the default way.
    ::raise (signalNumber);
}
} // namespace

void installCrashHandler (const juce::File& crashFile)
{
    const auto path = crashFile.getFullPathName().toStdString();

    // The path must fit with its terminating zero, so 4095 bytes is the limit. A path that is
    // empty or too long changes nothing: an earlier path stays in use.
    if (path.empty() || path.size() >= sizeof (crashFilePath))
        return;

    std::memcpy (crashFilePath, path.c_str(), path.size() + 1);

    if (handlerInstalled)
        return;

    handlerInstalled = true;

    // backtrace() loads its unwinder on first use, which allocates: do that now, not in a crash.
    void* warmUp[1];
    ::backtrace (warmUp, 1);

    // After a stack overflow the normal stack has no room left for a handler, hence the separate
    // static one.
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof (alternateStack);
    ::sigaltstack (&stack, nullptr);

    struct sigaction action
    {
    };
    action.sa_sigaction = handleFatalSignal;
    // The signal being handled stays blocked until the handler returns, so the raise at its end
    // takes effect on return, when SA_RESETHAND has already restored the default action.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset (&action.sa_mask);

    for (auto signalNumber : fatalSignals)
        ::sigaction (signalNumber, &action, nullptr);
}

bool isCrashHandlerDisabled()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("disable_sonivault_crash_handler.txt")
        .exists();
}
