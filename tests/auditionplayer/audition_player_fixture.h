#pragma once

#include <auditionplayer/sv_audition_player.h>

#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/view_stack_harness.h>
#include <database/cloud_item.h>
#include <editor/mix_session_fixture.h>

#include <vector>

namespace auditionplayertest
{
/** A list of items whose selection the test sets. */
class ListedSelectionProvider : public CloudItemSelectionProvider
{
public:
    ListedSelectionProvider() : CloudItemSelectionProvider (nullptr) {}

    double getSelectedBpm() override { return selected.empty() ? -1.0 : 120.0; }
    bool selectItem (const juce::Uuid&, int) override { return false; }
    std::vector<CloudItem> getSelectedItems (int) override { return selected; }

    std::vector<CloudItem> selected;
};

/** The mix session's library, bus and options, with the view stack and the device a browser
    gives its audition player.
*/
class AuditionPlayerFixture : public mixtest::MixSessionFixture
{
protected:
    /** The services as the browser hands them to its player, over the fixture's own library. */
    SystemContext makePlayerContext()
    {
        SystemContext context = harness.services;
        context.localDatabase = &library;
        context.undoManager = &undoManager;
        context.messageManager = &bus;
        context.appOptions = &options;
        context.audioDeviceManager = &deviceManager;
        return context;
    }

    svtest::ViewStackHarness harness;
    juce::AudioDeviceManager deviceManager;
    ListedSelectionProvider provider;
};
} // namespace auditionplayertest
