/*
 * Shows the file choosers and the warning question that documents need, and offers them to
 * document code through the SvDocumentWindows interface. The static functions do the work, and
 * RealDocumentWindows forwards to them, to SvNotifyWindows or to JUCE without keeping any state.
 * The choosers and the question return only once the user has answered, while the failure message
 * returns at once.
 */
#include "sv_document_dialogs.h"

#include "sv_notify_windows.h"

namespace
{
class RealDocumentWindows final : public SvDocumentWindows
{
public:
    std::optional<juce::File> browseForFileToOpen (const juce::String& title, const juce::File& startFile,
                                                   const juce::String& pattern) override
    {
        return SvDocumentDialogs::browseForFileToOpen (title, startFile, pattern);
    }

    std::optional<juce::File> browseForFileToSave (const juce::String& title, const juce::File& startFile,
                                                   const juce::String& pattern) override
    {
        return SvDocumentDialogs::browseForFileToSave (title, startFile, pattern);
    }

    bool askOkCancelWithWarning (const juce::String& title, const juce::String& message,
                                 const juce::String& okText, const juce::String& cancelText) override
    {
        return SvDocumentDialogs::askOkCancelWithWarning (title, message, okText, cancelText);
    }

    int runModalAlert (const NotifyRequest& request) override { return SvNotifyWindows::runModal (request); }

    // Returns before the user has seen or dismissed the box, so a caller must not take the return
    // as an acknowledgement.
    void showFailureMessageAsync (const juce::String& title, const juce::String& message) override
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
    }

    void showWaitCursor() override { juce::MouseCursor::showWaitCursor(); }
    void hideWaitCursor() override { juce::MouseCursor::hideWaitCursor(); }
};
} // namespace

//==============================================================================
std::optional<juce::File> SvDocumentDialogs::browseForFileToOpen (const juce::String& title,
                                                                  const juce::File& startFile,
                                                                  const juce::String& pattern)
{
    juce::FileChooser chooser (title, startFile, pattern);

    // A dismissed chooser gives nullopt rather than an empty File, which keeps "cancelled" apart
    // from a result that names no file.
    if (!chooser.browseForFileToOpen())
        return std::nullopt;

    return chooser.getResult();
}

std::optional<juce::File> SvDocumentDialogs::browseForFileToSave (const juce::String& title,
                                                                  const juce::File& startFile,
                                                                  const juce::String& pattern)
{
    juce::FileChooser chooser (title, startFile, pattern);

    if (!chooser.browseForFileToSave (true))
        return std::nullopt;

    return chooser.getResult();
}

bool SvDocumentDialogs::askOkCancelWithWarning (const juce::String& title, const juce::String& message,
                                                const juce::String& okText, const juce::String& cancelText)
{
    // The two null pointers are the associated component and the callback. With no callback JUCE
    // runs the box modally and returns the answer; with one it would return false at once.
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, title, message, okText,
                                               cancelText, nullptr, nullptr);
}

SvDocumentWindows& SvDocumentDialogs::getRealWindows()
{
    // Made on the first call and kept until the program exits, so callers may keep the reference
    // but must not delete it.
    static RealDocumentWindows windows;
    return windows;
}
