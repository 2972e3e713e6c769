#include "zel_app_options.h"

#include "zel_bounded_xml_reader.h"
#include "zel_data_folders.h"
#include "zel_problem_reporter.h"

#if !JUCE_WINDOWS
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#if JUCE_LINUX
#include <sys/inotify.h>
#endif

namespace zel
{

//==============================================================================
namespace
{
/** Replaces the file with the bytes, readable and writable by the owner only.

    The bytes go to a new hidden file beside the target, created with mode 0600 before
    anything is written to it, which is then renamed over the target. So the text is never
    readable by others, not even for a moment, and a target left with wider permissions by an
    older version is replaced rather than rewritten in place.
*/
bool replaceWithOwnerOnlyFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
#if JUCE_WINDOWS
    // The per-user data folder's ACL already keeps other users out.
    return file.replaceWithData (bytes.getData(), bytes.getSize());
#else
    juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);
    const auto tempPath = temp.getFile().getFullPathName();

    const int fd = ::open (tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);

    if (fd < 0)
        return false;

    // The umask can only have taken bits away from 0600; set it exactly all the same.
    bool ok = ::fchmod (fd, S_IRUSR | S_IWUSR) == 0;

    auto* data = static_cast<const char*> (bytes.getData());
    auto remaining = bytes.getSize();

    while (ok && remaining > 0)
    {
        const auto written = ::write (fd, data, remaining);

        if (written < 0)
        {
            ok = (errno == EINTR);
            continue;
        }

        data += written;
        remaining -= (size_t)written;
    }

    ok = (::close (fd) == 0) && ok;

    // On failure the temporary file goes with temp.
    return ok && temp.overwriteTargetFileWithTemporary();
#endif
}
} // namespace

juce::MemoryBlock toXmlFileBytes (const juce::ValueTree& tree)
{
    juce::String text;

    if (auto xml = tree.createXml())
    {
        juce::XmlElement::TextFormat format;
        format.lineWrapLength = 60;
        format.newLineChars = "\r\n";
        text = xml->toString (format);
    }

    // 8-bit text (UTF-8) without a byte-order mark, every line ending in CR LF.
    juce::MemoryOutputStream bytes;
    bytes.writeText (text, false, false, "\r\n");
    return bytes.getMemoryBlock();
}

namespace
{
juce::Result writeXmlFileBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (replaceWithOwnerOnlyFile (file, bytes))
        return juce::Result::ok();

    return juce::Result::fail ("Save failed to " + file.getFullPathName());
}
} // namespace

juce::Result writeXmlFile (const juce::File& file, const juce::ValueTree& tree)
{
    return writeXmlFileBytes (file, toXmlFileBytes (tree));
}

//==============================================================================
/**
    Hears of every write to the options file, on the message thread.

    JUCE's broadcast between processes does nothing on Linux, so a store would never learn that
    another process (the DAW plug-in, sonivault-options, a second store) saved its file. This
    watches the file's folder with inotify (not the file itself: a save puts a new file in place
    by renaming) and calls back once per batch of events that names the file. The store's own
    saves come through here as well; the store tells them apart by the file's content.

    The descriptor is served by JUCE's message loop, so nothing is watched in a process without
    one (the store then works as before, without reloads).
*/
class AppOptions::FileWriteWatch
{
public:
    FileWriteWatch (const juce::File& fileToWatch, std::function<void()> onWrite)
        : fileName (fileToWatch.getFileName().toStdString()), callback (std::move (onWrite))
    {
#if JUCE_LINUX
        if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return;

        descriptor = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);

        if (descriptor < 0)
            return;

        // Written in place, or put in place by a rename (as writeXmlFile() does).
        const auto folder = fileToWatch.getParentDirectory().getFullPathName();

        if (::inotify_add_watch (descriptor, folder.toRawUTF8(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0)
        {
            ::close (descriptor);
            descriptor = -1;
            return;
        }

        juce::LinuxEventLoop::registerFdCallback (descriptor, [this] (int) { readEvents(); });
#else
        juce::ignoreUnused (fileToWatch);
#endif
    }

    ~FileWriteWatch()
    {
#if JUCE_LINUX
        if (descriptor >= 0)
        {
            juce::LinuxEventLoop::unregisterFdCallback (descriptor);
            ::close (descriptor);
        }
#endif
    }

private:
#if JUCE_LINUX
    void readEvents()
    {
        bool fileWritten = false;
        alignas (inotify_event) char buffer[4096];

        // The descriptor stays readable until every queued event has been read.
        for (;;)
        {
            const auto numRead = ::read (descriptor, buffer, sizeof (buffer));

            if (numRead <= 0)
                break;

            for (ssize_t offset = 0; offset < numRead;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + offset);

                // A lost event might have been the one that named the file.
                if ((event->mask & IN_Q_OVERFLOW) != 0 || (event->len > 0 && fileName == event->name))
                    fileWritten = true;

                offset += (ssize_t)(sizeof (inotify_event) + event->len);
            }
        }

        if (fileWritten)
            callback();
    }

    int descriptor = -1;
#endif

    const std::string fileName;
    const std::function<void()> callback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileWriteWatch)
};

//==============================================================================
class AppOptions::ThreadSafeValueProxy : private juce::Value::Listener, public AppOptions::Listener
{
public:
    explicit ThreadSafeValueProxy (AppOptions& o) : owner (o) { owner.addListener (this); }

    ~ThreadSafeValueProxy() override { owner.removeListener (this); }

    juce::Value getValue (const juce::Identifier& key)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        for (auto& e : entries)
            if (e->key == key)
                return juce::Value (e->value);

        auto entry = std::make_unique<Entry>();
        entry->key = key;
        entry->value = owner.getValue (key);
        entry->value.addListener (this);
        entries.push_back (std::move (entry));
        return juce::Value (entries.back()->value);
    }

    void optionsChanged (const juce::Identifier& key) override
    {
        for (auto& e : entries)
            if (e->key == key)
                e->value = owner.getValue (key);
    }

private:
    struct Entry
    {
        juce::Identifier key;
        juce::Value value;
    };

    void valueChanged (juce::Value& changed) override
    {
        for (auto& e : entries)
            if (e->value.refersToSameSourceAs (changed))
                owner.setValue (e->key, e->value.getValue());
    }

    std::vector<std::unique_ptr<Entry>> entries;
    AppOptions& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThreadSafeValueProxy)
};

AppOptions::AppOptions (const juce::File& optionsFile)
    : tree ("state"), file (optionsFile), fileLock (std::make_unique<FileLock> (optionsFile))
{
    // Watching starts before the first load, so that no save of another process can fall
    // between the two unnoticed.
    fileWriteWatch = std::make_unique<FileWriteWatch> (file, [this] { reloadIfSavedElsewhere(); });

    loadFromFile();

    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        mm->registerBroadcastListener (this);

    // Listening starts after the first load, so the stored values count as unchanged.
    tree.addListener (this);
    valueProxy = std::make_unique<ThreadSafeValueProxy> (*this);
}

AppOptions::~AppOptions()
{
    fileWriteWatch.reset();
    stopTimer();
    tree.removeListener (this);
    saveToFile();

    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        mm->deregisterBroadcastListener (this);

    valueProxy.reset();
}

//==============================================================================
bool AppOptions::isUnchanged (const juce::Identifier& key, const juce::var& newValue) const
{
    const auto* current = tree.getPropertyPointer (key);

    // var equality is decided by the left operand's type, so the stored text "1" equals true.
    return current != nullptr && newValue == *current;
}

juce::var AppOptions::getValue (const juce::Identifier& key) const
{
    const juce::ScopedLock sl (valuesLock);
    return tree.getProperty (key);
}

void AppOptions::setValue (const juce::Identifier& key, const juce::var& newValue)
{
    const juce::ScopedLock sl (valuesLock);

    if (!isUnchanged (key, newValue))
        tree.setProperty (key, newValue, nullptr);
}

void AppOptions::removeValue (const juce::Identifier& key)
{
    const juce::ScopedLock sl (valuesLock);

    if (tree.hasProperty (key))
        tree.removeProperty (key, nullptr);
}

void AppOptions::setDefaultValue (const juce::Identifier& key, const juce::var& defaultValue)
{
    const juce::ScopedLock sl (valuesLock);

    if (!tree.hasProperty (key))
        setValue (key, defaultValue);
}

void AppOptions::setDefaultValueIfNotAllowed (const juce::Identifier& key,
                                              const juce::Array<juce::var>& allowedValues,
                                              const juce::var& defaultValue)
{
    const juce::ScopedLock sl (valuesLock);

    for (auto& allowed : allowedValues)
        if (isUnchanged (key, allowed))
            return;

    setValue (key, defaultValue);
}

juce::Value AppOptions::getValueProxy (const juce::Identifier& key)
{
    return valueProxy->getValue (key);
}

//==============================================================================
void AppOptions::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void AppOptions::removeListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.remove (listener);
}

//==============================================================================
juce::Result AppOptions::saveToFile()
{
    auto result = juce::Result::ok();

    {
        const FileLock::ScopedLockType fl (*fileLock);
        takeOverOtherSaves();
        const juce::ScopedLock sl (valuesLock);
        auto bytes = toXmlFileBytes (tree);
        result = writeXmlFileBytes (file, bytes);

        if (result.wasOk())
        {
            knownFileBytes = std::move (bytes);
            unsavedKeys.clear();
        }

        // Report the first failure of a run only: every later change would fail the same way.
        const bool reportNow = result.failed() && !lastSaveFailed;
        lastSaveFailed = result.failed();

        if (reportNow)
            ProblemReporter::report ("Settings not saved",
                                     result.getErrorMessage() +
                                         ". Changed settings will be lost when Sonivault closes.");
    }

    if (result.wasOk() && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::broadcastMessage (file.getFullPathName());

    return result;
}

void AppOptions::takeOverOtherSaves()
{
    // Another process may have saved since this store last read the file (a short-lived tool
    // that read it before the program stored a login, say): writing the whole tree over it
    // would put back values this store never changed. Its values are taken first, except for
    // the keys set or removed here since, which this save is for. Called with the file locked.
    juce::MemoryBlock bytes;

    if (!file.loadFileAsData (bytes) || bytes == knownFileBytes)
        return;

    // A file this store cannot read is replaced whole by the save.
    auto xml = readBoundedXml (bytes.toString());

    if (xml == nullptr)
        return;

    const auto saved = valueTreeFromBoundedXml (*xml);

    if (!saved.isValid())
        return;

    const juce::ScopedLock sl (valuesLock);
    loading = true;

    for (int i = tree.getNumProperties(); --i >= 0;)
    {
        const auto name = tree.getPropertyName (i);

        if (!saved.hasProperty (name) && unsavedKeys.count (name) == 0)
            tree.removeProperty (name, nullptr);
    }

    for (int i = 0; i < saved.getNumProperties(); ++i)
    {
        const auto name = saved.getPropertyName (i);

        if (unsavedKeys.count (name) == 0)
            tree.setProperty (name, saved.getProperty (name), nullptr);
    }

    loading = false;
}

void AppOptions::loadFromFile()
{
    loadFileContent (false);
}

bool AppOptions::loadFileContent (bool onlyWhenChanged)
{
    const FileLock::ScopedLockType fl (*fileLock);

    juce::MemoryBlock bytes;

    if (!file.loadFileAsData (bytes))
        return false;

    // The text of the last save or load: nothing that this store does not know already.
    if (onlyWhenChanged && bytes == knownFileBytes)
        return false;

    knownFileBytes = bytes;

    // The file may be damaged or made by hand: it is read within limits, and one that breaks them
    // or does not parse leaves the values as they are.
    juce::String error;
    auto xml = readBoundedXml (bytes.toString(), {}, &error);

    if (xml == nullptr)
    {
        if (!bytes.isEmpty())
            ProblemReporter::report ("Settings not read", error + " (" + file.getFullPathName()
                                                              + "). Sonivault goes on with the settings it has.");

        return false;
    }

    auto loaded = valueTreeFromBoundedXml (*xml);

    if (!loaded.isValid())
        return false;

    const juce::ScopedLock sl (valuesLock);
    loading = true;
    unsavedKeys.clear(); // the file's values win over those not saved yet

    for (int i = tree.getNumProperties(); --i >= 0;)
    {
        auto name = tree.getPropertyName (i);

        if (!loaded.hasProperty (name))
            tree.removeProperty (name, nullptr);
    }

    for (int i = 0; i < loaded.getNumProperties(); ++i)
    {
        auto name = loaded.getPropertyName (i);
        tree.setProperty (name, loaded.getProperty (name), nullptr);
    }

    loading = false;
    return true;
}

void AppOptions::reloadIfSavedElsewhere()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!loadFileContent (true))
        return;

    // Another process's values are announced at once: nothing else here would start a pass.
    // Keys changed here and not saved yet are announced with them; their save follows on its
    // timer as usual.
    announce (takeChangedKeys());
}

//==============================================================================
void AppOptions::restartSaveTimer()
{
    if (!loading)
        startTimer (saveDelayMs);
}

void AppOptions::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& key)
{
    const juce::ScopedLock sl (valuesLock);
    restartSaveTimer();
    changedKeys.insert (key);

    if (!loading)
        unsavedKeys.insert (key);
}

void AppOptions::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    restartSaveTimer();
}
void AppOptions::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    restartSaveTimer();
}
void AppOptions::valueTreeChildOrderChanged (juce::ValueTree&, int, int)
{
    restartSaveTimer();
}
void AppOptions::valueTreeParentChanged (juce::ValueTree&)
{
    restartSaveTimer();
}

std::set<juce::Identifier> AppOptions::takeChangedKeys()
{
    std::set<juce::Identifier> keys;
    const juce::ScopedLock sl (valuesLock);
    keys.swap (changedKeys);
    return keys;
}

void AppOptions::announce (const std::set<juce::Identifier>& keys)
{
    for (auto& key : keys)
        listeners.call ([&key] (Listener& l) { l.optionsChangedEarlyCallback (key); });

    for (auto& key : keys)
        listeners.call ([&key] (Listener& l) { l.optionsChanged (key); });
}

void AppOptions::timerCallback()
{
    // Stopped before the keys are taken: a change landing in between restarts the timer and is
    // announced now or in the next pass, never left waiting for an unrelated change.
    stopTimer();

    auto keys = takeChangedKeys();
    saveToFile();

    // What the save took over from another process's newer file is news here as well.
    keys.merge (takeChangedKeys());
    announce (keys);
}

void AppOptions::actionListenerCallback (const juce::String& message)
{
    // Broadcasts never reach the process that sent them, so this is always another process
    // announcing that it saved our file (on the systems where JUCE delivers broadcasts).
    if (message == file.getFullPathName())
        reloadIfSavedElsewhere();
}

//==============================================================================
namespace
{
// Owns the two process-wide stores; JUCE deletes it at shutdown, while the message manager
// still exists, and each store saves itself on the way out.
struct GlobalOptions : public juce::DeletedAtShutdown
{
    ~GlobalOptions() override
    {
        userOptions.reset();
        appOptions.reset();
        clearSingletonInstance();
    }

    std::unique_ptr<AppOptions> appOptions, userOptions;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (GlobalOptions)
};

JUCE_IMPLEMENT_SINGLETON (GlobalOptions)
} // namespace

AppOptions* getAppOptions()
{
    auto* globals = GlobalOptions::getInstance();

    if (globals->appOptions == nullptr)
        globals->appOptions =
            std::make_unique<AppOptions> (getUserAppDataFolder().getChildFile ("app_options.xml"));

    return globals->appOptions.get();
}

AppOptions* getUserOptions()
{
    auto* globals = GlobalOptions::getInstance();

    if (globals->userOptions == nullptr)
        globals->userOptions =
            std::make_unique<AppOptions> (getEnvironmentDataFolder ("user_options.xml", {}, true));

    return globals->userOptions.get();
}

} // namespace zel
