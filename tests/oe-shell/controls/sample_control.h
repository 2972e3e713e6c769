/*
 * Scripts and YAML write into a model, and the model tells its component of changes through a
 * listener pointer that is looked up only when a notification runs. The value is sent coalesced
 * and read late, the caption is sent once per change with its text, and the number list is not
 * sent at all. A component copies the current value and caption when it is made, registers itself
 * as the listener and takes itself off again when destroyed. The registrations at the end run
 * during static initialisation and make the classes known to YAML and scripts.
 */
#pragma once

// A small but complete control built on the control pattern, for the tests of the pattern and as
// the example to copy: a model with its own value, caption and number list plus three mixins,
// and its component. YAML type "sample_control", script class "SampleControl".

#include <controls/control_component.h>
#include <controls/control_model.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace oecontrolstest
{
// State shared with the component is an atomic or sits behind captionLock; the number list has
// neither and must stay on the script thread. The mixins' read methods share their names, so calls
// to them are qualified with the mixin.
class JSSampleModel : public UiModelBase,
                      public HasBounds<JSSampleModel>,
                      public HasBackground<JSSampleModel>,
                      public Clickable<JSSampleModel>
{
public:
    /** The control's own notifications. */
    class Listener
    {
    public:
        // The model holds a listener as a plain pointer and never deletes it, so a listener must
        // take itself off before it goes.
        virtual ~Listener() = default;
        virtual void valueChanged (double newValue) = 0;
        virtual void captionChanged (const std::string& newCaption) = 0;
    };

    JSSampleModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
        : UiModelBase (description, isolateToUse)
    {
        // Only ever counts up: destroying a model does not lower it, so a test compares
        // differences and not totals.
        ++numMade;
    }

    //==============================================================================
    static void initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
    {
        // One getter and one setter serve all three names and branch on the name they are given. A
        // new property needs its name here and a branch in each of them.
        for (const auto* name : {"value", "caption", "numbers"})
            type->InstanceTemplate()->SetAccessor (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(),
                                                   &getProperty, &setProperty);
    }

    /** Own keys first ("value" must read as a number: anything else is an error that ends the
        reading), then the base, the mixins and the bindings; the first step that fails ends it. */
    bool readFromYaml (const YAML::Node& node)
    {
        // Taken first because every step after the own keys needs the bound keys. The && chain
        // stops at the first false but undoes nothing: what earlier steps stored stays.
        const auto boundKeys = flattenYamlProperties (*this, node);
        return readOwnKeys (node) && readBaseFromYaml (node, boundKeys) &&
               HasBounds::readFromYaml (node, boundKeys) && HasBackground::readFromYaml (node, boundKeys) &&
               Clickable::readFromYaml (node, boundKeys) && registerBindings (boundKeys);
    }

    /** The options' own properties, then every other step whatever each one gave. */
    void readFromJs (v8::Local<v8::Object> options)
    {
        auto* isolate = getIsolate();
        auto context = isolate->GetCurrentContext();

        // Only the options' own properties count; one inherited from a prototype is ignored and
        // the model keeps its default.
        if (hasOwnJsProperty (options, isolate, "value"))
        {
            v8::Local<v8::Value> read;
            double number = 0.0;

            // Both the read and the conversion can fail, for example in a throwing getter or on a
            // Symbol, and then the value stays as it was. The conversion follows JavaScript, so
            // the string "12" gives 12.
            if (options->Get (context, v8::String::NewFromUtf8Literal (isolate, "value")).ToLocal (&read) &&
                read->NumberValue (context).To (&number))
                value = number;
        }

        if (hasOwnJsProperty (options, isolate, "caption"))
        {
            v8::Local<v8::Value> read;

            // No notification while the options are read: a component takes the caption from the
            // model when it is made.
            if (options->Get (context, v8::String::NewFromUtf8Literal (isolate, "caption")).ToLocal (&read))
                setCaption (jsToText (isolate, read), false);
        }

        const auto boundKeys = flattenJsProperties (*this, options);
        HasBackground::readFromJs (options, boundKeys);
        HasBounds::readFromJs (options, boundKeys);
        readBaseFromJs (options, boundKeys);
        Clickable::readFromJs (options, boundKeys);
        registerBindings (boundKeys);
    }

    /** "value&" binds the value. @returns true */
    bool registerBindings (const BoundKeys& boundKeys)
    {
        // Without the "value&" key nothing is bound. The callback captures nothing and reaches the
        // model through its argument; like the script setter, it stores first and notifies after.
        if (boundKeys.count ("value&") > 0)
            bindProperties ({"value"},
                            [] (UiModelBase& base)
                            {
                                auto& model = static_cast<JSSampleModel&> (base);
                                model.value = model.getDouble ("value", model.value);
                                model.notifyValueChanged();
                            });
        return true;
    }

    //==============================================================================
    /** A burst of changes reaches the control once; it reads the value when it runs. */
    void notifyValueChanged()
    {
        // If 1, 2 and 3 are set before the notification runs, the listener hears 3, once. This
        // relies on callers storing the value before they call.
        valueNotification.notify (*this,
                                  [] (UiModelBase& base)
                                  {
                                      auto& model = static_cast<JSSampleModel&> (base);

                                      // Looked up when the callback runs, not when it is queued,
                                      // as the control may have come or gone in between. Without a
                                      // listener the change is simply not delivered.
                                      if (auto* listener = model.getSampleListener())
                                          listener->valueChanged (model.getValue());
                                  });
    }

    /** Every change reaches the control, with the caption it had then. */
    void notifyCaptionChanged()
    {
        // The caption is copied into the callback, so setting "a" and then "b" delivers both texts
        // and not "b" twice.
        ControlPattern::notifyControl (*this,
                                       [caption = getCaption()] (UiModelBase& base)
                                       {
                                           if (auto* listener =
                                                   static_cast<JSSampleModel&> (base).getSampleListener())
                                               listener->captionChanged (caption);
                                       });
    }

    void setCaption (std::string newCaption, bool notify)
    {
        {
            // The inner scope lets go of the lock before notifying. notifyCaptionChanged calls
            // getCaption, which takes the same mutex, and a std::mutex locked twice by one thread
            // can deadlock.
            const std::lock_guard<std::mutex> guard (captionLock);
            caption = std::move (newCaption);
        }

        if (notify)
            notifyCaptionChanged();
    }

    std::string getCaption() const
    {
        // The copy returned is made while the lock is held, so the caller never sees a caption
        // half replaced.
        const std::lock_guard<std::mutex> guard (captionLock);
        return caption;
    }

    double getValue() const noexcept { return value.load(); }
    // Copies without a lock, so it may be called only on the thread that writes the numbers.
    std::vector<double> getNumbers() const { return numbers; }

    juce::Component* createControl() override;

    Listener* getSampleListener() const noexcept { return sampleListener.load(); }
    void setSampleListener (Listener* newListener) noexcept { sampleListener = newListener; }

    /** How many models were made in the process (a test compares before and after). */
    static inline std::atomic<int> numMade{0};

private:
    // A missing key leaves the default. A bad value ends the reading before the caption is looked
    // at, whereas a caption that is a list or a map is passed over without an error.
    bool readOwnKeys (const YAML::Node& node)
    {
        if (const auto entry = node["value"])
        {
            double number = 0.0;

            // Decodes into a local, so a failed conversion leaves the model's value untouched.
            if (!entry.IsScalar() || !YAML::convert<double>::decode (entry, number))
            {
                raiseScriptError ("value must be a number");
                return false;
            }

            value = number;
        }

        if (const auto entry = node["caption"]; entry && entry.IsScalar())
            setCaption (entry.Scalar(), false);

        return true;
    }

    static JSSampleModel* holderOf (const v8::PropertyCallbackInfo<v8::Value>& info)
    {
        // The cast gives null for an object that carries no model or one of another class, and the
        // accessors then do nothing. A child model passes, as it derives from this class.
        return dynamic_cast<JSSampleModel*> (UiModelBase::fromJs (info.Holder()));
    }

    static JSSampleModel* holderOf (const v8::PropertyCallbackInfo<void>& info)
    {
        return dynamic_cast<JSSampleModel*> (UiModelBase::fromJs (info.Holder()));
    }

    static void getProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
    {
        guardCallback (
            info,
            [&]
            {
                auto* model = holderOf (info);

                if (model == nullptr)
                    return;

                auto* isolate = info.GetIsolate();
                const auto key = jsToText (isolate, name);

                if (key == "value")
                    info.GetReturnValue().Set (model->getValue());
                else if (key == "caption")
                    info.GetReturnValue().Set (
                        v8::String::NewFromUtf8 (isolate, model->getCaption().c_str()).ToLocalChecked());
                else if (key == "numbers")
                {
                    auto context = isolate->GetCurrentContext();
                    // Each read builds a new array from a copy. A script that pushes onto it
                    // changes only its own array; to change the model it must assign a whole list.
                    const auto numbers = model->getNumbers();
                    auto array = v8::Array::New (isolate, (int)numbers.size());

                    for (size_t index = 0; index < numbers.size(); ++index)
                        array->Set (context, (uint32_t)index, v8::Number::New (isolate, numbers[index]))
                            .Check();

                    info.GetReturnValue().Set (array);
                }
            });
    }

    // The three properties differ in what follows a write: the value notifies coalesced, the
    // caption notifies every time, and the numbers notify nobody.
    static void setProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> newValue,
                             const v8::PropertyCallbackInfo<void>& info)
    {
        guardCallback (info,
                       [&]
                       {
                           auto* model = holderOf (info);

                           if (model == nullptr)
                               return;

                           auto* isolate = info.GetIsolate();
                           const auto key = jsToText (isolate, name);

                           if (key == "value")
                           {
                               double number = 0.0;

                               // A value that cannot be converted, such as a Symbol, neither
                               // changes the model nor notifies.
                               if (newValue->NumberValue (isolate->GetCurrentContext()).To (&number))
                               {
                                   model->value = number;
                                   model->notifyValueChanged();
                               }
                           }
                           else if (key == "caption")
                               model->setCaption (jsToText (isolate, newValue), true);
                           else if (key == "numbers")
                               ControlPattern::readJsNumberArray (isolate, newValue, model->numbers);
                       });
    }

    std::atomic<double> value{0.0};
    mutable std::mutex captionLock;
    std::string caption;
    std::vector<double> numbers; // script thread only
    ControlPattern::CoalescedNotification valueNotification;
    std::atomic<Listener*> sampleListener{nullptr};
};

//==============================================================================
/** The sample's component: shows the value and the caption it was told last. */
class JSSampleControl : public ControlPattern::ControlComponent<JSSampleModel>, public JSSampleModel::Listener
{
public:
    JSSampleControl (JSSampleModel& modelToShow, UiAssets* assetsToUse)
        : ControlComponent (modelToShow, assetsToUse)
    {
        // Values read from YAML or options are never notified, so these copies are how the
        // component gets its first state.
        shownValue = modelToShow.getValue();
        shownCaption = modelToShow.getCaption();
        modelToShow.setSampleListener (this);
        ++numAlive;
    }

    // The check matters when a second control was made for the same model: it has replaced this
    // one as the listener, and clearing the pointer here would cut it off.
    ~JSSampleControl() override
    {
        // The own listener first, then the pattern's; the base does the rest.
        if (getModel().getSampleListener() == this)
            getModel().setSampleListener (nullptr);

        detachFromModel();
        --numAlive;
    }

    void valueChanged (double newValue) override
    {
        shownValue = newValue;
        // Counted apart from the value so that a test can tell one coalesced delivery from
        // several.
        ++valueDeliveries;
        repaint();
    }

    void captionChanged (const std::string& newCaption) override
    {
        shownCaption = newCaption;
        ++captionDeliveries;
        repaint();
    }

    // Draws the background only; the value and the caption are kept in public fields for tests to
    // read.
    void paint (juce::Graphics& g) override { paintBackground (g, *this); }

    double shownValue = 0.0;
    std::string shownCaption;
    int valueDeliveries = 0;
    int captionDeliveries = 0;

    // A plain int, unlike the model's atomic counter, so controls must be made and destroyed on
    // one thread.
    static inline int numAlive = 0;
};

// Defined down here because the template needs JSSampleControl as a complete type.
inline juce::Component* JSSampleModel::createControl()
{
    return ControlPattern::createControlFor<JSSampleControl> (*this);
}

//==============================================================================
/** A class that extends the sample, as the pad extends the trigger: its script class inherits
    "SampleControl", it keeps the sample's mixins and adds one property, "extra". */
class JSSampleChildModel : public JSSampleModel
{
public:
    using InheritedControl = JSSampleModel;

    JSSampleChildModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
        : JSSampleModel (description, isolateToUse)
    {
    }

    // Sets up "extra" alone, since the inherited script class brings the parent's three
    // properties. No setter is given, so an assignment by a script does not reach the model's
    // number.
    static void initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
    {
        type->InstanceTemplate()->SetAccessor (
            v8::String::NewFromUtf8Literal (isolate, "extra"),
            [] (v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info)
            {
                if (auto* model = dynamic_cast<JSSampleChildModel*> (UiModelBase::fromJs (info.Holder())))
                    info.GetReturnValue().Set (model->extra.load());
            });
    }

    void readFromJs (v8::Local<v8::Object> options)
    {
        // The parent's whole reading, its bindings included, comes first. The YAML reading is
        // inherited unchanged, so "extra" is filled from script options only.
        JSSampleModel::readFromJs (options);
        auto* isolate = getIsolate();
        auto context = isolate->GetCurrentContext();
        v8::Local<v8::Value> read;
        int32_t number = 0;

        // Any step that fails leaves the number at 0. The conversion drops fractions: 3.7 gives 3.
        if (hasOwnJsProperty (options, isolate, "extra") &&
            options->Get (context, v8::String::NewFromUtf8Literal (isolate, "extra")).ToLocal (&read) &&
            read->Int32Value (context).To (&number))
            extra = number;
    }

    std::atomic<int32_t> extra{0};
};

/** A class whose construction always fails: its factories must give no model. */
class JSRefusingModel : public UiModelBase
{
public:
    JSRefusingModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
        : UiModelBase (description, isolateToUse)
    {
        // The base is already built at this point and is destroyed again as the exception leaves;
        // no object of this class ever exists.
        throw std::runtime_error ("refused");
    }

    static void initOwnTemplate (v8::Isolate*, v8::Local<v8::FunctionTemplate>) {}
    // Never run on an object, as none can be made; it is here for the code that registers the
    // class.
    bool readFromYaml (const YAML::Node&) { return true; }
    void readFromJs (v8::Local<v8::Object>) {}
    juce::Component* createControl() override { return nullptr; }
};

// The extending class registers first: its set-up must set its parent's up itself.
inline const bool sampleChildRegistered =
    ControlPattern::ControlClass<JSSampleChildModel>::registerClass ({"sample_child"}, "SampleChild");

// Being inline, each of these variables exists once in the program, so a class registers once
// however many files include this header. Their order here is the order they are initialised in,
// which keeps the child ahead of its parent.
inline const bool sampleControlRegistered =
    ControlPattern::ControlClass<JSSampleModel>::registerClass ({"sample_control"}, "SampleControl");

inline const bool refusingRegistered =
    ControlPattern::ControlClass<JSRefusingModel>::registerClass ({"refusing_control"}, "RefusingControl");
} // namespace oecontrolstest
