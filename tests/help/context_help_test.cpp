// The first-use hints: what each offer shows and stores, that one hint at a time is shown, the
// follow-up sidebars, the order of the audio-filters hint, and the panel's layout; with a
// picture of a hint in its box.

#include <ui/image_checks.h>

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <help/sv_context_help.h>
#include <help/sv_context_help_dialogs.h>
#include <help/sv_help_box.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_look_and_feel.h>

#include <zel/zel_app_options.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** Records the sidebar commands that the hints ask for. */
class HintCommandRecorder : public juce::ApplicationCommandTarget
{
public:
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }

    // Lists the two sidebar commands, so registering this target makes just these known to the
    // manager. An id left out here would not reach perform, and the test waiting for it would
    // fail.
    void getAllCommands (juce::Array<juce::CommandID>& commands) override
    {
        commands.add (showCollectionsSidebarCommandId);
        commands.add (showAudioFilterSidebarCommandId);
    }

    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        // The name is made from the id, so 7019 is registered as "sidebar 7019". Flags of 0 leave
        // the command enabled, which it must be to be invoked.
        info.setInfo ("sidebar " + juce::String (id), {}, "SIDEBARS", 0);
    }

    // Returning true tells JUCE that the command was carried out. A target that lists a command
    // and then returns false counts as having failed to perform it.
    bool perform (const InvocationInfo& info) override
    {
        invoked.push_back (info.commandID);
        return true;
    }

    // Ids in the order they were invoked, repeats included. Tests that make several offers clear
    // it in between, so that an earlier sidebar command is not taken for a later one.
    std::vector<juce::CommandID> invoked;
};

using HintOffer = void (*) (SystemContext, juce::Component&);

/** A browser on the desktop with a button in it, and the services the hints use. */
class ContextHelpTest : public ::testing::Test
{
protected:
    // Puts the browser on screen before anything is offered, because a hint needs a showing
    // browser. The context then points at members of this fixture, so a hint must be gone before
    // they are.
    void SetUp() override
    {
        browser.setBounds (100, 100, 1000, 700);
        browser.addAndMakeVisible (anchor);
        anchor.setBounds (300, 60, 80, 30);
        browser.addToDesktop (0);
        browser.setVisible (true);
        // isShowing becomes true once the anchor, its parent and the native window are all
        // visible, which takes some messages. If it fails, googletest skips the test body but
        // still runs TearDown.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return anchor.isShowing(); }));

        // Registering makes the ids known, and the first target decides who is asked. Without the
        // second call JUCE would look for a target from the focused component and could miss the
        // recorder.
        commandManager.registerAllCommandsForTarget (&commands);
        commandManager.setFirstCommandTarget (&commands);

        context.appOptions = &options;
        context.commandManager = &commandManager;
        context.sampleBrowser = &browser;
    }

    void TearDown() override
    {
        // A hint still open goes with its modal state once the browser is hidden.
        browser.setVisible (false);
        browser.removeFromDesktop();
        // The modal state ends through messages, so they are pumped here. The modal manager is
        // shared by the whole process, and a state left behind would reach into the next test.
        svtest::pumpMessagesUntil ([] { return !isHelpDialogShowing(); });
        // The recorder is declared after the manager and so destroyed before it. The manager holds
        // a plain pointer to its first target, which must not outlive the recorder.
        commandManager.setFirstCommandTarget (nullptr);
    }

    /** The box over the browser, or null. */
    HelpBox* findBox() const
    {
        HelpBox* found = nullptr;

        // Goes through all children instead of stopping at the first match, so that two visible
        // boxes fail the test. A hidden box does not count as a shown hint.
        for (auto* child : browser.getChildren())
            if (auto* box = dynamic_cast<HelpBox*> (child); box != nullptr && box->isVisible())
            {
                EXPECT_EQ (found, nullptr) << "a second box";
                found = box;
            }

        return found;
    }

    // Null both when no box is visible and when the box holds something other than a context hint,
    // so callers check the result before using it.
    ContextHelpDialogBase* findDialog() const
    {
        auto* box = findBox();
        return box != nullptr ? dynamic_cast<ContextHelpDialogBase*> (&box->getContent()) : nullptr;
    }

    /** Closes the open hint with one of its buttons and waits until it has gone. */
    ::testing::AssertionResult closeWith (bool gotIt)
    {
        auto* dialog = findDialog();

        if (dialog == nullptr)
            return ::testing::AssertionFailure() << "no hint is shown";

        (gotIt ? dialog->getGotItButton() : dialog->getReadLaterButton()).triggerClick();

        // triggerClick only posts the click, so nothing has happened until messages run. Both
        // conditions are needed: the box has to leave the browser and the modal state has to end,
        // or the next offer would be dropped.
        if (!svtest::pumpMessagesUntil ([this] { return findBox() == nullptr && !isHelpDialogShowing(); }))
            return ::testing::AssertionFailure() << "the hint stayed";

        return ::testing::AssertionSuccess();
    }

    // Declared before the options, so the folder exists when they are made and outlives them.
    // googletest builds a new fixture for each test, which therefore starts with no hint
    // confirmed.
    svtest::TempFolder optionsFolder;
    zel::AppOptions options{optionsFolder / "app_options.xml"};
    juce::ApplicationCommandManager commandManager;
    HintCommandRecorder commands;
    SystemContext context;
    juce::Component browser;
    juce::TextButton anchor{"ANCHOR"};
};
} // namespace

//==============================================================================
TEST_F (ContextHelpTest, EachOfferShowsItsHintStoresOnlyGotItAndAsksForItsSidebarLater)
{
    const struct
    {
        const char* name;
        HintOffer offer;
        const char* heading;
        int height;
        // The option's name as it is stored, written out in full. If a hint changed its key, users
        // who had confirmed it would be shown it again, and the comparison below catches that.
        const char* key;
        // The command expected after the hint appears, or 0 for a hint that opens no sidebar.
        juce::CommandID followUp;
    } cases[] = {
        {"favourites", showHelpDialogFavourites, "Favourites", 200, "optionHasShownHelpDialogFavourites", 7019},
        {"suggested tags", showHelpDialogSuggestedTags, "Suggested tags", 270, "optionHasShownHelpDialogSuggestedTags",
         0},
        {"audio filters", showHelpDialogAudioFilters, "Audio filters", 200, "optionHasShownHelpDialogAudioFilters",
         5114},
        {"auto key", showHelpDialogAutoKey, "Pitch Lock", 200, "optionHasShowHelpDialogAutoKey", 0},
        {"buying", showHelpDialogBuyingASound, "Buying a sound", 240, "optionHasShownHelpDialogBuyingASound", 0},
        {"exporting", showHelpDialogExportingASound, "Exporting a sound", 290,
         "optionHasShownHelpDialogExportingASound", 0},
        {"multitrack", showHelpDialogWhereIsMultitrack, "Multitrack Editor", 200,
         "optionHasShownHelpDialogWhereIsMultitrack", 0},
    };

    // The audio-filters hint waits for this one.
    options.setValue ("optionHasShownHelpDialogSuggestedTags", true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::Identifier key (c.key);
        // An empty value makes the hint count as never confirmed. For the suggested tags this also
        // undoes the value set above, but that row ends with "got it" and so stores true again in
        // time for the audio-filters row after it.
        options.setValue (key, {});

        // The order matters: "read later" stores nothing, so the same hint can be offered again
        // for the second pass. With "got it" first, the second offer would show no dialog.
        for (const auto gotIt : {false, true})
        {
            SCOPED_TRACE (gotIt ? "got it" : "read later");
            commands.invoked.clear();

            c.offer (context, anchor);
            auto* dialog = findDialog();
            ASSERT_NE (dialog, nullptr);
            EXPECT_TRUE (isHelpDialogShowing());
            EXPECT_EQ (dialog->getWidth(), 400);
            EXPECT_EQ (dialog->getHeight(), c.height);
            EXPECT_EQ (dialog->getOptionKey(), key);
            EXPECT_TRUE (commands.invoked.empty()) << "the sidebar is asked for after the offer returns";

            ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return c.followUp == 0 || !commands.invoked.empty(); }));
            // Without a follow-up the wait above ends at once, so this delivers whatever is still
            // queued and a stray sidebar command would be seen. With one, it would reveal a second
            // command.
            svtest::deliverPendingMessages();

            if (c.followUp != 0)
                EXPECT_EQ (commands.invoked, std::vector<juce::CommandID> {c.followUp});
            else
                EXPECT_TRUE (commands.invoked.empty());

            ASSERT_TRUE (closeWith (gotIt));
            // Checks for an empty value and not merely a false one: a stored false would read as
            // "not confirmed" too, yet it would mean that READ LATER had written something.
            EXPECT_EQ (options.getValue (key).isVoid(), !gotIt) << "READ LATER stores nothing";
            EXPECT_EQ ((bool)options.getValue (key), gotIt);
        }

        // Confirmed: never offered again.
        commands.invoked.clear();
        // The second pass left the key at true, so this offer must do nothing at all. Messages are
        // delivered before the recorder is checked, since a sidebar command would arrive late.
        c.offer (context, anchor);
        EXPECT_EQ (findBox(), nullptr);
        EXPECT_FALSE (isHelpDialogShowing());
        svtest::deliverPendingMessages();
        EXPECT_TRUE (commands.invoked.empty()) << "no sidebar without the hint";
    }
}

TEST_F (ContextHelpTest, AnOfferWhileAHintShowsIsDroppedNotQueued)
{
    // The multitrack hint comes first because it has no sidebar of its own: any command recorded
    // afterwards can only come from the favourites offer that should have been dropped.
    showHelpDialogWhereIsMultitrack (context, anchor);
    auto* first = findDialog();
    ASSERT_NE (dynamic_cast<HelpDialogWhereIsMultitrack*> (first), nullptr);

    showHelpDialogFavourites (context, anchor);
    showHelpDialogAutoKey (context, anchor);
    svtest::deliverPendingMessages();
    // The same pointer shows that the first hint was neither replaced nor rebuilt by the later
    // offers.
    EXPECT_EQ (findDialog(), first);
    EXPECT_TRUE (commands.invoked.empty()) << "a dropped favourites hint opens no sidebar";

    ASSERT_TRUE (closeWith (false));
    svtest::deliverPendingMessages();
    EXPECT_EQ (findBox(), nullptr) << "the dropped offers do not come afterwards";

    // Once closed, the next offer shows.
    showHelpDialogAutoKey (context, anchor);
    // The auto-key offer dropped earlier stored nothing, so the hint is still due and appears now.
    EXPECT_NE (dynamic_cast<HelpDialogAutoKey*> (findDialog()), nullptr);
}

TEST_F (ContextHelpTest, TheAudioFiltersHintWaitsForTheSuggestedTagsHintToBeConfirmed)
{
    const struct
    {
        const char* what;
        // Empty and false both read as false, but they are different stored states, and the
        // audio-filters hint has to wait in either case.
        juce::var suggestedTagsSeen;
        bool shown;
    } cases[] = {
        {"never shown", {}, false},
        {"put off", false, false},
        {"confirmed", true, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        options.setValue ("optionHasShownHelpDialogSuggestedTags", c.suggestedTagsSeen);
        commands.invoked.clear();

        showHelpDialogAudioFilters (context, anchor);
        svtest::deliverPendingMessages();
        EXPECT_EQ (dynamic_cast<HelpDialogAudioFilters*> (findDialog()) != nullptr, c.shown);
        // The sidebar goes with the hint: one command when it shows, none when it is held back.
        EXPECT_EQ (commands.invoked.size(), c.shown ? 1u : 0u);

        if (c.shown)
        {
            // Run only for the row that shows a hint, since closeWith reports a failure when there
            // is none to close.
            ASSERT_TRUE (closeWith (false));
        }
    }
}

TEST_F (ContextHelpTest, NothingIsOfferedWithoutOptionsOrABrowserOnScreen)
{
    // Works on copies of the context with one pointer cleared, so the fixture's own context stays
    // complete for the last part, where the browser is hidden instead.
    auto noOptions = context;
    noOptions.appOptions = nullptr;
    showHelpDialogFavourites (noOptions, anchor);
    EXPECT_FALSE (isHelpDialogShowing());

    auto noBrowser = context;
    noBrowser.sampleBrowser = nullptr;
    showHelpDialogFavourites (noBrowser, anchor);
    EXPECT_FALSE (isHelpDialogShowing());

    browser.setVisible (false);
    showHelpDialogFavourites (context, anchor);
    EXPECT_FALSE (isHelpDialogShowing());
    // findBox skips hidden boxes, so the children are counted: SetUp adds the anchor alone, and a
    // second child would be a box left behind unseen.
    EXPECT_EQ (browser.getNumChildComponents(), 1) << "only the anchor";

    svtest::deliverPendingMessages();
    EXPECT_TRUE (commands.invoked.empty());
}

TEST_F (ContextHelpTest, ClosingTheBrowserTakesTheHintWithIt)
{
    showHelpDialogFavourites (context, anchor);
    ASSERT_TRUE (isHelpDialogShowing());

    // A hint left modal over a browser that has gone would block every later window.
    browser.setVisible (false);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([] { return !isHelpDialogShowing(); }));
    // Asks JUCE's modal manager as well as the hints' own function, because it is the manager's
    // list that blocks input to other windows.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

//==============================================================================
TEST_F (ContextHelpTest, ThePanelLaysOutHeadingBodyAndButtons)
{
    // The buttons sit 40 above the bottom edge: 200 gives y 160 and 290 gives 250. The right one
    // starts at 400 - 10 - 130 = 260. The text begins at 60 and ends 30 above the buttons, so its
    // height is 160 - 30 - 60 = 70 in the first row and 160 in the second.
    const struct
    {
        int height;
        juce::Rectangle<int> title, text, gotIt, readLater;
    } cases[] = {
        {200, {10, 20, 380, 20}, {10, 60, 380, 70}, {10, 160, 130, 30}, {260, 160, 130, 30}},
        {290, {10, 20, 380, 20}, {10, 60, 380, 160}, {10, 250, 130, 30}, {260, 250, 130, 30}},
        // Too small for any text: the areas shrink to nothing rather than turning negative.
        {60, {10, 20, 380, 0}, {10, 20, 380, 0}, {10, 20, 130, 30}, {260, 20, 130, 30}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        // The panel is built alone, without an offer, box or browser, as its layout depends on its
        // size only.
        HelpDialogFavourites dialog;
        dialog.setSize (400, c.height);
        EXPECT_EQ (dialog.getTitleArea(), c.title);
        EXPECT_EQ (dialog.getTextArea(), c.text);
        EXPECT_EQ (dialog.getGotItButton().getBounds(), c.gotIt);
        EXPECT_EQ (dialog.getReadLaterButton().getBounds(), c.readLater);
    }

    HelpDialogAutoKey dialog;
    EXPECT_EQ (dialog.getGotItButton().getButtonText(), "GOT IT");
    EXPECT_EQ (dialog.getReadLaterButton().getButtonText(), "READ LATER");
    EXPECT_EQ (dialog.getGotItButton().getProperties()["style"].toString(), "primary");
    // The second button must lack the property altogether; an empty style would also fail.
    EXPECT_FALSE (dialog.getReadLaterButton().getProperties().contains ("style"));
}

TEST_F (ContextHelpTest, TheHintTextsAreExact)
{
    // The comparison covers blanks and line breaks: this text and the one about buying end in a
    // space, the other two do not. Adjacent literals are joined, so only the written \n breaks a
    // line.
    EXPECT_STREQ (HelpDialogFavourites::text,
                  "Each time you add a sound to your favourites, it will be added to your Favourites "
                  "collection.\n\nFind your favourites in the collections sidebar on the right. ");
    EXPECT_STREQ (HelpDialogWhereIsMultitrack::text, "Sonivault allows you to preview multiple sounds at once.\n\n"
                                                     "Click on EDIT to access the advanced multitrack features and "
                                                     "effects.");
    EXPECT_STREQ (HelpDialogBuyingASound::text,
                  "When you are sure the sound you've selected is right for your track click the Buy button.\n\n"
                  "This will add the sound to your Library. Once you've purchased a sound, you can use it in your "
                  "tracks forever. ");
    EXPECT_STREQ (HelpDialogAudioFilters::text, "Use the Audio Filters sidebar to narrow down your search.\n\n"
                                                "For example search by key, tone, length or choose a bpm range for "
                                                "loops");
}

TEST_F (ContextHelpTest, AHintInItsBoxDrawsHeadingBodyAndBubble)
{
    // As in the application: its look and feel is the default, so its faces and button styles draw.
    SvLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    struct Restore
    {
        // Declared after the look and feel, so it runs first, also when an assertion leaves the
        // test early. JUCE's default then no longer refers to an object about to be destroyed.
        ~Restore() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    } restore;

    showHelpDialogExportingASound (context, anchor);
    auto* box = findBox();
    ASSERT_NE (box, nullptr);
    auto* dialog = findDialog();

    // The picture covers exactly the box at scale 1, so a point in the box's own coordinates is
    // the same pixel in the picture. The helpers below rely on that.
    const auto shot = browser.createComponentSnapshot (box->getBounds(), true, 1.0f);
    const auto outputFolder = svtest::getTestOutputFolder();
    ASSERT_TRUE (outputFolder.createDirectory());
    const auto file = outputFolder.getChildFile ("context_help_hint.png");
    // JUCE's file stream appends to an existing file, so the picture of an earlier run is deleted
    // first. The block below closes the stream as soon as the picture is written.
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, out));
    }

    const auto inBox = [box] (juce::Component* c, juce::Rectangle<int> area)
    { return box->getLocalArea (c, area); };
    // A tolerance of 40 takes in slightly blended pixels, and the results are compared with lower
    // bounds only, so small differences in font drawing do not fail the test.
    const auto count = [&shot] (juce::Rectangle<int> area, juce::Colour colour)
    {
        return imagecheck::countPixels (shot.getClippedImage (area), [colour] (juce::Colour p)
                                        { return imagecheck::coloursAreClose (p, colour, 40); });
    };

    EXPECT_GT (count (inBox (dialog, dialog->getTitleArea()), SvColours::dialogTextHeading), 40) << "heading";
    EXPECT_GT (count (inBox (dialog, dialog->getTextArea()), SvColours::dialogTextBody), 200) << "body";
    EXPECT_GT (count (inBox (dialog, dialog->getTextArea()), SvColours::dialogBg), 1000) << "the bubble behind";

    // The bubble's border runs round the panel; "GOT IT" is the primary button.
    const auto border = box->getOutline().getBounds().toNearestInt();
    // A strip 4 wide and 40 high at the middle of the left edge has 160 pixels, of which more than
    // 10 must have the border's colour.
    EXPECT_GT (count ({border.getX(), border.getCentreY() - 20, 4, 40}, SvColours::dialogBorder), 10);
    // The button is 130 by 30, or 3900 pixels. Asking for just over 1000 leaves room for its
    // caption and corners.
    EXPECT_GT (count (inBox (dialog, dialog->getGotItButton().getBounds()), SvColours::buttonPrimaryBg), 1000);

    // Closed while its look and feel still exists.
    ASSERT_TRUE (closeWith (true));
}
