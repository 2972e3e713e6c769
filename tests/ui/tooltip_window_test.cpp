// The tooltip window's timing as a state machine: each step changes the fake mouse, clock or
// foreground state and runs one tick, then checks which tip (if any) is visible. The file-backed
// window is checked for its lookups, its debug prefix and when it reads the file again.

#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <foundation/sv_bounded_xml_reader.h>
#include <foundation/z_crash_submitter.h>
#include <ui/z_tooltip_window.h>
#include <zel/zel_settings_keys.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace
{
// Stands in for the real mouse, clock and foreground state. The getters return the public fields,
// so nothing changes between ticks, not even the time, unless a test changes it.
class FakeTooltipEnvironment : public ZTooltipWindow::Environment
{
public:
    bool canHover() override { return hover; }
    juce::Component* getComponentUnderMouse() override { return underMouse; }
    juce::Point<float> getMouseScreenPosition() override { return position; }
    bool isAnyMouseButtonDown() override { return buttonDown; }
    int getMouseClickCounter() override { return clicks; }
    int getMouseWheelMoveCounter() override { return wheelMoves; }
    juce::uint32 getMillisecondCounter() override { return now; }
    bool isForegroundProcess() override { return foreground; }

    // The defaults describe a state in which tips may appear: the mouse can hover, no button is
    // down and the program is in front. A test then changes just the condition it is about.
    bool hover = true;
    juce::Component* underMouse = nullptr;
    juce::Point<float> position;
    bool buttonDown = false;
    // Counters rather than flags: raising one stands for a new event, and nothing has to be
    // cleared afterwards.
    int clicks = 0, wheelMoves = 0;
    juce::uint32 now = 100000;
    bool foreground = true;
};

struct TooltipTarget : public juce::Component, public juce::SettableTooltipClient
{
    explicit TooltipTarget (const juce::String& tip) { setTooltip (tip); }
};

/** The parent the tips are shown in, so that no desktop window is needed; it holds three
    components with tooltips "Alpha", "Beta" and none.
*/
struct TooltipHost
{
    TooltipHost()
    {
        parent.setBounds (0, 0, 800, 600);

        for (auto* c : {&alpha, &beta, &silent})
            parent.addAndMakeVisible (c);

        // Alpha is the top left quarter, Beta the top right and the silent one the lower half. The
        // points in the tests follow this: (395, 295) lies in Alpha, (405, 295) in Beta and (405,
        // 305) in the silent one. The fake names the component itself, so a step has to keep
        // component and point in agreement.
        alpha.setBounds (0, 0, 400, 300);
        beta.setBounds (400, 0, 400, 300);
        silent.setBounds (0, 300, 800, 300);
    }

    juce::Component parent;
    TooltipTarget alpha{"Alpha"}, beta{"Beta"}, silent{{}};
};

class ZTooltipTickTest : public ::testing::Test
{
protected:
    // One tick of the state machine: the change to make first and the tip that must be showing
    // after it.
    struct Step
    {
        const char* what;
        std::function<void (FakeTooltipEnvironment&)> change;
        const char* expectedTip; // "" when no tip is visible
    };

    // Steps build on each other, since window and environment keep their state from one to the
    // next and from one call of run to another. A test that needs a clean state calls startAgain
    // in between.
    void run (const std::vector<Step>& steps)
    {
        for (const auto& step : steps)
        {
            SCOPED_TRACE (step.what);
            step.change (*env);
            // Calls the tick directly, so the outcome depends on the fake clock and not on real
            // time.
            window->timerCallback();

            const juce::String expected (step.expectedTip);
            // An empty expected tip also demands a hidden window, so a window left visible without
            // text fails here.
            EXPECT_EQ (window->isVisible(), expected.isNotEmpty());
            EXPECT_EQ (window->getTipShowing(), expected);
        }
    }

    /** Advances the clock and puts the mouse over a component at a point. */
    std::function<void (FakeTooltipEnvironment&)> after (int ms, juce::Component* c, float x = 100.0f,
                                                         float y = 100.0f)
    {
        // Captures by value, because the returned function runs later, inside run, when the
        // arguments of this call are gone.
        return [=] (FakeTooltipEnvironment& e)
        {
            // The time is added to that of the step before. Steps of 600, 100 and 1 therefore end
            // 701 ms after the first.
            e.now += (juce::uint32)ms;
            e.underMouse = c;
            e.position = {x, y};
        };
    }

    /** A new window in the parent, with a new environment whose clock is well past zero. */
    void startAgain()
    {
        // The old window goes before the new one is made, so the parent does not hold two. It
        // takes its environment with it, which leaves env dangling until it is set again below.
        window.reset();
        auto fake = std::make_unique<FakeTooltipEnvironment>();
        // The pointer is taken before ownership moves to the window. It is valid as long as that
        // window lives.
        env = fake.get();
        window = std::make_unique<ZTooltipWindow> (&host.parent, std::move (fake));
    }

    ZTooltipTickTest() { startAgain(); }

    // Declared before the window, so the parent component is still there when the window is
    // destroyed.
    TooltipHost host;
    FakeTooltipEnvironment* env = nullptr;
    std::unique_ptr<ZTooltipWindow> window;
    TooltipTarget* alpha = &host.alpha;
    TooltipTarget* beta = &host.beta;
    TooltipTarget* silent = &host.silent;
};
} // namespace

//==============================================================================
TEST_F (ZTooltipTickTest, ATipAppearsOnlyAfterTheMouseRestedForMoreThan700Ms)
{
    // Pins the limit from both sides: at 600 + 100 = 700 ms nothing shows, and one more
    // millisecond brings the tip.
    run ({
        {"mouse arrives over Alpha", after (0, alpha), ""},
        {"600 ms later", after (600, alpha), ""},
        {"exactly 700 ms later", after (100, alpha), ""},
        {"701 ms later", after (1, alpha), "Alpha"},
        {"still resting", after (123, alpha), "Alpha"},
    });

    // Placed by the look and feel inside the parent, near the mouse.
    EXPECT_EQ (window->getParentComponent(), &host.parent);
    // The tip's bounds are relative to the parent, so they are compared with the parent's local
    // bounds.
    EXPECT_TRUE (host.parent.getLocalBounds().contains (window->getBounds()));
}

TEST_F (ZTooltipTickTest, WhileATipShowsOrJustWentANewTipShowsAtOnce)
{
    // Once a tip is up, Beta's follows on the next tick without a wait. After hiding, a return
    // within 300 ms still shows at once, but after 600 ms the full wait applies again, so the
    // grace period ends somewhere between the two.
    run ({
        {"rest on Alpha", after (0, alpha), ""},
        {"tip appears", after (701, alpha), "Alpha"},
        {"slide onto Beta", after (123, beta, 405.0f), "Beta"},
        {"onto a component without tip: hidden", after (123, silent, 405.0f, 305.0f), ""},
        {"back on Alpha 300 ms after hiding", after (300, alpha, 395.0f, 295.0f), "Alpha"},
        {"off every component: hidden", after (123, nullptr, 395.0f, 295.0f), ""},
        {"onto Beta 600 ms after hiding: waits again", after (600, beta, 405.0f, 295.0f), ""},
        {"Beta after 700 ms of rest", after (700, beta, 405.0f, 295.0f), ""},
        {"Beta after 701 ms of rest", after (1, beta, 405.0f, 295.0f), "Beta"},
    });
}

TEST_F (ZTooltipTickTest, AMoveOfMoreThan12PixelsStartsTheWaitAgain)
{
    // The move of 12 pixels leaves the wait running, so the tip shows at 600 + 101 = 701 ms after
    // the arrival.
    run ({
        {"rest on Alpha", after (0, alpha, 100.0f, 100.0f), ""},
        {"move 12 px after 600 ms", after (600, alpha, 112.0f, 100.0f), ""},
        {"shows 701 ms after arriving", after (101, alpha, 112.0f, 100.0f), "Alpha"},
    });

    // The run above ended with a visible tip, after which a new tip would show without a wait, so
    // the second half needs a new window.
    startAgain();

    // With 13 pixels the wait restarts at 600 ms. The tip is still missing at 701 and shows at
    // 1301, which is 701 after the move.
    run ({
        {"rest on Alpha", after (0, alpha, 100.0f, 100.0f), ""},
        {"move 13 px after 600 ms", after (600, alpha, 100.0f, 113.0f), ""},
        {"701 ms after arriving: still waiting", after (101, alpha, 100.0f, 113.0f), ""},
        {"701 ms after the move", after (600, alpha, 100.0f, 113.0f), "Alpha"},
    });
}

TEST_F (ZTooltipTickTest, AClickOrAWheelMoveHidesTheTipUntilTheMouseRestsAgain)
{
    using Change = std::function<void (FakeTooltipEnvironment&)>;
    const struct
    {
        const char* label;
        Change press;
    } cases[] = {
        {"click", [] (FakeTooltipEnvironment& e) { ++e.clicks; }},
        {"wheel", [] (FakeTooltipEnvironment& e) { ++e.wheelMoves; }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Each case starts from a window that has shown nothing, or the tip left by the case
        // before would spoil the first step.
        startAgain();
        const auto press = c.press;
        const auto pressAfter = [this, press] (int ms)
        {
            return [this, press, ms] (FakeTooltipEnvironment& e)
            {
                // The usual step comes first, so the mouse stays at the same point over Alpha and
                // the press is the sole difference from plain resting.
                after (ms, alpha) (e);
                press (e);
            };
        };

        // The second press comes 700 ms after the first. 700 ms later the tip is still missing
        // although 1400 ms have passed since the first press, which shows that the wait counts
        // from the latest one.
        run ({
            {"rest on Alpha", after (0, alpha), ""},
            {"tip appears", after (701, alpha), "Alpha"},
            {"pressed: hidden", pressAfter (123), ""},
            {"600 ms after the press", after (600, alpha), ""},
            {"pressed again", pressAfter (100), ""},
            {"700 ms after that", after (700, alpha), ""},
            {"701 ms after that", after (1, alpha), "Alpha"},
        });
    }
}

TEST_F (ZTooltipTickTest, AHeldMouseButtonOrAnotherProgramInFrontHidesAndHoldsBackTips)
{
    using Change = std::function<void (FakeTooltipEnvironment&)>;
    const struct
    {
        const char* label;
        Change block, release;
    } cases[] = {
        {"mouse button down", [] (FakeTooltipEnvironment& e) { e.buttonDown = true; },
         [] (FakeTooltipEnvironment& e) { e.buttonDown = false; }},
        {"other program in front", [] (FakeTooltipEnvironment& e) { e.foreground = false; },
         [] (FakeTooltipEnvironment& e) { e.foreground = true; }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        startAgain();
        const auto block = c.block, release = c.release;

        // The 5000 ms spent blocked do not count as rest: the tick of the release still shows
        // nothing, and the tip needs another 701 ms. The lambdas may capture by reference because
        // run finishes within this statement.
        run ({
            {"rest on Alpha", after (0, alpha), ""},
            {"tip appears", after (701, alpha), "Alpha"},
            {"blocked: hidden",
             [&] (FakeTooltipEnvironment& e)
             {
                 after (123, alpha) (e);
                 block (e);
             },
             ""},
            {"a long rest while blocked", after (5000, alpha), ""},
            {"released",
             [&] (FakeTooltipEnvironment& e)
             {
                 after (123, alpha) (e);
                 release (e);
             },
             ""},
            {"rested after the release", after (701, alpha), "Alpha"},
        });
    }
}

TEST_F (ZTooltipTickTest, WithDisableTooltipsOnNoTipEverBecomesVisible)
{
    // The option has to be set for the whole test, since it is in force both for the ticks and for
    // the direct call at the end.
    const svtest::ScopedAppOption disabled (SettingsKeys::disable_tooltips, true);

    run ({
        {"rest on Alpha", after (0, alpha), ""},
        {"long rest", after (2000, alpha), ""},
        {"slide onto Beta", after (123, beta, 405.0f), ""},
        {"long rest on Beta", after (2000, beta, 405.0f), ""},
    });

    // The option also holds back a tip that is asked for directly, without the timer.
    window->displayTip ({10, 10}, "Shown by hand");
    EXPECT_FALSE (window->isVisible());
}

TEST_F (ZTooltipTickTest, TheTimerRunsOnlyWhenTheMouseCanHover)
{
    EXPECT_TRUE (window->isTimerRunning());
    // The same 123 ms appear as a step in the other tests, where they stand for the time of one
    // ordinary tick.
    EXPECT_EQ (window->getTimerInterval(), 123);

    auto touch = std::make_unique<FakeTooltipEnvironment>();
    // Has to be set before the window is built, as the timer's state is checked right after
    // construction.
    touch->hover = false;
    ZTooltipWindow touchWindow (nullptr, std::move (touch));
    EXPECT_FALSE (touchWindow.isTimerRunning());
    EXPECT_EQ (touchWindow.getName(), "tooltip");
}

TEST (ZTooltipWindowDesktop, WithoutAParentTheTipIsATransparentDesktopWindowThatIgnoresTheMouse)
{
    ZTooltipWindow window (nullptr, std::make_unique<FakeTooltipEnvironment>());
    // Before the first tip the window counts as opaque. Showing one on the desktop makes it
    // transparent, which the check after displayTip confirms.
    EXPECT_TRUE (window.isOpaque());
    EXPECT_TRUE (window.isAlwaysOnTop());

    window.displayTip ({200, 200}, "On the desktop");
    // Stops the test on failure, because getPeer below returns null for a window that is not on
    // the desktop.
    ASSERT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isVisible());
    EXPECT_FALSE (window.isOpaque());

    const auto flags = window.getPeer()->getStyleFlags();

    for (const auto flag :
         {juce::ComponentPeer::windowIgnoresMouseClicks, juce::ComponentPeer::windowIgnoresKeyPresses,
          juce::ComponentPeer::windowIsTemporary, juce::ComponentPeer::windowHasDropShadow})
        EXPECT_NE (flags & flag, 0) << flag;

    // Hiding also takes the window off the desktop and clears the text, so nothing is left of the
    // tip.
    window.hideTip();
    EXPECT_FALSE (window.isOnDesktop());
    EXPECT_FALSE (window.isVisible());
    EXPECT_EQ (window.getTipShowing(), "");
}

//==============================================================================
namespace
{
class ZTooltipXmlTest : public ::testing::Test
{
protected:
    ZTooltipXmlTest()
    {
        // The tree covers the ways to find an id: panel, knob, quiet and muted have one
        // themselves, insidePanel and insideKnob inherit their parent's, and loose has none above
        // it because the root has no id either.
        root.setBounds (0, 0, 600, 400);
        root.addAndMakeVisible (panel);
        panel.setComponentID ("panel");
        panel.addAndMakeVisible (insidePanel);
        root.addAndMakeVisible (knob);
        knob.setComponentID ("knob");
        knob.addAndMakeVisible (insideKnob);
        root.addAndMakeVisible (quiet);
        quiet.setComponentID ("quiet");
        root.addAndMakeVisible (muted);
        muted.setComponentID ("muted");
        root.addAndMakeVisible (loose);
    }

    /** Writes the file with a modification time of its own, so every write counts as a change. */
    void writeTips (const juce::String& xml, juce::int64 modifiedMs)
    {
        ASSERT_TRUE (file.replaceWithText (xml));
        ASSERT_TRUE (file.setLastModificationTime (juce::Time (modifiedMs)));
    }

    // Builds the smallest file that covers the special entries: an id that appears twice and an
    // element with a different tag name and no text. The text is pasted in unescaped, so it must
    // not contain XML special characters.
    static juce::String tipsXml (bool debug, const juce::String& panelText)
    {
        return juce::String ("<tooltips debug=\"") + (debug ? "1" : "0") + "\">" +
               "<tip componentid=\"panel\" text=\"first panel text\"/>" +
               "<tip componentid=\"panel\" text=\"" + panelText + "\"/>" // the later one counts
               + "<any componentid=\"muted\"/>"                          // no text: an empty tip
               + "</tooltips>";
    }

    // Sets env to the environment of the newest window, which owns it. After a call whose result
    // is dropped, env points to a destroyed object and must not be used.
    std::unique_ptr<ZTooltipWindowUsingXml> makeWindow()
    {
        auto fake = std::make_unique<FakeTooltipEnvironment>();
        env = fake.get();
        return std::make_unique<ZTooltipWindowUsingXml> (file, nullptr, std::move (fake));
    }

    svtest::TempFolder folder;
    // Built from the folder, so it has to stay below it.
    const juce::File file = folder / "tooltips.xml";
    FakeTooltipEnvironment* env = nullptr;
    // The tests add whole seconds to this base. The fixed offsets make the modification times
    // differ by design and not by how fast the test runs.
    const juce::int64 baseTime = juce::Time (2024, 0, 10, 12, 0).toMilliseconds();

    juce::Component root, panel;
    TooltipTarget insidePanel{"inside panel own"}, knob{"knob own"}, insideKnob{"inside knob own"}, quiet{{}},
        muted{"muted own"}, loose{"loose own"};
};
} // namespace

TEST_F (ZTooltipXmlTest, TipsComeFromTheNearestComponentIdWithOrWithoutTheDebugPrefix)
{
    // The knob rows show that a lookup stops at the nearest id: insideKnob gets its own tooltip,
    // not the knob's, yet the debug prefix names the knob. For muted, an entry without text
    // replaces the component's own tooltip with nothing. Without an id above it, loose gets no
    // prefix even with debug on.
    const struct
    {
        const char* label;
        juce::Component* component;
        const char* plain;
        const char* debug;
    } cases[] = {
        {"id in the file", &panel, "Panel text", "[id = panel]Panel text"},
        {"no id, parent's id in the file", &insidePanel, "Panel text", "[id = panel]Panel text"},
        {"own id not in the file", &knob, "knob own", "[id = knob]knob own"},
        {"parent's id not in the file: own tooltip", &insideKnob, "inside knob own",
         "[id = knob]inside knob own"},
        {"id not in the file, no tooltip", &quiet, "", "[id = quiet]"},
        {"id in the file without text", &muted, "", "[id = muted]"},
        {"no id anywhere above", &loose, "loose own", "loose own"},
        {"no component", nullptr, "", ""},
    };

    for (const bool debug : {false, true})
    {
        writeTips (tipsXml (debug, "Panel text"), baseTime + (debug ? 1000 : 0));
        // Made after the file was written, since the window takes the tips and the debug flag from
        // the file when it is built.
        const auto window = makeWindow();
        EXPECT_EQ (window->isDebugOn(), debug);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.label) + (debug ? " (debug)" : ""));
            EXPECT_EQ (window->getTipFor (c.component), debug ? c.debug : c.plain);
        }

        // A blocked lookup returns an empty string even with debug on, without the id prefix. The
        // first condition is undone before the second is set, so each is checked alone.
        env->foreground = false;
        EXPECT_EQ (window->getTipFor (&panel), "") << "another program in front";
        env->foreground = true;
        env->buttonDown = true;
        EXPECT_EQ (window->getTipFor (&insidePanel), "") << "mouse button down";
    }
}

TEST_F (ZTooltipXmlTest, TheTickShowsTheFilesTextForTheComponentUnderTheMouse)
{
    writeTips (tipsXml (false, "Panel text"), baseTime);
    TooltipHost host;
    // Moves the component out of the fixture's panel, as a JUCE component has one parent. Its
    // nearest id now comes from Alpha, which is named panel below.
    host.alpha.addAndMakeVisible (insidePanel);
    host.alpha.setComponentID ("panel");

    auto fake = std::make_unique<FakeTooltipEnvironment>();
    // The reference is taken before the move and stays valid because the window keeps the object
    // alive.
    auto& e = *fake;
    ZTooltipWindowUsingXml window (file, &host.parent, std::move (fake));

    e.underMouse = &insidePanel;
    e.position = {50.0f, 50.0f};
    // The first tick notes the component and starts the wait, and the second, 701 ms later, shows
    // the tip. Both the component and Alpha have tooltips of their own, so the expected text can
    // come only from the file.
    window.timerCallback();
    e.now += 701;
    window.timerCallback();
    EXPECT_EQ (window.getTipShowing(), "Panel text");
}

TEST_F (ZTooltipXmlTest, WithDebugOnTheFileIsReadAgainWhenItsModificationTimeChanges)
{
    writeTips (tipsXml (true, "Panel text"), baseTime);
    const auto window = makeWindow();
    EXPECT_EQ (window->getTipFor (&panel), "[id = panel]Panel text");

    // New content under the old time is not noticed, which shows that the modification time
    // decides and not the text.
    writeTips (tipsXml (true, "Edited text"), baseTime);
    EXPECT_EQ (window->getTipFor (&panel), "[id = panel]Panel text") << "same modification time: not read";

    writeTips (tipsXml (true, "Edited text"), baseTime + 2000);
    EXPECT_EQ (window->getTipFor (&panel), "[id = panel]Edited text");

    // Debug is still on when this change is noticed, so the file is read once more. That read
    // turns debug off, and the prefix goes with it.
    writeTips (tipsXml (false, "Plain again"), baseTime + 4000);
    EXPECT_EQ (window->getTipFor (&panel), "Plain again") << "debug switched off by the file";

    writeTips (tipsXml (false, "Not seen"), baseTime + 6000);
    EXPECT_EQ (window->getTipFor (&panel), "Plain again") << "debug off: read at the next start";
    // A new window reads the file when it is built, so it sees the text that the running one
    // ignores.
    EXPECT_EQ (makeWindow()->getTipFor (&panel), "Not seen");
}

TEST_F (ZTooltipXmlTest, AMissingFileGivesOwnTooltipsAndADeletedOneDropsTheFilesTips)
{
    {
        // No file has been written yet, so the window falls back to the component's own tooltip
        // and leaves debug off.
        const auto window = makeWindow();
        EXPECT_EQ (window->getTipFor (&insidePanel), "inside panel own");
        EXPECT_FALSE (window->isDebugOn());
    }

    writeTips (tipsXml (true, "Panel text"), baseTime);
    const auto window = makeWindow();
    EXPECT_EQ (window->getTipFor (&insidePanel), "[id = panel]Panel text");

    ASSERT_TRUE (file.deleteFile());
    // The tips from the file are gone, but debug keeps its last value, so the prefix stays in
    // front of the component's own text.
    EXPECT_EQ (window->getTipFor (&insidePanel), "[id = panel]inside panel own");
}

TEST_F (ZTooltipXmlTest, AFileThatDoesNotParseIsLoggedOncePerChange)
{
    svtest::RecordingNotify notify; // errors are also shown to the user: keep them off the screen
    svtest::TempFolder logFolder;
    auto analytics = std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");

    // Neither the tip nor the root element is closed, so the parser fails.
    const juce::String broken ("<tooltips debug=\"1\"><tip componentid=\"panel\" text=\"x\">");
    juce::String parseError;
    // Takes the error text from the reader instead of writing it out, so the expected log line
    // follows the parser's wording.
    EXPECT_EQ (readBoundedXml (broken, {}, &parseError), nullptr);
    const auto expectedMessage = "message=cannot load xml tooltips file: " + parseError;

    writeTips (tipsXml (true, "Panel text"), baseTime);
    const auto window = makeWindow();

    writeTips (broken, baseTime + 2000);
    // Three lookups on one broken file give one log line. Because debug stays on, the window still
    // notices the next change.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (window->getTipFor (&panel), "[id = panel]") << "the file's tips are gone, debug stays";

    // The extra space changes the content but not the parse error, and the new modification time
    // makes it a second change to report.
    writeTips (broken + " ", baseTime + 4000);
    for (int i = 0; i < 3; ++i)
        window->getTipFor (&panel);

    // A valid file brings the tips back in the same window, without a restart.
    writeTips (tipsXml (true, "Mended"), baseTime + 6000);
    EXPECT_EQ (window->getTipFor (&panel), "[id = panel]Mended");

    // At construction too, and a missing file is never reported.
    writeTips (broken, baseTime + 8000);
    // Building the window is enough to read and report the broken file. The older window is not
    // asked again after this write, so it adds no line of its own.
    makeWindow();
    ASSERT_TRUE (file.deleteFile());
    makeWindow()->getTipFor (&panel);

    // Has to come before the log is read, or records still in the queue would be missing from the
    // count.
    analytics.reset(); // writes every queued record
    svtest::deliverPendingMessages();

    juce::StringArray errors;

    for (const auto& line : svtest::readLines (logFolder / "app.log"))
        if (line.contains ("cannot load xml tooltips file"))
            errors.add (line);

    // One line each for the first broken file, the changed broken file and the window built on a
    // broken file. The deleted file adds none.
    ASSERT_EQ (errors.size(), 3) << errors.joinIntoString ("\n");

    for (const auto& line : errors)
    {
        EXPECT_TRUE (line.contains ("criticality=ERROR")) << line;
        EXPECT_TRUE (line.endsWith (expectedMessage)) << line;
    }
}

TEST (ZTooltipShippedFile, TheInstalledTooltipsFileParsesAndHasTextsForItsIds)
{
    const auto xml = juce::parseXML (svtest::getRepositoryAssetsFolder().getChildFile ("help/tooltips.xml"));
    // Stops the test here on a parse failure, since the lines below use the pointer.
    ASSERT_NE (xml, nullptr);
    // The installed file must have debug off, because otherwise users would see the id prefix in
    // front of the tips.
    EXPECT_FALSE (xml->getBoolAttribute ("debug"));
    EXPECT_GT (xml->getNumChildElements(), 0);

    // Checks each child element whatever its tag name. The trace names the id, so a failure points
    // to the entry in question.
    for (auto* tip : xml->getChildIterator())
    {
        SCOPED_TRACE (tip->getStringAttribute ("componentid"));
        EXPECT_TRUE (tip->getStringAttribute ("componentid").isNotEmpty());
        EXPECT_TRUE (tip->getStringAttribute ("text").isNotEmpty());
        EXPECT_FALSE (tip->getStringAttribute ("text").contains ("["))
            << "the look and feel cuts a tip at its first [";
    }
}
