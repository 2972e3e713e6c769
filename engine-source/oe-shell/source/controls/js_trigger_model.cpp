/*
 * Holds the state of a push button and keeps its four sources in step: the YAML description, a
 * script's options object, bound properties and later script assignments. The display values live
 * in one struct that is copied out, altered and stored back, or changed in place, while the action
 * is stored beside it; both sit behind `valuesLock`. Reading a description fills the model
 * silently, whereas bindings and script assignments of display values also notify the component,
 * which then fetches a fresh copy. The `images` and `keyboardFocus` script objects hold no values
 * of their own: their accessors reach back into the model.
 */
#include <controls/js_trigger_model.h>

#include <controls/js_trigger_control.h>
#include <controls/control_component.h>

#include <ui/property_mixin.h>

namespace
{
/** The entry of a map (or of a node), when it is a scalar. */
bool scalarText (const YAML::Node& node, const char* key, std::string& text)
{
    const auto entry = node[key];

    // A missing key, a list or a map leaves `text` as it was, so callers can pass in a field that
    // already holds its default.
    if (!entry || !entry.IsScalar())
        return false;

    text = entry.Scalar();
    return true;
}

void scalarInt (const YAML::Node& node, const char* key, int& number)
{
    const auto entry = node[key];

    // The current number is also the fallback of the conversion: with 3 in the field, a YAML value
    // of "wide" or "2.5" is no integer and leaves the 3.
    if (entry && entry.IsScalar())
        number = entry.as<int> (number);
}

/** A nested map of the description ("images", "keyboard_focus"); anything else counts as
    absent, so its dotted keys are read instead. */
YAML::Node nestedMap (const YAML::Node& node, const char* key)
{
    const auto entry = node[key];
    // The undefined node tests as false, which lets callers write `if (const auto images =
    // nestedMap (...))` and put the dotted keys in the else branch.
    return entry && entry.IsMap() ? entry : YAML::Node (YAML::NodeType::Undefined);
}
} // namespace

//==============================================================================
JSTriggerModel::JSTriggerModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
    : UiModelBase (description, isolateToUse)
{
    // Only the text colour is replaced; the other font values go back as they came. This happens
    // before any description is read, so a colour given there still wins over white.
    auto font = getFontValues();
    font.textColor = "white";
    setFontValues (std::move (font));

    // A push button takes the keyboard focus, also on a click.
    wantsKeyboardFocus = true;
    clickGrabsKeyboardFocus = true;

    // Created once per model and handed out on each read, so a script that compares `images` with
    // itself gets the same object. If creation fails the handle stays empty and getProperty
    // returns undefined.
    if (const auto images = newJsInstance (isolateToUse, imagesTemplates, *this); !images.IsEmpty())
        imagesObject.Reset (isolateToUse, images);

    if (const auto focus = newJsInstance (isolateToUse, keyboardFocusTemplates, *this); !focus.IsEmpty())
        keyboardFocusObject.Reset (isolateToUse, focus);
}

JSTriggerModel::~JSTriggerModel()
{
    imagesObject.Reset();
    keyboardFocusObject.Reset();
}

//==============================================================================
void JSTriggerModel::initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    auto instance = type->InstanceTemplate();

    for (const auto* name : {"action", "text", "isDumb"})
    {
        // With no accessor registered in the play edition, getProperty and setProperty are not
        // reached for this name there, which is why neither tests the edition.
        if (isPlayEdition() && std::string (name) == "isDumb")
            continue;

        instance->SetAccessor (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(), &getProperty, &setProperty);
    }

    // These two have no setter: a script cannot replace the objects, only assign to the fields
    // inside them, which goes through setSubProperty.
    for (const auto* name : {"images", "keyboardFocus"})
        instance->SetAccessor (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(), &getProperty, nullptr, {},
                               v8::DEFAULT, v8::ReadOnly);

    auto images = v8::ObjectTemplate::New (isolate);
    // The internal field gives the object room for the link to its model, which getSubProperty and
    // setSubProperty follow through fromJsInstance.
    images->SetInternalFieldCount (1);

    for (const auto* name : {"normal", "hover", "down"})
        images->SetAccessor (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(), &getSubProperty,
                             &setSubProperty);

    // Templates belong to the isolate they were made in, so they are kept per isolate, and
    // forgetOwnTemplates drops the entries of that one isolate only.
    imagesTemplates.set (isolate, images);

    auto focus = v8::ObjectTemplate::New (isolate);
    focus->SetInternalFieldCount (1);

    for (const auto* name : {"color", "lineWidth", "cornerRadius"})
        focus->SetAccessor (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(), &getSubProperty,
                            &setSubProperty);

    keyboardFocusTemplates.set (isolate, focus);
}

void JSTriggerModel::forgetOwnTemplates (v8::Isolate* isolate)
{
    imagesTemplates.erase (isolate);
    keyboardFocusTemplates.erase (isolate);
}

//==============================================================================
bool JSTriggerModel::readFromYaml (const YAML::Node& node)
{
    readOwnYamlKeys (node);
    // Flattening also returns the set of bound keys (names ending in "&"), which the shared steps
    // and registerBindings need, so it has to come before them.
    const auto boundKeys = flattenYamlProperties (*this, node);
    return readSharedYaml (node, boundKeys);
}

void JSTriggerModel::readFromJs (v8::Local<v8::Object> options)
{
    readOwnJsProperties (options);
    const auto boundKeys = flattenJsProperties (*this, options);
    readSharedJs (options, boundKeys);
}

void JSTriggerModel::readOwnYamlKeys (const YAML::Node& node)
{
    // Starts from the current values rather than an empty struct: keys that are absent keep what
    // the model holds, and the single store at the end replaces all of them at once.
    auto read = getTriggerValues();

    // The action is not part of the values struct and is stored straight away, so the store at the
    // end of this method does not touch it.
    if (std::string text; scalarText (node, "action", text))
        setAction (std::move (text));

    scalarText (node, "text", read.text);

    if (const auto dumb = node["is_dumb"]; dumb && dumb.IsScalar() && !isPlayEdition())
        read.dumb = dumb.as<bool> (read.dumb);

    // The two spellings are not merged here. With a map `images` that has only "normal", a dotted
    // "images.hover" next to it is passed over and the hover picture stays as it was.
    if (const auto images = nestedMap (node, "images"))
    {
        scalarText (images, "normal", read.normalImage);
        scalarText (images, "hover", read.hoverImage);
        scalarText (images, "down", read.downImage);
    }
    else
    {
        scalarText (node, "images.normal", read.normalImage);
        scalarText (node, "images.hover", read.hoverImage);
        scalarText (node, "images.down", read.downImage);
    }

    if (const auto focus = nestedMap (node, "keyboard_focus"))
    {
        scalarText (focus, "color", read.focusColour);
        scalarInt (focus, "lineWidth", read.focusLineWidth);
        scalarInt (focus, "cornerRadius", read.focusCornerRadius);
    }
    else
    {
        scalarText (node, "keyboard_focus.color", read.focusColour);
        scalarInt (node, "keyboard_focus.lineWidth", read.focusLineWidth);
        scalarInt (node, "keyboard_focus.cornerRadius", read.focusCornerRadius);
    }

    // No notification: a component fetches the values itself when it is constructed, so a
    // description read before that needs none.
    setTriggerValues (std::move (read), false);
}

void JSTriggerModel::readOwnJsProperties (v8::Local<v8::Object> options)
{
    auto* isolate = getIsolate();
    auto context = isolate->GetCurrentContext();
    auto read = getTriggerValues();

    PropertyMixin::readOwnProperties (isolate, options, {"action", "text", "isDumb"},
                                      [&] (const std::string& name, v8::Local<v8::Value> value)
                                      {
                                          std::string text;

                                          if (name == "isDumb")
                                          {
                                              // Script truth rules apply: the non-empty string
                                              // "false" counts as true here, while the YAML reader
                                              // takes the text false as false.
                                              if (!isPlayEdition())
                                                  read.dumb = value->BooleanValue (isolate);
                                          }
                                          else if (PropertyMixin::scriptValueText (isolate, value, text))
                                          {
                                              if (name == "action")
                                                  setAction (std::move (text));
                                              else
                                                  read.text = std::move (text);
                                          }
                                      });

    const auto readGroup = [&] (const char* groupName, auto store)
    {
        v8::Local<v8::Value> group;
        v8::Local<v8::Object> object;

        // Null and undefined must be sorted out first, because ToObject throws a TypeError for
        // them. Other primitives get wrapped, and the wrapper simply lacks the fields looked for.
        if (PropertyMixin::readOwnProperty (isolate, options, groupName, group) && !group->IsNullOrUndefined() &&
            group->ToObject (context).ToLocal (&object))
            store (object);
    };

    readGroup ("images",
               [&] (v8::Local<v8::Object> images)
               {
                   PropertyMixin::readOwnProperties (isolate, images, {"normal", "hover", "down"},
                                                     [&] (const std::string& name, v8::Local<v8::Value> value)
                                                     {
                                                         std::string text;

                                                         if (!PropertyMixin::scriptValueText (isolate, value, text))
                                                             return;

                                                         (name == "normal"  ? read.normalImage
                                                          : name == "hover" ? read.hoverImage
                                                                            : read.downImage) = std::move (text);
                                                     });
               });

    readGroup ("keyboardFocus",
               [&] (v8::Local<v8::Object> focus)
               {
                   PropertyMixin::readOwnProperties (isolate, focus, {"color", "lineWidth", "cornerRadius"},
                                                     [&] (const std::string& name, v8::Local<v8::Value> value)
                                                     {
                                                         if (name == "color")
                                                         {
                                                             PropertyMixin::scriptValueText (isolate, value,
                                                                                             read.focusColour);
                                                             return;
                                                         }

                                                         int number = 0;

                                                         // Follows the script's integer conversion: 2.9
                                                         // becomes 2 and text that is no number becomes 0,
                                                         // unlike in YAML, where such input keeps the old
                                                         // number. Only a conversion that throws leaves the
                                                         // field alone.
                                                         if (value->Int32Value (context).To (&number))
                                                             (name == "lineWidth" ? read.focusLineWidth
                                                                                  : read.focusCornerRadius) = number;
                                                     });
               });

    setTriggerValues (std::move (read), false);
}

bool JSTriggerModel::readSharedYaml (const YAML::Node& node, const BoundKeys& boundKeys)
{
    // The key mixin is the drum edition's only.
    return readBaseFromYaml (node, boundKeys) && HasBounds::readFromYaml (node, boundKeys) &&
           HasBackground::readFromYaml (node, boundKeys) && Clickable::readFromYaml (node, boundKeys) &&
           (isPlayEdition() || Keyable::readFromYaml (node, boundKeys)) && HasFont::readFromYaml (node, boundKeys) &&
           registerBindings (boundKeys);
}

// Here no step's result is looked at, so one that finds nothing usable does not stop those after
// it. The bindings still come last, once the plain values are in place.
void JSTriggerModel::readSharedJs (v8::Local<v8::Object> options, const BoundKeys& boundKeys)
{
    HasBounds::readFromJs (options, boundKeys);
    HasBackground::readFromJs (options, boundKeys);
    Clickable::readFromJs (options, boundKeys);

    if (!isPlayEdition())
        Keyable::readFromJs (options, boundKeys);

    readBaseFromJs (options, boundKeys);
    HasFont::readFromJs (options, boundKeys);
    registerBindings (boundKeys);
}

bool JSTriggerModel::registerBindings (const BoundKeys& boundKeys)
{
    // One bound key is enough to bind the whole group to a single callback: with only "text&"
    // present, all nine names are still passed on. A new bindable display property has to be added
    // to both lists, with "&" in the first and without it in the second.
    if (PropertyMixin::firstBoundKey (boundKeys, {"text&", "is_dumb&", "text_color&", "images.normal&",
                                                  "images.hover&", "images.down&", "keyboard_focus.color&",
                                                  "keyboard_focus.lineWidth&", "keyboard_focus.cornerRadius&"}) !=
        nullptr)
        bindProperties ({"text", "is_dumb", "text_color", "images.normal", "images.hover", "images.down",
                         "keyboard_focus.color", "keyboard_focus.lineWidth", "keyboard_focus.cornerRadius"},
                        [] (UiModelBase& model) { static_cast<JSTriggerModel&> (model).reloadTriggerProperties(); });

    // Bound apart from the display group because nothing drawn depends on the action: its callback
    // stores the text and causes no notification or repaint.
    if (boundKeys.count ("action&") > 0)
        bindProperties ({"action"},
                        [] (UiModelBase& base)
                        {
                            auto& model = static_cast<JSTriggerModel&> (base);
                            model.setAction (model.getString ("action", model.getAction()));
                        });

    // Being the last link of the chain in readSharedYaml, this result means that bindings alone do
    // not make the reading fail.
    return true;
}

void JSTriggerModel::reloadTriggerProperties()
{
    // Each lookup falls back on the value already held, so a property without a usable entry keeps
    // its present state instead of being emptied.
    auto read = getTriggerValues();
    read.text = getString ("text", read.text);
    read.normalImage = getString ("images.normal", read.normalImage);
    read.hoverImage = getString ("images.hover", read.hoverImage);
    read.downImage = getString ("images.down", read.downImage);
    read.focusColour = getString ("keyboard_focus.color", read.focusColour);

    if (!isPlayEdition())
        read.dumb = getBool ("is_dumb", read.dumb);

    read.focusLineWidth = getInt ("keyboard_focus.lineWidth", read.focusLineWidth);
    read.focusCornerRadius = getInt ("keyboard_focus.cornerRadius", read.focusCornerRadius);
    setTriggerValues (std::move (read), true);
}

//==============================================================================
TriggerValues JSTriggerModel::getTriggerValues() const
{
    // Returns a copy made under the lock, so the caller sees text, pictures and numbers of one
    // moment and can go on using them while another thread stores new ones.
    const std::lock_guard<std::mutex> guard (valuesLock);
    return values;
}

void JSTriggerModel::setTriggerValues (TriggerValues newValues, bool notify)
{
    {
        const std::lock_guard<std::mutex> guard (valuesLock);
        values = std::move (newValues);
    }

    // Outside the lock's scope on purpose: the listener answers by calling getTriggerValues, which
    // takes the same non-recursive mutex and would deadlock if it ran on this thread while the
    // lock was held.
    if (notify)
        notifyTriggerChanged();
}

// Alters the values in place under the lock, so two threads changing different fields do not undo
// each other's work, as they could with a separate get and set. The callback must touch only the
// struct it is given: calling getTriggerValues or getAction from it would lock the mutex twice.
void JSTriggerModel::changeTriggerValues (const std::function<void (TriggerValues&)>& change)
{
    {
        const std::lock_guard<std::mutex> guard (valuesLock);
        change (values);
    }

    notifyTriggerChanged();
}

std::string JSTriggerModel::getAction() const
{
    const std::lock_guard<std::mutex> guard (valuesLock);
    return action;
}

void JSTriggerModel::setAction (std::string newAction)
{
    const std::lock_guard<std::mutex> guard (valuesLock);
    action = std::move (newAction);
}

void JSTriggerModel::notifyTriggerChanged()
{
    triggerNotification.notify (*this,
                                [] (UiModelBase& model)
                                {
                                    // The listener is looked up when the notification runs, not
                                    // when it is requested, so a component that has unregistered
                                    // in the meantime is not called.
                                    if (auto* listener = static_cast<JSTriggerModel&> (model).getTriggerListener())
                                        listener->triggerChanged();
                                });
}

juce::Component* JSTriggerModel::createControl()
{
    return ControlPattern::createControlFor<JSTriggerControl> (*this);
}

//==============================================================================
JSTriggerModel* JSTriggerModel::modelOf (v8::Local<v8::Object> holder)
{
    // Gives null both when no model is found and when the model is of another class. The accessors
    // then return without setting a result, so a read gives undefined and an assignment does
    // nothing.
    return dynamic_cast<JSTriggerModel*> (UiModelBase::fromJs (holder));
}

void JSTriggerModel::getProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* model = modelOf (info.Holder());

                       if (model == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       const auto key = PropertyMixin::accessorName (isolate, name);

                       if (key == "action")
                           info.GetReturnValue().Set (PropertyMixin::scriptString (isolate, model->getAction()));
                       else if (key == "text")
                           info.GetReturnValue().Set (
                               PropertyMixin::scriptString (isolate, model->getTriggerValues().text));
                       else if (key == "isDumb")
                           info.GetReturnValue().Set (model->getTriggerValues().dumb);
                       else if (key == "images" && !model->imagesObject.IsEmpty())
                           info.GetReturnValue().Set (model->imagesObject.Get (isolate));
                       else if (key == "keyboardFocus" && !model->keyboardFocusObject.IsEmpty())
                           info.GetReturnValue().Set (model->keyboardFocusObject.Get (isolate));
                   });
}

void JSTriggerModel::setProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                  const v8::PropertyCallbackInfo<void>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* model = modelOf (info.Holder());

                       if (model == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       const auto key = PropertyMixin::accessorName (isolate, name);

                       if (key == "isDumb")
                       {
                           // Handled before the text conversion below, since a boolean conversion
                           // cannot throw and must not go by the value's text.
                           const auto dumb = value->BooleanValue (isolate);
                           model->changeTriggerValues ([dumb] (TriggerValues& changed) { changed.dumb = dumb; });
                           return;
                       }

                       // A conversion that throws stores nothing and leaves its exception.
                       std::string text;

                       if (!PropertyMixin::scriptValueText (isolate, value, text))
                           return;

                       if (key == "action")
                       {
                           // Nothing is redrawn for an action; the click handler fetches it
                           // afresh, so the new name holds from the next click.
                           model->setAction (std::move (text));
                       }
                       else if (key == "text")
                       {
                           // The text may be captured by reference and moved from because
                           // changeTriggerValues runs the callback before it returns, and runs it
                           // once.
                           model->changeTriggerValues ([&text] (TriggerValues& changed)
                                                       { changed.text = std::move (text); });
                       }
                   });
}

void JSTriggerModel::getSubProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&]
                   {
                       // Null once the model went: a kept sub-object reads undefined.
                       auto* model = dynamic_cast<JSTriggerModel*> (UiModelBase::fromJsInstance (info.Holder()));

                       if (model == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       const auto key = PropertyMixin::accessorName (isolate, name);
                       // One function serves both sub-objects, which works because their field
                       // names do not overlap. A name used in both would need a way to tell the
                       // two holders apart.
                       const auto current = model->getTriggerValues();
                       const auto text = [&] (const std::string& shown)
                       { info.GetReturnValue().Set (PropertyMixin::scriptString (isolate, shown)); };

                       if (key == "normal")
                           text (current.normalImage);
                       else if (key == "hover")
                           text (current.hoverImage);
                       else if (key == "down")
                           text (current.downImage);
                       else if (key == "color")
                           text (current.focusColour);
                       else if (key == "lineWidth")
                           info.GetReturnValue().Set (current.focusLineWidth);
                       else if (key == "cornerRadius")
                           info.GetReturnValue().Set (current.focusCornerRadius);
                   });
}

void JSTriggerModel::setSubProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                     const v8::PropertyCallbackInfo<void>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* model = dynamic_cast<JSTriggerModel*> (UiModelBase::fromJsInstance (info.Holder()));

                       if (model == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       const auto key = PropertyMixin::accessorName (isolate, name);
                       // The numbers are taken out first and return early, so the text conversion
                       // below sees only picture names and the colour.
                       if (key == "lineWidth" || key == "cornerRadius")
                       {
                           int number = 0;

                           // Fails when the conversion throws, as with an object whose valueOf
                           // throws; the old number then stays and no notification goes out.
                           if (!value->Int32Value (isolate->GetCurrentContext()).To (&number))
                               return;

                           model->changeTriggerValues (
                               [&key, number] (TriggerValues& changed)
                               { (key == "lineWidth" ? changed.focusLineWidth : changed.focusCornerRadius) = number; });
                           return;
                       }

                       std::string text;

                       if (!PropertyMixin::scriptValueText (isolate, value, text))
                           return;

                       // The last branch takes any name not listed before it, which with the
                       // present templates is "color" alone. A further text field added to either
                       // template needs its own branch here, or its value would end up in the
                       // focus colour.
                       model->changeTriggerValues (
                           [&key, &text] (TriggerValues& changed)
                           {
                               (key == "normal"  ? changed.normalImage
                                : key == "hover" ? changed.hoverImage
                                : key == "down"  ? changed.downImage
                                                 : changed.focusColour) = std::move (text);
                           });
                   });
}
