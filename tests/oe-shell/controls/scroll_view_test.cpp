// The scroll view: the content's size from its visible children, the horizontal position it
// reports, and through the real script host its settings, its script method with its argument
// check and the control that holds the children's controls in its content.

#include "../ui/ui_test_models.h"

#include <controls/builtin_controls.h>
#include <controls/js_scroll_view_control.h>
#include <controls/js_scroll_view_model.h>

#include <oe-shell/engine/row_script.h>

#include <engine/edition.h>
#include <engine/oe_parameter.h>
#include <engine/oe_pub.h>

#include <common/sv_message_pump.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using OndrelEngine::NodeContainer;

namespace
{
// The helpers hang on globalThis so that scripts run later can reach them. thrown turns an
// exception into text such as "string: message", cut at " for control" so that the control's own
// details do not enter the comparison. The closing 'ready' is the value that start() checks.
const std::string scrollHelpers =
    "globalThis.ui = OndrelEngine.UI;"
    "globalThis.positions = [];"
    "globalThis.thrown = f => { try { f(); return 'nothing'; }"
    "  catch (e) { return typeof e + ': ' + String(e).split(' for control')[0]; } };"
    "'ready'";

/** A scroll view 200 x 100 holding three 100 x 100 children at y 0, 150 and 300 (a content of
    100 x 400), the last one 500 wide when told. */
std::string scrollViewNode (const std::string& extra, bool wide = false)
{
    // extra is pasted straight after the height, so a text that is not empty must begin with a
    // comma, as in ", scrollbar_thickness: -3".
    return "{scroll_view: ~, id: sv, x: 0, y: 0, width: 200, height: 100" + extra +
           ", children: [{levelmeter: ~, id: c0, x: 0, y: 0, width: 100, height: 100},"
           " {levelmeter: ~, id: c1, x: 0, y: 150, width: 100, height: 100},"
           " {levelmeter: ~, id: c2, x: 0, y: 300, width: " +
           (wide ? std::string ("500") : std::string ("100")) + ", height: 100}]}";
}

class ScrollViewTest : public ::testing::Test
{
protected:
    // GoogleTest runs this once per suite. ScrollViewParameterTest inherits it, so one process can
    // run it for both fixtures.
    static void SetUpTestSuite() { OndrelControls::installInScriptHost(); }

    void SetUp() override { start(); }

    void TearDown() override
    {
        // The controls go first because they were made by models living in the container's
        // scripts. start() keeps the same order when it replaces a container.
        controls.clear();
        container.reset();
    }

    // Besides SetUp, a test may call this again to get a new script host, for instance after
    // changing the edition. Controls that show() returned earlier are destroyed by it.
    void start (std::unique_ptr<NodeContainer> made = std::make_unique<NodeContainer>())
    {
        controls.clear();
        container = std::move (made);
        ASSERT_EQ (run (scrollHelpers), "ready");
    }

    std::string run (const std::string& source) { return oeuitest::evaluateDelivering (*container, source); }

    // Returns "true" when the node was loaded, otherwise the type and text of what the script
    // threw, so a failed comparison shows the reason. The node becomes one list item under
    // children and must therefore fit on one line.
    std::string load (const std::string& node)
    {
        const auto yaml = "window:\n  children:\n    - " + node + "\n";
        return run ("try { String(ui.loadUIfromYAML(" + oeuitest::quoted (yaml) +
                    ")) } catch (e) { typeof e + ': ' + String(e).split(' for control')[0] }");
    }

    // Leaves the object in the script's global m as well, and the tests go on to use m in their
    // own scripts. The result is null when nothing of that id is an object or when its model is of
    // another type.
    JSScrollViewModel* modelWithId (const std::string& id)
    {
        if (run ("globalThis.m = ui.getControlById('" + id + "'); typeof m") != "object")
            return nullptr;

        // V8 handles may only be used where the isolate is entered, so the lookup runs on the
        // script thread and hands back a plain pointer.
        return oeuitest::onScriptThread (
            *container,
            [] (v8::Isolate* isolate)
            {
                auto context = isolate->GetCurrentContext();
                auto value = context->Global()
                                 ->Get (context, v8::String::NewFromUtf8Literal (isolate, "m"))
                                 .ToLocalChecked();
                return dynamic_cast<JSScrollViewModel*> (UiModelBase::fromJs (value));
            });
    }

    /** The scroll view "sv" of the node, with the controls of its children in place. */
    JSScrollViewControl* show (const std::string& node)
    {
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros need a function that
        // returns void. Callers check the returned pointer for null themselves.
        EXPECT_EQ (load (node), "true");
        auto* model = modelWithId ("sv");

        if (model == nullptr)
            return nullptr;

        auto* made = dynamic_cast<JSScrollViewControl*> (model->createControl());
        // The fixture owns the control and the caller only borrows it, until TearDown or the next
        // start().
        controls.emplace_back (made);

        if (made != nullptr)
            UiHierarchy::applyToChildren (*model, *made);

        return made;
    }

    std::unique_ptr<NodeContainer> container;
    std::vector<std::unique_ptr<JSScrollViewControl>> controls;
};

/** A processor side with one instrument parameter, "position" (0 to 1, 0 at first). */
class PositionOwner : public oeuitest::EngineUiContextOwner
{
public:
    PositionOwner()
    {
        // The order matters: the state creates the instrument, the row script adds the parameter
        // to it, and only the rebuild publishes that parameter. Before the rebuild, front() would
        // not find it.
        engine.loadInstrumentState ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}] }");
        engine_test::RowScript::addTo (
            *engine.getInstrument(),
            {engine_test::controlRow ("Position", OndrelEngine::ParameterType::Real, 0, 0, 1)});
        engine.rebuildPublishedParameters();
        entry.parameter = engine.getPublishedParameters().front().get();
        entry.processor = this;
        instruments.push_back (&engine);
    }

    ParameterEntry* getParameterEntry (int32_t id) override
    {
        // Ids and names other than the one parameter's give null, so a lookup for anything else
        // finds nothing.
        return id == entry.parameter->index ? &entry : nullptr;
    }
    ParameterEntry* findParameterEntry (const std::string& name) override
    {
        return name == entry.parameter->key ? &entry : nullptr;
    }

    ParameterEntry entry;
};

class ScrollViewParameterTest : public ScrollViewTest
{
protected:
    void SetUp() override { start (oeuitest::startEngineScripts (owner)); }

    // Does not call the base version, since these scripts must be stopped together with their
    // owner. It has to happen here: owner is a member of the derived class and is destroyed before
    // the base's container, which would otherwise outlive it.
    void TearDown() override
    {
        controls.clear();
        oeuitest::stopEngineScripts (container, owner);
    }

    PositionOwner owner;
};

// Switches the edition for the length of a scope. The destructor sets drum, whatever edition was
// set before, so the other tests find drum again.
struct PlayEdition
{
    PlayEdition() { OndrelEngine::setEdition (OndrelEngine::Edition::play); }
    ~PlayEdition() { OndrelEngine::setEdition (OndrelEngine::Edition::drum); }
};

// A wheel event at (10, 10) inside the component, with no modifier keys, no clicks and no drag.
juce::MouseEvent wheelEventOn (juce::Component& component)
{
    return {juce::Desktop::getInstance().getMainMouseSource(),
            {10.0f, 10.0f},
            {},
            juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY,
            &component,
            &component,
            juce::Time::getCurrentTime(),
            {10.0f, 10.0f},
            juce::Time::getCurrentTime(),
            0,
            false};
}
} // namespace

//==============================================================================
TEST (ResizingComponent, TakesTheRoomOfItsVisibleChildrenFromTheOrigin)
{
    ResizingComponent content;
    juce::Component a, b, outside, hidden;
    a.setBounds (0, 0, 100, 50);
    b.setBounds (20, 300, 100, 100);
    // Its right and bottom edges lie at -40, so it never adds to the size; it is there for the
    // last check, when it is the only visible child left.
    outside.setBounds (-50, -50, 10, 10);
    hidden.setBounds (0, 0, 900, 900);

    for (auto* child : {&a, &b, &outside})
        content.addAndMakeVisible (child);

    // addChildComponent leaves the child invisible, so its 900 x 900 is not counted. The size
    // comes from the furthest edges: b ends at 20 + 100 = 120 across and 300 + 100 = 400 down.
    content.addChildComponent (hidden);
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 120, 400));

    hidden.setVisible (true);
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 900, 900)) << "a child shown takes room";
    hidden.setVisible (false);
    // b now ends at 320 across and 310 down, so the content grows in width and shrinks in height
    // at once.
    b.setBounds (20, 300, 300, 10);
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 320, 310)) << "a child's new bounds count";

    content.removeChildComponent (&b);
    content.removeChildComponent (&a);
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 0, 0)) << "what lies left and above counts as 0";
}

TEST (ScrollViewPosition, IsTheViewsShareOfTheWidthBeyondIt)
{
    struct Case
    {
        int viewX, contentWidth, viewWidth;
        double expected;
    };

    // The position is viewX / (contentWidth - viewWidth): 150 / (500 - 200) = 0.5. Contents of 200
    // and 120 in a view of 200 leave 0 and -80 to divide by, and the answer is then 0.
    const Case cases[] = {
        {150, 500, 200, 0.5}, {300, 500, 200, 1.0}, {0, 500, 200, 0.0},
        {0, 200, 200, 0.0},   {0, 120, 200, 0.0},   {0, 0, 0, 0.0}, // no wider content: no division
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (JSScrollViewControl::scrollPositionFor (c.viewX, c.contentWidth, c.viewWidth), c.expected)
            << c.viewX << " " << c.contentWidth << " " << c.viewWidth;
}

TEST_F (ScrollViewTest, SettingsAccessorsAndTheScriptMethodsArgumentCheck)
{
    ASSERT_EQ (load ("{scroll_view: ~, id: sv, scrollbar: {thumb: FF0000}, hide_horizontal_scrollbar: true}"),
               "true");
    // This call also sets the script's m, on which most of the expressions below work.
    ASSERT_NE (modelWithId ("sv"), nullptr);

    // The cases share one model and run in order. Settings without a value join as empty text,
    // hence "true,,,FF0000". The text '12.5' is read back as the whole number 12, while 'zz' is
    // kept as written: a colour is not checked when it is set.
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"[m.scrollbarThickness, m.hideVerticalScrollbar, m.hideHorizontalScrollbar].join()", "8,false,true"},
        {"const s = m.scrollbar; [s === m.scrollbar, s.background, s.track, s.thumb].join()", "true,,,FF0000"},
        {"m.scrollbarThickness = '12.5'; m.scrollbar.track = 'zz'; [m.scrollbarThickness, m.scrollbar.track].join()",
         "12,zz"},
        {"thrown(() => m.scrollChildIntoView())",
         "string: JSScrollViewModel#scrollChildIntoView expects one arguments of type number."},
        {"thrown(() => m.scrollChildIntoView(1, 2))",
         "string: JSScrollViewModel#scrollChildIntoView expects one arguments of type number."},
        {"thrown(() => m.scrollChildIntoView('1'))",
         "string: JSScrollViewModel#scrollChildIntoView expects one arguments of type number."},
        {"thrown(() => m.scrollChildIntoView(5))", "nothing"},
        {"const o = ui.ScrollView({scrollbarThickness: 3, ignoreKeypressEvent: true, scrollbar: {background: 'red'}});"
         "[o.scrollbarThickness, o.scrollbar.background].join()",
         "3,red"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expression);
        EXPECT_EQ (run (c.expression), c.expected);
    }

    // A dotted key such as scrollbar.thumb reaches the same setting as the nested map used above.
    ASSERT_EQ (load ("{scroll_view: ~, id: flat, scrollbar.thumb: FF00FF00, ignore_keypress_event: true}"), "true");
    auto* flat = modelWithId ("flat");
    ASSERT_NE (flat, nullptr);
    EXPECT_EQ (flat->getSettings().thumb, "FF00FF00");
    EXPECT_TRUE (flat->getSettings().ignoreKeypressEvent);
}

TEST_F (ScrollViewTest, ChildrenGoIntoTheContentWhichScrollsThemIntoView)
{
    auto* view = show (scrollViewNode (""));
    ASSERT_NE (view, nullptr);
    ASSERT_EQ (view->getContent().getNumChildComponents(), 3);
    EXPECT_EQ (view->getViewedComponent(), &view->getContent());
    EXPECT_EQ (view->getContent().getBounds(), juce::Rectangle<int> (0, 0, 100, 400));

    struct Case
    {
        int index;
        juce::Point<int> from, expected;
    };

    // The wanted y is the child's top plus half its height less half the view's height, held
    // between 0 and 400 - 100 = 300. A child already in full view, or an index outside 0 to 2,
    // leaves the position as it was.
    const Case cases[] = {
        {2, {0, 0}, {0, 300}},   // centred as far as the content lets it
        {1, {0, 0}, {0, 150}},   // 150 + 50 - 50
        {0, {0, 0}, {0, 0}},     // wholly visible already
        {0, {0, 300}, {0, 0}},
        {3, {0, 120}, {0, 120}}, // no such child
        {-1, {0, 120}, {0, 120}},
    };

    for (const auto& c : cases)
    {
        // Each case sets its own starting position, so none depends on where the one before it
        // ended.
        view->setViewPosition (c.from);
        ASSERT_EQ (run ("m.scrollChildIntoView(" + std::to_string (c.index) + "); 'ok'"), "ok");
        EXPECT_EQ (view->getViewPosition(), c.expected) << "child " << c.index << " from " << c.from.y;
    }
}

TEST_F (ScrollViewTest, AContentThatFitsVerticallyIsNotScrolledAndTheSidewaysScrollIsKept)
{
    // The child ends at 400 across and 110 down. That leaves 200 to scroll sideways in a view 200
    // wide and nothing to scroll in a height of 500.
    auto* view = show ("{scroll_view: ~, id: sv, width: 200, height: 500, children: [{levelmeter: ~, x: 300, "
                       "y: 10, width: 100, height: 100}]}");
    ASSERT_NE (view, nullptr);
    view->setViewPosition (150, 0);
    ASSERT_EQ (run ("m.scrollChildIntoView(0); 'ok'"), "ok");
    EXPECT_EQ (view->getViewPosition(), juce::Point<int> (150, 0));
}

TEST_F (ScrollViewTest, ScrollbarsFollowTheSettingsAndHiddenOnesStillWheelScroll)
{
    auto* view = show (scrollViewNode (", scrollbar_thickness: -3, hide_vertical_scrollbar: true, "
                                       "scrollbar: {thumb: zz, track: FF0000}"));
    ASSERT_NE (view, nullptr);
    const auto defaultWidth = view->getLookAndFeel().getDefaultScrollbarWidth();
    // A thickness of -3 is not usable, so the look and feel's default takes its place. Further
    // down, 0 has the same effect.
    EXPECT_EQ (view->getScrollBarThickness(), defaultWidth);
    EXPECT_FALSE (view->isVerticalScrollBarShown());
    // JUCE reports here whether the bar is allowed, not whether it is on screen: the content is
    // 100 wide and fits the view.
    EXPECT_TRUE (view->isHorizontalScrollBarShown());

    // 'zz' is no colour, so this is the thumb colour the bar has without a setting. It is kept to
    // show below that the script's green really changed something.
    const auto thumb = view->getVerticalScrollBar().findColour (juce::ScrollBar::thumbColourId);
    EXPECT_EQ (view->getVerticalScrollBar().findColour (juce::ScrollBar::trackColourId), juce::Colour (0xffff0000));
    EXPECT_EQ (view->getHorizontalScrollBar().findColour (juce::ScrollBar::trackColourId), juce::Colour (0xffff0000));

    juce::MouseWheelDetails wheel{};
    // A negative deltaY scrolls down, which is the only way to move from y 0.
    wheel.deltaY = -1.0f;
    view->mouseWheelMove (wheelEventOn (*view), wheel);
    EXPECT_GT (view->getViewPositionY(), 0) << "the wheel scrolls without the bar";

    ASSERT_EQ (run ("m.scrollbarThickness = 12; m.scrollbar.thumb = 'FF00FF00'; m.hideVerticalScrollbar = false; 'ok'"),
               "ok");
    // The script's edits reach the control through the message loop. The pump also ends when its
    // time runs out, so the condition is checked again after it.
    svtest::pumpMessagesUntil ([view] { return view->getScrollBarThickness() == 12; });
    EXPECT_EQ (view->getScrollBarThickness(), 12);
    EXPECT_TRUE (view->isVerticalScrollBarShown());
    EXPECT_NE (thumb, juce::Colour (0xff00ff00));
    EXPECT_EQ (view->getVerticalScrollBar().findColour (juce::ScrollBar::thumbColourId), juce::Colour (0xff00ff00));

    ASSERT_EQ (run ("m.scrollbarThickness = 0; 'ok'"), "ok");
    svtest::pumpMessagesUntil ([view, defaultWidth] { return view->getScrollBarThickness() == defaultWidth; });
    EXPECT_EQ (view->getScrollBarThickness(), defaultWidth);
}

TEST_F (ScrollViewParameterTest, TheHorizontalPositionReachesTheScriptAndTheBinding)
{
    // The last child is 500 wide here, since content that fits sideways would hold the position at
    // 0.
    auto* view = show (scrollViewNode (", scroll_position&: instrument.position", true));
    ASSERT_NE (view, nullptr);
    ASSERT_EQ (run ("m.on('scrollPosition', p => positions.push(p)); 'ok'"), "ok");

    view->setViewPosition (150, 0);
    // Uses the view's real width, because a vertical scrollbar takes room from the 200. With a bar
    // 8 thick, 192 would remain and the result would be 150 / 308, about 0.487.
    const auto expected = 150.0 / (500 - view->getViewWidth());
    svtest::pumpMessagesUntil ([this] { return run ("positions.length") != "0"; });
    EXPECT_NEAR (std::stod (run ("positions[positions.length - 1]")), expected, 1.0e-12);

    // The same movement must also arrive at the bound parameter, which is compared with a wider
    // tolerance than the number the script received.
    auto* bound = modelWithId ("sv")->findBoundProperty ("scroll_position");
    ASSERT_NE (bound, nullptr);
    EXPECT_NEAR (bound->getDouble (-1.0), expected, 1.0e-6);
}

TEST_F (ScrollViewTest, KeysGoToTheParentsOnlyWhenTold)
{
    const juce::KeyPress down (juce::KeyPress::downKey);

    auto* handling = show (scrollViewNode (""));
    ASSERT_NE (handling, nullptr);
    EXPECT_TRUE (handling->keyPressed (down));
    // The scrollbar tells the view of its step later.
    svtest::pumpMessagesUntil ([handling] { return handling->getViewPositionY() > 0; });
    EXPECT_GT (handling->getViewPositionY(), 0);

    auto* passing = show (scrollViewNode (", ignore_keypress_event: true"));
    ASSERT_NE (passing, nullptr);
    // Returning false is how a JUCE component lets a key go on to its parents.
    EXPECT_FALSE (passing->keyPressed (down));
    EXPECT_EQ (passing->getViewPositionY(), 0);
}

TEST_F (ScrollViewTest, PlayEditionHasNoScriptScrollAndAlwaysHandlesKeys)
{
    // Declared before start(), because the container that SetUp made was built under the drum
    // edition. It goes out of scope at the end of the test body, so TearDown runs under drum
    // again.
    const PlayEdition edition;
    start();

    auto* view = show (scrollViewNode (", ignore_keypress_event: true"));
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (run ("typeof m.scrollChildIntoView"), "undefined");
    // The node asks for keys to be ignored, yet the view takes this one: the setting has no effect
    // in this edition.
    EXPECT_TRUE (view->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
}

TEST_F (ScrollViewParameterTest, BoundScrollbarSettingsFollowTheirSource)
{
    // The two sources are registered before the node that names them is loaded. A key ending in &
    // takes its value from such a source instead of a fixed one.
    ASSERT_EQ (run ("_registerBinding('look', 'thickness', 14); _registerBinding('look', 'thumb', 'FF0000FF'); 'ok'"),
               "ok");
    auto* view = show (scrollViewNode (", scrollbar_thickness&: look.thickness, scrollbar.thumb&: look.thumb"));
    ASSERT_NE (view, nullptr);
    svtest::pumpMessagesUntil ([view] { return view->getScrollBarThickness() == 14; });
    EXPECT_EQ (view->getScrollBarThickness(), 14);
    EXPECT_EQ (view->getVerticalScrollBar().findColour (juce::ScrollBar::thumbColourId), juce::Colour (0xff0000ff));

    // An update of the source passes through the same rule as a fixed setting, so -1 brings back
    // the default thickness.
    ASSERT_EQ (run ("_updateBinding('look', 'thickness', -1); 'ok'"), "ok");
    const auto defaultWidth = view->getLookAndFeel().getDefaultScrollbarWidth();
    svtest::pumpMessagesUntil ([view, defaultWidth] { return view->getScrollBarThickness() == defaultWidth; });
    EXPECT_EQ (view->getScrollBarThickness(), defaultWidth);
}
