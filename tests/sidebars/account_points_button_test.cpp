// The points button under the sidebar tabs: how it writes the balance in each form, when it warns
// of a low balance, its hover look, its tooltip from the account record, and the account command
// of a left click.

#include <ui/image_checks.h>

#include <api/fake_generic_api.h>
#include <sidebars/sv_account_points_button.h>
#include <sidebars/sv_sidebar_tab_bar.h>
#include <sync/sv_account_information.h>
#include <ui/application_commands.h>
#include <ui/sv_colour_scheme.h>

#include "common/sv_message_pump.h"
#include "common/sv_test_support.h"
#include <sync/sync_test_support.h>

#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>

#include <gtest/gtest.h>

namespace pointsbuttontest
{
using Appearance = AccountPointsSidebarTabsButton::Appearance;

// Paints through the static draw(), which takes all it needs from the appearance. No component,
// window or account is involved, and the image has exactly the button's size.
juce::Image drawButton (const Appearance& appearance)
{
    auto image = imagecheck::makeClearImage (appearance.width, appearance.height);
    juce::Graphics g (image);
    AccountPointsSidebarTabsButton::draw (g, appearance);
    return image;
}

// Describes a button 39 px high, with the low-balance threshold left at its default. With the
// label width set here, a width of 39 gives the compact form and 120 the wide one.
Appearance appearanceOf (int width, int points, bool mouseOver = false)
{
    Appearance a;
    a.width = width;
    a.height = 39;
    a.points = points;
    a.widestTabLabelWidth = 60; // compact below 104 px
    a.isMouseOver = mouseOver;
    return a;
}

/** Pixels tinted by the warning yellow: the grey label colours keep red and blue level. */
int countWarningPixels (const juce::Image& image)
{
    // The channels are promoted to int before the subtraction, so a bluish pixel gives a negative
    // number and isn't counted. A grey of 180, 180, 180 gives 0, while a yellow has much more red
    // than blue.
    return imagecheck::countPixels (image, [] (juce::Colour c) { return c.getRed() - c.getBlue() > 60; });
}

//==============================================================================
TEST (AccountPointsButton, TheCompactFormShortensThousands)
{
    // The tenth is cut off, not rounded: 1999 gives "1.9k", not "2.0k", so the button doesn't show
    // more points than there are. Shortening starts at exactly 1000, and a million stays in
    // thousands as "1000.0k".
    const struct
    {
        int points;
        const char* text;
    } cases[] = {
        {0, "0"},       {7, "7"},         {999, "999"},     {1000, "1.0k"},     {1250, "1.2k"},
        {1999, "1.9k"}, {12045, "12.0k"}, {12345, "12.3k"}, {999999, "999.9k"}, {1000000, "1000.0k"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (AccountPointsSidebarTabsButton::formatCompactPoints (c.points), c.text) << c.points;
}

TEST (AccountPointsButton, TheWideFormNamesTheUnitSingularOnlyForOnePoint)
{
    // Zero takes the plural, and large balances are written out in full in this form.
    const struct
    {
        int points;
        const char* text;
    } cases[] = {
        {1, "1 point"}, {0, "0 points"}, {2, "2 points"}, {1250, "1250 points"}, {12345, "12345 points"}};

    for (const auto& c : cases)
        EXPECT_EQ (AccountPointsSidebarTabsButton::formatPointsWithUnit (c.points), c.text) << c.points;
}

TEST (AccountPointsButton, TheFormFollowsTheWidestTabLabel)
{
    EXPECT_TRUE (AccountPointsSidebarTabsButton::isCompact (39, 60));
    // The two calls at 102 px pin the limit, which is the label width plus 44. A label of 59 needs
    // 103 px, so 102 is compact; a label of 58 needs 102, which is just enough for the wide form.
    EXPECT_TRUE (AccountPointsSidebarTabsButton::isCompact (102, 59));
    EXPECT_FALSE (AccountPointsSidebarTabsButton::isCompact (102, 58));
    EXPECT_FALSE (AccountPointsSidebarTabsButton::isCompact (120, 0));
}

TEST (AccountPointsButton, ABalanceBelowTheThresholdIsDrawnInTheWarningColour)
{
    // The comparison is strict: 99 of 100 warns and 100 of 100 doesn't. The pairs are repeated at
    // 39 and 120 px because both forms have to warn, and a threshold of 5 shows that the limit
    // isn't fixed.
    const struct
    {
        int width, points, threshold;
        bool warns;
    } cases[] = {
        {39, 99, 100, true}, {39, 100, 100, false}, {120, 99, 100, true}, {120, 100, 100, false},
        {39, 0, 100, true},  {120, 5, 5, false},    {120, 4, 5, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " px, " + juce::String (c.points) + " points");
        auto a = appearanceOf (c.width, c.points);
        a.lowPointsThreshold = c.threshold;
        EXPECT_EQ (AccountPointsSidebarTabsButton::getPointsColour (a) == SvColours::accountButtonLowPointsFg,
                   c.warns);

        // The colour check above covers the choice of colour; counting pixels shows that the
        // drawing uses it. Smoothed text edges blend with the background, so only a minimum is
        // asked for.
        const auto warning = countWarningPixels (drawButton (a));

        if (c.warns)
            EXPECT_GT (warning, 5);
        else
            EXPECT_EQ (warning, 0);
    }

    // At rest the balance is the label colour brightened by half, opaque.
    const auto rest = AccountPointsSidebarTabsButton::getPointsColour (appearanceOf (120, 100));
    EXPECT_EQ (rest.getAlpha(), 255);
    // The colour is stored in 8-bit channels, a step of about 0.004 each, so the tolerance of 0.01
    // allows for rounding.
    EXPECT_NEAR (rest.getBrightness(), SvColours::sidebarTabFg.getBrightness() * 1.5f, 0.01f);
    EXPECT_NEAR (rest.getHue(), SvColours::sidebarTabFg.getHue(), 0.01f);
}

TEST (AccountPointsButton, EachFormKeepsItsTextWhereItBelongs)
{
    // Compact: the icon in the top 28 px, the balance centred under it.
    const auto compact = drawButton (appearanceOf (39, 1250));
    EXPECT_EQ (compact.getPixelAt (1, 1), SvColours::sidebarTabBg);
    // The 20 px icon stands in the middle of the 39 px button: 9 px to its left and 10 to its
    // right.
    const auto icon = imagecheck::countPixels (compact.getClippedImage ({9, 4, 20, 20}),
                                               [] (juce::Colour c) { return c != SvColours::sidebarTabBg; });
    // The strip left of the icon has to stay plain, which would fail if the balance were drawn
    // next to the icon instead of under it.
    const auto beside = imagecheck::countPixels (compact.getClippedImage ({0, 0, 8, 28}), [] (juce::Colour c)
                                                 { return c != SvColours::sidebarTabBg; });
    // Rows 28 to 38, all that is left of the 39 px under the icon's part.
    const auto below = imagecheck::countPixels (compact.getClippedImage ({0, 28, 39, 11}),
                                                [] (juce::Colour c) { return c != SvColours::sidebarTabBg; });
    EXPECT_GT (icon, 20);
    EXPECT_EQ (beside, 0);
    EXPECT_GT (below, 10);

    // Wide: the texts right-justified up to 8 px before the icon, which sits 8 px from the edge.
    const auto wide = drawButton (appearanceOf (120, 1250));
    // Counts the pixels of an area that differ from the plain background, with the area given in
    // the button's own coordinates.
    const auto ink = [&wide] (juce::Rectangle<int> area)
    {
        return imagecheck::countPixels (wide.getClippedImage (area),
                                        [] (juce::Colour c) { return c != SvColours::sidebarTabBg; });
    };
    // 120 px less the 8 px margin and the 20 px icon puts its left edge at 92.
    EXPECT_GT (ink ({92, 4, 20, 20}), 20) << "the icon";
    // The icon ends at 112; the area starts one pixel further on and runs to the button's edge.
    EXPECT_EQ (ink ({113, 0, 7, 39}), 0);
    EXPECT_EQ (ink ({84, 0, 8, 39}), 0) << "a gap between text and icon";
    // The texts end at 84, which is 40 + 44 and also 8 px before the icon. "Account" takes the
    // rows above 14 and the balance those from 14 on.
    EXPECT_GT (ink ({40, 0, 44, 14}), 10) << "Account";
    EXPECT_GT (ink ({40, 14, 44, 15}), 10) << "the balance";
    EXPECT_EQ (ink ({0, 0, 8, 39}), 0);
}

TEST (AccountPointsButton, HoverLightensTheButtonAndItsLabel)
{
    const auto rest = drawButton (appearanceOf (39, 500));
    const auto hover = drawButton (appearanceOf (39, 500, true));

    // A point inside the rounded highlight but clear of the text, so it shows the background
    // colour alone.
    EXPECT_EQ (rest.getPixelAt (5, 30), SvColours::sidebarTabBg);
    const auto highlighted =
        SvColours::sidebarTabBg.overlaidWith (SvColours::sidebarTabBgHighlight.withAlpha (0.3f));
    const auto shown = hover.getPixelAt (5, 30);
    // Blending may round differently in the renderer and in overlaidWith(), so two levels of
    // difference are allowed.
    EXPECT_NEAR (shown.getRed(), highlighted.getRed(), 2);
    EXPECT_NEAR (shown.getBlue(), highlighted.getBlue(), 2);
    EXPECT_EQ (hover.getPixelAt (1, 1), SvColours::sidebarTabBg) << "outside the rounded rectangle";

    // The label colour's channels come a sixth of the way towards white, its alpha kept.
    const auto fg = SvColours::sidebarTabFg;
    auto a = appearanceOf (120, 500, true);
    const auto hoverPoints = AccountPointsSidebarTabsButton::getPointsColour (a);
    // Works on the distance from white: a channel of 100 is 155 away, 155 * 5 / 6 is 129 in whole
    // numbers, and 255 - 129 gives 126.
    const auto lightened = juce::Colour ((juce::uint8) (255 - (255 - fg.getRed()) * 5 / 6),
                                         (juce::uint8) (255 - (255 - fg.getGreen()) * 5 / 6),
                                         (juce::uint8) (255 - (255 - fg.getBlue()) * 5 / 6), fg.getAlpha());
    // The balance takes the lightened label colour and is then brightened by half, as at rest.
    // Brightness can't exceed 1, hence the cap.
    EXPECT_NEAR (hoverPoints.getBrightness(), juce::jmin (1.0f, lightened.getBrightness() * 1.5f), 0.01f);
}

//==============================================================================
/** An account route that answers a fixed record. */
class PointsAccountApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;

    int requestUserData (std::unique_ptr<juce::XmlElement>& result) override
    {
        // Counted on entry, before the record exists. A caller that waits for the count must also
        // wait for the download to end, as SetUp() does.
        ++requests;
        result = std::make_unique<juce::XmlElement> ("user");
        // The two values come back in the tests as the 1250 points and the 7 free samples of the
        // tooltip.
        result->createNewChildElement ("points_balance")->addTextElement ("1250");
        result->createNewChildElement ("current_free_content_limit")->addTextElement ("7");
        return ServerOutcome::success;
    }

    // Atomic, so that the count can be read on the test's thread while a request is made on
    // another one.
    std::atomic<int> requests{0};
};

/** Records the commands it performs. */
class RecordingTarget : public juce::ApplicationCommandTarget
{
public:
    // Ends the chain of targets here, so a command that this target doesn't know goes nowhere
    // else.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.add (5102); }

    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        // Flags of 0 leave the command enabled; the command manager doesn't perform one that is
        // flagged as disabled.
        info.setInfo ("Account", {}, "General", 0);
        info.commandID = id;
    }

    bool perform (const InvocationInfo& info) override
    {
        performed.add (info.commandID);
        // Returning true tells the manager that the command was handled.
        return true;
    }

    juce::Array<juce::CommandID> performed;
};

// Gives each test an account that has already downloaded its record from PointsAccountApi, and a
// command manager whose only target records what it performs. The tests build the button
// themselves on top of these.
class AccountPointsButtonWithAccount : public svsynctest::ReportingTest
{
protected:
    void SetUp() override
    {
        // A record cached by an earlier run could otherwise be taken for the one that the fake
        // route answers.
        cacheFile().deleteFile();
        commandManager.registerAllCommandsForTarget (&target);
        commandManager.setFirstCommandTarget (&target);

        SvAccountInformation::Timing timing;
        // An hour between polls and refreshes keeps further requests out of the test, so the
        // record doesn't change while a button is being checked.
        timing.slowPollMs = 3600000;
        timing.refreshIntervalMs = 3600000;
        timing.apiWaitStepMs = 5;
        account = std::make_unique<SvAccountInformation> (api, bus, timing);
        // Both conditions are needed: before the first request nothing is downloading yet, and the
        // count already rises while the record is still on its way.
        ASSERT_TRUE (
            svtest::pumpMessagesUntil ([&] { return api.requests >= 1 && !account->isDownloading(); }));
        // Messages left over from the download are delivered now, not in the middle of a test.
        svtest::deliverPendingMessages();
    }

    void TearDown() override
    {
        // The account goes before its cache file, so it can't write the file again after the
        // deletion.
        account.reset();
        cacheFile().deleteFile();
        svtest::deliverPendingMessages();
        // The manager keeps a plain pointer to the target. The target is declared after the
        // manager and so is destroyed before it.
        commandManager.setFirstCommandTarget (nullptr);
    }

    static juce::File cacheFile()
    {
        // This file lies in the environment's data folder and not in the test's temporary folder,
        // so nothing removes it unless the fixture does.
        return zel::getEnvironmentDataFolder ("account_information.xml", {}, true);
    }

    // Builds a single click at the component's origin without going through the desktop. The
    // modifiers say which button is down, and they are all that differs between the calls.
    juce::MouseEvent press (juce::Component& component, juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, mods, 0.0f, 0.0f,
                                 0.0f, 0.0f, 0.0f, &component, &component, now, {}, now, 1, false);
    }

    // Declared before the account, which uses it, so it is destroyed after the account.
    PointsAccountApi api{status, nullptr};
    std::unique_ptr<SvAccountInformation> account;
    juce::ApplicationCommandManager commandManager;
    RecordingTarget target;

    svtest::TempFolder folder;
    // The options are kept in the temporary folder, so the sidebar doesn't touch the user's own.
    zel::AppOptions options{folder / "app_options.xml"};
    ApplicationCommands sidebarCommands{commandManager, "SONIVAULT"};
};

TEST_F (AccountPointsButtonWithAccount, ReadsTheBalanceAndTheFreeSamplesOfTheAccount)
{
    SystemContext context;
    context.appOptions = &options;
    ViewStackSidebarManager manager (context, sidebarCommands);
    SvSidebarTabs tabs (manager, sidebarCommands);
    AccountPointsSidebarTabsButton button (account.get(), &commandManager, &bus, tabs);

    // No message is pumped between building the button and this line, so the balance has to be
    // there from the constructor on.
    EXPECT_EQ (button.getPoints(), 1250);
    EXPECT_EQ (button.getTooltip(),
               "Click to open your account window. As well as your points you have 7 free "
               "samples remaining today.");

    // Without a record: no points, no free samples, no failure.
    AccountPointsSidebarTabsButton bare (nullptr, nullptr, nullptr, tabs);
    EXPECT_EQ (bare.getPoints(), 0);
    EXPECT_EQ (bare.getTooltip(), "Click to open your account window. As well as your points you have 0 free "
                                  "samples remaining today.");
    bare.setSize (39, 39);
    // There is no command manager to pass the click to; the test passes if the call simply
    // returns.
    bare.mouseDown (press (bare, juce::ModifierKeys::leftButtonModifier));
}

TEST_F (AccountPointsButtonWithAccount, ALeftClickOpensTheAccountAtOnce)
{
    SystemContext context;
    context.appOptions = &options;
    ViewStackSidebarManager manager (context, sidebarCommands);
    SvSidebarTabs tabs (manager, sidebarCommands);
    AccountPointsSidebarTabsButton button (account.get(), &commandManager, &bus, tabs);
    button.setSize (80, 20);

    // The right click comes first, so the single entry expected below can't be due to it.
    button.mouseDown (press (button, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (target.performed.isEmpty());

    button.mouseDown (press (button, juce::ModifierKeys::leftButtonModifier));
    // No messages are delivered after the click, so a command that was merely posted would be
    // missing from the list.
    EXPECT_EQ (target.performed, juce::Array<juce::CommandID> ({5102}))
        << "performed before mouseDown returns";
}
} // namespace pointsbuttontest

namespace pointsbuttontest
{
/** Counts the paints that reach it on the desktop. */
struct CountingPointsButton : public AccountPointsSidebarTabsButton
{
    using AccountPointsSidebarTabsButton::AccountPointsSidebarTabsButton;

    void paint (juce::Graphics& g) override
    {
        ++paints;
        // Hands on to the real paint, so the button behaves as usual apart from the count.
        AccountPointsSidebarTabsButton::paint (g);
    }

    int paints = 0;
};

TEST_F (AccountPointsButtonWithAccount, ANewAccountRecordRepaintsTheButton)
{
    SystemContext context;
    context.appOptions = &options;
    ViewStackSidebarManager manager (context, sidebarCommands);
    SvSidebarTabs tabs (manager, sidebarCommands);
    CountingPointsButton button (account.get(), &commandManager, &bus, tabs);
    button.setSize (80, 39);
    // Only a component that is visible and belongs to a window on the desktop gets paint calls.
    button.addToDesktop (0);
    button.setVisible (true);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return button.paints > 0; }));
    // Lets paints that follow the first showing run out, since one arriving after the reset would
    // look like the repaint under test.
    svtest::pumpMessagesFor (200);

    button.paints = 0;
    // Only the message is posted and the record stays the same, so the repaint has to come from
    // the message, not from a changed balance.
    bus.post<SvAccountInformation::AccountInformationChanged>();
    svtest::deliverPendingMessages();
    // A repaint is only requested at first and painted later by the message loop, so the test
    // waits for it.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return button.paints > 0; }));
    button.removeFromDesktop();
}
} // namespace pointsbuttontest
