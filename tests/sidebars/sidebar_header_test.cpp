// Sidebars under their title strips: how the wrapper builds and places sidebar and header, the
// heading's painting, the tag filter header's button for unused tags and its answer to a newly
// made tag, the filler between the browser's parts, and the history sidebar in its frame.

#include <ui/image_checks.h>

#include <browser/sv_selection_manager.h>
#include <common/sv_test_support.h>
#include <foundation/sv_message_manager.h>
#include <sidebars/sv_history_sidebar.h>
#include <sidebars/sv_sidebar_header.h>
#include <ui/sv_colour_scheme.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <vector>

namespace sidebarheadertest
{
/** A sidebar built from the services and two further arguments, which it keeps. */
struct ArgumentsSidebar : public juce::Component
{
    // Keeps a copy of the services, so a test can compare the pointers the sidebar was given with
    // its own.
    ArgumentsSidebar (const AppServices& servicesGiven, juce::String wordGiven, int numberGiven)
        : services (servicesGiven), word (std::move (wordGiven)), number (numberGiven)
    {
    }

    AppServices services;
    juce::String word;
    int number;
};

/** A sidebar that explains itself. */
struct TippedSidebar : public juce::Component, public juce::SettableTooltipClient
{
    // Used in two ways: its tooltip should reach the wrapper, and since it is no
    // ShowUnusedTagsTarget, it also serves as a sidebar the tag header cannot tell anything.
    explicit TippedSidebar (const AppServices&) { setTooltip ("Filter the results by tags"); }
};

/** A sidebar under the tag filter header: records what the header tells it. */
struct UnusedTagsSidebar : public juce::Component, public TagFilterSidebarHeader::ShowUnusedTagsTarget
{
    explicit UnusedTagsSidebar (const AppServices&) {}

    // Every call is kept in order, repeats included, so a test can see both the values and how
    // often the header spoke.
    void setShowUnusedTags (bool shouldShow) override { told.push_back (shouldShow); }

    std::vector<bool> told;
};

using PlainWrapper = SidebarWithHeader<ArgumentsSidebar, BaseSidebarHeader<ArgumentsSidebar>>;
using TagWrapper = SidebarWithHeader<UnusedTagsSidebar, TagFilterSidebarHeader>;

juce::Image snapshot (juce::Component& component)
{
    // A scale of 1 makes a pixel in the image match a coordinate in the component, which the
    // position checks below rely on.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** Pixels light enough to be the white title on the dark heading. */
int countTitlePixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.6f)
                ++count;

    return count;
}

class SidebarHeaderTest : public ::testing::Test
{
protected:
    // Sets only the options and the bus. A test that needs more services adds them before it
    // builds its wrapper, because the sidebar receives them in its constructor.
    SidebarHeaderTest()
    {
        services.options = &options;
        services.messageBus = &bus;
    }

    // A value that was not set is an empty juce::var, which converts to false, so "never set" and
    // "hidden" read the same.
    bool showUnused() { return (bool)options.getValue (SettingsKeys::show_unused_tags); }

    // The options file lies in this folder, so the folder is declared first and removed last. Each
    // test gets its own and starts with no stored choice.
    svtest::TempFolder folder;
    zel::AppOptions options{folder / "app_options.xml"};
    SimpleMessageManager bus;
    AppServices services;
};

//==============================================================================
TEST_F (SidebarHeaderTest, TheSidebarGetsTheServicesAndArgumentsAndTheHeaderTheSidebar)
{
    // The title doubles as the component id. What follows the services is passed on to the
    // sidebar's constructor in the same order.
    PlainWrapper wrapper ("PROPERTIES", services, juce::String ("extra"), 42);

    EXPECT_EQ (wrapper.getComponentID(), "PROPERTIES");
    EXPECT_EQ (wrapper.getSidebar().word, "extra");
    EXPECT_EQ (wrapper.getSidebar().number, 42);
    EXPECT_EQ (wrapper.getSidebar().services.options, &options);
    EXPECT_EQ (wrapper.getHeader().getTitle(), "PROPERTIES");
    // Compares addresses, so the header must refer to the wrapper's own sidebar and not to a copy.
    EXPECT_EQ (&wrapper.getHeader().getSidebar(), &wrapper.getSidebar());

    EXPECT_EQ (wrapper.getSidebar().getParentComponent(), &wrapper);
    EXPECT_EQ (wrapper.getHeader().getParentComponent(), &wrapper);
    EXPECT_TRUE (wrapper.getSidebar().isVisible());
    EXPECT_TRUE (wrapper.getHeader().isVisible());
    // JUCE draws children in index order, so index 1 of the two children lies above the sidebar at
    // 0.
    EXPECT_EQ (wrapper.getIndexOfChildComponent (&wrapper.getHeader()), 1) << "the header is on top";

    EXPECT_EQ (wrapper.getTooltip(), "") << "a sidebar without a tooltip gives none";
    SidebarWithHeader<TippedSidebar, BaseSidebarHeader<TippedSidebar>> tipped ("TAGS", services);
    EXPECT_EQ (tipped.getTooltip(), "Filter the results by tags");
}

TEST_F (SidebarHeaderTest, TheHeaderTakesAtMost37PixelsAndTheSidebarTheRest)
{
    using R = juce::Rectangle<int>;

    // The header's height is the smaller of 37 and the wrapper's height, and the sidebar starts
    // where it ends: 500 leaves 463, 38 leaves 1, and 36 leaves nothing.
    const struct
    {
        int width, height;
        R header, sidebar;
    } cases[] = {
        {240, 500, {0, 0, 240, 37}, {0, 37, 240, 463}},
        {240, 38, {0, 0, 240, 37}, {0, 37, 240, 1}},
        {240, 37, {0, 0, 240, 37}, {0, 37, 240, 0}},
        {240, 36, {0, 0, 240, 36}, {0, 36, 240, 0}}, // lower than a header: all header
        {240, 0, {0, 0, 240, 0}, {0, 0, 240, 0}},
    };

    PlainWrapper wrapper ("HISTORY", services, juce::String(), 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        wrapper.setSize (c.width, c.height);
        EXPECT_EQ (wrapper.getHeader().getBounds(), c.header);
        EXPECT_EQ (wrapper.getSidebar().getBounds(), c.sidebar);
    }
}

TEST_F (SidebarHeaderTest, TheHeadingIsTheTitleInsideATenPixelMarginOnTheHeadingColour)
{
    PlainWrapper wrapper ("NAVIGATION HISTORY", services, juce::String(), 0);
    wrapper.setSize (300, 37);
    const auto image = snapshot (wrapper.getHeader());

    EXPECT_EQ (image.getPixelAt (2, 2), SvColours::sidebarHeadingBg);
    EXPECT_EQ (image.getPixelAt (295, 33), SvColours::sidebarHeadingBg);
    // The rectangle is the 300 by 37 strip less 10 pixels on each side, which leaves 280 by 17.
    EXPECT_GT (countTitlePixels (image, {10, 10, 280, 17}), 40) << "the title is drawn";

    // The title hangs from the top of its rectangle (a 19 px face overfills the 17 px line), so
    // nothing lies left of or above it, nor at the bottom of the strip.
    const auto outside = countTitlePixels (image, {0, 0, 300, 10}) +
                         countTitlePixels (image, {0, 31, 300, 6}) +
                         countTitlePixels (image, {0, 0, 10, 37});
    EXPECT_EQ (outside, 0);

    // Too small for the margin: only the fill, and no failure.
    wrapper.setSize (15, 15);
    const auto tiny = snapshot (wrapper.getHeader());
    EXPECT_EQ (countTitlePixels (tiny, tiny.getBounds()), 0);
    EXPECT_EQ (tiny.getPixelAt (7, 7), SvColours::sidebarHeadingBg);
}

TEST_F (SidebarHeaderTest, TheHistorySidebarWorksInsideItsFrame)
{
    // The history and the selection manager are declared before the frame, so they outlive the
    // sidebar that is given pointers to them.
    SvHistory history{folder / "history51.dat"};
    SelectionManager selectionManager;
    services.history = &history;
    services.selectionManager = &selectionManager;

    using HistoryFrame =
        SidebarWithHeader<SvHistory::HistorySidebar, BaseSidebarHeader<SvHistory::HistorySidebar>>;
    HistoryFrame frame (SvHistory::HistorySidebar::title, services);
    frame.setSize (260, 400);

    CloudItemLite visit;
    // This is a new random id and not a null one, so the visit can be told from an empty item.
    visit.uuid = juce::Uuid();
    visit.name = "Kick 01";
    history.add (visit);

    EXPECT_EQ (frame.getComponentID(), "NAVIGATION HISTORY");
    // No messages are pumped after add(), so the sidebar must take up the new visit and select it
    // at once.
    EXPECT_EQ (frame.getSidebar().getNumRows(), 1);
    EXPECT_EQ (frame.getSidebar().getSelectedItem(), visit);
    EXPECT_EQ (frame.getSidebar().getBounds(), juce::Rectangle<int> (0, 37, 260, 363));

    const auto image = snapshot (frame);
    EXPECT_EQ (image.getPixelAt (3, 3), SvColours::sidebarHeadingBg);
    EXPECT_GT (countTitlePixels (image, {10, 10, 240, 17}), 40);
}

//==============================================================================
TEST_F (SidebarHeaderTest, TheUnusedTagsButtonTakesTheRightHalfLessTheMargin)
{
    using R = juce::Rectangle<int>;

    // The 10 pixel margin comes off the right first, then the button takes half of the rest,
    // rounded down. Width 210 leaves 200 and gives 100 at x 100; width 211 leaves 201 and gives
    // 100 at x 101. Width 11 leaves 1, whose half is 0, and narrower headers must not give
    // negative sizes.
    const struct
    {
        int width;
        R button;
    } cases[] = {
        {210, {100, 0, 100, 37}}, {211, {101, 0, 100, 37}}, {11, {1, 0, 0, 37}},
        {10, {0, 0, 0, 37}},      {4, {0, 0, 0, 37}},
    };

    TagWrapper wrapper ("TAGS", services);
    auto& toggle = wrapper.getHeader().getToggleButton();
    EXPECT_EQ (toggle.getName(), "toggle show unused tags");
    EXPECT_TRUE (toggle.isVisible());
    EXPECT_EQ (toggle.getParentComponent(), &wrapper.getHeader());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        wrapper.setSize (c.width, 300);
        EXPECT_EQ (toggle.getBounds(), c.button);
    }
}

TEST_F (SidebarHeaderTest, EachClickFlipsTheOptionAndTellsTheSidebar)
{
    TagWrapper wrapper ("TAGS", services);
    auto& toggle = wrapper.getHeader().getToggleButton();
    auto& sidebar = wrapper.getSidebar();

    EXPECT_EQ (toggle.getLabel(), "Show unused") << "never set reads as hidden";

    // Calls the handler directly instead of triggerClick(), so the option, label and sidebar can
    // be checked at once.
    toggle.clicked();
    EXPECT_TRUE (showUnused());
    EXPECT_EQ (toggle.getLabel(), "Hide unused");

    toggle.clicked();
    EXPECT_FALSE (showUnused());
    EXPECT_EQ (toggle.getLabel(), "Show unused");
    EXPECT_EQ (sidebar.told, (std::vector<bool>{true, false}));

    // A sidebar that cannot be told still gets the option flipped.
    SidebarWithHeader<TippedSidebar, TagFilterSidebarHeader> plain ("TAGS", services);
    // The two clicks above left the option at false, so true here can only come from this click.
    plain.getHeader().getToggleButton().clicked();
    EXPECT_TRUE (showUnused());
}

TEST_F (SidebarHeaderTest, ANewTagShowsUnusedTagsOnlyWhenTheyAreHidden)
{
    TagWrapper wrapper ("TAGS", services);
    auto& sidebar = wrapper.getSidebar();

    // `stored` is a juce::var so that one case can hold no value at all; `told` lists what the
    // sidebar should hear from the message alone.
    const struct
    {
        juce::var stored;
        bool after;
        std::vector<bool> told;
    } cases[] = {
        {true, true, {}},            // shown already: nothing changes
        {false, true, {true}},       // hidden: turned on, the sidebar told
        {juce::var(), true, {true}}, // never set reads as hidden
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toString());
        options.setValue (SettingsKeys::show_unused_tags, c.stored);
        // Cleared after the option is stored, so that only calls caused by the message are
        // counted.
        sidebar.told.clear();

        bus.post<TagFilterSidebarHeader::TagOptionsChanged>();
        // The message is queued by post() and reaches the header only when it is delivered here.
        svtest::deliverPendingMessages();

        EXPECT_EQ (showUnused(), c.after);
        EXPECT_EQ (sidebar.told, c.told);
    }
}

TEST_F (SidebarHeaderTest, AGoneHeaderNoLongerAnswersANewTag)
{
    {
        // The wrapper lives only for this block. The message is posted after its end, so a header
        // still registered on the bus would be called after its destruction or would turn the
        // option on.
        TagWrapper wrapper ("TAGS", services);
    }

    bus.post<TagFilterSidebarHeader::TagOptionsChanged>();
    svtest::deliverPendingMessages();
    EXPECT_FALSE (showUnused());
}

TEST_F (SidebarHeaderTest, TheTagHeaderPaintsLikeThePlainOneWithItsButtonLabel)
{
    TagWrapper wrapper ("TAGS", services);
    wrapper.setSize (300, 37);
    const auto image = snapshot (wrapper.getHeader());

    EXPECT_EQ (image.getPixelAt (2, 2), SvColours::sidebarHeadingBg);
    EXPECT_GT (countTitlePixels (image, {10, 10, 120, 17}), 20) << "the title";

    // The label is the only ink in the right half, towards its right end.
    const auto inked = [&image] (juce::Rectangle<int> area)
    {
        return imagecheck::countPixels (image.getClippedImage (area),
                                        [] (juce::Colour c) { return c != SvColours::sidebarHeadingBg; });
    };
    // At a width of 300 the button covers x 145 to 290. The label is pushed to its right end, so
    // ink is expected from 220 on, and the first 50 pixels of the button stay plain.
    EXPECT_GT (inked ({220, 0, 70, 37}), 10) << "Show unused, right-justified";
    EXPECT_EQ (inked ({145, 0, 50, 37}), 0);

    // The label lies on the dark heading and must read there.
    EXPECT_GE (imagecheck::inkContrastAgainst (image.getClippedImage ({220, 0, 70, 37}),
                                               SvColours::sidebarHeadingBg),
               4.5)
        << "the button's label against the heading";
}

//==============================================================================
TEST (ComponentSpacer, FillsItselfWithTheBarColourAndLetsClicksThrough)
{
    ComponentSpacer spacer;
    spacer.setSize (2, 50);
    const auto image = spacer.createComponentSnapshot (spacer.getLocalBounds(), true, 1.0f);

    EXPECT_EQ (imagecheck::countPixels (image, [] (juce::Colour c) { return c == SvColours::dragableBars; }),
               100);

    // Both flags start as true, so a false afterwards must come from the spacer. Only the spacer's
    // own setting is checked, as the test gives it no children.
    bool self = true, children = true;
    spacer.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
}
} // namespace sidebarheadertest
