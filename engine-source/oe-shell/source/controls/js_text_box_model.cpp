/*
 * Keeps a text box's values and moves them between YAML, script, bindings and the control.
 * Everything lives in one Values struct behind valuesLock: writers prepare their values first,
 * store them briefly under the lock and then tell the control with it released, and the control
 * fetches a fresh copy or is handed the new value. Text has a path of its own, since the user
 * changes it too: setTextFromControl writes it to the binding, and a thread-local marker keeps
 * that write's echo from coming back through reloadText. Return and focus loss post the typed
 * value to an action.
 */
#include <controls/js_text_box_model.h>

#include <controls/control_component.h>
#include <controls/js_text_box_control.h>

#include <ui/property_mixin.h>
#include <ui/ui_context.h>

#include <map>
#include <optional>
#include <variant>

namespace
{
const char* const passwordCharacterError = "Error: passwordCharacter can only be one character!";
const char* const dataTypeError =
    "Error: acceptedDataType needs to be one of: 'integer', 'float' or 'string'!";

/** The script names of the own properties, in accessor order. */
const char* const textBoxAccessors[] = {"text",
                                     "placeholder",
                                     "highlightStart",
                                     "highlightEnd",
                                     "unit",
                                     "placeholderColor",
                                     "highlightTextColor",
                                     "highlightColor",
                                     "caretColor",
                                     "maxLength",
                                     "passwordCharacter",
                                     "multiLine",
                                     "readOnly",
                                     "acceptedDataType",
                                     "minValue",
                                     "maxValue",
                                     "focusLostUpdate",
                                     "keyDownAction",
                                     "textChangedAction"};

// A missing key, or an entry that is a list or a map, leaves the member alone, so defaults survive
// a partial description. Indexing a const node does not add the key to it.
void readNodeText (const YAML::Node& node, const char* key, std::string& member)
{
    const auto entry = node[key];

    if (entry.IsDefined() && entry.IsScalar())
        member = entry.Scalar();
}

template <typename Number> void readNodeNumber (const YAML::Node& node, const char* key, Number& member)
{
    const auto entry = node[key];

    // The member is its own fallback: a scalar that does not convert, such as "abc" for a number,
    // keeps the earlier value.
    if (entry.IsDefined() && entry.IsScalar())
        member = entry.as<Number> (member);
}

void readNodeFlag (const YAML::Node& node, const char* key, bool& member)
{
    readYamlFlag (node[key], member);
}

// The script's conversions; nothing when one throws (a symbol, a toString that throws), the
// exception staying pending.
std::optional<std::string> jsText (v8::Isolate* isolate, v8::Local<v8::Value> value)
{
    std::string text;

    if (!PropertyMixin::scriptValueText (isolate, value, text))
        return std::nullopt;

    return text;
}

std::optional<int> jsInt (v8::Isolate* isolate, v8::Local<v8::Value> value)
{
    int converted = 0;

    // Follows the script's integer conversion: 7.9 gives 7, and a text that is no number gives 0
    // rather than a failure.
    if (!value->Int32Value (isolate->GetCurrentContext()).To (&converted))
        return std::nullopt;

    return converted;
}

std::optional<double> jsNumber (v8::Isolate* isolate, v8::Local<v8::Value> value)
{
    double converted = 0.0;

    // Fails only if the conversion throws; a text that is no number arrives as NaN.
    if (!value->NumberValue (isolate->GetCurrentContext()).To (&converted))
        return std::nullopt;

    return converted;
}

/** Whether the value converts to the name of a type. */
bool namesDataType (v8::Isolate* isolate, v8::Local<v8::Value> value)
{
    const auto text = jsText (isolate, value);
    // A conversion that throws counts as naming no type. Callers that go on to store the value
    // convert it a second time, so an object's toString runs twice.
    return text.has_value() && parseTextBoxDataType (*text).has_value();
}

/** The names of the appearance-and-rules group, as the property table holds them. A script's
    options turn "maxLength&" into "max_length&", so both spellings name the length. */
const std::vector<std::string> propertyGroupNames = {
    "placeholder",        "unit",        "placeholder_color", "highlight_text_color",
    "highlight_color",    "caret_color", "maxLength",         "max_length",
    "password_character", "multi_line",  "read_only",         "accepted_data_type",
    "min_value",          "max_value",   "focus_lost_update"};

/** Runs an accessor of the text box with the model and the accessed name; without a model (it
    is gone) the accessor does nothing. */
template <typename Info, typename Body>
void withAccessedTextBox (v8::Local<v8::Name> name, const Info& info, Body&& body)
{
    UiModelBase::guardCallback (info,
                                [&]
                                {
                                    const auto accessed = PropertyMixin::accessedModelOf<JSTextBoxModel> (name, info);

                                    if (accessed.model != nullptr)
                                        body (accessed);
                                });
}

} // namespace

//==============================================================================
JSTextBoxModel::JSTextBoxModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
    : UiModelBase (description, isolateToUse)
{
    // Read, change and set back, so that the other background and font values keep their defaults.
    // Being set in the constructor, these are overridden by whatever YAML or the options bring
    // later.
    auto background = getBackgroundValues();
    background.backgroundColour = "white";
    setBackgroundValues (std::move (background));

    auto font = getFontValues();
    font.textColor = "black";
    font.textAlign = "left";
    setFontValues (std::move (font));

    // A text field is there to be typed into.
    wantsKeyboardFocus = true;
    clickGrabsKeyboardFocus = true;
}

juce::Component* JSTextBoxModel::createControl()
{
    return ControlPattern::createControlFor<JSTextBoxControl> (*this);
}

//==============================================================================
void JSTextBoxModel::initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    auto instance = type->InstanceTemplate();

    // Every name shares one getter and one setter, which branch on the name. A name added to the
    // table also needs a branch in getAccessor and an entry in storeJsValue.
    for (const auto* name : textBoxAccessors)
        instance->SetAccessor (PropertyMixin::scriptString (isolate, name), &getAccessor, &setAccessor);
}

bool JSTextBoxModel::readFromYaml (const YAML::Node& node)
{
    if (node.IsDefined() && node.IsMap())
    {
        // The own keys are read into a copy that is stored in one go, so other threads never see a
        // half-read description.
        auto read = getValues();

        readNodeText (node, "text", read.text);
        readNodeText (node, "placeholder", read.placeholder);
        readNodeText (node, "unit", read.unit);
        readNodeText (node, "placeholder_color", read.placeholderColor);
        readNodeText (node, "highlight_text_color", read.highlightTextColor);
        readNodeText (node, "highlight_color", read.highlightColor);
        readNodeText (node, "caret_color", read.caretColor);
        // This key is spelt in camel case, unlike its neighbours; a bound length may also be named
        // "max_length".
        readNodeNumber (node, "maxLength", read.maxLength);
        readNodeText (node, "password_character", read.passwordCharacter);

        // Stores what has been read so far and reports the message, in that order and with the
        // lock released in between. It returns false so that a fault can leave the method in one
        // statement. The mixin readers and bindings are then not reached.
        const auto stopWith = [this, &read] (const char* message)
        {
            // What was read before the fault stays.
            {
                const std::lock_guard<std::mutex> guard (valuesLock);
                values = read;
            }

            raiseScriptError (message);
            return false;
        };

        // The size is in bytes, so a single character that takes several UTF-8 bytes is refused as
        // well.
        if (read.passwordCharacter.size() > 1)
        {
            // The refused text is swapped for the earlier one before the copy is stored, so only
            // the valid part of the description is kept.
            read.passwordCharacter = getValues().passwordCharacter;
            return stopWith (passwordCharacterError);
        }

        readNodeFlag (node, "multi_line", read.multiLine);
        readNodeFlag (node, "read_only", read.readOnly);

        std::string typeName;
        readNodeText (node, "accepted_data_type", typeName);

        // An absent key leaves the name empty, which keeps the present type and is no error.
        if (!typeName.empty())
        {
            const auto parsed = parseTextBoxDataType (typeName);

            if (!parsed.has_value())
                return stopWith (dataTypeError);

            read.acceptedDataType = *parsed;
        }

        readNodeNumber (node, "min_value", read.minValue);
        readNodeNumber (node, "max_value", read.maxValue);
        readNodeFlag (node, "focus_lost_update", read.focusLostUpdate);
        readNodeNumber (node, "highlight_start", read.highlightStart);
        readNodeNumber (node, "highlight_end", read.highlightEnd);
        readNodeText (node, "key_down_action", read.keyDownAction);
        readNodeText (node, "text_changed_action", read.textChangedAction);

        // Released at the end of this block, before the mixin readers and the bindings get to
        // work.
        const std::lock_guard<std::mutex> guard (valuesLock);
        values = std::move (read);
    }

    // Yields the "&" keys that the readers below and registerBindings look through, so it has to
    // come before them.
    const auto boundKeys = flattenYamlProperties (*this, node);

    // The chain stops at the first reader that fails. The bindings are registered last, so a
    // description that fails on the way registers none of the text box's own.
    return readBaseFromYaml (node, boundKeys) && HasBounds::readFromYaml (node, boundKeys) &&
           HasBackground::readFromYaml (node, boundKeys) && HasFont::readFromYaml (node, boundKeys) &&
           HasMargin::readFromYaml (node, boundKeys) && Clickable::readFromYaml (node, boundKeys) &&
           Keyable::readFromYaml (node, boundKeys) && registerBindings (boundKeys);
}

void JSTextBoxModel::readFromJs (v8::Local<v8::Object> options)
{
    auto* scriptIsolate = getIsolate();

    // The options' spelling of the placeholder colour differs from its accessor's.
    static const char* const optionNames[] = {
        "text",           "placeholder",      "unit",          "placeHolderColor",  "highlightTextColor",
        "highlightColor", "caretColor",       "maxLength",     "passwordCharacter", "multiLine",
        "readOnly",       "acceptedDataType", "minValue",      "maxValue",          "focusLostUpdate",
        "highlightStart", "highlightEnd",     "keyDownAction", "textChangedAction"};

    // The options are handled in table order, whatever order the script wrote them in. A faulty
    // password character or type ends the whole method: the options before it stay stored, while
    // those after it, the mixins and the bindings are skipped.
    for (const auto* name : optionNames)
    {
        // A value whose conversion throws is passed over, as the mixins do.
        const v8::TryCatch failure (scriptIsolate);
        v8::Local<v8::Value> value;

        if (PropertyMixin::readOwnProperty (scriptIsolate, options, name, value) &&
            !readOwnJsProperty (scriptIsolate, name, value))
            return;
    }

    // Needed by the mixin readers and registerBindings, and made even if the options held no own
    // property.
    const auto boundKeys = flattenJsProperties (*this, options);
    HasBackground::readFromJs (options, boundKeys);
    HasMargin::readFromJs (options, boundKeys);
    HasFont::readFromJs (options, boundKeys);
    Clickable::readFromJs (options, boundKeys);
    Keyable::readFromJs (options, boundKeys);
    HasBounds::readFromJs (options, boundKeys);
    readBaseFromJs (options, boundKeys);
    registerBindings (boundKeys);
}

// Checks the two options that can be refused and hands the rest to storeJsValue. False means that
// an error was raised and reading must stop; a value whose conversion throws is skipped by the
// store and still gives true, except for the type.
bool JSTextBoxModel::readOwnJsProperty (v8::Isolate* scriptIsolate, const std::string& name,
                                        v8::Local<v8::Value> value)
{
    // storeJsValue knows the accessor's spelling only, so the option's name is mapped to it first.
    const std::string option = name == "placeHolderColor" ? "placeholderColor" : name;

    // A conversion that throws counts as an empty text here and passes the check; the store below
    // then converts again and leaves the member unchanged.
    if (option == "passwordCharacter" && jsText (scriptIsolate, value).value_or ("").size() > 1)
    {
        raiseScriptError (passwordCharacterError);
        return false;
    }

    // A value that cannot be converted names no type either, so it is refused too.
    if (option == "acceptedDataType" && !namesDataType (scriptIsolate, value))
    {
        raiseScriptError (dataTypeError);
        return false;
    }

    storeJsValue (scriptIsolate, option, value);
    return true;
}

// Finds the member by its script name and converts the value to that member's type. For
// "maxLength" with the text "12", the lookup in `ints` gives &V::maxLength, jsInt gives 12, and
// store writes it under the lock. A name found nowhere changes nothing. The control is not told;
// that is up to the caller.
void JSTextBoxModel::storeJsValue (v8::Isolate* scriptIsolate, const std::string& name,
                                   v8::Local<v8::Value> value)
{
    using V = Values;

    // The tables hold pointers to members and not to data, so being static they are built once and
    // serve every text box.
    static const std::map<std::string, std::string V::*> texts = {
        {"text", &V::text},
        {"placeholder", &V::placeholder},
        {"unit", &V::unit},
        {"placeholderColor", &V::placeholderColor},
        {"highlightTextColor", &V::highlightTextColor},
        {"highlightColor", &V::highlightColor},
        {"caretColor", &V::caretColor},
        {"passwordCharacter", &V::passwordCharacter},
        {"keyDownAction", &V::keyDownAction},
        {"textChangedAction", &V::textChangedAction}};
    static const std::map<std::string, int V::*> ints = {{"maxLength", &V::maxLength},
                                                         {"highlightStart", &V::highlightStart},
                                                         {"highlightEnd", &V::highlightEnd}};
    static const std::map<std::string, double V::*> numbers = {{"minValue", &V::minValue},
                                                               {"maxValue", &V::maxValue}};
    static const std::map<std::string, bool V::*> flags = {
        {"multiLine", &V::multiLine}, {"readOnly", &V::readOnly}, {"focusLostUpdate", &V::focusLostUpdate}};

    // The conversions may run script (an object's toString), which may read this model, so each
    // value is converted before the lock is taken.
    const auto store = [this] (auto member, auto converted)
    {
        if (!converted.has_value())
            return;

        const std::lock_guard<std::mutex> guard (valuesLock);
        values.*member = std::move (*converted);
    };

    if (const auto text = texts.find (name); text != texts.end())
        store (text->second, jsText (scriptIsolate, value));
    else if (const auto whole = ints.find (name); whole != ints.end())
        store (whole->second, jsInt (scriptIsolate, value));
    else if (const auto number = numbers.find (name); number != numbers.end())
        store (number->second, jsNumber (scriptIsolate, value));
    else if (const auto flag = flags.find (name); flag != flags.end())
        store (flag->second, std::optional<bool> (value->BooleanValue (scriptIsolate)));
    else if (name == "acceptedDataType")
    {
        // Two steps may come up empty, the conversion to text and the search for the type; either
        // one keeps the present type.
        if (const auto typeName = jsText (scriptIsolate, value))
            store (&V::acceptedDataType, parseTextBoxDataType (*typeName));
    }
}

//==============================================================================
bool JSTextBoxModel::registerBindings (const BoundKeys& boundKeys)
{
    // One bound key is enough to bind the whole group, and a change to any of its sources then
    // reloads the group as a whole. Unbound members keep their values through the fallbacks in
    // reloadProperties.
    if (PropertyMixin::firstBoundKey (
            boundKeys,
            {"placeholder&", "unit&", "placeholder_color&", "highlight_text_color&", "highlight_color&",
             "caret_color&", "maxLength&", "max_length&", "password_character&", "multi_line&", "read_only&",
             "accepted_data_type&", "min_value&", "max_value&", "focus_lost_update&"}) != nullptr)
        bindProperties (propertyGroupNames,
                        [] (UiModelBase& model) { static_cast<JSTextBoxModel&> (model).reloadProperties(); });

    // Kept apart from the group above, so that a change of its properties does not move the user's
    // selection.
    if (PropertyMixin::firstBoundKey (boundKeys, {"highlight_start&", "highlight_end&"}) != nullptr)
        bindProperties ({"highlight_start", "highlight_end"},
                        [] (UiModelBase& model) { static_cast<JSTextBoxModel&> (model).reloadHighlight(); });

    if (boundKeys.count ("text&") > 0)
    {
        // Remembered so that typing can be written back: setTextFromControl sends the text to this
        // binding. The other properties are only read from theirs.
        textBinding = findBoundProperty ("text");
        bindProperties ({"text"},
                        [] (UiModelBase& model) { static_cast<JSTextBoxModel&> (model).reloadText(); });
    }

    return true;
}

void JSTextBoxModel::reloadProperties()
{
    // The bound sources are read outside the lock (a source may take locks of its own).
    auto v = getValues();

    // Each read passes the present value as its fallback, which is what lets one bound name reload
    // the group without resetting the others.
    v.placeholder = getString ("placeholder", v.placeholder);
    v.unit = getString ("unit", v.unit);
    v.placeholderColor = getString ("placeholder_color", v.placeholderColor);
    v.highlightTextColor = getString ("highlight_text_color", v.highlightTextColor);
    v.highlightColor = getString ("highlight_color", v.highlightColor);
    v.caretColor = getString ("caret_color", v.caretColor);
    // The inner call runs first and its result is the outer one's fallback, so "maxLength" wins
    // over "max_length", and the present length is used when neither is bound. With only
    // "max_length" bound to 8, the result is 8.
    v.maxLength = getInt ("maxLength", getInt ("max_length", v.maxLength));
    v.passwordCharacter = getString ("password_character", v.passwordCharacter);
    v.multiLine = getBool ("multi_line", v.multiLine);
    v.readOnly = getBool ("read_only", v.readOnly);
    v.minValue = getDouble ("min_value", v.minValue);
    v.maxValue = getDouble ("max_value", v.maxValue);
    v.focusLostUpdate = getBool ("focus_lost_update", v.focusLostUpdate);

    // A binding that names no type changes nothing, and says nothing.
    if (const auto parsed = parseTextBoxDataType (getString ("accepted_data_type", {})))
        v.acceptedDataType = *parsed;

    {
        // What lies outside the group may have changed meanwhile; it stays as it is now.
        const std::lock_guard<std::mutex> guard (valuesLock);
        // The copy in v dates from before the sources were read. If the user typed meanwhile,
        // storing v as it stands would bring the old text back, so the members outside the group
        // are refreshed first. A member added to Values but not to the group needs a line here.
        v.text = values.text;
        v.highlightStart = values.highlightStart;
        v.highlightEnd = values.highlightEnd;
        v.keyDownAction = values.keyDownAction;
        v.textChangedAction = values.textChangedAction;
        values = std::move (v);
    }

    // Called with the lock released, because the control may apply the values at once on this
    // thread, and applyProperties starts with getValues.
    updateControl();
}

void JSTextBoxModel::reloadHighlight()
{
    // With only one end bound, the other keeps its present value and both are sent to the control
    // together.
    const auto current = getValues();
    const auto start = getInt ("highlight_start", current.highlightStart);
    const auto end = getInt ("highlight_end", current.highlightEnd);

    {
        const std::lock_guard<std::mutex> guard (valuesLock);
        values.highlightStart = start;
        values.highlightEnd = end;
    }

    updateHighlight();
}

namespace
{
/** The model whose text is being written to its binding on this thread, if any. */
thread_local const JSTextBoxModel* writingToBinding = nullptr;
} // namespace

// Brings a change of the bound text into the model and the control, unless the change is the echo
// of this box's own write. The marker is per thread, so it stops only echoes that arrive during
// the write and on the same thread; another text box bound to the same source still takes the new
// text.
void JSTextBoxModel::reloadText()
{
    // A parameter tells its bindings of the box's own write at once; that echo carries the
    // parameter's form of the text ("4.000000" for the "4" just typed) and would overwrite what
    // the user is typing.
    if (writingToBinding == this)
        return;

    // Read before the lock is taken, as in reloadProperties.
    const auto text = getString ("text", getValues().text);
    bool changed = false;

    {
        const std::lock_guard<std::mutex> guard (valuesLock);
        // Compared and stored under one lock, so the answer fits the text that is actually being
        // replaced.
        changed = text != values.text;
        values.text = text;
    }

    // The new text came from the binding, so it is not written back to it: a parameter's text
    // ("2.000000") need not read back as the value it came from (a step has a name), and the
    // write would move the parameter.
    if (changed)
        onPropertyChanged ("text", text);

    // The control is updated even if the model's text was already the same; only the property
    // event depends on a change.
    updateControlText();
}

//==============================================================================
JSTextBoxModel::Values JSTextBoxModel::getValues() const
{
    // The whole struct is copied, so a caller works on one consistent state and may go on to run
    // script or call a binding without holding the lock.
    const std::lock_guard<std::mutex> guard (valuesLock);
    return values;
}

TextBoxFilterRules JSTextBoxModel::getFilterRules() const
{
    const std::lock_guard<std::mutex> guard (valuesLock);
    TextBoxFilterRules rules;
    // Copies just what the filter needs. The control asks anew for each insertion, so changed
    // limits apply from the next key.
    rules.dataType = values.acceptedDataType;
    rules.maxLength = values.maxLength;
    rules.minValue = values.minValue;
    rules.maxValue = values.maxValue;
    rules.playEdition = isPlayEdition();
    return rules;
}

//==============================================================================
void JSTextBoxModel::setTextFromControl (const std::string& newText)
{
    {
        const std::lock_guard<std::mutex> guard (valuesLock);

        // An unchanged text ends here, so it causes neither a write to the binding nor a property
        // event.
        if (values.text == newText)
            return;

        values.text = newText;
    }

    if (auto* binding = textBinding.load())
    {
        // The previous marker is kept because writes can nest: if this write makes another text
        // box write on the same thread, that box sets the marker to itself and must hand it back
        // to this one when it is done.
        const auto* const outer = writingToBinding;
        writingToBinding = this;
        // A binding that reports the change at once calls reloadText from inside this line, where
        // the marker makes it return.
        binding->setString (newText);
        writingToBinding = outer;
    }

    onPropertyChanged ("text", newText);
}

void JSTextBoxModel::onEnterPressed (const std::string& currentText)
{
    // The event goes out before the value is posted, and it carries the text as typed, whereas the
    // post carries it converted to the accepted type.
    onPropertyChanged ("enterPressed", currentText);
    postTypedValue (currentText);
}

void JSTextBoxModel::onFocusLost (const std::string& currentText)
{
    onPropertyChanged ("focusLost", currentText);
    postTypedValue (currentText);
}

// Runs on Return and on focus loss, not on each keystroke, although the action it posts to is
// textChangedAction. Without a UI context nothing is posted.
void JSTextBoxModel::postTypedValue (const std::string& currentText) const
{
    auto* context = getUiContext();

    if (context == nullptr)
        return;

    const auto current = getValues();
    const auto value = convertTextBoxTextForBinding (current.acceptedDataType, isPlayEdition(), currentText);

    // The converted value's own type picks the call: a whole number is widened to double, so an
    // int 4 goes out as 4.0, a decimal goes as it is, and a text takes the text route.
    if (const auto* number = std::get_if<int> (&value))
        context->postBindingValue (current.textChangedAction, (double)*number);
    else if (const auto* decimal = std::get_if<double> (&value))
        context->postBindingValue (current.textChangedAction, *decimal);
    else if (const auto* text = std::get_if<std::string> (&value))
        context->postBindingText (current.textChangedAction, *text);
}

//==============================================================================
template <typename Change> void JSTextBoxModel::tellControl (Change change)
{
    // The delivery may be posted, so the change is captured by value and must own what it needs; a
    // reference to a local of the caller would be dangling by then.
    ControlPattern::notifyControl (
        *this,
        [change] (UiModelBase& model)
        {
            // Looked up at delivery. A control that has detached by then has set the listener to
            // null, and the change is dropped.
            if (auto* target = static_cast<JSTextBoxModel&> (model).getTextBoxListener())
                change (*target);
        },
        ControlPattern::Delivery::postedInPlayEdition);
}

void JSTextBoxModel::updateControl()
{
    // Carries no values: the control fetches them on arrival, so of several posted updates each
    // applies the latest state.
    tellControl ([] (Listener& target) { target.applyProperties(); });
}

void JSTextBoxModel::updateHighlight()
{
    // Both ends come from one copy, so they belong to the same state, and they travel with the
    // message instead of being fetched on arrival.
    const auto current = getValues();
    const auto start = current.highlightStart;
    const auto end = current.highlightEnd;
    tellControl ([start, end] (Listener& target) { target.setHighlightedRegion (start, end); });
}

void JSTextBoxModel::updateControlText()
{
    // The text is fixed at this point and copied into the message; a later change sends a message
    // of its own.
    auto text = getValues().text;
    tellControl ([text] (Listener& target) { target.setTextFromModel (text); });
}

//==============================================================================
void JSTextBoxModel::getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    withAccessedTextBox (name, info,
                         [&] (const PropertyMixin::AccessedModel<JSTextBoxModel>& accessed)
                         {
                             auto* isolate = info.GetIsolate();
                             // One copy serves all the branches, and the lock is already released
                             // when V8 strings are made from it.
                             const auto v = accessed.model->getValues();
                             const auto& n = accessed.name;
                             auto result = info.GetReturnValue();

                             const auto text = [&] (const std::string& value)
                             { result.Set (PropertyMixin::scriptString (isolate, value)); };

                             if (n == "text")
                                 text (v.text);
                             else if (n == "placeholder")
                                 text (v.placeholder);
                             else if (n == "unit")
                                 text (v.unit);
                             else if (n == "placeholderColor")
                                 text (v.placeholderColor);
                             else if (n == "highlightTextColor")
                                 text (v.highlightTextColor);
                             else if (n == "highlightColor")
                                 text (v.highlightColor);
                             else if (n == "caretColor")
                                 text (v.caretColor);
                             else if (n == "passwordCharacter")
                                 text (v.passwordCharacter);
                             else if (n == "keyDownAction")
                                 text (v.keyDownAction);
                             else if (n == "textChangedAction")
                                 text (v.textChangedAction);
                             else if (n == "acceptedDataType")
                                 text (getTextBoxDataTypeName (v.acceptedDataType));
                             else if (n == "maxLength")
                                 result.Set (v.maxLength);
                             else if (n == "highlightStart")
                                 result.Set (v.highlightStart);
                             else if (n == "highlightEnd")
                                 result.Set (v.highlightEnd);
                             else if (n == "minValue")
                                 result.Set (v.minValue);
                             else if (n == "maxValue")
                                 result.Set (v.maxValue);
                             else if (n == "multiLine")
                                 result.Set (v.multiLine);
                             else if (n == "readOnly")
                                 result.Set (v.readOnly);
                             else if (n == "focusLostUpdate")
                                 result.Set (v.focusLostUpdate);
                         });
}

// Stores the value first and then picks the narrowest update for the name. The updates run after
// storeJsValue has released the lock, because they read the values again.
void JSTextBoxModel::setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                  const v8::PropertyCallbackInfo<void>& info)
{
    withAccessedTextBox (name, info,
                         [&] (const PropertyMixin::AccessedModel<JSTextBoxModel>& accessed)
                         {
                             auto& model = *accessed.model;
                             auto* isolate = info.GetIsolate();
                             const auto& n = accessed.name;

                             // Every value is stored as converted (a password character of any length
                             // too; the control applies only one of one byte), but a type must have
                             // one of the names.
                             if (n == "acceptedDataType" && !namesDataType (isolate, value))
                                 model.throwScriptError (dataTypeError, isolate);
                             else
                                 model.storeJsValue (isolate, n, value);

                             // Text and highlight have updates of their own, because
                             // applyProperties touches neither; setting one of them therefore does
                             // not reapply the colours and input modes, nor does setting a colour
                             // replace the text or the selection.
                             if (n == "text")
                                 model.updateControlText();
                             else if (n == "highlightStart" || n == "highlightEnd")
                                 model.updateHighlight();
                             else
                                 model.updateControl();
                         });
}
