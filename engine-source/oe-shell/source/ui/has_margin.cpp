#include <ui/has_margin.h>

int32_t readYamlInt (const YAML::Node& entry, int32_t fallback)
{
    // yaml-cpp reads the scalar through a stream without a fixed base: 0x10 is 16, 010 is 8, and
    // anything left after the number (5px) fails the whole conversion.
    if (!entry.IsDefined() || !entry.IsScalar())
        return fallback;

    return entry.as<int32_t> (fallback);
}

Margins marginsFromYaml (const YAML::Node& control)
{
    // A key the map lacks gives an invalid node, whose type yaml-cpp refuses with an exception:
    // ask whether it is defined first.
    const auto entry = control.IsDefined() && control.IsMap() ? control["margin"] : YAML::Node();

    if (entry.IsDefined() && entry.IsMap())
    {
        const auto other = readYamlInt (entry["other"], 0);
        return {readYamlInt (entry["left"], other), readYamlInt (entry["top"], other),
                readYamlInt (entry["right"], other), readYamlInt (entry["bottom"], other)};
    }

    const auto all = readYamlInt (entry, 0);
    return {all, all, all, all};
}

namespace
{
/** ToInt32 of the object's own property, or false (an absent one, or a reading or conversion
    that throws: the exception is dropped and the caller keeps its value). */
bool ownInt32 (v8::Isolate* isolate, v8::Local<v8::Object> object, const char* name, int32_t& result)
{
    if (!hasOwnJsProperty (object, isolate, name))
        return false;

    const v8::TryCatch failure (isolate);
    auto context = isolate->GetCurrentContext();
    v8::Local<v8::Value> value;

    return object->Get (context, v8::String::NewFromUtf8 (isolate, name).ToLocalChecked()).ToLocal (&value) &&
           value->Int32Value (context).To (&result);
}
} // namespace

Margins marginsFromJs (v8::Isolate* isolate, v8::Local<v8::Object> options)
{
    if (!hasOwnJsProperty (options, isolate, "margin"))
        return {};

    int32_t all = 0;
    ownInt32 (isolate, options, "margin", all);
    Margins margins{all, all, all, all};

    const v8::TryCatch failure (isolate);
    auto context = isolate->GetCurrentContext();
    v8::Local<v8::Value> value;
    v8::Local<v8::Object> sides;

    // A number or a text converts to a wrapper without own sides; null and undefined do not
    // convert at all and leave the sides at the first step's 0.
    if (!options->Get (context, v8::String::NewFromUtf8Literal (isolate, "margin")).ToLocal (&value) ||
        value->IsNullOrUndefined() || !value->ToObject (context).ToLocal (&sides))
        return margins;

    if (ownInt32 (isolate, sides, "other", all))
        margins = {all, all, all, all};

    ownInt32 (isolate, sides, "left", margins.left);
    ownInt32 (isolate, sides, "top", margins.top);
    ownInt32 (isolate, sides, "right", margins.right);
    ownInt32 (isolate, sides, "bottom", margins.bottom);
    return margins;
}

Margins marginsFromProperties (const VarnholtModelControl& properties)
{
    auto all = properties.getInt ("margin", 0);
    all = properties.getInt ("margin.other", all);

    Margins margins;
    margins.top = properties.getInt ("margin.top", all);
    margins.left = properties.getInt ("margin.left", all);
    margins.bottom = properties.getInt ("margin.bottom", all);
    margins.right = properties.getInt ("margin.right", all);
    return margins;
}
