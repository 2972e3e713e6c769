#pragma once

#include <foundation/sv_file_based_document.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

//==============================================================================
/**
    The file dialogs and questions that the document classes show, in their real form: JUCE's
    file choosers and its OK/Cancel alert. They all run modal loops, so they belong to the message
    thread.
*/
struct SvDocumentDialogs : public SvDocumentFileNames
{
    /** A native chooser for one existing file.
        @returns nothing when dismissed, else the first chosen file (empty when none came back).
    */
    static std::optional<juce::File>
    browseForFileToOpen (const juce::String& title, const juce::File& startFile, const juce::String& pattern);

    /** A native save chooser that itself asks before overwriting an existing file.
        @returns nothing when dismissed, else the chosen file (empty when none came back).
    */
    static std::optional<juce::File>
    browseForFileToSave (const juce::String& title, const juce::File& startFile, const juce::String& pattern);

    /** JUCE's modal OK/Cancel alert with the warning icon. @returns true for the first button. */
    static bool askOkCancelWithWarning (const juce::String& title, const juce::String& message,
                                        const juce::String& okText, const juce::String& cancelText);

    /** The real windows for a document: these choosers and alert, the notification windows
        (SvNotifyWindows::runModal), JUCE's asynchronous message box and the mouse's wait cursor.
        One for the whole program.
    */
    static SvDocumentWindows& getRealWindows();
};
