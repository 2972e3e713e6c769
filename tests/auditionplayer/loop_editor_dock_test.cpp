// The loop editor's effects dock in a real audition player: EDIT shows the selected track's
// dock over the bus, the dock follows the selected track, and the editor shows the lane of the
// effect selected in it.

#include "audition_player_fixture.h"

#include <auditionplayer/sv_audition_toolbar_frame.h>
#include <auditionplayer/sv_effects_toolbar.h>

#include <common/sv_test_support.h>
#include <editor/editor_track_effect.h>
#include <editor/effect_factory.h>

#include <gtest/gtest.h>

namespace
{
class LoopEditorDockTest : public auditionplayertest::AuditionPlayerFixture
{
protected:
    void SetUp() override
    {
        MixSessionFixture::SetUp();
        session.reset(); // the player makes its own
        player = std::make_unique<AuditionPlayer> (makePlayerContext(), harness.stack);

        // Stands in for the window's dock area: shows what message 34 carries, hides on 36.
        shownHandler = std::make_unique<SimpleHandler<EffectsDock::ShowDockMessage>> (
            bus,
            [this] (const std::shared_ptr<juce::Component>& dock)
            {
                ++shownMessages;
                lastShown = dock;
                dockArea.removeAllChildren();
                dockArea.addAndMakeVisible (*dock);
            });
        hiddenHandler = std::make_unique<SimpleHandlerNoContent<EffectsDock::HideDockMessage>> (
            bus, [this] { dockArea.removeAllChildren(); });
        effectsShownHandler = std::make_unique<SimpleHandlerNoContent<LoopEditorComponent::EffectsShownMessage>> (
            bus, [this] { ++effectsShownMessages; });
    }

    void TearDown() override
    {
        shownHandler.reset();
        hiddenHandler.reset();
        effectsShownHandler.reset();
        dockArea.removeAllChildren();
        lastShown.reset();
        player.reset();
        MixSessionFixture::TearDown();
    }

    LoopEditorComponent& editor() { return player->getLoopEditor(); }

    // Effects belong to a track that plays an item: a track without one opens no dock.
    EditorEffect* addEffect (EditorTrack& track, const char* type)
    {
        if (track.getSourceUuid().isNull())
            track.setSourceUuid (juce::Uuid());

        auto effect = createEffect (juce::ValueTree (type), track.getUndoManager(), type, {});
        auto* raw = effect.get();
        track.addEffect (effect.release());
        return raw;
    }

    std::unique_ptr<AuditionPlayer> player;
    std::unique_ptr<SimpleHandler<EffectsDock::ShowDockMessage>> shownHandler;
    std::unique_ptr<SimpleHandlerNoContent<EffectsDock::HideDockMessage>> hiddenHandler;
    std::unique_ptr<SimpleHandlerNoContent<LoopEditorComponent::EffectsShownMessage>> effectsShownHandler;
    juce::Component dockArea;
    std::shared_ptr<juce::Component> lastShown;
    int shownMessages = 0, effectsShownMessages = 0;
};
} // namespace

TEST_F (LoopEditorDockTest, EditShowsTheSelectedTracksDockWithItsFirstEffectSelected)
{
    auto* track = editor().getCurrentTrack();
    ASSERT_NE (track, nullptr);
    addEffect (*track, "Eq");
    addEffect (*track, "REVERB1");

    auto* strip = dynamic_cast<AuditionPlayerToolbar*> (player->getToolbar());
    ASSERT_NE (strip, nullptr);
    auto& edit = strip->getFxToolbar().getEditButton();
    edit.triggerClick();
    svtest::deliverPendingMessages();

    auto* dock = editor().getEffectsDock();
    ASSERT_NE (dock, nullptr);
    EXPECT_EQ (dock->getTrack(), track);
    EXPECT_EQ (shownMessages, 1);
    EXPECT_EQ (effectsShownMessages, 1);
    EXPECT_EQ (lastShown.get(), dock);
    EXPECT_EQ (dock->getParentComponent(), &dockArea);
    EXPECT_TRUE (edit.getToggleState());
    EXPECT_EQ (dock->getSelectedIndex(), 0);
    EXPECT_EQ (editor().getShownEffectLane(), track->getEffectEntry (0));

    // Selecting in the editor selects in the dock, which shows that lane.
    editor().selectEffectEntry (track->getEffectEntry (1));
    EXPECT_EQ (dock->getSelectedIndex(), 1);
    EXPECT_EQ (editor().getShownEffectLane(), track->getEffectEntry (1));

    // Shown again: the same dock, posted again, the first effect selected again.
    ASSERT_TRUE (editor().openEffectsDock());
    svtest::deliverPendingMessages();
    EXPECT_EQ (editor().getEffectsDock(), dock);
    EXPECT_EQ (shownMessages, 2);
    EXPECT_EQ (dock->getSelectedIndex(), 0);
}

TEST_F (LoopEditorDockTest, AnotherTrackGetsItsOwnDockAndTheOldOneIsReleased)
{
    auto* first = editor().getCurrentTrack();
    auto* second = player->getEditorSession()->getTrack (1);
    ASSERT_NE (second, nullptr);
    addEffect (*second, "PANNER");

    ASSERT_TRUE (editor().showEffectsDock());
    svtest::deliverPendingMessages();
    std::weak_ptr<juce::Component> firstDock = lastShown;
    lastShown.reset();
    EXPECT_EQ (editor().getShownEffectLane(), nullptr); // the first track has no effects

    // While shown, the new track's dock replaces it at once.
    editor().setCurrentTrackIndex (1);
    svtest::deliverPendingMessages();
    EXPECT_TRUE (firstDock.expired());
    ASSERT_NE (editor().getEffectsDock(), nullptr);
    EXPECT_EQ (editor().getEffectsDock()->getTrack(), second);
    EXPECT_EQ (shownMessages, 2);
    EXPECT_EQ (editor().getShownEffectLane(), second->getEffectEntry (0));

    // Hidden, the dock is only released; the next show makes one for the track.
    bus.post<EffectsDock::HideDockMessage>();
    svtest::deliverPendingMessages();
    lastShown.reset();
    editor().setCurrentTrackIndex (0);
    EXPECT_EQ (editor().getEffectsDock(), nullptr);
    EXPECT_EQ (editor().getRegionEditorTrack(), nullptr);
    EXPECT_EQ (shownMessages, 2);

    ASSERT_TRUE (editor().showEffectsDock());
    EXPECT_EQ (editor().getEffectsDock()->getTrack(), first);
}

TEST_F (LoopEditorDockTest, TheDockStaysSafeThroughANewSessionAndThePlayersTeardown)
{
    auto* track = editor().getCurrentTrack();
    ASSERT_NE (track, nullptr);
    addEffect (*track, "Eq");
    ASSERT_TRUE (editor().openEffectsDock());
    svtest::deliverPendingMessages();
    auto* dock = dynamic_cast<EffectsDock*> (lastShown.get());
    ASSERT_NE (dock, nullptr);
    ASSERT_EQ (dock->getNumSlots(), 1);

    // A new session clears the tracks but keeps them: the dock shows the emptied track.
    player->getEditorSession()->clearSession();
    svtest::deliverPendingMessages();
    EXPECT_EQ (dock->getTrack(), track);
    EXPECT_EQ (dock->getNumSlots(), 0);
    addEffect (*track, "REVERB1");
    ASSERT_EQ (dock->getNumSlots(), 1);

    // The application quits with the dock open: the player and its session go first, while
    // the dock area still holds the dock...
    player.reset();
    EXPECT_EQ (dock->getTrack(), nullptr);
    EXPECT_EQ (dock->getNumSlots(), 0);
    EXPECT_EQ (dock->getParentComponent(), &dockArea);
    dock->resized();

    // ...and lets go of it afterwards, which touches nothing that is gone.
    std::weak_ptr<juce::Component> watched = lastShown;
    dockArea.removeAllChildren();
    lastShown.reset();
    EXPECT_TRUE (watched.expired());
}

TEST_F (LoopEditorDockTest, NoBusNoDock)
{
    editor().setDockServices ({});
    EXPECT_FALSE (editor().showEffectsDock());
    EXPECT_FALSE (editor().openEffectsDock());
    EXPECT_EQ (editor().getEffectsDock(), nullptr);
}

TEST_F (LoopEditorDockTest, WhatTheEditorLacksGoesOnToThePlayerAndTheChainEnds)
{
    player.reset();
    auto context = makePlayerContext();
    context.commandManager = &harness.commandManager;
    player = std::make_unique<AuditionPlayer> (context, harness.stack);

    // The player's registry leads on to the editor's commands, and the editor passes what it
    // lacks on to the player: from either end the other's commands are found, and a command
    // that neither has is looked for once round and not found.
    auto* registry = player->getNextCommandTarget();
    ASSERT_NE (registry, nullptr);
    EXPECT_EQ (player->getTargetForCommand (90122), &editor()) << "Zoom all, from the player";
    EXPECT_EQ (editor().getTargetForCommand (90122), &editor());

    auto* fromEditor = editor().getTargetForCommand (5703);
    ASSERT_NE (fromEditor, nullptr) << "Play/stop toggle, from the editor";
    EXPECT_EQ (fromEditor, editor().getNextCommandTarget());
    juce::ApplicationCommandInfo throughEditor (5703), own (5703);
    fromEditor->getCommandInfo (5703, throughEditor);
    registry->getCommandInfo (5703, own);
    EXPECT_TRUE (own.shortName.isNotEmpty());
    EXPECT_EQ (throughEditor.shortName, own.shortName);

    EXPECT_EQ (editor().getTargetForCommand (123456), nullptr);
    EXPECT_EQ (player->getTargetForCommand (123456), nullptr);

    // The editor follows the player as it is, not the targets it had when the editor was made:
    // another target of the player's commands is the one reached.
    struct OneCommand : public juce::ApplicationCommandTarget
    {
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.add (777); }
        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override { info.shortName = "seven"; }
        bool perform (const InvocationInfo& info) override { return info.commandID == 777 && ++performed > 0; }
        int performed = 0;
    };

    auto replacement = std::make_unique<OneCommand>();
    auto* seven = replacement.get();
    player->setCommandTarget (std::move (replacement));
    EXPECT_EQ (editor().getTargetForCommand (5703), nullptr) << "the registry that went";
    auto* target = editor().getTargetForCommand (777);
    ASSERT_NE (target, nullptr);
    EXPECT_TRUE (target->perform (juce::ApplicationCommandTarget::InvocationInfo (777)));
    EXPECT_EQ (seven->performed, 1);
}
