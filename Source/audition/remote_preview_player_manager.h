#pragma once

#include "sv_remote_player_interfaces.h"

#include <juce_events/juce_events.h>

#include <zel/zel_sv_file_watcher.h>

#include <atomic>
#include <vector>

/** One running DAW plug-in instance, as its port file describes it. */
using PluginRecord = RemotePluginInstance;

//==============================================================================
/**
    Keeps the list of the DAW plug-in instances that are running now.

    Every instance writes a port file ("plugin-info" XML with "name", "daw", "port" and
    "creation-time") into the "plugin-ports" folder of the per-user data folder. The manager
    watches that folder and, on each rescan, reads every file whose extension is exactly ".xml",
    checks that something still listens on its port of 127.0.0.1, lists the instances that answer
    and deletes the files of those that have gone.

    Scans run on the manager's own thread "RemotePreviewPlayer Manager". The probes run without
    any lock held and the finished list is swapped in at the end, so getPlugins() never waits for
    a probe. Listeners are called on the scanning thread after every scan, from the last added to
    the first, with the listener lock held (not the list lock): a listener removed is never called
    afterwards, and a listener may read the list.

    A file that cannot be read, or that names no port, is left alone while it is younger than
    youngFileAgeMs: an instance may claim the name before it has filled the file. Only regular
    files are ever deleted, never a folder or what a link points to.
*/
class RemotePreviewPlayerManager : public RemotePreviewPlayerManagerInterface,
                                   private juce::Thread,
                                   private zel::SvFileWatcherCallback,
                                   private juce::Timer
{
public:
    using Listener = RemotePreviewPlayerManagerInterface::Listener;

    /** Watches the given folder, creating it when missing; a failure to create it is logged as
        "Could not create folder" with the folder as "filename", and the manager goes on. Starts
        the scanning thread (which waits for a rescan) and the 2000 ms timer that delivers the
        watcher's changes. Message thread.
    */
    explicit RemotePreviewPlayerManager (const juce::File& folderToWatch = getDefaultFolder());

    /** Stops the scanning thread, then the watcher and the timer. Message thread. */
    ~RemotePreviewPlayerManager() override;

    /** The per-user data folder's "plugin-ports". */
    static juce::File getDefaultFolder();

    /** The folder this manager watches. */
    const juce::File& getFolder() const noexcept { return folder; }

    //==============================================================================
    /** Asks for one scan of the folder on the manager's thread. A request made while a scan runs
        brings one more scan after it, so no change is missed. Any thread.
    */
    void rescan();

    /** rescan(). */
    void wakeUp() override;

    std::vector<RemotePluginInstance> getPlugins() const override;
    int getNumPlugins() const override;
    void addListener (Listener* listener) override;
    void removeListener (Listener* listener) override;

    //==============================================================================
    /** Reads one port file. An unreadable file, or one that is not XML, gives a record of port 0.
        @param readable  set to whether the file was parsed
    */
    static PluginRecord readPortFile (const juce::File& file, bool& readable);

    /** True when something accepts a connection on 127.0.0.1 at the port within timeoutMs. Ports
        outside 1 ... 65535 are never tried.
    */
    static bool probePort (int port, int timeoutMs = probeTimeoutMs);

    /** Delivers the watcher's pending changes (the timer's work). Message thread. */
    void timerCallback() override;

    static constexpr int probeTimeoutMs = 2000;
    static constexpr int timerPeriodMs = 2000;
    static constexpr juce::int64 youngFileAgeMs = 5000;

private:
    //==============================================================================
    void run() override;
    void scan();
    void fileSystemChanged (int kind, const juce::String& path, const juce::String& newPath) override;

    const juce::File folder;

    mutable juce::CriticalSection listLock;
    std::vector<PluginRecord> plugins; // guarded by listLock

    juce::CriticalSection listenerLock; // held while listeners are called
    juce::Array<Listener*> listeners;   // guarded by listenerLock

    std::atomic<bool> scanRequested{false};
    zel::SvFileWatcherHolder watch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RemotePreviewPlayerManager)
};
