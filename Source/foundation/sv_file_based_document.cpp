#include "sv_file_based_document.h"

namespace
{
/** The width of the document flows' alert windows. */
constexpr int documentAlertWidth = 500;

/** A single-button alert of the kind the document flows show on failure. */
NotifyRequest makeDocumentFailureAlert (const juce::String& title, const juce::String& message)
{
    return {0, SvNotify::kindInformation, title, message, "OK", {}, {}, documentAlertWidth, 0};
}

/** The windows of a document that was given none: nothing shows, everything is dismissed. */
class NoDocumentWindows final : public SvDocumentWindows
{
public:
    std::optional<juce::File> browseForFileToOpen (const juce::String&, const juce::File&, const juce::String&) override
    {
        return std::nullopt;
    }

    std::optional<juce::File> browseForFileToSave (const juce::String&, const juce::File&, const juce::String&) override
    {
        return std::nullopt;
    }

    bool askOkCancelWithWarning (const juce::String&, const juce::String&, const juce::String&,
                                 const juce::String&) override
    {
        return false;
    }

    int runModalAlert (const NotifyRequest&) override { return -1; }
    void showFailureMessageAsync (const juce::String&, const juce::String&) override {}
    void showWaitCursor() override {}
    void hideWaitCursor() override {}
};
} // namespace

SvDocumentWindows& SvDocumentWindows::orNone (SvDocumentWindows* windows)
{
    static NoDocumentWindows none;
    return windows != nullptr ? *windows : none;
}

//==============================================================================
juce::String SvDocumentFileNames::getChooserPattern (const juce::String& fileWildcard)
{
    return fileWildcard.trim().isEmpty() ? juce::String ("*") : fileWildcard;
}

juce::File SvDocumentFileNames::getNonexistentFileWithExtension (const juce::File& defaultFile,
                                                               const juce::String& fileExtension)
{
    return defaultFile.withFileExtension (fileExtension).getNonexistentSibling (true);
}

std::optional<juce::File>
SvDocumentFileNames::completeChosenSaveFile (const juce::File& chosenFile, const juce::String& fileExtension,
                                           const std::function<bool (const juce::File&)>& askToOverwrite)
{
    // Putting an extension on an empty file would make a file name out of nothing at the root of
    // the file system.
    if (chosenFile == juce::File() || chosenFile.getFileExtension().isNotEmpty())
        return chosenFile;

    const auto withExtension = chosenFile.withFileExtension (fileExtension);

    if (withExtension.exists() && !askToOverwrite (withExtension))
        return std::nullopt;

    return withExtension;
}

juce::String SvDocumentFileNames::getOverwriteTitle()
{
    return TRANS ("File already exists");
}

juce::String SvDocumentFileNames::getOverwriteMessage (const juce::File& file)
{
    return TRANS ("There's already a file called: FLNM").replace ("FLNM", file.getFullPathName()) + "\n\n" +
           TRANS ("Are you sure you want to overwrite it?");
}

//==============================================================================
SvFileBasedDocument::SvFileBasedDocument (const juce::String& fileExtensionToUse,
                                          const juce::String& fileWildcardToUse,
                                          const juce::String& openFileDialogTitleToUse,
                                          const juce::String& saveFileDialogTitleToUse)
    : fileExtension (fileExtensionToUse), fileWildcard (fileWildcardToUse),
      openFileDialogTitle (openFileDialogTitleToUse), saveFileDialogTitle (saveFileDialogTitleToUse)
{
}

SvFileBasedDocument::~SvFileBasedDocument() = default;

//==============================================================================
void SvFileBasedDocument::setFile (const juce::File& newFile)
{
    if (documentFile.getFullPathName() != newFile.getFullPathName())
    {
        documentFile = newFile;
        changed();
    }
}

void SvFileBasedDocument::changed()
{
    changedSinceSave = true;
    sendChangeMessage();
}

void SvFileBasedDocument::clearChangedFlag()
{
    if (changedSinceSave)
    {
        changedSinceSave = false;
        sendChangeMessage();
    }
}

//==============================================================================
juce::Result SvFileBasedDocument::loadFromFile (const juce::File& fileToLoadFrom, bool showMessage)
{
    JUCE_ASSERT_MESSAGE_THREAD

    showWaitCursor();
    auto result = juce::Result::fail (TRANS ("The file doesn't exist"));

    if (fileToLoadFrom.getFullPathName().isNotEmpty() && fileToLoadFrom.existsAsFile())
    {
        result = loadDocument (fileToLoadFrom);

        if (result.wasOk())
        {
            clearChangedFlag();
            hideWaitCursor();
            setLastDocumentOpened (fileToLoadFrom);
            documentFile = fileToLoadFrom;
            return result;
        }
    }

    hideWaitCursor();

    if (showMessage && result.getErrorMessage() != TRANS ("User cancelled"))
        runModalAlert (makeDocumentFailureAlert (
            "Failed to open file...",
            "There was an error while trying to load the file: " + fileToLoadFrom.getFullPathName() + "\n\n" +
                result.getErrorMessage()));

    return result;
}

juce::Result SvFileBasedDocument::loadFromUserSpecifiedFile()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto startFile = getLastDocumentOpened();

    if (startFile == juce::File())
        startFile = getDefaultDirectory();

    const auto chosen = browseForFileToOpen (openFileDialogTitle, startFile,
                                             SvDocumentFileNames::getChooserPattern (fileWildcard));

    if (!chosen.has_value())
        return juce::Result::fail (TRANS ("User cancelled"));

    return loadFromFile (*chosen, false);
}

int SvFileBasedDocument::save (const juce::File& file, bool askUserForFileIfNotSpecified)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (file == juce::File())
        return askUserForFileIfNotSpecified ? saveAsInteractive() : failedToWriteToFile;

    showWaitCursor();
    const auto previousFile = documentFile;
    documentFile = file;
    const auto result = saveDocument (file);

    if (result.wasOk())
    {
        clearChangedFlag();
        hideWaitCursor();
        sendChangeMessage();
        return savedOk;
    }

    documentFile = previousFile;
    hideWaitCursor();
    runModalAlert (makeDocumentFailureAlert ("Error writing to file...",
                                             "An error occurred while trying to save " + getDocumentTitle() +
                                                 " to the file " + file.getFullPathName() + "\n\n" +
                                                 result.getErrorMessage()));
    sendChangeMessage();
    return failedToWriteToFile;
}

int SvFileBasedDocument::saveToCurrentFile()
{
    return save (documentFile, true);
}

int SvFileBasedDocument::saveAsInteractive()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto f = documentFile.existsAsFile() ? documentFile : getLastDocumentOpened();

    auto name = juce::File::createLegalFileName (getDocumentTitle());

    if (name.isEmpty())
        name = "unnamed";

    if (f != juce::File() && (f.existsAsFile() || f.getParentDirectory().isDirectory()))
        f = f.getSiblingFile (name);
    else
        f = getDefaultDirectory().getChildFile (name);

    f = getSuggestedSaveAsFile (f);

    const auto chosen =
        browseForFileToSave (saveFileDialogTitle, f, SvDocumentFileNames::getChooserPattern (fileWildcard));

    if (!chosen.has_value())
        return userCancelledSave;

    const auto completed = SvDocumentFileNames::completeChosenSaveFile (
        *chosen, fileExtension, [this] (const juce::File& existing) { return askToOverwriteFile (existing); });

    if (!completed.has_value())
        return userCancelledSave;

    const auto chosenFile = *completed;

    if (chosenFile == juce::File())
        return failedToWriteToFile; // nothing to remember as the last document

    setLastDocumentOpened (chosenFile);
    return save (chosenFile, false);
}

bool SvFileBasedDocument::askToOverwriteFile (const juce::File& file)
{
    return showOverwriteQuestion (SvDocumentFileNames::getOverwriteTitle(),
                                  SvDocumentFileNames::getOverwriteMessage (file), TRANS ("Overwrite"),
                                  TRANS ("Cancel"));
}

int SvFileBasedDocument::askToSaveChanges()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!changedSinceSave)
        return savedOk;

    const NotifyRequest request (0, SvNotify::kindInformation, {},
                                 "Save changes to the multi-track session \"" + getDocumentTitle() + "\" ?",
                                 "Save", "Discard Changes", "Cancel", documentAlertWidth, 1);

    switch (runModalAlert (request))
    {
        case 0:
            return save (documentFile, true);
        case 1:
            return savedOk;
        default:
            return userCancelledSave;
    }
}

//==============================================================================
juce::File SvFileBasedDocument::getDefaultDirectory()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    return documents.isDirectory() ? documents : juce::File();
}

juce::File SvFileBasedDocument::getSuggestedSaveAsFile (const juce::File& defaultFile)
{
    return SvDocumentFileNames::getNonexistentFileWithExtension (defaultFile, fileExtension);
}

//==============================================================================
std::optional<juce::File> SvFileBasedDocument::browseForFileToOpen (const juce::String& title,
                                                                    const juce::File& startFile,
                                                                    const juce::String& pattern)
{
    return SvDocumentWindows::orNone (documentWindows).browseForFileToOpen (title, startFile, pattern);
}

std::optional<juce::File> SvFileBasedDocument::browseForFileToSave (const juce::String& title,
                                                                    const juce::File& startFile,
                                                                    const juce::String& pattern)
{
    return SvDocumentWindows::orNone (documentWindows).browseForFileToSave (title, startFile, pattern);
}

bool SvFileBasedDocument::showOverwriteQuestion (const juce::String& title, const juce::String& message,
                                                 const juce::String& overwriteText,
                                                 const juce::String& cancelText)
{
    return SvDocumentWindows::orNone (documentWindows)
        .askOkCancelWithWarning (title, message, overwriteText, cancelText);
}

int SvFileBasedDocument::runModalAlert (const NotifyRequest& request)
{
    return SvDocumentWindows::orNone (documentWindows).runModalAlert (request);
}

void SvFileBasedDocument::showWaitCursor()
{
    SvDocumentWindows::orNone (documentWindows).showWaitCursor();
}

void SvFileBasedDocument::hideWaitCursor()
{
    SvDocumentWindows::orNone (documentWindows).hideWaitCursor();
}
