// The click mixin: its settings from descriptions, options, accessors and bindings, the cursor and
// modifier tables, the click mask, and the way from the toolkit's mouse events to the script.

#include "ui_test_models.h"

#include <ui/clickable.h>
#include <ui/ui_assets.h>
#include <ui/ui_context.h>

#include <engine/edition.h>
#include <engine/oe_pub.h>

#include <common/sv_message_pump.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

using OndrelEngine::NodeContainer;
using OndrelEngine::testing::evaluate;
using OndrelEngine::testing::eventually;

namespace
{
//==============================================================================
/** A clickable model with a script class ("ClickBox", YAML "test_click_box"). */
class ClickTestModel : public oeuitest::TestModel, public Clickable<ClickTestModel>
{
public:
    using TestModel::TestModel;

    // Defined further down, because the control it makes is a class that itself needs this
    // complete model type.
    juce::Component* createControl() override;

    // Reads the base options before the click options from the same object and hands both the same
    // set of bound keys. The result is that of the click part alone.
    bool readFromJs (v8::Local<v8::Object> options, const BoundKeys& keys)
    {
        readBaseFromJs (options, keys);
        return Clickable::readFromJs (options, keys);
    }

    // The click keys are read once the base keys have been accepted: a false from the base part
    // ends the reading, and the click settings then keep what they had.
    bool readFromYaml (const YAML::Node& node, const BoundKeys& keys)
    {
        return readBaseFromYaml (node, keys) && Clickable::readFromYaml (node, keys);
    }

    // Runs during static initialisation, so the class is known to scripts under "ClickBox" and to
    // descriptions under "test_click_box" before a test starts. The callback lets the mixin add
    // its accessors to the class's template. Tests assert this flag before they use either name.
    static inline const bool added = oeuitest::ScriptModelClass<ClickTestModel>::add (
        "ClickBox", "test_click_box",
        [] (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
        { Clickable::initTemplate (isolate, type); });
};

using ClickListener = Clickable<ClickTestModel>::Listener;
using ClickHandler = Clickable<ClickTestModel>::Handler;

/** A control as the clickable controls are: the handler listens to its own area, the listener
    applies the settings and the hit test consults the mask. It notes what it was told. */
class ClickTestControl : public juce::Component,
                         public UiModelBase::Listener,
                         public ClickListener,
                         public ClickHandler
{
public:
    // The order matters: the component pointers and the handler's model are set first, then the
    // settings are applied, and the model learns of the control at the end. The vectors are built
    // before this body runs, so the overrides below can already record here. A finished control
    // therefore starts with an entry such as "normal" in cursorsSeen.
    explicit ClickTestControl (ClickTestModel& modelToShow) : shown (modelToShow)
    {
        // Both listener bases have a member named component, so each is set through its qualified
        // name.
        UiModelBase::Listener::component = this;
        ClickListener::component = this;
        clickable = &shown;
        setSize (100, 100);
        // The cast picks the handler base, since the control is a mouse listener through
        // juce::Component as well. The false keeps events of nested children away from the
        // handler.
        addMouseListener (static_cast<ClickHandler*> (this), false);
        shown.applyClickSettings (*this);
        shown.setClickListener (this);
        shown.setControl (this);
        shown.setListener (this);
    }

    // Takes the control out of the model, so that changes still waiting in the message queue find
    // no listener instead of a destroyed one. The model is used here and has to outlive the
    // control.
    ~ClickTestControl() override
    {
        shown.setClickListener (nullptr);
        shown.setControl (nullptr);
        shown.setListener (nullptr);
    }

    // The toolkit asks this before it delivers a mouse event, so a false here lets a press pass
    // through the control.
    bool hitTest (int x, int y) override { return hitTestWithMask (x, y); }

    // Records the two flags as digits, intercepts first: "01" means that the control refuses
    // clicks but lets its children take them. Forwarding to the base keeps the real effect, which
    // the hit tests depend on.
    void clickFlagsChanged (bool intercepts, bool allowChildren) override
    {
        flagsSeen.push_back (std::string (intercepts ? "1" : "0") + (allowChildren ? "1" : "0"));
        ClickListener::clickFlagsChanged (intercepts, allowChildren);
    }

    void mouseCursorChanged (std::string name) override
    {
        cursorsSeen.push_back (name);
        ClickListener::mouseCursorChanged (name);
    }

    // Notes the name even when no picture comes of it, so a test can wait for the entry and then
    // look at maskImage.
    void clickMaskChanged (UiAssets* assets, const std::string& mask) override
    {
        masksSeen.push_back (mask);
        ClickListener::clickMaskChanged (assets, mask);
    }

    /** A press of its own that also fills the handler's slot, as some controls have: the
        toolkit calls it as the component's and again as the registered listener's. */
    void mouseDown (const juce::MouseEvent& event) override { ClickHandler::mouseDown (event); }

    // A reference to a model the control doesn't own.
    ClickTestModel& shown;
    std::vector<std::string> flagsSeen, cursorsSeen, masksSeen;
};

juce::Component* ClickTestModel::createControl()
{
    return new ClickTestControl (*this); // owned by the caller
}

//==============================================================================
/** A white square with a black disc in its middle, in a folder of its own. */
struct ClickDiscAssets
{
    // The disc has radius 30 around (50, 50) and so spans 20 to 80 on both axes. For example (30,
    // 50) is 20 from the centre and black, while (50, 10) is 40 from it and white.
    ClickDiscAssets()
    {
        folder.getChildFile ("disc.svg")
            .replaceWithText (
                "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100' viewBox='0 0 100 100'>"
                "<rect x='0' y='0' width='100' height='100' fill='#ffffff'/>"
                "<circle cx='50' cy='50' r='30' fill='#000000'/></svg>");
        // An existing file that holds no picture, as opposed to a name with no file behind it.
        folder.getChildFile ("broken.svg").replaceWithText ("not a picture");
    }

    // Empties and removes the folder before the members go. TemporaryFile's own destructor could
    // not delete a directory that still has files in it.
    ~ClickDiscAssets() { folder.deleteRecursively(); }

    // The three members depend on their order: the folder's initialiser asks this one for a path,
    // and the assets are built from the folder.
    juce::TemporaryFile temporary;
    juce::File folder = [this]
    {
        auto made = temporary.getFile();
        // TemporaryFile only chooses a path and creates nothing there, so the directory has to be
        // made before files can be written into it.
        made.createDirectory();
        return made;
    }();
    UiAssets assets{folder};
};

/** A processor side whose only service is the UI assets. */
class ClickAssetsOwner : public oeuitest::EngineUiContextOwner
{
public:
    // Keeps a reference, so the assets must live longer than this owner.
    explicit ClickAssetsOwner (UiAssets& assetsToUse) : assets (assetsToUse) {}

    ParameterEntry* getParameterEntry (int32_t) override { return nullptr; }
    ParameterEntry* findParameterEntry (const std::string&) override { return nullptr; }
    UiAssets* getUiAssets() override { return &assets; }

    UiAssets& assets;
};

/** A script environment whose UI context has the disc's assets; the script notes what its
    trigger functions ("clicks.<event>") and listeners hear in `heard`. */
class ClickScriptTest : public ::testing::Test
{
protected:
    // Every event is noted as its name and the JSON of its argument list. A call without arguments
    // reads "enter []", and one whose single argument is a list of names reads "down [["left"]]",
    // with the outer brackets for the arguments and the inner ones for the list. A failed
    // assertion here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE (ClickTestModel::added);
        container = oeuitest::startEngineScripts (owner);
        ASSERT_EQ (
            evaluate (*container,
                      "globalThis.heard = [];"
                      "globalThis.note = (what, args) => heard.push(what + ' ' + JSON.stringify(args));"
                      "for (const name of ['down', 'clicked', 'double', 'enter', 'exit'])"
                      "  _registerTriggerFunction(globalThis, 'clicks', name, (...a) => note(name, a));"
                      "'ready'"),
            "ready");
        ASSERT_NE (owner.context.load(), nullptr);
    }

    // The controls go first, because their destructors still call into the models, which belong to
    // the script environment stopped on the next line.
    void TearDown() override
    {
        controls.clear();
        oeuitest::stopEngineScripts (container, owner);
    }

    std::string run (const std::string& source) { return evaluate (*container, source); }

    /** Waits until what the script thread has queued so far has run, and what it posted to the
        message thread on the way has been delivered: both queues run in order, so a script
        posted now answers after the first, and a call posted after it runs after the second.
    */
    void settle()
    {
        run ("0");
        // Shared rather than a local captured by reference: if the pump gives up, the posted call
        // may run after this function has returned.
        auto handled = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([handled] { *handled = true; });
        EXPECT_TRUE (svtest::pumpMessagesUntil ([handled] { return *handled; }));
    }

    /** A box from a YAML node, stored as the global "box". */
    ClickTestModel* loadBox (const std::string& yaml)
    {
        return oeuitest::loadBox<ClickTestModel> (*container, "test_click_box", yaml);
    }

    /** The model behind the global "box". */
    ClickTestModel* box() { return oeuitest::box<ClickTestModel> (*container); }

    /** The model's control on the desktop, with listeners noting every event. */
    ClickTestControl* showBox (ClickTestModel& model)
    {
        // The cast holds because this model's createControl makes no other type. The vector takes
        // over the ownership that createControl leaves to its caller.
        controls.emplace_back (static_cast<ClickTestControl*> (model.createControl()));
        auto* control = controls.back().get();
        // Being on the desktop gives the control a window peer, which mouse() needs to deliver
        // events.
        control->addToDesktop (0);
        control->setVisible (true);
        run ("for (const name of ['mouseDown', 'mouseUp', 'click', 'doubleClick', 'mouseEnter', 'mouseExit'])"
             "  box.on(name, (...a) => note(name, a));");
        return control;
    }

    /** What the script heard, once it heard that many (sorted: for tasks of several threads,
        whose order between them is not fixed). */
    std::string heardAfter (int count, bool sorted = false)
    {
        // Waits for exactly this count. With fewer or more entries the condition stays false, and
        // the text returned gets a prefix that makes the caller's comparison fail and shows what
        // did arrive.
        const auto counted = eventually ([&] { return run ("heard.length") == std::to_string (count); });
        const auto text = run (sorted ? "heard.sort().join(' | ')" : "heard.join(' | ')");
        // Empties the list, so the next count starts at zero. An event that arrives after this
        // point is counted with the following step.
        run ("heard.length = 0");
        return counted ? text : "only: " + text;
    }

    /** One mouse event through the window, as the platform layer delivers it: the toolkit's
        current modifiers first, then the peer's event. Events are 20 ms apart. */
    void mouse (ClickTestControl& control, juce::Point<float> position, juce::ModifierKeys modifiers)
    {
        // There is no separate press or release call: the toolkit compares the button flags with
        // those of the event before. A left flag after none is a press, none after a left flag is
        // a release, and no button in either is a move.
        juce::ModifierKeys::currentModifiers = modifiers;
        time += 20;
        control.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position,
                                             modifiers, juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, time);
    }

    /** A press and release at the position with the keys held (the button is gone at the release). */
    void click (ClickTestControl& control, juce::Point<float> position, juce::ModifierKeys::Flags button,
                int keys = 0)
    {
        // The keys stay held in both events while the button is in the first one only. That is why
        // a click reports "ctrl" but not "left".
        mouse (control, position, juce::ModifierKeys (keys | button));
        mouse (control, position, juce::ModifierKeys (keys));
    }

    /** Moves the pointer off the control and lets time pass, so that the next press is no
        double click. */
    void leave (ClickTestControl& control)
    {
        // Lies outside the control at each size the tests use, so the toolkit sends an exit if the
        // pointer was on it.
        mouse (control, {-50.0f, -50.0f}, {});
        time += 2000;
        // The toolkit keeps the current modifiers in a static, which would otherwise carry held
        // keys over into later steps and tests.
        juce::ModifierKeys::currentModifiers = {};
    }

    // Declared in the order of dependence: the owner refers to the disc's assets, the container is
    // started with the owner, and the controls refer to models of the container. Destruction runs
    // the other way round.
    ClickDiscAssets disc;
    ClickAssetsOwner owner{disc.assets};
    std::unique_ptr<NodeContainer> container;
    std::vector<std::unique_ptr<ClickTestControl>> controls;
    /** One clock for all the tests: the toolkit compares a press with the presses before it. */
    static inline juce::int64 time = juce::Time::currentTimeMillis();
};

// Puts the play edition in force for a block. The end of the block sets the drum edition, whatever
// was set before it.
struct ClickPlayEditionScope
{
    ClickPlayEditionScope() { OndrelEngine::setEdition (OndrelEngine::Edition::play); }
    ~ClickPlayEditionScope() { OndrelEngine::setEdition (OndrelEngine::Edition::drum); }
};

// Loads the picture straight from its file, so the mask functions can be tested without the asset
// service or a script.
std::unique_ptr<juce::Drawable> clickDiscDrawable (const ClickDiscAssets& assets)
{
    return juce::Drawable::createFromSVGFile (assets.folder.getChildFile ("disc.svg"));
}
} // namespace

//==============================================================================
TEST (ClickModifiers, ButtonsThenKeysInTheirOrder)
{
    using MK = juce::ModifierKeys;

    struct Case
    {
        int flags;
        const char* expected;
    };

    // Mouse buttons come first and then keys, in a fixed order that does not depend on how the
    // flags were combined. Ctrl yields two names, since the toolkit uses one and the same flag for
    // ctrl and command on Windows and Linux.
    const Case cases[] = {
        {0, ""},
        {MK::leftButtonModifier, "left"},
        {MK::leftButtonModifier | MK::ctrlModifier, "left,ctrl,command"},
        {MK::ctrlModifier, "ctrl,command"},
        {MK::rightButtonModifier | MK::shiftModifier | MK::altModifier, "right,shift,alt"},
        {MK::altModifier | MK::middleButtonModifier | MK::leftButtonModifier | MK::rightButtonModifier |
             MK::shiftModifier,
         "left,middle,right,shift,alt"},
        {MK::allKeyboardModifiers | MK::allMouseButtonModifiers, "left,middle,right,shift,ctrl,command,alt"},
    };

    for (const auto& c : cases)
    {
        juce::StringArray names;

        for (const auto& name : modifierNames (MK (c.flags)))
            names.add (name);

        EXPECT_EQ (names.joinIntoString (","), c.expected) << c.flags;
    }
}

TEST (ClickCursors, NineteenExactNamesAndNoParentCursor)
{
    using C = juce::MouseCursor;

    struct Case
    {
        const char* name;
        C::StandardCursorType type;
    };

    const Case cases[] = {
        {"none", C::NoCursor},
        {"normal", C::NormalCursor},
        {"wait", C::WaitCursor},
        {"IBeam", C::IBeamCursor},
        {"cross hair", C::CrosshairCursor},
        {"copying", C::CopyingCursor},
        {"pointing hand", C::PointingHandCursor},
        {"dragging hand", C::DraggingHandCursor},
        {"left right resize", C::LeftRightResizeCursor},
        {"up down resize", C::UpDownResizeCursor},
        {"up down left right resize", C::UpDownLeftRightResizeCursor},
        {"top edge resize", C::TopEdgeResizeCursor},
        {"bottom edge resize", C::BottomEdgeResizeCursor},
        {"left edge resize", C::LeftEdgeResizeCursor},
        {"right edge resize", C::RightEdgeResizeCursor},
        {"top left corner resize", C::TopLeftCornerResizeCursor},
        {"top right corner resize", C::TopRightCornerResizeCursor},
        {"bottom left corner resize", C::BottomLeftCornerResizeCursor},
        {"bottom right corner resize", C::BottomRightCornerResizeCursor},
    };

    // Together with the lookups below, this shows that the table has no names beyond those listed
    // here.
    EXPECT_EQ (clickCursorTypes().size(), std::size (cases));

    for (const auto& c : cases)
    {
        juce::MouseCursor cursor;
        ASSERT_TRUE (findClickCursor (c.name, cursor)) << c.name;
        EXPECT_EQ (cursor, juce::MouseCursor (c.type)) << c.name;
    }

    // Near misses in case, a trailing blank and a missing blank: names are compared exactly, with
    // no trimming.
    for (const auto* unknown : {"Normal", "ibeam", "normal ", "", "parent", "crosshair"})
    {
        // Starts with a cursor other than the default, so the test would notice if a failed lookup
        // reset it. After a failure the caller's cursor has to be unchanged.
        juce::MouseCursor cursor (C::WaitCursor);
        EXPECT_FALSE (findClickCursor (unknown, cursor)) << unknown;
        EXPECT_EQ (cursor, juce::MouseCursor (C::WaitCursor)) << unknown;
    }
}

TEST (ClickMask, BlackPartsAndUnpaintedBandsTakeClicksAtEitherAspect)
{
    const ClickDiscAssets assets;
    const auto drawable = clickDiscDrawable (assets);
    ASSERT_NE (drawable, nullptr);

    struct Case
    {
        int width, height, x, y;
        bool hit;
    };

    // Points are in the control's pixels. At 200 by 100 the square keeps its scale and covers x
    // from 50 to 150, so x = 10 lies in a band, and (55, 5) is the square's own (5, 5), which is
    // white. At 200 by 200 everything doubles: the disc has radius 60 around (100, 100), and (20,
    // 20) is white.
    const Case cases[] = {
        // 1:1, the square fills the control.
        {100, 100, 50, 50, true},
        {100, 100, 30, 50, true},
        {100, 100, 5, 5, false},
        {100, 100, 95, 95, false},
        {100, 100, 50, 10, false},
        // 2:1, the square fitted to the height and centred: black bands left and right.
        {200, 100, 100, 50, true},
        {200, 100, 10, 50, true},
        {200, 100, 190, 5, true},
        {200, 100, 55, 5, false},
        {200, 100, 145, 95, false},
        {200, 100, 100, 10, false},
        // Twice the size both ways: scaled up, still centred.
        {200, 200, 100, 100, true},
        {200, 200, 20, 20, false},
    };

    for (const auto& c : cases)
    {
        // A mask is drawn for one particular size, so each case needs its own. It is exactly as
        // wide as the control, and the point needs no scaling.
        const auto mask = drawClickMask (*drawable, c.width, c.height);
        ASSERT_EQ (mask.getWidth(), c.width);
        EXPECT_EQ (clickMaskHitTest (true, &mask, c.x, c.y), c.hit)
            << c.width << "x" << c.height << " at " << c.x << "," << c.y;
    }

    // The fit belongs to the drawing: the shared drawable keeps its own transform.
    EXPECT_TRUE (drawable->getTransform().isIdentity());

    // The first argument is what the toolkit's own hit test said. The mask can turn a hit into a
    // miss but never a miss into a hit, and a null mask leaves the answer as it was.
    const auto mask = drawClickMask (*drawable, 100, 100);
    EXPECT_FALSE (clickMaskHitTest (false, &mask, 50, 50)) << "a miss of the toolkit's test stands";
    EXPECT_FALSE (clickMaskHitTest (false, nullptr, 5, 5));
    EXPECT_TRUE (clickMaskHitTest (true, nullptr, 5, 5));
    // The mask is 100 wide, so x = 150 has no pixel to ask, and the toolkit's hit stands.
    EXPECT_TRUE (clickMaskHitTest (true, &mask, 150, 50)) << "right of the mask";
    EXPECT_TRUE (clickMaskHitTest (true, &mask, 5, -1)) << "above the mask";

    // A control without size has a mask without pixels, outside which every point lies.
    const auto empty = drawClickMask (*drawable, 0, 40);
    EXPECT_FALSE (empty.isValid());
    EXPECT_TRUE (clickMaskHitTest (true, &empty, 5, 5));
}

//==============================================================================
TEST_F (ClickScriptTest, OptionsConvertWhatTheyAreGiven)
{
    // The expected text is split at the bar. What stands before it is compared with what the
    // script reads, what follows it with the model's getters, because those three settings have no
    // accessors.
    struct Case
    {
        const char* options;
        const char* expected; // the six accessors, then "|" mouseDownAction, intercepts, allow children
    };

    // Flags follow JavaScript truthiness: 'false' and '0' are non-empty strings and count as true,
    // while NaN, null and '' count as false. Text settings take the string form, so null becomes
    // "null" and 42 becomes "42", and text ends at a zero character. Inherited properties are
    // ignored. A value that cannot be converted, or a getter that throws, leaves the default in
    // place, and the box is still made.
    const Case cases[] = {
        {"{}", ",,,,normal,|,1,1"},
        {"{mouseDownAction: 'a.b', modifiedClickAction: 'c.d', doubleClickAction: 'e.f', mouseEnterAction: "
         "'g.h',"
         " mouseExitAction: 'i.j', mouseCursorType: 'wait', clickMask: 'disc.svg'}",
         "c.d,e.f,g.h,i.j,wait,disc.svg|a.b,1,1"},
        {"{interceptsMouseClicks: 0, allowClicksOnChildren: ''}", ",,,,normal,|,0,0"},
        {"{interceptsMouseClicks: null, allowClicksOnChildren: undefined}", ",,,,normal,|,0,0"},
        {"{interceptsMouseClicks: 'false', allowClicksOnChildren: '0'}", ",,,,normal,|,1,1"},
        {"{interceptsMouseClicks: NaN, allowClicksOnChildren: {}}", ",,,,normal,|,0,1"},
        {"{modifiedClickAction: null, doubleClickAction: undefined, mouseEnterAction: 42}",
         "null,undefined,42,,normal,|,1,1"},
        {"{mouseExitAction: function f() {}}", ",,,function f() {},normal,|,1,1"},
        {"{mouseCursorType: 'Normal', clickMask: 'a\\0b'}", ",,,,Normal,a|,1,1"},
        {"Object.create({clickMask: 'disc.svg', mouseDownAction: 'a.b', interceptsMouseClicks: false})",
         ",,,,normal,|,1,1"},
        {"{mouseDownAction: Symbol('no'), clickMask: {toString() { throw 'no'; }}}", ",,,,normal,|,1,1"},
        {"Object.defineProperty({}, 'clickMask', {get() { throw 'no'; }, enumerable: true})",
         ",,,,normal,|,1,1"},
        {"new Proxy({}, {has() { throw 'no'; }, getOwnPropertyDescriptor() { throw 'no'; }})",
         ",,,,normal,|,1,1"},
        // The script names with "&" bind nothing; only the description names do.
        {"{'clickMask&': 'clicks.mask'}", ",,,,normal,|,1,1"},
    };

    for (const auto& c : cases)
    {
        // Storing the box in a global also lets box() find its model for the second half of the
        // check.
        ASSERT_EQ (
            run ("globalThis.box = OndrelEngine.UI.ClickBox(" + std::string (c.options) +
                 "); ['modifiedClickAction', 'doubleClickAction', 'mouseEnterAction', 'mouseExitAction',"
                 " 'mouseCursorType', 'clickMask'].map(n => box[n]).join()"),
            std::string (c.expected).substr (0, std::string (c.expected).find ('|')))
            << c.options;

        auto* model = box();
        ASSERT_NE (model, nullptr) << c.options;
        // The part cut from the expected text still has its bar, hence the bar put in front here.
        EXPECT_EQ ("|" + model->getMouseDownAction() + "," + (model->getInterceptsMouseClicks() ? "1" : "0") +
                       "," + (model->getAllowClicksOnChildren() ? "1" : "0"),
                   std::string (c.expected).substr (std::string (c.expected).find ('|')))
            << c.options;
    }
}

TEST_F (ClickScriptTest, SixAccessorsWhichConvertAndOnlyTheMaskTellsTheControl)
{
    auto* model = loadBox ("{test_click_box: ~}");
    ASSERT_NE (model, nullptr);
    auto* control = showBox (*model);
    // Drops the entry made during construction, so the count below covers the script's assignments
    // alone.
    control->masksSeen.clear();

    // The last three names are not properties of the object. They read as undefined, which join
    // turns into nothing, and two slashes remain.
    EXPECT_EQ (run ("const own = Object.keys(box);"
                    "['modifiedClickAction', 'doubleClickAction', 'mouseEnterAction', 'mouseExitAction',"
                    " 'mouseCursorType', 'clickMask'].every(n => own.includes(n)) + ' ' +"
                    "[box.mouseDownAction, box.interceptsMouseClicks, box.allowClicksOnChildren].join('/')"),
               "true //");

    // Assigning to a name without an accessor just adds an ordinary property to the script object,
    // and the model does not hear of it. The accessors convert to text, so 7 reads back as the
    // string "7". A symbol has no conversion: the assignment throws a TypeError and the setting
    // keeps its empty text.
    EXPECT_EQ (run ("box.mouseDownAction = 'clicks.down'; box.interceptsMouseClicks = false;"
                    "box.modifiedClickAction = 7; box.mouseCursorType = 'wait';"
                    "let refused; try { box.doubleClickAction = Symbol('no'); } catch (e) { refused = e "
                    "instanceof TypeError; }"
                    "box.mouseExitAction = 'x\\0y';"
                    "[box.modifiedClickAction, typeof box.modifiedClickAction, box.mouseCursorType, refused,"
                    " box.doubleClickAction, box.mouseExitAction].join()"),
               "7,string,wait,true,,x");
    EXPECT_EQ (model->getMouseDownAction(), "");
    EXPECT_TRUE (model->getInterceptsMouseClicks());

    // The same mask twice is drawn twice; the cursor assignment reached no control.
    run ("box.clickMask = 'disc.svg'; box.clickMask = 'disc.svg';");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return control->masksSeen.size() == 2; }));
    // Pumps a little longer, so that a third mask message or an unexpected cursor message would
    // still show in the lists.
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (control->masksSeen, (std::vector<std::string>{"disc.svg", "disc.svg"}));
    // The one entry comes from construction, although the script has set the cursor to 'wait'
    // since then.
    EXPECT_EQ (control->cursorsSeen, (std::vector<std::string>{"normal"}));
    EXPECT_NE (control->maskImage, nullptr);
}

TEST_F (ClickScriptTest, TheDescriptionsNineKeys)
{
    struct Case
    {
        const char* yaml;
        const char* expected; // down, click, double, enter, exit, cursor, mask, intercepts, children
    };

    // The flags accept YAML's boolean words in several spellings, such as no and Off, but neither
    // 0 nor a list; these leave the default of true. Text settings take any scalar as written, so
    // 12 becomes "12" and yes stays "yes". A null, a list or a map leaves the default.
    const Case cases[] = {
        {"{test_click_box: ~}", ",,,,,normal,,1,1"},
        {"{test_click_box: ~, mouse_down_action: a.b, modified_click_action: c.d, double_click_action: e.f,"
         " mouse_enter_action: g.h, mouse_exit_action: i.j, mouse_cursor_type: none, click_mask: disc.svg,"
         " intercepts_mouse_clicks: no, allow_clicks_on_children: Off}",
         "a.b,c.d,e.f,g.h,i.j,none,disc.svg,0,0"},
        {"{test_click_box: ~, intercepts_mouse_clicks: 0, allow_clicks_on_children: [false]}",
         ",,,,,normal,,1,1"},
        {"{test_click_box: ~, mouse_cursor_type: Normal, click_mask: ''}", ",,,,,Normal,,1,1"},
        {"{test_click_box: ~, mouse_cursor_type: ~, click_mask: {a: b}, mouse_down_action: [x]}",
         ",,,,,normal,,1,1"},
        {"{test_click_box: ~, modified_click_action: 12, mouse_exit_action: yes}", ",12,,,yes,normal,,1,1"},
    };

    for (const auto& c : cases)
    {
        auto* model = loadBox (c.yaml);
        ASSERT_NE (model, nullptr) << c.yaml;
        const auto described = model->getMouseDownAction() + "," + model->getModifiedClickAction() + "," +
                               model->getDoubleClickAction() + "," + model->getMouseEnterAction() + "," +
                               model->getMouseExitAction() + "," + model->getMouseCursorType() + "," +
                               model->getClickMask() + "," + (model->getInterceptsMouseClicks() ? "1" : "0") +
                               "," + (model->getAllowClicksOnChildren() ? "1" : "0");
        EXPECT_EQ (described, c.expected) << c.yaml;
    }
}

TEST_F (ClickScriptTest, BoundValuesFollowTheirSourcesOneMessageEach)
{
    // The sources exist before the box is made, so its first values already come from them. A key
    // with a trailing "&" names a source in place of a value.
    run ("_registerBinding('clicks', 'grab', false); _registerBinding('clicks', 'cursor', 'wait');"
         "_registerBinding('clicks', 'mask', 'disc.svg');");

    // Binding only the children's flag re-reads both; the unbound one keeps the description's.
    auto* model =
        loadBox ("{test_click_box: ~, intercepts_mouse_clicks: false, allow_clicks_on_children&: clicks.grab,"
                 " mouse_cursor_type&: clicks.cursor, click_mask&: clicks.mask}");
    ASSERT_NE (model, nullptr);
    EXPECT_FALSE (model->getInterceptsMouseClicks());
    EXPECT_FALSE (model->getAllowClicksOnChildren());
    EXPECT_EQ (model->getMouseCursorType(), "wait");
    EXPECT_EQ (model->getClickMask(), "disc.svg");

    // The first deliveries went out while there was no control: they did nothing when they arrived.
    settle();
    auto* control = showBox (*model);
    svtest::pumpMessagesFor (50);
    // The single entry comes from construction. A second one would mean that an early delivery had
    // reached this control.
    EXPECT_EQ (control->flagsSeen, (std::vector<std::string>{"00"}));
    EXPECT_EQ (control->cursorsSeen, (std::vector<std::string>{"wait"}));
    EXPECT_EQ (control->masksSeen, (std::vector<std::string>{"disc.svg"}));
    EXPECT_FALSE (control->hitTest (50, 50)) << "clicks refused by the flags whatever the mask";

    // Two cursor changes before the message thread runs: two messages, both with the second name.
    run ("_updateBinding('clicks', 'grab', 'yes'); _updateBinding('clicks', 'cursor', 'IBeam');"
         "_updateBinding('clicks', 'cursor', 'pointing hand'); _updateBinding('clicks', 'mask', '');");
    // The mask is updated last and messages arrive in order, so its second entry shows that the
    // flag and cursor messages have been handled too.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return control->masksSeen.size() == 2; }));
    svtest::pumpMessagesFor (50);
    // The string 'yes' is truthy, so the children's flag turns on. The intercepts flag is sent
    // along with it and is still false.
    EXPECT_EQ (control->flagsSeen, (std::vector<std::string>{"00", "01"}));
    EXPECT_EQ (control->cursorsSeen, (std::vector<std::string>{"wait", "pointing hand", "pointing hand"}));
    EXPECT_EQ (control->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (control->maskImage, nullptr);
    // With these flags a hit could come only from a child under the point, and this control has
    // none.
    EXPECT_FALSE (control->hitTest (50, 50)) << "the control itself still refuses clicks";

    // A name outside the table is stored and changes no cursor.
    run ("_updateBinding('clicks', 'cursor', 'Normal');");
    // The fourth entry follows the first one and the two 'pointing hand' ones. Waiting for it
    // makes sure that the name was delivered before the cursor is found unchanged.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return control->cursorsSeen.size() == 4; }));
    EXPECT_EQ (control->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST_F (ClickScriptTest, TheMaskDecidesWhereTheControlTakesClicks)
{
    auto* model = loadBox ("{test_click_box: ~}");
    ASSERT_NE (model, nullptr);
    auto* control = showBox (*model);
    EXPECT_TRUE (control->hitTest (5, 5)) << "no mask at first";

    // Assigns the mask and waits for exactly one more entry. This works for a repeated name as
    // well, because each assignment sends its own message. Without the wait, the hit tests would
    // still see the mask drawn before.
    const auto maskNamed = [&] (const std::string& name)
    {
        const auto before = control->masksSeen.size();
        run ("box.clickMask = " + oeuitest::quoted (name));
        return svtest::pumpMessagesUntil ([&] { return control->masksSeen.size() == before + 1; });
    };

    ASSERT_TRUE (maskNamed ("disc.svg"));
    EXPECT_TRUE (control->hitTest (50, 50));
    EXPECT_FALSE (control->hitTest (5, 5));

    // Made larger after it was drawn: the part beyond the old mask takes clicks.
    control->setSize (200, 100);
    // The mask is still 100 wide, since resizing does not redraw it. At x = 150 there is no mask,
    // while (5, 5) is judged by the old pixels.
    EXPECT_TRUE (control->hitTest (150, 5));
    EXPECT_FALSE (control->hitTest (5, 5));

    // Drawn again at 2:1: the disc in the middle and the bands at the sides.
    ASSERT_TRUE (maskNamed ("disc.svg"));
    EXPECT_TRUE (control->hitTest (100, 50));
    EXPECT_TRUE (control->hitTest (10, 50));
    EXPECT_FALSE (control->hitTest (55, 5));

    // A press over the white part passes through: no event reaches the script.
    mouse (*control, {55.0f, 5.0f}, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    mouse (*control, {55.0f, 5.0f}, {});
    leave (*control);
    click (*control, {100.0f, 50.0f}, juce::ModifierKeys::leftButtonModifier);
    // Four events, none of them from the press at (55, 5). The enter comes with the second press,
    // as the pointer had not been on a clickable part before.
    EXPECT_EQ (heardAfter (4), "mouseEnter [] | mouseDown [[\"left\"]] | mouseUp [] | click [[]]");
    leave (*control);
    run ("heard.length = 0");

    // A mask that loads nothing, and the empty mask, leave the whole control clickable.
    for (const auto* name : {"broken.svg", "missing.svg", ""})
    {
        // Restores the disc before each name, so that the change from refused to accepted at (55,
        // 5) must come from the name under test. A failed load thus removes the old mask rather
        // than keeping it.
        ASSERT_TRUE (maskNamed ("disc.svg"));
        ASSERT_FALSE (control->hitTest (55, 5));
        ASSERT_TRUE (maskNamed (name));
        EXPECT_EQ (control->maskImage, nullptr) << name;
        EXPECT_TRUE (control->hitTest (55, 5)) << name;
    }
}

TEST_F (ClickScriptTest, MouseEventsReachTheActionFirstThenTheListener)
{
    using MK = juce::ModifierKeys;

    // The actions name the trigger functions registered in SetUp. Action and listener note
    // different words, such as "down" and "mouseDown", so their order can be read from the list.
    auto* model =
        loadBox ("{test_click_box: ~, mouse_down_action: clicks.down, modified_click_action: clicks.clicked,"
                 " double_click_action: clicks.double, mouse_enter_action: clicks.enter,"
                 " mouse_exit_action: clicks.exit}");
    ASSERT_NE (model, nullptr);
    auto* control = showBox (*model);
    const juce::Point<float> middle (50.0f, 50.0f);

    mouse (*control, middle, {});
    EXPECT_EQ (heardAfter (2), "enter [] | mouseEnter []");

    click (*control, middle, MK::leftButtonModifier);
    // Five entries for one press and release: the down pair, a mouseUp that has no action of its
    // own, and the click pair.
    EXPECT_EQ (heardAfter (5),
               "down [[\"left\"]] | mouseDown [[\"left\"]] | mouseUp [] | clicked [[]] | click [[]]");
    leave (*control);
    EXPECT_EQ (heardAfter (2), "exit [] | mouseExit []");

    // The down text includes the button and the click text does not, because the button is up
    // again by the time the click is sent.
    struct Case
    {
        int button, keys;
        const char* down;
        const char* click;
    };

    const Case cases[] = {
        {MK::leftButtonModifier, MK::ctrlModifier, R"(["left","ctrl","command"])", R"(["ctrl","command"])"},
        {MK::rightButtonModifier, MK::shiftModifier | MK::altModifier, R"(["right","shift","alt"])",
         R"(["shift","alt"])"},
        {MK::middleButtonModifier, 0, R"(["middle"])", "[]"},
    };

    for (const auto& c : cases)
    {
        // Moves onto the control with the keys held but no button, so that the enter pair comes
        // ahead of the press. The seven entries are two for the enter, two for the down, one for
        // the up and two for the click.
        mouse (*control, middle, MK (c.keys));
        click (*control, middle, (MK::Flags)c.button, c.keys);
        EXPECT_EQ (heardAfter (7), "enter [] | mouseEnter [] | down [" + std::string (c.down) +
                                       "] | mouseDown [" + c.down + "] | mouseUp [] | clicked [" + c.click +
                                       "] | click [" + c.click + "]");
        leave (*control);
        run ("heard.length = 0");
    }

    // Press, drag and release: no click.
    mouse (*control, middle, {});
    // The pointer then moves 30 pixels each way with the button held, about 42 in all, which the
    // toolkit takes for a drag. The release point is still inside the control, so there is no exit
    // either.
    mouse (*control, middle, MK (MK::leftButtonModifier));
    mouse (*control, {80.0f, 80.0f}, MK (MK::leftButtonModifier));
    mouse (*control, {80.0f, 80.0f}, {});
    EXPECT_EQ (heardAfter (5),
               "enter [] | mouseEnter [] | down [[\"left\"]] | mouseDown [[\"left\"]] | mouseUp []");

    // A double click: each press and release, then the double click, once each although the
    // control's own press also fills the handler's slot.
    time += 2000;
    // Each click takes two events of 20 ms, which puts the second press 40 ms after the first,
    // close enough for a double click. The two seconds before keep the drag's press out of it. The
    // pointer never left the control, so no enter pair is expected.
    click (*control, middle, MK::leftButtonModifier);
    click (*control, middle, MK::leftButtonModifier);
    EXPECT_EQ (heardAfter (12),
               "down [[\"left\"]] | mouseDown [[\"left\"]] | mouseUp [] | clicked [[]] | click [[]] | "
               "down [[\"left\"]] | mouseDown [[\"left\"]] | mouseUp [] | clicked [[]] | click [[]] | "
               "double [] | doubleClick []");
}

TEST_F (ClickScriptTest, EmptyActionsCallOnlyListenersAndAThrowingListenerHearsTheNextEvent)
{
    // One action is empty and the other names a function that was never registered. In both cases
    // the listener must still be called and nothing else noted.
    auto* model =
        loadBox ("{test_click_box: ~, mouse_enter_action: '', modified_click_action: clicks.missing}");
    ASSERT_NE (model, nullptr);
    auto* control = showBox (*model);
    // This mouseDown listener takes the place of the one from showBox: the expected text has a
    // bare "mouseDown" and no entry with arguments. Of the reported text only the first line is
    // kept.
    run ("OndrelEngine.registerUncaughtUIExceptionCallback(t => heard.push('reported ' + t.split('\\n')[0]));"
         "box.on('mouseDown', () => { heard.push('mouseDown'); throw 'down failed'; });");

    mouse (*control, {50.0f, 50.0f}, {});
    EXPECT_EQ (heardAfter (1), "mouseEnter []");

    for (int press = 0; press < 2; ++press)
    {
        // Separates the presses, so the second round is a plain click and not a double click.
        time += 2000;
        click (*control, {50.0f, 50.0f}, juce::ModifierKeys::leftButtonModifier);
        // Sorted, because the report's place among the events is not fixed. The second round
        // expects the same four entries, which shows that the listener stays registered after it
        // has thrown.
        EXPECT_EQ (heardAfter (4, true), "click [[]] | mouseDown | mouseUp [] | reported down failed")
            << press;
    }
}

TEST_F (ClickScriptTest, PostedChangesForAControlThatWentDoNothing)
{
    auto* model = loadBox ("{test_click_box: ~}");
    ASSERT_NE (model, nullptr);
    auto* control = showBox (*model);
    run ("box.clickMask = 'disc.svg'");
    // Destroys the control before messages are pumped, so the mask change is delivered with no
    // control left to receive it.
    controls.clear();
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (model->getClickListener(), nullptr);
    juce::ignoreUnused (control);
}

TEST (ClickPlayEdition, NoMaskAndTheClickListenerGetsFlags)
{
    // This test has no fixture, so it installs the script wrappers itself. The edition is set
    // before the container is made and restored after the container is gone, as locals are
    // destroyed in reverse order.
    JSUiWrapper::installInScriptHost();
    ASSERT_TRUE (ClickTestModel::added);
    const ClickPlayEditionScope edition;
    NodeContainer container;

    // In this edition the accessor is missing altogether, not just empty, and the option given for
    // it is ignored without an error. The cursor setting still works.
    EXPECT_EQ (
        evaluate (container,
                  "const b = OndrelEngine.UI.ClickBox({clickMask: 'disc.svg', mouseCursorType: 'wait'});"
                  "['clickMask' in b, b.mouseCursorType].join()"),
        "false,wait");

    // V8 objects may be touched only by the thread that holds their isolate, so the model is made
    // on the script thread and just the pointer comes back.
    auto* model = oeuitest::onScriptThread (
        container,
        [] (v8::Isolate* isolate) -> ClickTestModel*
        {
            auto context = isolate->GetCurrentContext();
            auto* made = ControlTypeRegistry::create (
                "test_click_box", isolate,
                YAML::Load ("{test_click_box: ~, click_mask: disc.svg, mouse_down_action: clicks.down,"
                            " modified_click_action: clicks.click}"));
            // The global gives the script below a name for the box and keeps its object reachable,
            // so that it isn't garbage collected while the test uses the model.
            context->Global()
                ->Set (context, v8::String::NewFromUtf8Literal (isolate, "box"), made->getJsObject())
                .Check();
            return dynamic_cast<ClickTestModel*> (made);
        });
    ASSERT_NE (model, nullptr);
    // The description's mask key is dropped in this edition as well, so neither way of making a
    // box can set one.
    EXPECT_EQ (model->getClickMask(), "");

    evaluate (container,
              "globalThis.heard = []; const note = (what, a) => heard.push(what + ' ' + JSON.stringify(a));"
              "_registerTriggerFunction(globalThis, 'clicks', 'down', (...a) => note('down', a));"
              "_registerTriggerFunction(globalThis, 'clicks', 'click', (...a) => note('click', a));"
              "for (const name of ['mouseDown', 'mouseUp', 'click']) box.on(name, (...a) => note(name, a));");

    using MK = juce::ModifierKeys;
    // Sends the events straight to the model, without a control or window, so the modifiers arrive
    // exactly as given.
    model->sendMouseDown (MK (MK::leftButtonModifier | MK::shiftModifier));
    model->sendMouseUp();
    model->sendClick (MK (MK::shiftModifier));

    // Three events give four entries: two for the press, none for the release and two for the
    // click. Both click entries have the same label, but the first is the action with a list of
    // names and the second the listener with an object of flags. The press carries no modifiers
    // here, although left and shift were sent.
    ASSERT_TRUE (eventually ([&] { return evaluate (container, "heard.length") == "4"; }));
    EXPECT_EQ (evaluate (container, "heard.join(' | ')"),
               "down [] | mouseDown [] | click [[\"shift\"]] | click [{\"shift\":true}]");
}
