#pragma once

#include <foundation/sv_notify.h>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <optional>

//==============================================================================
/**
    The file names and texts that the document classes' flows share; nothing here shows a window.
*/
struct SvDocumentFileNames
{
    /** The chooser pattern for a wildcard list: "*" when the list is empty or blank. */
    static juce::String getChooserPattern (const juce::String& fileWildcard);

    /** The default for a suggested save-as file: the file with the extension put in place of its
        own, then the first sibling name that does not exist yet, numbered in brackets.
    */
    static juce::File getNonexistentFileWithExtension (const juce::File& defaultFile,
                                                       const juce::String& fileExtension);

    /**
        The file a save chooser's answer names: the chosen file, with the extension put on when
        it has none, in which case an existing file of that name is first put to the overwrite
        question (the chooser only asked about the name as typed).

        @returns nothing when the user declined to overwrite; an empty file when the chooser gave
                 none back (no extension is put on nothing, which would name a file at the root)
    */
    static std::optional<juce::File> completeChosenSaveFile (const juce::File& chosenFile,
                                                             const juce::String& fileExtension,
                                                             const std::function<bool (const juce::File&)>& askToOverwrite);

    /** The translated title of the overwrite question: "File already exists". */
    static juce::String getOverwriteTitle();

    /** The translated overwrite question naming the file's full path. */
    static juce::String getOverwriteMessage (const juce::File& file);
};

//==============================================================================
/**
    The windows a document's flows show: its file choosers, questions, alerts and the wait
    cursor. The user interface hands its real ones to each document (setDocumentWindows()); a
    document without any shows nothing, as though every chooser and question were dismissed.
    Message thread only.
*/
class SvDocumentWindows
{
public:
    virtual ~SvDocumentWindows() = default;

    /** A chooser for one existing file.
        @returns nothing when dismissed, else the first chosen file (empty when none came back).
    */
    virtual std::optional<juce::File>
    browseForFileToOpen (const juce::String& title, const juce::File& startFile, const juce::String& pattern) = 0;

    /** A save chooser that itself asks before overwriting an existing file.
        @returns nothing when dismissed, else the chosen file (empty when none came back).
    */
    virtual std::optional<juce::File>
    browseForFileToSave (const juce::String& title, const juce::File& startFile, const juce::String& pattern) = 0;

    /** A modal OK/Cancel question with the warning icon. @returns true for the first button. */
    virtual bool askOkCancelWithWarning (const juce::String& title, const juce::String& message,
                                         const juce::String& okText, const juce::String& cancelText) = 0;

    /** Shows the request's alert window and waits for it.
        @returns the chosen button's index, or -1 when the window was closed without one
    */
    virtual int runModalAlert (const NotifyRequest& request) = 0;

    /** Reports a failure with the warning icon without waiting for the user. */
    virtual void showFailureMessageAsync (const juce::String& title, const juce::String& message) = 0;

    /** Shows and hides the wait cursor around a load or save. */
    virtual void showWaitCursor() = 0;
    virtual void hideWaitCursor() = 0;

    /** The windows given or, for none, windows that show nothing and answer every chooser and
        question as dismissed.
    */
    static SvDocumentWindows& orNone (SvDocumentWindows* windows);
};

//==============================================================================
/**
    The base of documents that live in one file chosen by the user and that track unsaved
    changes. It runs the load, save, save-as and save-changes flows with their file choosers,
    questions and error messages; the subclass supplies the title, the reading and writing of the
    file and where the last document was.

    Every change of the document's state is announced to change listeners asynchronously. A
    failed load keeps the previous file and changed flag; a failed save puts the previous file
    back and leaves the flag set.

    The choosers and windows are protected virtual operations whose defaults show the document's
    windows (setDocumentWindows()); a subclass may answer them itself. Message thread only: the
    flows run modal loops.
*/
class SvFileBasedDocument : public juce::ChangeBroadcaster
{
public:
    /** What save(), saveAsInteractive() and askToSaveChanges() return. */
    enum SaveResult
    {
        savedOk = 0,
        userCancelledSave = 1,
        failedToWriteToFile = 2
    };

    /**
        @param fileExtension        the extension given to chosen names that have none, with or
                                    without its leading dot
        @param fileWildcard         the choosers' pattern list; empty or blank means "*"
        @param openFileDialogTitle  the title of the open chooser
        @param saveFileDialogTitle  the title of the save chooser
    */
    SvFileBasedDocument (const juce::String& fileExtension, const juce::String& fileWildcard,
                         const juce::String& openFileDialogTitle, const juce::String& saveFileDialogTitle);

    ~SvFileBasedDocument() override;

    //==============================================================================
    /** The document's file; empty for a document that has never been loaded or saved. */
    const juce::File& getFile() const noexcept { return documentFile; }

    /** Whether the document has changed since it was last loaded or saved. */
    bool hasChangedSinceSaved() const noexcept { return changedSinceSave; }

    /** Takes the file when its path differs from the current one, and then marks the document as
        changed. Nothing is read or written.
    */
    void setFile (const juce::File& newFile);

    /** Marks the document as changed and sends a change message. Subclasses call it on every edit. */
    virtual void changed();

    /** Marks the document as unchanged; sends a change message only when it was changed. */
    void clearChangedFlag();

    //==============================================================================
    /**
        Loads the document from a file. A folder, an empty path or a missing file fails with "The
        file doesn't exist" without calling loadDocument(). On success the changed flag is cleared,
        the file is remembered as the last one opened and becomes the document's file; on failure
        both stay as they were.

        @param showMessage  whether a failure is shown in a modal alert; a failure whose error text
                            is "User cancelled" is never shown
    */
    juce::Result loadFromFile (const juce::File& fileToLoadFrom, bool showMessage);

    /** Asks for a file, starting at the last document opened (or the default folder), and loads
        it without showing failures: the caller reports them. A dismissed chooser returns a
        failure with the text "User cancelled".
    */
    juce::Result loadFromUserSpecifiedFile();

    /**
        Saves the document to a file.

        An empty file returns saveAsInteractive() when askUserForFileIfNotSpecified is true, else
        failedToWriteToFile. On success the file becomes the document's and the flag is cleared;
        on failure the previous file is put back, the flag is left as it was and a modal alert
        tells the user. Either way a change message is sent.
    */
    int save (const juce::File& file, bool askUserForFileIfNotSpecified);

    /** save() with the document's file, asking for one when it has none. */
    int saveToCurrentFile();

    /**
        Asks for a file to save to, proposing the document's title (made a legal file name, or
        "unnamed") beside the current or last document, or in the default folder. A chosen name
        without extension gets the document's; when that file exists the user is asked before it
        is overwritten. Then the file is remembered as the last one opened and saved to.

        @returns userCancelledSave when the chooser or the overwrite question was declined
    */
    int saveAsInteractive();

    /** Asks whether the existing file may be overwritten. @returns true for "Overwrite". */
    bool askToOverwriteFile (const juce::File& file);

    /**
        When the document has unsaved changes, asks whether to save them: "Save" saves (asking for
        a file when the document has none), "Discard Changes" returns savedOk without saving, and
        "Cancel" or closing the window returns userCancelledSave. An unchanged document returns
        savedOk without asking.
    */
    int askToSaveChanges();

    //==============================================================================
    /** The folder the choosers start in when there is no last document: the user's Documents
        folder, or an empty file when it does not exist.
    */
    virtual juce::File getDefaultDirectory();

    /** The name the document is known by, used in messages and as the proposed file name. */
    virtual juce::String getDocumentTitle() = 0;

    /** Reads the document from an existing file. */
    virtual juce::Result loadDocument (const juce::File& file) = 0;

    /** Writes the document to the file. */
    virtual juce::Result saveDocument (const juce::File& file) = 0;

    /** The file last loaded or saved through the choosers, kept by the subclass; may be empty. */
    virtual juce::File getLastDocumentOpened() = 0;

    /** Remembers the file last loaded or saved through the choosers. */
    virtual void setLastDocumentOpened (const juce::File& file) = 0;

    /** The file the save chooser proposes: the default file with the document's extension, or
        the first numbered sibling of it that does not exist yet.
    */
    virtual juce::File getSuggestedSaveAsFile (const juce::File& defaultFile);

    //==============================================================================
    /** The windows the flows show; nullptr (the default) shows none. Not owned: they must
        outlive the document or be taken away first.
    */
    void setDocumentWindows (SvDocumentWindows* windowsToUse) noexcept { documentWindows = windowsToUse; }

    /** The windows handed in by setDocumentWindows(); may be nullptr. */
    SvDocumentWindows* getDocumentWindows() const noexcept { return documentWindows; }

protected:
    //==============================================================================
    // The choosers and windows of the flows. The defaults show the document's windows and wait
    // for them; without any they answer as though dismissed.

    /** The open chooser: see SvDocumentWindows::browseForFileToOpen(). */
    virtual std::optional<juce::File>
    browseForFileToOpen (const juce::String& title, const juce::File& startFile, const juce::String& pattern);

    /** The save chooser: see SvDocumentWindows::browseForFileToSave(). */
    virtual std::optional<juce::File>
    browseForFileToSave (const juce::String& title, const juce::File& startFile, const juce::String& pattern);

    /** The overwrite question's window. @returns true for the first button ("Overwrite"). */
    virtual bool showOverwriteQuestion (const juce::String& title, const juce::String& message,
                                        const juce::String& overwriteText, const juce::String& cancelText);

    /** Shows the request's alert window and waits for it (SvDocumentWindows::runModalAlert()).
        @returns the chosen button's index, or -1 when the window was closed without one
    */
    virtual int runModalAlert (const NotifyRequest& request);

private:
    void showWaitCursor();
    void hideWaitCursor();

    SvDocumentWindows* documentWindows = nullptr;
    juce::File documentFile;
    bool changedSinceSave = false;
    juce::String fileExtension, fileWildcard, openFileDialogTitle, saveFileDialogTitle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvFileBasedDocument)
};
