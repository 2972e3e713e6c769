#pragma once

#include "sv_audition_player_ui_state.h"
#include "sv_daw_tempo_listener.h"
#include <foundation/sv_elektron_listener.h>

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

class SimpleFileLogger;

//==============================================================================
/**
    Decides at which tempo the audition plays.

    Four tempos compete: the one the user set (the UI state's "userTempo"), the auditioned file's,
    the DAW host's as a connected plug-in reports it, and a connected Elektron device's. The first
    that applies wins: the DAW while a plug-in is the active player and its tempo is at least
    10 BPM, then the device while it is active and its tempo lies in 10…999, then the user's tempo
    while it is locked or the file has no usable tempo (below 10), else the file's. With the lock
    on, a DAW or device source plays at the user's tempo instead of its own.

    DAW and device reports pass through a TempoUpdateDelay each: a jump applies at once, a small
    drift only once the value has stopped moving for two seconds, so a host that wobbles around
    its tempo does not make the audition re-stretch all the time.

    Threads: the object, its timers and its UI-state tree belong to the message thread. The
    entry points that the render thread and the device manager call (setDawConnected(),
    dawTempoChangeReceived(), setDawTempo(), elektronTempoReceived(), setElektronTempo(),
    setElektronActive() and the Elektron listener calls) may be called from any thread: off
    the message thread they are posted there and run later, in the order they were called. All
    other members are message-thread only. Listeners are always called on the message thread.

    Create and destroy it on the message thread, once the other threads have stopped calling it;
    calls posted but not yet run when it is destroyed are dropped. The log, when given, must
    outlive it.
*/
class AuditionPlayerTempo : public DawTempoListener,
                            public ElektronDeviceListener,
                            private juce::ValueTree::Listener,
                            private juce::AsyncUpdater
{
public:
    /** The tempo sources, as getTempoSource() returns them. */
    enum Source
    {
        userSource = 0,
        fileSource = 1,
        dawSource = 2,
        elektronSource = 3
    };

    /** The Elektron tempo that means the device offers none. */
    static constexpr double noElektronTempo = 9.0;

    /** The tempo getTempo() gives for a source it does not know. */
    static constexpr double unknownSourceTempo = 10.0;

    /** "user", "file", "daw" or "elektron"; "error" for any other value. */
    static juce::String getSourceName (int source);

    //==============================================================================
    /**
        Applies a stream of tempo reports, holding back small changes until they settle.

        A value that differs from the last applied one by at least the threshold is applied at
        once; a smaller change (re)starts the timer, and when it fires the latest value is
        applied. Message-thread only.
    */
    class TempoUpdateDelay : public juce::Timer
    {
    public:
        /**
            @param threshold  the smallest change that applies at once, in BPM
            @param delayMs    how long a smaller change waits after the last report
            @param apply      called with the value when it applies
        */
        TempoUpdateDelay (double threshold, int delayMs, std::function<void (double)> apply);

        /** Takes a new report: applies it at once or (re)starts the countdown. */
        void valueReceived (double value);

        /** Applies a report at once, whatever the change, ending any countdown. */
        void applyNow (double value);

        /** The value waiting for the countdown, or the last value received. */
        double getPendingValue() const noexcept { return pendingValue; }

        /** The value last handed to the callback (0 before the first). */
        double getLastAppliedValue() const noexcept { return lastAppliedValue; }

        /** Applies the waiting value. Called by the timer; tests call it to end the countdown. */
        void timerCallback() override;

    private:
        double pendingValue = 0.0;
        double lastAppliedValue = 0.0;
        const double threshold;
        const int delayMs;
        const std::function<void (double)> apply;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoUpdateDelay)
    };

    /** Told when the audition tempo or its source changes. Called on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** getTempo() now gives a different value. */
        virtual void tempoChanged() = 0;

        /** getTempoSource() may give a different source. */
        virtual void tempoSourceChanged() {}

        /** The "lockToUserTempo" control was switched, by the user or by a fallback to the
            user's tempo.
        */
        virtual void userTempoLockChanged() {}
    };

    //==============================================================================
    /**
        Starts with the source "user" and registers with the UI state tree.

        @param log      the audition log, or null when logging is off
        @param uiState  the audition's "controls" tree, shared with the player and the toolbars
    */
    AuditionPlayerTempo (SimpleFileLogger* log, juce::ValueTree uiState);

    /** Unregisters from the tree and drops calls still waiting to be run. Message thread. */
    ~AuditionPlayerTempo() override;

    //==============================================================================
    /** The tempo the audition plays at, in BPM, from the current source. */
    double getTempo() const;

    /** The current source: one of the Source values. */
    int getTempoSource() const noexcept { return source; }

    /** The tempo of the auditioned item, as last set. */
    double getFileTempo() const noexcept { return fileTempo; }

    /** The host tempo last applied (120 before the first report). */
    double getDawTempo() const noexcept { return dawTempo; }

    /** The device tempo last applied; noElektronTempo when the device offers none. */
    double getElektronTempo() const noexcept { return elektronTempo; }

    /** The delay that DAW tempo reports pass through (threshold 0.5 BPM, 2000 ms). */
    TempoUpdateDelay& getDawDelay() noexcept { return dawDelay; }

    /** The delay that Elektron tempo reports pass through (threshold 1.1 BPM, 2000 ms). */
    TempoUpdateDelay& getElektronDelay() noexcept { return elektronDelay; }

    //==============================================================================
    /** Stores the tempo of a newly selected item and chooses the source again. */
    void setFileTempo (double bpm);

    /** Stores whether a DAW plug-in is the active player and chooses the source again. Any thread. */
    void setDawConnected (bool isConnected);

    /** A host tempo that the plug-in reported, passed through the DAW delay while the plug-in is
        the active player; before that it applies at once, so that the first sound rendered for the
        host is in the host's tempo even where it differs a little from an earlier host's. A value
        that is not a finite number is ignored: it comes from another program. Any thread.
    */
    void dawTempoChangeReceived (double bpm) override;

    /** Applies a host tempo now and chooses the source again; non-finite values are ignored.
        Any thread.
    */
    void setDawTempo (double bpm);

    /** A device tempo, rounded to a whole number when the option elektron_tempo_only_whole_bpm
        is on, then passed through the Elektron delay. Any thread.
    */
    void elektronTempoReceived (double bpm);

    /** Applies a device tempo now and chooses the source again. Values outside 10…999 (or not a
        number) are stored as noElektronTempo, which keeps the device from being a source.
        Any thread.
    */
    void setElektronTempo (double bpm);

    /** Stores whether a device supplies tempo and chooses the source again. Any thread. */
    void setElektronActive (bool isActive);

    //==============================================================================
    /** Writes "userTempo" into the UI state; the change arrives back as a UI-state change. */
    void setUserTempo (double bpm);

    /** Switches "lockToUserTempo" when it differs, tells the listeners, then announces the
        tempo if it changed.
    */
    void setLockToUserTempo (bool shouldLock);

    /** The "lockToUserTempo" control. */
    bool isLockedToUserTempo() const;

    /** Tells the listeners when getTempo() differs from the tempo they last heard. The toolbars
        call it after editing the UI state.
    */
    void announceTempoIfChanged();

    /** Chooses the source again and tells the listeners what changed. */
    void updateTempoSource();

    //==============================================================================
    /** Adds a listener once; adding it again does nothing. Safe during a notification. */
    void addListener (Listener* listener);

    /** Removes a listener. Safe during a notification, from inside it too. */
    void removeListener (Listener* listener);

    //==============================================================================
    /** The Elektron device manager's calls (the manager makes them on the message thread; they
        may come from any thread). A connected device becomes active, a disconnected one stops
        being active; a tempo report without tempo ends it being active, one with tempo goes to
        elektronTempoReceived(). A connection starting and a port change do nothing.
    */
    void elektronConnectionStarted() override {}
    void elektronConnected() override;
    void elektronDisconnected() override;
    void elektronMidiPortsChanged (bool, bool, bool) override {}
    void elektronTempoChanged (bool tempoSupported, double bpm) override;

private:
    //==============================================================================
    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;
    double lastAnnouncedTempo = -1.0;
    double fileTempo = 0.0;
    double dawTempo = 120.0;
    double elektronTempo = noElektronTempo;
    bool dawActive = false;
    bool elektronActive = false;
    int source = userSource;
    juce::ValueTree uiState;
    SimpleFileLogger* const log;
    TempoUpdateDelay dawDelay;
    TempoUpdateDelay elektronDelay;

    juce::CriticalSection postedCallsLock;
    std::vector<std::function<void()>> postedCalls; // guarded by postedCallsLock

    //==============================================================================
    void writeToLog (const juce::String& text) const;
    bool hasLockedUserTempo() const;
    void announceTempo (double tempo);

    /** Runs the call now on the message thread, else posts it there. */
    void callOnMessageThread (std::function<void()> call);
    void handleAsyncUpdate() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionPlayerTempo)
};
