#pragma once

#include <ui/can_midi_learn.h>
#include <ui/can_scroll_and_zoom.h>
#include <ui/clickable.h>
#include <ui/control_type_registry.h>
#include <ui/has_background.h>
#include <ui/has_bounds.h>
#include <ui/has_font.h>
#include <ui/has_margin.h>
#include <ui/js_ui_wrapper.h>
#include <ui/keyable.h>
#include <ui/ui_model_base.h>

#include <juce_events/juce_events.h>
#include <yaml-cpp/yaml.h>

#include <atomic>
#include <string>
#include <type_traits>
#include <vector>

/**
    What every control model shares beyond the model base: the script class family
    (ControlClass), the readers of script arrays and the hand-over of changes to the control
    (notifyControl, CoalescedNotification). controls/README.md shows how a control uses them.
*/
namespace ControlPattern
{
//==============================================================================
/** The class whose mixins a model carries: the model itself, or for a model class that extends
    another control's model (it says so with `using InheritedControl = JSOtherModel;`) the
    mixins' model of that one. The pad extends the trigger and keeps the trigger's mixins. */
template <typename M, typename = void> struct MixinOwnerOf
{
    using type = M;
};

template <typename M> struct MixinOwnerOf<M, std::void_t<typename M::InheritedControl>>
{
    using type = typename MixinOwnerOf<typename M::InheritedControl>::type;
};

template <typename M> using MixinOwner = typename MixinOwnerOf<M>::type;

/** Whether the model M carries the mixin (HasBounds, HasBackground …). */
template <template <typename> class Mixin, typename M>
inline constexpr bool hasMixin = std::is_base_of_v<Mixin<MixinOwner<M>>, M>;

/** A list of mixins, for a model to name those that only the drum edition's build of it
    carries: `using DrumEditionOnlyMixins = ControlPattern::MixinList<Clickable>;`. */
template <template <typename> class... Mixins> struct MixinList
{
};

template <template <typename> class> struct MixinTag
{
};

template <template <typename> class Mixin, typename List> struct ListsMixin : std::false_type
{
};

template <template <typename> class Mixin, template <typename> class... Listed>
struct ListsMixin<Mixin, MixinList<Listed...>>
    : std::bool_constant<(std::is_same_v<MixinTag<Mixin>, MixinTag<Listed>> || ...)>
{
};

template <typename M, typename = void> struct DrumEditionOnlyMixinsOf
{
    using type = MixinList<>;
};

template <typename M> struct DrumEditionOnlyMixinsOf<M, std::void_t<typename M::DrumEditionOnlyMixins>>
{
    using type = typename M::DrumEditionOnlyMixins;
};

/** Whether the model M carries the mixin in the edition that runs: hasMixin, less the mixins
    that its mixins' model lists as DrumEditionOnlyMixins while the play edition runs. */
template <template <typename> class Mixin, typename M> bool carriesMixin() noexcept
{
    if constexpr (!hasMixin<Mixin, M>)
        return false;
    else if constexpr (ListsMixin<Mixin, typename DrumEditionOnlyMixinsOf<MixinOwner<M>>::type>::value)
        return !UiModelBase::isPlayEdition();
    else
        return true;
}

/** The model class a control extends (InheritedControl), or void. */
template <typename M, typename = void> struct InheritedControlOf
{
    using type = void;
};

template <typename M> struct InheritedControlOf<M, std::void_t<typename M::InheritedControl>>
{
    using type = typename M::InheritedControl;
};

//==============================================================================
/** The two texts of a constructor called the wrong way. */
inline constexpr const char* argumentErrorText = "Argument Error: Expected exactly 1 Object arguments";
inline constexpr const char* typeErrorText = "Type Error: Expected exactly 1 Object argument";

/** The text of the TypeError a script array reader throws for a value that is no array. */
inline constexpr const char* expectedArrayText = "Expected an array";

/** Reads a script array into target, each element through the script's ToString (up to a NUL).
    For a value that is no array it throws a TypeError "Expected an array"; a conversion that
    throws leaves its exception pending. Either way target stays as it was.
    @returns whether target was replaced. Script thread, inside a handle scope and a context. */
bool readJsStringArray (v8::Isolate* isolate, v8::Local<v8::Value> value, std::vector<std::string>& target);

/** The number twin of readJsStringArray: each element through the script's ToNumber (NaN kept). */
bool readJsNumberArray (v8::Isolate* isolate, v8::Local<v8::Value> value, std::vector<double>& target);

/** A new script array of the texts, or of the numbers. Script thread, inside a context. */
v8::Local<v8::Array> makeJsStringArray (v8::Isolate* isolate, const std::vector<std::string>& texts);
v8::Local<v8::Array> makeJsNumberArray (v8::Isolate* isolate, const std::vector<double>& numbers);

/** A new script object {x, y} of the integers: the argument of a "dragPosition" callback. Script
    thread, inside a context. */
v8::Local<v8::Object> makeJsPosition (v8::Isolate* isolate, int x, int y);

/** A YAML sequence of scalars as texts; false, leaving texts, for anything else (a scalar, a map,
    or a sequence holding a map, a list or null, none of which has a text). */
bool readYamlTextList (const YAML::Node& entry, std::vector<std::string>& texts);

/** An options object's own property as a number (the script's ToNumber) or a 32-bit integer
    (ToInt32); false, target kept, when the object has no such own property or it does not
    convert. */
bool readNumberFromJs (v8::Isolate* isolate, v8::Local<v8::Object> object, const char* name, double& target);
bool readInt32FromJs (v8::Isolate* isolate, v8::Local<v8::Object> object, const char* name, int& target);

//==============================================================================
/** How a notification reaches the control. */
enum class Delivery
{
    /** Called at once on the message thread, posted from any other thread. */
    directOnMessageThread,
    /** As directOnMessageThread, but always posted in the play edition. */
    postedInPlayEdition,
    /** Always posted, also from the message thread. */
    alwaysPosted
};

/** Whether a notification with that delivery runs at once on the calling thread: only on the
    message thread (with a message manager), and only when the delivery allows it. */
bool runsDirectly (Delivery delivery);

/**
    Brings a listener call to the control: task (model) runs at once when the delivery allows it
    on this thread, else it is posted with the model's postToMessageThread (it then runs only
    while the model lives). The task looks the listener up itself and does nothing without one,
    so a notification while no control exists does nothing. Values the task needs go into it as
    copies. Any thread.
*/
void notifyControl (UiModelBase& model, UiModelBase::ModelTask task,
                    Delivery delivery = Delivery::directOnMessageThread);

/**
    A notification that a burst of changes brings to the control once: one atomic pending flag per
    kind of change. From the message thread (when the delivery allows it) the task runs at once;
    otherwise a task is posted only when the flag was clear, and the posted task clears it before
    it runs, so a change made while it runs posts the next one. The task reads the model's values
    when it runs. In the play edition, with Delivery::postedInPlayEdition, every call posts.
*/
class CoalescedNotification
{
public:
    void notify (UiModelBase& model, UiModelBase::ModelTask task,
                 Delivery delivery = Delivery::directOnMessageThread);

    /** Whether a posted task has not run yet. */
    bool isPending() const noexcept { return pending->load(); }

private:
    // Shared with the posted task, which holds no pointer into the model.
    std::shared_ptr<std::atomic<bool>> pending = std::make_shared<std::atomic<bool>> (false);
};

//==============================================================================
/** Makes the isolate's script sub-objects of every mixin M carries (border, margin, MIDI learn
    settings): what each model's construction needs once, done by ControlClass's constructor
    callback. Script thread. */
template <typename M> void createMixinObjects (M& model)
{
    using Owner = MixinOwner<M>;

    if constexpr (hasMixin<HasBackground, M>)
        model.HasBackground<Owner>::createBorderObject();

    if constexpr (hasMixin<HasMargin, M>)
        model.HasMargin<Owner>::createMarginObject();

    if constexpr (hasMixin<CanMIDILearn, M>)
        model.CanMIDILearn<Owner>::createLearnObject();
}

/** Adds the accessors of every mixin M carries in the running edition to the template, in the
    mixins' order. A mixin that the play edition's model lacks shows no property there, whatever
    the class shares with the drum edition. */
template <typename M> void initMixinTemplates (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    using Owner = MixinOwner<M>;

    if constexpr (hasMixin<HasBounds, M>)
        if (carriesMixin<HasBounds, M>())
            HasBounds<Owner>::initTemplate (isolate, type);

    if constexpr (hasMixin<HasBackground, M>)
        if (carriesMixin<HasBackground, M>())
            HasBackground<Owner>::initTemplate (isolate, type);

    if constexpr (hasMixin<HasMargin, M>)
        if (carriesMixin<HasMargin, M>())
            HasMargin<Owner>::initTemplate (isolate, type);

    if constexpr (hasMixin<HasFont, M>)
        if (carriesMixin<HasFont, M>())
            HasFont<Owner>::initTemplate (isolate, type);

    if constexpr (hasMixin<Clickable, M>)
        if (carriesMixin<Clickable, M>())
            Clickable<Owner>::initTemplate (isolate, type);

    if constexpr (hasMixin<Keyable, M>)
        if (carriesMixin<Keyable, M>())
            Keyable<Owner>::initTemplate (isolate, type);

    if constexpr (hasMixin<CanMIDILearn, M>)
        if (carriesMixin<CanMIDILearn, M>())
            CanMIDILearn<Owner>::initTemplate (isolate, type);
}

/** Drops what the mixins of M keep per isolate. */
template <typename M> void forgetMixinTemplates (v8::Isolate* isolate)
{
    using Owner = MixinOwner<M>;

    if constexpr (hasMixin<HasBackground, M>)
        HasBackground<Owner>::forgetIsolate (isolate);

    if constexpr (hasMixin<HasMargin, M>)
        HasMargin<Owner>::forgetIsolate (isolate);

    if constexpr (hasMixin<CanMIDILearn, M>)
        CanMIDILearn<Owner>::forgetIsolate (isolate);
}

//==============================================================================
/**
    The script class family of a control model class M, written once.

    M provides:
    - `M (v8::Local<v8::Object> description, v8::Isolate* isolate)`: runs the model base's
      constructor of the same form and sets M's defaults (the mixins' sub-objects are made by
      the constructor callback afterwards);
    - `static void initOwnTemplate (v8::Isolate*, v8::Local<v8::FunctionTemplate>)`: M's own
      accessors and methods (every callback through UiModelBase::guardCallback);
    - `bool readFromYaml (const YAML::Node&)`: its own keys, then the base's, the mixins' and its
      bindings, stopping at the first step that fails;
    - `void readFromJs (v8::Local<v8::Object> options)`: the same from an options object, every
      step run whatever the others gave;
    - optionally `static void forgetOwnTemplates (v8::Isolate*)` for templates of its own
      sub-objects, and `using InheritedControl = JSOtherModel;` when its script class extends
      another control's (its template inherits that class's and it keeps that class's mixins).

    registerClass (one line in controls/builtin_controls.cpp) does the rest: the YAML types go to
    the control type registry with createFromYaml, and every script environment builds the class
    (initTemplate), adds the factory method of the same name to OndrelEngine.UI (createFromJs)
    and releases the class as it goes.
*/
template <typename M> class ControlClass
{
public:
    using Owner = MixinOwner<M>;
    using Inherited = typename InheritedControlOf<M>::type;

    /** Registers the YAML types and the script class; call it once per process, before the
        first script environment is made (OndrelControls::registerBuiltInControls does). The
        factory method on OndrelEngine.UI takes the class's name unless it is given another
        (the level meter's class "Levelmeter" is made by "LevelMeter").
        @returns true */
    static bool registerClass (std::vector<std::string> yamlTypes, std::string scriptClassName,
                               std::string factoryName = {})
    {
        getFactoryName() = factoryName.empty() ? scriptClassName : std::move (factoryName);
        getClassName() = std::move (scriptClassName);

        for (const auto& typeName : yamlTypes)
            ControlTypeRegistry::registerType (typeName, &createFromYaml);

        return JSUiWrapper::addModelClass ({&setUp, &releaseClass});
    }

    /** The script class's name ("Knob"). */
    static std::string& getClassName()
    {
        static std::string name;
        return name;
    }

    /** The name of the class's factory method on OndrelEngine.UI (mostly the class's name). */
    static std::string& getFactoryName()
    {
        static std::string name;
        return name;
    }

    /** The isolate's constructor function, empty before the set-up. Script thread. */
    static ConstructorTable& constructors()
    {
        static ConstructorTable table;
        return table;
    }

    /** The isolate's function template (what a class extending this one inherits). */
    static PerIsolateHandles<v8::FunctionTemplate>& templates()
    {
        static PerIsolateHandles<v8::FunctionTemplate> table;
        return table;
    }

    //==============================================================================
    /** Builds the script class for the isolate, once per user-interface class: the class name,
        the inherited class's template (set up first when it is not yet), M's own accessors, the
        mixins' accessors, then the model base's interface and internal fields; stores the
        constructor function and adds the factory method to userInterfaceType. Script thread. */
    static void setUp (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> userInterfaceType)
    {
        if (builtFor().get (isolate) == userInterfaceType)
            return;

        const v8::HandleScope handleScope (isolate);
        auto context = isolate->GetCurrentContext();
        auto type = initTemplate (isolate, userInterfaceType);
        constructors().set (isolate, type->GetFunction (context).ToLocalChecked());
        userInterfaceType->PrototypeTemplate()->Set (isolate, getFactoryName().c_str(),
                                                     v8::FunctionTemplate::New (isolate, &createFromJs));
        builtFor().set (isolate, userInterfaceType);
    }

    /** The class's function template for the isolate (see setUp). Script thread. */
    static v8::Local<v8::FunctionTemplate> initTemplate (v8::Isolate* isolate,
                                                         v8::Local<v8::FunctionTemplate> userInterfaceType)
    {
        auto type = v8::FunctionTemplate::New (isolate, &jsConstructor);
        type->SetClassName (v8::String::NewFromUtf8 (isolate, getClassName().c_str()).ToLocalChecked());

        if constexpr (!std::is_void_v<Inherited>)
        {
            ControlClass<Inherited>::setUp (isolate, userInterfaceType);
            type->Inherit (ControlClass<Inherited>::templates().get (isolate));
            initOwnTemplates<Inherited> (isolate, type);
        }

        M::initOwnTemplate (isolate, type);
        initMixinTemplates<M> (isolate, type);
        UiModelBase::initTemplate (isolate, type);
        templates().set (isolate, type);
        return type;
    }

    /** Forgets what the set-up kept for the isolate. Script thread. */
    static void releaseClass (v8::Isolate* isolate)
    {
        constructors().erase (isolate);
        templates().erase (isolate);
        builtFor().erase (isolate);
        forgetMixinTemplates<M> (isolate);

        if constexpr (hasForgetOwnTemplates<M>::value)
            M::forgetOwnTemplates (isolate);
    }

    //==============================================================================
    /** The class's construct callback: with `new` and exactly one object it makes the model (its
        constructor, then the mixins' sub-objects) and ties it to the new object (its id is
        registered when it is appended to a parent); one argument that is no object throws the type error, any
       other count the argument error. Called without `new` it constructs through the class's constructor
       without argument, which throws the argument error. */
    static void jsConstructor (const v8::FunctionCallbackInfo<v8::Value>& info)
    {
        UiModelBase::guardCallback (
            info,
            [&info]
            {
                auto* isolate = info.GetIsolate();

                if (!info.IsConstructCall())
                {
                    const auto constructor = constructors().get (isolate);
                    v8::Local<v8::Object> made;

                    if (constructor.IsEmpty())
                        return OndrelEngine::throwScriptString (isolate, argumentErrorText);

                    if (constructor->NewInstance (isolate->GetCurrentContext()).ToLocal (&made))
                        info.GetReturnValue().Set (made);

                    return;
                }

                if (info.Length() != 1)
                    return OndrelEngine::throwScriptString (isolate, argumentErrorText);

                if (!info[0]->IsObject())
                    return OndrelEngine::throwScriptString (isolate, typeErrorText);

                auto* model = new M (info[0].As<v8::Object>(), isolate); // owned by its object
                createMixinObjects (*model);
                // Its id is entered in the wrapper's table when it is appended.
                model->wrapModel (info.This());
            });
    }

    /** Calls the isolate's constructor function with the one argument inside a try-catch; the
        object, or empty when none came out. The exception is dropped, or handed to *exception.
        Script thread, inside a handle scope and a context. */
    static v8::Local<v8::Object> newInstance (v8::Isolate* isolate, v8::Local<v8::Value> argument,
                                              v8::Local<v8::Value>* exception = nullptr)
    {
        const auto constructor = constructors().get (isolate);

        if (constructor.IsEmpty())
            return {};

        v8::TryCatch tryCatch (isolate);
        v8::Local<v8::Object> made;

        if (!constructor->NewInstance (isolate->GetCurrentContext(), 1, &argument).ToLocal (&made))
        {
            if (exception != nullptr && tryCatch.HasCaught())
                *exception = tryCatch.Exception();

            return {};
        }

        return made;
    }

    /** The factory of M's YAML types: constructModelForNode, then readFromYaml. Null when no
        model came out (the model's own reader result does not decide). Script thread, inside a
        handle scope with the context entered. */
    static UiModelBase* createFromYaml (v8::Isolate* isolate, const YAML::Node& node)
    {
        const auto constructor = constructors().get (isolate);

        if (constructor.IsEmpty())
            return nullptr;

        auto* model = dynamic_cast<M*> (constructModelForNode (isolate, constructor, node));

        if (model == nullptr)
            return nullptr;

        model->readFromYaml (node);
        return model;
    }

    /** The factory method of OndrelEngine.UI named after the class: newInstance with the first
        argument (undefined without one), then readFromJs; gives the new object. The
        constructor's error reaches the script, and no model is made. */
    static void createFromJs (const v8::FunctionCallbackInfo<v8::Value>& info)
    {
        UiModelBase::guardCallback (info,
                                    [&info]
                                    {
                                        auto* isolate = info.GetIsolate();
                                        auto argument = info.Length() > 0
                                                            ? info[0]
                                                            : v8::Local<v8::Value> (v8::Undefined (isolate));
                                        v8::Local<v8::Value> exception;
                                        const auto made = newInstance (isolate, argument, &exception);

                                        if (made.IsEmpty())
                                        {
                                            if (!exception.IsEmpty())
                                                isolate->ThrowException (exception);

                                            return;
                                        }

                                        if (auto* model = dynamic_cast<M*> (UiModelBase::fromJs (made)))
                                            model->readFromJs (argument.As<v8::Object>());

                                        info.GetReturnValue().Set (made);
                                    });
    }

private:
    template <typename T, typename = void> struct hasForgetOwnTemplates : std::false_type
    {
    };

    template <typename T>
    struct hasForgetOwnTemplates<T, std::void_t<decltype (&T::forgetOwnTemplates)>> : std::true_type
    {
    };

    /** The own accessors of an extended class and of the classes it extends. */
    template <typename T>
    static void initOwnTemplates (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
    {
        using Further = typename InheritedControlOf<T>::type;

        if constexpr (!std::is_void_v<Further>)
            initOwnTemplates<Further> (isolate, type);

        T::initOwnTemplate (isolate, type);
    }

    /** The user-interface class template the set-up last ran for, per isolate. */
    static PerIsolateHandles<v8::FunctionTemplate>& builtFor()
    {
        static PerIsolateHandles<v8::FunctionTemplate> table;
        return table;
    }
};
} // namespace ControlPattern
