// The strip of audition toolbars: its layout rule over the toolbars' widths, the overflow
// window's placement, and the strip inside a real audition player with its overflow window.

#include "audition_player_fixture.h"

#include <auditionplayer/sv_audition_toolbar_frame.h>
#include <auditionplayer/sv_grid_toolbar.h>
#include <auditionplayer/sv_key_toolbar.h>
#include <auditionplayer/sv_pattern_toolbar.h>
#include <auditionplayer/sv_tempo_toolbar.h>

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>

#include <gtest/gtest.h>

namespace
{
using Place = AuditionPlayerToolbar::Layout::Place;

/** The seven toolbars' widths and compact flags, in row order. */
std::vector<AuditionPlayerToolbar::Item> makeStandardItems()
{
    return {{nullptr, 95, 95, true},   {nullptr, 200, 200, true}, {nullptr, 200, 200, false},
            {nullptr, 60, 60, false},  {nullptr, 60, 60, false},  {nullptr, 60, 60, false},
            {nullptr, 60, 60, false}};
}

/** Each item's place and left edge: "s6" in the strip at x 6, "o206" overflowed at x 206, "-". */
std::vector<std::string> describePlaces (const AuditionPlayerToolbar::Layout& layout)
{
    std::vector<std::string> rows;

    for (size_t i = 0; i < layout.places.size(); ++i)
    {
        if (layout.places[i] == Place::leftOut)
            rows.push_back ("-");
        else
            rows.push_back ((layout.places[i] == Place::strip ? "s" : "o") + std::to_string (layout.bounds[i].getX()));
    }

    return rows;
}
} // namespace

TEST (AuditionToolbarFrameLayout, WidthsDecideWhatFitsWhatOverflowsAndHowTheRowIsCentred)
{
    struct Case
    {
        int width;
        bool compact;
        std::vector<std::string> places;
        bool moreButton;
        juce::Rectangle<int> moreBounds;
        int overflowWidth;
    };

    // 769 is the narrowest width at which all seven fit: the 22-pixel reserve counts for the
    // last toolbar too. The row is then centred, by 11 at 769 and by 76 at 900.
    const Case cases[] = {
        {900, false, {"s82", "s177", "s377", "s577", "s637", "s697", "s757"}, false, {}, 6},
        {769, false, {"s17", "s112", "s312", "s512", "s572", "s632", "s692"}, false, {}, 6},
        {768, false, {"s6", "s101", "s301", "s501", "s561", "s621", "o6"}, true, {740, 0, 22, 44}, 66},
        {500, false, {"s6", "s101", "o6", "o206", "o266", "o326", "o386"}, true, {472, 0, 22, 44}, 446},
        // Compact: tempo and key only, left-aligned, no reserve; a more button of width 0.
        {900, true, {"s6", "s101", "-", "-", "-", "-", "-"}, false, {}, 6},
        {200, true, {"s6", "o6", "-", "-", "-", "-", "-"}, true, {194, 0, 0, 44}, 206},
        // Once one overflows, the rest do too, even a toolbar that would still fit.
        {330, false, {"s6", "s101", "o6", "o206", "o266", "o326", "o386"}, true, {302, 0, 22, 44}, 446},
        {0, false, {"o6", "o101", "o301", "o501", "o561", "o621", "o681"}, true, {6, 0, 0, 44}, 741},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.width << (c.compact ? " compact" : ""));
        const auto layout = AuditionPlayerToolbar::computeLayout (makeStandardItems(), c.width, 44, c.compact);
        EXPECT_EQ (describePlaces (layout), c.places);
        EXPECT_EQ (layout.moreButtonShown, c.moreButton);

        if (c.moreButton)
        {
            EXPECT_EQ (layout.moreButton, c.moreBounds);
        }

        EXPECT_EQ (layout.overflowWidth, c.overflowWidth);
        // The toolbars in the overflow toolbar start 8 pixels down and keep their whole height.
        EXPECT_EQ (layout.overflowHeight, 52);

        for (size_t i = 0; i < layout.places.size(); ++i)
        {
            if (layout.places[i] == Place::overflow)
            {
                EXPECT_EQ (layout.bounds[i].getY(), 8);
            }
            if (layout.places[i] != Place::leftOut)
            {
                EXPECT_EQ (layout.bounds[i].getWidth(), makeStandardItems()[i].minimumWidth);
            }
        }
    }
}

TEST (AuditionToolbarFrameLayout, OverflowedWidthsNeverExceedTheBudget)
{
    const std::vector<AuditionPlayerToolbar::Item> wide{
        {nullptr, 1500, 1500, false}, {nullptr, 1500, 1500, false}, {nullptr, 300, 300, false}};
    const auto layout = AuditionPlayerToolbar::computeLayout (wide, 100, 30, false);

    ASSERT_EQ (layout.bounds.size(), 3u);
    EXPECT_EQ (layout.bounds[0], juce::Rectangle<int> (6, 8, 1500, 30));
    EXPECT_EQ (layout.bounds[1], juce::Rectangle<int> (1506, 8, 488, 30));
    EXPECT_EQ (layout.bounds[2], juce::Rectangle<int> (1994, 8, 0, 30));
    EXPECT_EQ (layout.overflowWidth, 6 + 1988);
}

TEST (AuditionToolbarFrameLayout, TheOverflowWindowGoesToTheNearestSideThatStaysOnTheScreen)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<int> target;
        int width, height;
        juce::Point<int> topLeft;
    };

    const juce::Rectangle<int> screen (0, 0, 1920, 1080);
    const Case cases[] = {
        {"room everywhere: below", {1000, 500, 22, 44}, 446, 44, {788, 544}},
        {"a tall window goes right", {1000, 500, 22, 44}, 100, 400, {1022, 322}},
        {"at the bottom: below is off screen, above wins", {1000, 1036, 22, 44}, 446, 44, {788, 992}},
        {"at the right edge: pushed in below", {1898, 500, 22, 44}, 446, 44, {1474, 544}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (AuditionPlayerToolbar::placeOverflowWindow (c.target, screen, c.width, c.height), c.topLeft);
    }
}

//==============================================================================
namespace
{
class AuditionToolbarFrameTest : public auditionplayertest::AuditionPlayerFixture
{
protected:
    void SetUp() override
    {
        MixSessionFixture::SetUp();
        session.reset(); // the player makes its own
        auto context = makePlayerContext();
        context.commandManager = &harness.commandManager;
        player = std::make_unique<AuditionPlayer> (context, harness.stack);
        strip = dynamic_cast<AuditionPlayerToolbar*> (player->getToolbar());
        ASSERT_NE (strip, nullptr);
    }

    void TearDown() override
    {
        player.reset();
        MixSessionFixture::TearDown();
    }

    std::unique_ptr<AuditionPlayer> player;
    AuditionPlayerToolbar* strip = nullptr;
};
} // namespace

TEST_F (AuditionToolbarFrameTest, ToolbarsMoveBetweenTheStripAndTheOverflowToolbar)
{
    strip->setSize (768, 44);
    strip->setCompact (false);

    auto& overflow = strip->getOverflowToolbar();
    EXPECT_EQ (strip->getFxToolbar().getParentComponent(), &overflow);
    EXPECT_EQ (strip->getFxToolbar().getBounds(), juce::Rectangle<int> (6, 8, 60, 44));
    EXPECT_EQ (strip->getToolsMenu().getParentComponent(), strip);
    EXPECT_TRUE (strip->getMoreButton().isVisible());
    EXPECT_EQ (strip->getMoreButton().getBounds(), juce::Rectangle<int> (740, 0, 22, 44));
    EXPECT_EQ (overflow.getWidth(), 66);

    // The compact view takes only tempo and key, and nothing is left in the overflow toolbar.
    strip->setCompact (true);
    EXPECT_TRUE (strip->isCompact());
    EXPECT_EQ (strip->getNumChildComponents(), 2);
    EXPECT_EQ (strip->getTempoToolbar().getBounds(), juce::Rectangle<int> (6, 0, 95, 44));
    EXPECT_EQ (strip->getKeyToolbar().getBounds(), juce::Rectangle<int> (101, 0, 200, 44));
    EXPECT_EQ (overflow.getNumChildComponents(), 0);
    EXPECT_EQ (strip->getFxToolbar().getParentComponent(), nullptr);
    EXPECT_FALSE (strip->getMoreButton().isVisible());

    // The player's compact switch reaches the strip.
    player->setEditorOpen (false);
    EXPECT_FALSE (strip->isCompact());
}

TEST_F (AuditionToolbarFrameTest, TheOverflowWindowIsReplacedClosedAndHiddenBehindOtherApplications)
{
    strip->setCompact (false);
    strip->setSize (500, 44);
    player->addToDesktop (0);
    player->setVisible (true);

    auto& more = strip->getMoreButton();
    more.triggerClick();
    svtest::deliverPendingMessages();
    juce::Component::SafePointer<juce::Component> first (more.getWindow());
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (more.getWindow()->getContentComponent(), &strip->getOverflowToolbar());
    EXPECT_EQ (more.getWindow()->getName(), "Toolbar");
    EXPECT_TRUE (more.getWindow()->isAlwaysOnTop());

    // The window shows the overflowed toolbars whole, lower rows included.
    for (auto* child : strip->getOverflowToolbar().getChildren())
        EXPECT_LE (child->getBottom(), more.getWindow()->getContentComponent()->getHeight());

    // A second click replaces the window; the first is gone.
    more.triggerClick();
    svtest::deliverPendingMessages();
    ASSERT_NE (more.getWindow(), nullptr);
    EXPECT_EQ (first, nullptr);

    auto* window = more.getWindow();
    bool foreground = false;
    window->setForegroundCheck ([&foreground] { return foreground; });
    window->checkForeground();
    EXPECT_FALSE (window->isVisible());
    foreground = true;
    window->checkForeground();
    EXPECT_TRUE (window->isVisible());

    // Closing destroys the window; the overflow toolbar and its toolbars stay with the strip.
    window->closeButtonPressed();
    EXPECT_EQ (more.getWindow(), nullptr);
    EXPECT_EQ (strip->getPatternToolbar().getParentComponent(), &strip->getOverflowToolbar());

    // A layout without overflow takes a window away too.
    more.triggerClick();
    svtest::deliverPendingMessages();
    ASSERT_NE (more.getWindow(), nullptr);
    strip->setSize (900, 44);
    EXPECT_EQ (more.getWindow(), nullptr);
    EXPECT_FALSE (more.isVisible());
    EXPECT_EQ (strip->getPatternToolbar().getParentComponent(), strip);

    player->removeFromDesktop();
}

TEST_F (AuditionToolbarFrameTest, TheToolbarsFollowTheCurrentTrack)
{
    auto* first = player->getEditorSession()->getTrack (0);
    auto* second = player->getEditorSession()->getTrack (1);
    ASSERT_NE (second, nullptr);

    const auto followed = [this]
    {
        return std::vector<EditorTrack*>{strip->getTempoToolbar().getFollowedTrack(),
                                         strip->getKeyToolbar().getFollowedTrack(),
                                         strip->getPatternToolbar().getMenuButton().getFollowedTrack()};
    };

    EXPECT_EQ (followed(), (std::vector<EditorTrack*>{first, first, first}));
    EXPECT_TRUE (strip->getKeyToolbar().isEnabled());

    // Selecting another track in the editor moves every toolbar along with it.
    second->setTempoMultiplier (0.5);
    second->setTranspose (-3, false);
    player->getLoopEditor().setCurrentTrackIndex (1);
    EXPECT_EQ (followed(), (std::vector<EditorTrack*>{second, second, second}));
    EXPECT_TRUE (strip->getTempoToolbar().getHalfButton().getToggleState());
    EXPECT_EQ (strip->getKeyToolbar().getTransposeBox().getValue(), -3.0);

    // An octave jump acts on the selected track and leaves the first one alone.
    strip->getKeyToolbar().jumpOctave();
    EXPECT_EQ (second->getTranspose(), 9.0);
    EXPECT_EQ (first->getTranspose(), 0.0);

    // A refresh after a load reads the current track again, without notifications.
    player->getLoopEditor().setCurrentTrackIndex (0);
    second->setTempoMultiplier (1.0);
    strip->refreshTempo (player->getTempo().getTempo(), 1.0);
    EXPECT_EQ (followed(), (std::vector<EditorTrack*>{first, first, first}));
    EXPECT_FALSE (strip->getTempoToolbar().getHalfButton().getToggleState());
    EXPECT_EQ (strip->getKeyToolbar().getTransposeBox().getValue(), 0.0);
}

TEST_F (AuditionToolbarFrameTest, TheStripHoldsTheRealToolbarsAtTheirWidths)
{
    strip->setCompact (false);
    strip->setSize (900, 44);

    // The grid has no ruler to follow yet, so it shows the automatic caption.
    EXPECT_EQ (strip->getGridToolbar().getMenuButton().getButtonText(), "AUTO");
    EXPECT_EQ (strip->getKeyToolbar().getWidth(), AuditionKeyToolbar::preferredWidth);
    EXPECT_EQ (strip->getPatternToolbar().getWidth(), AuditionPatternToolbar::preferredWidth);
    EXPECT_EQ (strip->getGridToolbar().getWidth(), AuditionGridToolbar::preferredWidth);
    EXPECT_EQ (strip->getPatternToolbar().getX(), strip->getKeyToolbar().getRight());
    EXPECT_EQ (strip->getGridToolbar().getX(), strip->getPatternToolbar().getRight());

    // A key chosen on the strip's pitch toolbar becomes the player's session key.
    strip->getKeyToolbar().handleKeyMenuResult (3);
    EXPECT_EQ (player->getEditorSession()->getKey(), 2);
}

TEST_F (AuditionToolbarFrameTest, TheGridToolbarShowsAndSetsTheEditorsSnapping)
{
    auto& editor = player->getLoopEditor();
    auto& menu = strip->getGridToolbar().getMenuButton();
    menu.setModifierSource ([] { return juce::ModifierKeys(); });

    const auto snapTicked = [&menu]
    {
        const auto shown = menu.makeMenu();

        for (juce::PopupMenu::MenuItemIterator items (shown); items.next();)
            if (items.getItem().itemID == AuditionGridToolbar::GridSizeMenu::snapItemId)
                return items.getItem().isTicked;

        ADD_FAILURE() << "no \"Snap to grid\" item";
        return false;
    };

    // The button starts from the editor's snapping, and follows it when the editor changes it.
    EXPECT_TRUE (editor.isSnapEnabled());
    EXPECT_EQ (menu.getButtonText(), "AUTO");
    EXPECT_TRUE (snapTicked());
    editor.setSnapEnabled (false);
    EXPECT_EQ (menu.getButtonText(), "OFF");
    EXPECT_FALSE (snapTicked());

    // "Snap to grid" on the toolbar switches the editor's own snapping, both ways.
    menu.handleMenuResult (AuditionGridToolbar::GridSizeMenu::snapItemId);
    EXPECT_TRUE (editor.isSnapEnabled());
    EXPECT_TRUE (editor.isSnapActive());
    EXPECT_EQ (menu.getButtonText(), "AUTO");

    menu.handleMenuResult (AuditionGridToolbar::GridSizeMenu::snapItemId);
    EXPECT_FALSE (editor.isSnapEnabled());
    EXPECT_FALSE (editor.isSnapActive());
    EXPECT_EQ (menu.getButtonText(), "OFF");

    // A grid chosen there is the one the editor's ruler shows.
    menu.handleMenuResult (8);
    EXPECT_EQ (editor.getShownGridName(), "1/4");
    editor.setSnapEnabled (true);
    EXPECT_EQ (menu.getButtonText(), "1/4");
}
