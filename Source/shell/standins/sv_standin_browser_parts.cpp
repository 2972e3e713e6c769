/*
 * Fills the empty sidebar panel with the properties background; ElektronSidebar adds no paint of
 * its own, so it looks the same.
 */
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

