// The grid and pattern toolbars: their layouts, what the grid button reads, and what the two
// menus' choices do to the ruler, the snapping and the followed track.

#include <common/sv_test_support.h>

#include "tempo_toolbar_test_support.h"
#include <auditionplayer/sv_grid_toolbar.h>
#include <auditionplayer/sv_pattern_toolbar.h>
#include <editor/editor_track.h>
#include <editor_views/preset_folder.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> describeToolbarMenu (const juce::PopupMenu& menu)
{
    std::vector<std::string> lines;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
            lines.push_back ("---");
        else if (item.isSectionHeader)
            lines.push_back ("[" + item.text.toStdString() + "]");
        else
            lines.push_back (std::to_string (item.itemID) + " " + item.text.toStdString() +
                             (item.isTicked ? " (ticked)" : ""));
    }

    return lines;
}

/** Registers the loop editor's pattern commands, doing nothing when invoked. */
class PatternCommandsTarget : public juce::ApplicationCommandTarget
{
public:
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }

    void getAllCommands (juce::Array<juce::CommandID>& ids) override
    {
        ids.addArray ({90110, 90111, 90113, 90114, 90115});
    }

    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        switch (id)
        {
        case 90110:
            info.setInfo ("Save pattern...", {}, "EDITOR", 0);
            break;
        case 90111:
            info.setInfo ("Reset to auto", "Reset the pattern so it plays the full loop", "EDITOR", 0);
            break;
        case 90113:
            info.setInfo ("Next pattern", {}, "EDITOR", 0);
            break;
        case 90114:
            info.setInfo ("Previous pattern", {}, "EDITOR", 0);
            break;
        default:
            info.setInfo ("Random pattern", {}, "EDITOR", 0);
            break;
        }
    }

    bool perform (const InvocationInfo&) override { return true; }
};
} // namespace

//==============================================================================
TEST (GridPatternToolbarLayout, RowsFollowTheSize)
{
    AuditionGridToolbar grid;

    const struct
    {
        int width, height;
        juce::Rectangle<int> title, menu;
    } gridCases[] = {
        {60, 44, {0, 0, 59, 21}, {0, 22, 59, 22}},
        {60, 45, {0, 0, 59, 21}, {0, 22, 59, 23}},
        {0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };

    for (const auto& c : gridCases)
    {
        grid.setBounds (0, 0, c.width, c.height);
        EXPECT_EQ (grid.getTitle().getBounds(), c.title) << c.width;
        EXPECT_EQ (grid.getMenuButton().getBounds(), c.menu) << c.width;
    }

    svtest::TempFolder temp;
    AuditionPatternToolbar pattern (nullptr, nullptr,
                                    std::make_unique<PresetFolder> (temp / "user", juce::File(), "editorpreset", true));

    const struct
    {
        int width, height;
        juce::Rectangle<int> title, reset, previous, menu, next, random;
    } patternCases[] = {
        {200, 60, {0, 0, 100, 29}, {100, 0, 99, 29}, {0, 30, 30, 30}, {30, 30, 109, 30}, {139, 30, 30, 30},
         {169, 30, 30, 30}},
        {200, 44, {0, 0, 100, 21}, {100, 0, 99, 21}, {0, 22, 22, 22}, {22, 22, 133, 22}, {155, 22, 22, 22},
         {177, 22, 22, 22}},
        {40, 20, {0, 0, 20, 9}, {20, 0, 19, 9}, {0, 10, 10, 10}, {10, 10, 9, 10}, {19, 10, 10, 10},
         {29, 10, 10, 10}},
        {15, 20, {0, 0, 7, 9}, {7, 0, 7, 9}, {0, 10, 10, 10}, {10, 10, 0, 10}, {10, 10, 0, 10}, {10, 10, 4, 10}},
    };

    for (const auto& c : patternCases)
    {
        SCOPED_TRACE (std::to_string (c.width) + " x " + std::to_string (c.height));
        pattern.setBounds (0, 0, c.width, c.height);
        EXPECT_EQ (pattern.getTitle().getBounds(), c.title);
        EXPECT_EQ (pattern.getResetButton().getBounds(), c.reset);
        EXPECT_EQ (pattern.getPreviousButton().getBounds(), c.previous);
        EXPECT_EQ (pattern.getMenuButton().getBounds(), c.menu);
        EXPECT_EQ (pattern.getNextButton().getBounds(), c.next);
        EXPECT_EQ (pattern.getRandomButton().getBounds(), c.random);
    }
}

//==============================================================================
TEST (GridToolbar, TextFollowsModeEntrySnapAndHeldKeys)
{
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);

    const struct
    {
        bool automatic;
        int entry;
        bool snapEnabled;
        juce::ModifierKeys held;
        const char* text;
    } cases[] = {
        {true, 4, true, {}, "AUTO"},
        {false, 4, true, {}, "1/16"},
        {false, 0, true, {}, "1/64"},
        {false, 8, true, {}, "1/2"},
        {false, 9, true, {}, "1/1"},
        {false, 12, true, {}, "8/1"},
        {false, 4, true, shift, "OFF"},
        {true, 4, true, shift, "OFF"},
        {false, 4, false, {}, "OFF"},
        {false, 4, false, shift, "1/16"},
        {false, 4, true, ctrl, "1/16"},
    };

    for (const auto& c : cases)
    {
        BeatBarRulerModel model;
        LoopEditorGridSettings settings;

        if (!c.automatic)
            model.selectDivision (c.entry);

        settings.setSnapEnabled (c.snapEnabled);

        AuditionGridToolbar toolbar (model, settings);
        auto& menu = toolbar.getMenuButton();
        const auto held = c.held;
        menu.setModifierSource ([held] { return held; });
        EXPECT_EQ (menu.getButtonText(), c.text) << c.automatic << " " << c.entry;
    }
}

TEST (GridToolbar, MenuChoicesSetTheRulerAndOnlyListedGridsAreOffered)
{
    BeatBarRulerModel model;
    LoopEditorGridSettings settings;
    AuditionGridToolbar toolbar (model, settings);
    auto& menu = toolbar.getMenuButton();
    menu.setModifierSource ([] { return juce::ModifierKeys(); });

    struct CountingListener : public BeatBarRulerModel::Listener
    {
        void gridChanged() override { ++calls; }
        int calls = 0;
    } listener;

    model.addListener (&listener);

    const std::vector<std::string> expected{
        "1001 Snap to grid (ticked)", "---", "1000 AUTO", "---", "1 1/64", "2 1/48", "3 1/32", "4 1/24", "5 1/16",
        "6 1/12", "7 1/8", "8 1/4", "9 1/2", "10 1/1", "11 2/1", "12 4/1", "13 8/1"};
    EXPECT_EQ (describeToolbarMenu (menu.makeMenu()), expected);

    menu.handleMenuResult (7);
    EXPECT_FALSE (model.isAutoGrid());
    EXPECT_EQ (model.getGridName(), "1/8");
    EXPECT_EQ (menu.getButtonText(), "1/8");
    EXPECT_EQ (listener.calls, 1);

    menu.handleMenuResult (5);
    EXPECT_EQ (model.getGridName(), "1/16");
    EXPECT_EQ (menu.getButtonText(), "1/16");

    // Not offered, and not taken when asked for: 16/1 and longer, dismissal, unknown ids.
    for (auto unlisted : {14, 15, 16, 17, 18, 0, -1, 999})
        menu.handleMenuResult (unlisted);

    EXPECT_FALSE (model.isAutoGrid());
    EXPECT_EQ (model.getGridName(), "1/16");
    EXPECT_EQ (listener.calls, 2);

    menu.handleMenuResult (AuditionGridToolbar::GridSizeMenu::autoItemId);
    EXPECT_TRUE (model.isAutoGrid());
    EXPECT_EQ (menu.getButtonText(), "AUTO");
    EXPECT_EQ (listener.calls, 3);

    // Already automatic: nobody is told again.
    menu.handleMenuResult (AuditionGridToolbar::GridSizeMenu::autoItemId);
    EXPECT_EQ (listener.calls, 3);

    // A change made elsewhere shows as well.
    model.selectDivision (12);
    EXPECT_EQ (menu.getButtonText(), "8/1");

    // A toolbar made over the editor's model alone drives that model.
    AuditionGridToolbar editorsToolbar (model);
    editorsToolbar.getMenuButton().handleMenuResult (9);
    EXPECT_EQ (model.getGridName(), "1/2");
    EXPECT_EQ (menu.getButtonText(), "1/2");

    model.removeListener (&listener);
}

TEST (GridToolbar, SnapChoiceStoresTheOppositeOfWhatIsSeen)
{
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);

    const struct
    {
        bool enabledBefore;
        juce::ModifierKeys held;
        bool enabledAfter;
        const char* textWhileHeld;
        const char* textOnceReleased;
    } cases[] = {
        {true, {}, false, "OFF", "OFF"},
        {false, {}, true, "AUTO", "AUTO"},
        // Snapping seen on (off, inverted by Shift): unticking keeps it off once Shift is let go.
        {false, shift, false, "AUTO", "OFF"},
        {true, shift, true, "OFF", "AUTO"},
    };

    for (const auto& c : cases)
    {
        BeatBarRulerModel model;
        LoopEditorGridSettings settings;
        settings.setSnapEnabled (c.enabledBefore);
        AuditionGridToolbar toolbar (model, settings);
        auto& menu = toolbar.getMenuButton();
        const auto held = c.held;
        menu.setModifierSource ([held] { return held; });

        menu.handleMenuResult (AuditionGridToolbar::GridSizeMenu::snapItemId);
        EXPECT_EQ (settings.isSnapEnabled(), c.enabledAfter) << c.enabledBefore << " " << c.held.getRawFlags();
        EXPECT_EQ (menu.getButtonText(), c.textWhileHeld) << c.enabledBefore << " " << c.held.getRawFlags();

        menu.setModifierSource ([] { return juce::ModifierKeys(); });
        EXPECT_EQ (menu.getButtonText(), c.textOnceReleased) << c.enabledBefore << " " << c.held.getRawFlags();
    }
}

//==============================================================================
namespace
{
/** A pattern toolbar over a live track and a folder fixture: factory "Basic", user "Groove". */
struct PatternToolbarFixture : public ::testing::Test
{
    void SetUp() override
    {
        commands.registerAllCommandsForTarget (&commandTarget);
        commands.setFirstCommandTarget (&commandTarget);

        // A pattern file as the track writes it.
        EditorTrack source (&session);
        ASSERT_TRUE (source.writePresetFile (factory.getChildFile ("Basic.editorpreset")).isEmpty());
        ASSERT_TRUE (source.writePresetFile (user.getChildFile ("Groove.editorpreset")).isEmpty());

        toolbar = std::make_unique<AuditionPatternToolbar> (
            track.get(), &commands, std::make_unique<PresetFolder> (user, factory, "editorpreset", true));
    }

    void TearDown() override
    {
        toolbar.reset();
        commands.setFirstCommandTarget (nullptr);
    }

    AuditionPatternToolbar::PatternMenu& menu() { return toolbar->getMenuButton(); }

    svtest::TempFolder temp;
    juce::File factory = [this] { auto f = temp / "factory"; f.createDirectory(); return f; }();
    juce::File user = [this] { auto f = temp / "user"; f.createDirectory(); return f; }();
    TempoToolbarTrackSession session;
    std::unique_ptr<EditorTrack> track = std::make_unique<EditorTrack> (&session);
    juce::ApplicationCommandManager commands;
    PatternCommandsTarget commandTarget;
    std::unique_ptr<AuditionPatternToolbar> toolbar;
};
} // namespace

TEST_F (PatternToolbarFixture, TextShowsTheTracksPatternAndItsChanges)
{
    EXPECT_EQ (menu().getButtonText(), "AUTO");
    menu().makeMenu();

    track->changed();
    EXPECT_EQ (menu().getButtonText(), "*AUTO");

    menu().handleMenuResult (PresetFolder::firstItemId + 1); // Groove, after the factory's Basic
    EXPECT_EQ (track->getFile(), user.getChildFile ("Groove.editorpreset"));
    EXPECT_EQ (menu().getButtonText(), "Groove");

    track->changed();
    EXPECT_EQ (menu().getButtonText(), "*Groove");

    // Without a track the text stays as it was.
    toolbar->setTrack (nullptr);
    EXPECT_EQ (menu().getButtonText(), "*Groove");

    EditorTrack other (&session);
    toolbar->setTrack (&other);
    EXPECT_EQ (menu().getButtonText(), "AUTO");
    toolbar->setTrack (nullptr);
}

TEST_F (PatternToolbarFixture, MenuHoldsTheCommandsThenTheFolder)
{
    const std::vector<std::string> expected{"90111 Reset to auto", "90110 Save pattern...", "---",
                                            "[Factory presets]",   "42131 Basic",           "---",
                                            "[User presets]",      "42132 Groove"};
    EXPECT_EQ (describeToolbarMenu (menu().makeMenu()), expected);

    // A pattern saved since is in the next menu.
    EditorTrack source (&session);
    ASSERT_TRUE (source.writePresetFile (user.getChildFile ("Another.editorpreset")).isEmpty());
    const auto lines = describeToolbarMenu (menu().makeMenu());
    EXPECT_EQ (lines.back(), "42133 Groove");
    EXPECT_EQ (lines[lines.size() - 2], "42132 Another");

    // The buttons run the loop editor's commands, with tooltips from them.
    EXPECT_EQ (toolbar->getResetButton().getCommandID(), 90111);
    EXPECT_EQ (toolbar->getPreviousButton().getCommandID(), 90114);
    EXPECT_EQ (toolbar->getNextButton().getCommandID(), 90113);
    EXPECT_EQ (toolbar->getRandomButton().getCommandID(), 90115);
    EXPECT_TRUE (toolbar->getResetButton().getTooltip().contains ("Reset the pattern so it plays the full loop"));
}

TEST_F (PatternToolbarFixture, ChosenEntryLoadsOnlyWhenItIsAFile)
{
    menu().makeMenu();
    const auto basic = factory.getChildFile ("Basic.editorpreset");

    // Command items, a dismissed menu and ids the folder does not have load nothing.
    for (auto result : {90110, 90111, 90112, 90125, 0, 42199})
    {
        menu().handleMenuResult (result);
        EXPECT_EQ (track->getFile(), juce::File()) << result;
    }

    // The scanned pattern has become a folder since.
    ASSERT_TRUE (basic.deleteFile());
    ASSERT_TRUE (basic.createDirectory());
    menu().handleMenuResult (PresetFolder::firstItemId);
    EXPECT_EQ (track->getFile(), juce::File());
    EXPECT_EQ (menu().getButtonText(), "AUTO");

    // And a pattern that is a file loads.
    menu().handleMenuResult (PresetFolder::firstItemId + 1);
    EXPECT_EQ (track->getFile(), user.getChildFile ("Groove.editorpreset"));
}

TEST_F (PatternToolbarFixture, WithoutTrackTheMenuDoesNotOpen)
{
    toolbar->setTrack (nullptr);
    menu().showMenu();
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    menu().handleMenuResult (PresetFolder::firstItemId + 1);
    EXPECT_EQ (track->getFile(), juce::File());
}

TEST_F (PatternToolbarFixture, FactoryPatternsLoadAsTheirRegions)
{
    // The patterns installed with the application, as committed.
    const auto installed = svtest::getRepositoryAssetsFolder().getChildFile ("loop_editor54").getChildFile ("sequences");
    PresetFolder presets (temp / "no user patterns", installed, "editorpreset", true);

    const struct
    {
        const char* name;
        std::vector<std::pair<double, double>> regions; // position and length, in beats
    } cases[] = {
        {"Half Repeat", {{0.0, 2.0}, {2.0, 2.0}}},
        {"Reverse Tail", {{0.0, 3.0}, {3.0, 1.0}}},
        {"Stutter Start", {{0.0, 0.5}, {0.5, 0.5}, {1.0, 1.0}, {2.0, 2.0}}},
    };

    const std::vector<std::string> expectedMenu{"[Factory presets]", "42131 Half Repeat", "42132 Reverse Tail",
                                                "42133 Stutter Start", "---"};
    EXPECT_EQ (describeToolbarMenu (presets.getMenu()), expectedMenu);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorTrack loaded (&session);
        ASSERT_TRUE (loaded.loadFromFile (installed.getChildFile (juce::String (c.name) + ".editorpreset")).wasOk());
        EXPECT_EQ (loaded.getPresetName(), c.name);

        const auto& sequence = loaded.getSequence();
        ASSERT_EQ (sequence.getNumRegions(), (int)c.regions.size());

        for (int i = 0; i < sequence.getNumRegions(); ++i)
        {
            EXPECT_DOUBLE_EQ (sequence.getRegion (i)->getPosition(), c.regions[(size_t)i].first);
            EXPECT_DOUBLE_EQ (sequence.getRegion (i)->getLength(), c.regions[(size_t)i].second);
        }
    }
}
