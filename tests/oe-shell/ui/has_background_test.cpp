// The background mixin: the description's keys, the script's options, accessors and border
// object, the bindings, the coalesced deliveries to a control and what the control paints.

#include "ui_test_models.h"

#include <oe-shell/engine/row_script.h>
#include <ui/has_background.h>
#include <ui/has_bounds.h>
#include <ui/js_ui_wrapper.h>
#include <ui/ui_assets.h>
#include <ui/ui_context.h>

#include <engine/edition.h>
#include <engine/oe_parameter.h>
#include <engine/oe_pub.h>

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using OndrelEngine::NodeContainer;
using OndrelEngine::testing::evaluate;

namespace backgroundtest
{
class BackgroundBox;
using BackgroundListener = HasBackground<BackgroundBox>::Listener;

/** A control as the real ones will be: it applies the model's background when it is made,
    attaches its listener, paints the background, and notes the deliveries it was given. */
class BackgroundControl : public juce::Component, public UiModelBase::Listener, public BackgroundListener
{
public:
    BackgroundControl (BackgroundBox& modelToShow, UiAssets* assets);
    ~BackgroundControl() override;

    void backgroundChanged (UiAssets* assets, bool repaint) override
    {
        ++numImageDeliveries;
        BackgroundListener::backgroundChanged (assets, repaint);
    }

    void coloursChanged (UiAssets* assets, bool repaint) override
    {
        ++numColourDeliveries;
        BackgroundListener::coloursChanged (assets, repaint);

        if (duringColours)
            std::exchange (duringColours, nullptr)();
    }

    void paint (juce::Graphics& g) override { paintBackground (g, *this); }

    BackgroundBox& shown;
    int numImageDeliveries = 0;
    int numColourDeliveries = 0;
    /** Runs once inside the next colours delivery, after the look was rebuilt. */
    std::function<void()> duringColours;
};

/** A model with bounds and a background, as the real ones combine them: "BackgroundBox" on the
    user interface object, YAML type "test_background_box". */
class BackgroundBox : public UiModelBase, public HasBounds<BackgroundBox>, public HasBackground<BackgroundBox>
{
public:
    BackgroundBox (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
        : UiModelBase (description, isolateToUse)
    {
        createBorderObject();
        ++numAlive;
    }

    ~BackgroundBox() override { --numAlive; }

    juce::Component* createControl() override
    {
        auto* context = getUiContext();
        return new BackgroundControl (*this, context != nullptr ? context->getAssets()
                                                                : nullptr); // owned by the caller
    }

    bool readFromJs (v8::Local<v8::Object> options, const BoundKeys& keys)
    {
        readBaseFromJs (options, keys);
        HasBounds::readFromJs (options, keys);
        HasBackground::readFromJs (options, keys);
        return true;
    }

    bool readFromYaml (const YAML::Node& node, const BoundKeys& keys)
    {
        return readBaseFromYaml (node, keys) && HasBounds::readFromYaml (node, keys) &&
               HasBackground::readFromYaml (node, keys);
    }

    static void setUpMixins (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
    {
        HasBounds::initTemplate (isolate, type);
        HasBackground::initTemplate (isolate, type);
    }

    static inline std::atomic<int> numAlive{0};
    static inline const bool added = oeuitest::ScriptModelClass<BackgroundBox>::add (
                                         "BackgroundBox", "test_background_box", &setUpMixins) &&
                                     JSUiWrapper::addModelClass ({{}, &HasBackground::forgetIsolate});
};

BackgroundControl::BackgroundControl (BackgroundBox& modelToShow, UiAssets* assets) : shown (modelToShow)
{
    component = this;
    model = &shown;
    applyModelBackground (assets);
    shown.setBackgroundListener (this);
    shown.setControl (this);
    shown.setListener (this);
}

BackgroundControl::~BackgroundControl()
{
    shown.setBackgroundListener (nullptr);
    shown.setControl (nullptr);
    shown.setListener (nullptr);
}

/** The six values as "image|colour|radius|width|border colour|focus colour". */
std::string show (const BackgroundValues& values)
{
    return values.image + "|" + values.backgroundColour + "|" +
           juce::String (values.cornerRadius).toStdString() + "|" +
           juce::String (values.borderWidth).toStdString() + "|" + values.borderColour + "|" +
           values.focusColour;
}

/** A picture file of our own: a square in one colour over the whole picture. */
void writePicture (const juce::File& file, const char* colour)
{
    file.replaceWithText (
        juce::String ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                      "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"") +
        colour + "\"/></svg>");
}

/** The instrument and the assets of the script environment's UI context: one parameter, "Glow"
    (0 to 8, 2 at first), and an assets folder with the picture "bg_test_panel.svg" (red) and
    its "@2x" variant (blue). */
class BackgroundOwner : public oeuitest::EngineUiContextOwner
{
public:
    BackgroundOwner() : assets (folder.get())
    {
        engine.loadInstrumentState ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}] }");
        engine_test::RowScript::addTo (
            *engine.getInstrument(),
            {engine_test::controlRow ("Glow", OndrelEngine::ParameterType::Real, 0, 2, 8)});
        engine.rebuildPublishedParameters();
        entry.parameter = engine.getPublishedParameters().front().get();
        entry.processor = this;
        instruments.push_back (&engine);
        writePicture (folder.get().getChildFile ("bg_test_panel.svg"), "#ff0000");
        writePicture (folder.get().getChildFile ("bg_test_panel@2x.svg"), "#0000ff");
    }

    ParameterEntry* getParameterEntry (int32_t id) override
    {
        return id == entry.parameter->index ? &entry : nullptr;
    }
    ParameterEntry* findParameterEntry (const std::string& name) override
    {
        return name == entry.parameter->key ? &entry : nullptr;
    }

    UiAssets* getUiAssets() override { return &assets; }

    /** Sets the parameter as the engine would and lets the poll carry the change. */
    void changeGlow (double value)
    {
        entry.parameter->setValue (value);
        ++entry.changeCount;
        context.load()->pollParameterChanges();
    }

    svtest::TempFolder folder;
    UiAssets assets;
    ParameterEntry entry;
};

const std::string helpers = "globalThis.ui = OndrelEngine.UI;"
                            "globalThis.bg = m => [m.backgroundImage, m.backgroundColor, m.cornerRadius,"
                            " m.border.width, m.border.color, m.border.focusColor].join('|');"
                            "'ready'";

class BackgroundScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (BackgroundBox::added);
        container = oeuitest::startEngineScripts (owner);
        ASSERT_EQ (run (helpers), "ready");
        ASSERT_NE (owner.context.load(), nullptr);
    }

    void TearDown() override
    {
        oeuitest::stopEngineScripts (container, owner);
    }

    /** Runs a script on the script thread while the message thread waits: nothing posted is
        delivered meanwhile. */
    std::string run (const std::string& script) { return evaluate (*container, script); }

    /** Builds a box from a YAML control node as the loader does and keeps it as the global
        `name`; gives the model, or null. */
    BackgroundBox* load (const std::string& yaml, const std::string& name = "box")
    {
        return oeuitest::onScriptThread (
            *container,
            [yaml, name] (v8::Isolate* isolate) -> BackgroundBox*
            {
                auto context = isolate->GetCurrentContext();
                auto* made = ControlTypeRegistry::create ("test_background_box", isolate, YAML::Load (yaml));

                if (made == nullptr)
                    return nullptr;

                context->Global()
                    ->Set (context, v8::String::NewFromUtf8 (isolate, name.c_str()).ToLocalChecked(),
                           made->getJsObject())
                    .Check();
                return dynamic_cast<BackgroundBox*> (made);
            });
    }

    /** The model behind the global `name`. */
    BackgroundBox* modelNamed (const std::string& name)
    {
        return oeuitest::onScriptThread (
            *container,
            [name] (v8::Isolate* isolate) -> BackgroundBox*
            {
                auto context = isolate->GetCurrentContext();
                v8::Local<v8::Value> value;

                if (!context->Global()
                         ->Get (context, v8::String::NewFromUtf8 (isolate, name.c_str()).ToLocalChecked())
                         .ToLocal (&value))
                    return nullptr;

                return dynamic_cast<BackgroundBox*> (UiModelBase::fromJs (value));
            });
    }

    std::unique_ptr<BackgroundControl> makeControl (BackgroundBox& model)
    {
        return std::unique_ptr<BackgroundControl> (static_cast<BackgroundControl*> (model.createControl()));
    }

    /** Collects garbage on the script thread until fewer boxes live than before. */
    bool collectBoxes()
    {
        const auto before = BackgroundBox::numAlive.load();
        return OndrelEngine::testing::eventually (
            [&]
            {
                oeuitest::onScriptThread (*container,
                                          [] (v8::Isolate* isolate)
                                          {
                                              isolate->LowMemoryNotification();
                                              return true;
                                          });
                return BackgroundBox::numAlive.load() < before;
            });
    }

    BackgroundOwner owner;
    std::unique_ptr<NodeContainer> container;
};
} // namespace backgroundtest

using namespace backgroundtest;

//==============================================================================
TEST (BackgroundYaml, EveryKeyAndItsForms)
{
    struct Case
    {
        const char* yaml;
        const char* expected; // image|colour|radius|width|border colour|focus colour
    };

    const Case cases[] = {
        {"{}", "||0|0|00FFFFFF|00FFFFFF"},
        // Texts as written, numbers included; only scalars count.
        {"{background_image: knob.png, background_color: 123, corner_radius: 4.5}",
         "knob.png|123|4.5|0|00FFFFFF|00FFFFFF"},
        {"{background_image: [a], background_color: {a: 1}, corner_radius: wide}", "||0|0|00FFFFFF|00FFFFFF"},
        {"{background_image: ~, background_color: '', corner_radius: [1]}", "||0|0|00FFFFFF|00FFFFFF"},
        {"{corner_radius: .inf}", "||inf|0|00FFFFFF|00FFFFFF"},
        {"{corner_radius: .nan}", "||nan|0|00FFFFFF|00FFFFFF"},
        // The "border" map wins over the flat keys whenever it is there.
        {"{border: {width: 2, color: red, focus_color: blue}, border.width: 5, border.color: green}",
         "||0|2|red|blue"},
        {"{border: {}, border.width: 5}", "||0|0|00FFFFFF|00FFFFFF"},
        {"{border.width: 3, border.color: FF0000, border.focus_color: 00FF00}", "||0|3|FF0000|00FF00"},
        // The width only as an integer.
        {"{border: {width: 1.5}}", "||0|0|00FFFFFF|00FFFFFF"},
        {"{border.width: 2.0}", "||0|0|00FFFFFF|00FFFFFF"},
        {"{border: {width: -4, color: [x]}}", "||0|-4|00FFFFFF|00FFFFFF"},
        {"{border: {width: 99999999999}}", "||0|0|00FFFFFF|00FFFFFF"},
        // Null or a sequence: no border values at all; a plain scalar counts as no "border".
        {"{border: ~, border.width: 5}", "||0|0|00FFFFFF|00FFFFFF"},
        {"{border: [1, 2], border.color: red}", "||0|0|00FFFFFF|00FFFFFF"},
        {"{border: 7, border.width: 5, border.color: red}", "||0|5|red|00FFFFFF"},
    };

    for (const auto& c : cases)
    {
        BackgroundValues values;
        backgroundFromYaml (YAML::Load (c.yaml), values);
        EXPECT_EQ (show (values), c.expected) << c.yaml;
    }

    // A failed width reading cuts what was there toward zero.
    BackgroundValues values;
    values.borderWidth = -2.7;
    backgroundFromYaml (YAML::Load ("{border: {width: thick}}"), values);
    EXPECT_EQ (values.borderWidth, -2.0);
}

TEST (BackgroundLook, ColoursChangeOnlyForTextsThatParse)
{
    struct Case
    {
        const char* background;
        const char* border;
        juce::uint32 expectedBackground;
        juce::uint32 expectedBorder;
    };

    // Each step starts from the look the step before left.
    const Case cases[] = {
        {"", "00FFFFFF", 0x00000000, 0x00ffffff},
        {"FF0000", "red", 0xffff0000, 0xffff0000},
        {"zzz", "", 0xffff0000, 0xffff0000},
        {"123", "#00FF00", 0xff000123, 0xffff0000},
        {"00000000", "80FFFFFF", 0x00000000, 0x80ffffff},
    };

    BackgroundLook look;
    EXPECT_EQ (look.backgroundColour.getARGB(), 0u);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.background) + " / " + c.border);
        BackgroundValues values;
        values.backgroundColour = c.background;
        values.borderColour = c.border;
        values.focusColour = c.border;
        look.applyColours (values);
        EXPECT_EQ (look.backgroundColour.getARGB(), c.expectedBackground);
        EXPECT_EQ (look.borderColour.getARGB(), c.expectedBorder);
        EXPECT_EQ (look.focusColour.getARGB(), c.expectedBorder);
    }
}

TEST (BackgroundLook, PaintFillsRoundsBordersAndNeverTakesANonFiniteSize)
{
    struct Case
    {
        const char* name;
        double radius;
        double width;
        bool focused;
        juce::uint32 centre;
        juce::uint32 corner; // (0, 0)
        juce::uint32 edge;   // (0, 10), the middle of the left edge
    };

    const auto fill = 0xff0000ffu;
    const auto border = 0xffff0000u;
    const auto focus = 0xff00ff00u;

    const Case cases[] = {
        {"plain fill", 0.0, 0.0, false, fill, fill, fill},
        {"rounded: the corner stays clear", 8.0, 0.0, false, fill, 0, fill},
        {"a border", 0.0, 2.0, false, fill, border, border},
        {"the focus colour while focused", 0.0, 2.0, true, fill, focus, focus},
        {"a NaN radius fills everything", std::nan (""), 0.0, false, fill, fill, fill},
        {"an infinite width draws no border", 0.0, HUGE_VAL, false, fill, fill, fill},
        {"a width beyond a float draws no border", 0.0, 1e300, false, fill, fill, fill},
        {"a negative width draws no border", 0.0, -3.0, false, fill, fill, fill},
        {"a border wider than the area draws nothing", 0.0, 40.0, false, fill, fill, fill},
    };

    BackgroundLook look;
    look.backgroundColour = juce::Colour (fill);
    look.borderColour = juce::Colour (border);
    look.focusColour = juce::Colour (focus);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        look.cornerRadius = c.radius;
        look.borderWidth = c.width;
        juce::Image image (juce::Image::ARGB, 20, 20, true);

        {
            juce::Graphics g (image);
            look.drawBackground (g, 20, 20, c.focused);
        }

        EXPECT_EQ (image.getPixelAt (10, 10).getARGB(), c.centre);
        EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), c.corner);
        EXPECT_EQ (image.getPixelAt (0, 10).getARGB(), c.edge);
    }
}

TEST (BackgroundLook, PicturesComeFromTheAssetsAtEitherScale)
{
    svtest::TempFolder root;
    writePicture (root.get().getChildFile ("bg_look_face.svg"), "#ff0000");
    writePicture (root.get().getChildFile ("bg_look_face@2x.svg"), "#00ff00");
    UiAssets assets (root.get());
    BackgroundLook look;

    look.applyImage (&assets, "bg_look_face.svg");
    ASSERT_NE (look.backgroundDrawable, nullptr);
    EXPECT_FALSE (look.backgroundDrawable->retina);

    // The picture covers the fill, stretched over the whole area.
    look.backgroundColour = juce::Colours::blue;
    juce::Image image (juce::Image::ARGB, 30, 12, true);

    {
        juce::Graphics g (image);
        look.drawBackground (g, 30, 12, false);
    }

    EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), 0xffff0000u);
    EXPECT_EQ (image.getPixelAt (28, 10).getARGB(), 0xffff0000u);

    assets.retina = true;
    look.applyImage (&assets, "bg_look_face.svg");
    ASSERT_NE (look.backgroundDrawable, nullptr);
    EXPECT_TRUE (look.backgroundDrawable->retina);

    // Without assets nothing can load: the picture stays. A name that loads nothing, and the
    // empty name, leave no picture.
    look.applyImage (nullptr, "bg_look_other.svg");
    EXPECT_NE (look.backgroundDrawable, nullptr);
    look.applyImage (&assets, "bg_look_missing.svg");
    EXPECT_EQ (look.backgroundDrawable, nullptr);
    look.applyImage (&assets, "bg_look_face.svg");
    look.applyImage (&assets, "");
    EXPECT_EQ (look.backgroundDrawable, nullptr);
}

//==============================================================================
TEST_F (BackgroundScriptTest, OptionsAreOwnKeysConvertedAsTheScriptConverts)
{
    struct Case
    {
        const char* options;
        const char* expected; // image|colour|radius|width|border colour|focus colour
    };

    const Case cases[] = {
        {"{}", "||0|0|00FFFFFF|00FFFFFF"},
        {"{backgroundColor: 'red'}", "|red|0|0|00FFFFFF|00FFFFFF"},
        {"{cornerRadius: '4', backgroundColor: 255, backgroundImage: null}",
         "null|255|4|0|00FFFFFF|00FFFFFF"},
        {"{cornerRadius: undefined}", "||NaN|0|00FFFFFF|00FFFFFF"},
        {"{cornerRadius: null, backgroundImage: {}}", "[object Object]||0|0|00FFFFFF|00FFFFFF"},
        {"{cornerRadius: -Infinity}", "||-Infinity|0|00FFFFFF|00FFFFFF"},
        {"{border: {width: 2}}", "||0|2|00FFFFFF|00FFFFFF"},
        {"{border: {color: 'red', focusColor: 'blue'}}", "||0|0|red|blue"},
        {"{border: {width: 'x'}}", "||0|NaN|00FFFFFF|00FFFFFF"},
        // Border keys only under "border", and only its own ones.
        {"{width: 3, color: 'red', focusColor: 'blue'}", "||0|0|00FFFFFF|00FFFFFF"},
        {"{border: Object.create({width: 3})}", "||0|0|00FFFFFF|00FFFFFF"},
        {"Object.create({backgroundColor: 'red'})", "||0|0|00FFFFFF|00FFFFFF"},
        // A "border" that is no object with the keys changes no border value.
        {"{border: 5}", "||0|0|00FFFFFF|00FFFFFF"},
        {"{border: 'wide'}", "||0|0|00FFFFFF|00FFFFFF"},
        {"{border: [1, 2]}", "||0|0|00FFFFFF|00FFFFFF"},
        {"{border: null, backgroundColor: 'red'}", "|red|0|0|00FFFFFF|00FFFFFF"},
        {"{border: undefined, cornerRadius: 2}", "||2|0|00FFFFFF|00FFFFFF"},
        // Conversions and readings that throw, and proxies whose traps throw, change nothing.
        {"{backgroundColor: Symbol('no'), cornerRadius: Symbol('no'), backgroundImage: 'a.png'}",
         "a.png||0|0|00FFFFFF|00FFFFFF"},
        {"{backgroundColor: {toString() { throw 'no'; }}, border: {width: {valueOf() { throw 'no'; }}, "
         "color: 'red'}}",
         "||0|0|red|00FFFFFF"},
        {"{get backgroundColor() { throw 'no'; }, cornerRadius: 3}", "||3|0|00FFFFFF|00FFFFFF"},
        {"new Proxy({backgroundColor: 'red'}, {getOwnPropertyDescriptor() { throw 'no'; }})",
         "||0|0|00FFFFFF|00FFFFFF"},
        {"{border: new Proxy({width: 4}, {get() { throw 'no'; }}), cornerRadius: 1}",
         "||1|0|00FFFFFF|00FFFFFF"},
        // A text is taken up to its first NUL.
        {"{backgroundColor: 'red\\0blue'}", "|red|0|0|00FFFFFF|00FFFFFF"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (run ("bg(ui.BackgroundBox(" + std::string (c.options) + "))"), c.expected) << c.options;
}

TEST_F (BackgroundScriptTest, TheDescriptionReachesTheValuesThroughTheLoader)
{
    ASSERT_NE (load ("{test_background_box: ~, background_color: 123, border: {width: 2, focus_color: red},"
                     " border.width: 5, corner_radius: 4.5}"),
               nullptr);
    EXPECT_EQ (run ("bg(box)"), "|123|4.5|2|00FFFFFF|red");

    // A "border" that is a plain scalar: the flat keys decide, and the load goes on.
    ASSERT_NE (load ("{test_background_box: ~, border: thin, border.width: 3}"), nullptr);
    EXPECT_EQ (run ("bg(box)"), "||0|3|00FFFFFF|00FFFFFF");
}

TEST_F (BackgroundScriptTest, AccessorsStoreWhatTheScriptsConversionsGive)
{
    struct Case
    {
        const char* script; // run on a new box `b`
        const char* expected;
    };

    const Case cases[] = {
        {"b.backgroundColor = 255; [typeof b.backgroundColor, b.backgroundColor].join()", "string,255"},
        {"b.cornerRadius = 'round'; b.cornerRadius", "NaN"},
        {"b.border.width = '2'; [typeof b.border.width, b.border.width].join()", "number,2"},
        {"b.backgroundImage = null; b.border.color = undefined; bg(b)", "null||0|0|undefined|00FFFFFF"},
        {"b.cornerRadius = -Infinity; b.border.width = -1.5; bg(b)", "||-Infinity|-1.5|00FFFFFF|00FFFFFF"},
        // Names are told apart exactly: another spelling is a plain property of the object.
        {"b.BackgroundColor = 'red'; b.backgroundcolor = 'red'; b.border.Width = 9; bg(b)",
         "||0|0|00FFFFFF|00FFFFFF"},
        // A conversion that throws changes nothing and reaches the script.
        {"let e1; try { b.backgroundColor = Symbol('no'); } catch (e) { e1 = e instanceof TypeError; }"
         "let e2; try { b.cornerRadius = {valueOf() { throw 'no'; }}; } catch (e) { e2 = e; }"
         "let e3; try { b.border.focusColor = {toString() { throw 'no'; }}; } catch (e) { e3 = e; }"
         "[e1, e2, e3, bg(b)].join()",
         "true,no,no,||0|0|00FFFFFF|00FFFFFF"},
        // "border" is read-only: assigning changes nothing, strict code gets a TypeError.
        {"const first = b.border; b.border = 5;"
         "let strict; try { (function () { 'use strict'; b.border = 3; })(); } catch (e) {"
         " strict = e instanceof TypeError; }"
         "[first === b.border, strict].join()",
         "true,true"},
        // One border object per model, the same on every read; its own properties are the three.
        {"const kept = b.border; kept.width = 6; const other = ui.BackgroundBox({});"
         "[b.border.width, other.border === b.border, Object.getOwnPropertyNames(kept).sort().join('+'),"
         " ['border', 'backgroundColor', 'backgroundImage', 'cornerRadius'].every(n => "
         "b.hasOwnProperty(n))].join()",
         "6,false,color+focusColor+width,true"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (run ("{ const b = ui.BackgroundBox({}); " + std::string (c.script) + " }"), c.expected)
            << c.script;
}

//==============================================================================
TEST_F (BackgroundScriptTest, StoresBeforeADeliveryCoalesceIntoOneOfEachKind)
{
    auto* model = load ("{test_background_box: ~, background_color: green}");
    ASSERT_NE (model, nullptr);
    auto control = makeControl (*model);
    EXPECT_EQ (control->backgroundColour, juce::Colours::green) << "the control applies what it finds";

    struct Case
    {
        const char* script;
        int colourDeliveries;
        int imageDeliveries;
        juce::uint32 colourAfterwards;
    };

    // Each script runs while the message thread waits, then the deliveries run. The same value
    // again still asks for a delivery.
    const Case cases[] = {
        {"for (let i = 0; i < 10; ++i) box.backgroundColor = i < 9 ? 'red' : 'blue';", 1, 0, 0xff0000ff},
        {"box.backgroundImage = 'bg_test_panel.svg'; box.cornerRadius = 3;", 1, 1, 0xff0000ff},
        {"box.border.width = 2; box.border.color = 'red'; box.backgroundColor = 'zzz';", 1, 0, 0xff0000ff},
        {"box.backgroundColor = box.backgroundColor;", 1, 0, 0xff0000ff},
        {"box.backgroundImage = ''; box.backgroundImage = 'bg_test_panel.svg';", 0, 1, 0xff0000ff},
        {"box.border.focusColor = 'FF00FF00'; box.backgroundColor = '00000000';", 1, 0, 0x00000000},
        {"box.BackgroundColor = 'red'; box.width = 30;", 0, 0, 0x00000000},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.script);
        const auto colours = control->numColourDeliveries;
        const auto images = control->numImageDeliveries;
        run (c.script);
        svtest::pumpMessagesFor (30);
        EXPECT_EQ (control->numColourDeliveries - colours, c.colourDeliveries);
        EXPECT_EQ (control->numImageDeliveries - images, c.imageDeliveries);
        EXPECT_EQ (control->backgroundColour.getARGB(), c.colourAfterwards);
    }

    // The deliveries took the radius, the border and the picture of the context's assets.
    EXPECT_EQ (control->cornerRadius, 3.0);
    EXPECT_EQ (control->borderWidth, 2.0);
    EXPECT_EQ (control->borderColour, juce::Colours::red);
    EXPECT_EQ (control->focusColour.getARGB(), 0xff00ff00u);
    ASSERT_NE (control->backgroundDrawable, nullptr);
    EXPECT_FALSE (control->backgroundDrawable->retina);
}

TEST_F (BackgroundScriptTest, AStoreWhileADeliveryRunsPostsTheNextOne)
{
    auto* model = load ("{test_background_box: ~}");
    ASSERT_NE (model, nullptr);
    auto control = makeControl (*model);

    control->duringColours = [this] { run ("box.backgroundColor = 'blue';"); };
    run ("box.backgroundColor = 'red';");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return control->numColourDeliveries == 3; }));
    EXPECT_EQ (control->backgroundColour, juce::Colours::blue);
    svtest::pumpMessagesFor (30);
    EXPECT_EQ (control->numColourDeliveries, 3) << "one at attaching, one per store after the flag cleared";
}

TEST_F (BackgroundScriptTest, ADeliveryWithoutControlCallsNobodyAndTheNextStorePostsAgain)
{
    auto* model = load ("{test_background_box: ~}");
    ASSERT_NE (model, nullptr);

    auto control = makeControl (*model);
    control.reset();
    run ("box.backgroundColor = 'red'; box.backgroundImage = 'bg_test_panel.svg';");
    svtest::pumpMessagesFor (30);

    control = makeControl (*model);
    EXPECT_EQ (control->backgroundColour, juce::Colours::red);
    EXPECT_EQ (control->numColourDeliveries, 1);

    run ("box.backgroundColor = 'blue';");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return control->numColourDeliveries == 2; }))
        << "the flag was cleared by the delivery that found nobody";
    EXPECT_EQ (control->backgroundColour, juce::Colours::blue);
}

TEST_F (BackgroundScriptTest, ThePlayEditionPostsOneDeliveryPerStore)
{
    struct PlayEditionScope
    {
        PlayEditionScope() { OndrelEngine::setEdition (OndrelEngine::Edition::play); }
        ~PlayEditionScope() { OndrelEngine::setEdition (OndrelEngine::Edition::drum); }
    };

    const PlayEditionScope edition;
    auto* model = load ("{test_background_box: ~}");
    ASSERT_NE (model, nullptr);
    auto control = makeControl (*model);

    run ("box.backgroundColor = 'red'; box.backgroundColor = 'blue'; box.border.width = 1;"
         "box.backgroundImage = 'bg_test_panel.svg';");
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return control->numColourDeliveries == 4 && control->numImageDeliveries == 2; }));
    EXPECT_EQ (control->backgroundColour, juce::Colours::blue);
    EXPECT_NE (control->backgroundDrawable, nullptr);
}

TEST_F (BackgroundScriptTest, TheWindowReadsItsBackgroundFromTheRootNode)
{
    EXPECT_EQ (
        run ("String(ui.loadUIfromYAML('window: {id: win, background_image: panel.png, corner_radius: 12,"
             " border: {width: 3, color: red}, border.width: 9}'))"),
        "true");
    EXPECT_EQ (run ("bg(ui.getControlById('win'))"), "panel.png||12|3|red|00FFFFFF");
    EXPECT_EQ (run ("{ const w = ui.getControlById('win'); w.cornerRadius = 'x'; w.border.focusColor = 5;"
                    " [w.cornerRadius, w.border === w.border, w.border.focusColor, w.width].join() }"),
               "NaN,true,5,640");
}

//==============================================================================
TEST_F (BackgroundScriptTest, BoundValuesReplaceTheirGroupOnEveryChange)
{
    run ("_registerBinding('look', 'fill', 'FF00FF00'); _registerBinding('look', 'radius', '4');"
         "_registerBinding('look', 'width', 2);");

    // One bound key binds the whole colour group; a bound value wins over the plain one; a text
    // bound to a number keeps the number; the nested and the flat border keys bind alike.
    ASSERT_NE (load ("{test_background_box: ~, background_color: red, background_color&: look.fill,"
                     " corner_radius: 7, corner_radius&: look.radius, border: {width&: look.width}}"),
               nullptr);
    EXPECT_EQ (run ("bg(box)"), "|FF00FF00|7|2|00FFFFFF|00FFFFFF");
    ASSERT_NE (load ("{test_background_box: ~, border.width&: look.width}", "flat"), nullptr);
    EXPECT_EQ (run ("bg(flat)"), "||0|2|00FFFFFF|00FFFFFF");

    // The first values' deliveries find no control yet.
    svtest::pumpMessagesFor (30);
    auto* model = modelNamed ("box");
    ASSERT_NE (model, nullptr);
    auto control = makeControl (*model);

    // Ten binding changes before the message thread runs: one delivery, seeing the last value.
    // Values the script set meanwhile are replaced only where the table holds the name.
    run ("box.border.color = 'blue'; box.backgroundImage = 'bg_test_panel.svg';"
         "for (let i = 0; i < 10; ++i) _updateBinding('look', 'fill', i < 9 ? 'red' : 'FF0000FF');"
         "_updateBinding('look', 'radius', 4);");
    svtest::pumpMessagesFor (30);
    EXPECT_EQ (control->numColourDeliveries, 2);
    EXPECT_EQ (control->numImageDeliveries, 2);
    EXPECT_EQ (control->backgroundColour.getARGB(), 0xff0000ffu);
    EXPECT_EQ (run ("bg(box)"), "bg_test_panel.svg|FF0000FF|4|2|blue|00FFFFFF");
}

TEST_F (BackgroundScriptTest, AnInstrumentValueReachesTheFieldsAsTextOrNumber)
{
    // "background_image&" takes the parameter's number as text; the parameter's change comes
    // through the poll and asks for one delivery of its group only.
    ASSERT_NE (
        load ("{test_background_box: ~, background_image: plain.png, background_image&: instrument.glow,"
              " corner_radius&: instrument.glow}"),
        nullptr);
    EXPECT_EQ (run ("bg(box)"), "2.000000||2|0|00FFFFFF|00FFFFFF");

    svtest::pumpMessagesFor (30);
    auto* model = modelNamed ("box");
    ASSERT_NE (model, nullptr);
    auto control = makeControl (*model);
    owner.changeGlow (5.0);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return control->numImageDeliveries == 2; }));
    svtest::pumpMessagesFor (30);
    EXPECT_EQ (control->numColourDeliveries, 2);
    EXPECT_EQ (control->cornerRadius, 5.0);
    EXPECT_EQ (run ("bg(box)"), "5.000000||5|0|00FFFFFF|00FFFFFF");

    // An unknown parameter binds nothing: the script hears of it, the plain value stays.
    EXPECT_EQ (
        run ("let said; try { ui.BackgroundBox({backgroundColor: 'red', 'background_color&': "
             "'instrument.nothing'}); }"
             " catch (e) { said = String(e); } said"),
        "Tried to bind to instrument property nothing but it doesn't exist. for control with id:  of type: "
        "undefined");
}

TEST_F (BackgroundScriptTest, AGroupWithAnUnregisteredBindingGetsNoFirstValueButLaterChanges)
{
    // The registration stops at the script binding the script does not have: the parameter
    // bound before it stays registered, but the group's first values are not delivered.
    ASSERT_NE (load ("{test_background_box: ~, background_color: green, background_color&: instrument.glow,"
                     " corner_radius&: nowhere.radius, border.width: 1}"),
               nullptr);
    EXPECT_EQ (run ("bg(box)"), "|green|0|1|00FFFFFF|00FFFFFF");

    owner.changeGlow (5.0);
    EXPECT_EQ (run ("bg(box)"), "|5.000000|0|1|00FFFFFF|00FFFFFF");
}

TEST_F (BackgroundScriptTest, BindingsFiringWhileTheControlPaintsHandOverWholeValues)
{
    // The script thread stores through bindings and setters while the message thread delivers,
    // parses and paints: every text the control reads is a copy taken under the mixin's lock.
    run ("_registerBinding('look', 'fill', 'red'); _registerBinding('look', 'image', 'none.png');");
    ASSERT_NE (load ("{test_background_box: ~, background_color&: look.fill, background_image&: look.image,"
                     " border.width: 2, corner_radius: 3}"),
               nullptr);
    svtest::pumpMessagesFor (30);
    auto* model = modelNamed ("box");
    ASSERT_NE (model, nullptr);
    auto control = makeControl (*model);
    control->setSize (40, 20);

    std::atomic<bool> done{false};
    std::thread script (
        [&]
        {
            evaluate (*container,
                      "for (let i = 0; i < 300; ++i) {"
                      " _updateBinding('look', 'fill', i % 2 ? 'FF0000FF' : 'FF00FF00');"
                      " _updateBinding('look', 'image', i % 3 ? 'bg_test_panel.svg' : 'none.png');"
                      " box.border.color = 'FF' + String(100000 + i); box.cornerRadius = i % 5; }"
                      "_updateBinding('look', 'fill', 'FFFF0000'); _updateBinding('look', 'image', '');");
            done = true;
        });

    while (!done)
    {
        control->createComponentSnapshot (control->getLocalBounds());
        svtest::pumpMessagesFor (1);
    }

    script.join();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return control->backgroundColour == juce::Colours::red; }));
    svtest::pumpMessagesFor (30);
    EXPECT_EQ (control->backgroundDrawable, nullptr);
    EXPECT_EQ (control->createComponentSnapshot (control->getLocalBounds()).getPixelAt (20, 10),
               juce::Colours::red);
}

//==============================================================================
TEST_F (BackgroundScriptTest, ABorderObjectKeptAfterItsModelWentDoesNothing)
{
    run ("globalThis.kept = ui.BackgroundBox({border: {width: 4}}).border; kept.width");
    EXPECT_EQ (run ("kept.width"), "4");
    ASSERT_TRUE (collectBoxes());
    EXPECT_EQ (run ("kept.width = 8; kept.color = 'red'; [typeof kept.width, typeof kept.color].join()"),
               "undefined,undefined");
}

TEST_F (BackgroundScriptTest, ADeliveryPostedForAModelThatWentRunsNothing)
{
    // The stores post deliveries; the model goes before the message thread runs them.
    run ("(() => { const b = ui.BackgroundBox({}); b.backgroundColor = 'red'; b.backgroundImage = 'x.png'; "
         "})()");
    ASSERT_TRUE (collectBoxes());
    svtest::pumpMessagesFor (30);
    EXPECT_EQ (run ("bg(ui.BackgroundBox({cornerRadius: 2}))"), "||2|0|00FFFFFF|00FFFFFF");
}

TEST_F (BackgroundScriptTest, EachScriptEnvironmentKeepsItsOwnBorderTemplate)
{
    // A second environment set up and torn down beside this one: its templates go with it, this
    // one's stay, so new models here still get their border object.
    {
        NodeContainer other;
        EXPECT_EQ (evaluate (other, "OndrelEngine.UI.BackgroundBox({border: {width: 3}}).border.width"), "3");
    }

    EXPECT_EQ (run ("bg(ui.BackgroundBox({border: {color: 'red'}}))"), "||0|0|red|00FFFFFF");
}
