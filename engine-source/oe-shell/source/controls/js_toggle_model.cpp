/*
 * Keeps a toggle's texts, flags, radio numbers and filmstrip settings, and carries changes between
 * YAML or script options, bound properties, script accessors and the control. Reading a
 * description stores the toggle's own values first, then lets the mixins read theirs, and
 * registers bindings last. Clicks and bound changes go through setValue, which consults the radio
 * group, stores the value, writes bindings and posts script callbacks; a script's own assignments
 * store directly and post nothing. The notify methods then tell the listener what kind of change
 * to show. Texts are guarded by a mutex, while numbers and flags are loaded and stored singly.
 */
#include <controls/js_toggle_model.h>

#include <controls/js_toggle_control.h>
#include <controls/toggle_states.h>

#include <ui/keyable.h>
#include <ui/property_mixin.h>

namespace
{
using Text = JSToggleModel::Text;

/** A text property: its YAML key (also its property-table name), its script name and its
    initial text. The filmstrip's path has no script name of its own (it is the filmstrip
    object's "path"). */
struct TextProperty
{
    // Also the index into the model's texts array, so each row needs an enumerator of its own.
    Text which;
    const char* key;
    const char* jsName;
    const char* initial;
};

// This table drives the initial texts, the script accessors, both readers and readAppearance, so a
// new row reaches all of them. Its "&" key must still be added to appearanceTriggers by hand if
// binding it alone is to refresh the look.
constexpr TextProperty textProperties[] = {
    {Text::text, "text", "text", ""},
    {Text::onColor, "on_color", "onColor", "00ffffff"},
    {Text::offColor, "off_color", "offColor", "00ffffff"},
    {Text::onColorHover, "on_color_hover", "onColorHover", "00ffffff"},
    {Text::offColorHover, "off_color_hover", "offColorHover", "00ffffff"},
    {Text::textColorOn, "text_color_on", "textColorOn", "ff000000"},
    {Text::textColorOff, "text_color_off", "textColorOff", "ffffff"},
    {Text::textColorOnHover, "text_color_on_hover", "textColorOnHover", "ff7fffd4"},
    {Text::textColorOffHover, "text_color_off_hover", "textColorOffHover", "fff0ffff"},
    {Text::onImage, "on_image", "onImage", ""},
    {Text::onImagePressed, "on_image_pressed", "onImagePressed", ""},
    {Text::onImageHovered, "on_image_hovered", "onImageHovered", ""},
    {Text::offImage, "off_image", "offImage", ""},
    {Text::offImagePressed, "off_image_pressed", "offImagePressed", ""},
    {Text::offImageHovered, "off_image_hovered", "offImageHovered", ""},
    {Text::disabledImage, "disabled_image", "disabledImage", ""},
};

/** The script's other own properties, in the order the options are read. */
constexpr const char* radioIndexName = "radioIndex";
constexpr const char* radioValueName = "radioValue";
constexpr const char* drawTickName = "drawTick";
constexpr const char* fitToTextName = "fitToText";
constexpr const char* valueName = "value";

// A plain search by content over the 16 rows. The result points into the constant table and stays
// valid; null tells getProperty and setProperty to go on to the names outside the table.
const TextProperty* textPropertyNamed (const std::string& jsName)
{
    for (const auto& property : textProperties)
        if (jsName == property.jsName)
            return &property;

    return nullptr;
}

/** The binding keys whose change re-reads the appearance. */
constexpr std::initializer_list<const char*> appearanceTriggers = {
    "on_color&",          "off_color&",         "on_color_hover&",      "off_color_hover&",
    "text_color_on&",     "text_color_off&",    "text_color_on_hover&", "text_color_off_hover&",
    "on_image&",          "on_image_pressed&",  "on_image_hovered&",    "off_image&",
    "off_image_pressed&", "off_image_hovered&", "disabled_image&",      "radio_index&",
    "radio_value&",       "draw_tick&",         "fit_to_text&"};

// The cast is unchecked, so it may only be given a base that belongs to a toggle. That holds for
// the binding and notification callbacks below, which capture nothing, are registered with a
// toggle and get it back as the base type.
JSToggleModel& toggleOf (UiModelBase& base)
{
    return static_cast<JSToggleModel&> (base);
}

// A template because V8 hands getters and setters different info types. The dynamic_cast gives
// null when the holder's model is not a toggle, and passes a null on, so callers need just one
// test.
template <typename Info> JSToggleModel* holderOf (const Info& info)
{
    return dynamic_cast<JSToggleModel*> (UiModelBase::fromJs (info.Holder()));
}

// For the filmstrip object, which newJsInstance made for the toggle in the constructor. It is a
// separate script object from the toggle itself, hence the other lookup.
template <typename Info> JSToggleModel* filmstripHolderOf (const Info& info)
{
    return dynamic_cast<JSToggleModel*> (UiModelBase::fromJsInstance (info.Holder()));
}

/** A YAML scalar as text, or false for anything else. */
bool readYamlText (const YAML::Node& entry, std::string& text);

/** The node for the click mixin: the toggle's "action" fills the modified-click action, which a
    "modified_click_action" of the node replaces (the mixin reads it afterwards). The node itself
    stays as it is. */
YAML::Node withClickAction (const YAML::Node& node)
{
    std::string action;

    // Without a usable action there is nothing to add, and the caller's node goes back without the
    // cost of a copy.
    if (!node.IsMap() || !readYamlText (node["action"], action))
        return node;

    // Copies of a YAML::Node share their data, so adding a key to a plain copy would change the
    // caller's tree as well. Clone makes a separate one.
    auto copy = YAML::Clone (node);

    // With action "a" alone the copy gains modified_click_action "a"; if the node also has
    // modified_click_action "b", "b" stays. A key that is present but null counts as defined and
    // also keeps the action out.
    if (!copy["modified_click_action"].IsDefined())
        copy["modified_click_action"] = action;

    return copy;
}

bool readYamlText (const YAML::Node& entry, std::string& text)
{
    // IsDefined has to be asked first: a missing key gives an invalid node, and asking that for
    // its type throws. A key with no value is null, not a scalar, so it is turned down and the
    // caller's text stays as it was.
    if (!entry.IsDefined() || !entry.IsScalar())
        return false;

    // The scalar as written, with no conversion: 012 gives "012", and a quoted empty string gives
    // an empty text that does replace the old one.
    text = entry.Scalar();
    return true;
}
} // namespace

//==============================================================================
JSToggleModel::JSToggleModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
    : UiModelBase (description, isolateToUse)
{
    for (const auto& property : textProperties)
        texts[(size_t)property.which] = property.initial;

    // The filmstrip object comes last, once every field it reaches has its initial value.
    const auto object = newJsInstance (isolateToUse, filmstripTemplates, *this);

    // If no object could be made the handle stays empty, and the script's "filmstrip" property
    // then gives undefined.
    if (!object.IsEmpty())
        filmstripObject.Reset (isolateToUse, object);
}

JSToggleModel::~JSToggleModel()
{
    // Ends the hold taken in the constructor, so that V8 may collect the object once no script
    // refers to it.
    filmstripObject.Reset();
}

//==============================================================================
void JSToggleModel::initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    // The class's own name as scripts see it; scripts make toggles with OndrelEngine.UI.Toggle.
    type->SetClassName (v8::String::NewFromUtf8Literal (isolate, "toggle"));
    auto instance = type->InstanceTemplate();

    // All properties share one getter and one setter; these tell them apart by the name V8 passes
    // in, so a name registered here must also be handled there.
    for (const auto& property : textProperties)
        instance->SetAccessor (v8::String::NewFromUtf8 (isolate, property.jsName).ToLocalChecked(),
                               &getProperty, &setProperty);

    for (const auto* name : {radioIndexName, radioValueName, drawTickName, fitToTextName, valueName})
        instance->SetAccessor (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(), &getProperty,
                               &setProperty);

    // There is no setter and the property is read-only: a script can change the filmstrip's
    // members but cannot put another object in its place.
    instance->SetAccessor (v8::String::NewFromUtf8Literal (isolate, "filmstrip"), &getFilmstripObject,
                           nullptr, {}, v8::DEFAULT, v8::ReadOnly);

    auto filmstrip = v8::ObjectTemplate::New (isolate);
    // V8 objects have no slots for native data unless their template asks for them.
    filmstrip->SetInternalFieldCount (1);

    for (const auto* name : {"path", "direction", "inverted", "width", "height"})
        filmstrip->SetAccessor (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(),
                                &getFilmstripProperty, &setFilmstripProperty);

    // Kept per isolate, as templates cannot be shared between isolates. The constructor takes the
    // template from here, so this has to run before the first toggle of the isolate is made.
    filmstripTemplates.set (isolate, filmstrip);
}

void JSToggleModel::forgetOwnTemplates (v8::Isolate* isolate)
{
    // The counterpart of the set in initOwnTemplate. No toggle should be made in this isolate
    // afterwards unless the template is set up again.
    filmstripTemplates.erase (isolate);
}

//==============================================================================
bool JSToggleModel::readFromYaml (const YAML::Node& node)
{
    // Plain values go in first, so that the binding callbacks registered at the end find them as
    // their fallbacks.
    readOwnYaml (node);
    const auto boundKeys = flattenYamlProperties (*this, node);

    // The chain stops at the first part that fails. Later parts are then not read and no binding
    // is registered, but what was read before the failure stays in the model.
    if (!(readBaseFromYaml (node, boundKeys) && HasBounds::readFromYaml (node, boundKeys) &&
          HasBackground::readFromYaml (node, boundKeys) && HasMargin::readFromYaml (node, boundKeys) &&
          HasFont::readFromYaml (node, boundKeys) &&
          Clickable::readFromYaml (withClickAction (node), boundKeys)))
        return false;

    if (const auto learn = node["midi_learn"]; learn.IsDefined() && learn.IsMap())
    {
        // Starts from the present setting, so a missing or unreadable "enabled" changes nothing.
        auto enabled = isMidiLearnEnabled();

        if (readYamlFlag (learn["enabled"], enabled))
            setMidiLearnEnabled (enabled);
    }

    // registerBindings returns true in every case, so the result here is that of the MIDI learn
    // part, and bindings are registered only if that part succeeded.
    return CanMIDILearn::readFromYaml (node, boundKeys) && registerBindings (boundKeys);
}

void JSToggleModel::readOwnYaml (const YAML::Node& node)
{
    // Looking up a key in a scalar node throws, so anything but a map is left before the first
    // lookup.
    if (!node.IsMap())
        return;

    for (const auto& property : textProperties)
    {
        std::string text;

        if (readYamlText (node[property.key], text))
            setText (property.which, std::move (text));
    }

    // The current number goes in as the default, as with the filmstrip's width and height below.
    radioIndex = readYamlInt (node["radio_index"], radioIndex.load());
    radioValue = readYamlInt (node["radio_value"], radioValue.load());

    // The flags are stored directly, "value" too: reading a description does not go through
    // setValue, so it consults no radio group, writes no binding and posts no callback.
    for (auto [key, flag] :
         {std::pair{"draw_tick", &drawTick}, {"fit_to_text", &fitToText}, {"value", &value}})
    {
        // readYamlFlag fills a plain bool, while the member is loaded and stored as a whole; the
        // member is written only after a successful read.
        auto read = flag->load();

        if (readYamlFlag (node[key], read))
            *flag = read;
    }

    readFilmstripYaml (node);
}

void JSToggleModel::readFilmstripYaml (const YAML::Node& node)
{
    // The "filmstrip" map, or its keys written with the "filmstrip." prefix; a map wins.
    const auto map = node["filmstrip"];
    // The choice is made for the map as a whole, not key by key. With filmstrip: {width: 40} and
    // filmstrip.width: 50 the width is 40; with a map that lacks "width", the prefixed 50 is not
    // looked at either.
    const auto entry = [&] (const char* key)
    { return map.IsDefined() && map.IsMap() ? map[key] : node[std::string ("filmstrip.") + key]; };

    std::string text;

    if (readYamlText (entry ("path"), text))
        setText (Text::filmstripPath, text);

    // The comparison is exact, so "Vertical" is ignored and the old direction stays. Unlike the
    // script's setter, the YAML reader reports nothing.
    if (readYamlText (entry ("direction"), text) && (text == "vertical" || text == "horizontal"))
        filmstripVertical = text == "vertical";

    auto inverted = filmstripInverted.load();

    if (readYamlFlag (entry ("inverted"), inverted))
        filmstripInverted = inverted;

    filmstripWidth = readYamlInt (entry ("width"), filmstripWidth.load());
    filmstripHeight = readYamlInt (entry ("height"), filmstripHeight.load());
}

void JSToggleModel::readFromJs (v8::Local<v8::Object> options)
{
    auto* scriptIsolate = getIsolate();
    auto context = scriptIsolate->GetCurrentContext();

    // One call per row, so that the callback can capture the row and knows which text to set
    // without searching for the name.
    for (const auto& property : textProperties)
        PropertyMixin::readOwnProperties (
            scriptIsolate, options, {property.jsName},
            [this, scriptIsolate, &property] (const char*, v8::Local<v8::Value> read)
            {
                std::string text;

                if (PropertyMixin::scriptValueText (scriptIsolate, read, text))
                    setText (property.which, std::move (text));
            });

    PropertyMixin::readOwnProperties (scriptIsolate, options, {radioIndexName, radioValueName},
                                      [this, context] (const char* name, v8::Local<v8::Value> read)
                                      {
                                          int32_t number = 0;

                                          // A failed conversion leaves the member as it was, so
                                          // the 0 above is never stored by mistake.
                                          if (read->Int32Value (context).To (&number))
                                              (std::string (name) == radioIndexName ? radioIndex
                                                                                    : radioValue) = number;
                                      });

    PropertyMixin::readOwnProperties (
        scriptIsolate, options, {drawTickName, fitToTextName, valueName},
        [this, scriptIsolate] (const char* name, v8::Local<v8::Value> read)
        {
            // JavaScript truthiness, not parsing: the string "false" counts as true, while 0 and
            // an empty string count as false.
            const auto flag = read->BooleanValue (scriptIsolate);
            // Made a std::string so that the names are compared by content and not by pointer.
            const std::string key (name);
            (key == drawTickName ? drawTick : key == fitToTextName ? fitToText : value) = flag;
        });

    // From here on the order is that of readFromYaml, but the parts' results are not looked at: a
    // part that fails does not keep the later ones or the bindings from being set up.
    const auto boundKeys = flattenJsProperties (*this, options);
    readBaseFromJs (options, boundKeys);
    HasBounds::readFromJs (options, boundKeys);
    HasBackground::readFromJs (options, boundKeys);
    HasMargin::readFromJs (options, boundKeys);
    HasFont::readFromJs (options, boundKeys);
    Clickable::readFromJs (options, boundKeys);
    CanMIDILearn::readFromJs (options, boundKeys);
    registerBindings (boundKeys);
}

//==============================================================================
bool JSToggleModel::registerBindings (const BoundKeys& boundKeys)
{
    if (boundKeys.count ("value&") > 0)
    {
        // Kept so that setValue can write the property without looking it up on each change.
        valueBinding = findBoundProperty ("value");
        setLearnProperty (valueBinding.load());
        bindProperties ({"value"},
                        [] (UiModelBase& base)
                        {
                            auto& model = toggleOf (base);

                            // The toggle's own write comes back at once from a parameter: it is
                            // no change of the source, and the script heard of it already.
                            if (model.writingValue.load() == std::this_thread::get_id())
                                return;

                            // The new value came from the binding, so it is not written back. It
                            // still passes through setValue, which may refuse it, and the script
                            // is told of it if it is accepted.
                            model.setValue (model.VarnholtModelControl::getBool ("value", model.getValue()),
                                            false);
                            // setValue does not tell the listener itself; each caller in this file
                            // does so after it.
                            model.notifyValueChanged();
                        });
    }

    // Either key is enough to put the toggle in radio mode, but only the property of radio_value
    // is kept for writing a selection.
    if (boundKeys.count ("radio_index&") > 0 || boundKeys.count ("radio_value&") > 0)
    {
        radioMode = true;
        radioBinding = findBoundProperty ("radio_value");

        // Runs after the "value" block, so with both bound the radio property replaces the value's
        // as the learn property. If none was found, the earlier choice stays.
        if (auto* binding = radioBinding.load())
            setLearnProperty (binding);

        bindProperties ({"radio_index", "radio_value"},
                        [] (UiModelBase& base)
                        {
                            auto& model = toggleOf (base);
                            // Both numbers are read again, since the callback serves both keys and
                            // is not told which one changed. The stored number is the fallback for
                            // a key that is not bound.
                            model.radioIndex = model.getInt ("radio_index", model.radioIndex.load());
                            model.radioValue = model.getInt ("radio_value", model.radioValue.load());

                            if (const auto on = ToggleStates::followRadioValue (
                                    model.radioIndex.load(), model.radioValue.load(), model.getValue()))
                            {
                                // Written through, unlike in the value callback: the change came
                                // from the group, so a bound "value" has yet to hear of it.
                                model.setValue (*on, true);
                                model.notifyValueChanged();
                            }
                        });
    }

    if (boundKeys.count ("text&") > 0)
        bindProperties ({"text"},
                        [] (UiModelBase& base)
                        {
                            auto& model = toggleOf (base);
                            model.setText (Text::text, model.getString ("text", model.getText (Text::text)));
                            model.notifyTextChanged();
                        });

    // One bound appearance key is enough to register them all, since the callback reads the whole
    // appearance again anyway.
    if (PropertyMixin::firstBoundKey (boundKeys, appearanceTriggers) != nullptr)
    {
        std::vector<std::string> names;

        for (const auto& property : textProperties)
            names.push_back (property.key);

        // "value" is listed as well, so a change of the bound value also refreshes the appearance.
        // The names go in without the "&" that marks them among the bound keys.
        names.insert (names.end(), {"draw_tick", "fit_to_text", "value"});
        bindProperties (std::move (names), [] (UiModelBase& base) { toggleOf (base).readAppearance(); });
    }

    return true;
}

void JSToggleModel::readAppearance()
{
    // The present text is the fallback, so unbound properties keep theirs. getText and setText
    // each take the lock for themselves, and it is not held during getString.
    for (const auto& property : textProperties)
        setText (property.which, getString (property.key, getText (property.which)));

    drawTick = getBool ("draw_tick", drawTick.load());
    fitToText = getBool ("fit_to_text", fitToText.load());
    // One notification after all values are stored, so that the listener does not see half of
    // them.
    notifyAppearanceChanged();
}

//==============================================================================
void JSToggleModel::setValue (bool newValue, bool writeBinding)
{
    // Works on the numbers as they are now and changes nothing yet, so that a refusal can leave
    // without undoing anything.
    const auto change =
        ToggleStates::planValueChange (radioMode.load(), radioIndex.load(), radioValue.load(), newValue);

    // A refused change stores nothing, writes no binding and posts no callback.
    if (change.refused)
        return;

    // The value is stored before the group hears of its new selection: a parameter's change runs
    // every toggle's radio callback at once, this one's too, which must find the value in step.
    value = newValue;

    // With radioIndex 2 and a change that selects this toggle, radioValue becomes 2, the bound
    // property gets 2 if writing is wanted, and the script hears "radio_value" 2 before it hears
    // "value".
    if (change.selectsInGroup)
    {
        const auto selection = radioIndex.load();
        radioValue = selection;

        // The pointer is loaded once, so the one tested is the one used. Without a binding, or
        // with writeBinding false, the selection is still stored and posted.
        if (auto* binding = radioBinding.load(); writeBinding && binding != nullptr)
            binding->setInt (selection);

        postJsCallback ("radio_value", selection);
    }

    if (auto* binding = valueBinding.load(); writeBinding && binding != nullptr)
    {
        // Holds the thread and not just a flag: the value callback skips only a change that
        // arrives on this thread during setBool, while one from another thread is still taken as a
        // real change.
        writingValue = std::this_thread::get_id();
        binding->setBool (newValue);
        // A default id belongs to no running thread, so from here on the callback skips nothing.
        // Left set, it would swallow later changes made on this thread.
        writingValue = std::thread::id();
    }

    postJsCallback ("value", newValue);
}

void JSToggleModel::notifyTextChanged()
{
    textPending.notify (*this,
                        [] (UiModelBase& base)
                        {
                            // The listener is looked up when the callback runs and may be null,
                            // for instance when no control is attached. The two methods below work
                            // the same way.
                            if (auto* toggleListener = toggleOf (base).getToggleListener())
                                toggleListener->textChanged();
                        });
}

void JSToggleModel::notifyValueChanged()
{
    valuePending.notify (*this,
                         [] (UiModelBase& base)
                         {
                             if (auto* toggleListener = toggleOf (base).getToggleListener())
                                 toggleListener->valueChanged();
                         });
}

void JSToggleModel::notifyAppearanceChanged()
{
    appearancePending.notify (*this,
                              [] (UiModelBase& base)
                              {
                                  if (auto* toggleListener = toggleOf (base).getToggleListener())
                                      toggleListener->appearanceChanged();
                              });
}

juce::Component* JSToggleModel::createControl()
{
    return ControlPattern::createControlFor<JSToggleControl> (*this);
}

//==============================================================================
std::string JSToggleModel::getText (Text which) const
{
    // The result is a copy made under the lock; a reference could be overwritten by setText while
    // the caller reads it.
    const std::lock_guard<std::mutex> guard (textLock);
    return texts[(size_t)which];
}

void JSToggleModel::setText (Text which, std::string newText)
{
    // The lock covers this one text only. Setting several texts is not one step, so a reader in
    // between can see new ones next to old ones.
    const std::lock_guard<std::mutex> guard (textLock);
    texts[(size_t)which] = std::move (newText);
}

//==============================================================================
void JSToggleModel::getProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* model = holderOf (info);

                       // No return value is set, so the script reads undefined.
                       if (model == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       const auto key = PropertyMixin::accessorName (isolate, name);

                       if (const auto* property = textPropertyNamed (key))
                           info.GetReturnValue().Set (
                               PropertyMixin::scriptString (isolate, model->getText (property->which)));
                       else if (key == radioIndexName)
                           info.GetReturnValue().Set (model->getRadioIndex());
                       else if (key == radioValueName)
                           info.GetReturnValue().Set (model->getRadioValue());
                       else if (key == drawTickName)
                           info.GetReturnValue().Set (model->shouldDrawTick());
                       else if (key == fitToTextName)
                           info.GetReturnValue().Set (model->shouldFitToText());
                       else if (key == valueName)
                           info.GetReturnValue().Set (model->getValue());
                   });
}

void JSToggleModel::setProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> newValue,
                                 const v8::PropertyCallbackInfo<void>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* model = holderOf (info);

                       if (model == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       auto context = isolate->GetCurrentContext();
                       const auto key = PropertyMixin::accessorName (isolate, name);

                       if (const auto* property = textPropertyNamed (key))
                       {
                           std::string text;

                           // A value that gives no text leaves the old one in place, and the
                           // listener is not called.
                           if (!PropertyMixin::scriptValueText (isolate, newValue, text))
                               return;

                           model->setText (property->which, std::move (text));

                           // Only the label has a notification of its own; colours and picture
                           // paths count as appearance.
                           if (property->which == Text::text)
                               model->notifyTextChanged();
                           else
                               model->notifyAppearanceChanged();

                           return;
                       }

                       if (key == radioIndexName || key == radioValueName)
                       {
                           // Follows JavaScript's conversion: 2.7 gives 2, and undefined or NaN
                           // gives 0. It fails only when the conversion throws, as for a Symbol,
                           // and the old number then stays.
                           int32_t number = 0;

                           // The group's state is not recomputed: only a bound change does that.
                           if (newValue->Int32Value (context).To (&number))
                               (key == radioIndexName ? model->radioIndex : model->radioValue) = number;

                           return;
                       }

                       // Cannot fail, so every value a script assigns is accepted and judged by
                       // its truthiness.
                       const auto flag = newValue->BooleanValue (isolate);

                       if (key == drawTickName || key == fitToTextName)
                       {
                           (key == drawTickName ? model->drawTick : model->fitToText) = flag;
                           model->notifyAppearanceChanged();
                       }
                       else if (key == valueName)
                       {
                           // The display only: no binding is written, nothing is posted.
                           model->value = flag;
                           model->notifyValueChanged();
                       }
                   });
}

void JSToggleModel::getFilmstripObject (v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&]
                   {
                       // Each read gives the same object, so the script can keep it, and
                       // toggle.filmstrip === toggle.filmstrip holds.
                       if (auto* model = holderOf (info);
                           model != nullptr && !model->filmstripObject.IsEmpty())
                           info.GetReturnValue().Set (model->filmstripObject.Get (info.GetIsolate()));
                   });
}

void JSToggleModel::getFilmstripProperty (v8::Local<v8::Name> name,
                                          const v8::PropertyCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&]
                   {
                       // The filmstrip object stores no values of its own: each read goes to the
                       // model, so it also shows what YAML or another script has set.
                       auto* model = filmstripHolderOf (info);

                       if (model == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       const auto key = PropertyMixin::accessorName (isolate, name);

                       if (key == "path")
                           info.GetReturnValue().Set (
                               PropertyMixin::scriptString (isolate, model->getText (Text::filmstripPath)));
                       else if (key == "direction")
                           info.GetReturnValue().Set (PropertyMixin::scriptString (
                               isolate, model->isFilmstripVertical() ? "vertical" : "horizontal"));
                       else if (key == "inverted")
                           info.GetReturnValue().Set (model->isFilmstripInverted());
                       else if (key == "width")
                           info.GetReturnValue().Set (model->getFilmstripWidth());
                       else if (key == "height")
                           info.GetReturnValue().Set (model->getFilmstripHeight());
                   });
}

void JSToggleModel::setFilmstripProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> newValue,
                                          const v8::PropertyCallbackInfo<void>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* model = filmstripHolderOf (info);

                       if (model == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       auto context = isolate->GetCurrentContext();
                       const auto key = PropertyMixin::accessorName (isolate, name);
                       // Declared ahead of the chain because the width and height branch converts
                       // within its condition: a failed conversion skips the assignment.
                       int32_t number = 0;

                       if (key == "path")
                       {
                           std::string text;

                           if (PropertyMixin::scriptValueText (isolate, newValue, text))
                               model->setText (Text::filmstripPath, std::move (text));
                       }
                       else if (key == "direction")
                       {
                           std::string text;

                           // Anything but the two exact words raises a script error and keeps the
                           // old direction. The error does not leave this function, so the
                           // notification below still follows.
                           if (PropertyMixin::scriptValueText (isolate, newValue, text) &&
                               (text == "vertical" || text == "horizontal"))
                               model->filmstripVertical = text == "vertical";
                           else
                               model->throwScriptError (directionErrorText, isolate);
                       }
                       else if (key == "inverted")
                           model->filmstripInverted = newValue->BooleanValue (isolate);
                       else if ((key == "width" || key == "height") &&
                                newValue->Int32Value (context).To (&number))
                           (key == "width" ? model->filmstripWidth : model->filmstripHeight) = number;

                       // Every assignment repaints, also a refused one.
                       model->notifyAppearanceChanged();
                   });
}
