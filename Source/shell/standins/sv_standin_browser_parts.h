#pragma once

#include <audition/sv_item_reference.h>
#include <auditionplayer/sv_audition_player.h>
#include <browser/sv_app_services.h>
#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/sv_selection_manager.h>
#include <browser/sv_system_context.h>
#include <browser/sv_view_stack_layer.h>
#include <sidebars/properties/sv_properties_viewport.h>

#include <database/cloud_item_notifier.h>
#include <foundation/sv_message_manager.h>
#include <sync/cloud_item_inbound_synchroniser.h>

#include <juce_gui_basics/juce_gui_basics.h>

class LocalSampleDatabase;
class ProductInformationDatabase;
class SvItemsBackgroundOperationManager;
class ViewStack;
class WaveformPreviewCache;

/*
    Stand-ins for the parts of the sample browser that later work builds: they carry the real
    names and the calls the browser makes, and do as little as shows the browser working. See
    README.md in this folder.
*/

//==============================================================================
/** Stand-in for the content of a sidebar that later work builds: an empty panel. */
class StandinSidebarContent : public juce::Component
{
public:
    StandinSidebarContent (const AppServices&, const juce::String& nameToShow) { setName (nameToShow); }
    void paint (juce::Graphics& g) override;
};

/** Stand-in for the devices sidebar, with its real name; its room: Source/elektron_views. */
struct ElektronSidebar : StandinSidebarContent
{
    explicit ElektronSidebar (const AppServices& s) : StandinSidebarContent (s, "ElektronSidebar") {}
};

