#include "sv_context_help.h"

// The hints' panels and the bubble that holds them are not built yet: every offer shows nothing.
void showHelpDialogFavourites (SystemContext, juce::Component&) {}
void showHelpDialogSuggestedTags (SystemContext, juce::Component&) {}
void showHelpDialogAudioFilters (SystemContext, juce::Component&) {}
void showHelpDialogAutoKey (SystemContext, juce::Component&) {}
void showHelpDialogBuyingASound (SystemContext, juce::Component&) {}
void showHelpDialogExportingASound (SystemContext, juce::Component&) {}
void showHelpDialogWhereIsMultitrack (SystemContext, juce::Component&) {}
