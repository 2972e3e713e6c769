#pragma once

#include <browser/sv_system_context.h>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    First-use hints: each offer shows a short explanation pointing at the control concerned, once
    per computer unless the user chooses "READ LATER". At most one hint is on screen at a time;
    an offer made while another hint shows is dropped. Nothing is offered without the
    application options, or while the sample browser is not on screen (the hint sits over it).

    The favourites hint also opens the collections sidebar, the audio-filters hint the audio
    filter sidebar (asynchronously, through the command manager). The audio-filters hint is only
    offered once the suggested-tags hint has been confirmed with "GOT IT".

    Message thread only.
*/
void showHelpDialogFavourites (SystemContext context, juce::Component& anchor);
void showHelpDialogSuggestedTags (SystemContext context, juce::Component& anchor);
void showHelpDialogAudioFilters (SystemContext context, juce::Component& anchor);
void showHelpDialogAutoKey (SystemContext context, juce::Component& anchor);
void showHelpDialogBuyingASound (SystemContext context, juce::Component& anchor);
void showHelpDialogExportingASound (SystemContext context, juce::Component& anchor);
void showHelpDialogWhereIsMultitrack (SystemContext context, juce::Component& anchor);

/** The commands the favourites and audio-filters hints invoke as they appear. */
constexpr juce::CommandID showCollectionsSidebarCommandId = 7019;
constexpr juce::CommandID showAudioFilterSidebarCommandId = 5114;

/** True while a hint is on screen (offers are dropped then). */
bool isHelpDialogShowing() noexcept;
