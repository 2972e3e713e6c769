#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace sv
{

/**
    Keeps one running instance of the application per data folder, and hands the command lines
    of later starts to it.

    The first process to lock "instance.lock" in the data folder is the primary instance: it
    listens on a local socket named after the folder and receives the command lines of later
    starts on the message thread. A later start finds the lock taken and sends its command line
    instead (sendToPrimary()), then ends.

    The lock belongs to the process, so a crashed primary does not block the next start. Only
    processes of the same user are listened to; anything else that connects is ignored.
*/
class SingleInstance
{
public:
    using CommandLineCallback = std::function<void (const juce::String& commandLine)>;

    /** Tries to become the primary instance for the folder. The callback is called on the
        message thread for every command line a later start sends, while this object lives.
    */
    SingleInstance (const juce::File& dataFolder, CommandLineCallback onCommandLine);

    /** Stops listening and releases the lock. */
    ~SingleInstance();

    /** True when this process holds the lock and listens. */
    bool isPrimary() const noexcept;

    /** Sends a command line to the primary instance of the folder.
        @returns false when none listens or it did not take the line within the time limit.
    */
    static bool sendToPrimary (const juce::File& dataFolder, const juce::String& commandLine,
                               int timeoutMs = 5000);

private:
    class Listener;

    int lockHandle = -1;
    std::unique_ptr<Listener> listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleInstance)
};

} // namespace sv
