#include "sv_standin_browser_parts.h"

#include <browser/sv_view_stack.h>
#include <database/cloud_item.h>
#include <database/local_sample_database.h>
#include <database/sv_history.h>
#include <store/sv_product_images.h>
#include <sync/sv_waveform_preview_cache.h>
#include <ui/sv_colour_scheme.h>
#include <usercontent/sv_user_content.h>

//==============================================================================
void StandinSidebarContent::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::propertiesBg);
}

//==============================================================================
StandinTitledPage::StandinTitledPage (const juce::String& nameToUse, const juce::String& pageTitle,
                                      const juce::String& pageText)
    : title (pageTitle), text (pageText)
{
    setName (nameToUse);
}

void StandinTitledPage::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::pageBg);
    auto area = getLocalBounds().reduced (32);
    g.setColour (SvColours::searchRowTextFg);
    g.setFont (juce::Font (26.0f, juce::Font::bold));
    g.drawText (title, area.removeFromTop (40), juce::Justification::centredLeft, true);
    g.setFont (15.0f);
    g.drawFittedText (text, area.removeFromTop (60), juce::Justification::topLeft, 3);
}

