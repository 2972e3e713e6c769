#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <string>

//==============================================================================
/**
    Tells when drives are mounted or unmounted, by reading the kernel's mount table of this
    process (/proc/self/mountinfo) every two seconds and comparing it with the last reading.

    JUCE reports no mount changes on Linux, and a mount or unmount is rare enough that a cheap
    read on a slow timer is plenty. Any change of the table counts, a remount with other options
    too: the callback re-checks what it cares about.

    Create, use and destroy it on the message thread; the callback is called there.
*/
class SvMountedVolumePoller : private juce::Timer
{
public:
    /** How often the table is read. */
    static constexpr int defaultIntervalMs = 2000;

    /**
        Reads the table once, as the state later readings are compared with, and starts polling.

        @param onMountsChanged  called after a reading that differs from the one before it
        @param mountTable       the file to read; tests give a file of their own. A table that
                                cannot be read counts as empty, so its disappearance is a change.
        @param intervalMs       the polling period
    */
    explicit SvMountedVolumePoller (std::function<void()> onMountsChanged,
                                    const juce::File& mountTable = juce::File ("/proc/self/mountinfo"),
                                    int intervalMs = defaultIntervalMs);

    /** Stops polling; no callback follows. */
    ~SvMountedVolumePoller() override;

    /** Reads the table now, as the timer does, and calls back when it changed. */
    void checkNow();

private:
    //==============================================================================
    void timerCallback() override;
    std::string readTable() const;

    const std::function<void()> callback;
    const juce::File table;
    std::string lastReading;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvMountedVolumePoller)
};
