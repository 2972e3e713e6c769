// The on-screen MIDI keyboard as scripts, descriptions and users meet it: its script class and
// readers, its bound properties, the notes a press and a drag write into the UI note slot, and
// how it paints the notes the instrument holds and the key colours its scripts give.

#include "../ui/ui_test_models.h"

#include <controls/builtin_controls.h>
#include <controls/js_midi_keyboard_control.h>
#include <controls/js_midi_keyboard_model.h>
#include <engine/edition.h>

#include <common/sv_message_pump.h>
#include <oe-shell/scripting/script_test_support.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using OndrelEngine::testing::evaluate;

/** The processor's side of the note state: what the keyboard wrote into the UI note slot, the
    notes and key colours the test gives the instrument, and the note-state callbacks. */
class KeyboardOwner : public oeuitest::EngineUiContextOwner
{
public:
    void writeUiNoteSlot (uint32_t word) override { words.push_back (word); }
    uint32_t readUiNoteSlot() const override { return words.empty() ? 0 : words.back(); }

    int addNoteStateCallback (std::function<void()> callback) override
    {
        const std::lock_guard<std::recursive_mutex> guard (lock);
        callbacks[next] = std::move (callback);
        return next++;
    }

    void removeNoteStateCallback (int handle) override
    {
        const std::lock_guard<std::recursive_mutex> guard (lock);
        callbacks.erase (handle);
    }

    bool isNoteHeld (int note) const override { return held.count (note) > 0; }

    std::optional<uint32_t> keyColourOf (int note) const override
    {
        const auto found = keyColours.find (note);
        return found != keyColours.end() ? std::optional<uint32_t> (found->second) : std::nullopt;
    }

    bool isKeySelected (int note) const override { return selected.count (note) > 0; }

    /** What the processor does when the note state moved: every callback, on the message thread. */
    void tellNoteStateChanged()
    {
        const std::lock_guard<std::recursive_mutex> guard (lock);

        for (auto& entry : callbacks)
            entry.second();
    }

    size_t getNumCallbacks()
    {
        const std::lock_guard<std::recursive_mutex> guard (lock);
        return callbacks.size();
    }

    std::vector<uint32_t> words;
    std::set<int> held, selected;
    std::map<int, uint32_t> keyColours;

private:
    std::recursive_mutex lock;
    std::map<int, std::function<void()>> callbacks;
    int next = 1;
};

uint32_t on (int note, int velocity)
{
    return (uint32_t)(note * 256 + velocity);
}
uint32_t off (int note)
{
    return (uint32_t)(note * 256);
}

/** A keyboard of one octave from C4 with heights for playing: white 100, black 60. */
const char* const octaveFromC4 = "{midi_keyboard: ~, width: 160, height: 100, low_key: 60, high_key: 72,"
                                 " keys: {white_height: 100, black_height: 60}}";

class MidiKeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OndrelControls::installInScriptHost();
        container = oeuitest::startEngineScripts (owner);
        ASSERT_EQ (run ("globalThis.ui = OndrelEngine.UI; 'ready'"), "ready");
        ASSERT_NE (owner.context.load(), nullptr);
    }

    void TearDown() override
    {
        controls.clear();

        if (container != nullptr)
            oeuitest::stopEngineScripts (container, owner);

        // The pointer goes back out of the way of the windows the next tests open at the corner.
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            juce::Desktop::setMousePosition (display->totalArea.getBottomRight() - juce::Point<int> (1, 1));
    }

    std::string run (const std::string& source) { return evaluate (*container, source); }

    JSMIDIKeyboardModel* loadBox (const std::string& yaml)
    {
        return oeuitest::loadBox<JSMIDIKeyboardModel> (*container, "midi_keyboard", yaml);
    }

    /** The model's control on the desktop. */
    JSMIDIKeyboardControl& show (JSMIDIKeyboardModel& model)
    {
        controls.emplace_back (static_cast<JSMIDIKeyboardControl*> (model.createControl()));
        auto& control = *controls.back();
        control.addToDesktop (0);
        control.setVisible (true);
        return control;
    }

    /** One mouse event through the window, as the platform layer delivers it. The display's
        pointer is put there too: JUCE checks it now and then and, finding it elsewhere, would
        tell the keyboard the mouse left. */
    void mouse (JSMIDIKeyboardControl& control, int x, int y, bool buttonDown)
    {
        juce::Desktop::setMousePosition (control.localPointToGlobal (juce::Point<int> (x, y)));
        const auto modifiers =
            buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        juce::ModifierKeys::currentModifiers = modifiers;
        time += 20;
        control.getPeer()->handleMouseEvent (
            juce::MouseInputSource::InputSourceType::mouse, {(float)x, (float)y}, modifiers,
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    /** The control as it paints now, after what the message thread had to deliver. */
    juce::Image picture (JSMIDIKeyboardControl& control)
    {
        svtest::pumpMessagesFor (30);
        return control.createComponentSnapshot (control.getLocalBounds(), false);
    }

    KeyboardOwner owner;
    std::unique_ptr<OndrelEngine::NodeContainer> container;
    std::vector<std::unique_ptr<JSMIDIKeyboardControl>> controls;
    static inline juce::int64 time = juce::Time::currentTimeMillis();
};

std::string measuresOf (const JSMIDIKeyboardModel& model)
{
    const auto m = model.getMeasures();
    return std::to_string (m.lowKey) + "," + std::to_string (m.highKey) + "," +
           (model.areKeyColoursDisabled() ? "off" : "on") + "|" + (std::ostringstream() << m.keyWidth).str() +
           "," + std::to_string (m.spacing) + "," + std::to_string (m.whiteHeight) + "," +
           std::to_string (m.blackHeight) + "," + std::to_string (model.getOutlineWidth()) + "," +
           std::to_string (m.cornerRadius) + "|" + model.getColourText (JSMIDIKeyboardModel::black) + "," +
           model.getColourText (JSMIDIKeyboardModel::white) + "," +
           model.getColourText (JSMIDIKeyboardModel::whiteOutlinePressed);
}

bool alike (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance &&
           std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

//==============================================================================
TEST_F (MidiKeyboardTest, ScriptsSeeTheDefaultsAndConvertWhatTheyAssign)
{
    ASSERT_EQ (
        run (
            "globalThis.k = ui.MidiKeyboard({}); [k.lowKey, k.highKey, k.disableNKSColors, k.width, k.height,"
            " k.keys.blackColor, k.keys.blackHoverColor, k.keys.whiteColor, k.keys.whitePressedColor,"
            " k.keys.whiteOutlinePressedColor].join()"),
        "0,128,false,0,0,555555,666666,F5F5F5,DDDDDD,00FFFFFF");

    struct Case
    {
        const char* assignment;
        const char* read;
        const char* expected;
    };

    const Case cases[] = {
        {"k.lowKey = '60'", "k.lowKey", "60"},
        {"k.highKey = 71.9", "k.highKey", "71"},
        {"k.lowKey = 'many'", "k.lowKey", "0"},
        {"k.highKey = 2 ** 32 + 5", "k.highKey", "5"},
        {"k.disableNKSColors = 'yes'", "k.disableNKSColors", "true"},
        {"k.disableNKSColors = 0", "k.disableNKSColors", "false"},
        {"k.keys.blackColor = 0x123", "k.keys.blackColor", "291"},
        {"k.keys.whiteColor = 'not a colour'", "k.keys.whiteColor", "not a colour"},
        // A conversion that throws stores nothing.
        {"try { k.keys.whiteColor = {toString() { throw 1; }} } catch (e) {}", "k.keys.whiteColor",
         "not a colour"},
        {"try { k.lowKey = {valueOf() { throw 1; }} } catch (e) {}", "k.lowKey", "0"},
        // "keys" is read-only.
        {"k.keys = 5", "typeof k.keys + ' ' + (k.keys === k.keys)", "object true"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.assignment);
        EXPECT_EQ (run (std::string (c.assignment) + "; String(" + c.read + ")"), c.expected);
    }
}

TEST_F (MidiKeyboardTest, OptionsAndDescriptionsGiveRangeMeasuresAndColours)
{
    // From script options: the measures only from the "keys" member.
    ASSERT_EQ (
        run ("globalThis.box = ui.MidiKeyboard({lowKey: 36.5, highKey: '61', disableNKSColors: 1, spacing: 9,"
             " keys: {width: 12.5, spacing: 2, whiteHeight: 80, blackHeight: 50, outlineWidth: 1,"
             " cornerRadius: 4, blackColor: 'red', whiteOutlinePressedColor: 0}}); 'made'"),
        "made");
    auto* made = oeuitest::box<JSMIDIKeyboardModel> (*container);
    ASSERT_NE (made, nullptr);
    EXPECT_EQ (measuresOf (*made), "36,61,off|12.5,2,80,50,1,4|red,F5F5F5,0");

    // The constructor reads only type and id.
    ASSERT_EQ (
        run (
            "globalThis.box = new (ui.MidiKeyboard({}).constructor)({lowKey: 36, keys: {width: 3}}); 'made'"),
        "made");
    made = oeuitest::box<JSMIDIKeyboardModel> (*container);
    ASSERT_NE (made, nullptr);
    EXPECT_EQ (measuresOf (*made), "0,128,on|12,1,0,0,0,0|555555,F5F5F5,00FFFFFF");

    struct Case
    {
        const char* yaml;
        const char* expected;
    };

    const Case cases[] = {
        {"{midi_keyboard: ~}", "0,128,on|12,1,0,0,0,0|555555,F5F5F5,00FFFFFF"},
        {"{midi_keyboard: ~, low_key: 21, high_key: 109, disable_nks_colors: yes,"
         " keys: {width: 12.5, spacing: 0, white_height: 90, black_height: 55, outline_width: 2, "
         "corner_radius: 3,"
         " black_color: black, white_color: FFEEEEEE, white_outline_pressed_color: red}}",
         "21,109,off|12.5,0,90,55,2,3|black,FFEEEEEE,red"},
        // Without a "keys" map the flat keys count.
        {"{midi_keyboard: ~, keys.width: 20, keys.white_height: 70, keys.black_color: '333333'}",
         "0,128,on|20,1,70,0,0,0|333333,F5F5F5,00FFFFFF"},
        // With one they do not.
        {"{midi_keyboard: ~, keys: {width: 20}, keys.spacing: 5}",
         "0,128,on|20,1,0,0,0,0|555555,F5F5F5,00FFFFFF"},
        // Unreadable entries keep their values: whole pixels only where whole pixels are meant.
        {"{midi_keyboard: ~, low_key: C4, high_key: 12.5, disable_nks_colors: maybe,"
         " keys: {width: wide, spacing: 2.5, white_height: [1], black_color: [a]}}",
         "0,128,on|12,1,0,0,0,0|555555,F5F5F5,00FFFFFF"},
        {"{midi_keyboard: ~, keys: 5, keys.width: 20}", "0,128,on|12,1,0,0,0,0|555555,F5F5F5,00FFFFFF"},
        // Nothing is range-checked.
        {"{midi_keyboard: ~, low_key: 100, high_key: -3, keys: {width: -4, spacing: -1, white_height: -10}}",
         "100,-3,on|-4,-1,-10,0,0,0|555555,F5F5F5,00FFFFFF"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.yaml);
        auto* model = loadBox (c.yaml);
        ASSERT_NE (model, nullptr);
        EXPECT_EQ (measuresOf (*model), c.expected);
    }

    // The bounds start at 0 by 0: a keyboard shows nothing until it is given a size.
    auto* model = loadBox ("{midi_keyboard: ~, x: 4}");
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (model->getBounds(), juce::Rectangle<int> (4, 0, 0, 0));
}

TEST_F (MidiKeyboardTest, BoundPropertiesRereadTheWholeKeyboardAndTheHeightsFallBack)
{
    ASSERT_EQ (run ("_registerBinding('kb', 'white', 0); _registerBinding('kb', 'low', 48);"
                    "_registerBinding('kb', 'colour', 'FF112233'); 'ok'"),
               "ok");

    // A white height of 0 takes the control's height, the black height five eighths of it.
    auto* model =
        loadBox ("{midi_keyboard: ~, height: 80, low_key: 30, keys: {white_height&: kb.white, width: 15}}");
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (measuresOf (*model), "30,128,on|15,1,80,50,0,0|555555,F5F5F5,00FFFFFF");

    // Once the black height is set it stays when the white one changes.
    run ("_updateBinding('kb', 'white', 100)");
    EXPECT_EQ (measuresOf (*model), "30,128,on|15,1,100,50,0,0|555555,F5F5F5,00FFFFFF");

    // Any bound key binds all of them; the unbound ones keep what the description gave.
    model = loadBox ("{midi_keyboard: ~, height: 64, low_key&: kb.low, keys: {black_color&: kb.colour, "
                     "black_height: 20}}");
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (measuresOf (*model), "48,128,on|12,1,64,20,0,0|FF112233,F5F5F5,00FFFFFF");

    run ("_updateBinding('kb', 'low', 60.7); _updateBinding('kb', 'colour', 'blue')");
    EXPECT_EQ (measuresOf (*model), "60,128,on|12,1,64,20,0,0|blue,F5F5F5,00FFFFFF");

    // Without a binding nothing falls back: a keyboard given no heights has none.
    model = loadBox ("{midi_keyboard: ~, height: 80}");
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (measuresOf (*model), "0,128,on|12,1,0,0,0,0|555555,F5F5F5,00FFFFFF");
}

//==============================================================================
TEST_F (MidiKeyboardTest, ADragPlaysOneNoteAtATimeAndTheReleaseEndsIt)
{
    auto* model = loadBox (octaveFromC4);
    ASSERT_NE (model, nullptr);
    auto& control = show (*model);

    // Along the white keys' lower parts: C4, D4, E4 at y 80, velocity 127 - 80 * 126 / 100.
    mouse (control, 5, 80, true);
    mouse (control, 8, 80, true); // still C4: nothing new
    mouse (control, 30, 80, true);
    mouse (control, 50, 80, true);
    EXPECT_EQ (control.getPlayedNote(), 64);
    mouse (control, 50, 80, false);

    EXPECT_EQ (owner.words, (std::vector<uint32_t>{on (60, 27), on (62, 27), on (64, 27), off (64)}));
    EXPECT_EQ (control.getPlayedNote(), -1);

    // The top of a key plays 127, the black key's bottom row 1, the white key below it as white.
    struct Case
    {
        int x, y;
        uint32_t word;
    };

    const Case presses[] = {{5, 0, on (60, 127)},
                            {18, 60, on (61, 1)},
                            {18, 61, on (60, 51)},
                            {24, 61, on (62, 51)},
                            {30, 50, on (62, 64)}};

    for (const auto& press : presses)
    {
        SCOPED_TRACE (std::to_string (press.x) + ", " + std::to_string (press.y));
        owner.words.clear();
        mouse (control, press.x, press.y, true);
        mouse (control, press.x, press.y, false);
        ASSERT_EQ (owner.words.size(), 2u);
        EXPECT_EQ (owner.words[0], press.word);
        EXPECT_EQ (owner.words[1], press.word & ~0xffu);
    }
}

TEST_F (MidiKeyboardTest, PlacesWhereNoKeyPlaysKeepTheNoteThatSounds)
{
    // The range goes beyond the MIDI notes: 120 to 139 on a keyboard of 20 keys.
    auto* model = loadBox ("{midi_keyboard: ~, width: 300, height: 100, low_key: 120, high_key: 140,"
                           " keys: {white_height: 100, black_height: 60}}");
    ASSERT_NE (model, nullptr);
    auto& control = show (*model);

    mouse (control, 13 * 7 + 5, 10, true);  // note 127
    mouse (control, 13 * 8 + 5, 10, true);  // 128: no MIDI note
    mouse (control, 13 * 25 + 5, 10, true); // beyond the range (and the control)
    mouse (control, -30, 10, true);         // left of the keyboard
    mouse (control, 13 * 8 + 5, 10, false);
    EXPECT_EQ (owner.words, (std::vector<uint32_t>{on (127, 115), off (127)}));

    // A press there plays nothing at all.
    owner.words.clear();
    mouse (control, 13 * 9 + 5, 10, true);
    mouse (control, 13 * 9 + 5, 10, false);
    EXPECT_TRUE (owner.words.empty());
}

TEST_F (MidiKeyboardTest, KeysOfNoHeightAndDisabledKeyboardsPlayNothing)
{
    const char* const descriptions[] = {
        // The default heights on a keyboard without bindings: 0.
        "{midi_keyboard: ~, width: 160, height: 100, low_key: 60, high_key: 72}",
        // A control of no height: the heights fall back to 0.
        "{midi_keyboard: ~, width: 160, height: 0, low_key: 60, high_key: 72, keys: {white_height&: "
        "kb.zero}}",
        "{midi_keyboard: ~, width: 160, height: 100, low_key: 60, keys: {white_height: -20, black_height: "
        "-5}}",
        "{midi_keyboard: ~, width: 160, height: 100, low_key: 60, enabled: false, keys: {white_height: 100}}",
    };

    run ("_registerBinding('kb', 'zero', 0)");

    for (const auto* description : descriptions)
    {
        SCOPED_TRACE (description);
        auto* model = loadBox (description);
        ASSERT_NE (model, nullptr);
        auto& control = show (*model);
        // A control of no height still takes the events the test hands its window.
        control.setSize (160, 100);
        owner.words.clear();

        for (const int y : {0, 30, 80})
        {
            mouse (control, 5, y, true);
            mouse (control, 18, y, true);
            mouse (control, 18, y, false);
        }

        EXPECT_TRUE (owner.words.empty());
        EXPECT_EQ (control.getPlayedNote(), -1);
    }

    // Black keys of no height beside playable white keys: a drag onto one keeps the white note.
    auto* model =
        loadBox ("{midi_keyboard: ~, width: 160, height: 100, low_key: 60, keys: {white_height: 100}}");
    ASSERT_NE (model, nullptr);
    auto& control = show (*model);
    owner.words.clear();
    mouse (control, 5, 80, true);
    mouse (control, 18, 0, true); // C#4's top row, the whole of a key of no height
    mouse (control, 18, 0, false);
    EXPECT_EQ (owner.words, (std::vector<uint32_t>{on (60, 27), off (60)}));
}

TEST_F (MidiKeyboardTest, AKeyboardThatGoesWhileAKeyIsHeldEndsItsNote)
{
    auto* model = loadBox (octaveFromC4);
    ASSERT_NE (model, nullptr);
    auto& control = show (*model);
    mouse (control, 5, 80, true);
    controls.clear();
    EXPECT_EQ (owner.words, (std::vector<uint32_t>{on (60, 27), off (60)}));
}

//==============================================================================
TEST_F (MidiKeyboardTest, HeldNotesHoverAndOutlinesShowInTheKeysColours)
{
    auto* model = loadBox ("{midi_keyboard: ~, width: 160, height: 100, low_key: 60, high_key: 72,"
                           " keys: {white_height: 100, black_height: 60, outline_width: 2,"
                           " white_outline_pressed_color: FFFF0000, white_pressed_color: FF00FF00,"
                           " black_pressed_color: FF0000FF}}");
    ASSERT_NE (model, nullptr);
    auto& control = show (*model);

    auto shown = picture (control);
    EXPECT_TRUE (alike (shown.getPixelAt (6, 80), juce::Colour (0xfff5f5f5))) << "C4 white";
    EXPECT_TRUE (alike (shown.getPixelAt (18, 20), juce::Colour (0xff555555))) << "C#4 black";

    // The instrument holds C4 and C#4: the processor tells every keyboard.
    owner.held = {60, 61};
    owner.tellNoteStateChanged();
    shown = picture (control);
    EXPECT_TRUE (alike (shown.getPixelAt (6, 80), juce::Colours::lime)) << "C4 pressed";
    EXPECT_TRUE (alike (shown.getPixelAt (18, 20), juce::Colours::blue)) << "C#4 pressed";
    EXPECT_TRUE (alike (shown.getPixelAt (0, 80), juce::Colours::red)) << "C4's pressed outline";
    EXPECT_TRUE (alike (shown.getPixelAt (32, 80), juce::Colour (0xfff5f5f5))) << "D4 not held";

    owner.held.clear();
    owner.tellNoteStateChanged();
    mouse (control, 32, 80, false);
    shown = picture (control);
    EXPECT_TRUE (alike (shown.getPixelAt (6, 80), juce::Colour (0xfff5f5f5)));
    EXPECT_TRUE (alike (shown.getPixelAt (32, 80), juce::Colour (0xffeaeaea))) << "D4 under the mouse";

    mouse (control, -20, -20, false);
    shown = picture (control);
    EXPECT_TRUE (alike (shown.getPixelAt (32, 80), juce::Colour (0xfff5f5f5))) << "the mouse left";
}

TEST_F (MidiKeyboardTest, KeysShowTheInstrumentsKeyColoursUnlessTheyAreOff)
{
    auto* model = loadBox (octaveFromC4);
    ASSERT_NE (model, nullptr);
    auto& control = show (*model);

    owner.keyColours = {{60, 17}, {61, 0}, {62, 16}, {63, 20}, {64, 4}, {65, 4}, {66, 17}};
    owner.selected = {65};
    owner.tellNoteStateChanged();

    struct Case
    {
        const char* key;
        int x, y;
        juce::Colour colour;
    };

    // 60 C4 (17 on white: light grey), 61 C#4 (red mixed 60 % towards 555555), 62 D4 (16: own),
    // 63 D#4 (20: own), 64 E4 (yellow), 65 F4 (yellow, selected: darker), 66 F#4 (17 on black).
    const Case keyColoured[] = {
        {"C4", 6, 80, juce::Colour (0xffc6c6c6)},   {"C#4", 18, 20, juce::Colour (138, 109, 108)},
        {"D4", 32, 80, juce::Colour (0xfff5f5f5)},  {"D#4", 44, 20, juce::Colour (0xff555555)},
        {"E4", 55, 80, juce::Colour (0xffdada81)},  {"F4", 70, 80, juce::Colour (198, 198, 117)},
        {"F#4", 83, 20, juce::Colour (69, 69, 69)},
    };

    auto shown = picture (control);

    for (const auto& c : keyColoured)
        EXPECT_TRUE (alike (shown.getPixelAt (c.x, c.y), c.colour))
            << c.key << ": " << shown.getPixelAt (c.x, c.y).toDisplayString (true);

    // Switched off by the script, or on a disabled keyboard: only the keyboard's own colours.
    for (const auto* off :
         {"box.disableNKSColors = true", "box.disableNKSColors = false; box.enabled = false"})
    {
        SCOPED_TRACE (off);
        run (off);
        shown = picture (control);
        EXPECT_TRUE (alike (shown.getPixelAt (6, 80), juce::Colour (0xfff5f5f5)));
        EXPECT_TRUE (alike (shown.getPixelAt (18, 20), juce::Colour (0xff555555)));
        EXPECT_TRUE (alike (shown.getPixelAt (55, 80), juce::Colour (0xfff5f5f5)));
    }
}

TEST_F (MidiKeyboardTest, ScriptChangesShowOnTheKeyboard)
{
    auto* model = loadBox (octaveFromC4);
    ASSERT_NE (model, nullptr);
    auto& control = show (*model);

    // From C#4 on, the first key is black.
    run ("box.lowKey = 61");
    auto shown = picture (control);
    EXPECT_TRUE (alike (shown.getPixelAt (5, 20), juce::Colour (0xff555555)));

    // A colour text that is no colour keeps the colour there was.
    run ("box.keys.blackColor = 'FF204080'; box.keys.whiteColor = 'no colour at all'");
    shown = picture (control);
    EXPECT_TRUE (alike (shown.getPixelAt (5, 20), juce::Colour (0xff204080)));
    EXPECT_TRUE (alike (shown.getPixelAt (18, 80), juce::Colour (0xfff5f5f5)));
    EXPECT_EQ (run ("box.keys.whiteColor"), "no colour at all");

    // A change the instrument's note state brings while no control shows the model does nothing.
    controls.clear();
    owner.held = {61};
    owner.tellNoteStateChanged();
    svtest::pumpMessagesFor (30);
}

TEST_F (MidiKeyboardTest, ThePlayEditionPostsEveryChangeAlsoOnTheMessageThread)
{
    auto* model = loadBox (octaveFromC4);
    ASSERT_NE (model, nullptr);
    auto& control = show (*model);
    const auto c4 = [&control]
    { return control.createComponentSnapshot (control.getLocalBounds(), false).getPixelAt (6, 80); };

    struct Edition
    {
        OndrelEngine::Edition edition;
        const char* colour;
        bool atOnce;
    };

    // A change on the message thread (a bound value the poll delivers there) reaches the keyboard
    // at once, but in the play edition only once the posted call has run.
    for (const auto& e : {Edition{OndrelEngine::Edition::drum, "FF102030", true},
                          Edition{OndrelEngine::Edition::play, "FF405060", false}})
    {
        SCOPED_TRACE (e.colour);
        OndrelEngine::setEdition (e.edition);
        const auto before = c4();
        model->setColourText (JSMIDIKeyboardModel::white, e.colour);
        model->notifyPropertiesChanged();
        const auto atOnce = c4();
        svtest::pumpMessagesFor (30);
        OndrelEngine::setEdition (OndrelEngine::Edition::drum);

        EXPECT_EQ (atOnce, e.atOnce ? juce::Colour::fromString (e.colour) : before);
        EXPECT_EQ (c4(), juce::Colour::fromString (e.colour));
    }
}

TEST_F (MidiKeyboardTest, AKeyboardsNoteStateCallbackGoesWithIt)
{
    const auto collectGarbage = [this]
    {
        oeuitest::onScriptThread (*container,
                                  [] (v8::Isolate* isolate)
                                  {
                                      for (int pass = 0; pass < 4; ++pass)
                                          isolate->LowMemoryNotification();

                                      return true;
                                  });
    };

    collectGarbage();
    const auto before = owner.getNumCallbacks();
    ASSERT_EQ (
        run ("globalThis.kept = ui.MidiKeyboard({}); globalThis.dropped = ui.MidiKeyboard({}); 'made'"),
        "made");
    EXPECT_EQ (owner.getNumCallbacks(), before + 2);

    // The collected model takes its callback with it; the note state then reaches only the other.
    run ("delete globalThis.dropped");
    collectGarbage();
    EXPECT_EQ (owner.getNumCallbacks(), before + 1);
    owner.tellNoteStateChanged();
}
