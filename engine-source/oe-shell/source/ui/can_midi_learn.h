#pragma once

#include <ui/keyable.h>
#include <ui/property_mixin.h>
#include <ui/ui_context.h>
#include <ui/ui_model_base.h>

#include <juce_gui_basics/juce_gui_basics.h>
#include <yaml-cpp/yaml.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace OndrelEngine
{
class OEPub;
}

//==============================================================================
/** The item ids of the MIDI learn menu. */
namespace MidiLearnMenu
{
enum ItemId
{
    dismissed = 0,
    parameterName = 1,
    learnOrShowController = 2,
    assignNew = 3,
    removeAssignment = 4
};

/** The menu for a published parameter of the engine: its name (disabled), then "Learn MIDI
    CC..." when no controller drives it, or the lowest controller driving it ("MIDI CC 74",
    disabled), "Assign new CC... " and "Remove Assignment". */
juce::PopupMenu build (const OndrelEngine::OEPub& engine, int parameterIndex);

/** Does what the chosen item asks: 2 and 3 arm a learn of the parameter, 4 removes every
    controller assignment of the instrument (the pending learn too), anything else nothing.
    Message thread. */
void apply (OndrelEngine::OEPub& engine, int parameterIndex, int chosenItem);
} // namespace MidiLearnMenu

//==============================================================================
/**
    The MIDI learn mixin of a control model M (knob, toggle, combo box, list box): a right click
    on a control whose value is bound to an automatable instrument parameter offers a menu that
    learns, shows and removes the parameter's MIDI controller.

    The model half holds the enabled flag (YAML "midi_learn" with "enabled" as a YAML boolean,
    bindable with "midi_learn.enabled&"; the options' own "midiLearn" object with its own
    "enabled" by truthiness) and the bound property, which the model's own binding step sets to
    the property that carries the control's value. The script sees the read-only "midiLearn",
    the same learn-settings object on every read, whose "enabled" reads and writes the flag. A
    learn-settings object that the script keeps after its model went reads undefined and ignores
    writes.

    The control half, Ui, is a mouse listener that the control registers on itself (and on its
    rows for the list and combo boxes). The menu is shown asynchronously, never in a modal loop
    inside the host; the chosen item takes effect when it is chosen, and only while the model
    and its user interface still live. Without an engine instance there is no menu.

    The play edition reads the options key "midi_learn" instead of "midiLearn", resets on an
    Alt-click in mouseDown and has no mouseUp.
*/
template <typename M> class CanMIDILearn
{
public:
    //==============================================================================
    /** The control's mouse listener. */
    class Ui : public juce::MouseListener
    {
    public:
        explicit Ui (M* modelToUse) : learnModel (modelToUse) {}

        /** A right press offers the menu (when learning is enabled and the value is bound to an
            automatable parameter); in the play edition a left press with Alt resets the bound
            parameter to its default first and offers nothing. */
        void mouseDown (const juce::MouseEvent& event) override
        {
            auto* property = learnModel != nullptr ? learnModel->getLearnProperty() : nullptr;

            if (property == nullptr)
                return;

            if (UiModelBase::isPlayEdition() && event.mods.isAltDown() && event.mods.isLeftButtonDown())
            {
                property->resetToDefault();
                return;
            }

            if (event.mods.isRightButtonDown())
                offerLearnMenu();
        }

        /** Sends the click event (clickSender) with the current modifiers, whatever the press
            was, then resets the bound parameter on the release of a left press with Alt. Not in
            the play edition. */
        void mouseUp (const juce::MouseEvent& event) override
        {
            if (UiModelBase::isPlayEdition() || learnModel == nullptr)
                return;

            if (clickSender)
                clickSender (juce::ModifierKeys::currentModifiers);

            if (auto* property = learnModel->getLearnProperty())
                if (event.mods.isAltDown() && event.mods.isLeftButtonDown())
                    property->resetToDefault();
        }

        /** Shows the menu for the bound parameter when learning is enabled, the value is bound
            to an automatable parameter and the processor has an engine instance; the controls
            whose own press handling takes the mouse-down slot call it for a right press.
            @returns whether a menu was shown */
        bool offerLearnMenu()
        {
            auto* property = learnModel != nullptr ? learnModel->getLearnProperty() : nullptr;

            if (property == nullptr || !learnModel->isMidiLearnEnabled() || !property->isAutomatable())
                return false;

            auto* context = UiContext::forIsolate (learnModel->getIsolate());

            if (context == nullptr || context->instruments().empty() || context->instruments().front() == nullptr)
                return false;

            const auto index = property->getParameterId();
            auto reference = learnModel->getReference();

            showMenu (MidiLearnMenu::build (*context->instruments().front(), index),
                      [reference, index] (int chosen)
                      {
                          // The model, its user interface and the engine may have gone while the
                          // menu was open: look everything up again.
                          reference.use (
                              [index, chosen] (UiModelBase& base)
                              {
                                  auto* current = UiContext::forIsolate (base.getIsolate());

                                  if (current != nullptr && !current->instruments().empty() &&
                                      current->instruments().front() != nullptr)
                                      MidiLearnMenu::apply (*current->instruments().front(), index, chosen);
                              });
                      });
            return true;
        }

        /** What the release sends as the model's click event, for a control whose clicks come
            only through here. A control that also hands its mouse events to a click mixin's
            Handler leaves it empty (the Handler sends the click itself) and lets a right press
            that offerLearnMenu() answers go no further, or every click is sent twice. */
        std::function<void (const juce::ModifierKeys&)> clickSender;

    protected:
        /** Shows the menu at the mouse without waiting and calls chosen with the item id (0 when
            dismissed) on the message thread. */
        virtual void showMenu (juce::PopupMenu menu, std::function<void (int)> chosen)
        {
            menu.showMenuAsync (juce::PopupMenu::Options(), std::move (chosen));
        }

    private:
        M* const learnModel;
    };

    CanMIDILearn() = default;

    //==============================================================================
    /** Adds the read-only "midiLearn" to the model class's instances and makes the isolate's
        learn-settings template (replacing one made before). Script thread. */
    static void initTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
    {
        type->InstanceTemplate()->SetAccessor (v8::String::NewFromUtf8Literal (isolate, "midiLearn"), &getLearnObject,
                                               nullptr, {}, v8::DEFAULT, v8::ReadOnly);

        auto settings = v8::ObjectTemplate::New (isolate);
        settings->SetInternalFieldCount (1);
        settings->SetAccessor (v8::String::NewFromUtf8Literal (isolate, "enabled"), &getEnabled, &setEnabled);
        learnTemplates.set (isolate, settings);
    }

    /** Drops the isolate's learn-settings template: the model class's per-environment clean-up. */
    static void forgetIsolate (v8::Isolate* isolate) { learnTemplates.erase (isolate); }

    /** Makes the model's learn-settings object; the model's constructor runs it. Without a
        template the model has none and "midiLearn" reads undefined. Script thread. */
    void createLearnObject()
    {
        auto& self = model();
        const auto object = UiModelBase::newJsInstance (self.getIsolate(), learnTemplates, self);

        if (!object.IsEmpty())
            learnObject.Reset (self.getIsolate(), object);
    }

    //==============================================================================
    /** Reads "midi_learn" with its "enabled" (a YAML boolean; anything else keeps the flag),
        then registers the binding. @returns true */
    bool readFromYaml (const YAML::Node& node, const BoundKeys& boundKeys)
    {
        const auto settings = node.IsMap() ? node["midi_learn"] : YAML::Node();
        bool flag = enabled.load();

        if (settings.IsDefined() && settings.IsMap() && readYamlFlag (settings["enabled"], flag))
            enabled = flag;

        return registerBindings (boundKeys);
    }

    /** Reads the options' own "midiLearn" ("midi_learn" in the play edition) and its own
        "enabled" by truthiness; null, undefined or a throwing read change nothing. Then registers
        the binding. Script thread. @returns true */
    bool readFromJs (v8::Local<v8::Object> options, const BoundKeys& boundKeys)
    {
        auto* isolate = model().getIsolate();
        const v8::TryCatch failure (isolate);
        v8::Local<v8::Value> value, flag;
        v8::Local<v8::Object> settings;

        if (PropertyMixin::readOwnProperty (isolate, options, UiModelBase::isPlayEdition() ? "midi_learn" : "midiLearn",
                                            value) &&
            !value->IsNullOrUndefined() && value->ToObject (isolate->GetCurrentContext()).ToLocal (&settings) &&
            PropertyMixin::readOwnProperty (isolate, settings, "enabled", flag))
            enabled = flag->BooleanValue (isolate);

        return registerBindings (boundKeys);
    }

    /** Binds the flag to "midi_learn.enabled" when "midi_learn.enabled&" is in the set.
        @returns true, also when the binding cannot be made */
    bool registerBindings (const BoundKeys& boundKeys)
    {
        if (PropertyMixin::firstBoundKey (boundKeys, {"midi_learn.enabled&"}) != nullptr)
            model().bindProperties ({"midi_learn.enabled"}, [] (UiModelBase& base) { mixinOf (base).reloadEnabled(); });

        return true;
    }

    /** The flag from the bound "midi_learn.enabled", the current flag as default. */
    void reloadEnabled() { enabled = model().getBool ("midi_learn.enabled", enabled.load()); }

    //==============================================================================
    bool isMidiLearnEnabled() const noexcept { return enabled.load(); }
    void setMidiLearnEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }

    /** The property that carries the control's value, or null: set once by the model's binding
        step (from the model's own property table). */
    UiProperty* getLearnProperty() const noexcept { return learnProperty.load(); }
    void setLearnProperty (UiProperty* property) noexcept { learnProperty = property; }

private:
    M& model() noexcept { return static_cast<M&> (*this); }
    static CanMIDILearn& mixinOf (UiModelBase& base) { return static_cast<M&> (base); }

    static void getLearnObject (v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info)
    {
        UiModelBase::guardCallback (info,
                                    [&]
                                    {
                                        auto* base = PropertyMixin::mixinModelOf<M> (info.Holder());

                                        if (base != nullptr && !mixinOf (*base).learnObject.IsEmpty())
                                            info.GetReturnValue().Set (mixinOf (*base).learnObject.Get (info.GetIsolate()));
                                    });
    }

    static void getEnabled (v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info)
    {
        UiModelBase::guardCallback (info,
                                    [&]
                                    {
                                        if (auto* base = UiModelBase::fromJsInstance (info.Holder()))
                                            info.GetReturnValue().Set (mixinOf (*base).enabled.load());
                                    });
    }

    static void setEnabled (v8::Local<v8::Name>, v8::Local<v8::Value> value, const v8::PropertyCallbackInfo<void>& info)
    {
        UiModelBase::guardCallback (info,
                                    [&]
                                    {
                                        if (auto* base = UiModelBase::fromJsInstance (info.Holder()))
                                            mixinOf (*base).enabled = value->BooleanValue (info.GetIsolate());
                                    });
    }

    std::atomic<bool> enabled{true};
    std::atomic<UiProperty*> learnProperty{nullptr};
    /** The model's learn-settings object; script thread only. */
    v8::Global<v8::Object> learnObject;

    static inline ObjectTemplateTable learnTemplates;

    CanMIDILearn (const CanMIDILearn&) = delete;
    CanMIDILearn& operator= (const CanMIDILearn&) = delete;
};
