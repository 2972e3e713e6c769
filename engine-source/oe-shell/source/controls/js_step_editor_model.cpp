/*
 * Holds a step editor's settings and moves them between YAML, script properties, bound keys, an
 * instrument's integer array and the control on screen. Readers and script setters convert into a
 * copy from getSettings and then store through change, so a value that fails to convert leaves its
 * field as it was. loadValues takes the range from a parameter and the steps from the array;
 * setStepValue goes the other way and ends in writeValues, posted to the script thread. The
 * control is told through postToListener and then takes its own copy.
 */
#include <controls/js_step_editor_model.h>

#include <controls/js_step_editor_control.h>

#include <engine/module.h>
#include <engine/oe_parameter.h>
#include <engine/oe_pub.h>
#include <engine/value_path.h>

#include <ui/property_mixin.h>
#include <ui/ui_context.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

namespace
{
// One table serves all models: initOwnTemplate fills it per isolate, the constructor looks the
// template up, and forgetOwnTemplates removes it. Being a local static, it exists from the first
// use on.
ObjectTemplateTable& stepTemplates()
{
    static ObjectTemplateTable table;
    return table;
}

//==============================================================================
// The groups of bound keys and the names each group's reader is registered for.

const std::initializer_list<const char*> playHeadKeys = {"play_head_pos&"};

// A bound key ends in "&". One match from this list makes registerBindings register readLayout for
// all of layoutNames, so a new key needs its entry here, its plain name there and a getter in
// readLayout.
const std::initializer_list<const char*> layoutKeys = {"div_size&",
                                                       "step.x&",
                                                       "step.y&",
                                                       "step.width&",
                                                       "step.height&",
                                                       "step.corner_radius&",
                                                       "step.border_size_x&",
                                                       "step.border_size_y&",
                                                       "value&",
                                                       "min&",
                                                       "max&",
                                                       "start_index&",
                                                       "end_index&"};

const std::vector<std::string> layoutNames = {"div_size",
                                              "step.x",
                                              "step.y",
                                              "step.width",
                                              "step.height",
                                              "step.corner_radius",
                                              "step.border_size_x",
                                              "step.border_size_y",
                                              "value",
                                              "min",
                                              "max",
                                              "start_index",
                                              "end_index"};

// These keys change only how steps look. Their reader leads to a repaint, while a layout key also
// loads the instrument's values again.
const std::initializer_list<const char*> appearanceKeys = {"mark_default&",      "increment_height&",
                                                           "step.active_color&", "step.on_color&",
                                                           "step.off_color&",    "step.background_color&"};

const std::vector<std::string> appearanceNames = {"mark_default",      "increment_height",
                                                  "step.active_color", "step.on_color",
                                                  "step.off_color",    "step.background_color"};

// Each name needs a branch in both storeStepProperty and stepPropertyValue; without one, an
// assignment would be ignored and a read would give undefined.
const std::initializer_list<const char*> stepAccessors = {
    "offColor",        "onColor",     "backgroundColor", "activeColor", "cornerRadius",
    "incrementHeight", "height",      "width",           "y",           "x",
    "borderSizeY",     "borderSizeX", "markDefault"};

//==============================================================================
// YAML: each key only when it converts; anything else keeps the field.

template <typename Value> void readScalar (const YAML::Node& node, const std::string& key, Value& field)
{
    const auto entry = node[key];

    // A map or a sequence under the key counts as absent and keeps the field.
    if (!entry.IsDefined() || !entry.IsScalar())
        return;

    // Decoding goes to a local first, so the field is written only after a conversion that
    // succeeded.
    Value converted{};

    if (YAML::convert<Value>::decode (entry, converted))
        field = converted;
}

/** "min" and "max" are whole numbers in a description; anything else keeps the current value,
    cut to a whole number. */
void readWholeNumber (const YAML::Node& node, const char* key, double& field)
{
    int whole = 0;
    const auto entry = node[key];

    // A text such as "2.5" is no int, so it takes the second branch just as a missing key does: a
    // held 3.7 becomes 3 and -3.7 becomes -3. NaN, infinities and magnitudes from 2147483648 up
    // stay untouched.
    if (entry.IsDefined() && entry.IsScalar() && YAML::convert<int>::decode (entry, whole))
        field = whole;
    else if (std::isfinite (field) && std::abs (field) < 2147483648.0)
        field = std::trunc (field);
}

// The prefix lets one reader serve both spellings: it is empty for a nested "step" map, where the
// key is "x", and "step." for flat keys on the editor's own node, where the key is "step.x".
void readStepFromYaml (const YAML::Node& node, const std::string& prefix, JSStepEditorModel::Step& step)
{
    readScalar (node, prefix + "x", step.x);
    readScalar (node, prefix + "y", step.y);
    readScalar (node, prefix + "width", step.width);
    readScalar (node, prefix + "height", step.height);
    readScalar (node, prefix + "on_color", step.onColour);
    readScalar (node, prefix + "off_color", step.offColour);
    readScalar (node, prefix + "background_color", step.backgroundColour);
    readScalar (node, prefix + "increment_height", step.incrementHeight);
    readScalar (node, prefix + "corner_radius", step.cornerRadius);
    readScalar (node, prefix + "border_size_x", step.borderSizeX);
    readScalar (node, prefix + "border_size_y", step.borderSizeY);
    readScalar (node, prefix + "mark_default", step.markDefault);
    readScalar (node, prefix + "active_color", step.activeColour);
}

//==============================================================================
// Script values.

void int32Of (v8::Isolate* isolate, v8::Local<v8::Value> value, int& field)
{
    int32_t converted = 0;

    // The script's own integer conversion applies: 2.9 gives 2, the text "7" gives 7, undefined
    // gives 0. It yields nothing only when the conversion throws, for example in an object's
    // valueOf, and then the field stays.
    if (value->Int32Value (isolate->GetCurrentContext()).To (&converted))
        field = converted;
}

/** "min" and "max" from a script: the 32-bit integer conversion, kept as a double. */
void wholeOf (v8::Isolate* isolate, v8::Local<v8::Value> value, double& field)
{
    int32_t converted = 0;

    if (value->Int32Value (isolate->GetCurrentContext()).To (&converted))
        field = converted;
}

/** The elements of a script array as numbers; anything else leaves the values as they were. */
void valuesOf (v8::Isolate* isolate, v8::Local<v8::Value> value, std::vector<double>& values)
{
    // A single number or a text is not taken as a list of one; only a real array replaces the
    // values.
    if (!value->IsArray())
        return;

    const auto array = value.As<v8::Array>();
    auto context = isolate->GetCurrentContext();
    // Elements are gathered apart, so one that fails halfway leaves the old values whole instead
    // of a mix of both.
    std::vector<double> read;
    read.reserve (array->Length());

    // The length is read again on each pass because converting an element can run script code that
    // changes the array.
    for (uint32_t i = 0; i < array->Length(); ++i)
    {
        v8::Local<v8::Value> element;
        double number = 0.0;

        // A hole in the array reads as undefined and becomes NaN, which does not fail. The control
        // shows such a step as off, and nearestInteger turns it into 0 when it is written.
        if (!array->Get (context, i).ToLocal (&element) || !element->NumberValue (context).To (&number))
            return;

        read.push_back (number);
    }

    values = std::move (read);
}

bool textOf (v8::Isolate* isolate, v8::Local<v8::Value> value, std::string& field)
{
    return PropertyMixin::scriptValueText (isolate, value, field);
}

/** Stores one property of the model's own set. @returns false for a name that is not one */
bool storeProperty (v8::Isolate* isolate, const std::string& name, v8::Local<v8::Value> value,
                    JSStepEditorModel::Settings& settings)
{
    // The result tells only whether the name is known, not whether the value converted: after a
    // failed conversion the field still holds its old value and the caller stores that again.
    if (name == "divSize")
        int32Of (isolate, value, settings.divSize);
    else if (name == "startIndex")
        int32Of (isolate, value, settings.startIndex);
    else if (name == "endIndex")
        int32Of (isolate, value, settings.endIndex);
    else if (name == "min")
        wholeOf (isolate, value, settings.minimum);
    else if (name == "max")
        wholeOf (isolate, value, settings.maximum);
    else if (name == "value")
        valuesOf (isolate, value, settings.values);
    else if (name == "paramPath")
        textOf (isolate, value, settings.parameterPath);
    else
        return false;

    return true;
}

void storeStepProperty (v8::Isolate* isolate, const std::string& name, v8::Local<v8::Value> value,
                        JSStepEditorModel::Step& step)
{
    // A name without a branch is ignored. Every script value has a truth value, so "markDefault"
    // cannot fail, unlike the number conversions, which may keep the old field.
    if (name == "x")
        int32Of (isolate, value, step.x);
    else if (name == "y")
        int32Of (isolate, value, step.y);
    else if (name == "width")
        int32Of (isolate, value, step.width);
    else if (name == "height")
        int32Of (isolate, value, step.height);
    else if (name == "cornerRadius")
        int32Of (isolate, value, step.cornerRadius);
    else if (name == "borderSizeX")
        int32Of (isolate, value, step.borderSizeX);
    else if (name == "borderSizeY")
        int32Of (isolate, value, step.borderSizeY);
    else if (name == "incrementHeight")
        int32Of (isolate, value, step.incrementHeight);
    else if (name == "markDefault")
        step.markDefault = value->BooleanValue (isolate);
    else if (name == "onColor")
        textOf (isolate, value, step.onColour);
    else if (name == "offColor")
        textOf (isolate, value, step.offColour);
    else if (name == "backgroundColor")
        textOf (isolate, value, step.backgroundColour);
    else if (name == "activeColor")
        textOf (isolate, value, step.activeColour);
}

v8::Local<v8::Value> stepPropertyValue (v8::Isolate* isolate, const std::string& name,
                                        const JSStepEditorModel::Step& step)
{
    const auto text = [&] (const std::string& value) -> v8::Local<v8::Value>
    { return PropertyMixin::scriptString (isolate, value); };

    if (name == "x")
        return v8::Integer::New (isolate, step.x);
    if (name == "y")
        return v8::Integer::New (isolate, step.y);
    if (name == "width")
        return v8::Integer::New (isolate, step.width);
    if (name == "height")
        return v8::Integer::New (isolate, step.height);
    if (name == "cornerRadius")
        return v8::Integer::New (isolate, step.cornerRadius);
    if (name == "borderSizeX")
        return v8::Integer::New (isolate, step.borderSizeX);
    if (name == "borderSizeY")
        return v8::Integer::New (isolate, step.borderSizeY);
    if (name == "incrementHeight")
        return v8::Integer::New (isolate, step.incrementHeight);
    if (name == "markDefault")
        return v8::Boolean::New (isolate, step.markDefault);
    if (name == "onColor")
        return text (step.onColour);
    if (name == "offColor")
        return text (step.offColour);
    if (name == "backgroundColor")
        return text (step.backgroundColour);
    if (name == "activeColor")
        return text (step.activeColour);

    // Reached only by a name outside stepAccessors, as each of those has a branch above.
    return v8::Undefined (isolate);
}

JSStepEditorModel* stepEditorOf (v8::Local<v8::Object> holder)
{
    // The cast gives null for a holder that belongs to another class of model; getProperty and
    // setProperty then return without doing anything.
    return dynamic_cast<JSStepEditorModel*> (UiModelBase::fromJs (holder));
}

/** The instrument's integer array at the path, or false (no instrument, no such row, another
    kind of row). */
bool findIntegerArray (UiContext* context, const std::string& path, OndrelEngine::PathValue& found)
{
    // The checks run in this order because front() on an empty list is undefined. Only the first
    // instrument is ever asked, and writeValues writes to that same one.
    if (context == nullptr || path.empty() || context->instruments().empty())
        return false;

    auto* instance = context->instruments().front();

    // The kind is part of the condition because loadValues and writeValues read the pointer as
    // int32_t elements.
    return instance != nullptr && instance->resolveValueAtPath (path.c_str(), found) &&
           found.kind == OndrelEngine::ParameterType::Integer;
}

/** The nearest 32-bit integer, ties to even; NaN gives 0 and what lies outside is held to the
    range, so no conversion is undefined. */
int32_t nearestInteger (double value)
{
    // NaN is handled first because clamp would hand it through and the cast of NaN is undefined.
    if (std::isnan (value))
        return 0;

    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4; 1e12 is held to 2147483647.
    // Clamping before rounding keeps the result inside what the cast can represent.
    const auto rounded = std::nearbyint (std::clamp (value, -2147483648.0, 2147483647.0));
    return static_cast<int32_t> (rounded);
}
} // namespace

//==============================================================================
int JSStepEditorModel::Settings::getStepCount() const noexcept
{
    // The end is exclusive: start 4 and end 20 make 16 steps. An end of -1 means as many steps as
    // values are held. The difference is 64-bit because two ints can lie further apart than an int
    // holds, and an end before the start gives 0.
    const auto count = endIndex == -1 ? (int64_t)values.size() : (int64_t)endIndex - (int64_t)startIndex;
    return (int)std::clamp<int64_t> (count, 0, maxSteps);
}

//==============================================================================
JSStepEditorModel::JSStepEditorModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
    : UiModelBase (description, isolateToUse)
{
    // The script's "step" object is made once and kept, so each read of the property returns the
    // same object. It needs the isolate's template, so initOwnTemplate has to come first; without
    // an instance stepObject stays empty and "step" reads as undefined.
    const auto instance = newJsInstance (isolateToUse, stepTemplates(), *this);

    if (!instance.IsEmpty())
        stepObject.Reset (isolateToUse, instance);
}

void JSStepEditorModel::initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    auto instance = type->InstanceTemplate();

    // Every name here needs its branch in getProperty, and each one except "step" needs one in
    // storeProperty and in setProperty's store as well. The play head has no script property: it
    // comes from the description or a binding.
    for (const auto* name : {"step", "divSize", "max", "min", "startIndex", "endIndex", "value", "paramPath"})
        instance->SetAccessor (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(), &getProperty,
                               &setProperty);

    // The step object is no model itself. Its accessors find the editor through the object, for
    // which the template reserves one internal field.
    auto step = v8::ObjectTemplate::New (isolate);
    step->SetInternalFieldCount (1);

    for (const auto* name : stepAccessors)
        step->SetAccessor (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(), &getStepProperty,
                           &setStepProperty);

    stepTemplates().set (isolate, step);
}

void JSStepEditorModel::forgetOwnTemplates (v8::Isolate* isolate)
{
    // The table outlives any single isolate, and a template handle must not be used once its
    // isolate is gone, so the entry has to be taken out per isolate.
    stepTemplates().erase (isolate);
}

//==============================================================================
bool JSStepEditorModel::readFromYaml (const YAML::Node& node)
{
    // Reading starts from the current settings, so a key that is absent or does not convert keeps
    // the present value.
    auto read = getSettings();

    if (const auto value = node["value"]; value.IsDefined() && value.IsSequence())
    {
        std::vector<double> decoded;

        if (YAML::convert<std::vector<double>>::decode (value, decoded))
            read.values = std::move (decoded);
    }

    readScalar (node, "div_size", read.divSize);
    readScalar (node, "start_index", read.startIndex);
    readScalar (node, "end_index", read.endIndex);
    readScalar (node, "play_head_pos", read.playHeadPosition);
    // Unlike the keys read by readScalar, these two are cut to whole numbers even when the
    // description does not mention them.
    readWholeNumber (node, "min", read.minimum);
    readWholeNumber (node, "max", read.maximum);
    readScalar (node, "param_path", read.parameterPath);

    // Only one spelling is read: once a "step" map exists, flat keys such as "step.x" are not
    // looked at.
    if (const auto step = node["step"]; step.IsDefined() && step.IsMap())
        readStepFromYaml (step, "", read.step);
    else
        readStepFromYaml (node, "step.", read.step);

    // Must come before loadValues at the end, which takes the parameter path and the start and end
    // index from the stored settings and not from this local copy.
    change ([&] (Settings& fields) { fields = std::move (read); });

    const auto boundKeys = flattenYamlProperties (*this, node);

    // The chain stops at the first reader that returns false, so bindings are registered and
    // values loaded only after the base, bounds, background and click parts have been read.
    return readBaseFromYaml (node, boundKeys) && HasBounds::readFromYaml (node, boundKeys) &&
           HasBackground::readFromYaml (node, boundKeys) && Clickable::readFromYaml (node, boundKeys) &&
           registerBindings (boundKeys) && loadValues (ErrorRoute::raised);
}

void JSStepEditorModel::readFromJs (v8::Local<v8::Object> options)
{
    auto* js = getIsolate();
    auto read = getSettings();

    // Conversions go into the local copy because they can run script code; the model sees the
    // outcome in one step below.
    PropertyMixin::readOwnProperties (
        js, options, {"value", "divSize", "min", "max", "startIndex", "endIndex", "paramPath"},
        [&] (const std::string& name, v8::Local<v8::Value> value) { storeProperty (js, name, value, read); });

    v8::Local<v8::Value> step;

    // A "step" that is not an object is passed over, and all its fields keep their values.
    if (PropertyMixin::readOwnProperty (js, options, "step", step) && step->IsObject())
        PropertyMixin::readOwnProperties (js, step.As<v8::Object>(),
                                          {"x", "y", "width", "height", "cornerRadius", "borderSizeX",
                                           "borderSizeY", "activeColor", "markDefault", "incrementHeight",
                                           "backgroundColor", "onColor", "offColor"},
                                          [&] (const std::string& name, v8::Local<v8::Value> value)
                                          { storeStepProperty (js, name, value, read.step); });

    // Stored before loadValues for the same reason as in readFromYaml: the path and the indices
    // are read back from the settings.
    change ([&] (Settings& fields) { fields = std::move (read); });

    // Each part reads its own share of the same bound keys. The results are not used here, so a
    // part that returns false does not keep the following ones from running, as it would in
    // readFromYaml.
    const auto boundKeys = flattenJsProperties (*this, options);
    HasBounds::readFromJs (options, boundKeys);
    HasBackground::readFromJs (options, boundKeys);
    readBaseFromJs (options, boundKeys);
    Clickable::readFromJs (options, boundKeys);
    registerBindings (boundKeys);
    loadValues (ErrorRoute::raised);
}

bool JSStepEditorModel::registerBindings (const BoundKeys& boundKeys)
{
    // Wraps a member function into the callable that a binding keeps. The static cast relies on
    // the callable being bound to this model only, as the calls below do.
    const auto reader = [] (void (JSStepEditorModel::*groupReader)()) {
        return [groupReader] (UiModelBase& model)
        { (static_cast<JSStepEditorModel&> (model).*groupReader)(); };
    };

    // Three groups keep the work small: a moving play head repaints one column, a colour repaints
    // the control, and only a layout key reads the instrument again.
    if (PropertyMixin::firstBoundKey (boundKeys, playHeadKeys) != nullptr)
        bindProperties ({"play_head_pos"}, reader (&JSStepEditorModel::readPlayHead));

    if (PropertyMixin::firstBoundKey (boundKeys, layoutKeys) != nullptr)
        bindProperties (layoutNames, reader (&JSStepEditorModel::readLayout));

    if (PropertyMixin::firstBoundKey (boundKeys, appearanceKeys) != nullptr)
        bindProperties (appearanceNames, reader (&JSStepEditorModel::readAppearance));

    // Constant, so that the call can stand in the && chain of readFromYaml without ending it.
    return true;
}

//==============================================================================
void JSStepEditorModel::readLayout()
{
    // Each getter below is given the current value as its fallback, so a name without a value of
    // its own changes nothing.
    auto read = getSettings();
    auto& step = read.step;
    read.divSize = getInt ("div_size", read.divSize);
    step.x = getInt ("step.x", step.x);
    step.y = getInt ("step.y", step.y);
    step.width = getInt ("step.width", step.width);
    step.height = getInt ("step.height", step.height);
    step.cornerRadius = getInt ("step.corner_radius", step.cornerRadius);
    step.borderSizeX = getInt ("step.border_size_x", step.borderSizeX);
    step.borderSizeY = getInt ("step.border_size_y", step.borderSizeY);

    // A "value" bound to an instrument parameter carries no values (those come from the path),
    // only its range; explicit "min" and "max" still win.
    if (const auto* value = findBoundProperty ("value");
        value != nullptr && value->getKind() == UiProperty::Kind::parameter && value->getContext() != nullptr)
        std::tie (read.minimum, read.maximum) = value->getContext()->parameterRange (value->getParameterId());

    // Read after the parameter's range, which thereby serves as the fallback of both getters.
    read.minimum = getDouble ("min", read.minimum);
    read.maximum = getDouble ("max", read.maximum);
    read.startIndex = getInt ("start_index", read.startIndex);
    read.endIndex = getInt ("end_index", read.endIndex);

    // Field by field rather than the whole copy: step values, the play head and the path may have
    // changed since the copy was taken, for example by a mouse edit through setStepValue, and must
    // not be set back.
    change (
        [&] (Settings& fields)
        {
            fields.divSize = read.divSize;
            fields.step = read.step;
            fields.minimum = read.minimum;
            fields.maximum = read.maximum;
            fields.startIndex = read.startIndex;
            fields.endIndex = read.endIndex;
        });

    // A new start or end index selects other elements of the array, so repainting is not enough;
    // this call loads the values first.
    notifyStepsChanged();
}

void JSStepEditorModel::readAppearance()
{
    auto step = getSettings().step;
    step.markDefault = getBool ("mark_default", step.markDefault);
    step.incrementHeight = getInt ("increment_height", step.incrementHeight);
    step.activeColour = getString ("step.active_color", step.activeColour);
    step.onColour = getString ("step.on_color", step.onColour);
    step.offColour = getString ("step.off_color", step.offColour);
    step.backgroundColour = getString ("step.background_color", step.backgroundColour);

    // Only the six appearance fields are written back. The position and size in the copy may be
    // out of date by now and belong to readLayout.
    change (
        [&] (Settings& fields)
        {
            fields.step.markDefault = step.markDefault;
            fields.step.incrementHeight = step.incrementHeight;
            fields.step.activeColour = step.activeColour;
            fields.step.onColour = step.onColour;
            fields.step.offColour = step.offColour;
            fields.step.backgroundColour = step.backgroundColour;
        });

    notifyColoursChanged();
}

void JSStepEditorModel::readPlayHead()
{
    const auto position = getInt ("play_head_pos", getSettings().playHeadPosition);
    change ([&] (Settings& fields) { fields.playHeadPosition = position; });
    notifyPlayHeadChanged();
}

//==============================================================================
void JSStepEditorModel::reportError (const std::string& message, ErrorRoute route) const
{
    // The raised route is for loads that a script call is waiting for, which can then receive the
    // error. The other route hands it to the host as an uncaught exception, and does nothing when
    // the isolate has no host.
    if (route == ErrorRoute::raised)
        return raiseScriptError (message);

    if (auto* host = OndrelEngine::ScriptHostContext::forIsolate (getIsolate()))
        OndrelEngine::reportUncaughtUiException (*host, describeError (message));
}

bool JSStepEditorModel::resolveParameterRange (ErrorRoute route)
{
    const auto path = getSettings().parameterPath;

    // No path is a normal state and no error: the caller gets false and the values and range set
    // by other means stay.
    if (path.empty())
        return false;

    // The parameter's name is what follows the last slash: "a/b/Steps" gives "Steps", and a path
    // without a slash is the name itself. The full path is still what finds the array later.
    const auto slash = path.find_last_of ('/');
    auto name = slash == std::string::npos ? path : path.substr (slash + 1);

    // Lowers A to Z only, whatever the locale, so "Steps" is looked up as "steps"; other bytes
    // stay as they are. The stored path keeps its capitals.
    for (auto& character : name)
        if (character >= 'A' && character <= 'Z')
            character = (char)(character - 'A' + 'a');

    auto* context = getUiContext();
    auto* entry = context != nullptr ? context->findParameter (name) : nullptr;

    if (entry == nullptr || entry->parameter == nullptr)
    {
        reportError ("Error: path with parameter " + name + "doesn't exist.", route);
        return false;
    }

    // loadValues runs after the settings are stored, so with a path that names a parameter this
    // range replaces a "min" and "max" read before.
    const auto minimum = entry->parameter->getMinValue();
    const auto maximum = entry->parameter->getMaxValue();
    change (
        [&] (Settings& fields)
        {
            fields.minimum = minimum;
            fields.maximum = maximum;
        });

    return true;
}

bool JSStepEditorModel::loadValues (ErrorRoute route)
{
    // Without a path or a known parameter the held values stay. When the parameter exists but the
    // array does not, the new range is kept although the result is false.
    if (!resolveParameterRange (route))
        return false;

    OndrelEngine::PathValue found;

    if (!findIntegerArray (getUiContext(), getSettings().parameterPath, found))
        return false;

    const auto* elements = static_cast<const int32_t*> (found.pointer);
    // A missing pointer counts as an empty array, whatever count says, so no element is read
    // through it.
    const int64_t length = elements != nullptr ? found.count : 0;

    change (
        [&] (Settings& fields)
        {
            // Only an open end is settled here. From then on the end is a fixed number, and a
            // later load keeps it even if the array has another length.
            if (fields.endIndex == -1)
                fields.endIndex = (int)std::clamp<int64_t> ((int64_t)fields.startIndex + length,
                                                            std::numeric_limits<int>::min(),
                                                            std::numeric_limits<int>::max());

            // Start 4 and end 8 on an array of 6 elements give count 4: the values are elements 4
            // and 5, followed by two zeros. An end before the start gives no values at all.
            const auto start = (int64_t)fields.startIndex;
            const auto count = std::clamp<int64_t> ((int64_t)fields.endIndex - start, 0, maxSteps);
            // Replaces everything held before. Positions without an element keep this 0, which is
            // why the loop below can skip indices that are negative or past the array.
            fields.values.assign ((size_t)count, 0.0);

            for (int64_t i = 0; i < count; ++i)
                if (const auto index = start + i; index >= 0 && index < length)
                    fields.values[(size_t)i] = elements[index];
        });

    return true;
}

void JSStepEditorModel::writeValues()
{
    // Taken when the posted call runs and not when the edit was made, so the latest values are
    // written even if several edits were queued.
    const auto shown = getSettings();
    OndrelEngine::PathValue found;
    auto* context = getUiContext();

    if (!findIntegerArray (context, shown.parameterPath, found))
        return;

    const auto* elements = static_cast<const int32_t*> (found.pointer);
    std::vector<int32_t> array;

    // Starts from the instrument's present array, so elements outside the shown range go back
    // unchanged.
    if (elements != nullptr)
        array.assign (elements, elements + found.count);

    for (size_t position = 0; position < shown.values.size(); ++position)
    {
        // The reverse of the mapping in loadValues: with startIndex 4, the value at position 1
        // goes to element 5.
        const auto index = (int64_t)shown.startIndex + (int64_t)position;
        const auto value = nearestInteger (shown.values[position]);

        // A negative start index shows steps that have no element; their values are not written.
        if (index < 0)
            continue;

        if (index < (int64_t)array.size())
            array[(size_t)index] = value;
        else
            array.push_back (value);
    }

    // With no elements and no values there is nothing to hand over.
    if (array.empty())
        return;

    // Only lends the local array's storage, which lasts until this method returns.
    OndrelEngine::PathValue written;
    written.kind = OndrelEngine::ParameterType::Integer;
    written.count = (int)array.size();
    written.pointer = array.data();
    // The context and the first instrument need no test here, since findIntegerArray returns true
    // only when both exist.
    context->instruments().front()->writeValueAtPath (shown.parameterPath.c_str(), written);
}

void JSStepEditorModel::setStepValue (int index, double value)
{
    // Set inside the change below, so an index without a held value neither alters the settings
    // nor causes a write to the instrument.
    bool stored = false;

    change (
        [&] (Settings& fields)
        {
            if (index >= 0 && index < (int)fields.values.size())
            {
                fields.values[(size_t)index] = value;
                stored = true;
            }
        });

    // The engine edits values by path on the script thread.
    if (stored)
        postToScriptThread ([] (UiModelBase& model)
                            { static_cast<JSStepEditorModel&> (model).writeValues(); });
}

//==============================================================================
JSStepEditorModel::Settings JSStepEditorModel::getSettings() const
{
    // Returns a copy, so callers can convert, compare and call scripts without holding the lock.
    // All fields of one copy belong to the same moment.
    const std::lock_guard<std::mutex> guard (fieldsLock);
    return settings;
}

JSStepEditorModel::Settings JSStepEditorModel::settleEndIndex()
{
    // The end is settled and copied under one lock, so the control's copy agrees with what the
    // model keeps. The settings are read directly because getSettings would lock the same
    // std::mutex again, which one thread may not do.
    const std::lock_guard<std::mutex> guard (fieldsLock);

    // Start 3 with 8 values settles at 11. Only the upper limit needs care, as a size cannot pull
    // the sum below the start.
    if (settings.endIndex == -1)
        settings.endIndex = (int)std::min<int64_t> (
            (int64_t)settings.startIndex + (int64_t)settings.values.size(), std::numeric_limits<int>::max());

    return settings;
}

//==============================================================================
void JSStepEditorModel::postToListener (void (Listener::*slot)())
{
    ControlPattern::notifyControl (
        *this,
        [slot] (UiModelBase& base)
        {
            // The listener is looked up when the call runs, not when it is posted. A control that
            // was destroyed in between has already removed itself, and then nothing is called.
            if (auto* listener = static_cast<JSStepEditorModel&> (base).getStepListener())
                (listener->*slot)();
        },
        ControlPattern::Delivery::alwaysPosted);
}

void JSStepEditorModel::notifyStepsChanged()
{
    // The values come from the instrument, which is read on the script thread; a parameter that
    // is missing then reaches the script's error callback, as no script call waits for it.
    postToScriptThread (
        [] (UiModelBase& base)
        {
            auto& model = static_cast<JSStepEditorModel&> (base);
            // The result is not used: even when no values could be loaded, the layout may have
            // changed and the control must hear of it. Loading comes first, so the control copies
            // settings that already hold the new values.
            model.loadValues (ErrorRoute::reported);
            model.postToListener (&Listener::stepsChanged);
        });
}

void JSStepEditorModel::refreshFromScript()
{
    // Runs directly and not posted, because the caller is a script's assignment: an error in the
    // path reaches the line that made it. The control's update is posted either way.
    loadValues (ErrorRoute::raised);
    postToListener (&Listener::stepsChanged);
}

void JSStepEditorModel::notifyColoursChanged()
{
    postToListener (&Listener::coloursChanged);
}

void JSStepEditorModel::notifyPlayHeadChanged()
{
    postToListener (&Listener::playHeadChanged);
}

juce::Component* JSStepEditorModel::createControl()
{
    return ControlPattern::createControlFor<JSStepEditorControl> (*this);
}

//==============================================================================
void JSStepEditorModel::getProperty (v8::Local<v8::Name> name,
                                     const v8::PropertyCallbackInfo<v8::Value>& info)
{
    guardCallback (
        info,
        [&]
        {
            auto* model = stepEditorOf (info.Holder());

            if (model == nullptr)
                return;

            auto* isolate = info.GetIsolate();
            const auto accessor = PropertyMixin::accessorName (isolate, name);
            auto result = info.GetReturnValue();

            // Answered before the settings are copied, as the step object reads the model afresh
            // on each access and needs none of them.
            if (accessor == "step")
            {
                if (!model->stepObject.IsEmpty())
                    result.Set (model->stepObject.Get (isolate));

                return;
            }

            const auto shown = model->getSettings();

            if (accessor == "value")
            {
                // A new array on every read, filled from one copy of the settings. Changing an
                // element in it does not reach the model; a script has to assign the whole array
                // to "value".
                auto array = v8::Array::New (isolate, (int)shown.values.size());
                auto context = isolate->GetCurrentContext();

                for (size_t i = 0; i < shown.values.size(); ++i)
                    array->Set (context, (uint32_t)i, v8::Number::New (isolate, shown.values[i])).Check();

                result.Set (array);
            }
            else if (accessor == "min")
                result.Set (shown.minimum);
            else if (accessor == "max")
                result.Set (shown.maximum);
            else if (accessor == "divSize")
                result.Set (shown.divSize);
            else if (accessor == "startIndex")
                result.Set (shown.startIndex);
            else if (accessor == "endIndex")
                result.Set (shown.endIndex);
            else if (accessor == "paramPath")
                result.Set (PropertyMixin::scriptString (isolate, shown.parameterPath));
        });
}

void JSStepEditorModel::setProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                     const v8::PropertyCallbackInfo<void>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* model = stepEditorOf (info.Holder());

                       if (model == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       const auto accessor = PropertyMixin::accessorName (isolate, name);

                       // The step object is the model's own; assigning it changes nothing.
                       if (accessor == "step")
                           return;

                       // The conversion works on a copy and ends before change begins, because it
                       // can run script code such as a valueOf that uses this same model.
                       auto read = model->getSettings();

                       if (!storeProperty (isolate, accessor, value, read))
                           return;

                       // Only the named field is stored, so what the conversion's script code or a
                       // mouse edit changed in the other fields meanwhile is kept.
                       model->change (
                           [&] (Settings& fields)
                           {
                               if (accessor == "divSize")
                                   fields.divSize = read.divSize;
                               else if (accessor == "startIndex")
                                   fields.startIndex = read.startIndex;
                               else if (accessor == "endIndex")
                                   fields.endIndex = read.endIndex;
                               else if (accessor == "min")
                                   fields.minimum = read.minimum;
                               else if (accessor == "max")
                                   fields.maximum = read.maximum;
                               else if (accessor == "value")
                                   fields.values = read.values;
                               else if (accessor == "paramPath")
                                   fields.parameterPath = read.parameterPath;
                           });

                       // The play edition shows a change at the next refresh something else asks for.
                       if (!isPlayEdition())
                           model->refreshFromScript();
                   });
}

void JSStepEditorModel::getStepProperty (v8::Local<v8::Name> name,
                                         const v8::PropertyCallbackInfo<v8::Value>& info)
{
    guardCallback (
        info,
        [&]
        {
            // The holder here is the step object and not the editor's own, hence the other lookup
            // than in stepEditorOf. A holder that leads to no step editor leaves the result
            // undefined.
            if (auto* model = dynamic_cast<JSStepEditorModel*> (UiModelBase::fromJsInstance (info.Holder())))
            {
                auto* isolate = info.GetIsolate();
                info.GetReturnValue().Set (stepPropertyValue (
                    isolate, PropertyMixin::accessorName (isolate, name), model->getSettings().step));
            }
        });
}

void JSStepEditorModel::setStepProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                         const v8::PropertyCallbackInfo<void>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* model =
                           dynamic_cast<JSStepEditorModel*> (UiModelBase::fromJsInstance (info.Holder()));

                       if (model == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       // Converted on a copy, as in setProperty; a value that does not convert
                       // leaves the copy, and so the model, with the old one.
                       auto step = model->getSettings().step;
                       storeStepProperty (isolate, PropertyMixin::accessorName (isolate, name), value, step);
                       model->change ([&] (Settings& fields) { fields.step = step; });

                       // Only a repaint: new spacing shows at the next layout.
                       if (!isPlayEdition())
                           model->notifyColoursChanged();
                   });
}
