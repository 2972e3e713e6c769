/*
 * Holds the keyboard's range, measures and colour texts, and fills them from YAML, a script's
 * options object, script accessors or bound properties. Both readers store their values first and
 * finish with registerBindings, whose callback readProperties later reads all the properties
 * again. Script setters and readProperties end in notifyPropertiesChanged, which makes the
 * attached control parse the colours again. Numbers are atomics and the texts sit behind a mutex,
 * because the control reads them while other threads may be writing.
 */
#include <controls/js_midi_keyboard_model.h>

#include <controls/js_midi_keyboard_control.h>

#include <ui/has_margin.h>
#include <ui/keyable.h>
#include <ui/property_mixin.h>
#include <ui/ui_context.h>

#include <algorithm>
#include <iterator>

namespace
{
using Colour = JSMIDIKeyboardModel::Colour;

/** Each colour's YAML key (under "keys") and script name, in the colours' order. */
struct ColourNames
{
    const char* yaml;
    const char* script;
};

// Indexed by Colour, and colourNamed turns a row number back into one, so the rows must keep the
// enum's order. A row missing at the end would leave null names, which the string building below
// cannot take.
constexpr ColourNames colourNames[JSMIDIKeyboardModel::numColours] = {
    {"black_color", "blackColor"},
    {"black_hover_color", "blackHoverColor"},
    {"black_pressed_color", "blackPressedColor"},
    {"black_outline_color", "blackOutlineColor"},
    {"black_outline_hover_color", "blackOutlineHoverColor"},
    {"black_outline_pressed_color", "blackOutlinePressedColor"},
    {"white_color", "whiteColor"},
    {"white_hover_color", "whiteHoverColor"},
    {"white_pressed_color", "whitePressedColor"},
    {"white_outline_color", "whiteOutlineColor"},
    {"white_outline_hover_color", "whiteOutlineHoverColor"},
    {"white_outline_pressed_color", "whiteOutlinePressedColor"},
};

// In Colour order: the first row is for black keys and the second for white ones, each with three
// fills before three outlines.
constexpr const char* defaultColours[JSMIDIKeyboardModel::numColours] = {
    "555555", "666666", "777777", "00FFFFFF", "00FFFFFF", "00FFFFFF",
    "F5F5F5", "EAEAEA", "DDDDDD", "00FFFFFF", "00FFFFFF", "00FFFFFF",
};

/** The 21 properties of the keyboard, in the order the group reader reads them. */
const std::vector<std::string>& propertyNames()
{
    // Built once on the first call. The two loops rely on the six black and the six white colours
    // being contiguous in the enum: 8 + 6 + 1 + 6 gives the 21 names.
    static const std::vector<std::string> names = []
    {
        std::vector<std::string> all{
            "low_key",      "high_key",           "disable_nks_colors", "keys.width",
            "keys.spacing", "keys.outline_width", "keys.corner_radius", "keys.black_height"};

        for (int i = Colour::black; i <= Colour::blackOutlinePressed; ++i)
            all.push_back (std::string ("keys.") + colourNames[i].yaml);

        all.push_back ("keys.white_height");

        for (int i = Colour::white; i <= Colour::whiteOutlinePressed; ++i)
            all.push_back (std::string ("keys.") + colourNames[i].yaml);

        return all;
    }();

    return names;
}

// One "keys" template per isolate: initOwnTemplate stores it, the constructor makes its instance
// from it and forgetOwnTemplates drops it.
ObjectTemplateTable& keysTemplates()
{
    static ObjectTemplateTable templates;
    return templates;
}

/** The entry's number as a double when it is a scalar that reads as one, else the fallback. */
double readYamlDouble (const YAML::Node& entry, float fallback)
{
    if (!entry.IsDefined() || !entry.IsScalar())
        return (double)fallback;

    // The fallback also covers a scalar that is no number, so a bad entry keeps the value the
    // caller passed in.
    return entry.as<double> ((double)fallback);
}

/** Runs an accessor of the keyboard's own properties with the keyboard and the accessed name;
    without a keyboard (the model is gone) the accessor does nothing. */
template <typename Info, typename Body>
void withAccessedKeyboard (v8::Local<v8::Name> name, const Info& info, Body&& body)
{
    UiModelBase::guardCallback (info,
                                [&]
                                {
                                    const auto accessed =
                                        PropertyMixin::accessedModelOf<JSMIDIKeyboardModel> (name, info);

                                    if (accessed.model != nullptr)
                                        body (accessed.model, accessed.name);
                                });
}

// Null when the object leads to no model or to one of another type; both colour accessors test for
// it.
JSMIDIKeyboardModel* keyboardOfKeysObject (v8::Local<v8::Object> holder)
{
    return dynamic_cast<JSMIDIKeyboardModel*> (UiModelBase::fromJsInstance (holder));
}

// Returns the row number, which is also the Colour: "whiteColor" gives 6. An unknown name gives
// -1, which callers must reject before they index with it.
int colourNamed (const std::string& scriptName)
{
    for (int i = 0; i < JSMIDIKeyboardModel::numColours; ++i)
        if (scriptName == colourNames[i].script)
            return i;

    return -1;
}
} // namespace

//==============================================================================
JSMIDIKeyboardModel::JSMIDIKeyboardModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
    : UiModelBase (description, isolateToUse)
{
    // A keyboard shows nothing until its description gives it a size.
    width = 0;
    // With no height yet, applyHeightFallbacks has nothing to give the white keys either.
    height = 0;

    std::copy (std::begin (defaultColours), std::end (defaultColours), colourTexts.begin());

    // If no instance can be made, keysObject stays empty and the script reads "keys" as undefined.
    auto instance = newJsInstance (isolateToUse, keysTemplates(), *this);

    if (!instance.IsEmpty())
        keysObject.Reset (isolateToUse, instance);

    // The callback holds only a weak reference: it runs on the message thread, and the model may
    // be going on the script thread meanwhile.
    // Through the owner, which outlives the script environment and so the UI context, which may
    // be gone when the environment's models are.
    if (auto* context = getUiContext())
        noteStateOwner = context->getOwner();

    // Without an owner the handle stays 0, and the destructor then has nothing to remove.
    if (noteStateOwner != nullptr)
        noteStateCallback = noteStateOwner->addNoteStateCallback (
            [reference = getReference()]
            {
                reference.use (
                    [] (UiModelBase& model)
                    {
                        // The listener is looked up at each call, so the callback follows controls
                        // that come and go after the registration and does nothing while none is
                        // attached.
                        if (auto* listener = static_cast<JSMIDIKeyboardModel&> (model).getKeyboardListener())
                            listener->noteStateChanged();
                    });
            });
}

JSMIDIKeyboardModel::~JSMIDIKeyboardModel()
{
    // Done in the destructor's body, while the members the callback reaches still exist.
    if (noteStateOwner != nullptr && noteStateCallback != 0)
        noteStateOwner->removeNoteStateCallback (noteStateCallback);

    keysObject.Reset();
}

//==============================================================================
void JSMIDIKeyboardModel::initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    auto instance = type->InstanceTemplate();

    // The three names share one getter and one setter, which tell them apart by the accessed name.
    // A name added here needs a branch in both: the setter takes whatever is not
    // "disableNKSColors" or "lowKey" for the high key.
    for (const auto* name : {"lowKey", "highKey", "disableNKSColors"})
        instance->SetAccessor (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(), &getProperty,
                               &setProperty);

    // Only the member itself is read-only: a script cannot replace the object, but can still
    // assign the colours on it through their own accessors.
    instance->SetAccessor (v8::String::NewFromUtf8Literal (isolate, "keys"), &getProperty, nullptr,
                           v8::Local<v8::Value>(), v8::DEFAULT, v8::ReadOnly);

    auto keys = v8::ObjectTemplate::New (isolate);
    // An internal field is where V8 lets an object carry a native pointer; the colour accessors
    // have to get from this object back to its keyboard.
    keys->SetInternalFieldCount (1);

    // The measures get no accessors, so a script cannot change them through this object once the
    // keyboard is made.
    for (const auto& names : colourNames)
        keys->SetAccessor (v8::String::NewFromUtf8 (isolate, names.script).ToLocalChecked(), &getKeyColour,
                           &setKeyColour);

    keysTemplates().set (isolate, keys);
}

void JSMIDIKeyboardModel::forgetOwnTemplates (v8::Isolate* isolate)
{
    // The stored handle belongs to the isolate and must be let go before the isolate is disposed
    // of.
    keysTemplates().erase (isolate);
}

void JSMIDIKeyboardModel::getProperty (v8::Local<v8::Name> name,
                                       const v8::PropertyCallbackInfo<v8::Value>& info)
{
    withAccessedKeyboard (name, info,
                          [&] (JSMIDIKeyboardModel* keyboard, const std::string& accessedName)
                          {
                              auto* isolate = info.GetIsolate();

                              if (accessedName == "lowKey")
                                  info.GetReturnValue().Set (keyboard->lowKey.load());
                              else if (accessedName == "highKey")
                                  info.GetReturnValue().Set (keyboard->highKey.load());
                              else if (accessedName == "disableNKSColors")
                                  info.GetReturnValue().Set (keyboard->disableNKSColors.load());
                              else if (accessedName == "keys" && !keyboard->keysObject.IsEmpty())
                                  info.GetReturnValue().Set (keyboard->keysObject.Get (isolate));
                          });
}

void JSMIDIKeyboardModel::setProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                       const v8::PropertyCallbackInfo<void>& info)
{
    withAccessedKeyboard (name, info,
                          [&] (JSMIDIKeyboardModel* keyboard, const std::string& accessedName)
                          {
                              auto* isolate = info.GetIsolate();

                              if (accessedName == "disableNKSColors")
                              {
                                  // BooleanValue cannot throw, so this branch needs no failure
                                  // path, unlike the numbers below.
                                  keyboard->disableNKSColors = value->BooleanValue (isolate);
                              }
                              else
                              {
                                  // A conversion that throws stores nothing and leaves the exception to
                                  // the script.
                                  int32_t number = 0;

                                  // The conversion follows JavaScript's ToInt32: 60.7 stores 60,
                                  // and undefined stores 0. The early return also skips the
                                  // notification, as nothing changed.
                                  if (!value->Int32Value (isolate->GetCurrentContext()).To (&number))
                                      return;

                                  (accessedName == "lowKey" ? keyboard->lowKey : keyboard->highKey) = number;
                              }

                              keyboard->notifyPropertiesChanged();
                          });
}

void JSMIDIKeyboardModel::getKeyColour (v8::Local<v8::Name> name,
                                        const v8::PropertyCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* isolate = info.GetIsolate();
                       auto* keyboard = keyboardOfKeysObject (info.Holder());
                       const auto which = colourNamed (jsToText (isolate, name));

                       if (keyboard != nullptr && which >= 0)
                           info.GetReturnValue().Set (PropertyMixin::scriptString (
                               isolate, keyboard->getColourText ((Colour)which)));
                   });
}

void JSMIDIKeyboardModel::setKeyColour (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                        const v8::PropertyCallbackInfo<void>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* isolate = info.GetIsolate();
                       auto* keyboard = keyboardOfKeysObject (info.Holder());
                       const auto which = colourNamed (jsToText (isolate, name));
                       std::string text;

                       // Leaving here means that neither the text nor the control is touched.
                       if (keyboard == nullptr || which < 0 ||
                           !PropertyMixin::scriptValueText (isolate, value, text))
                           return;

                       // Stored as given: a text that is no colour leaves the control's colour as it was.
                       keyboard->setColourText ((Colour)which, std::move (text));
                       // Called once setColourText has released colourLock. On the message thread
                       // the control may be told at once, and its refreshColours takes the same
                       // lock through getColourText; holding it here would deadlock.
                       keyboard->notifyPropertiesChanged();
                   });
}

//==============================================================================
bool JSMIDIKeyboardModel::readFromYaml (const YAML::Node& node)
{
    // A node that is no map skips only the keyboard's own entries; the shared readers below still
    // run and decide the result.
    if (node.IsMap())
    {
        lowKey = readYamlInt (node["low_key"], lowKey);
        highKey = readYamlInt (node["high_key"], highKey);

        // Read into a plain bool and stored only on success, so an absent or unreadable flag
        // leaves the atomic untouched.
        auto flag = disableNKSColors.load();

        if (readYamlFlag (node["disable_nks_colors"], flag))
            disableNKSColors = flag;

        const auto keys = node["keys"];

        // The nested form wins as soon as "keys" exists: flat entries such as "keys.width" are
        // then ignored, even when "keys" turns out to be no map. In the flat form the prefix makes
        // each lookup use the full name on the outer node.
        if (keys.IsDefined())
            readKeysFromYaml (keys, {});
        else
            readKeysFromYaml (node, "keys.");
    }

    const auto boundKeys = flattenYamlProperties (*this, node);

    // The order matters because && stops at the first failure: registerBindings comes last, so a
    // description that fails in an earlier reader binds nothing.
    return readBaseFromYaml (node, boundKeys) && HasBounds::readFromYaml (node, boundKeys) &&
           HasBackground::readFromYaml (node, boundKeys) && registerBindings (boundKeys);
}

void JSMIDIKeyboardModel::readKeysFromYaml (const YAML::Node& keys, const std::string& prefix)
{
    if (!keys.IsMap())
        return;

    for (int i = 0; i < numColours; ++i)
    {
        const auto entry = keys[prefix + colourNames[i].yaml];

        // Scalar() gives the text as written, so an unquoted 000000 keeps all its digits. A list
        // or a map is skipped and the earlier colour stays.
        if (entry.IsDefined() && entry.IsScalar())
            setColourText ((Colour)i, entry.Scalar());
    }

    whiteHeight = readYamlInt (keys[prefix + "white_height"], whiteHeight);
    blackHeight = readYamlInt (keys[prefix + "black_height"], blackHeight);
    // The width is the one measure with a fraction; the others are read as whole numbers.
    keyWidth = (float)readYamlDouble (keys[prefix + "width"], keyWidth);
    spacing = readYamlInt (keys[prefix + "spacing"], spacing);
    outlineWidth = readYamlInt (keys[prefix + "outline_width"], outlineWidth);
    cornerRadius = readYamlInt (keys[prefix + "corner_radius"], cornerRadius);
}

void JSMIDIKeyboardModel::readFromJs (v8::Local<v8::Object> options)
{
    auto* isolateOfModel = getIsolate();
    auto context = isolateOfModel->GetCurrentContext();

    PropertyMixin::readOwnProperties (isolateOfModel, options,
                                      {"lowKey", "highKey", "disableNKSColors", "keys"},
                                      [&] (const char* name, v8::Local<v8::Value> value)
                                      {
                                          const std::string key (name);

                                          if (key == "disableNKSColors")
                                          {
                                              disableNKSColors = value->BooleanValue (isolateOfModel);
                                              return;
                                          }

                                          if (key == "keys")
                                          {
                                              // Anything but an object is ignored, and the colours
                                              // and measures keep their values.
                                              if (value->IsObject())
                                                  readKeysFromJs (value.As<v8::Object>());

                                              return;
                                          }

                                          int32_t number = 0;

                                          // A failed conversion keeps the earlier number.
                                          if (value->Int32Value (context).To (&number))
                                              (key == "lowKey" ? lowKey : highKey) = number;
                                      });

    const auto boundKeys = flattenJsProperties (*this, options);

    // Every step runs, whatever the others gave.
    HasBackground::readFromJs (options, boundKeys);
    HasBounds::readFromJs (options, boundKeys);
    readBaseFromJs (options, boundKeys);
    registerBindings (boundKeys);
}

void JSMIDIKeyboardModel::readKeysFromJs (v8::Local<v8::Object> keys)
{
    auto* isolateOfModel = getIsolate();
    auto context = isolateOfModel->GetCurrentContext();

    // The measures follow in a separate call because the colours take their names from
    // colourNames.
    for (int i = 0; i < numColours; ++i)
    {
        v8::Local<v8::Value> value;
        std::string text;

        if (PropertyMixin::readOwnProperty (isolateOfModel, keys, colourNames[i].script, value))
        {
            // Lives for one colour only: a value whose conversion to text throws is dropped here,
            // that colour keeps its text and the loop goes on. The script setter differs in that
            // it has no such catch.
            const v8::TryCatch failure (isolateOfModel);

            if (PropertyMixin::scriptValueText (isolateOfModel, value, text))
                setColourText ((Colour)i, std::move (text));
        }
    }

    PropertyMixin::readOwnProperties (
        isolateOfModel, keys,
        {"whiteHeight", "blackHeight", "width", "spacing", "outlineWidth", "cornerRadius"},
        [&] (const char* name, v8::Local<v8::Value> value)
        {
            const std::string key (name);

            // Handled apart because it is a float: 12.5 stays 12.5, while the whole-number
            // conversion below would cut it to 12.
            if (key == "width")
            {
                double number = 0.0;

                if (value->NumberValue (context).To (&number))
                    keyWidth = (float)number;

                return;
            }

            int32_t number = 0;

            if (!value->Int32Value (context).To (&number))
                return;

            // The last arm takes whatever the others did not match, which is "cornerRadius" only
            // as long as the name list above holds just these names. A new name without its own
            // arm would overwrite the corner radius.
            auto& member = key == "whiteHeight"    ? whiteHeight
                           : key == "blackHeight"  ? blackHeight
                           : key == "spacing"      ? spacing
                           : key == "outlineWidth" ? outlineWidth
                                                   : cornerRadius;
            member = number;
        });
}

bool JSMIDIKeyboardModel::registerBindings (const BoundKeys& boundKeys)
{
    const auto& names = propertyNames();
    // A bound property shows up in boundKeys under its name plus "&", for example "keys.width&".
    const auto anyBound =
        std::any_of (names.begin(), names.end(),
                     [&boundKeys] (const std::string& name) { return boundKeys.count (name + "&") > 0; });

    // One bound key is enough to bind all the names, since readProperties reads the whole set
    // again each time and derives the heights from several of them.
    if (anyBound)
        bindProperties (names, [] (UiModelBase& model)
                        { static_cast<JSMIDIKeyboardModel&> (model).readProperties(); });

    // Fixed, so that the call can close the && chain in readFromYaml.
    return true;
}

void JSMIDIKeyboardModel::readProperties()
{
    // The current value is the default, so a property that is missing from the table keeps what
    // the readers stored. The fields change one by one and a paint in between can see a mix; the
    // notification at the end brings a repaint with the full set.
    lowKey = getInt ("low_key", lowKey);
    highKey = getInt ("high_key", highKey);
    disableNKSColors = getBool ("disable_nks_colors", disableNKSColors);
    keyWidth = (float)getDouble ("keys.width", keyWidth);
    spacing = getInt ("keys.spacing", spacing);
    outlineWidth = getInt ("keys.outline_width", outlineWidth);
    cornerRadius = getInt ("keys.corner_radius", cornerRadius);
    blackHeight = getInt ("keys.black_height", blackHeight);
    whiteHeight = getInt ("keys.white_height", whiteHeight);

    // The inner getColourText has finished, and released colourLock, before setColourText takes
    // it; the mutex is not recursive.
    for (int i = 0; i < numColours; ++i)
        setColourText ((Colour)i,
                       getString (std::string ("keys.") + colourNames[i].yaml, getColourText ((Colour)i)));

    // Must follow all the height reads, as it fills in only the heights still at 0, and must
    // precede the notification so that the repaint uses the derived values.
    applyHeightFallbacks();
    notifyPropertiesChanged();
}

// The white height is settled first because the black one derives from it. With bounds 100 high
// and both heights 0, white becomes 100 and black 100 * 5 / 8 = 62, the division cutting off the
// half. The product is made in 64 bits, so a very large height cannot overflow before the
// division.
void JSMIDIKeyboardModel::applyHeightFallbacks()
{
    if (whiteHeight == 0)
        whiteHeight = height.load();

    // Once set, given or derived, the black height stays: a later white height does not move it.
    if (blackHeight == 0)
        blackHeight = (int)((int64_t)whiteHeight.load() * 5 / 8);
}

//==============================================================================
void JSMIDIKeyboardModel::notifyPropertiesChanged()
{
    ControlPattern::notifyControl (
        *this,
        [] (UiModelBase& model)
        {
            // Looked up on delivery, not when the change was made: a posted notification goes to
            // the listener attached by then, or to none.
            if (auto* listener = static_cast<JSMIDIKeyboardModel&> (model).getKeyboardListener())
                listener->refreshColours();
        },
        ControlPattern::Delivery::postedInPlayEdition);
}

juce::Component* JSMIDIKeyboardModel::createControl()
{
    // The control's constructor registers itself as the keyboard listener, so notifications reach
    // it from then on.
    return ControlPattern::createControlFor<JSMIDIKeyboardControl> (*this);
}

//==============================================================================
MidiKeyboardLayout::Measures JSMIDIKeyboardModel::getMeasures() const noexcept
{
    // Each field is loaded on its own, so a write in between can pair an old width with a new
    // spacing. The caller then works on this copy, which keeps all the keys of one paint on the
    // same measures.
    MidiKeyboardLayout::Measures measures;
    measures.keyWidth = keyWidth.load();
    measures.spacing = spacing.load();
    measures.whiteHeight = whiteHeight.load();
    measures.blackHeight = blackHeight.load();
    measures.cornerRadius = cornerRadius.load();
    measures.lowKey = lowKey.load();
    measures.highKey = highKey.load();
    return measures;
}

std::string JSMIDIKeyboardModel::getColourText (Colour which) const
{
    const std::lock_guard<std::mutex> guard (colourLock);
    // The returned copy is made while the guard is still held, so a writer cannot change the text
    // halfway through.
    return colourTexts[(size_t)which];
}

void JSMIDIKeyboardModel::setColourText (Colour which, std::string text)
{
    const std::lock_guard<std::mutex> guard (colourLock);
    // The index is not checked, so callers must pass a value below numColours. Taking the text by
    // value means that any copying happens before the lock, which then covers only a move.
    colourTexts[(size_t)which] = std::move (text);
}
