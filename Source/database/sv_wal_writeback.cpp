#include "sv_wal_writeback.h"

#if JUCE_LINUX
    #include <fcntl.h>
    #include <sys/stat.h>
    #include <unistd.h>
#endif

//==============================================================================
class WalWriteback::Hinter : public juce::Thread
{
public:
    explicit Hinter (const juce::String& databasePath)
        : juce::Thread ("sv wal writeback"), logPath (databasePath + "-wal")
    {
    }

    ~Hinter() override
    {
        // Waited for however long its hint takes: a disk busy with other writing can hold the
        // hint for seconds, and a thread stopped by force ends the whole program.
        signalThreadShouldExit();
        notify();
        waitForThreadToExit (-1);
        closeLog();
    }

    void run() override
    {
        while (!threadShouldExit())
        {
            hint();
            wait (intervalMs);
        }
    }

private:
    void hint()
    {
#if JUCE_LINUX
        // The log is made by the first commit, and a new one after the last connection closed
        // the old one: follow the file at the path, not the one first opened.
        if (descriptor >= 0)
        {
            struct stat status{};

            if (::fstat (descriptor, &status) != 0 || status.st_nlink == 0)
                closeLog();
        }

        if (descriptor < 0)
            descriptor = ::open (logPath.toRawUTF8(), O_RDONLY | O_CLOEXEC);

        // Only starts the writing of pages that are dirty and not being written already.
        if (descriptor >= 0)
            ::sync_file_range (descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    }

    void closeLog()
    {
#if JUCE_LINUX
        if (descriptor >= 0)
            ::close (descriptor);
#endif
        descriptor = -1;
    }

    const juce::String logPath;
    int descriptor = -1;
};

//==============================================================================
WalWriteback::WalWriteback (const juce::String& databasePath)
{
#if JUCE_LINUX
    if (databasePath.isNotEmpty())
    {
        hinter = std::make_unique<Hinter> (databasePath);
        hinter->startThread (juce::Thread::Priority::low);
    }
#else
    juce::ignoreUnused (databasePath);
#endif
}

WalWriteback::~WalWriteback() = default;
