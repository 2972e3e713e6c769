#include <ui/has_background.h>

#include <ui/ui_assets.h>

#include <cmath>
#include <cstring>

namespace
{
/** The scalar's text as written, or nothing for an absent entry or one that is no scalar. */
void readText (const YAML::Node& entry, std::string& member)
{
    if (entry.IsDefined() && entry.IsScalar())
        member = entry.Scalar();
}

/** A border width is taken only as an integer; anything else leaves the current width cut
    toward zero. */
void readWholeWidth (const YAML::Node& entry, double& member)
{
    int whole = 0;

    if (entry.IsDefined() && entry.IsScalar() && YAML::convert<int>::decode (entry, whole))
        member = (double)whole;
    else
        member = std::trunc (member);
}

/** The property's value, or false for an absent or inherited one and one whose reading throws
    (the exception is dropped). */
bool ownValue (v8::Isolate* isolate, v8::Local<v8::Object> object, const char* name,
               v8::Local<v8::Value>& value)
{
    return PropertyMixin::readOwnProperty (isolate, object, name, value);
}

void readJsText (v8::Isolate* isolate, v8::Local<v8::Object> object, const char* name, std::string& member)
{
    v8::Local<v8::Value> value;

    if (!ownValue (isolate, object, name, value))
        return;

    const v8::TryCatch failure (isolate);
    BackgroundScript::toText (isolate, value, member);
}

void readJsNumber (v8::Isolate* isolate, v8::Local<v8::Object> object, const char* name, double& member)
{
    v8::Local<v8::Value> value;

    if (!ownValue (isolate, object, name, value))
        return;

    const v8::TryCatch failure (isolate);
    BackgroundScript::toNumber (isolate, value, member);
}

/** A size the renderer can take: a finite number once narrowed to a float, else 0. */
float drawableSize (double value)
{
    const auto narrowed = (float)value;
    return std::isfinite (narrowed) ? narrowed : 0.0f;
}
} // namespace

//==============================================================================
void backgroundFromYaml (const YAML::Node& node, BackgroundValues& values)
{
    // A key the map lacks gives an invalid node, whose type yaml-cpp refuses with an exception:
    // every entry is asked whether it is defined first.
    if (!node.IsDefined() || !node.IsMap())
        return;

    readText (node["background_image"], values.image);
    readText (node["background_color"], values.backgroundColour);

    const auto radius = node["corner_radius"];
    double number = 0.0;

    if (radius.IsDefined() && radius.IsScalar() && YAML::convert<double>::decode (radius, number))
        values.cornerRadius = number;

    const auto border = node["border"];

    if (border.IsDefined() && border.IsMap())
    {
        readWholeWidth (border["width"], values.borderWidth);
        readText (border["color"], values.borderColour);
        readText (border["focus_color"], values.focusColour);
    }
    else if (!border.IsDefined() || border.IsScalar())
    {
        // A plain scalar cannot hold the border's keys (yaml-cpp refuses to look into one): it
        // counts as no "border" at all, so the flat keys decide.
        readWholeWidth (node["border.width"], values.borderWidth);
        readText (node["border.color"], values.borderColour);
        readText (node["border.focus_color"], values.focusColour);
    }
}

void backgroundFromJs (v8::Isolate* isolate, v8::Local<v8::Object> options, BackgroundValues& values)
{
    readJsText (isolate, options, "backgroundImage", values.image);
    readJsText (isolate, options, "backgroundColor", values.backgroundColour);
    readJsNumber (isolate, options, "cornerRadius", values.cornerRadius);

    v8::Local<v8::Value> border;

    // null and undefined make no object; a number or a text makes a wrapper without the keys.
    if (!ownValue (isolate, options, "border", border) || border->IsNullOrUndefined())
        return;

    const v8::TryCatch failure (isolate);
    v8::Local<v8::Object> borderObject;

    if (!border->ToObject (isolate->GetCurrentContext()).ToLocal (&borderObject))
        return;

    readJsNumber (isolate, borderObject, "width", values.borderWidth);
    readJsText (isolate, borderObject, "color", values.borderColour);
    readJsText (isolate, borderObject, "focusColor", values.focusColour);
}

//==============================================================================
void BackgroundLook::applyColours (const BackgroundValues& values)
{
    const auto parse = [] (const std::string& text, juce::Colour& colour)
    {
        bool understood = false;
        const auto parsed = colourFromString (text, understood);

        if (understood)
            colour = parsed;
    };

    parse (values.backgroundColour, backgroundColour);
    parse (values.borderColour, borderColour);
    parse (values.focusColour, focusColour);
    cornerRadius = values.cornerRadius;
    borderWidth = values.borderWidth;
}

void BackgroundLook::applyImage (UiAssets* assets, const std::string& name)
{
    if (name.empty())
        backgroundDrawable = nullptr;
    else if (assets != nullptr)
        backgroundDrawable = EnhancedDrawable::load (*assets, juce::String::fromUTF8 (name.c_str()));
}

void BackgroundLook::drawBackground (juce::Graphics& g, int width, int height, bool focused) const
{
    const juce::Graphics::ScopedSaveState state (g);
    const auto w = (float)width;
    const auto h = (float)height;
    const auto radius = drawableSize (cornerRadius);
    const auto lineWidth = drawableSize (borderWidth);
    const auto inset = lineWidth > 0.0f ? lineWidth : 0.0f;

    g.setColour (backgroundColour);

    if (radius > 0.0f)
    {
        const juce::Rectangle<float> fill (inset * 0.25f, inset * 0.25f, w - inset * 0.5f, h - inset * 0.5f);

        if (!fill.isEmpty())
            g.fillRoundedRectangle (fill, radius);
    }
    else
    {
        g.fillAll();
    }

    if (lineWidth > 0.0f)
    {
        const juce::Rectangle<float> outline (lineWidth * 0.5f, lineWidth * 0.5f, w - lineWidth,
                                              h - lineWidth);
        g.setColour (focused ? focusColour : borderColour);

        if (!outline.isEmpty())
            g.drawRoundedRectangle (outline, radius > 0.0f ? radius : 0.0f, lineWidth);
    }

    if (backgroundDrawable != nullptr && backgroundDrawable->drawable != nullptr)
        backgroundDrawable->drawable->drawWithin (g, {0.0f, 0.0f, w, h},
                                                  juce::RectanglePlacement::stretchToFit, 1.0f);
}

//==============================================================================
namespace BackgroundScript
{
bool toText (v8::Isolate* isolate, v8::Local<v8::Value> value, std::string& text)
{
    v8::Local<v8::String> converted;

    if (!value->ToString (isolate->GetCurrentContext()).ToLocal (&converted))
        return false;

    const v8::String::Utf8Value utf8 (isolate, converted);
    text = *utf8 != nullptr ? std::string (*utf8) : std::string(); // up to the first NUL
    return true;
}

bool toNumber (v8::Isolate* isolate, v8::Local<v8::Value> value, double& number)
{
    return value->NumberValue (isolate->GetCurrentContext()).To (&number);
}

v8::Local<v8::Value> makeString (v8::Isolate* isolate, const std::string& text)
{
    v8::Local<v8::String> made;

    if (!v8::String::NewFromUtf8 (isolate, text.data(), v8::NewStringType::kNormal, (int)text.size())
             .ToLocal (&made))
        return v8::String::Empty (isolate);

    return made;
}
} // namespace BackgroundScript
