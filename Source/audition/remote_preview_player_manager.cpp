/*
 * Builds a list of running plug-in instances by reading the port files in one folder and trying
 * their ports. The timer has the watcher deliver its events, which arrive in fileSystemChanged();
 * that, like wakeUp(), only leads to rescan(), which sets scanRequested and wakes the thread.
 * run() answers with scan(), which gathers a new list without a lock, swaps it in under listLock
 * and then calls the listeners under listenerLock. No code here takes listenerLock while it holds
 * listLock, so a listener may call getPlugins() from its callback.
 */
#include "remote_preview_player_manager.h"

#include <foundation/sv_bounded_xml_reader.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_utilities.h>
#include <zel/zel_data_folders.h>

#include <sys/stat.h>

namespace
{
/** Only a regular file is deleted: never a folder (nor anything below one), a device or a link. */
void deleteStalePortFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return;

    struct stat info;

    // lstat() describes a link itself and not its target, so a link named like a port file fails
    // S_ISREG and stays.
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISREG (info.st_mode))
        return;

    file.deleteFile();
}

// The extension starts at the last dot: "a.tmp.xml" passes and "a.xml.tmp" does not.
bool isPortFileName (const juce::File& file)
{
    // Exact and case-sensitive: "c.XML" is not a port file.
    return file.getFileName().contains (".") && file.getFileExtension() == ".xml";
}
} // namespace

//==============================================================================
RemotePreviewPlayerManager::RemotePreviewPlayerManager (const juce::File& folderToWatch)
    : juce::Thread ("RemotePreviewPlayer Manager"), folder (folderToWatch)
{
    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
        SV_LOG_EVENT ({}, Criticality::error, "Could not create folder")
            .withFilename (folder.getFullPathName())
            .post();

    watch.getWatcher().setCallback (this);
    watch.addFolder (folder.getFullPathName());

    startThread();
    startTimer (timerPeriodMs);
}

RemotePreviewPlayerManager::~RemotePreviewPlayerManager()
{
    stopTimer();
    // The thread may be in wait (-1), which has no time-out. The flag alone would not wake it, and
    // a wake-up without the flag would send it back to sleep.
    signalThreadShouldExit();
    notify();
    stopThreadOrCrash (*this);
    watch.getWatcher().setCallback (nullptr);

    // Listeners remove themselves before the manager goes; one left here would dangle.
    jassert (listeners.isEmpty());
}

juce::File RemotePreviewPlayerManager::getDefaultFolder()
{
    return zel::getUserAppDataFolder().getChildFile ("plugin-ports");
}

//==============================================================================
void RemotePreviewPlayerManager::rescan()
{
    // The flag goes up before the wake-up so that the woken thread finds it. Requests made before
    // the next scan begins merge into one.
    scanRequested = true;
    notify();
}

void RemotePreviewPlayerManager::wakeUp()
{
    rescan();
}

std::vector<RemotePluginInstance> RemotePreviewPlayerManager::getPlugins() const
{
    const juce::ScopedLock sl (listLock);
    return plugins;
}

int RemotePreviewPlayerManager::getNumPlugins() const
{
    const juce::ScopedLock sl (listLock);
    return (int)plugins.size();
}

void RemotePreviewPlayerManager::addListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);

    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void RemotePreviewPlayerManager::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeFirstMatchingValue (listener);
}

//==============================================================================
PluginRecord RemotePreviewPlayerManager::readPortFile (const juce::File& file, bool& readable)
{
    PluginRecord record;
    readable = false;

    // Port files are a few hundred bytes; anything far larger is not one.
    if (!file.existsAsFile() || file.getSize() > 64 * 1024)
        return record;

    const auto xml = readBoundedXml (file);

    if (xml == nullptr)
        return record;

    const auto tree = valueTreeFromBoundedXml (*xml);

    if (!tree.isValid())
        return record;

    readable = true;
    // A missing port becomes 0, which probePort() refuses and scan() treats as a file not filled
    // yet.
    record.port = (int)tree.getProperty ("port", 0);
    record.name = tree.getProperty ("name").toString();
    record.host = tree.getProperty ("daw").toString();
    record.creationTime = (juce::int64)tree.getProperty ("creation-time", 0);
    return record;
}

bool RemotePreviewPlayerManager::probePort (int port, int timeoutMs)
{
    if (port <= 0 || port > 65535)
        return false;

    juce::StreamingSocket socket;
    // Nothing is sent: the accepted connection is the whole answer. scan() probes one port after
    // another, so three silent ports can hold it up for about 3 * 2000 ms.
    const bool answered = socket.connect ("127.0.0.1", port, timeoutMs);
    socket.close();
    return answered;
}

//==============================================================================
void RemotePreviewPlayerManager::timerCallback()
{
    watch.getWatcher().processEvents();
}

void RemotePreviewPlayerManager::fileSystemChanged (int, const juce::String&, const juce::String&)
{
    rescan();
}

void RemotePreviewPlayerManager::run()
{
    while (!threadShouldExit())
    {
        // The flag is cleared before the scan, so a request made during it brings another round.
        // One that comes between this test and wait() leaves the thread's event signalled, and
        // wait() returns at once.
        if (scanRequested.exchange (false))
            scan();
        else
            wait (-1);
    }
}

void RemotePreviewPlayerManager::scan()
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*");
    files.removeIf ([] (const juce::File& f) { return !isPortFileName (f); });

    // The system lists a folder in no particular order; by name, the list is the same each time.
    files.sort();

    std::vector<PluginRecord> found;
    const auto now = juce::Time::getCurrentTime();

    for (const auto& file : files)
    {
        // Leaving here keeps the previous list and calls no listener.
        if (threadShouldExit())
            return;

        bool readable = false;
        const auto record = readPortFile (file, readable);

        if (probePort (record.port))
        {
            found.push_back (record);
            continue;
        }

        // An instance may have claimed the name and not filled the file yet.
        const bool incomplete = !readable || record.port <= 0;
        // The age counts from the start of the scan, so a file written 3 s into it has age -3000
        // and is still young. An incomplete file of age 6000 is deleted, and so is a complete one
        // of any age whose port does not answer.
        const auto age = (now - file.getLastModificationTime()).inMilliseconds();

        if (incomplete && age < youngFileAgeMs && age > -youngFileAgeMs)
            continue;

        deleteStalePortFile (file);
    }

    {
        const juce::ScopedLock sl (listLock);
        // The old list moves into found and is freed when scan() returns, outside listLock.
        plugins.swap (found);
    }

    const juce::ScopedLock sl (listenerLock);

    // A listener may remove itself from inside its callback, so the index is checked each time.
    for (int i = listeners.size(); --i >= 0;)
        if (i < listeners.size())
            listeners.getUnchecked (i)->pluginListChanged();
}
