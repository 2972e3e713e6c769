#pragma once

#include "sv_file_based_document.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <optional>

//==============================================================================
/**
    The base of objects that can be saved to and loaded from preset files.

    It knows two folders: the factory folder of the presets that come with the application, and
    the user folder where the user's presets go. The save chooser never proposes a file inside
    the factory folder: a preset loaded from there is proposed under the same name in the user
    folder.

    Its own listeners are told of every change synchronously, on the calling thread. Failures are
    reported with an asynchronous message box (SvDocumentWindows), so no flow blocks on them;
    they put the previous preset file back and leave the changed flag as it was.

    The choosers and windows are protected virtual operations whose defaults show the document's
    windows (setDocumentWindows()); a subclass may answer them itself. The load and save flows
    run on the message thread; the listener list may be changed from any thread.
*/
class PresetBasedDocument
{
public:
    /** What save() and saveAsInteractive() return. */
    enum SaveResult
    {
        savedOk = 0,
        userCancelledSave = 1,
        failedToWriteToFile = 2
    };

    /**
        @param fileExtension        the extension given to chosen names that have none, with or
                                    without its leading dot
        @param fileWildcard         the save chooser's pattern list; empty or blank means "*"
        @param openFileDialogTitle  kept for subclasses that open presets through a chooser
        @param saveFileDialogTitle  the title of the save chooser
        @param factoryPresetFolder  the folder of the presets that come with the application
        @param userPresetFolder     the folder where the user's presets go
    */
    PresetBasedDocument (const juce::String& fileExtension, const juce::String& fileWildcard,
                         const juce::String& openFileDialogTitle, const juce::String& saveFileDialogTitle,
                         const juce::File& factoryPresetFolder, const juce::File& userPresetFolder);

    /** Leaves the listener list empty. Listeners must have removed themselves before they go. */
    virtual ~PresetBasedDocument();

    //==============================================================================
    /** The preset this object was last loaded from or saved to; empty at first. */
    const juce::File& getFile() const noexcept { return presetFile; }

    /** Whether the object has changed since it was last loaded or saved. */
    bool hasChangedSinceSaved() const noexcept { return changedSinceSave; }

    /** Takes the file when it differs from the current one, and then marks the object as changed. */
    void setFile (const juce::File& newFile);

    /** Sets the changed flag; listeners are told only when it actually changes. */
    void setChangedFlag (bool hasChanged);

    /** Marks the object as changed and tells the listeners. Subclasses call it on edits. */
    virtual void changed();

    //==============================================================================
    /**
        Loads the preset from a file. A folder, an empty path or a missing file fails with "The
        file doesn't exist" without calling loadDocument(). On success the file becomes the
        preset file, the changed flag is cleared and the file is remembered as the last one
        opened. On failure the previous preset file is put back and the message box "Failed to
        open file" is shown, whatever the error.
    */
    juce::Result loadFromFile (const juce::File& fileToLoadFrom);

    /**
        Saves the preset to a file. An empty file returns failedToWriteToFile at once and shows
        nothing. On success the file becomes the preset file and the flag is cleared; on failure
        the previous preset file is put back and the message box "Error writing to file..." is
        shown. Either way the listeners are told.
    */
    int save (const juce::File& file);

    /**
        Asks for a file to save to, proposing the title (made a legal file name, or "unnamed")
        beside the current or last preset, or in the user folder; never inside the factory folder.
        A chosen name without extension gets the preset extension; when that file exists the user
        is asked before it is overwritten. Then the file is remembered as the last one opened and
        saved to.

        @returns userCancelledSave when the chooser or the overwrite question was declined
    */
    int saveAsInteractive();

    /** Asks whether the existing file may be overwritten. @returns true for "Overwrite". */
    bool askToOverwriteFile (const juce::File& file);

    //==============================================================================
    /** The name used in messages and as the proposed file name: the preset file's name without
        its extension.
    */
    virtual juce::String getDocumentTitle();

    /** Reads the preset from an existing file. */
    virtual juce::Result loadDocument (const juce::File& file) = 0;

    /** Writes the preset to the file. */
    virtual juce::Result saveDocument (const juce::File& file) = 0;

    /** The preset file last loaded or saved, kept by the subclass; may be empty. */
    virtual juce::File getLastDocumentOpened() = 0;

    /** Remembers the preset file last loaded or saved. */
    virtual void setLastDocumentOpened (const juce::File& file) = 0;

    /** The file the save chooser proposes: the default file with the preset extension, or the
        first numbered sibling of it that does not exist yet.
    */
    virtual juce::File getSuggestedSaveAsFile (const juce::File& defaultFile);

    //==============================================================================
    /** Told of every change of a preset document. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The document's file, changed flag or content changed, or a save was attempted. Called
            synchronously on the thread that made the change, with the list's lock held.
        */
        virtual void presetDocumentChanged (PresetBasedDocument* document) = 0;
    };

    /** Adds a listener (once); any thread. The most recently added is told first. */
    void addListener (Listener* listener);

    /** Removes a listener; any thread. One removed while the listeners are being told is skipped. */
    void removeListener (Listener* listener);

    //==============================================================================
    /** The windows the flows show; nullptr (the default) shows none. Not owned: they must
        outlive the document or be taken away first.
    */
    void setDocumentWindows (SvDocumentWindows* windowsToUse) noexcept { documentWindows = windowsToUse; }

    /** The windows handed in by setDocumentWindows(); may be nullptr. */
    SvDocumentWindows* getDocumentWindows() const noexcept { return documentWindows; }

protected:
    //==============================================================================
    // The chooser and windows of the flows. The defaults show the document's windows; without
    // any they answer as though dismissed and report nothing.

    /** The save chooser: see SvDocumentWindows::browseForFileToSave(). */
    virtual std::optional<juce::File>
    browseForFileToSave (const juce::String& title, const juce::File& startFile, const juce::String& pattern);

    /** The overwrite question's window. @returns true for the first button ("Overwrite"). */
    virtual bool showOverwriteQuestion (const juce::String& title, const juce::String& message,
                                        const juce::String& overwriteText, const juce::String& cancelText);

    /** Reports a failure with an asynchronous message box and the warning icon
        (SvDocumentWindows::showFailureMessageAsync()); returns at once.
    */
    virtual void showFailureMessage (const juce::String& title, const juce::String& message);

    /** Tells every listener, from the last added to the first, under the list's lock. */
    void sendPresetDocumentChanged();

private:
    void showWaitCursor();
    void hideWaitCursor();

    SvDocumentWindows* documentWindows = nullptr;
    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;
    juce::File presetFile;
    bool changedSinceSave = false;
    juce::String fileExtension, fileWildcard, openFileDialogTitle, saveFileDialogTitle;
    juce::File factoryPresetFolder, userPresetFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBasedDocument)
};
