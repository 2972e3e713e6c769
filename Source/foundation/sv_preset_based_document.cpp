/*
 * Carries one preset object through loading, saving and interactive saving, with all its dialogs
 * going through replaceable virtual calls. Load and save share a pattern: put the new file into
 * presetFile, call the subclass's loadDocument() or saveDocument(), then either clear the changed
 * flag or put the old file back and report. saveAsInteractive() only works out a file name, and
 * hands the writing to save(). Listeners hear of changes synchronously, so they run in the middle
 * of these flows and see whatever file and flag are set at that moment.
 */
#include "sv_preset_based_document.h"

#include <cstring>

namespace
{
/** Replaces each placeholder by its value in one pass over the text, so that a value which
    happens to contain the other placeholder (a title with "FLNM" in it) is left alone.
*/
juce::String fillPresetPlaceholders (const juce::String& text,
                                     std::initializer_list<std::pair<const char*, juce::String>> values)
{
    juce::String result;
    int position = 0;

    for (;;)
    {
        int nearest = -1;
        const std::pair<const char*, juce::String>* found = nullptr;

        for (const auto& value : values)
        {
            // The search runs over the original text from position onwards and never over result,
            // which is what keeps inserted values from being scanned. With title "FLNM" and file
            // "/a/b", the text "DCNM to FLNM" becomes "FLNM to /a/b", apart from the line break
            // callers put before the path.
            const int index = text.indexOf (position, value.first);

            if (index >= 0 && (nearest < 0 || index < nearest))
            {
                nearest = index;
                found = &value;
            }
        }

        if (found == nullptr)
            return result + text.substring (position);

        result << text.substring (position, nearest) << found->second;
        // strlen counts bytes while position counts characters; the two agree because the
        // placeholders are plain ASCII.
        position = nearest + (int)std::strlen (found->first);
    }
}
} // namespace

//==============================================================================
PresetBasedDocument::PresetBasedDocument (const juce::String& fileExtensionToUse,
                                          const juce::String& fileWildcardToUse,
                                          const juce::String& openFileDialogTitleToUse,
                                          const juce::String& saveFileDialogTitleToUse,
                                          const juce::File& factoryPresetFolderToUse,
                                          const juce::File& userPresetFolderToUse)
    : fileExtension (fileExtensionToUse), fileWildcard (fileWildcardToUse),
      openFileDialogTitle (openFileDialogTitleToUse), saveFileDialogTitle (saveFileDialogTitleToUse),
      factoryPresetFolder (factoryPresetFolderToUse), userPresetFolder (userPresetFolderToUse)
{
}

PresetBasedDocument::~PresetBasedDocument()
{
    listeners.clear();
}

//==============================================================================
void PresetBasedDocument::setFile (const juce::File& newFile)
{
    if (presetFile != newFile)
    {
        // Goes through changed(), so a new file also marks the object as unsaved. Load and save
        // assign presetFile directly to avoid that.
        presetFile = newFile;
        changed();
    }
}

void PresetBasedDocument::setChangedFlag (bool hasChanged)
{
    if (changedSinceSave != hasChanged)
    {
        changedSinceSave = hasChanged;
        sendPresetDocumentChanged();
    }
}

void PresetBasedDocument::changed()
{
    // Unlike setChangedFlag (true), this tells the listeners on every call, even when the flag was
    // already set. The flag is set first so that they read the new state.
    changedSinceSave = true;
    sendPresetDocumentChanged();
}

//==============================================================================
juce::Result PresetBasedDocument::loadFromFile (const juce::File& fileToLoadFrom)
{
    JUCE_ASSERT_MESSAGE_THREAD

    showWaitCursor();
    const auto previousFile = presetFile;
    // Set before loading, so that getFile() and getDocumentTitle() already answer for the new file
    // while loadDocument() runs.
    presetFile = fileToLoadFrom;
    // This result stands when the check below refuses the path; otherwise loadDocument() replaces
    // it.
    auto result = juce::Result::fail (TRANS ("The file doesn't exist"));

    if (fileToLoadFrom.getFullPathName().isNotEmpty() && fileToLoadFrom.existsAsFile())
    {
        result = loadDocument (fileToLoadFrom);

        if (result.wasOk())
        {
            setChangedFlag (false);
            hideWaitCursor();
            setLastDocumentOpened (fileToLoadFrom);
            return result;
        }
    }

    presetFile = previousFile;
    hideWaitCursor();
    showFailureMessage (
        TRANS ("Failed to open file"),
        fillPresetPlaceholders (TRANS ("There was an error while trying to load the file: FLNM"),
                                {{"FLNM", "\n" + fileToLoadFrom.getFullPathName()}}) +
            "\n\n" + result.getErrorMessage());
    return result;
}

int PresetBasedDocument::save (const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (file == juce::File())
        return failedToWriteToFile;

    showWaitCursor();
    const auto previousFile = presetFile;
    presetFile = file;
    const auto result = saveDocument (file);

    if (result.wasOk())
    {
        setChangedFlag (false);
        hideWaitCursor();
        // setChangedFlag() stays silent when the flag was already clear, so this call makes sure
        // the listeners learn of a save under a new name. A document with unsaved changes
        // therefore notifies twice.
        sendPresetDocumentChanged();
        return savedOk;
    }

    // Restored before the message is built, so DCNM shows the title of the previous preset and
    // FLNM the file that could not be written.
    presetFile = previousFile;
    hideWaitCursor();
    showFailureMessage (
        TRANS ("Error writing to file..."),
        fillPresetPlaceholders (TRANS ("An error occurred while trying to save \"DCNM\" to the file: FLNM"),
                                {{"DCNM", getDocumentTitle()}, {"FLNM", "\n" + file.getFullPathName()}}) +
            "\n\n" + result.getErrorMessage());
    sendPresetDocumentChanged();
    return failedToWriteToFile;
}

int PresetBasedDocument::saveAsInteractive()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto f = presetFile.existsAsFile() ? presetFile : getLastDocumentOpened();

    // Only the folder of this file matters, since the name is replaced below.
    if (f == juce::File())
        f = userPresetFolder.getChildFile ("unnamed");

    // The title is empty while the document has no file, which is how "unnamed" comes about.
    auto name = juce::File::createLegalFileName (getDocumentTitle());

    if (name.isEmpty())
        name = "unnamed";

    // The proposal stays beside the earlier preset while that folder still exists; if it has gone,
    // the user folder takes its place.
    if (f.existsAsFile() || f.getParentDirectory().isDirectory())
        f = f.getSiblingFile (name);
    else
        f = userPresetFolder.getChildFile (name);

    // Covers subfolders too and keeps only the file name: factory/Bass/Deep is proposed as Deep
    // directly in the user folder.
    if (f.isAChildOf (factoryPresetFolder))
        f = userPresetFolder.getChildFile (f.getFileName());

    // Must follow the move out of the factory folder, because the search for an unused name has to
    // look in the folder finally proposed.
    f = getSuggestedSaveAsFile (f);

    const auto chosen = browseForFileToSave (juce::translate (saveFileDialogTitle), f,
                                             SvDocumentFileNames::getChooserPattern (fileWildcard));

    if (!chosen.has_value())
        return userCancelledSave;

    // Two outcomes differ here: no value means the user declined and counts as a cancel, while a
    // value holding an empty file counts as a failure.
    const auto completed = SvDocumentFileNames::completeChosenSaveFile (
        *chosen, fileExtension, [this] (const juce::File& existing) { return askToOverwriteFile (existing); });

    if (!completed.has_value())
        return userCancelledSave;

    const auto chosenFile = *completed;

    if (chosenFile == juce::File())
        return failedToWriteToFile; // nothing to remember as the last preset

    // Remembered before the write, so the choice is kept even if save() fails; loadFromFile()
    // remembers only after success.
    setLastDocumentOpened (chosenFile);
    return save (chosenFile);
}

bool PresetBasedDocument::askToOverwriteFile (const juce::File& file)
{
    return showOverwriteQuestion (SvDocumentFileNames::getOverwriteTitle(),
                                  SvDocumentFileNames::getOverwriteMessage (file), TRANS ("Overwrite"),
                                  TRANS ("Cancel"));
}

//==============================================================================
juce::String PresetBasedDocument::getDocumentTitle()
{
    return presetFile.getFileNameWithoutExtension();
}

juce::File PresetBasedDocument::getSuggestedSaveAsFile (const juce::File& defaultFile)
{
    return SvDocumentFileNames::getNonexistentFileWithExtension (defaultFile, fileExtension);
}

//==============================================================================
void PresetBasedDocument::addListener (Listener* listener)
{
    listeners.add (listener);
}

void PresetBasedDocument::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void PresetBasedDocument::sendPresetDocumentChanged()
{
    // The list holds its lock while it calls; its iterator goes from the last listener to the
    // first and skips any removed on the way.
    listeners.call ([this] (Listener& l) { l.presetDocumentChanged (this); });
}

//==============================================================================
std::optional<juce::File> PresetBasedDocument::browseForFileToSave (const juce::String& title,
                                                                    const juce::File& startFile,
                                                                    const juce::String& pattern)
{
    return SvDocumentWindows::orNone (documentWindows).browseForFileToSave (title, startFile, pattern);
}

bool PresetBasedDocument::showOverwriteQuestion (const juce::String& title, const juce::String& message,
                                                 const juce::String& overwriteText,
                                                 const juce::String& cancelText)
{
    // Without windows the answer is no, so an existing file is kept and saveAsInteractive()
    // returns userCancelledSave.
    return SvDocumentWindows::orNone (documentWindows)
        .askOkCancelWithWarning (title, message, overwriteText, cancelText);
}

void PresetBasedDocument::showFailureMessage (const juce::String& title, const juce::String& message)
{
    SvDocumentWindows::orNone (documentWindows).showFailureMessageAsync (title, message);
}

void PresetBasedDocument::showWaitCursor()
{
    SvDocumentWindows::orNone (documentWindows).showWaitCursor();
}

void PresetBasedDocument::hideWaitCursor()
{
    SvDocumentWindows::orNone (documentWindows).hideWaitCursor();
}
