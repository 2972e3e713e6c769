#pragma once

// What the track row and track selector tests share: a session with its editor body and a
// selector over them, and a way to give tracks a source item.

#include <editor/editor_session_test_support.h>
#include <editor_views/editor_track_control.h>
#include <editor_views/editor_track_selector.h>
#include <editor_views/sv_loop_editor_component.h>

namespace selectortest
{
/**
    Copies the shipped icons into this run's asset folder. The shared icon registry is made from
    that folder on its first use, which a row's menu may be: without this every later test of
    the run would find the registry empty.
*/
inline void installShippedIcons()
{
    const juce::File assets (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_ASSETS_DIR", {}));

    for (const auto* folder : {"icons", "icons_v5"})
    {
        const auto target = assets.getChildFile (folder);

        if (assets != juce::File() && !target.isDirectory())
        {
            EXPECT_TRUE (svtest::getRepositoryAssetsFolder().getChildFile (folder).copyDirectoryTo (target));
        }
    }
}

class TrackSelectorTest : public sessiontest::SessionTestBase
{
protected:
    TrackSelectorTest()
    {
        session->setAudioPlayer (&player);
        selector->setBounds (0, 0, 1000, 45);
    }

    void TearDown() override
    {
        selector.reset();
        editor.reset();
        session->setAudioPlayer (nullptr);
        SessionTestBase::TearDown();
    }

    using Row = EditorTrackSelector::TrackControl;

    Row& row (int index) { return *selector->getRow (index); }

    /** Gives the track a source item with these tags (the item need not exist anywhere). */
    CloudItemLite giveSource (int index, const juce::String& name = "Loop", std::vector<juce::Uuid> tags = {})
    {
        CloudItemLite record;
        record.uuid = juce::Uuid();
        record.name = name;
        record.tags = std::move (tags);
        session->setTrackSource (&track (index), record);
        return record;
    }

    std::vector<int> displayed() const { return selector->getTrackIndicesInDisplayOrder(); }

    sessiontest::FakeAudioPlayer player;
    std::unique_ptr<LoopEditorComponent> editor = std::make_unique<LoopEditorComponent> (*session);
    std::unique_ptr<EditorTrackSelector> selector =
        std::make_unique<EditorTrackSelector> (makeServices(), *session, *editor, nullptr, nullptr);
};
} // namespace selectortest
