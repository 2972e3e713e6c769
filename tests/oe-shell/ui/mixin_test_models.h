#pragma once

// A control model class carrying the bounds, margin, font and key mixins as a text box's model
// does, with a script class ("MixinBox" on the user interface object, YAML type
// "test_mixin_box"), and a text-box control for it: what the real text controls will do, in one
// place, for the mixins' tests.

#include "ui_test_models.h"

#include <ui/has_bounds.h>
#include <ui/has_font.h>
#include <ui/has_margin.h>
#include <ui/keyable.h>
#include <ui/ui_context.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace mixintest
{

/** The model: the base, then the mixins in the order the real models combine them. */
class MixinTestModel : public UiModelBase,
                       public HasBounds<MixinTestModel>,
                       public HasMargin<MixinTestModel>,
                       public HasFont<MixinTestModel>,
                       public Keyable<MixinTestModel>
{
public:
    MixinTestModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
        : UiModelBase (description, isolateToUse)
    {
        createMarginObject();
        ++numAlive;
    }

    ~MixinTestModel() override { --numAlive; }

    juce::Component* createControl() override;

    bool readFromJs (v8::Local<v8::Object> options, const BoundKeys& keys)
    {
        readBaseFromJs (options, keys);
        HasBounds::readFromJs (options, keys);
        HasMargin::readFromJs (options, keys);
        HasFont::readFromJs (options, keys);
        Keyable::readFromJs (options, keys);
        return true;
    }

    bool readFromYaml (const YAML::Node& node, const BoundKeys& keys)
    {
        return readBaseFromYaml (node, keys) && HasBounds::readFromYaml (node, keys) &&
               HasMargin::readFromYaml (node, keys) && HasFont::readFromYaml (node, keys) &&
               Keyable::readFromYaml (node, keys);
    }

    static void setUpMixins (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
    {
        HasBounds::initTemplate (isolate, type);
        HasMargin::initTemplate (isolate, type);
        HasFont::initTemplate (isolate, type);
        Keyable::initTemplate (isolate, type);
    }

    static inline std::atomic<int> numAlive{0};
    static inline const bool added =
        oeuitest::ScriptModelClass<MixinTestModel>::add ("MixinBox", "test_mixin_box", &setUpMixins) &&
        JSUiWrapper::addModelClass ({{}, &HasMargin::forgetIsolate});
};

/** A text box as the real one will be: the border follows the margins, the text the font, and its
    key listener hands key presses to the model. It also notes what it was told. */
class MixinTestControl : public juce::TextEditor,
                         public UiModelBase::Listener,
                         public HasMargin<MixinTestModel>::Listener,
                         public HasFont<MixinTestModel>::Listener,
                         public Keyable<MixinTestModel>::Handler
{
public:
    using MarginListener = HasMargin<MixinTestModel>::Listener;
    using FontListener = HasFont<MixinTestModel>::Listener;

    MixinTestControl (MixinTestModel& modelToShow, UiAssets* assets) : shown (modelToShow)
    {
        component = this;
        MarginListener::model = &shown;
        FontListener::model = &shown;
        owner = &shown;

        applyMargins (shown.getMargins());
        shown.setMarginListener (this);
        applyModelFont (assets);
        shown.setFontListener (this);
        addKeyListener (this);

        shown.setControl (this);
        shown.setListener (this);
    }

    ~MixinTestControl() override
    {
        shown.setMarginListener (nullptr);
        shown.setFontListener (nullptr);
        shown.setControl (nullptr);
        shown.setListener (nullptr);
    }

    void marginChanged (const Margins& margins) override
    {
        marginsSeen.push_back (margins);
        applyMargins (margins);
    }

    void fontChanged (UiAssets* assets, const FontValues& values) override
    {
        FontListener::fontChanged (assets, values);
        fontsSeen.push_back (values);
        setJustification (FontListener::justification);
        applyFontToAllText (*FontListener::font);
        applyColourToAllText (FontListener::textColour);
    }

    /** The key press as the toolkit offers it to the control's key listeners; the answer is
        whether it was consumed. */
    bool offerKey (const juce::KeyPress& key)
    {
        return static_cast<juce::KeyListener&> (*this).keyPressed (key, this);
    }

    /** A key release or state change as the toolkit offers it. */
    bool offerKeyState (bool isKeyDown)
    {
        return static_cast<juce::KeyListener&> (*this).keyStateChanged (isKeyDown, this);
    }

    void applyMargins (const Margins& margins)
    {
        setBorder (juce::BorderSize<int> (margins.top, margins.left, margins.bottom, margins.right));
    }

    MixinTestModel& shown;
    std::vector<Margins> marginsSeen;
    std::vector<FontValues> fontsSeen;
};

inline juce::Component* MixinTestModel::createControl()
{
    auto* context = getUiContext();
    return new MixinTestControl (*this,
                                 context != nullptr ? context->getAssets() : nullptr); // owned by the caller
}

/** Builds a box from a YAML control node as the description's loader does (the registry's
    factory), stores its script object as the global `name` and gives the model, or null. */
inline MixinTestModel* loadBox (OndrelEngine::NodeContainer& container, const std::string& yaml,
                                const std::string& name = "box")
{
    return oeuitest::onScriptThread (
        container,
        [yaml, name] (v8::Isolate* isolate) -> MixinTestModel*
        {
            auto context = isolate->GetCurrentContext();
            auto* model = ControlTypeRegistry::create ("test_mixin_box", isolate, YAML::Load (yaml));

            if (model == nullptr)
                return nullptr;

            context->Global()
                ->Set (context, v8::String::NewFromUtf8 (isolate, name.c_str()).ToLocalChecked(),
                       model->getJsObject())
                .Check();
            return dynamic_cast<MixinTestModel*> (model);
        });
}

/** The model behind the script value the expression gives, or null. */
inline MixinTestModel* modelOf (OndrelEngine::NodeContainer& container, const std::string& expression)
{
    return oeuitest::onScriptThread (
        container,
        [expression] (v8::Isolate* isolate) -> MixinTestModel*
        {
            auto context = isolate->GetCurrentContext();
            auto source = v8::String::NewFromUtf8 (isolate, expression.c_str()).ToLocalChecked();
            v8::Local<v8::Script> script;
            v8::Local<v8::Value> value;

            if (!v8::Script::Compile (context, source).ToLocal (&script) ||
                !script->Run (context).ToLocal (&value))
                return nullptr;

            return dynamic_cast<MixinTestModel*> (UiModelBase::fromJs (value));
        });
}

/** Makes the control of a model on the message thread, as the UI wrapper does. */
inline std::unique_ptr<MixinTestControl> makeControl (MixinTestModel& model)
{
    return std::unique_ptr<MixinTestControl> (static_cast<MixinTestControl*> (model.createControl()));
}

/** A box's description and the text a script reads back from the box it builds. */
struct DescriptionCase
{
    const char* yaml;
    const char* expected;
};

/** Builds each case's box as the global "box" and expects readBack () to give the case's text. */
template <size_t numCases, typename ReadBack>
void expectDescriptionsReadBack (OndrelEngine::NodeContainer& container,
                                 const DescriptionCase (&cases)[numCases], ReadBack readBack)
{
    for (const auto& c : cases)
    {
        ASSERT_NE (loadBox (container, c.yaml), nullptr) << c.yaml;
        EXPECT_EQ (readBack(), c.expected) << c.yaml;
    }
}

} // namespace mixintest
