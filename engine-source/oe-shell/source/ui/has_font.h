#pragma once

#include <ui/property_mixin.h>
#include <ui/ui_context.h>
#include <ui/ui_model_base.h>

#include <juce_gui_basics/juce_gui_basics.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class UiAssets;

//==============================================================================
/** The alignment names a text control understands and their justification flags: exactly
    "centered left", "centered right", "left", "right", "center", "top left", "top right",
    "top center", "bottom left", "bottom right" and "bottom center", matched case-sensitively as
    whole texts. */
const std::map<std::string, int>& textAlignTable();

/** Sets flags to the justification of the alignment name and answers true, or answers false and
    leaves flags alone for a name the table does not hold. */
bool findTextAlignment (const std::string& name, int& flags);

/** The font a text control draws with before its model's font is applied: the default
    sans-serif typeface at height 15, one for the whole process. Message thread. */
juce::Font& sharedDefaultUiFont();

//==============================================================================
/** The five font values of a model as the description, the script or a binding gave them: texts
    and numbers, stored unchecked. */
struct FontValues
{
    std::string font;         // typeface name; empty is the default sans-serif
    double fontSize = 15.0;   // height in pixels
    double fontKerning = 0.0; // extra kerning, a fraction of the height
    std::string textColor = "ffffff";
    std::string textAlign = "center";
};

/**
    What a text control draws with: a font, a colour and a justification, rebuilt from a model's
    font values. The members start as a control's constructor sets them (transparent black, the
    shared default font, centred).
*/
class FontLook
{
public:
    /** Rebuilds the three members from the values: the font through makeUiFont (cached, so a
        repeated rebuild costs a lookup), the colour only when colourFromString understands the
        text, the justification only when textAlignTable holds the name; a member whose text is not
        understood keeps what it had. With null assets, or a size or kerning that is not a finite
        number once narrowed to a float, the font is left as it is. Message thread. */
    void rebuild (UiAssets* assets, const FontValues& values);

    juce::Colour textColour;
    /** Belongs to makeUiFont's cache (or is the shared default font); never deleted here. */
    juce::Font* font = &sharedDefaultUiFont();
    juce::Justification justification{juce::Justification::centred};
};

//==============================================================================
/**
    The font mixin of a control model M: the typeface name, size, extra kerning, text colour and
    alignment of the control's text, as the description, the script's options, the script's
    accessors ("font", "fontSize", "fontKerning", "textColor", "textAlign") and bindings set
    them. The values are kept as given (texts and numbers, unchecked); the control's listener
    turns them into what it draws with.

    The model class derives from it after UiModelBase and its other mixins, with itself as M, runs
    initTemplate in its script-class set-up, and may set its own initial values with
    setFontValues in its constructor (a text box: black, "left").

    Every change posts the listener's fontChanged to the message thread, carrying the UiAssets of
    the model's UI context and a copy of all five values as the change left them, so the message
    thread never reads texts the script thread writes. Every control that shows the mixin
    attaches its listener (later changes reach it) and applies the model's values when it is
    built, the toggle included: applyModelFont.
*/
template <typename M> class HasFont
{
public:
    /** The control's side of the mixin: what it draws with, rebuilt from the model's values. */
    class Listener : public FontLook
    {
    public:
        virtual ~Listener() = default;

        /** Rebuilds the look from the values of a change (FontLook::rebuild). A control that
            replaces it calls this first and then applies textColour, font and justification.
            Message thread. */
        virtual void fontChanged (UiAssets* assets, const FontValues& values) { rebuild (assets, values); }

        /** fontChanged with the model's current values: what a control's constructor runs.
            Message thread. */
        void applyModelFont (UiAssets* assets) { fontChanged (assets, model->HasFont<M>::getFontValues()); }

        /** The model, set by the control's constructor. */
        M* model = nullptr;
    };

    HasFont() = default;

    //==============================================================================
    /** Adds the five accessors to the model class's instances. Script thread. */
    static void initTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);

    /** Reads "font", "font_size", "font_kerning", "text_color" and "text_align" (texts from
        scalars, numbers as yaml-cpp decodes a double; anything else keeps the value), then
        registers the bindings. Tells nobody: a control applies the values when it is built.
        @returns true */
    bool readFromYaml (const YAML::Node& node, const BoundKeys& boundKeys);

    /** The same with the options' own "font", "fontSize", "fontKerning", "textColor" and
        "textAlign", converted as the accessors convert. Script thread. @returns true */
    bool readFromJs (v8::Local<v8::Object> options, const BoundKeys& boundKeys);

    /** Binds all five values when any of "font&", "font_size&", "font_kerning&", "text_color&"
        and "text_align&" is in the set. @returns true, also when a binding cannot be made */
    bool registerBindings (const BoundKeys& boundKeys);

    /** Reads the five values from the property table (bound ones follow their source, the others
        keep theirs) and tells the control; the names are not looked at. */
    void reloadFromProperties (const std::vector<std::string>& changedNames);

    //==============================================================================
    /** A copy of the five values. Any thread. */
    FontValues getFontValues() const;

    /** Stores all five values without telling anybody (the model's constructor). */
    void setFontValues (FontValues newValues);

    /** Posts fontChanged with the UiAssets of the model's UI context and the current values to
        the message thread, where it reaches the listener attached when it runs. One call per
        change, never merged. Any thread. */
    void postFontChanged();

    /** The control attached to the model, or null. Message thread. */
    Listener* getFontListener() const noexcept { return fontListener.load(); }
    void setFontListener (Listener* newListener) noexcept { fontListener = newListener; }

private:
    M& model() noexcept { return static_cast<M&> (*this); }
    static HasFont& mixinOf (UiModelBase& base) { return static_cast<M&> (base); }

    /** Stores the converted value under the accessor's name; false for another name or a value
        whose conversion threw (the exception stays pending for the script). */
    bool setFromJs (v8::Isolate* isolate, const std::string& name, v8::Local<v8::Value> value);

    static void getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);

    /** Guards values: the script thread and binding deliveries write them, anyone copies them. */
    mutable std::mutex fontLock;
    FontValues values;
    std::atomic<Listener*> fontListener{nullptr};

    HasFont (const HasFont&) = delete;
    HasFont& operator= (const HasFont&) = delete;
};

//==============================================================================
template <typename M>
void HasFont<M>::initTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    for (const auto* name : {"font", "fontSize", "fontKerning", "textColor", "textAlign"})
        type->InstanceTemplate()->SetAccessor (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(),
                                               &getAccessor, &setAccessor);
}

template <typename M> bool HasFont<M>::readFromYaml (const YAML::Node& node, const BoundKeys& boundKeys)
{
    auto read = getFontValues();

    const auto text = [&node] (const char* key, std::string& member)
    {
        const auto entry = node[key];

        if (entry.IsDefined() && entry.IsScalar())
            member = entry.Scalar();
    };

    const auto number = [&node] (const char* key, double& member)
    {
        const auto entry = node[key];

        if (entry.IsDefined())
            member = entry.as<double> (member);
    };

    if (node.IsDefined() && node.IsMap())
    {
        text ("font", read.font);
        number ("font_size", read.fontSize);
        number ("font_kerning", read.fontKerning);
        text ("text_color", read.textColor);
        text ("text_align", read.textAlign);
        setFontValues (read);
    }

    return registerBindings (boundKeys);
}

template <typename M> bool HasFont<M>::readFromJs (v8::Local<v8::Object> options, const BoundKeys& boundKeys)
{
    auto* isolate = model().getIsolate();

    // A property whose reading or conversion throws keeps the value.
    PropertyMixin::readOwnProperties (
        isolate, options, {"font", "fontSize", "fontKerning", "textColor", "textAlign"},
        [&] (const char* name, v8::Local<v8::Value> value) { setFromJs (isolate, name, value); });

    return registerBindings (boundKeys);
}

template <typename M> bool HasFont<M>::registerBindings (const BoundKeys& boundKeys)
{
    if (PropertyMixin::firstBoundKey (
            boundKeys, {"font&", "font_size&", "font_kerning&", "text_color&", "text_align&"}) != nullptr)
        model().bindProperties ({"font", "font_size", "font_kerning", "text_color", "text_align"},
                                [] (UiModelBase& base) { mixinOf (base).reloadFromProperties ({}); });

    return true;
}

template <typename M> void HasFont<M>::reloadFromProperties (const std::vector<std::string>&)
{
    auto& table = model();
    auto reloaded = getFontValues();
    reloaded.font = table.getString ("font", reloaded.font);
    reloaded.fontSize = table.getDouble ("font_size", reloaded.fontSize);
    reloaded.fontKerning = table.getDouble ("font_kerning", reloaded.fontKerning);
    reloaded.textColor = table.getString ("text_color", reloaded.textColor);
    reloaded.textAlign = table.getString ("text_align", reloaded.textAlign);
    setFontValues (std::move (reloaded));
    postFontChanged();
}

template <typename M> FontValues HasFont<M>::getFontValues() const
{
    const std::lock_guard<std::mutex> guard (fontLock);
    return values;
}

template <typename M> void HasFont<M>::setFontValues (FontValues newValues)
{
    const std::lock_guard<std::mutex> guard (fontLock);
    values = std::move (newValues);
}

template <typename M> void HasFont<M>::postFontChanged()
{
    auto& self = model();
    auto* context = self.getUiContext();
    auto* assets = context != nullptr ? context->getAssets() : nullptr;

    self.postToMessageThread (
        [assets, changed = getFontValues()] (UiModelBase& base)
        {
            if (auto* listener = mixinOf (base).getFontListener())
                listener->fontChanged (assets, changed);
        });
}

template <typename M>
bool HasFont<M>::setFromJs (v8::Isolate* isolate, const std::string& name, v8::Local<v8::Value> value)
{
    auto context = isolate->GetCurrentContext();

    if (name == "fontSize" || name == "fontKerning")
    {
        double number = 0.0;

        if (!value->NumberValue (context).To (&number))
            return false;

        const std::lock_guard<std::mutex> guard (fontLock);
        (name == "fontSize" ? values.fontSize : values.fontKerning) = number;
        return true;
    }

    if (name != "font" && name != "textColor" && name != "textAlign")
        return false;

    // A symbol has no string conversion: the script gets its type error, the text stays.
    std::string stored;

    if (!PropertyMixin::scriptValueText (isolate, value, stored))
        return false;

    const std::lock_guard<std::mutex> guard (fontLock);
    (name == "font"        ? values.font
     : name == "textColor" ? values.textColor
                           : values.textAlign) = std::move (stored);
    return true;
}

template <typename M>
void HasFont<M>::getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    UiModelBase::guardCallback (
        info,
        [&]
        {
            const auto accessed = PropertyMixin::accessedModelOf<M> (name, info);

            if (accessed.model == nullptr)
                return;

            auto* isolate = info.GetIsolate();
            const auto& accessor = accessed.name;
            const auto current = mixinOf (*accessed.model).getFontValues();

            const auto string = [&] (const std::string& text)
            { info.GetReturnValue().Set (PropertyMixin::scriptString (isolate, text)); };

            if (accessor == "font")
                string (current.font);
            else if (accessor == "fontSize")
                info.GetReturnValue().Set (current.fontSize);
            else if (accessor == "fontKerning")
                info.GetReturnValue().Set (current.fontKerning);
            else if (accessor == "textColor")
                string (current.textColor);
            else if (accessor == "textAlign")
                string (current.textAlign);
        });
}

template <typename M>
void HasFont<M>::setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                              const v8::PropertyCallbackInfo<void>& info)
{
    UiModelBase::guardCallback (info,
                                [&]
                                {
                                    const auto accessed = PropertyMixin::accessedModelOf<M> (name, info);

                                    if (accessed.model == nullptr)
                                        return;

                                    auto& mixin = mixinOf (*accessed.model);

                                    if (mixin.setFromJs (info.GetIsolate(), accessed.name, value))
                                        mixin.postFontChanged();
                                });
}
