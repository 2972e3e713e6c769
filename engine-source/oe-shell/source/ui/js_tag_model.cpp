/*
 * Fills a TagStyle from a YAML control node or a script options object, and maps script accessor
 * names to its fields. Both readers take a style that already holds values and overwrite just the
 * fields they find a usable value for, so defaults survive; JSTagModel hands them a copy and
 * stores it afterwards. The YAML side reads either a nested "tag" map or flat dotted keys, the
 * script side camelCase keys. The TagStyleScript lookups serve the style objects' getters and
 * setters.
 */
#include <ui/js_tag_model.h>

namespace
{
// Takes the scalar as written, so an unquoted 000000 stays six digits instead of becoming the
// number 0. A null, a map or a sequence is no scalar and leaves member alone.
void readText (const YAML::Node& node, const char* key, std::string& member)
{
    const auto entry = node[key];

    if (entry.IsDefined() && entry.IsScalar())
        member = entry.Scalar();
}

void readInteger (const YAML::Node& node, const char* key, int& member)
{
    const auto entry = node[key];

    if (!entry.IsDefined() || !entry.IsScalar())
        return;

    // "12.5" or "tall" is no integer: the value stays.
    int read = 0;

    // decode may write before it fails: for "12.5" it puts 12 in read, then rejects the leftover
    // text. The local keeps that half result out of member.
    if (YAML::convert<int>::decode (entry, read))
        member = read;
}

/** The three texts of a colour group: from the map under key when owner has one defined (and
    nothing when that entry is no map), else from owner's dotted keys "key.normal" …. */
void readColours (const YAML::Node& owner, const std::string& key, std::string& normal, std::string& active,
                  std::string& header)
{
    if (const auto group = owner[key]; group.IsDefined())
    {
        if (group.IsMap())
        {
            readText (group, "normal", normal);
            readText (group, "active", active);
            readText (group, "header", header);
        }

        // A null entry is defined too: an empty "text_color:" beside "text_color.normal" still
        // rules the dotted key out.
        return;
    }

    readText (owner, (key + ".normal").c_str(), normal);
    readText (owner, (key + ".active").c_str(), active);
    readText (owner, (key + ".header").c_str(), header);
}

// Needs tag to be a map, which tagStyleFromYaml checks: yaml-cpp throws when a scalar is indexed
// by a key.
void readStyleMap (const YAML::Node& tag, TagStyle& style)
{
    readInteger (tag, "height", style.height);
    readInteger (tag, "border_size", style.borderSize);
    readInteger (tag, "corner_radius", style.cornerRadius);
    readColours (tag, "text_color", style.textNormal, style.textActive, style.textHeader);
    readColours (tag, "background_color", style.backgroundNormal, style.backgroundActive, style.backgroundHeader);

    // Same precedence as the colour groups: with "cancel: 5" and "cancel.x: 3" both present,
    // cancelX keeps its value.
    if (const auto cancel = tag["cancel"]; cancel.IsDefined())
    {
        if (cancel.IsMap())
        {
            readInteger (cancel, "x", style.cancelX);
            readInteger (cancel, "width", style.cancelWidth);
        }
    }
    else
    {
        readInteger (tag, "cancel.x", style.cancelX);
        readInteger (tag, "cancel.width", style.cancelWidth);
    }
}

/** The options' own sub-object of that name, when it converts to one; null and undefined do
    not. */
bool ownObject (v8::Isolate* isolate, v8::Local<v8::Object> options, const char* name, v8::Local<v8::Object>& object)
{
    v8::Local<v8::Value> value;

    if (!PropertyMixin::readOwnProperty (isolate, options, name, value) || value->IsNullOrUndefined())
        return false;

    const v8::TryCatch failure (isolate);
    // Primitives convert as well: a text such as "red" becomes a wrapper without an own "normal",
    // so as a colour group it changes nothing.
    return value->ToObject (isolate->GetCurrentContext()).ToLocal (&object);
}

void readOwnColours (v8::Isolate* isolate, v8::Local<v8::Object> options, const char* name, std::string& normal,
                     std::string& active, std::string& header)
{
    v8::Local<v8::Object> colours;

    if (!ownObject (isolate, options, name, colours))
        return;

    PropertyMixin::readOwnProperties (isolate, colours, {"normal", "active", "header"},
                                      [&] (const std::string& key, v8::Local<v8::Value> value)
                                      {
                                          // The list above admits three names, so what is neither
                                          // normal nor active is header.
                                          auto& member = key == "normal" ? normal : key == "active" ? active : header;
                                          PropertyMixin::scriptValueText (isolate, value, member);
                                      });
}

void readOwnInteger (v8::Isolate* isolate, v8::Local<v8::Object> object, const char* name, int& member)
{
    PropertyMixin::readOwnProperties (isolate, object, {name},
                                      [&] (const std::string&, v8::Local<v8::Value> value)
                                      {
                                          int32_t number = 0;

                                          // ToInt32 is laxer than readInteger: 12.9 gives 12 and
                                          // "tall" gives 0, where the YAML reader would keep the
                                          // old value for both.
                                          if (value->Int32Value (isolate->GetCurrentContext()).To (&number))
                                              member = number;
                                      });
}
} // namespace

//==============================================================================
void tagStyleFromYaml (const YAML::Node& node, TagStyle& style)
{
    if (!node.IsDefined() || !node.IsMap())
        return;

    // With a "tag" entry its flat twins are not looked at, whatever the entry holds.
    if (const auto tag = node["tag"]; tag.IsDefined())
    {
        if (tag.IsMap())
            readStyleMap (tag, style);

        return;
    }

    // Each name is one literal key with dots in it, not a path: a map under "tag.cancel" is not
    // entered.
    readInteger (node, "tag.height", style.height);
    readInteger (node, "tag.border_size", style.borderSize);
    readInteger (node, "tag.corner_radius", style.cornerRadius);
    readText (node, "tag.text_color.normal", style.textNormal);
    readText (node, "tag.text_color.active", style.textActive);
    readText (node, "tag.text_color.header", style.textHeader);
    readText (node, "tag.background_color.normal", style.backgroundNormal);
    readText (node, "tag.background_color.active", style.backgroundActive);
    readText (node, "tag.background_color.header", style.backgroundHeader);
    readInteger (node, "tag.cancel.x", style.cancelX);
    readInteger (node, "tag.cancel.width", style.cancelWidth);
}

void tagStyleFromJs (v8::Isolate* isolate, v8::Local<v8::Object> options, TagStyle& style)
{
    readOwnInteger (isolate, options, "height", style.height);
    readOwnInteger (isolate, options, "borderSize", style.borderSize);
    readOwnInteger (isolate, options, "cornerRadius", style.cornerRadius);
    readOwnColours (isolate, options, "textColor", style.textNormal, style.textActive, style.textHeader);
    readOwnColours (isolate, options, "backgroundColor", style.backgroundNormal, style.backgroundActive,
                    style.backgroundHeader);

    if (v8::Local<v8::Object> cancel; ownObject (isolate, options, "cancel", cancel))
    {
        readOwnInteger (isolate, cancel, "x", style.cancelX);
        readOwnInteger (isolate, cancel, "width", style.cancelWidth);
    }
}

//==============================================================================
namespace TagStyleScript
{
// The pointer leads into the style passed in and lasts no longer than it: the getter uses it on a
// local copy, the setter inside store, while the lock is held.
std::string* colourMember (TagStyle& style, bool text, const std::string& name)
{
    if (name == "normal")
        return text ? &style.textNormal : &style.backgroundNormal;

    if (name == "active")
        return text ? &style.textActive : &style.backgroundActive;

    if (name == "header")
        return text ? &style.textHeader : &style.backgroundHeader;

    return nullptr;
}

// A pointer to member can be applied to the getter's copy as well as to the stored style under the
// lock. The null for "textColor", "backgroundColor" and "cancel" sends getStyleProperty on to the
// sub-objects.
int TagStyle::*sizeMember (const std::string& name)
{
    // A new size accessor in initTemplate needs its row here too; without one, reading it gives
    // undefined and writing it stores nothing.
    static const std::pair<const char*, int TagStyle::*> sizes[] = {{"height", &TagStyle::height},
                                                                      {"borderSize", &TagStyle::borderSize},
                                                                      {"cornerRadius", &TagStyle::cornerRadius},
                                                                      {"x", &TagStyle::cancelX},
                                                                      {"width", &TagStyle::cancelWidth}};

    for (const auto& [sizeName, member] : sizes)
        if (name == sizeName)
            return member;

    return nullptr;
}
} // namespace TagStyleScript
