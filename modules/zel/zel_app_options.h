#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "zel_file_lock.h"

#include <set>

namespace zel
{

//==============================================================================
/**
    Writes a value tree as an XML file: the standard declaration, lines wrapped at 60 characters,
    CR LF line ends, 8-bit text without a byte-order mark. The file is replaced whole.

    The file is readable and writable by its owner only (mode 0600), also when it replaces one
    with wider permissions: options files hold credentials. The text goes to a new file beside
    the target, made with that mode before anything is written, which is then renamed over it.

    @returns a failure reading "Save failed to " and the file's full path when the file could not
             be written (for example when its folder does not exist); nothing is shown to the user.
*/
juce::Result writeXmlFile (const juce::File& file, const juce::ValueTree& tree);

/** The bytes writeXmlFile() writes for a tree: the XML declaration, lines wrapped at 60 columns,
    CR LF line ends, 8-bit text without a byte-order mark. For files written some other way.
*/
juce::MemoryBlock toXmlFileBytes (const juce::ValueTree& tree);

//==============================================================================
/**
    A flat store of named settings, kept in a value tree of type "state" and saved as XML.

    Any thread may read and write values. A change only records its key and restarts a one-second
    timer; when a burst of changes has settled, the message thread saves the file once and then
    tells the listeners about each changed key. Values the store does not know are kept and
    written back untouched, so a newer version's settings survive a run of an older one.

    The file is written with writeXmlFile(), so only its owner can read it: the application
    options hold the enciphered password.

    Saves and loads are serialised between processes by a lock on a companion file
    ("<name>.lock" beside the options file). A save that
    fails is reported through ProblemReporter (once, until a save succeeds again) and retried with
    the next change or when the store is destroyed.

    When another process (the DAW plug-in, sonivault-options, another store on the same file)
    saves the file, the store reloads it on the message thread and announces the keys whose values
    changed right away, as it announces its own changes. It hears of such saves by watching the
    file's folder (JUCE's broadcast between processes, which the store also sends and listens to,
    does nothing on Linux); this needs a running message loop. A value set here and not saved
    yet when such a save arrives gives way to the file's value. A save finds a file that another
    process saved since this store read it (before the reload, or in a store that ends without a
    message loop) and keeps that file's values but for the keys set or removed here since.

    After a load every value is text: readers convert with the var conversions (bools are stored
    as "1" and "0").
*/
class AppOptions : private juce::ValueTree::Listener, private juce::Timer, private juce::ActionListener
{
public:
    /** Creates a store for the given file and loads it. A missing or unreadable file leaves the
        store empty; one that cannot be read as XML within the bounded reader's limits (damaged,
        cut, nested too deep) is reported through ProblemReporter with the reader's error.
    */
    explicit AppOptions (const juce::File& optionsFile);

    /** Saves the file (whether or not anything changed) and releases the store.
        Destroy it on the message thread, after every listener has been removed.
    */
    ~AppOptions() override;

    //==============================================================================
    /** Returns a copy of the value, or a void var when the key is absent. Any thread. */
    juce::var getValue (const juce::Identifier& key) const;

    /** Sets a value. Any thread.

        Nothing happens when the key exists and its value equals the new one, compared from the
        new value's type: storing true over the text "1" changes nothing and saves nothing.
    */
    void setValue (const juce::Identifier& key, const juce::var& newValue);

    /** Removes the key, after which getValue() returns a void var again. Any thread. A key
        that is absent changes nothing; a removal is saved and announced like a change.
    */
    void removeValue (const juce::Identifier& key);

    /** Sets the value only when the key is absent; an existing value is kept whatever it is. */
    void setDefaultValue (const juce::Identifier& key, const juce::var& defaultValue);

    /** Sets the value when the key is absent or its value equals none of the allowed values
        (compared as in setValue()). Used to correct stored values that are no longer offered.
    */
    void setDefaultValueIfNotAllowed (const juce::Identifier& key,
                                      const juce::Array<juce::var>& allowedValues,
                                      const juce::var& defaultValue);

    //==============================================================================
    /** Returns a juce::Value bound to a setting, for user-interface controls.

        Every Value handed out for one key shares one source: changing it writes the setting, and
        a changed setting updates it after the next save. Message thread only.
    */
    juce::Value getValueProxy (const juce::Identifier& key);

    //==============================================================================
    /** The file this store saves to. */
    const juce::File& getFile() const noexcept { return file; }

    /** Writes the file now, on the calling thread, under the inter-process lock.
        Normally the store saves by itself; call this only where a save must not wait.
    */
    juce::Result saveToFile();

    /** Re-reads the file. Changed keys are saved and announced with the next batch of changes.
        A missing or unparsable file changes nothing (the second is reported, as at construction).
        (A save by another process is reloaded by
        the store itself, and announced at once.)
    */
    void loadFromFile();

    /** The time from the last change of a burst to the save and the notifications. */
    static constexpr int saveDelayMs = 1000;

    //==============================================================================
    /** Observes a store. Called on the message thread after each save, once per changed key,
        keys in ascending order, the most recently added listener first.
    */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Called for every changed key before any optionsChanged() of the same pass. */
        virtual void optionsChangedEarlyCallback (const juce::Identifier& key) { juce::ignoreUnused (key); }

        /** Called for every changed key. */
        virtual void optionsChanged (const juce::Identifier& key) = 0;
    };

    /** Adds a listener once; null is ignored. */
    void addListener (Listener* listener);

    /** Removes a listener. Safe while a notification pass is running, also from inside it. */
    void removeListener (Listener* listener);

private:
    //==============================================================================
    class ThreadSafeValueProxy;
    class FileWriteWatch;

    juce::ValueTree tree;
    juce::CriticalSection valuesLock; // guards tree, changedKeys, loading and lastSaveFailed
    const juce::File file;
    std::set<juce::Identifier> changedKeys; // ordered by text, the order listeners hear them in
    std::set<juce::Identifier> unsavedKeys; // set or removed here since the last save or load
    bool loading = false;
    bool lastSaveFailed = false;
    std::unique_ptr<FileLock> fileLock; // taken before valuesLock
    juce::MemoryBlock knownFileBytes;   // the file as last saved or loaded here; guarded by fileLock
    std::unique_ptr<FileWriteWatch> fileWriteWatch;
    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;
    std::unique_ptr<ThreadSafeValueProxy> valueProxy;

    //==============================================================================
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void valueTreeParentChanged (juce::ValueTree&) override;
    void timerCallback() override;
    void actionListenerCallback (const juce::String& message) override;

    void restartSaveTimer();
    bool isUnchanged (const juce::Identifier& key, const juce::var& newValue) const;
    bool loadFileContent (bool onlyWhenChanged);
    void takeOverOtherSaves();
    void reloadIfSavedElsewhere();
    std::set<juce::Identifier> takeChangedKeys();
    void announce (const std::set<juce::Identifier>& keys);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppOptions)
};

//==============================================================================
/** The application options ("app_options.xml" in the per-user data folder).

    Created on the first call and deleted when JUCE shuts down, which saves it. The first call
    must come from the message thread during start-up, before other threads use the store.
*/
AppOptions* getAppOptions();

/** The user options ("user_options.xml" in the account and server folder).

    The folder is the one named by the stored user name and server selection at the first call;
    a later sign-in under another name keeps using that file until the process ends. Created and
    deleted like getAppOptions().
*/
AppOptions* getUserOptions();

} // namespace zel
