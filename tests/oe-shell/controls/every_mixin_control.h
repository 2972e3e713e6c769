/*
 * A model fills itself from a YAML node or a script's options object, then makes the component
 * that shows it. Both readers first flatten their input into one set of keys, which the base and
 * the mixin readers then share. Including the header is enough to register the class, since that
 * happens as a namespace variable is initialised.
 */
#pragma once

// A test-only control whose model carries every mixin, so that every part of the control
// component base is built, attached and detached at least once.

#include <controls/control_component.h>
#include <controls/control_model.h>

namespace oecontrolstest
{
class JSEveryMixinModel : public UiModelBase,
                          public HasBounds<JSEveryMixinModel>,
                          public HasBackground<JSEveryMixinModel>,
                          public HasMargin<JSEveryMixinModel>,
                          public HasFont<JSEveryMixinModel>,
                          public Clickable<JSEveryMixinModel>,
                          public Keyable<JSEveryMixinModel>,
                          public CanMIDILearn<JSEveryMixinModel>,
                          public CanScrollAndZoom<JSEveryMixinModel>
{
public:
    JSEveryMixinModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
        : UiModelBase (description, isolateToUse)
    {
    }

    static void initOwnTemplate (v8::Isolate*, v8::Local<v8::FunctionTemplate>) {}

    bool readFromYaml (const YAML::Node& node)
    {
        const auto keys = flattenYamlProperties (*this, node);
        // The chain stops at the first reader that fails: if the margin is refused, the font and
        // everything after it stay unread, while the base, bounds and background have already been
        // read.
        return readBaseFromYaml (node, keys) && HasBounds::readFromYaml (node, keys) &&
               HasBackground::readFromYaml (node, keys) && HasMargin::readFromYaml (node, keys) &&
               HasFont::readFromYaml (node, keys) && Clickable::readFromYaml (node, keys) &&
               Keyable::readFromYaml (node, keys) && CanMIDILearn::readFromYaml (node, keys);
    }

    void readFromJs (v8::Local<v8::Object> options)
    {
        const auto keys = flattenJsProperties (*this, options);
        HasBounds::readFromJs (options, keys);
        HasBackground::readFromJs (options, keys);
        HasMargin::readFromJs (options, keys);
        HasFont::readFromJs (options, keys);
        Clickable::readFromJs (options, keys);
        Keyable::readFromJs (options, keys);
        CanMIDILearn::readFromJs (options, keys);
        // The base comes last here but first in the YAML chain, and no result is checked between
        // the calls.
        readBaseFromJs (options, keys);
    }

    juce::Component* createControl() override;
};

/** Records the margins it is told, as a label-based control would use them. */
class JSEveryMixinControl : public ControlPattern::ControlComponent<JSEveryMixinModel>
{
public:
    using ControlComponent::ControlComponent;

    void marginChanged (const Margins& margins) override { shownMargins = margins; }
    void paint (juce::Graphics& g) override { paintBackground (g, *this); }

    // Holds only the latest margins; each marginChanged overwrites the one before.
    Margins shownMargins;
};

// Defined down here because it needs the complete control class, which itself takes the model as a
// template argument.
inline juce::Component* JSEveryMixinModel::createControl()
{
    return ControlPattern::createControlFor<JSEveryMixinControl> (*this);
}

// Being inline, this is one variable however many sources include the header, so the registration
// runs once per program.
inline const bool everyMixinRegistered = ControlPattern::ControlClass<JSEveryMixinModel>::registerClass (
    {"every_mixin_control"}, "EveryMixinControl");
} // namespace oecontrolstest
