/*
 * Holds the settings, look and level source of a level meter and offers them to descriptions,
 * scripts and the control. Settings live in one Values struct behind valuesLock: getValues hands
 * out copies, and the readers, script setters and bound refreshes write into it. The readers end
 * with registerBindings, which links bound names to the refresh functions and finds the entry that
 * supplies the levels. Levels do not enter Values; readLevels fetches them from that entry when
 * the control polls. Changes of look reach the control through updateControl, while other settings
 * are picked up when it next reads the values.
 */
#include <controls/js_levelmeter_model.h>

#include <controls/control_component.h>
#include <controls/js_levelmeter_control.h>

#include <ui/keyable.h>
#include <ui/property_mixin.h>
#include <ui/ui_context.h>

#include <map>
#include <optional>

namespace
{
// Holds the templates by isolate: initOwnTemplate adds one, the constructor makes the filmstrip
// object from it and forgetOwnTemplates removes it.
ObjectTemplateTable& filmstripTemplates()
{
    static ObjectTemplateTable table;
    return table;
}

// The names a script sees on the meter. They are told apart by name in getAccessor and
// storeJsValue, so a new entry needs a branch or table row in both; without one it reads as
// undefined and writes do nothing.
const char* const levelMeterAccessors[] = {"peakHold",         "logScale",       "fillArea",
                                     "inverted",         "stereo",         "positionIndicator",
                                     "rampUpFactor",     "rampDownFactor", "maxRampDownSpeed",
                                     "minValue",         "maxValue",       "direction",
                                     "levelColor",       "peakColor",      "indicatorThickness",
                                     "visibleSectionStart", "visibleSectionEnd", "filmstrip"};

// Used for the nested accessors and for reading script options. storeFilmstripValue takes a name
// it does not test for as count, so a new entry needs its own branch there.
const char* const filmstripNames[] = {"path", "direction", "count", "width", "height"};

/** The settings group, as the property table names it. */
const std::vector<std::string> settingsNames = {
    "peak_hold",       "is_log_scale",        "fill_area",           "inverted", "stereo",
    "position_indicator", "ramp_up_factor",   "ramp_down_factor",    "max_ramp_down_speed",
    "min",             "max",                 "visible_section_start", "visible_section_end", "direction"};

/** The look group. */
const std::vector<std::string> appearanceNames = {
    "level_color",       "peak_color",       "indicator_thickness", "filmstrip.path",
    "filmstrip.direction", "filmstrip.width", "filmstrip.height",    "filmstrip.count"};

/** Whether the description bound any of the names. */
bool bindsAnyOf (const BoundKeys& boundKeys, const std::vector<std::string>& names)
{
    // Bound keys carry a trailing ampersand: min counts as bound when the key "min&" is present.
    for (const auto& name : names)
        if (boundKeys.count (name + "&") > 0)
            return true;

    return false;
}

// A missing entry, a list or a map leaves the member alone, so the caller's value serves as the
// default.
void readNodeText (const YAML::Node& entry, std::string& member)
{
    if (entry.IsDefined() && entry.IsScalar())
        member = entry.Scalar();
}

template <typename Number> void readNodeNumber (const YAML::Node& entry, Number& member)
{
    // The present value is also the fallback of the conversion: a width of "wide" keeps the old
    // width.
    if (entry.IsDefined() && entry.IsScalar())
        member = entry.as<Number> (member);
}

const char* directionName (bool vertical)
{
    return vertical ? "vertical" : "horizontal";
}

/** Whether the text names a direction; vertical then says which. */
bool parseDirection (const std::string& text, bool& vertical)
{
    // The match is exact, so "Vertical" is refused, and a refused text leaves the caller's flag
    // untouched.
    if (text != "vertical" && text != "horizontal")
        return false;

    vertical = text == "vertical";
    return true;
}

std::optional<std::string> jsText (v8::Isolate* isolate, v8::Local<v8::Value> value)
{
    std::string text;

    if (!PropertyMixin::scriptValueText (isolate, value, text))
        return std::nullopt;

    return text;
}
} // namespace

//==============================================================================
LevelmeterBarSettings JSLevelmeterModel::Values::barSettings() const
{
    LevelmeterBarSettings s;
    // The initialiser goes by position and must follow the member order of LevelmeterScale; a
    // swapped minimum and maximum would still compile and turn the meter round.
    s.scale = {minValue, maxValue, logScale, rampUpFactor, rampDownFactor};
    s.vertical = vertical;
    s.inverted = inverted;
    s.peakHold = peakHold;
    s.fillArea = fillArea;
    s.positionIndicator = positionIndicator;
    s.indicatorThickness = indicatorThickness;
    s.maxRampDownSpeed = maxRampDownSpeed;
    s.visibleSectionStart = visibleSectionStart;
    s.visibleSectionEnd = visibleSectionEnd;
    return s;
}

//==============================================================================
JSLevelmeterModel::JSLevelmeterModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
    : UiModelBase (description, isolateToUse)
{
    // One filmstrip object is made per model, and getAccessor hands out the same one at each read.
    // If it cannot be made, the filmstrip property reads as undefined.
    const auto instance = newJsInstance (isolateToUse, filmstripTemplates(), *this);

    if (!instance.IsEmpty())
        filmstripObject.Reset (isolateToUse, instance);
}

juce::Component* JSLevelmeterModel::createControl()
{
    return ControlPattern::createControlFor<JSLevelmeterControl> (*this);
}

void JSLevelmeterModel::initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    auto instance = type->InstanceTemplate();

    for (const auto* name : levelMeterAccessors)
        instance->SetAccessor (PropertyMixin::scriptString (isolate, name), &getAccessor, &setAccessor);

    auto filmstrip = v8::ObjectTemplate::New (isolate);
    // Internal fields, where V8 lets native code attach a pointer to an object, have to be
    // reserved on the template before instances are made.
    filmstrip->SetInternalFieldCount (1);

    for (const auto* name : filmstripNames)
        filmstrip->SetAccessor (PropertyMixin::scriptString (isolate, name), &getFilmstripAccessor,
                                &setFilmstripAccessor);

    filmstripTemplates().set (isolate, filmstrip);
}

void JSLevelmeterModel::forgetOwnTemplates (v8::Isolate* isolate)
{
    // V8 handles must not outlive their isolate, and the static table would otherwise keep this
    // one past it.
    filmstripTemplates().erase (isolate);
}

//==============================================================================
bool JSLevelmeterModel::readFromYaml (const YAML::Node& node)
{
    if (node.IsDefined() && node.IsMap())
    {
        // Reading works on a copy that is stored in one step, so another thread sees the settings
        // from before or after the read, not a mixture.
        auto read = getValues();

        readYamlFlag (node["peak_hold"], read.peakHold);
        readYamlFlag (node["is_log_scale"], read.logScale);
        readYamlFlag (node["fill_area"], read.fillArea);
        readYamlFlag (node["inverted"], read.inverted);
        readYamlFlag (node["stereo"], read.stereo);
        readYamlFlag (node["position_indicator"], read.positionIndicator);
        readNodeNumber (node["ramp_up_factor"], read.rampUpFactor);
        readNodeNumber (node["ramp_down_factor"], read.rampDownFactor);
        readNodeNumber (node["max_ramp_down_speed"], read.maxRampDownSpeed);
        readNodeNumber (node["min"], read.minValue);
        readNodeNumber (node["max"], read.maxValue);
        readNodeText (node["level_color"], read.levelColor);
        readNodeText (node["peak_color"], read.peakColor);
        readNodeNumber (node["indicator_thickness"], read.indicatorThickness);
        readNodeNumber (node["visible_section_start"], read.visibleSectionStart);
        readNodeNumber (node["visible_section_end"], read.visibleSectionEnd);

        // Starting from the current name lets a description without a direction pass
        // parseDirection below instead of raising an error.
        std::string direction = directionName (read.vertical);
        readNodeText (node["direction"], direction);

        const auto filmstrip = node["filmstrip"];
        // The filmstrip may be written as a nested map or as flat keys such as "filmstrip.path".
        // Once a filmstrip entry exists the flat keys are not looked at, even for names the map
        // lacks.
        const auto nested = filmstrip.IsDefined();
        const auto key = [&] (const char* name)
        { return nested ? filmstrip[name] : node[std::string ("filmstrip.") + name]; };

        std::string filmstripDirection = directionName (read.filmstripVertical);
        readNodeText (key ("path"), read.filmstripPath);
        readNodeText (key ("direction"), filmstripDirection);
        readNodeNumber (key ("width"), read.filmstripWidth);
        readNodeNumber (key ("height"), read.filmstripHeight);
        readNodeNumber (key ("count"), read.filmstripCount);

        // Both texts are parsed before either result is tested, so one bad direction does not cost
        // the other.
        const auto directionOk = parseDirection (direction, read.vertical);
        const auto filmstripDirectionOk = parseDirection (filmstripDirection, read.filmstripVertical);

        // Presence alone counts here, whatever the value: resizeToFrame leaves a given dimension
        // as it is and takes the other from the frame.
        read.widthGiven = node["width"].IsDefined();
        read.heightGiven = node["height"].IsDefined();

        {
            const std::lock_guard<std::mutex> guard (valuesLock);
            values = std::move (read);
        }

        // The error comes after the lock is released and the rest is stored. A bad direction keeps
        // its old value and does not by itself make this reader return false.
        if (!directionOk || !filmstripDirectionOk)
            raiseScriptError (directionError);
    }

    const auto boundKeys = flattenYamlProperties (*this, node);

    // The chain stops at the first reader that fails, and then the meter's own bindings are not
    // registered.
    return readBaseFromYaml (node, boundKeys) && HasBounds::readFromYaml (node, boundKeys) &&
           HasBackground::readFromYaml (node, boundKeys) && registerBindings (boundKeys);
}

void JSLevelmeterModel::readFromJs (v8::Local<v8::Object> options)
{
    auto* scriptIsolate = getIsolate();

    // These are the names in an options object, where the range is min and max; storeJsValue knows
    // it only as minValue and maxValue, hence the translation in the loop.
    static const char* const optionNames[] = {"peakHold",
                                              "logScale",
                                              "fillArea",
                                              "inverted",
                                              "stereo",
                                              "positionIndicator",
                                              "rampUpFactor",
                                              "rampDownFactor",
                                              "maxRampDownSpeed",
                                              "min",
                                              "max",
                                              "levelColor",
                                              "peakColor",
                                              "indicatorThickness",
                                              "visibleSectionStart",
                                              "visibleSectionEnd",
                                              "direction"};

    auto directionOk = true;

    for (const auto* name : optionNames)
    {
        // One catcher per option: a conversion that throws loses that option only, and the next
        // one starts without a pending exception.
        const v8::TryCatch failure (scriptIsolate);
        v8::Local<v8::Value> value;

        if (PropertyMixin::readOwnProperty (scriptIsolate, options, name, value))
        {
            const std::string option = name;
            // The store stands left of the && so that it still runs after an earlier direction was
            // refused.
            directionOk = storeJsValue (scriptIsolate,
                                        option == "min" ? "minValue" : option == "max" ? "maxValue" : option,
                                        value) &&
                          directionOk;
        }
    }

    v8::Local<v8::Value> filmstrip;
    auto context = scriptIsolate->GetCurrentContext();

    if (PropertyMixin::readOwnProperty (scriptIsolate, options, "filmstrip", filmstrip))
    {
        v8::Local<v8::Object> object;

        if (filmstrip->ToObject (context).ToLocal (&object))
            for (const auto* name : filmstripNames)
            {
                const v8::TryCatch failure (scriptIsolate);
                v8::Local<v8::Value> value;

                if (PropertyMixin::readOwnProperty (scriptIsolate, object, name, value))
                    directionOk = storeFilmstripValue (scriptIsolate, name, value) && directionOk;
            }
    }

    {
        const std::lock_guard<std::mutex> guard (valuesLock);
        values.widthGiven = hasOwnJsProperty (options, scriptIsolate, "width");
        values.heightGiven = hasOwnJsProperty (options, scriptIsolate, "height");
    }

    // Raised once, however many directions were wrong, and after the valid options have been
    // stored.
    if (!directionOk)
        raiseScriptError (directionError);

    const auto boundKeys = flattenJsProperties (*this, options);
    HasBounds::readFromJs (options, boundKeys);
    HasBackground::readFromJs (options, boundKeys);
    readBaseFromJs (options, boundKeys);
    registerBindings (boundKeys);
}

bool JSLevelmeterModel::registerBindings (const BoundKeys& boundKeys)
{
    // The value is looked up but not given a refresh function, because the control polls it. A
    // null result leaves readLevels empty, and the meter stands still.
    if (boundKeys.count ("value&") > 0)
    {
        auto* binding = findBoundProperty ("value");
        valueBinding = binding;

        // A parameter brings its own range, which replaces the min and max read before. The range
        // is fetched ahead of the lock, so that call does not run while the lock is held.
        if (binding != nullptr && binding->getKind() == UiProperty::Kind::parameter)
            if (auto* context = getUiContext())
            {
                const auto [low, high] = context->parameterRange (binding->getParameterId());
                const std::lock_guard<std::mutex> guard (valuesLock);
                values.minValue = low;
                values.maxValue = high;
            }
    }

    // One bound name binds the whole group, because refreshBoundSettings reads all of its members
    // anew. The downcast holds as the callback is registered on this model.
    if (bindsAnyOf (boundKeys, settingsNames))
        bindProperties (settingsNames,
                        [] (UiModelBase& model) { static_cast<JSLevelmeterModel&> (model).refreshBoundSettings(); });

    if (bindsAnyOf (boundKeys, appearanceNames))
        bindProperties (appearanceNames, [] (UiModelBase& model)
                        { static_cast<JSLevelmeterModel&> (model).refreshBoundAppearance(); });

    return true;
}

void JSLevelmeterModel::refreshBoundSettings()
{
    // The bound sources are read outside the lock (a source may take locks of its own).
    const auto current = getValues();
    auto v = current;

    v.peakHold = getBool ("peak_hold", v.peakHold);
    v.logScale = getBool ("is_log_scale", v.logScale);
    v.fillArea = getBool ("fill_area", v.fillArea);
    v.inverted = getBool ("inverted", v.inverted);
    v.stereo = getBool ("stereo", v.stereo);
    v.positionIndicator = getBool ("position_indicator", v.positionIndicator);
    v.rampUpFactor = getDouble ("ramp_up_factor", v.rampUpFactor);
    v.rampDownFactor = getDouble ("ramp_down_factor", v.rampDownFactor);
    v.maxRampDownSpeed = getDouble ("max_ramp_down_speed", v.maxRampDownSpeed);
    v.minValue = getDouble ("min", v.minValue);
    v.maxValue = getDouble ("max", v.maxValue);
    v.visibleSectionStart = getDouble ("visible_section_start", v.visibleSectionStart);
    v.visibleSectionEnd = getDouble ("visible_section_end", v.visibleSectionEnd);
    // A text other than "vertical" means horizontal here, without the error that storeDirection
    // leads to.
    v.vertical = getString ("direction", directionName (v.vertical)) == "vertical";

    const std::lock_guard<std::mutex> guard (valuesLock);
    // Members are copied one by one because another thread may have changed the look since the
    // copy was taken; assigning all of v would undo that. The control is not told: paint reads the
    // values afresh.
    values.peakHold = v.peakHold;
    values.logScale = v.logScale;
    values.fillArea = v.fillArea;
    values.inverted = v.inverted;
    values.stereo = v.stereo;
    values.positionIndicator = v.positionIndicator;
    values.rampUpFactor = v.rampUpFactor;
    values.rampDownFactor = v.rampDownFactor;
    values.maxRampDownSpeed = v.maxRampDownSpeed;
    values.minValue = v.minValue;
    values.maxValue = v.maxValue;
    values.visibleSectionStart = v.visibleSectionStart;
    values.visibleSectionEnd = v.visibleSectionEnd;
    values.vertical = v.vertical;
}

void JSLevelmeterModel::refreshBoundAppearance()
{
    auto v = getValues();

    v.levelColor = getString ("level_color", v.levelColor);
    v.peakColor = getString ("peak_color", v.peakColor);
    v.indicatorThickness = getInt ("indicator_thickness", v.indicatorThickness);
    v.filmstripPath = getString ("filmstrip.path", v.filmstripPath);
    v.filmstripVertical = getString ("filmstrip.direction", directionName (v.filmstripVertical)) == "vertical";
    v.filmstripWidth = getInt ("filmstrip.width", v.filmstripWidth);
    v.filmstripHeight = getInt ("filmstrip.height", v.filmstripHeight);
    v.filmstripCount = getInt ("filmstrip.count", v.filmstripCount);

    {
        // Only this group is written back, for the same reason as in refreshBoundSettings. The
        // block ends the lock before updateControl, since the control calls getValues, which takes
        // the same lock, and a std::mutex cannot be locked twice by one thread.
        const std::lock_guard<std::mutex> guard (valuesLock);
        values.levelColor = v.levelColor;
        values.peakColor = v.peakColor;
        values.indicatorThickness = v.indicatorThickness;
        values.filmstripPath = v.filmstripPath;
        values.filmstripVertical = v.filmstripVertical;
        values.filmstripWidth = v.filmstripWidth;
        values.filmstripHeight = v.filmstripHeight;
        values.filmstripCount = v.filmstripCount;
    }

    updateControl();
}

//==============================================================================
JSLevelmeterModel::Values JSLevelmeterModel::getValues() const
{
    // The copy includes the strings, so a caller can use it without the lock and keeps one
    // consistent state throughout, as paint does.
    const std::lock_guard<std::mutex> guard (valuesLock);
    return values;
}

std::vector<double> JSLevelmeterModel::readLevels() const
{
    // The pointer is loaded once, so the test and the call use the same entry. Without an entry
    // the empty list makes poll change nothing.
    if (const auto* binding = valueBinding.load())
        return binding->getDoubles ({});

    return {};
}

void JSLevelmeterModel::setDerivedFilmstrip (bool vertical, int count)
{
    // No notification follows: the control calls this from loadFilmstrip, and telling it would
    // only lead back there.
    const std::lock_guard<std::mutex> guard (valuesLock);
    values.filmstripVertical = vertical;
    values.filmstripCount = count;
}

void JSLevelmeterModel::updateControl()
{
    // The listener is looked up when the notification is delivered, not when it is sent, so a
    // control that has unregistered by then is skipped.
    ControlPattern::notifyControl (
        *this,
        [] (UiModelBase& model)
        {
            if (auto* target = static_cast<JSLevelmeterModel&> (model).getMeterListener())
                target->appearanceChanged();
        },
        ControlPattern::Delivery::postedInPlayEdition);
}

//==============================================================================
bool JSLevelmeterModel::storeJsValue (v8::Isolate* scriptIsolate, const std::string& name,
                                      v8::Local<v8::Value> value)
{
    using V = Values;

    // Member pointers let three lookups replace a branch per name. The tables are built once, and
    // their keys are the accessor names.
    static const std::map<std::string, bool V::*> flags = {
        {"peakHold", &V::peakHold}, {"logScale", &V::logScale},   {"fillArea", &V::fillArea},
        {"inverted", &V::inverted}, {"stereo", &V::stereo},       {"positionIndicator", &V::positionIndicator}};
    static const std::map<std::string, double V::*> numbers = {
        {"rampUpFactor", &V::rampUpFactor},
        {"rampDownFactor", &V::rampDownFactor},
        {"maxRampDownSpeed", &V::maxRampDownSpeed},
        {"minValue", &V::minValue},
        {"maxValue", &V::maxValue},
        {"visibleSectionStart", &V::visibleSectionStart},
        {"visibleSectionEnd", &V::visibleSectionEnd}};
    static const std::map<std::string, std::string V::*> texts = {{"levelColor", &V::levelColor},
                                                                  {"peakColor", &V::peakColor}};

    // The result reports only a refused direction. A number or text whose conversion fails keeps
    // the old value and still returns true, as does an unknown name.
    auto context = scriptIsolate->GetCurrentContext();

    // Conversions may run script that reads this model, so each runs before the lock is taken.
    if (const auto flag = flags.find (name); flag != flags.end())
        storeValue (flag->second, value->BooleanValue (scriptIsolate));
    else if (const auto number = numbers.find (name); number != numbers.end())
    {
        if (double converted = 0.0; value->NumberValue (context).To (&converted))
            storeValue (number->second, converted);
    }
    else if (const auto text = texts.find (name); text != texts.end())
    {
        if (auto converted = jsText (scriptIsolate, value))
            storeValue (text->second, std::move (*converted));
    }
    else if (name == "indicatorThickness")
    {
        // Int32Value cuts off fractions: 2.7 is stored as 2.
        if (int converted = 0; value->Int32Value (context).To (&converted))
            storeValue (&V::indicatorThickness, converted);
    }
    else if (name == "direction")
        return storeDirection (scriptIsolate, value, &V::vertical);

    return true;
}

// Follows storeJsValue: each value is converted before it is stored, and only a direction can make
// the result false. Width, height and count share one conversion, and the name then picks the
// member.
bool JSLevelmeterModel::storeFilmstripValue (v8::Isolate* scriptIsolate, const std::string& name,
                                             v8::Local<v8::Value> value)
{
    if (name == "path")
    {
        if (auto converted = jsText (scriptIsolate, value))
            storeValue (&Values::filmstripPath, std::move (*converted));
    }
    else if (name == "direction")
        return storeDirection (scriptIsolate, value, &Values::filmstripVertical);
    else if (int converted = 0; value->Int32Value (scriptIsolate->GetCurrentContext()).To (&converted))
        storeValue (name == "width"    ? &Values::filmstripWidth
                    : name == "height" ? &Values::filmstripHeight
                                       : &Values::filmstripCount,
                    converted);

    return true;
}

bool JSLevelmeterModel::storeDirection (v8::Isolate* scriptIsolate, v8::Local<v8::Value> value, bool Values::*member)
{
    const auto converted = jsText (scriptIsolate, value);
    bool vertical = true;

    // A refused or unconvertible value returns before the store, so the member keeps its
    // direction; raising the error is left to the caller.
    if (!converted.has_value() || !parseDirection (*converted, vertical))
        return false;

    storeValue (member, vertical);
    return true;
}

//==============================================================================
void JSLevelmeterModel::getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    PropertyMixin::withAccessedModel<JSLevelmeterModel> (
        name, info,
        [&] (JSLevelmeterModel* model, v8::Isolate* isolate, const std::string& n)
        {
            const auto v = model->getValues();
            auto result = info.GetReturnValue();

            if (n == "filmstrip")
            {
                if (!model->filmstripObject.IsEmpty())
                    result.Set (model->filmstripObject.Get (isolate));
            }
            else if (n == "peakHold")
                result.Set (v.peakHold);
            else if (n == "logScale")
                result.Set (v.logScale);
            else if (n == "fillArea")
                result.Set (v.fillArea);
            else if (n == "inverted")
                result.Set (v.inverted);
            else if (n == "stereo")
                result.Set (v.stereo);
            else if (n == "positionIndicator")
                result.Set (v.positionIndicator);
            else if (n == "rampUpFactor")
                result.Set (v.rampUpFactor);
            else if (n == "rampDownFactor")
                result.Set (v.rampDownFactor);
            else if (n == "maxRampDownSpeed")
                result.Set (v.maxRampDownSpeed);
            else if (n == "minValue")
                result.Set (v.minValue);
            else if (n == "maxValue")
                result.Set (v.maxValue);
            else if (n == "visibleSectionStart")
                result.Set (v.visibleSectionStart);
            else if (n == "visibleSectionEnd")
                result.Set (v.visibleSectionEnd);
            else if (n == "indicatorThickness")
                result.Set (v.indicatorThickness);
            else if (n == "direction")
                result.Set (PropertyMixin::scriptString (isolate, directionName (v.vertical)));
            else if (n == "levelColor")
                result.Set (PropertyMixin::scriptString (isolate, v.levelColor));
            else if (n == "peakColor")
                result.Set (PropertyMixin::scriptString (isolate, v.peakColor));
        });
}

void JSLevelmeterModel::setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                     const v8::PropertyCallbackInfo<void>& info)
{
    PropertyMixin::withAccessedModel<JSLevelmeterModel> (
        name, info,
        [&] (JSLevelmeterModel* model, v8::Isolate* isolate, const std::string& n)
        {
            // The object itself cannot be replaced: assigning to it is ignored, and its members
            // are changed through setFilmstripAccessor.
            if (n == "filmstrip")
                return;

            if (!model->storeJsValue (isolate, n, value))
                return model->throwScriptError (directionError, isolate);

            // Only the colours are the control's business at once; the rest shows at
            // the next poll.
            if (n == "levelColor" || n == "peakColor")
                model->updateControl();
        });
}

void JSLevelmeterModel::getFilmstripAccessor (v8::Local<v8::Name> name,
                                              const v8::PropertyCallbackInfo<v8::Value>& info)
{
    // Here the accessed object is the filmstrip object rather than the meter, so the model has to
    // be found from the nested holder.
    PropertyMixin::withAccessedModel<JSLevelmeterModel, PropertyMixin::AccessorHolder::nestedObject> (
        name, info,
        [&] (JSLevelmeterModel* model, v8::Isolate* isolate, const std::string& n)
        {
            // After the control has derived a layout, direction and count are the derived ones: a
            // 40 x 400 picture with 40 x 20 frames reads as vertical and 20, even if count was 0.
            const auto v = model->getValues();
            auto result = info.GetReturnValue();

            if (n == "path")
                result.Set (PropertyMixin::scriptString (isolate, v.filmstripPath));
            else if (n == "direction")
                result.Set (PropertyMixin::scriptString (isolate, directionName (v.filmstripVertical)));
            else if (n == "count")
                result.Set (v.filmstripCount);
            else if (n == "width")
                result.Set (v.filmstripWidth);
            else if (n == "height")
                result.Set (v.filmstripHeight);
        });
}

void JSLevelmeterModel::setFilmstripAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                              const v8::PropertyCallbackInfo<void>& info)
{
    // Writing a count of 0 makes the following reload derive count and direction from width and
    // height; with a positive count those two are not used for cutting.
    PropertyMixin::withAccessedModel<JSLevelmeterModel, PropertyMixin::AccessorHolder::nestedObject> (
        name, info,
        [&] (JSLevelmeterModel* model, v8::Isolate* isolate, const std::string& n)
        {
            if (!model->storeFilmstripValue (isolate, n, value))
                model->throwScriptError (directionError, isolate);

            // Valid or not, the control reloads the picture and its frames.
            model->updateControl();
        });
}
