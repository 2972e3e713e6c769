#pragma once

#include <engine/oe_pub.h>
#include <ui/control_type_registry.h>
#include <ui/js_ui_wrapper.h>
#include <ui/ui_context.h>
#include <ui/ui_hierarchy.h>
#include <ui/ui_model_base.h>

#include <common/sv_message_pump.h>
#include <oe-shell/scripting/script_test_support.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace oeuitest
{

/** A stand-in for a script engine instance: the UI layer only uses the isolate as a key here. */
inline v8::Isolate* fakeIsolate (int number)
{
    static char isolates[8];
    return reinterpret_cast<v8::Isolate*> (&isolates[number]);
}

class TestModel;

/** A control as the real ones are made: it applies its model's visibility, stores itself as the
    model's control and listener and clears both when it goes. */
class TestControl : public juce::Component, public UiModelBase::Listener
{
public:
    explicit TestControl (UiModelBase& modelToShow);
    ~TestControl() override;

    UiModelBase& model;

    /** A part of the control's own, which is no model's control. */
    juce::Component ownPart;

    static inline int numAlive = 0;
};

/** A control that shows its children's controls in a content component, as the scroll view does. */
class TestScrollControl : public TestControl, public ChildControlHost
{
public:
    using TestControl::TestControl;

    juce::Component& getChildControlHolder() override { return content; }

    juce::Component content;
};

/** A model of the tests, whose fields the tests set as the script would. */
class TestModel : public UiModelBase
{
public:
    TestModel (v8::Isolate* isolateToUse, std::string typeText, std::string idText, bool scrolls = false)
        : UiModelBase (isolateToUse, std::move (typeText), std::move (idText)), makesScrollControl (scrolls)
    {
    }

    juce::Component* createControl() override
    {
        ++numControlsBuilt;

        if (onCreateControl)
            onCreateControl();

        std::unique_ptr<TestControl> made = makesScrollControl ? std::make_unique<TestScrollControl> (*this)
                                                               : std::make_unique<TestControl> (*this);
        return made.release(); // owned by the control tree from here on
    }

    /** A model of a script class's constructor callback: made from the description object. */
    TestModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
        : UiModelBase (description, isolateToUse), makesScrollControl (false)
    {
    }

    /** Ties the model to its script object, which owns it from then on. */
    void wrap (v8::Local<v8::Object> object) { wrapModel (object); }

    void setVisible (bool shouldBeVisible) { visible = shouldBeVisible; }

    const bool makesScrollControl;
    int numControlsBuilt = 0;
    std::function<void()> onCreateControl;

    /** The control applies the common properties as the real controls do. */
    void applyTo (juce::Component& component) const { applyCommonProperties (component); }
};

inline TestControl::TestControl (UiModelBase& modelToShow) : model (modelToShow)
{
    component = this;

    if (auto* testModel = dynamic_cast<TestModel*> (&model))
        testModel->applyTo (*this);
    else
        setVisible (model.isVisible());

    addAndMakeVisible (ownPart);
    model.setControl (this);
    model.setListener (this);
    ++numAlive;
}

inline TestControl::~TestControl()
{
    model.setControl (nullptr);
    model.setListener (nullptr);
    --numAlive;
}

/** Owns the models the tests make: in the plug-ins their script objects own them. */
class ModelPool
{
public:
    TestModel& make (v8::Isolate* isolate, std::string type, std::string id = {}, bool scrolls = false)
    {
        models.push_back (std::make_unique<TestModel> (isolate, std::move (type), std::move (id), scrolls));
        return *models.back();
    }

    /** Parents go before their children (which the tests make later), as a parent holds its
        children alive in the plug-ins. */
    void clear()
    {
        for (auto& model : models)
            model.reset();

        models.clear();
    }

    std::vector<std::unique_ptr<TestModel>> models;
};

//==============================================================================
/**
    A real script class for a test model class, as the control model classes will have one:
    Model gets a constructor function (with the common interface of initTemplate), a factory
    method of OndrelEngine.UI named className that makes a model from a description object, and
    the YAML type yamlType.

    Model needs: a constructor (description object, isolate); `bool readFromJs (object, keys)`
    and `bool readFromYaml (node, keys)`, which run after the description's "&" keys are bound;
    and createControl. A model class with mixins adds the mixins' script set-up in extraSetUp
    (the function template, before its constructor function is made).

    Keep the result in a static of the test file:
        const bool added = ScriptModelClass<MyModel>::add ("MyModel", "my_model");
*/
template <typename Model> struct ScriptModelClass
{
    using ExtraSetUp = std::function<void (v8::Isolate*, v8::Local<v8::FunctionTemplate>)>;

    static bool add (std::string className, std::string yamlType, ExtraSetUp extraSetUp = {})
    {
        ControlTypeRegistry::registerType (yamlType,
                                           [] (v8::Isolate* isolate, const YAML::Node& node) -> UiModelBase*
                                           {
                                               auto constructor = constructors().get (isolate);

                                               if (constructor.IsEmpty())
                                                   return nullptr;

                                               auto* made = dynamic_cast<Model*> (
                                                   constructModelForNode (isolate, constructor, node));

                                               if (made == nullptr)
                                                   return nullptr;

                                               const auto keys = flattenYamlProperties (*made, node);
                                               return made->readFromYaml (node, keys) ? made : nullptr;
                                           });

        return JSUiWrapper::addModelClass (
            {[className, extraSetUp] (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> userInterfaceType)
             {
                 auto type = v8::FunctionTemplate::New (isolate, &construct);
                 type->SetClassName (v8::String::NewFromUtf8 (isolate, className.c_str()).ToLocalChecked());
                 UiModelBase::initTemplate (isolate, type);

                 if (extraSetUp)
                     extraSetUp (isolate, type);

                 constructors().set (isolate,
                                     type->GetFunction (isolate->GetCurrentContext()).ToLocalChecked());
                 userInterfaceType->PrototypeTemplate()->Set (
                     isolate, className.c_str(), v8::FunctionTemplate::New (isolate, &makeFromScript));
             },
             [] (v8::Isolate* isolate) { constructors().erase (isolate); }});
    }

    static ConstructorTable& constructors()
    {
        static ConstructorTable table;
        return table;
    }

    /** The constructor callback: makes the model, ties it to the new object, binds the
        description's "&" keys and reads it. */
    static void construct (const v8::FunctionCallbackInfo<v8::Value>& info)
    {
        UiModelBase::guardCallback (info,
                                    [&info]
                                    {
                                        auto* isolate = info.GetIsolate();

                                        if (!info.IsConstructCall())
                                            return OndrelEngine::throwScriptString (isolate, "use new");

                                        auto description = info.Length() > 0 && info[0]->IsObject()
                                                               ? info[0].As<v8::Object>()
                                                               : v8::Object::New (isolate);
                                        auto* model =
                                            new Model (description, isolate); // owned by its script object
                                        model->wrapModel (info.This());
                                        const auto keys = flattenJsProperties (*model, description);
                                        model->readFromJs (description, keys);
                                    });
    }

    /** OndrelEngine.UI.<className> (description). */
    static void makeFromScript (const v8::FunctionCallbackInfo<v8::Value>& info)
    {
        UiModelBase::guardCallback (
            info,
            [&info]
            {
                auto* isolate = info.GetIsolate();
                auto constructor = constructors().get (isolate);
                v8::Local<v8::Value> arguments[] = {
                    info.Length() > 0 ? info[0] : v8::Undefined (isolate).As<v8::Value>()};
                v8::Local<v8::Object> made;

                if (!constructor.IsEmpty() &&
                    constructor->NewInstance (isolate->GetCurrentContext(), 1, arguments).ToLocal (&made))
                    info.GetReturnValue().Set (made);
            });
    }
};

/** The test model with a real script class: "TestModel" (OndrelEngine.UI.TestModel) and the YAML
    type "test_model". It reads only the common properties; it counts the models alive. */
class ScriptTestModel : public TestModel
{
public:
    ScriptTestModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
        : TestModel (description, isolateToUse)
    {
        ++numAlive;
    }

    ~ScriptTestModel() override { --numAlive; }

    bool readFromJs (v8::Local<v8::Object> description, const BoundKeys& keys)
    {
        return readBaseFromJs (description, keys);
    }

    bool readFromYaml (const YAML::Node& node, const BoundKeys& keys)
    {
        return readBaseFromYaml (node, keys);
    }

    static inline std::atomic<int> numAlive{0};
    static inline const bool added = ScriptModelClass<ScriptTestModel>::add ("TestModel", "test_model");
};

//==============================================================================
/** A processor's side of the UI context that has no parameters, no UI assets and no instruments
    until a test puts some in, and ignores every write; a test's owner overrides what it shows. */
class StubUiContextOwner : public UiContextOwner
{
public:
    ParameterEntry* getParameterEntry (int32_t) override { return nullptr; }
    ParameterEntry* findParameterEntry (const std::string&) override { return nullptr; }
    void setParametersDirty (bool) override {}
    bool areParametersDirty() const override { return false; }
    void setHostParameterValue (ParameterEntry&, float) override {}
    void beginHostGesture (ParameterEntry&) override {}
    void endHostGesture (ParameterEntry&) override {}
    const std::vector<OndrelEngine::OEPub*>& getInstruments() const override { return instruments; }
    UiAssets* getUiAssets() override { return nullptr; }
    void uiContextChanged (UiContext*) override {}

    std::vector<OndrelEngine::OEPub*> instruments;
};

//==============================================================================
/** A processor's side with an engine of its own, as a plug-in's processor has: the UI context
    the engine's script environment makes is kept in `context`. */
class EngineUiContextOwner : public StubUiContextOwner
{
public:
    void uiContextChanged (UiContext* newContext) override { context = newContext; }

    OndrelEngine::OEPub engine;
    std::atomic<UiContext*> context{nullptr};
};

/** Makes a script environment for the owner's engine, so that its UI context is the owner's. */
inline std::unique_ptr<OndrelEngine::NodeContainer> startEngineScripts (EngineUiContextOwner& owner)
{
    JSUiWrapper::installInScriptHost();
    UiContextOwner::registerForEngine (&owner.engine, &owner);
    OndrelEngine::NodeContainer::Options options;
    options.targetEngine = &owner.engine;
    return std::make_unique<OndrelEngine::NodeContainer> (std::move (options));
}

/** Ends the script environment, then takes the owner off its engine. */
inline void stopEngineScripts (std::unique_ptr<OndrelEngine::NodeContainer>& container,
                               EngineUiContextOwner& owner)
{
    container.reset();
    UiContextOwner::registerForEngine (&owner.engine, nullptr);
}

//==============================================================================
/** A test with a script environment of its own, in a script host that knows the user
    interface's script classes. */
class ScriptHostTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { JSUiWrapper::installInScriptHost(); }

    OndrelEngine::NodeContainer container;
};

//==============================================================================
/** Posts a native function to the container's script thread, where it runs inside a handle
    scope; its answer arrives in the future. */
template <typename Function>
auto postToScriptThread (OndrelEngine::NodeContainer& container, Function function)
    -> std::future<decltype (function (static_cast<v8::Isolate*> (nullptr)))>
{
    using Answer = decltype (function (static_cast<v8::Isolate*> (nullptr)));
    auto result = std::make_shared<std::promise<Answer>>();
    auto answer = result->get_future();

    container.post (
        [result, function]
        {
            auto* isolate = v8::Isolate::GetCurrent();
            const v8::HandleScope scope (isolate);
            result->set_value (function (isolate));
        });

    return answer;
}

/** Runs a native function on the container's script thread and gives its answer, delivering the
    message thread's tasks meanwhile (the script thread may wait for one, as a removal does).
    Call it on the message thread. */
template <typename Function> auto onScriptThread (OndrelEngine::NodeContainer& container, Function function)
{
    auto answer = postToScriptThread (container, function);

    svtest::pumpMessagesUntil (
        [&answer] { return answer.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }, 60000);
    return answer.get();
}

/** Makes a model of a YAML control type on the script thread, as the loader does, and keeps its
    object as the global "box"; nullptr when the type makes none or not a Model. */
template <typename Model>
Model* loadBox (OndrelEngine::NodeContainer& container, const std::string& type, const std::string& yaml)
{
    return onScriptThread (
        container,
        [type, yaml] (v8::Isolate* isolate) -> Model*
        {
            auto context = isolate->GetCurrentContext();
            auto* made = ControlTypeRegistry::create (type, isolate, YAML::Load (yaml));

            if (made == nullptr)
                return nullptr;

            context->Global()
                ->Set (context, v8::String::NewFromUtf8Literal (isolate, "box"), made->getJsObject())
                .Check();
            return dynamic_cast<Model*> (made);
        });
}

/** The model behind the global "box", or nullptr when it holds none of that class. */
template <typename Model> Model* box (OndrelEngine::NodeContainer& container)
{
    return onScriptThread (
        container,
        [] (v8::Isolate* isolate) -> Model*
        {
            auto context = isolate->GetCurrentContext();
            auto value = context->Global()
                             ->Get (context, v8::String::NewFromUtf8Literal (isolate, "box"))
                             .ToLocalChecked();
            return dynamic_cast<Model*> (UiModelBase::fromJs (value));
        });
}

/** Runs a script on the script thread and gives its completion value as text (or "threw: " and
    the description), delivering the message thread's tasks meanwhile. Call it on the message
    thread. */
inline std::string evaluateDelivering (OndrelEngine::NodeContainer& container, const std::string& source)
{
    auto result = std::make_shared<std::promise<std::string>>();
    auto answer = result->get_future();

    std::thread evaluator ([&container, source, result]
                           { result->set_value (OndrelEngine::testing::evaluate (container, source)); });
    svtest::pumpMessagesUntil (
        [&answer] { return answer.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }, 60000);
    evaluator.join();

    // What the script posted to the message thread is queued before this marker, so it has been
    // delivered once the marker has: the caller sees the script's whole effect.
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { delivered->store (true); });
    svtest::pumpMessagesUntil ([&delivered] { return delivered->load(); }, 60000);
    return answer.get();
}

/** The script text of a JavaScript string literal holding the text. */
inline std::string quoted (const std::string& text)
{
    std::string literal = "'";

    for (const auto character : text)
    {
        if (character == '\n')
            literal += "\\n";
        else if (character == '\'' || character == '\\')
            literal += std::string ("\\") + character;
        else
            literal += character;
    }

    return literal + "'";
}

} // namespace oeuitest
