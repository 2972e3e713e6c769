#include "sv_standin_windows.h"
#include "sv_standin_results_page.h"

#include <results/sv_filter_results_view_container.h>

#include "../sv_main_content_component.h"

#include <database/cloud_item_notifier.h>
#include <database/sv_database_stats_reporter.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>
#include <sync/cloud_item_inbound_synchroniser.h>
#include <sync/sv_account_information.h>
#include <sync/sv_waveform_preview_cache.h>
#include <ui/sv_account_information_window.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_database_validator.h>
#include <ui/sv_duplicate_report.h>
#include <ui/sv_items_background_operation.h>
#include <ui/sv_product_images.h>
#include <ui/sv_recent_searches.h>
#include <ui/sv_rename_user_content_folder_dialog.h>
#include <ui/sv_selection_manager.h>
#include <ui/sv_status_bar_widgets.h>
#include <ui/sv_waveform_component.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

//==============================================================================
CopyrightMessageComponent::CopyrightMessageComponent (juce::StringArray linesToShow)
    : lines (std::move (linesToShow))
{
    setInterceptsMouseClicks (false, false);
}

juce::StringArray CopyrightMessageComponent::getStartupLines()
{
    return {juce::String::fromUTF8 ("\xc2\xa9 ") + juce::String (juce::Time::getCurrentTime().getYear()) +
            " Quillhaven. All rights reserved."};
}

void CopyrightMessageComponent::paint (juce::Graphics& g)
{
    g.setColour (SvColours::mainToolbarFg.withAlpha (0.4f));
    g.setFont (12.0f);

    const auto lineHeight = 16;
    auto area = getLocalBounds().withTrimmedTop (juce::jmax (0, getHeight() - lineHeight * lines.size()));

    for (auto& line : lines)
        g.drawText (line, area.removeFromTop (lineHeight), juce::Justification::centred, true);
}

UserContentStatusBarComponent::UserContentStatusBarComponent (UserContent&) {}
