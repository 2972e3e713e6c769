/*
 * Stores a scroll view's settings under a mutex and moves them between YAML, scripts, bound
 * properties and the control. The two readers only store, while the script setters and the binding
 * callback also notify the control, which then fetches a copy of the settings. Scripts reach the
 * scrollbar colours through a second object, made in the constructor from a template kept per
 * isolate, so initOwnTemplate has to run for an isolate before models are made in it. In the other
 * direction, the control's scroll position goes to a bound property and a script callback.
 */
#include <controls/js_scroll_view_model.h>

#include <controls/control_component.h>
#include <controls/js_scroll_view_control.h>

#include <ui/keyable.h>
#include <ui/property_mixin.h>

namespace
{
// The table is built on first use, so it does not depend on the order in which static objects are
// initialised.
ObjectTemplateTable& scrollbarTemplates()
{
    static ObjectTemplateTable table;
    return table;
}

/** The bindable settings, as the property table names them. */
const std::vector<std::string> boundNames = {"scrollbar.background", "scrollbar.track",
                                             "scrollbar.thumb",      "scrollbar_thickness",
                                             "hide_vertical_scrollbar", "hide_horizontal_scrollbar"};

// A missing entry, a map or a list leaves the member as it was.
void readNodeText (const YAML::Node& entry, std::string& member)
{
    if (entry.IsDefined() && entry.IsScalar())
        member = entry.Scalar();
}

// Gives null when the object belongs to another kind of model, so callers must test the result.
JSScrollViewModel* scrollViewOf (v8::Local<v8::Object> holder)
{
    return dynamic_cast<JSScrollViewModel*> (UiModelBase::fromJs (holder));
}
} // namespace

//==============================================================================
JSScrollViewModel::JSScrollViewModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
    : UiModelBase (description, isolateToUse)
{
    const auto instance = newJsInstance (isolateToUse, scrollbarTemplates(), *this);

    // If no instance could be made, the handle stays empty and getAccessor leaves "scrollbar"
    // undefined for scripts.
    if (!instance.IsEmpty())
        scrollbarObject.Reset (isolateToUse, instance);
}

juce::Component* JSScrollViewModel::createControl()
{
    return ControlPattern::createControlFor<JSScrollViewControl> (*this);
}

void JSScrollViewModel::initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    auto instance = type->InstanceTemplate();

    for (const auto* name : {"scrollbarThickness", "hideVerticalScrollbar", "hideHorizontalScrollbar"})
        instance->SetAccessor (PropertyMixin::scriptString (isolate, name), &getAccessor, &setAccessor);

    // There is no setter, so assigning to "scrollbar" never reaches the model. The colours are
    // changed through the accessors of the object itself.
    instance->SetAccessor (PropertyMixin::scriptString (isolate, "scrollbar"), &getAccessor);

    // In the play edition the method is not put on the prototype, so this class offers scripts no
    // way to call it.
    if (!isPlayEdition())
        type->PrototypeTemplate()->Set (isolate, "scrollChildIntoView",
                                        v8::FunctionTemplate::New (isolate, &scrollChildIntoViewFromJs));

    auto scrollbar = v8::ObjectTemplate::New (isolate);
    // An internal field holds native data that scripts cannot see. The colour accessors get from
    // the object back to its model through fromJsInstance.
    scrollbar->SetInternalFieldCount (1);

    for (const auto* name : {"background", "track", "thumb"})
        scrollbar->SetAccessor (PropertyMixin::scriptString (isolate, name), &getColourAccessor, &setColourAccessor);

    scrollbarTemplates().set (isolate, scrollbar);
}

void JSScrollViewModel::forgetOwnTemplates (v8::Isolate* isolate)
{
    // A template belongs to its isolate, so its entry has to be dropped while that isolate still
    // exists.
    scrollbarTemplates().erase (isolate);
}

//==============================================================================
bool JSScrollViewModel::readFromYaml (const YAML::Node& node)
{
    if (node.IsDefined() && node.IsMap())
    {
        // The YAML is read into a copy without holding the lock, and the copy is stored in one
        // step below. Another thread therefore sees the old settings or the new ones, not a
        // mixture. Entries that are missing keep their present values.
        auto read = getSettings();

        if (const auto thickness = node["scrollbar_thickness"]; thickness.IsDefined() && thickness.IsScalar())
            read.scrollbarThickness = thickness.as<int> (read.scrollbarThickness);

        readYamlFlag (node["hide_vertical_scrollbar"], read.hideVerticalScrollbar);
        readYamlFlag (node["hide_horizontal_scrollbar"], read.hideHorizontalScrollbar);

        if (!isPlayEdition())
            readYamlFlag (node["ignore_keypress_event"], read.ignoreKeypressEvent);

        // The nested form excludes the dotted one: as soon as "scrollbar" is present, even as a
        // plain scalar, keys such as "scrollbar.track" are not read here.
        if (const auto scrollbar = node["scrollbar"]; scrollbar.IsDefined())
        {
            if (scrollbar.IsMap())
            {
                readNodeText (scrollbar["background"], read.background);
                readNodeText (scrollbar["track"], read.track);
                readNodeText (scrollbar["thumb"], read.thumb);
            }
        }
        else
        {
            readNodeText (node["scrollbar.background"], read.background);
            readNodeText (node["scrollbar.track"], read.track);
            readNodeText (node["scrollbar.thumb"], read.thumb);
        }

        const std::lock_guard<std::mutex> guard (settingsLock);
        settings = std::move (read);
    }

    const auto boundKeys = flattenYamlProperties (*this, node);

    // The chain stops at the first failure, so the bindings are registered only once the base and
    // the bounds have been read. The settings stored above stay in either case.
    return readBaseFromYaml (node, boundKeys) && HasBounds::readFromYaml (node, boundKeys) &&
           registerBindings (boundKeys);
}

void JSScrollViewModel::readFromJs (v8::Local<v8::Object> options)
{
    auto* scriptIsolate = getIsolate();
    auto context = scriptIsolate->GetCurrentContext();

    for (const auto* name : {"scrollbarThickness", "hideVerticalScrollbar", "hideHorizontalScrollbar",
                             "ignoreKeypressEvent"})
    {
        // With a TryCatch for each name, an exception from a script getter or a conversion costs
        // that one setting, and the loop goes on with the next.
        const v8::TryCatch failure (scriptIsolate);
        v8::Local<v8::Value> value;

        if (PropertyMixin::readOwnProperty (scriptIsolate, options, name, value))
            storeJsSetting (scriptIsolate, name, value);
    }

    v8::Local<v8::Value> scrollbar;
    v8::Local<v8::Object> colours;

    // A value that is no object, such as a string or null, is skipped and the colours stay as they
    // are.
    if (PropertyMixin::readOwnProperty (scriptIsolate, options, "scrollbar", scrollbar) && scrollbar->IsObject() &&
        scrollbar->ToObject (context).ToLocal (&colours))
        for (const auto* name : {"background", "track", "thumb"})
        {
            // Here too a failing colour does not keep the others from being read.
            const v8::TryCatch failure (scriptIsolate);
            v8::Local<v8::Value> value;

            if (PropertyMixin::readOwnProperty (scriptIsolate, colours, name, value))
                storeJsSetting (scriptIsolate, name, value);
        }

    // Flattening comes first because the three calls after it need the bound keys it returns.
    const auto boundKeys = flattenJsProperties (*this, options);
    HasBounds::readFromJs (options, boundKeys);
    readBaseFromJs (options, boundKeys);
    registerBindings (boundKeys);
}

bool JSScrollViewModel::registerBindings (const BoundKeys& boundKeys)
{
    auto bindsAny = false;

    // A trailing "&" marks a bound key, so "scrollbar_thickness&" counts for
    // "scrollbar_thickness". One such key is enough to bind the whole group.
    for (const auto& name : boundNames)
        bindsAny = bindsAny || boundKeys.count (name + "&") > 0;

    if (bindsAny)
        bindProperties (boundNames,
                        [] (UiModelBase& model) { static_cast<JSScrollViewModel&> (model).rereadBoundSettings(); });

    // The property is looked up once and kept, so that setScrollPosition needs no search each time
    // the view moves. It stays null if there is none.
    scrollPositionProperty = findBoundProperty ("scroll_position");
    return true;
}

void JSScrollViewModel::rereadBoundSettings()
{
    // The present values serve as fallbacks, so a setting without a property of its own keeps what
    // it had.
    auto s = getSettings();
    s.background = getString ("scrollbar.background", s.background);
    s.track = getString ("scrollbar.track", s.track);
    s.thumb = getString ("scrollbar.thumb", s.thumb);
    s.scrollbarThickness = getInt ("scrollbar_thickness", s.scrollbarThickness);
    s.hideVerticalScrollbar = getBool ("hide_vertical_scrollbar", s.hideVerticalScrollbar);
    s.hideHorizontalScrollbar = getBool ("hide_horizontal_scrollbar", s.hideHorizontalScrollbar);

    // Read beside the group, though it binds nothing of its own.
    if (!isPlayEdition())
        s.ignoreKeypressEvent = getBool ("ignore_keypress_event", s.ignoreKeypressEvent);

    {
        const std::lock_guard<std::mutex> guard (settingsLock);
        settings = std::move (s);
    }

    // This must come after the block above has released the lock. The control may apply the
    // settings at once on this thread, and getSettings would then lock the same mutex again, which
    // std::mutex does not allow.
    settingsChanged();
}

void JSScrollViewModel::storeJsSetting (v8::Isolate* scriptIsolate, const std::string& name,
                                        v8::Local<v8::Value> value)
{
    auto context = scriptIsolate->GetCurrentContext();

    if (name == "scrollbarThickness")
    {
        int converted = 0;

        // The conversion runs before the lock is taken, because it can call a script's valueOf,
        // and that script may read a setting and need the lock itself. A fraction is cut, so 12.7
        // stores 12, and a conversion that throws keeps the old thickness.
        if (value->Int32Value (context).To (&converted))
        {
            const std::lock_guard<std::mutex> guard (settingsLock);
            settings.scrollbarThickness = converted;
        }

        return;
    }

    if (name == "background" || name == "track" || name == "thumb")
    {
        std::string text;

        // The text is stored without a check whether it names a colour, as the control decides
        // that when it applies the settings. A value that gives no text keeps the old colour.
        if (!PropertyMixin::scriptValueText (scriptIsolate, value, text))
            return;

        const std::lock_guard<std::mutex> guard (settingsLock);
        (name == "background" ? settings.background : name == "track" ? settings.track : settings.thumb) = text;
        return;
    }

    // This follows script truthiness: 0 and null give false, while the string "false" gives true.
    const auto flag = value->BooleanValue (scriptIsolate);
    const std::lock_guard<std::mutex> guard (settingsLock);

    // A name that matches none of these stores nothing. "ignoreKeypressEvent" arrives here from
    // the options alone, since initOwnTemplate makes no accessor for it.
    if (name == "hideVerticalScrollbar")
        settings.hideVerticalScrollbar = flag;
    else if (name == "hideHorizontalScrollbar")
        settings.hideHorizontalScrollbar = flag;
    else if (name == "ignoreKeypressEvent" && !isPlayEdition())
        settings.ignoreKeypressEvent = flag;
}

//==============================================================================
JSScrollViewModel::Settings JSScrollViewModel::getSettings() const
{
    // The copy for the caller is made before the guard is destroyed, so it is consistent and can
    // be used without the lock.
    const std::lock_guard<std::mutex> guard (settingsLock);
    return settings;
}

void JSScrollViewModel::settingsChanged()
{
    // No values travel with the notice. The control fetches the settings on delivery, so a late
    // notice still applies the newest ones, and without a listener nothing happens.
    ControlPattern::notifyControl (*this,
                                   [] (UiModelBase& model)
                                   {
                                       if (auto* target = static_cast<JSScrollViewModel&> (model).getScrollViewListener())
                                           target->applySettings();
                                   });
}

void JSScrollViewModel::scrollChildIntoView (int index)
{
    // The index is captured by value because delivery may come after this call has returned. The
    // control tests it against the children it holds at that moment and ignores one out of range.
    ControlPattern::notifyControl (*this,
                                   [index] (UiModelBase& model)
                                   {
                                       if (auto* target = static_cast<JSScrollViewModel&> (model).getScrollViewListener())
                                           target->scrollChildIntoView (index);
                                   });
}

void JSScrollViewModel::setScrollPosition (double position)
{
    // Without a bound property the position still goes to the script callback.
    if (auto* property = scrollPositionProperty.load())
        property->setDouble (position);

    postJsCallbackValue ("scrollPosition", position);
}

//==============================================================================
void JSScrollViewModel::getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* model = scrollViewOf (info.Holder());

                       if (model == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       const auto n = PropertyMixin::accessorName (isolate, name);
                       // One copy serves the whole call, so the lock is not held while values are
                       // handed to V8.
                       const auto s = model->getSettings();
                       auto result = info.GetReturnValue();

                       if (n == "scrollbar")
                       {
                           if (!model->scrollbarObject.IsEmpty())
                               result.Set (model->scrollbarObject.Get (isolate));
                       }
                       else if (n == "scrollbarThickness")
                           result.Set (s.scrollbarThickness);
                       else if (n == "hideVerticalScrollbar")
                           result.Set (s.hideVerticalScrollbar);
                       else if (n == "hideHorizontalScrollbar")
                           result.Set (s.hideHorizontalScrollbar);
                   });
}

void JSScrollViewModel::setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                     const v8::PropertyCallbackInfo<void>& info)
{
    guardCallback (info,
                   [&]
                   {
                       if (auto* model = scrollViewOf (info.Holder()))
                       {
                           model->storeJsSetting (info.GetIsolate(),
                                                  PropertyMixin::accessorName (info.GetIsolate(), name), value);
                           // The notice is sent even if the conversion stored nothing, and the
                           // control then applies the same settings once more.
                           model->settingsChanged();
                       }
                   });
}

void JSScrollViewModel::getColourAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&]
                   {
                       // The holder here is the scrollbar object and not the scroll view's own, so
                       // the model is found through fromJsInstance instead of scrollViewOf.
                       auto* model = dynamic_cast<JSScrollViewModel*> (fromJsInstance (info.Holder()));

                       if (model == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       const auto n = PropertyMixin::accessorName (isolate, name);
                       const auto s = model->getSettings();
                       // The last case stands for "thumb", as the template has just these three
                       // accessors. The reference points into the local copy, which lives until
                       // the text has been handed over.
                       const auto& text = n == "background" ? s.background : n == "track" ? s.track : s.thumb;
                       info.GetReturnValue().Set (PropertyMixin::scriptString (isolate, text));
                   });
}

void JSScrollViewModel::setColourAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                           const v8::PropertyCallbackInfo<void>& info)
{
    guardCallback (info,
                   [&]
                   {
                       if (auto* model = dynamic_cast<JSScrollViewModel*> (fromJsInstance (info.Holder())))
                       {
                           // The bare colour names lead to the colour branch of storeJsSetting,
                           // the same path the options take in readFromJs.
                           model->storeJsSetting (info.GetIsolate(),
                                                  PropertyMixin::accessorName (info.GetIsolate(), name), value);
                           model->settingsChanged();
                       }
                   });
}

void JSScrollViewModel::scrollChildIntoViewFromJs (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&]
                   {
                       // The method sits on the prototype, so the model is taken from the object
                       // it was called on. Called on something else, it does nothing.
                       auto* model = scrollViewOf (info.This());

                       if (model == nullptr)
                           return;

                       // Exactly one argument of type number is accepted: no argument, two
                       // arguments or the string "2" raise a script error.
                       if (info.Length() != 1 || !info[0]->IsNumber())
                           return model->throwScriptError (scrollChildError, info.GetIsolate());

                       int index = 0;

                       // A fraction is cut, so 2.9 asks for child 2, and NaN becomes 0.
                       if (info[0]->Int32Value (info.GetIsolate()->GetCurrentContext()).To (&index))
                           model->scrollChildIntoView (index);
                   });
}
