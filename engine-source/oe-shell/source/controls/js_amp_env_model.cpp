/*
 * Fills a five-stage envelope from YAML or a script description, keeps it in step with bound
 * properties and shows it to scripts as sub-objects. Both readers store a stage's fields, derive
 * its placement from the value and register bindings last, so that ranges and defaults start from
 * what was read. Later changes arrive as binding callbacks that re-read the property table, as
 * setStageValue calls, or as script accessor writes. Stages and curve share one lock, which is
 * released before a listener is notified or a bound value written. The constructor makes the
 * script objects from templates that initOwnTemplate stores per isolate, so that has to run first.
 */
#include <controls/js_amp_env_model.h>

#include <controls/js_amp_env_control.h>

#include <ui/keyable.h>
#include <ui/ui_context.h>

#include <algorithm>
#include <cmath>

namespace
{
// One table per stage, because a stage's accessors carry its number and that number is part of the
// template. As a function-local static the array is built at first use and so does not depend on
// the start-up order of other statics.
std::array<ObjectTemplateTable, JSAmpEnvModel::numStages>& getStageTemplates()
{
    static std::array<ObjectTemplateTable, JSAmpEnvModel::numStages> templates;
    return templates;
}

ObjectTemplateTable& getCurveTemplates()
{
    static ObjectTemplateTable templates;
    return templates;
}

// Stage 2 with "min" gives "decay.min"; a suffix ending in "&", as in "attack.value&", gives the
// name under which a bound key is looked up. The stage is not checked here, so callers pass 0 to
// 4.
std::string stageKey (int stage, const char* suffix)
{
    return std::string (JSAmpEnvModel::stageNames[(size_t)stage]) + "." + suffix;
}

/** The nine bindable names of a stage's look, in the order its callback re-reads them. */
constexpr std::array<const char*, 9> appearanceSuffixes{"corner_radius", "color", "min", "max", "visible",
                                                        "size", "text", "text_color", "image_path"};

//==============================================================================
// YAML values: an absent key or one that does not convert as a whole leaves the target alone.

YAML::Node yamlMember (const YAML::Node& node, const char* key)
{
    // The kind is tested first because yaml-cpp throws when a scalar is subscripted. Subscripting
    // a const node also adds nothing to the map when the key is missing.
    return node.IsDefined() && node.IsMap() ? node[key] : YAML::Node (YAML::NodeType::Undefined);
}

/** Whether an entry is a map to read: an absent key (an invalid node, which throws when asked
    for its kind), a scalar, a list or a null is not. */
bool isMap (const YAML::Node& entry)
{
    return entry.IsDefined() && entry.IsMap();
}

void readNumber (const YAML::Node& entry, double& target)
{
    // Decoded into a local, so a conversion that fails part-way cannot touch the target. YAML's
    // .inf and .nan do convert, so a stage can come to hold a number that is not finite;
    // truncated() tests for that.
    double decoded = 0.0;

    if (entry.IsDefined() && entry.IsScalar() && YAML::convert<double>::decode (entry, decoded))
        target = decoded;
}

void readInteger (const YAML::Node& entry, int& target)
{
    // A fraction is not cut here: "2.5" fails to convert as a whole, and the target keeps its old
    // number.
    int decoded = 0;

    if (entry.IsDefined() && entry.IsScalar() && YAML::convert<int>::decode (entry, decoded))
        target = decoded;
}

// Takes the scalar's text whatever it looks like, so an unquoted 12 becomes the text "12". A null
// is not a scalar and leaves the target as it is.
void readText (const YAML::Node& entry, std::string& target)
{
    if (entry.IsDefined() && entry.IsScalar())
        target = entry.Scalar();
}

// Runs inside update(), with stagesLock held, so nothing called from here may take that lock
// again. Level and position are not YAML keys; placeFromValue derives them afterwards.
void readStageFromYaml (const YAML::Node& map, AmpEnvStage& stage)
{
    readText (yamlMember (map, "color"), stage.color);
    readText (yamlMember (map, "text"), stage.text);
    readText (yamlMember (map, "text_color"), stage.textColor);
    readText (yamlMember (map, "image_path"), stage.imagePath);
    readNumber (yamlMember (map, "corner_radius"), stage.cornerRadius);
    readNumber (yamlMember (map, "value"), stage.value);
    readNumber (yamlMember (map, "min"), stage.min);
    readNumber (yamlMember (map, "max"), stage.max);
    readInteger (yamlMember (map, "size"), stage.size);
    readYamlFlag (yamlMember (map, "visible"), stage.visible);
}

/** A whole number for the stored ints: cut toward zero, kept when beyond the 32-bit range. */
int truncated (double number, int current)
{
    // The range is tested before the cast because casting a double that does not fit an int is
    // undefined behaviour. 7.9 gives 7 and -7.9 gives -7, while 3e9 or a not-a-number gives back
    // current.
    return std::isfinite (number) && std::abs (number) < 2147483648.0 ? (int)std::trunc (number) : current;
}

//==============================================================================
// Script values.

JSAmpEnvModel* envelopeOf (v8::Local<v8::Object> holder)
{
    // For accessors on the envelope object itself. The cast gives null when the holder belongs to
    // some other kind of model, and the accessor then returns without an answer.
    return dynamic_cast<JSAmpEnvModel*> (UiModelBase::fromJs (holder));
}

JSAmpEnvModel* envelopeOfSubObject (v8::Local<v8::Object> holder)
{
    // For accessors on the stage and curve objects, whose link to the model is weak: null once the
    // model is gone, so each accessor has to test the result before using it.
    return dynamic_cast<JSAmpEnvModel*> (UiModelBase::fromJsInstance (holder));
}

using ControlPattern::readInt32FromJs;
using ControlPattern::readNumberFromJs;

void readFlagFromJs (v8::Isolate* isolate, v8::Local<v8::Object> object, const char* name, bool& target)
{
    v8::Local<v8::Value> value;

    // Goes by script truthiness, so the non-empty text "false" reads as true. A missing property
    // leaves the target alone.
    if (PropertyMixin::readOwnProperty (isolate, object, name, value))
        target = value->BooleanValue (isolate);
}

void readTextFromJs (v8::Isolate* isolate, v8::Local<v8::Object> object, const char* name, std::string& target)
{
    v8::Local<v8::Value> value;

    if (!PropertyMixin::readOwnProperty (isolate, object, name, value))
        return;

    // Turning an object into text can run the script's own toString, which may throw. The
    // exception is caught here so that reading goes on with the next property.
    const v8::TryCatch failure (isolate);
    PropertyMixin::scriptValueText (isolate, value, target);
}

/** The object a description's member holds; false for null, undefined and what does not
    convert, so that the reader passes the member over. */
bool memberObject (v8::Isolate* isolate, v8::Local<v8::Value> value, v8::Local<v8::Object>& object)
{
    // Tested first because ToObject throws for null and undefined. Other primitives do convert: 5
    // becomes a wrapper object, so a stage given as 5 counts as read although it carries none of
    // the stage's names.
    if (value.IsEmpty() || value->IsNullOrUndefined())
        return false;

    const v8::TryCatch failure (isolate);
    return value->ToObject (isolate->GetCurrentContext()).ToLocal (&object);
}

v8::Local<v8::Name> accessorKey (v8::Isolate* isolate, const char* name)
{
    // ToLocalChecked ends the process when no string could be made, so this is meant for short
    // literals, not for text from a script or a file.
    return v8::String::NewFromUtf8 (isolate, name).ToLocalChecked();
}
} // namespace

//==============================================================================
JSAmpEnvModel::JSAmpEnvModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
    : UiModelBase (description, isolateToUse)
{
    static constexpr std::array<const char*, numStages> texts{"A", "H", "D", "S", "R"};

    for (int i = 0; i < numStages; ++i)
    {
        auto& stage = stages[(size_t)i];
        stage.index = i;
        stage.text = texts[(size_t)i];
        stage.valueKey = stageKey (i, "value");
        stage.level = i == release ? 1.0 : 0.0;
        stage.position = 0.0;
        stage.value = i == sustain ? 1.0 : 0.0;
        stage.visible = i != hold;
    }

    // Sustain moves up and down only. Neither placeFromValue nor setStageValue writes its
    // position, so this 1 stays for the model's life.
    stages[sustain].position = 1.0;

    const auto curveInstance = newJsInstance (isolateToUse, getCurveTemplates(), *this);

    // When no instance could be made the handle stays empty; getSubObject tests for that and the
    // script then reads undefined.
    if (!curveInstance.IsEmpty())
        curveObject.Reset (isolateToUse, curveInstance);

    for (size_t i = 0; i < (size_t)numStages; ++i)
    {
        const auto instance = newJsInstance (isolateToUse, getStageTemplates()[i], *this);

        if (!instance.IsEmpty())
            stageObjects[i].Reset (isolateToUse, instance);
    }
}

//==============================================================================
void JSAmpEnvModel::registerClass()
{
    ControlPattern::ControlClass<JSAmpEnvModel>::registerClass ({"amp_env"}, "AmpEnv");
}

void JSAmpEnvModel::initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    auto instance = type->InstanceTemplate();

    // No setter and read-only: a script cannot put another object in place of "attack", it can
    // only change the members of the one it gets.
    for (const auto* name : {"attack", "hold", "decay", "sustain", "release", "curve"})
        instance->SetAccessor (accessorKey (isolate, name), &JSAmpEnvModel::getSubObject, nullptr, {}, v8::DEFAULT,
                               v8::ReadOnly);

    for (int i = 0; i < numStages; ++i)
    {
        // Each stage needs a template of its own, since the accessors are the same two functions
        // for all of them and differ only in the number attached. Reading decay.min calls
        // getStageProperty with 2.
        auto stage = v8::ObjectTemplate::New (isolate);
        stage->SetInternalFieldCount (1);

        // The accessors tell their stage by the number they carry.
        for (const auto* name : {"color", "imagePath", "cornerRadius", "size", "value", "min", "max", "text",
                                 "textColor", "visible"})
            stage->SetAccessor (accessorKey (isolate, name), &JSAmpEnvModel::getStageProperty,
                                &JSAmpEnvModel::setStageProperty, v8::Integer::New (isolate, i));

        getStageTemplates()[(size_t)i].set (isolate, stage);
    }

    auto curveTemplate = v8::ObjectTemplate::New (isolate);
    curveTemplate->SetInternalFieldCount (1);

    for (const auto* name : {"color", "thickness"})
        curveTemplate->SetAccessor (accessorKey (isolate, name), &JSAmpEnvModel::getCurveProperty,
                                    &JSAmpEnvModel::setCurveProperty);

    getCurveTemplates().set (isolate, curveTemplate);
}

void JSAmpEnvModel::forgetOwnTemplates (v8::Isolate* isolate)
{
    // The tables are statics and outlive an isolate, so its entries have to be taken out when it
    // goes.
    for (auto& table : getStageTemplates())
        table.erase (isolate);

    getCurveTemplates().erase (isolate);
}

//==============================================================================
void JSAmpEnvModel::placeFromValue (int stage)
{
    // The reader's placement: sustain's value is the level of sustain and decay, every other
    // stage's value its position.
    update (
        [stage] (auto& stored, auto&)
        {
            const auto value = stored[(size_t)stage].value;

            // The value is used as it stands, not mapped through min..max. Sustain 0.7 and decay
            // 0.3 put the decay handle at position 0.3 and level 0.7. The two stages write
            // different fields of decay, so it does not matter which is placed first.
            if (stage == sustain)
                stored[sustain].level = stored[decay].level = value;
            else
                stored[(size_t)stage].position = value;
        });
}

bool JSAmpEnvModel::readFromYaml (const YAML::Node& node)
{
    for (int i = 0; i < numStages; ++i)
    {
        // A stage given as a scalar or null is no map to read and is passed over.
        const auto map = yamlMember (node, stageNames[(size_t)i]);

        if (!isMap (map))
            continue;

        // Only keys present in the map are overwritten; the rest keep the constructor's defaults.
        // Placement follows in a second step because update() holds a lock that cannot be taken
        // twice.
        update ([&map, i] (auto& stored, auto&) { readStageFromYaml (map, stored[(size_t)i]); });
        placeFromValue (i);
    }

    if (const auto map = yamlMember (node, "curve"); isMap (map))
        update (
            [&map] (auto&, AmpEnvCurve& stored)
            {
                readText (yamlMember (map, "color"), stored.color);
                // Passes through an int so that the stored thickness stays whole: with 2.0 stored,
                // "3" gives 3.0, while "3.5" does not convert and leaves 2.0.
                auto thickness = truncated (stored.thickness, 0);
                readInteger (yamlMember (map, "thickness"), thickness);
                stored.thickness = (float)thickness;
            });

    const auto boundKeys = flattenYamlProperties (*this, node);

    // The chain stops at the first reader that returns false, and the later ones do not run,
    // though the stages and curve read above stay stored. Bindings come last because
    // updateStageRange starts from the stages' min and max.
    return readBaseFromYaml (node, boundKeys) && HasBounds::readFromYaml (node, boundKeys) &&
           HasBackground::readFromYaml (node, boundKeys) && HasFont::readFromYaml (node, boundKeys) &&
           readBindings (boundKeys);
}

bool JSAmpEnvModel::readStageFromJs (v8::Local<v8::Value> member, int stage)
{
    auto* isolate = getIsolate();
    v8::Local<v8::Object> object;

    if (!memberObject (isolate, member, object))
        return false;

    // Works on a copy without holding the lock: reading and converting script values can run
    // script code, and that code may use this model's accessors, which take stagesLock. Holding it
    // here would deadlock.
    auto read = getStage (stage);
    readTextFromJs (isolate, object, "color", read.color);
    readTextFromJs (isolate, object, "imagePath", read.imagePath);
    readTextFromJs (isolate, object, "text", read.text);
    readTextFromJs (isolate, object, "textColor", read.textColor);
    readNumberFromJs (isolate, object, "cornerRadius", read.cornerRadius);
    readNumberFromJs (isolate, object, "value", read.value);
    readNumberFromJs (isolate, object, "max", read.max);
    readNumberFromJs (isolate, object, "min", read.min);
    readInt32FromJs (isolate, object, "size", read.size);
    readFlagFromJs (isolate, object, "visible", read.visible);

    // The copy replaces the whole stage, with level and position still as they were. Returning
    // true makes readFromJs call placeFromValue, which brings them in line with the value just
    // read.
    update ([&read, stage] (auto& stored, auto&) { stored[(size_t)stage] = read; });
    return true;
}

void JSAmpEnvModel::readFromJs (v8::Local<v8::Object> description)
{
    auto* isolate = getIsolate();
    v8::Local<v8::Value> member;

    // A stage is placed only if it was present and convertible; one that is left out keeps its
    // placement untouched.
    for (int i = 0; i < numStages; ++i)
        if (PropertyMixin::readOwnProperty (isolate, description, stageNames[(size_t)i], member) &&
            readStageFromJs (member, i))
            placeFromValue (i);

    v8::Local<v8::Object> object;

    if (PropertyMixin::readOwnProperty (isolate, description, "curve", member) && memberObject (isolate, member, object))
    {
        auto read = getCurve();
        readTextFromJs (isolate, object, "color", read.color);

        // Read into a separate int, so a missing or unreadable thickness leaves the float in the
        // copy unchanged.
        if (int thickness = 0; readInt32FromJs (isolate, object, "thickness", thickness))
            read.thickness = (float)thickness;

        update ([&read] (auto&, AmpEnvCurve& stored) { stored = read; });
    }

    const auto boundKeys = flattenJsProperties (*this, description);
    HasBounds::readFromJs (description, boundKeys);
    HasBackground::readFromJs (description, boundKeys);
    HasFont::readFromJs (description, boundKeys);
    // Last here too, so that a bound stage's range starts from the min and max read above.
    readBindings (boundKeys);
}

bool JSAmpEnvModel::readBindings (const BoundKeys& boundKeys)
{
    // One bound name is enough to register both, since refreshCurve re-reads the whole curve
    // whichever of them changed.
    if (PropertyMixin::firstBoundKey (boundKeys, {"curve.thickness&", "curve.color&"}) != nullptr)
        bindProperties ({"curve.thickness", "curve.color"},
                        [] (UiModelBase& model) { static_cast<JSAmpEnvModel&> (model).refreshCurve(); });

    for (int i = 0; i < numStages; ++i)
    {
        if (boundKeys.count (stageKey (i, "value&")) == 0)
            continue;

        // Range and binding pointer are in place before the callback is registered, because
        // refreshStageValue maps through min..max as soon as it runs.
        updateStageRange (i);
        bindProperties ({stageKey (i, "value")},
                        [i] (UiModelBase& model) { static_cast<JSAmpEnvModel&> (model).refreshStageValue (i); });
    }

    // The look is a group apart from the value, so a new colour does not run the value callback.
    // If any of a stage's nine names is bound, for example "decay.color&", all nine are
    // registered, because the callback re-reads them all.
    for (int i = 0; i < numStages; ++i)
    {
        std::vector<std::string> names;
        bool bound = false;

        for (const auto* suffix : appearanceSuffixes)
        {
            names.push_back (stageKey (i, suffix));
            bound = bound || boundKeys.count (names.back() + "&") > 0;
        }

        if (bound)
            bindProperties (std::move (names),
                            [i] (UiModelBase& model) { static_cast<JSAmpEnvModel&> (model).refreshStageAppearance (i); });
    }

    // Nothing here can fail; the result is there so the call can end the chain in readFromYaml.
    return true;
}

void JSAmpEnvModel::updateStageRange (int stage)
{
    auto* property = &getProperties()[stageKey (stage, "value")];
    // The address is kept for later writes by setStageValue, so the table entry must stay where it
    // is while the model uses it. The slot is atomic because it is read without stagesLock,
    // possibly on another thread.
    valueBindings[(size_t)stage] = property;

    auto read = getStage (stage);

    // A parameter's own range replaces the described one. With any other kind of binding, or
    // without a context, the described min and max stay, and the swap below turns a pair such as
    // 10 and 2 into 2 and 10.
    if (property->getKind() == UiProperty::Kind::parameter)
        if (auto* context = getUiContext())
            std::tie (read.min, read.max) = context->parameterRange (property->getParameterId());

    // Also when either end is not a number.
    if (!(read.max >= read.min))
        std::swap (read.min, read.max);

    // Writes the two ends only, not the whole copy, so a value stored since the copy was taken is
    // not undone.
    update (
        [&read, stage] (auto& stored, auto&)
        {
            stored[(size_t)stage].min = read.min;
            stored[(size_t)stage].max = read.max;
        });
}

//==============================================================================
void JSAmpEnvModel::refreshStageValue (int stage)
{
    // A drag's own write coming back at once: the parameter holds it in its own precision,
    // which is no new proportion to report.
    if (writingBack.load())
        return;

    setStageValue (stage, getDouble (stageKey (stage, "value"), getStage (stage).value), false);
    // Sent whether or not setStageValue found a change. The listener gets no value and reads the
    // model, so an extra notice only makes it read the same state again.
    notifyStageValueChanged (stage);
}

void JSAmpEnvModel::refreshStageAppearance (int stage)
{
    // The properties are read into a copy outside the lock; the lock is taken only for the final
    // exchange.
    auto read = getStage (stage);
    const auto key = [stage] (const char* suffix) { return stageKey (stage, suffix); };

    // The radius is stored as a double but read as a whole number, so any change in the group also
    // cuts a stored fraction: 10.5 becomes 10, and a radius that is not finite becomes 0.
    read.cornerRadius = getInt (key ("corner_radius"), truncated (read.cornerRadius, 0));
    read.color = getString (key ("color"), read.color);
    read.min = getDouble (key ("min"), read.min);
    read.max = getDouble (key ("max"), read.max);
    read.visible = getBool (key ("visible"), read.visible);
    read.size = getInt (key ("size"), read.size);
    read.text = getString (key ("text"), read.text);
    read.textColor = getString (key ("text_color"), read.textColor);
    read.imagePath = getString (key ("image_path"), read.imagePath);

    // The value and the placement stay: a new range does not move a stored proportion.
    update (
        [&read, stage] (auto& stored, auto&)
        {
            // These three are taken from the stored stage at the moment of writing, not from the
            // earlier copy, because a drag on the message thread may have moved them in between.
            auto& target = stored[(size_t)stage];
            read.value = target.value;
            read.level = target.level;
            read.position = target.position;
            target = read;
        });

    notifyStageAppearanceChanged();
}

void JSAmpEnvModel::refreshCurve()
{
    auto read = getCurve();
    // The thickness passes through an int again, which keeps it whole; the stored values serve as
    // defaults for a name the table does not hold.
    read.thickness = (float)getInt ("curve.thickness", truncated (read.thickness, 0));
    read.color = getString ("curve.color", read.color);
    update ([&read] (auto&, AmpEnvCurve& stored) { stored = read; });
    notifyCurveChanged();
}

//==============================================================================
void JSAmpEnvModel::setStageValue (int stage, double newValue, bool normalised)
{
    // A stage out of range is ignored, whereas getStage clamps it.
    if (stage < 0 || stage >= numStages)
        return;

    // Loaded once, so the null tests and the write below all see the same pointer.
    auto* binding = valueBindings[(size_t)stage].load();
    // The play edition keeps values as they come: a bound value is the stage's value itself, a
    // drag writes the value unmapped, and every change, a drag's too, reaches the script.
    const auto unmapped = isPlayEdition();
    double written = newValue;

    {
        const std::lock_guard<std::mutex> guard (stagesLock);
        auto& target = stages[(size_t)stage];
        // Example with min 20 and max 220, so a span of 200: a bound value of 70 becomes (70 − 20)
        // / 200 = 0.25, and a drag to 0.25 writes 20 + 200 × 0.25 = 70. Nothing is clamped: a
        // bound 270 gives 1.25.
        const auto span = target.max - target.min;

        // An empty range has no place in it: a bound value gives the proportion 0, and a drag
        // has nothing to write.
        if (!unmapped && !normalised)
            newValue = span != 0.0 ? (newValue - target.min) / span : 0.0;
        else if (!unmapped && binding != nullptr && span == 0.0)
            return;

        // Both comparisons are false for an equal number and for a not-a-number, so either one
        // ends here with nothing stored, written or posted. A plain "!=" would let a not-a-number
        // through.
        if (!(newValue < target.value || newValue > target.value))
            return;

        target.value = newValue;
        // Worked out under the lock, so the plain value belongs to the same min and span the check
        // above used, even if another thread changes the range right after.
        written = unmapped ? newValue : target.min + span * newValue;

        // Decay's handle shares sustain's height, so both levels change under one lock and a
        // reader cannot see them apart.
        if (stage == sustain)
            stages[sustain].level = stages[decay].level = newValue;
        else
            target.position = newValue;
    }

    // Outside the lock: a parameter's write calls this model's binding back at once.
    if (normalised && binding != nullptr)
    {
        // While the flag is up refreshStageValue returns at once, so the value coming back is
        // neither mapped again nor posted. In the play edition the post for a drag therefore has
        // to come from the call below.
        writingBack = true;
        binding->setDouble (written);
        writingBack = false;
    }

    // What is posted is the stage's new value, not the plain one: with the range 20 to 220 a bound
    // 70 posts 0.25. The call is made after the lock has been released.
    if (!normalised || unmapped)
        postJsCallbackValue (stageKey (stage, "value"), newValue);
}

AmpEnvStage JSAmpEnvModel::getStage (int stage) const
{
    const std::lock_guard<std::mutex> guard (stagesLock);
    // Clamped, so -1 gives attack and 9 gives release. The copy includes the texts, and the caller
    // can use it without holding the lock.
    return stages[(size_t)juce::jlimit (0, numStages - 1, stage)];
}

std::array<AmpEnvStage, JSAmpEnvModel::numStages> JSAmpEnvModel::getStages() const
{
    // One lock for all five, so the stages belong together; five getStage calls could straddle a
    // change of sustain and decay.
    const std::lock_guard<std::mutex> guard (stagesLock);
    return stages;
}

AmpEnvCurve JSAmpEnvModel::getCurve() const
{
    const std::lock_guard<std::mutex> guard (stagesLock);
    return curve;
}

UiProperty* JSAmpEnvModel::getValueBinding (int stage) const noexcept
{
    return stage >= 0 && stage < numStages ? valueBindings[(size_t)stage].load() : nullptr;
}

//==============================================================================
void JSAmpEnvModel::notifyStageValueChanged (int stage)
{
    // The listener is looked up when the notice is delivered, not when it is sent, so one cleared
    // in the meantime is found null and skipped. Only the stage number travels, and a late notice
    // therefore leads to the latest value.
    ControlPattern::notifyControl (
        *this,
        [stage] (UiModelBase& model)
        {
            if (auto* listener = static_cast<JSAmpEnvModel&> (model).getEnvelopeListener())
                listener->stageValueChanged (stage);
        },
        ControlPattern::Delivery::postedInPlayEdition);
}

void JSAmpEnvModel::notifyStageAppearanceChanged()
{
    // No stage number goes along, so the listener cannot tell which stage changed.
    ControlPattern::notifyControl (
        *this,
        [] (UiModelBase& model)
        {
            if (auto* listener = static_cast<JSAmpEnvModel&> (model).getEnvelopeListener())
                listener->stageAppearanceChanged();
        },
        ControlPattern::Delivery::postedInPlayEdition);
}

void JSAmpEnvModel::notifyCurveChanged()
{
    ControlPattern::notifyControl (
        *this,
        [] (UiModelBase& model)
        {
            if (auto* listener = static_cast<JSAmpEnvModel&> (model).getEnvelopeListener())
                listener->curveChanged();
        },
        ControlPattern::Delivery::postedInPlayEdition);
}

juce::Component* JSAmpEnvModel::createControl()
{
    return ControlPattern::createControlFor<JSAmpEnvControl> (*this);
}

//==============================================================================
void JSAmpEnvModel::getSubObject (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* envelope = envelopeOf (info.Holder());

                       if (envelope == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       const auto key = PropertyMixin::accessorName (isolate, name);

                       if (key == "curve")
                       {
                           if (!envelope->curveObject.IsEmpty())
                               info.GetReturnValue().Set (envelope->curveObject.Get (isolate));

                           return;
                       }

                       // A name whose object is missing sets no return value, which the script
                       // sees as undefined.
                       for (size_t i = 0; i < (size_t)numStages; ++i)
                           if (key == stageNames[i] && !envelope->stageObjects[i].IsEmpty())
                               info.GetReturnValue().Set (envelope->stageObjects[i].Get (isolate));
                   });
}

void JSAmpEnvModel::getStageProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* envelope = envelopeOfSubObject (info.Holder());

                       if (envelope == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       const auto stageIndex = info.Data().As<v8::Integer>()->Value();
                       const auto key = PropertyMixin::accessorName (isolate, name);
                       // One copy taken under the lock; the strings handed to the script are made
                       // from it after the lock has been released.
                       const auto stage = envelope->getStage ((int)stageIndex);
                       auto result = info.GetReturnValue();

                       if (key == "color")
                           result.Set (PropertyMixin::scriptString (isolate, stage.color));
                       else if (key == "imagePath")
                           result.Set (PropertyMixin::scriptString (isolate, stage.imagePath));
                       else if (key == "text")
                           result.Set (PropertyMixin::scriptString (isolate, stage.text));
                       else if (key == "textColor")
                           result.Set (PropertyMixin::scriptString (isolate, stage.textColor));
                       else if (key == "cornerRadius")
                           result.Set (stage.cornerRadius);
                       else if (key == "size")
                           result.Set (stage.size);
                       else if (key == "value")
                           result.Set (stage.value);
                       else if (key == "min")
                           result.Set (stage.min);
                       else if (key == "max")
                           result.Set (stage.max);
                       else if (key == "visible")
                           result.Set (stage.visible);
                   });
}

void JSAmpEnvModel::setStageProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                      const v8::PropertyCallbackInfo<void>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* envelope = envelopeOfSubObject (info.Holder());

                       if (envelope == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       auto context = isolate->GetCurrentContext();
                       // Used as an array index without a check: it is the number initOwnTemplate
                       // attached to the accessor, so 0 to 4.
                       const auto stage = (size_t)info.Data().As<v8::Integer>()->Value();
                       const auto key = PropertyMixin::accessorName (isolate, name);

                       if (key == "color" || key == "imagePath" || key == "text" || key == "textColor")
                       {
                           std::string text;

                           // Converted before update() takes the lock, since the conversion may
                           // run script code that comes back to this model. If it fails, nothing
                           // is stored and no notice goes out.
                           if (!PropertyMixin::scriptValueText (isolate, value, text))
                               return;

                           envelope->update (
                               [&] (auto& stored, auto&)
                               {
                                   auto& target = stored[stage];
                                   (key == "color"       ? target.color
                                    : key == "imagePath" ? target.imagePath
                                    : key == "text"      ? target.text
                                                         : target.textColor) = text;
                               });
                       }
                       else if (key == "visible")
                       {
                           const auto flag = value->BooleanValue (isolate);
                           envelope->update ([&] (auto& stored, auto&) { stored[stage].visible = flag; });
                       }
                       else if (key == "cornerRadius" || key == "size")
                       {
                           int32_t number = 0;

                           // Script rules for 32-bit integers apply: 7.9 is cut to 7 and a text
                           // that is no number gives 0. It fails only when the conversion itself
                           // throws, and then the old number stays.
                           if (!value->Int32Value (context).To (&number))
                               return;

                           envelope->update (
                               [&] (auto& stored, auto&)
                               {
                                   if (key == "size")
                                       stored[stage].size = number;
                                   else
                                       stored[stage].cornerRadius = number;
                               });
                       }
                       else
                       {
                           double number = 0.0;

                           if (!value->NumberValue (context).To (&number))
                               return;

                           // The value is shown only: neither written to the binding, nor
                           // reported, nor does it move the placement.
                           envelope->update (
                               [&] (auto& stored, auto&)
                               {
                                   if (key == "value")
                                       stored[stage].value = number;
                                   else if (key == "min")
                                       stored[stage].min = number;
                                   else if (key == "max")
                                       stored[stage].max = number;
                               });

                           // A value set by script sends two notices: this one for the single
                           // handle and the general one below, which every completed write
                           // reaches.
                           if (key == "value")
                               envelope->notifyStageValueChanged ((int)stage);
                       }

                       envelope->notifyStageAppearanceChanged();
                   });
}

void JSAmpEnvModel::getCurveProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* envelope = envelopeOfSubObject (info.Holder());

                       if (envelope == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       const auto key = PropertyMixin::accessorName (isolate, name);
                       // There is just one curve, so unlike the stage accessors these carry no
                       // number; the copy keeps the lock short.
                       const auto read = envelope->getCurve();

                       if (key == "color")
                           info.GetReturnValue().Set (PropertyMixin::scriptString (isolate, read.color));
                       else if (key == "thickness")
                           info.GetReturnValue().Set ((double)read.thickness);
                   });
}

void JSAmpEnvModel::setCurveProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                      const v8::PropertyCallbackInfo<void>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* envelope = envelopeOfSubObject (info.Holder());

                       if (envelope == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       const auto key = PropertyMixin::accessorName (isolate, name);

                       if (key == "color")
                       {
                           std::string text;

                           if (!PropertyMixin::scriptValueText (isolate, value, text))
                               return;

                           envelope->update ([&text] (auto&, AmpEnvCurve& stored) { stored.color = text; });
                       }
                       else if (key == "thickness")
                       {
                           int32_t number = 0;

                           // The integer conversion keeps the thickness whole for script writes
                           // too: 2.7 is stored as 2.0.
                           if (!value->Int32Value (isolate->GetCurrentContext()).To (&number))
                               return;

                           envelope->update ([number] (auto&, AmpEnvCurve& stored) { stored.thickness = (float)number; });
                       }

                       // Reached only after a write has gone through; the early returns above
                       // leave the control undisturbed.
                       envelope->notifyCurveChanged();
                   });
}
