#pragma once

#include "sv_system_context.h"

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    First-use hints: each offer shows a short explanation pointing at the control concerned, once
    per computer unless the user chooses "READ LATER". At most one hint is on screen at a time;
    an offer made while another hint shows is dropped. Message thread only.
*/
void showHelpDialogFavourites (SystemContext context, juce::Component& anchor);
void showHelpDialogSuggestedTags (SystemContext context, juce::Component& anchor);
void showHelpDialogAudioFilters (SystemContext context, juce::Component& anchor);
void showHelpDialogAutoKey (SystemContext context, juce::Component& anchor);
void showHelpDialogBuyingASound (SystemContext context, juce::Component& anchor);
void showHelpDialogExportingASound (SystemContext context, juce::Component& anchor);
void showHelpDialogWhereIsMultitrack (SystemContext context, juce::Component& anchor);
