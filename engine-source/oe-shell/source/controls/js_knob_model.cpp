/*
 * Keeps a knob's or slider's settings in one KnobSettings value, fills it from a YAML node or a
 * script object, and exposes it to scripts through V8 accessors. Readers work on a copy from
 * getSettings, changes go back through update, and notify tells the listener whether the value,
 * the settings or the images changed. Keys written with a trailing "&" are bound by readBindings
 * to refresh methods that re-read a group of properties and notify again. A value change passes
 * through setValue, which stores it, writes it to the bound property when asked and posts the
 * script callback. The filmstrip and slider-bounds script objects come from per-isolate templates
 * that initOwnTemplate must have filled before a knob is built.
 */
#include <controls/js_knob_model.h>

#include <controls/js_knob_control.h>

#include <ui/control_type_registry.h>
#include <ui/js_ui_wrapper.h>
#include <ui/keyable.h>
#include <ui/ui_assets.h>

#include <algorithm>
#include <cmath>

namespace
{
// One table shared by all knobs, with an entry for each isolate, since a V8 template belongs to
// the isolate it was made in. Being a function-local static, it is constructed at the first call,
// so no other static initialiser can meet it unbuilt.
ObjectTemplateTable& getFilmstripTemplates()
{
    static ObjectTemplateTable templates;
    return templates;
}

ObjectTemplateTable& getSliderBoundsTemplates()
{
    static ObjectTemplateTable templates;
    return templates;
}

// An exact, case-sensitive match: "Vertical" and the empty text both fail. A caller that accepts a
// missing direction has to test for the empty text before it asks here.
bool isDirection (const std::string& text)
{
    return text == "vertical" || text == "horizontal";
}

//==============================================================================
// YAML values: each reader leaves the target alone for an absent key or a value that does not
// convert as a whole.

YAML::Node yamlMember (const YAML::Node& node, const char* key)
{
    // Indexing a scalar with a text key throws in yaml-cpp, hence the map test. The lookup goes
    // through a const node, so a missing key yields an undefined node and is not added to the map.
    return node.IsMap() ? node[key] : YAML::Node (YAML::NodeType::Undefined);
}

void readFlag (const YAML::Node& entry, bool& target)
{
    readYamlFlag (entry, target);
}

void readNumber (const YAML::Node& entry, double& target)
{
    // Decoding into a local keeps the target whole when the text does not convert, as with "12px".
    // IsDefined has to be asked first, because asking the type of a node that a failed lookup
    // returned throws. The spellings ".inf" and ".nan" do decode here, so a reader that cannot
    // take them filters the result afterwards.
    double decoded = 0.0;

    if (entry.IsDefined() && entry.IsScalar() && YAML::convert<double>::decode (entry, decoded))
        target = decoded;
}

/** The knob's value: a number, but never a not-a-number (".nan"), which has no place to show. */
void readValue (const YAML::Node& entry, double& target)
{
    // Starting from the held value means an absent key simply writes that value back, with no
    // separate case for "nothing read".
    auto number = target;
    readNumber (entry, number);

    if (!std::isnan (number))
        target = number;
}

// The detour through double loses nothing when the key is absent: a float widened to double and
// narrowed again is the same float.
void readFloat (const YAML::Node& entry, float& target)
{
    auto number = (double)target;
    readNumber (entry, number);
    target = (float)number;
}

// Takes whole numbers alone: "12" is read, while "12.5" does not convert and leaves the target as
// it was. Use readTruncated where a fraction should be cut off instead.
void readInteger (const YAML::Node& entry, int& target)
{
    int decoded = 0;

    if (entry.IsDefined() && entry.IsScalar() && YAML::convert<int>::decode (entry, decoded))
        target = decoded;
}

/** A number cut toward zero, for the frame sizes; beyond the 32-bit range it keeps the value. */
void readTruncated (const YAML::Node& entry, int& target)
{
    // The not-a-number stands for "nothing read": it survives an absent or unreadable key, fails
    // the isfinite test and so keeps the target. The range test has to come before the cast, as
    // converting a double that does not fit an int is undefined. So 63.9 gives 63, -2.7 gives -2,
    // and 3000000000 changes nothing.
    double number = std::numeric_limits<double>::quiet_NaN();
    readNumber (entry, number);

    if (std::isfinite (number) && std::abs (number) < 2147483648.0)
        target = (int)std::trunc (number);
}

// A key with the quoted empty text "" is a scalar and clears the target. A key with nothing after
// it is a null node, not a scalar, and leaves the target alone, as do lists and maps.
void readText (const YAML::Node& entry, std::string& target)
{
    if (entry.IsDefined() && entry.IsScalar())
        target = entry.Scalar();
}

/** A group's members from its nested map when the node has one, else from the flat dotted
    keys ("filmstrip.path"). */
struct GroupReader
{
    // Copied, not assigned: assigning a YAML node writes into the node it refers to.
    GroupReader (const YAML::Node& nodeToRead, const char* groupName)
        : node (nodeToRead), group (groupName), nested (yamlMember (nodeToRead, groupName))
    {
    }

    // The two spellings are not mixed. Once the node has the group's key, the dotted keys are
    // ignored, even for members the nested map lacks: with "filmstrip: {count: 64}" beside
    // "filmstrip.width: 48" the count is read and the width is not. A group key that holds no map
    // makes each member read as absent.
    YAML::Node operator[] (const char* member) const
    {
        if (nested.IsDefined())
            return yamlMember (nested, member);

        return yamlMember (node, (std::string (group) + "." + member).c_str());
    }

    // A reference, so the reader must not outlive the node it was built from. Both uses are locals
    // inside readFromYaml, whose node parameter lives longer.
    const YAML::Node& node;
    const char* group;
    const YAML::Node nested;
};

//==============================================================================
// Script values.

JSKnobModel* knobOf (v8::Local<v8::Object> holder)
{
    // The cast gives null for a null model and for a model of another class alike, so one test in
    // the caller covers both.
    return dynamic_cast<JSKnobModel*> (UiModelBase::fromJs (holder));
}

JSKnobModel* knobOfSubObject (v8::Local<v8::Object> holder)
{
    return dynamic_cast<JSKnobModel*> (UiModelBase::fromJsInstance (holder));
}

/** Runs an accessor of the filmstrip or slider-bounds object with the knob the object belongs
    to; without one (the knob is gone) the accessor does nothing. */
template <typename Info, typename Body>
void withKnobOfSubObject (const Info& info, Body&& body)
{
    // The body and the info are captured by reference, which is sound only while guardCallback
    // runs the function before it returns. Info.Holder() is the filmstrip or slider-bounds object
    // here, not the knob's own script object, hence the separate lookup.
    UiModelBase::guardCallback (info,
                                [&]
                                {
                                    if (auto* knob = knobOfSubObject (info.Holder()))
                                        body (knob);
                                });
}

using ControlPattern::readInt32FromJs;
using ControlPattern::readNumberFromJs;

bool readFlagFromJs (v8::Isolate* isolate, v8::Local<v8::Object> object, const char* name, bool& target)
{
    v8::Local<v8::Value> value;

    if (!PropertyMixin::readOwnProperty (isolate, object, name, value))
        return false;

    // Script truthiness decides, and this conversion cannot fail: 0 and "" give false, while the
    // text "false" gives true because it is not empty.
    target = value->BooleanValue (isolate);
    return true;
}

bool readTextFromJs (v8::Isolate* isolate, v8::Local<v8::Object> object, const char* name, std::string& target)
{
    v8::Local<v8::Value> value;

    if (!PropertyMixin::readOwnProperty (isolate, object, name, value))
        return false;

    // Turning a value into text can run a script's own toString, which may throw. The TryCatch
    // must stand before the conversion; it swallows that exception, so the member counts as not
    // read and the rest of the description is still processed.
    const v8::TryCatch failure (isolate);
    return PropertyMixin::scriptValueText (isolate, value, target);
}

/** The object a description's member holds; false for null, undefined and what does not
    convert, so that the reader passes the member over. */
bool memberObject (v8::Isolate* isolate, v8::Local<v8::Value> value, v8::Local<v8::Object>& object)
{
    // The empty handle has to be ruled out first, since calling a method through it has no value
    // to act on. Null and undefined are ruled out because ToObject throws for them. Other
    // primitives are wrapped rather than refused: for "filmstrip: 5" the reader gets a number
    // object on which the expected members are absent.
    if (value.IsEmpty() || value->IsNullOrUndefined())
        return false;

    const v8::TryCatch failure (isolate);
    return value->ToObject (isolate->GetCurrentContext()).ToLocal (&object);
}

// All the names share one getter and one setter, which tell the members apart by comparing the
// name again. A name added to a list therefore needs its own branch in both callbacks; without one
// in the getter the property reads as undefined.
void installAccessors (v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> target,
                       std::initializer_list<const char*> names, v8::AccessorNameGetterCallback getter,
                       v8::AccessorNameSetterCallback setter)
{
    for (const auto* name : names)
        target->SetAccessor (v8::Local<v8::Name> (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked()), getter,
                             setter);
}
} // namespace

//==============================================================================
JSKnobModel::JSKnobModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
    : UiModelBase (description, isolateToUse), slider (getType() == "slider")
{
    // Without a size of its own the knob takes its filmstrip frame's.
    width = 0;
    height = 0;

    // The object is made once and held for the knob's lifetime, so a script that reads "filmstrip"
    // twice gets the same object and can keep it. If none could be made the handle stays empty,
    // and getProperty then leaves the property undefined.
    const auto filmstrip = newJsInstance (isolateToUse, getFilmstripTemplates(), *this);

    if (!filmstrip.IsEmpty())
        filmstripObject.Reset (isolateToUse, filmstrip);

    const auto sliderBounds = newJsInstance (isolateToUse, getSliderBoundsTemplates(), *this);

    if (!sliderBounds.IsEmpty())
        sliderBoundsObject.Reset (isolateToUse, sliderBounds);
}

//==============================================================================
void JSKnobModel::registerClass()
{
    // The registry files the knob's factory under "slider" too.
    ControlPattern::ControlClass<JSKnobModel>::registerClass ({"knob"}, "Knob");
}

void JSKnobModel::initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    auto instance = type->InstanceTemplate();
    // These are the script spellings. Descriptions in YAML and the bound properties use snake case
    // for the same settings, such as "step_size" for "stepSize", so a new setting has to be named
    // in both forms.
    installAccessors (isolate, instance,
                      {"thumbImage", "scrollWheelEnabled", "inverted", "direction", "stepSize", "max", "min", "value",
                       "image", "minRotation", "maxRotation"},
                      &JSKnobModel::getProperty, &JSKnobModel::setProperty);

    // Read-only concerns the object, not its contents: assigning to knob.filmstrip does not
    // replace it, while knob.filmstrip.count = 64 works through the accessors of the template
    // below.
    for (const auto* name : {"filmstrip", "sliderBounds"})
        instance->SetAccessor (v8::Local<v8::Name> (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked()),
                               &JSKnobModel::getProperty, nullptr, {}, v8::DEFAULT, v8::ReadOnly);

    auto filmstrip = v8::ObjectTemplate::New (isolate);
    // Objects made from a template have no internal field unless the template asks for one, and it
    // cannot be added to an instance later. The slot has to be reserved before the first object is
    // created from this template.
    filmstrip->SetInternalFieldCount (1);
    installAccessors (isolate, filmstrip, {"path", "direction", "count", "width", "height"},
                      &JSKnobModel::getFilmstripProperty, &JSKnobModel::setFilmstripProperty);
    getFilmstripTemplates().set (isolate, filmstrip);

    auto sliderBounds = v8::ObjectTemplate::New (isolate);
    sliderBounds->SetInternalFieldCount (1);
    installAccessors (isolate, sliderBounds, {"x", "y", "width", "height"}, &JSKnobModel::getSliderBoundsProperty,
                      &JSKnobModel::setSliderBoundsProperty);
    getSliderBoundsTemplates().set (isolate, sliderBounds);
}

// The counterpart of the two set calls in initOwnTemplate. A further template stored there needs
// its own erase here, or its entry stays in the table after the isolate's other templates are
// dropped.
void JSKnobModel::forgetOwnTemplates (v8::Isolate* isolate)
{
    getFilmstripTemplates().erase (isolate);
    getSliderBoundsTemplates().erase (isolate);
}

//==============================================================================
bool JSKnobModel::readFromYaml (const YAML::Node& node)
{
    // The keys are collected in a copy, and keep stores that copy whole in a single update, so no
    // reader sees a half-read description. Keep is also called before an error is raised: what was
    // read up to the bad key is stored, and what follows it in this method is not.
    auto read = getSettings();
    const auto keep = [this, &read] { update ([&read] (KnobSettings& stored) { stored = read; }); };

    readFlag (yamlMember (node, "inverted"), read.inverted);
    readFlag (yamlMember (node, "scrollwheel_enabled"), read.scrollWheelEnabled);
    readValue (yamlMember (node, "value"), read.value);
    readNumber (yamlMember (node, "min"), read.min);
    readNumber (yamlMember (node, "max"), read.max);
    readNumber (yamlMember (node, "step_size"), read.stepSize);

    const GroupReader bounds (node, "slider_bounds");
    // The locals start from the held rectangle, so a node that names just "width" keeps the
    // position and the height. A script description treats its missing members as 0 instead.
    auto left = read.sliderBounds.getX(), top = read.sliderBounds.getY();
    auto across = read.sliderBounds.getWidth(), down = read.sliderBounds.getHeight();
    readInteger (bounds["x"], left);
    readInteger (bounds["y"], top);
    readInteger (bounds["width"], across);
    readInteger (bounds["height"], down);
    read.sliderBounds = {left, top, across, down};

    const GroupReader filmstrip (node, "filmstrip");
    readText (filmstrip["path"], read.filmstripPath);
    readText (filmstrip["direction"], read.filmstrip.direction);
    readInteger (filmstrip["count"], read.filmstrip.count);
    readTruncated (filmstrip["width"], read.filmstrip.frameWidth);
    readTruncated (filmstrip["height"], read.filmstrip.frameHeight);

    // An empty text means no direction was named and is accepted. A refused one ends the reading
    // here, before the images, the rotation, the base and mixin readers and the bindings.
    if (!read.filmstrip.direction.empty() && !isDirection (read.filmstrip.direction))
    {
        keep();
        raiseScriptError (filmstripDirectionError);
        return false;
    }

    // With no direction text the strip counts as horizontal, whatever the flag was before. The
    // knob's own direction further down behaves differently: when it is absent, the held flag
    // stays.
    read.filmstrip.vertical = read.filmstrip.direction == "vertical";

    readText (yamlMember (node, "thumb_image"), read.thumbImage);
    readText (yamlMember (node, "image"), read.image);
    readFloat (yamlMember (node, "min_rotation"), read.minRotation);
    readFloat (yamlMember (node, "max_rotation"), read.maxRotation);

    // A local is enough, because for the knob's own direction just the resulting flag goes into
    // the settings, whereas the filmstrip keeps its text as well.
    std::string direction;
    readText (yamlMember (node, "direction"), direction);

    if (!direction.empty() && !isDirection (direction))
    {
        keep();
        raiseScriptError (directionError);
        return false;
    }

    if (!direction.empty())
        read.vertical = direction == "vertical";

    // This has to precede readBindings, which starts again from getSettings and stores range
    // values derived from the bound property. Storing the copy afterwards would overwrite them
    // with the description's own numbers.
    keep();

    // The knob's release action is the click mixin's modified-click action; a
    // "modified_click_action" of the node, read next by the mixin, wins over it.
    if (const auto releaseAction = yamlMember (node, "mouse_up_action"); releaseAction.IsDefined() && releaseAction.IsScalar())
        setModifiedClickAction (releaseAction.Scalar());

    const auto boundKeys = flattenYamlProperties (*this, node);

    // The chain stops at the first reader that returns false, leaving the later ones unread and
    // the knob unbound. The bindings come last because their refresh methods work on settings and
    // properties that are already in place.
    return readBaseFromYaml (node, boundKeys) && Clickable::readFromYaml (node, boundKeys) &&
           HasBounds::readFromYaml (node, boundKeys) && HasBackground::readFromYaml (node, boundKeys) &&
           CanMIDILearn::readFromYaml (node, boundKeys) && readBindings (boundKeys);
}

void JSKnobModel::readFromJs (v8::Local<v8::Object> description)
{
    auto* scriptIsolate = getIsolate();
    // The same copy-and-keep scheme as in readFromYaml. There is no result to return, so a refused
    // direction shows itself through raiseScriptError alone, after what was read so far has been
    // stored.
    auto read = getSettings();
    const auto keep = [this, &read] { update ([&read] (KnobSettings& stored) { stored = read; }); };

    readFlagFromJs (scriptIsolate, description, "inverted", read.inverted);
    readFlagFromJs (scriptIsolate, description, "scrollWheelEnabled", read.scrollWheelEnabled);
    // A not-a-number is no value to show.
    if (double number = 0.0; readNumberFromJs (scriptIsolate, description, "value", number) && !std::isnan (number))
        read.value = number;

    readNumberFromJs (scriptIsolate, description, "min", read.min);
    readNumberFromJs (scriptIsolate, description, "max", read.max);
    readNumberFromJs (scriptIsolate, description, "stepSize", read.stepSize);
    readTextFromJs (scriptIsolate, description, "thumbImage", read.thumbImage);
    readTextFromJs (scriptIsolate, description, "image", read.image);

    // One local serves both angles. Each is stored only when its own read succeeded, so a missing
    // "maxRotation" does not pick up the number read for "minRotation".
    double rotation = 0.0;

    if (readNumberFromJs (scriptIsolate, description, "minRotation", rotation))
        read.minRotation = (float)rotation;

    if (readNumberFromJs (scriptIsolate, description, "maxRotation", rotation))
        read.maxRotation = (float)rotation;

    std::string direction;

    if (readTextFromJs (scriptIsolate, description, "direction", direction))
    {
        if (!isDirection (direction))
        {
            keep();
            raiseScriptError (directionError);
            return;
        }

        read.vertical = direction == "vertical";
    }

    v8::Local<v8::Value> member;
    v8::Local<v8::Object> object;

    if (PropertyMixin::readOwnProperty (scriptIsolate, description, "filmstrip", member) &&
        memberObject (scriptIsolate, member, object))
    {
        readTextFromJs (scriptIsolate, object, "path", read.filmstripPath);
        // The test below looks at the held text when the object names no direction. An object with
        // just a path is therefore accepted if the settings already hold "vertical" or
        // "horizontal", and refused if they hold an empty text.
        readTextFromJs (scriptIsolate, object, "direction", read.filmstrip.direction);

        // Unlike a description's YAML, an empty direction is refused here.
        if (!isDirection (read.filmstrip.direction))
        {
            // The path and the refused direction text are stored at this point; the count, the
            // frame size and the slider bounds are still unread, and no mixin or binding is set
            // up.
            keep();
            raiseScriptError (filmstripDirectionError);
            return;
        }

        read.filmstrip.vertical = read.filmstrip.direction == "vertical";
        readInt32FromJs (scriptIsolate, object, "count", read.filmstrip.count);
        readInt32FromJs (scriptIsolate, object, "width", read.filmstrip.frameWidth);
        readInt32FromJs (scriptIsolate, object, "height", read.filmstrip.frameHeight);
    }

    if (PropertyMixin::readOwnProperty (scriptIsolate, description, "sliderBounds", member) &&
        memberObject (scriptIsolate, member, object))
    {
        // A member the object lacks is 0, not the value held.
        int left = 0, top = 0, across = 0, down = 0;
        readInt32FromJs (scriptIsolate, object, "x", left);
        readInt32FromJs (scriptIsolate, object, "y", top);
        readInt32FromJs (scriptIsolate, object, "width", across);
        readInt32FromJs (scriptIsolate, object, "height", down);
        read.sliderBounds = {left, top, across, down};
    }

    keep();

    const auto boundKeys = flattenJsProperties (*this, description);
    // These results are not tested, so in contrast to the YAML chain one reader does not keep the
    // next from running. The bindings still come last.
    HasBounds::readFromJs (description, boundKeys);
    HasBackground::readFromJs (description, boundKeys);
    Clickable::readFromJs (description, boundKeys);
    CanMIDILearn::readFromJs (description, boundKeys);
    readBaseFromJs (description, boundKeys);
    readBindings (boundKeys);
}

// Each group is bound as a whole as soon as one of its keys is: with "max&" alone, refreshRange is
// attached and re-reads the minimum, the step and the flags too. The keys are looked up with their
// "&" and bound without it. The static_casts hold because the callbacks are registered by a
// JSKnobModel for itself.
bool JSKnobModel::readBindings (const BoundKeys& boundKeys)
{
    using PropertyMixin::firstBoundKey;

    // A bound background picture re-reads the range too: the group takes the picture's name.
    if (firstBoundKey (boundKeys, {"min&", "max&", "step_size&", "inverted&", "scrollwheel_enabled&",
                                   "background_image&"}) != nullptr)
        bindProperties ({"min", "max", "step_size", "inverted", "scrollwheel_enabled", "background_image"},
                        [] (UiModelBase& model) { static_cast<JSKnobModel&> (model).refreshRange(); });

    if (firstBoundKey (boundKeys, {"filmstrip.path&", "filmstrip.width&", "filmstrip.height&",
                                   "filmstrip.direction&", "filmstrip.count&"}) != nullptr)
        bindProperties ({"filmstrip.path", "filmstrip.width", "filmstrip.height", "filmstrip.direction",
                         "filmstrip.count"},
                        [] (UiModelBase& model) { static_cast<JSKnobModel&> (model).refreshFilmstrip(); });

    if (firstBoundKey (boundKeys, {"image&", "min_rotation&", "max_rotation&"}) != nullptr)
        bindProperties ({"image", "min_rotation", "max_rotation"},
                        [] (UiModelBase& model) { static_cast<JSKnobModel&> (model).refreshImage(); });

    if (firstBoundKey (boundKeys, {"thumb_image&", "direction&", "slider_bounds.x&", "slider_bounds.y&",
                                   "slider_bounds.width&", "slider_bounds.height&"}) != nullptr)
        bindProperties ({"thumb_image", "direction", "slider_bounds.x", "slider_bounds.y", "slider_bounds.width",
                         "slider_bounds.height"},
                        [] (UiModelBase& model) { static_cast<JSKnobModel&> (model).refreshThumb(); });

    if (boundKeys.count ("value&") > 0)
    {
        // The address is kept beyond this call, in valueProperty for setValue and as the learn
        // property. The entry must therefore stay where it is for as long as the model may write
        // its value.
        auto* property = &getProperties()["value"];
        valueProperty = property;
        setLearnProperty (property);

        auto read = getSettings();
        // The description's range is the starting point, and a bound parameter replaces both ends
        // with its own. Without a UI context, or with a property of another kind, the
        // description's numbers stay.
        auto low = read.min, high = read.max;

        if (property->getKind() == UiProperty::Kind::parameter)
            if (auto* context = getUiContext())
                std::tie (low, high) = context->parameterRange (property->getParameterId());

        const auto stepSize = property->parameterInterval (read.stepSize);
        const auto inverted = property->isParameterInverted (read.inverted);

        update (
            [&] (KnobSettings& stored)
            {
                // The ends are put in order: a range given as 10 to 0 is stored as 0 to 10. Which
                // way the knob turns is carried by the inverted flag alone, not by the order of
                // the ends.
                stored.min = std::min (low, high);
                stored.max = std::max (low, high);
                stored.stepSize = stepSize;
                stored.inverted = inverted;
            });

        notify (Change::settings);
        bindProperties ({"value"}, [] (UiModelBase& model) { static_cast<JSKnobModel&> (model).refreshValue(); });
    }

    return true;
}

//==============================================================================
void JSKnobModel::refreshRange()
{
    auto read = getSettings();

    // The value need not be bound for this method to run, since a bound "min" or picture brings it
    // too; hence the null test.
    if (auto* property = findBoundProperty ("value"); property != nullptr && property->getKind() == UiProperty::Kind::parameter)
    {
        if (auto* context = getUiContext())
        {
            const auto range = context->parameterRange (property->getParameterId());
            read.min = std::min (range.first, range.second);
            read.max = std::max (range.first, range.second);
        }

        read.stepSize = property->parameterInterval (read.stepSize);
        read.inverted = property->isParameterInverted (read.inverted);
    }

    // The order sets the precedence. The parameter's numbers are already in the copy and serve as
    // fallbacks, so a property of the knob's own wins: a parameter range of 0 to 1 with a "max"
    // property of 0.5 ends up as 0 to 0.5.
    read.min = getDouble ("min", read.min);
    read.max = getDouble ("max", read.max);
    read.stepSize = getDouble ("step_size", read.stepSize);
    read.inverted = getBool ("inverted", read.inverted);
    read.scrollWheelEnabled = getBool ("scrollwheel_enabled", read.scrollWheelEnabled);

    // Just this group's fields are written. Storing the whole copy would undo whatever changed
    // since getSettings, for example a value set by setValue in between.
    update (
        [&read] (KnobSettings& stored)
        {
            stored.min = read.min;
            stored.max = read.max;
            stored.stepSize = read.stepSize;
            stored.inverted = read.inverted;
            stored.scrollWheelEnabled = read.scrollWheelEnabled;
        });

    notify (Change::settings);
}

void JSKnobModel::refreshFilmstrip()
{
    auto read = getSettings();
    auto& strip = read.filmstrip;
    strip.direction = getString ("filmstrip.direction", strip.direction);

    // Any other text is kept as the direction, and the flag stays as it was.
    if (strip.direction == "vertical")
        strip.vertical = true;
    else if (strip.direction == "horizontal")
        strip.vertical = false;

    // The held number is both the fallback for a missing property and the answer for one that is
    // not finite or does not fit an int; testing first keeps the cast defined. A bound count of
    // 12.9 becomes 12 here, whereas a description's count must be a whole number to be read.
    const auto truncated = [this] (const char* name, int current)
    {
        const auto number = getDouble (name, (double)current);
        return std::isfinite (number) && std::abs (number) < 2147483648.0 ? (int)std::trunc (number) : current;
    };

    strip.frameWidth = truncated ("filmstrip.width", strip.frameWidth);
    strip.frameHeight = truncated ("filmstrip.height", strip.frameHeight);
    strip.count = truncated ("filmstrip.count", strip.count);
    read.filmstripPath = getString ("filmstrip.path", read.filmstripPath);

    update (
        [&read] (KnobSettings& stored)
        {
            stored.filmstrip = read.filmstrip;
            stored.filmstripPath = read.filmstripPath;
        });

    notify (Change::images);
}

void JSKnobModel::refreshImage()
{
    auto read = getSettings();
    const auto minRotation = (float)getDouble ("min_rotation", read.minRotation);
    const auto maxRotation = (float)getDouble ("max_rotation", read.maxRotation);
    const auto image = getString ("image", read.image);

    update (
        [&] (KnobSettings& stored)
        {
            stored.minRotation = minRotation;
            stored.maxRotation = maxRotation;
            stored.image = image;
        });

    // The angles belong to the image's group, so a bound angle brings an images change. Set from a
    // script through setProperty, the same angles bring a settings change.
    notify (Change::images);
}

void JSKnobModel::refreshThumb()
{
    // The direction below is compared with "horizontal" alone, so an unknown text also makes the
    // slider vertical. RefreshFilmstrip differs: there an unknown text leaves the flag as it was.
    auto read = getSettings();

    // Without a bound or stored direction the slider is vertical, whatever it was.
    const auto vertical = getString ("direction", "vertical") != "horizontal";
    const auto thumbImage = getString ("thumb_image", read.thumbImage);

    const auto truncated = [this] (const char* name, int current)
    {
        const auto number = getDouble (name, (double)current);
        return std::isfinite (number) && std::abs (number) < 2147483648.0 ? (int)std::trunc (number) : current;
    };

    const juce::Rectangle<int> bounds (truncated ("slider_bounds.x", read.sliderBounds.getX()),
                                       truncated ("slider_bounds.y", read.sliderBounds.getY()),
                                       truncated ("slider_bounds.width", read.sliderBounds.getWidth()),
                                       truncated ("slider_bounds.height", read.sliderBounds.getHeight()));

    update (
        [&] (KnobSettings& stored)
        {
            stored.vertical = vertical;
            stored.thumbImage = thumbImage;
            stored.sliderBounds = bounds;
        });

    notify (Change::images);
}

void JSKnobModel::refreshValue()
{
    // The knob's own write coming back at once: the parameter holds it in its own precision
    // (normalised to a float), which is no new value to report or to show.
    if (writingBack.load())
        return;

    // The number comes from the bound property, so it is not written back to it. SetValue posts
    // the script callback but does not call the listener, which is why the notification follows
    // separately.
    setValue (getDouble ("value", getSettings().value), false);
    notify (Change::value);
}

//==============================================================================
void JSKnobModel::setValue (double newValue, bool writeBack)
{
    // A not-a-number never equals anything, itself included, so the comparison below could not
    // stop it from being stored and reported on each call.
    if (std::isnan (newValue))
        return;

    {
        // Comparing and storing happen under one lock, so two threads that set the same number
        // cannot both take it for a change. An equal value ends the call here, with no write to
        // the property and no script callback.
        const std::lock_guard<std::mutex> guard (settingsLock);

        if (settings.value == newValue)
            return;

        settings.value = newValue;
    }

    // Outside the lock: a parameter's write calls this model's binding back at once.
    if (writeBack)
        if (auto* property = valueProperty.load())
        {
            // The flag makes refreshValue ignore the call that comes back during the write. With
            // 0.1 written to a parameter that holds a float from 0 to 1, the binding would read
            // back about 0.1000000015, which differs from the stored double and would be stored
            // and reported as a second change.
            writingBack = true;
            property->setDouble (newValue);
            writingBack = false;
        }

    // Reached for changes from the control and from the binding alike. A script's own assignment
    // to "value" goes through setProperty, which does not call this method, so it triggers no
    // callback to the script.
    postJsCallbackValue ("value", newValue);
}

// Returns a full copy made under the lock, which the caller can read without holding it. Fields
// that must agree with each other should come from one copy, as the settings may change between
// two calls.
KnobSettings JSKnobModel::getSettings() const
{
    const std::lock_guard<std::mutex> guard (settingsLock);
    return settings;
}

// Replaces the whole strip description, the direction text and flag included, but not the path,
// which is a separate field. No notification follows, so storing the numbers while handling an
// images change does not set off another one.
void JSKnobModel::storeDerivedFilmstrip (const KnobGeometry::Filmstrip& derived)
{
    update ([&derived] (KnobSettings& stored) { stored.filmstrip = derived; });
}

void JSKnobModel::storeSliderBounds (juce::Rectangle<int> bounds)
{
    update ([bounds] (KnobSettings& stored) { stored.sliderBounds = bounds; });
}

//==============================================================================
ControlPattern::CoalescedNotification& JSKnobModel::notificationOf (Change change) noexcept
{
    // Each kind has its own notification object, so a burst of value changes is merged with itself
    // and cannot swallow a pending settings or images change.
    switch (change)
    {
        case Change::value:
            return valueNotification;
        case Change::settings:
            return settingsNotification;
        case Change::images:
        default:
            return imagesNotification;
    }
}

namespace
{
// There is no default branch: a kind added to Change is not delivered until it gets a case here,
// although notificationOf would already file it under the images notification.
void deliverChange (JSKnobModel::Listener& listener, JSKnobModel::Change change)
{
    switch (change)
    {
        case JSKnobModel::Change::value:
            return listener.knobValueChanged();
        case JSKnobModel::Change::settings:
            return listener.knobSettingsChanged();
        case JSKnobModel::Change::images:
            return listener.knobImagesChanged();
    }
}
} // namespace

void JSKnobModel::notify (Change change)
{
    // The task reads the settings when it runs; a burst brings one call of each kind.
    notificationOf (change).notify (
        *this,
        [change] (UiModelBase& model)
        {
            // The listener is looked up when the task runs, not when the change was made, so one
            // that was removed in the meantime is not called. With no listener the notification is
            // dropped, and the settings still hold the new state.
            if (auto* listener = static_cast<JSKnobModel&> (model).getKnobListener())
                deliverChange (*listener, change);
        },
        ControlPattern::Delivery::postedInPlayEdition);
}

juce::Component* JSKnobModel::createControl()
{
    auto* made = ControlPattern::createControlFor<JSKnobControl> (*this);

    // The pattern applies the model's bounds once more: a size of 0 is the frame's again.
    if (auto* knob = dynamic_cast<JSKnobControl*> (made))
        knob->applyBounds (knob->getBounds());

    return made;
}

//==============================================================================
void JSKnobModel::getProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* knob = knobOf (info.Holder());

                       if (knob == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       const auto key = PropertyMixin::accessorName (isolate, name);
                       const auto read = knob->getSettings();
                       auto result = info.GetReturnValue();

                       // A name without a branch, or a sub-object that could not be made, sets no
                       // result and reads as undefined. The angles are stored as floats, so 0.1
                       // assigned to "minRotation" reads back as about 0.1000000015.
                       if (key == "value")
                           result.Set (read.value);
                       else if (key == "min")
                           result.Set (read.min);
                       else if (key == "max")
                           result.Set (read.max);
                       else if (key == "stepSize")
                           result.Set (read.stepSize);
                       else if (key == "minRotation")
                           result.Set ((double)read.minRotation);
                       else if (key == "maxRotation")
                           result.Set ((double)read.maxRotation);
                       else if (key == "inverted")
                           result.Set (read.inverted);
                       else if (key == "scrollWheelEnabled")
                           result.Set (read.scrollWheelEnabled);
                       else if (key == "direction")
                           result.Set (PropertyMixin::scriptString (isolate, read.vertical ? "vertical" : "horizontal"));
                       else if (key == "image")
                           result.Set (PropertyMixin::scriptString (isolate, read.image));
                       else if (key == "thumbImage")
                           result.Set (PropertyMixin::scriptString (isolate, read.thumbImage));
                       else if (key == "filmstrip" && !knob->filmstripObject.IsEmpty())
                           result.Set (knob->filmstripObject.Get (isolate));
                       else if (key == "sliderBounds" && !knob->sliderBoundsObject.IsEmpty())
                           result.Set (knob->sliderBoundsObject.Get (isolate));
                   });
}

void JSKnobModel::setProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                               const v8::PropertyCallbackInfo<void>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* knob = knobOf (info.Holder());

                       if (knob == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       auto context = isolate->GetCurrentContext();
                       const auto key = PropertyMixin::accessorName (isolate, name);

                       if (key == "inverted" || key == "scrollWheelEnabled")
                       {
                           const auto flag = value->BooleanValue (isolate);
                           knob->update ([&] (KnobSettings& stored)
                                         { (key == "inverted" ? stored.inverted : stored.scrollWheelEnabled) = flag; });
                           return knob->notify (Change::settings);
                       }

                       if (key == "image" || key == "thumbImage")
                       {
                           // The conversion stays outside update because it can run a script's
                           // toString, which may itself read or set properties of this knob. If it
                           // fails, nothing is stored and nobody is notified.
                           std::string text;

                           if (!PropertyMixin::scriptValueText (isolate, value, text))
                               return;

                           knob->update ([&] (KnobSettings& stored)
                                         { (key == "image" ? stored.image : stored.thumbImage) = text; });
                           return knob->notify (Change::images);
                       }

                       if (key == "direction")
                       {
                           // The conversion's result need not be tested: after a failure the text
                           // is still empty, which is no direction and ends in the same error as
                           // an unknown word.
                           std::string text;
                           PropertyMixin::scriptValueText (isolate, value, text);

                           if (isDirection (text))
                               knob->update ([&] (KnobSettings& stored) { stored.vertical = text == "vertical"; });
                           else
                               knob->throwScriptError (directionError, isolate);

                           return knob->notify (Change::settings);
                       }

                       // The flags, texts and direction have returned by now, so every name left
                       // is numeric. The conversion follows script rules, where "5" gives 5, and
                       // fails for a symbol or a valueOf that throws; the setting then keeps its
                       // number.
                       double number = 0.0;

                       if (!value->NumberValue (context).To (&number))
                           return;

                       if (key == "value")
                       {
                           // Shown, not written to the bound value and not reported; a
                           // not-a-number is no value to show.
                           if (std::isnan (number))
                               return;

                           knob->update ([number] (KnobSettings& stored) { stored.value = number; });
                           return knob->notify (Change::value);
                       }

                       // Value has been handled above, which leaves the five names tested here out
                       // of those installed with a setter. The angles are narrowed to float, the
                       // other three stay doubles.
                       knob->update (
                           [&] (KnobSettings& stored)
                           {
                               if (key == "min")
                                   stored.min = number;
                               else if (key == "max")
                                   stored.max = number;
                               else if (key == "stepSize")
                                   stored.stepSize = number;
                               else if (key == "minRotation")
                                   stored.minRotation = (float)number;
                               else if (key == "maxRotation")
                                   stored.maxRotation = (float)number;
                           });

                       knob->notify (Change::settings);
                   });
}

void JSKnobModel::getFilmstripProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    withKnobOfSubObject (info,
                         [&] (JSKnobModel* knob)
                         {
                             auto* isolate = info.GetIsolate();
                             const auto key = PropertyMixin::accessorName (isolate, name);
                             // The direction is answered from the flag, not from the stored text.
                             // If a bound property supplied some other word, the script still
                             // reads "vertical" or "horizontal", according to the last direction
                             // that was understood.
                             const auto read = knob->getSettings();
                             auto result = info.GetReturnValue();

                             if (key == "path")
                                 result.Set (PropertyMixin::scriptString (isolate, read.filmstripPath));
                             else if (key == "direction")
                                 result.Set (PropertyMixin::scriptString (isolate, read.filmstrip.vertical ? "vertical"
                                                                                                           : "horizontal"));
                             else if (key == "count")
                                 result.Set (read.filmstrip.count);
                             else if (key == "width")
                                 result.Set (read.filmstrip.frameWidth);
                             else if (key == "height")
                                 result.Set (read.filmstrip.frameHeight);
                         });
}

void JSKnobModel::setFilmstripProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                        const v8::PropertyCallbackInfo<void>& info)
{
    withKnobOfSubObject (info,
                         [&] (JSKnobModel* knob)
                         {
                             auto* isolate = info.GetIsolate();
                             const auto key = PropertyMixin::accessorName (isolate, name);

                             if (key == "path")
                             {
                                 std::string text;

                                 if (!PropertyMixin::scriptValueText (isolate, value, text))
                                     return;

                                 knob->update ([&text] (KnobSettings& stored) { stored.filmstripPath = text; });
                                 return knob->notify (Change::images);
                             }

                             if (key == "direction")
                             {
                                 // The flag only: the direction text the description named stays.
                                 std::string text;
                                 PropertyMixin::scriptValueText (isolate, value, text);

                                 if (!isDirection (text))
                                     return knob->throwScriptError (directionError, isolate);

                                 // The other members of this object notify the listener, this one
                                 // does not. As the text stays, a later refreshFilmstrip that
                                 // finds "horizontal" or "vertical" in it sets the flag from the
                                 // text again.
                                 knob->update ([&text] (KnobSettings& stored) { stored.filmstrip.vertical = text == "vertical"; });
                                 return;
                             }

                             // Script integer conversion cuts toward zero and wraps at 32 bits:
                             // 12.9 gives 12, a not-a-number gives 0 and 4294967297 gives 1. The
                             // YAML reader for the frame sizes keeps the held number in the last
                             // two cases.
                             int32_t number = 0;

                             if (!value->Int32Value (isolate->GetCurrentContext()).To (&number))
                                 return;

                             knob->update (
                                 [&] (KnobSettings& stored)
                                 {
                                     if (key == "count")
                                         stored.filmstrip.count = number;
                                     else if (key == "width")
                                         stored.filmstrip.frameWidth = number;
                                     else if (key == "height")
                                         stored.filmstrip.frameHeight = number;
                                 });

                             // The frames are cut from the image again with the new numbers.
                             knob->notify (Change::images);
                         });
}

void JSKnobModel::getSliderBoundsProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    withKnobOfSubObject (info,
                         [&] (JSKnobModel* knob)
                         {
                             const auto key = PropertyMixin::accessorName (info.GetIsolate(), name);
                             // All four members are answered from a copy of the rectangle, so what
                             // a script reads is a plain number and changing it means assigning to
                             // the member again.
                             const auto bounds = knob->getSettings().sliderBounds;
                             auto result = info.GetReturnValue();

                             if (key == "x")
                                 result.Set (bounds.getX());
                             else if (key == "y")
                                 result.Set (bounds.getY());
                             else if (key == "width")
                                 result.Set (bounds.getWidth());
                             else if (key == "height")
                                 result.Set (bounds.getHeight());
                         });
}

void JSKnobModel::setSliderBoundsProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                           const v8::PropertyCallbackInfo<void>& info)
{
    withKnobOfSubObject (info,
                         [&] (JSKnobModel* knob)
                         {
                             auto* isolate = info.GetIsolate();
                             const auto key = PropertyMixin::accessorName (isolate, name);
                             int32_t number = 0;

                             if (value->Int32Value (isolate->GetCurrentContext()).To (&number))
                                 knob->update (
                                     [&] (KnobSettings& stored)
                                     {
                                         // The rectangle is changed in place, one member at a
                                         // time, and the others keep their numbers. Setting x from
                                         // 10 to 20 on a width of 100 moves the right edge from
                                         // 110 to 120, while setting the width leaves x alone.
                                         auto& bounds = stored.sliderBounds;

                                         if (key == "x")
                                             bounds.setX (number);
                                         else if (key == "y")
                                             bounds.setY (number);
                                         else if (key == "width")
                                             bounds.setWidth (number);
                                         else if (key == "height")
                                             bounds.setHeight (number);
                                     });

                             knob->notify (Change::settings);
                         });
}
