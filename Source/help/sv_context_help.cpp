#include "sv_context_help.h"

#include "sv_context_help_dialogs.h"
#include "sv_help_box.h"

#include <zel/zel_app_options.h>

namespace
{
/** True while a hint is open: offers made meanwhile are dropped, not queued. */
bool helpDialogShowing = false;

bool contextHelpOptionIsSet (zel::AppOptions& options, const juce::Identifier& key)
{
    return (bool)options.getValue (key);
}

/** Shows one hint over the sample browser, pointing at the anchor, unless it was confirmed
    before or another hint is open; then asks for the follow-up command (0 for none) soon after.
*/
template <typename Dialog>
bool offerContextHelpDialog (const SystemContext& context, juce::Component& anchor, juce::CommandID followUp)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* options = context.appOptions;
    auto* browser = context.sampleBrowser.getComponent();

    // Without the options nothing could be remembered; a modal box over a browser that is not
    // on screen would be closed again at once, so nothing is offered then either.
    if (options == nullptr || browser == nullptr || !browser->isShowing())
        return false;

    if (contextHelpOptionIsSet (*options, Dialog::optionKey) || helpDialogShowing)
        return false;

    helpDialogShowing = true;

    auto dialog = std::make_unique<Dialog>();
    dialog->setSize (Dialog::width, Dialog::height);
    dialog->setOptionKey (Dialog::optionKey, options);
    dialog->onClose = [] { helpDialogShowing = false; };

    HelpBoxTarget target;
    target.fraction = 0.5f;
    target.component = &anchor;
    HelpBox::launchAsynchronously (std::move (dialog), target, *browser);

    if (followUp != 0 && context.commandManager != nullptr)
        context.commandManager->invokeDirectly (followUp, true);

    return true;
}
} // namespace

bool isHelpDialogShowing() noexcept
{
    return helpDialogShowing;
}

void showHelpDialogFavourites (SystemContext context, juce::Component& anchor)
{
    offerContextHelpDialog<HelpDialogFavourites> (context, anchor, showCollectionsSidebarCommandId);
}

void showHelpDialogSuggestedTags (SystemContext context, juce::Component& anchor)
{
    offerContextHelpDialog<HelpDialogSuggestedTags> (context, anchor, 0);
}

void showHelpDialogAudioFilters (SystemContext context, juce::Component& anchor)
{
    // The audio filters come after the suggested tags: not before those were understood.
    if (context.appOptions == nullptr
        || !contextHelpOptionIsSet (*context.appOptions, HelpDialogSuggestedTags::optionKey))
        return;

    offerContextHelpDialog<HelpDialogAudioFilters> (context, anchor, showAudioFilterSidebarCommandId);
}

void showHelpDialogAutoKey (SystemContext context, juce::Component& anchor)
{
    offerContextHelpDialog<HelpDialogAutoKey> (context, anchor, 0);
}

void showHelpDialogBuyingASound (SystemContext context, juce::Component& anchor)
{
    offerContextHelpDialog<HelpDialogBuyingASound> (context, anchor, 0);
}

void showHelpDialogExportingASound (SystemContext context, juce::Component& anchor)
{
    offerContextHelpDialog<HelpDialogExportingASound> (context, anchor, 0);
}

void showHelpDialogWhereIsMultitrack (SystemContext context, juce::Component& anchor)
{
    offerContextHelpDialog<HelpDialogWhereIsMultitrack> (context, anchor, 0);
}
