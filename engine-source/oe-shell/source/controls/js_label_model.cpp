/*
 * Keeps a label's text, format and stretch flag, fills them from YAML, a script description, bound
 * properties or script accessors, and has the control show them. Reading a description stores the
 * label's own keys without notifying, then the base and the mixins read theirs, and the bindings
 * are registered last. Later changes go through the setters and the reload methods, which store
 * first and notify afterwards. The control answers by calling shownText, so it shows the state at
 * that moment. textLock guards the two strings, and it is released before a notification goes out.
 */
#include <controls/js_label_model.h>

#include <controls/js_label_control.h>
#include <controls/label_format.h>

#include <ui/property_mixin.h>
#include <ui/ui_context.h>
#include <ui/varnholt_model_control.h>

#include <utility>

namespace
{
using ControlPattern::Delivery;

/** The text of a YAML scalar, or nothing for another node. */
bool readYamlText (const YAML::Node& entry, std::string& text)
{
    // A missing key gives an undefined node, and yaml-cpp throws when asked for the type of one,
    // so IsDefined has to be tested before IsScalar.
    if (!entry.IsDefined() || !entry.IsScalar())
        return false;

    // The scalar's own spelling is kept: an unquoted 1.50 gives the text "1.50", not "1.5".
    text = entry.Scalar();
    return true;
}
} // namespace

JSLabelModel::JSLabelModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
    : UiModelBase (description, isolateToUse)
{
}

//==============================================================================
void JSLabelModel::initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    // One getter and one setter serve the three names and tell them apart by the name passed in.
    // "value" is accepted in a description but has no accessor here; a script reaches that string
    // as "text".
    for (const auto* name : {"text", "format", "stretchText"})
        type->InstanceTemplate()->SetAccessor (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(),
                                               &getAccessor, &setAccessor);
}

bool JSLabelModel::readFromYaml (const YAML::Node& node)
{
    // Only a map is searched for keys; for another node the label keeps its current values and the
    // readers below still run.
    if (node.IsDefined() && node.IsMap())
    {
        std::string read;

        // "value" after "text": it wins when both are given.
        for (const auto* key : {"text", "value"})
            if (readYamlText (node[key], read))
                setTextQuietly (read);

        if (readYamlText (node["format"], read))
        {
            const std::lock_guard<std::mutex> guard (textLock);
            format = read;
        }

        auto flag = getStretchText();

        if (readYamlFlag (node["stretch_text"], flag))
            stretchText = flag;
    }

    const auto keys = flattenYamlProperties (*this, node);

    // The chain ends at the first reader that returns false: the mixins after it are not read and
    // no binding is registered.
    return readBaseFromYaml (node, keys) && HasBounds::readFromYaml (node, keys) &&
           HasBackground::readFromYaml (node, keys) && HasFont::readFromYaml (node, keys) &&
           HasMargin::readFromYaml (node, keys) && Clickable::readFromYaml (node, keys) &&
           Keyable::readFromYaml (node, keys) && registerBindings (keys);
}

void JSLabelModel::readFromJs (v8::Local<v8::Object> options)
{
    auto* scripts = getIsolate();

    PropertyMixin::readOwnProperties (scripts, options, {"text", "value", "format", "stretchText"},
                                      [this, scripts] (const std::string& name, v8::Local<v8::Value> value)
                                      {
                                          if (name == "stretchText")
                                          {
                                              // Script truthiness decides: 0 and an empty string
                                              // give false, while the string "false" gives true.
                                              stretchText = value->BooleanValue (scripts);
                                              return;
                                          }

                                          std::string read;

                                          // A value that yields no text leaves the stored string
                                          // as it was.
                                          if (!PropertyMixin::scriptValueText (scripts, value, read))
                                              return;

                                          if (name == "format")
                                          {
                                              const std::lock_guard<std::mutex> guard (textLock);
                                              format = std::move (read);
                                          }
                                          else
                                          {
                                              // Reached for "text" and for "value", which share
                                              // one stored string.
                                              setTextQuietly (std::move (read));
                                          }
                                      });

    const auto keys = flattenJsProperties (*this, options);

    readBaseFromJs (options, keys);
    HasBounds::readFromJs (options, keys);
    HasBackground::readFromJs (options, keys);
    HasFont::readFromJs (options, keys);
    HasMargin::readFromJs (options, keys);
    Clickable::readFromJs (options, keys);
    Keyable::readFromJs (options, keys);
    registerBindings (keys);
}

bool JSLabelModel::registerBindings (const BoundKeys& keys)
{
    // One bound key of a pair is enough: the callback is registered for both names and rereads
    // both.
    if (PropertyMixin::firstBoundKey (keys, {"format&", "stretch_text&"}) != nullptr)
        bindProperties ({"format", "stretch_text"},
                        [] (UiModelBase& model) { static_cast<JSLabelModel&> (model).reloadFormat(); });

    if (PropertyMixin::firstBoundKey (keys, {"value&", "text&"}) != nullptr)
    {
        // valueSource keeps the address of the entry found here, so that entry must stay in place
        // for as long as the label can be shown. "value" is preferred; "text" is looked up when
        // there is no such entry.
        const auto& table = getProperties();
        auto found = table.find ("value");

        if (found == table.end())
            found = table.find ("text");

        // A binding that could not be made left no entry: the label still shows its format, with
        // the values of an entry that has none.
        valueSource = found != table.end() ? &found->second : &unboundSource;

        // Registered after valueSource is set, so a reload started by a binding already finds the
        // source that shownText needs.
        bindProperties ({"value", "text"},
                        [] (UiModelBase& model) { static_cast<JSLabelModel&> (model).reloadText(); });
    }

    return true;
}

void JSLabelModel::reloadText()
{
    {
        const std::lock_guard<std::mutex> guard (textLock);
        // The current text goes in as the fallback and the result of "text" becomes the fallback
        // for "value". With "A" under "text" and "B" under "value" the label holds "B"; with
        // "text" alone it holds "A".
        text = VarnholtModelControl::getString ("text", text);
        text = VarnholtModelControl::getString ("value", text);
    }

    // Stays outside the locked block: a notification delivered at once on this thread leads
    // through refreshText to getText or getFormat, which take textLock again, and a std::mutex
    // must not be locked twice by one thread.
    updateControlText();
}

void JSLabelModel::reloadFormat()
{
    {
        const std::lock_guard<std::mutex> guard (textLock);
        format = VarnholtModelControl::getString ("format", format);
    }

    stretchText = VarnholtModelControl::getBool ("stretch_text", stretchText);
    updateStretchText();
}

juce::Component* JSLabelModel::createControl()
{
    return ControlPattern::createControlFor<JSLabelControl> (*this);
}

//==============================================================================
std::string JSLabelModel::getText() const
{
    // The copy is made under the lock, so the caller can go on using it while another thread
    // replaces the text.
    const std::lock_guard<std::mutex> guard (textLock);
    return text;
}

std::string JSLabelModel::getFormat() const
{
    const std::lock_guard<std::mutex> guard (textLock);
    return format;
}

// Stores without telling the control, for use while a description is being read; setText is the
// variant that also notifies.
void JSLabelModel::setTextQuietly (std::string newText)
{
    const std::lock_guard<std::mutex> guard (textLock);
    text = std::move (newText);
}

void JSLabelModel::setText (std::string newText)
{
    setTextQuietly (std::move (newText));
    updateControlText();
}

void JSLabelModel::setFormat (std::string newFormat)
{
    {
        const std::lock_guard<std::mutex> guard (textLock);
        format = std::move (newFormat);
    }

    updateStretchText();
}

void JSLabelModel::setStretchText (bool shouldStretch)
{
    stretchText = shouldStretch;
    updateStretchText();
}

// The value source picks the mode. Without one the label shows its stored text and the format
// plays no part: text "Gain" shows as "Gain", or as an empty string while the title is hidden.
// With one the format is expanded from the bound entry and the stored text is not used.
std::string JSLabelModel::shownText() const
{
    // Loaded once, so the null test and the use below see the same pointer.
    const auto* source = valueSource.load();

    // A plain label's text is its title; a formatted one's words are, its inserted values its value.
    if (source == nullptr)
        return isPartHidden (titlePart) ? std::string() : getText();

    return expandLabelFormat (getFormat(), *source, !isPartHidden (titlePart), !isPartHidden (valuePart));
}

//==============================================================================
void JSLabelModel::updateControlText()
{
    textUpdate.notify (
        *this,
        [] (UiModelBase& model)
        {
            // The listener is looked up when the call runs, not when it is requested. A control
            // destroyed in between has cleared its registration, so the call then does nothing.
            if (auto* listener = static_cast<JSLabelModel&> (model).getLabelListener())
                listener->refreshText();
        },
        Delivery::postedInPlayEdition);
}

void JSLabelModel::updateStretchText()
{
    // Separate from textUpdate because it calls another listener method: the text call only
    // refreshes the string, this one also sets the scale.
    stretchUpdate.notify (
        *this,
        [] (UiModelBase& model)
        {
            if (auto* listener = static_cast<JSLabelModel&> (model).getLabelListener())
                listener->applyStretchText();
        },
        Delivery::postedInPlayEdition);
}

//==============================================================================
void JSLabelModel::getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    UiModelBase::guardCallback (
        info,
        [&]
        {
            const auto accessed = PropertyMixin::accessedModelOf<JSLabelModel> (name, info);
            auto* isolate = info.GetIsolate();

            // The return value stays unset, which the script sees as undefined.
            if (accessed.model == nullptr)
                return;

            // Gives the stored text even when the label shows an expanded format.
            if (accessed.name == "text")
                info.GetReturnValue().Set (PropertyMixin::scriptString (isolate, accessed.model->getText()));
            else if (accessed.name == "format")
                info.GetReturnValue().Set (
                    PropertyMixin::scriptString (isolate, accessed.model->getFormat()));
            else if (accessed.name == "stretchText")
                info.GetReturnValue().Set (accessed.model->getStretchText());
        });
}

void JSLabelModel::setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                const v8::PropertyCallbackInfo<void>& info)
{
    UiModelBase::guardCallback (info,
                                [&]
                                {
                                    const auto accessed =
                                        PropertyMixin::accessedModelOf<JSLabelModel> (name, info);
                                    auto* isolate = info.GetIsolate();

                                    if (accessed.model == nullptr)
                                        return;

                                    // Handled before the text conversion, since a flag is taken by
                                    // truthiness and needs no string.
                                    if (accessed.name == "stretchText")
                                        return accessed.model->setStretchText (value->BooleanValue (isolate));

                                    std::string converted;

                                    // A value that cannot be turned into text changes nothing and
                                    // sends no notification.
                                    if (!PropertyMixin::scriptValueText (isolate, value, converted))
                                        return;

                                    if (accessed.name == "text")
                                        accessed.model->setText (std::move (converted));
                                    else if (accessed.name == "format")
                                        accessed.model->setFormat (std::move (converted));
                                });
}
