/*
 * Holds a combo box's settings and carries them between YAML or script descriptions, bound
 * properties, script accessors and the control. One table of fields drives nearly all of it: each
 * entry ties a script name and a YAML name to a place in the settings, and readers, accessors and
 * refreshes walk that table by nested object. Scripts reach the nested objects through templates
 * that must be filled in before a model is built. Changes follow one pattern: copy the settings,
 * convert or read sources on the copy, store the result, then tell the control which part to
 * redraw. A user's choice runs the other way, into the settings, the bound property and the script
 * callback.
 */
#include <controls/js_combo_box_model.h>

#include <controls/js_combo_box_control.h>

#include <ui/property_mixin.h>
#include <ui/ui_context.h>

#include <cmath>
#include <variant>

namespace
{
using S = ComboBoxSettings;

/** The nested script objects, in the order the model makes them. */
enum Nested
{
    // The values index both nestedTemplates and a model's nestedObjects, so they must run from 0
    // without gaps. The order matters too: isPopupObject counts everything from popupObject on as
    // pop-up look, so an object that belongs to the closed box has to stand before it.
    paddingObject,
    imagesObject,
    popupObject,
    popupPaddingObject,
    popupCheckmarkPaddingObject,
    subPopupObject,
    subPopupPaddingObject,
    subPopupCheckmarkPaddingObject,
    numNested
};

/** Fields that live directly on the "ComboBox" object rather than in a nested one. */
constexpr int boxFields = -1;

// The tables are static, so the models share them; initOwnTemplate fills them per isolate and
// forgetOwnTemplates empties them. The index is not checked: kind has to be a Nested value below
// numNested, and boxFields (-1) must not be passed.
ObjectTemplateTable& nestedTemplates (int kind)
{
    static ObjectTemplateTable tables[numNested];
    return tables[kind];
}

using FieldRef = std::variant<std::string& (*) (S&), int& (*) (S&), double& (*) (S&), bool& (*) (S&)>;

/** One value of the settings: the object that shows it to scripts, its script name, its name
    in the YAML map (and, with the map's prefix, in the property table) and where it is held. */
struct Field
{
    // Either boxFields or a Nested value. Together with the script name it identifies the field,
    // since names such as "left" or "font" occur in several objects.
    int object;
    const char* script;
    const char* yaml;
    // A plain function pointer that yields a reference into whichever settings it is given. The
    // alternative the variant holds also fixes the field's type, and with it the conversion used
    // by the readers.
    FieldRef ref;
};

// The unary plus turns the captureless lambda into a function pointer; its return type then
// selects the variant's alternative. Without it the lambda would need a user-defined conversion to
// several possible pointer types.
#define SV_TEXT(expr) FieldRef (+[] (S& s) -> std::string& { return s.expr; })
#define SV_INT(expr) FieldRef (+[] (S& s) -> int& { return s.expr; })
#define SV_DOUBLE(expr) FieldRef (+[] (S& s) -> double& { return s.expr; })
#define SV_FLAG(expr) FieldRef (+[] (S& s) -> bool& { return s.expr; })
// Expands to four table entries. "other" is no entry, because it is not stored: the side readers
// resolve it into the four sides.
#define SV_SIDES(object, expr)                                                                                 \
    Field{object, "left", "left", SV_INT (expr.left)}, Field{object, "top", "top", SV_INT (expr.top)},         \
        Field{object, "right", "right", SV_INT (expr.right)}, Field{object, "bottom", "bottom", SV_INT (expr.bottom)}
// The fields both pop-up styles share. The separator's colour, height and padding are left out
// here and listed for popupObject alone, so a script finds no separator accessors on subPopup.
#define SV_STYLE(object, style)                                                                                \
    Field{object, "backgroundColor", "background_color", SV_TEXT (style.backgroundColor)},                     \
        Field{object, "itemTextColor", "item_text_color", SV_TEXT (style.itemTextColor)},                      \
        Field{object, "itemSelectedTextColor", "item_selected_text_color", SV_TEXT (style.itemSelectedTextColor)}, \
        Field{object, "itemSelectedBackgroundColor", "item_selected_background_color",                         \
              SV_TEXT (style.itemSelectedBackgroundColor)},                                                    \
        Field{object, "itemHighlightedTextColor", "item_highlighted_text_color",                               \
              SV_TEXT (style.itemHighlightedTextColor)},                                                       \
        Field{object, "itemHighlightedBackgroundColor", "item_highlighted_background_color",                   \
              SV_TEXT (style.itemHighlightedBackgroundColor)},                                                 \
        Field{object, "cornerRadius", "corner_radius", SV_INT (style.cornerRadius)},                           \
        Field{object, "checkmarkFloat", "checkmark_float", SV_TEXT (style.checkmarkFloat)},                    \
        Field{object, "font", "font", SV_TEXT (style.font)},                                                   \
        Field{object, "fontSize", "font_size", SV_DOUBLE (style.fontSize)},                                    \
        Field{object, "fontKerning", "font_kerning", SV_DOUBLE (style.fontKerning)},                           \
        Field{object, "textAlign", "text_align", SV_TEXT (style.textAlign)}

// Built once, on first use, and constant afterwards, which is why scriptField and
// fieldForBoundName may hand out pointers to its entries. A field added here gets its YAML
// reading, script reading and accessors from the loops below; to be bound it must also be named in
// bindingGroups.
const std::vector<Field>& fields()
{
    static const std::vector<Field> table = {
        {boxFields, "stretchText", "stretch_text", SV_FLAG (stretchText)},
        {boxFields, "scrollWheelEnabled", "scroll_wheel_enabled", SV_FLAG (scrollWheelEnabled)},
        {boxFields, "styleSubmenu", "style_submenu", SV_FLAG (styleSubmenu)},
        {boxFields, "backgroundColorClicked", "background_color_clicked", SV_TEXT (backgroundColorClicked)},
        {boxFields, "backgroundColorHover", "background_color_hover", SV_TEXT (backgroundColorHover)},
        {boxFields, "itemReselectedAction", "item_reselected_action", SV_TEXT (itemReselectedAction)},
        SV_SIDES (paddingObject, padding),
        {imagesObject, "arrowIcon", "arrow_icon", SV_TEXT (images.arrowIcon)},
        {imagesObject, "arrowIconPressed", "arrow_icon_pressed", SV_TEXT (images.arrowIconPressed)},
        {imagesObject, "popupSubmenuSelectionImage", "popup_submenu_selection_image",
         SV_TEXT (images.popupSubmenuSelection)},
        {imagesObject, "popupSubmenuSelectionHighlightedImage", "popup_submenu_selection_highlighted_image",
         SV_TEXT (images.popupSubmenuSelectionHighlighted)},
        {imagesObject, "popupCheckmarkImage", "popup_checkmark_image", SV_TEXT (images.popupCheckmark)},
        {imagesObject, "popupCheckmarkHighlightedImage", "popup_checkmark_highlighted_image",
         SV_TEXT (images.popupCheckmarkHighlighted)},
        {imagesObject, "subPopupSubmenuSelectionImage", "sub_popup_submenu_selection_image",
         SV_TEXT (images.subPopupSubmenuSelection)},
        {imagesObject, "subPopupSubmenuSelectionHighlightedImage", "sub_popup_submenu_selection_highlighted_image",
         SV_TEXT (images.subPopupSubmenuSelectionHighlighted)},
        {imagesObject, "subPopupCheckmarkImage", "sub_popup_checkmark_image", SV_TEXT (images.subPopupCheckmark)},
        {imagesObject, "subPopupCheckmarkHighlightedImage", "sub_popup_checkmark_highlighted_image",
         SV_TEXT (images.subPopupCheckmarkHighlighted)},
        SV_STYLE (popupObject, popup),
        {popupObject, "separatorColor", "separator_color", SV_TEXT (popup.separatorColor)},
        {popupObject, "separatorHeight", "separator_height", SV_INT (popup.separatorHeight)},
        {popupObject, "separatorPadding", "separator_padding", SV_INT (popup.separatorPadding)},
        SV_SIDES (popupPaddingObject, popup.padding),
        SV_SIDES (popupCheckmarkPaddingObject, popup.checkmarkPadding),
        SV_STYLE (subPopupObject, subPopup),
        SV_SIDES (subPopupPaddingObject, subPopup.padding),
        SV_SIDES (subPopupCheckmarkPaddingObject, subPopup.checkmarkPadding),
    };
    return table;
}

#undef SV_TEXT
#undef SV_INT
#undef SV_DOUBLE
#undef SV_FLAG
#undef SV_SIDES
#undef SV_STYLE

/** The nested objects that change the pop-ups' look rather than the box's. */
bool isPopupObject (int object)
{
    return object >= popupObject;
}

// Any kind other than the four pop-up ones, paddingObject included, gives the box's own padding,
// so callers must pass a sides object and not, say, popupObject.
ComboBoxSides& sidesOf (S& s, int object)
{
    switch (object)
    {
        case popupPaddingObject: return s.popup.padding;
        case popupCheckmarkPaddingObject: return s.popup.checkmarkPadding;
        case subPopupPaddingObject: return s.subPopup.padding;
        case subPopupCheckmarkPaddingObject: return s.subPopup.checkmarkPadding;
        default: return s.padding;
    }
}

//==============================================================================
// YAML: a key of the wrong kind, or a value that does not convert as a whole, keeps the field.

void readYamlField (const YAML::Node& entry, const FieldRef& ref, S& s)
{
    if (!entry.IsDefined() || !entry.IsScalar())
        return;

    // The visitor is instantiated once per field type; the reference's own type decides which
    // conversion below is compiled in.
    std::visit (
        [&] (auto at)
        {
            auto& target = at (s);
            using T = std::decay_t<decltype (target)>;

            // Text takes the scalar as written, so font: 12 is stored as "12" and not refused for
            // looking like a number.
            if constexpr (std::is_same_v<T, std::string>)
                target = entry.Scalar();
            else if constexpr (std::is_same_v<T, bool>)
                readYamlFlag (entry, target);
            else
            {
                // Decoded into a local first, so that a failed conversion cannot leave a
                // half-written or zeroed field behind.
                T decoded{};

                if (YAML::convert<T>::decode (entry, decoded))
                    target = decoded;
            }
        },
        ref);
}

// Gives the fallback for an absent key, for a map or sequence, and for a scalar that is not wholly
// an integer, such as "12px". It does not throw, so a bad number does not end the reading.
int yamlInt (const YAML::Node& entry, int fallback)
{
    int decoded = 0;
    return entry.IsDefined() && entry.IsScalar() && YAML::convert<int>::decode (entry, decoded) ? decoded : fallback;
}

/** Four sides: a map's "other" (0 without one) on all four, then its single sides; a scalar's
    integer (or 0) on all four. An absent key therefore sets all four to 0. */
void readYamlSides (const YAML::Node& entry, ComboBoxSides& sides)
{
    if (entry.IsDefined() && entry.IsMap())
    {
        const auto other = yamlInt (entry["other"], 0);
        // All four are set first because the single sides use the current value as their fallback.
        // With {other: 4, left: 10} the result is left 10 and the rest 4; with {left: 10} alone
        // the rest are 0, not their earlier values.
        sides = {other, other, other, other};
        sides.left = yamlInt (entry["left"], sides.left);
        sides.top = yamlInt (entry["top"], sides.top);
        sides.right = yamlInt (entry["right"], sides.right);
        sides.bottom = yamlInt (entry["bottom"], sides.bottom);
        return;
    }

    const auto all = yamlInt (entry, 0);
    sides = {all, all, all, all};
}

/** The fields of one nested object read from its YAML map. */
void readYamlObject (const YAML::Node& map, int object, S& s)
{
    // The lookup in map throws when the node is a scalar, as in popup: 5. That exception is meant
    // to pass through here and is turned into a script error by readFromYaml.
    for (const auto& field : fields())
        if (field.object == object)
            readYamlField (map[field.yaml], field.ref, s);
}

//==============================================================================
// Script descriptions: own properties only; a conversion that throws passes the key over.

bool ownValue (v8::Isolate* isolate, v8::Local<v8::Object> object, const char* name, v8::Local<v8::Value>& value)
{
    return PropertyMixin::readOwnProperty (isolate, object, name, value);
}

// Converting can run script (an object's valueOf, for example) and can throw. Callers therefore
// pass a local copy of the settings, not the shared ones. A number that fails to convert leaves
// the field as it was; one that converts follows the script rules, so 3.9 becomes 3 and "abc"
// becomes 0 in an integer field.
void storeJsValue (v8::Isolate* isolate, v8::Local<v8::Value> value, const FieldRef& ref, S& s)
{
    auto context = isolate->GetCurrentContext();
    std::visit (
        [&] (auto at)
        {
            auto& target = at (s);
            using T = std::decay_t<decltype (target)>;

            if constexpr (std::is_same_v<T, std::string>)
                PropertyMixin::scriptValueText (isolate, value, target);
            else if constexpr (std::is_same_v<T, bool>)
                target = value->BooleanValue (isolate);
            else if constexpr (std::is_same_v<T, int>)
                target = value->Int32Value (context).FromMaybe (target);
            else
                target = value->NumberValue (context).FromMaybe (target);
        },
        ref);
}

// Builds a new script value from the held one. The settings are taken by non-const reference
// because the field pointers return mutable references; nothing is written to them here.
v8::Local<v8::Value> jsValueOf (v8::Isolate* isolate, const FieldRef& ref, S& s)
{
    return std::visit (
        [&] (auto at) -> v8::Local<v8::Value>
        {
            const auto& held = at (s);
            using T = std::decay_t<decltype (held)>;

            if constexpr (std::is_same_v<T, std::string>)
                return PropertyMixin::scriptString (isolate, held);
            else if constexpr (std::is_same_v<T, bool>)
                return v8::Boolean::New (isolate, held);
            else if constexpr (std::is_same_v<T, int>)
                return v8::Integer::New (isolate, held);
            else
                return v8::Number::New (isolate, held);
        },
        ref);
}

/** The field a script accessor of the object stands for, or null. */
const Field* scriptField (int object, const std::string& name)
{
    // The object has to match as well as the name: "left" alone stands in five of the objects. The
    // pointer goes into the static table and stays valid.
    for (const auto& field : fields())
        if (field.object == object && name == field.script)
            return &field;

    return nullptr;
}

/** The description's member as an object; false for null, undefined and what does not convert. */
bool memberObject (v8::Isolate* isolate, v8::Local<v8::Object> owner, const char* name, v8::Local<v8::Object>& object)
{
    v8::Local<v8::Value> value;

    // Null and undefined are sorted out first, because ToObject throws on them. Other primitives
    // are wrapped, so popup: 5 counts as a present style without properties, which resets its
    // paddings to 0 in readJsSides.
    if (!ownValue (isolate, owner, name, value) || value->IsNullOrUndefined())
        return false;

    const v8::TryCatch failure (isolate);
    return value->ToObject (isolate->GetCurrentContext()).ToLocal (&object);
}

// With boxFields as the kind, the object is the description itself; otherwise it is the nested
// member that memberObject found. Fields the object does not own keep what s held before.
void readJsObject (v8::Isolate* isolate, v8::Local<v8::Object> object, int kind, S& s)
{
    for (const auto& field : fields())
    {
        if (field.object != kind)
            continue;

        // The play edition's pop-ups keep their checkmark on the right whatever a script says.
        if (UiModelBase::isPlayEdition() && std::string (field.script) == "checkmarkFloat")
            continue;

        // One handler per field, inside the loop, so that a conversion that throws loses that
        // field alone and the next ones are still read.
        const v8::TryCatch failure (isolate);
        v8::Local<v8::Value> value;

        if (ownValue (isolate, object, field.script, value))
            storeJsValue (isolate, value, field.ref, s);
    }
}

/** Four sides from a script description: a number on all four; an object's "other" on all
    four, then its single sides; absent: 0 on all four. */
void readJsSides (v8::Isolate* isolate, v8::Local<v8::Object> owner, const char* name, ComboBoxSides& sides)
{
    auto context = isolate->GetCurrentContext();
    const v8::TryCatch failure (isolate);
    v8::Local<v8::Value> value;
    int all = 0;

    // A plain object converts to NaN and thus to 0, so this line settles the number form and gives
    // the object form its starting value. An absent member leaves 0 too, which means padding a
    // description leaves out is reset, not kept.
    if (ownValue (isolate, owner, name, value))
        all = value->Int32Value (context).FromMaybe (0);

    sides = {all, all, all, all};

    v8::Local<v8::Object> object;

    // The handle is still empty when the member was not found, so that test must come before any
    // use of the value. A number gets past this point as a wrapper object, but owns none of the
    // names below and keeps its four equal sides.
    if (value.IsEmpty() || value->IsNullOrUndefined() || !value->ToObject (context).ToLocal (&object))
        return;

    v8::Local<v8::Value> member;

    // Has to precede the single sides, which override it. {other: 4, left: 10} first gives 4 on
    // all four, then left becomes 10.
    if (ownValue (isolate, object, "other", member) && member->Int32Value (context).To (&all))
        sides = {all, all, all, all};

    // The pointers go straight into the caller's sides, so each conversion that throws falls back
    // to the value "other" has just set.
    const std::pair<const char*, int*> single[] = {
        {"left", &sides.left}, {"top", &sides.top}, {"right", &sides.right}, {"bottom", &sides.bottom}};

    for (const auto& [key, target] : single)
        if (ownValue (isolate, object, key, member))
            *target = member->Int32Value (context).FromMaybe (*target);
}

//==============================================================================
/** A binding group: the names it registers and what it re-reads. */
struct BindingGroup
{
    std::string prefix; // the property-table prefix of the group's fields ("" for the box's own)
    int object;          // the nested object whose fields (or sides) the group covers
    bool sides;          // a four-sided group: read as the padding reader reads it
    // One bound name is enough to open the group: readBindings then registers the whole list, and
    // refreshFields reads the whole list again.
    std::vector<std::string> names;
};

// "popup" and "font" give "popup.font"; an empty prefix gives the bare name, without a leading
// dot, as the box's own fields need it.
std::string joined (const std::string& prefix, const std::string& name)
{
    return prefix.empty() ? name : prefix + "." + name;
}

// The callbacks made in readBindings keep a group's position in this list, so the list has to stay
// the same while models exist; as a static constant it does.
const std::vector<BindingGroup>& bindingGroups()
{
    static const std::vector<BindingGroup> groups = []
    {
        const auto sidesGroup = [] (const std::string& prefix, int object)
        {
            // The prefix itself is among the names, because the four sides may also be bound as a
            // single number, under "padding" rather than "padding.other".
            return BindingGroup{prefix, object, true,
                                {prefix, prefix + ".other", prefix + ".left", prefix + ".top", prefix + ".right",
                                 prefix + ".bottom"}};
        };

        const auto styleNames = [] (const std::string& prefix, bool separators)
        {
            std::vector<std::string> names;

            for (const auto* name : {"text_align", "font", "font_size", "font_kerning", "background_color",
                                     "item_text_color", "item_selected_text_color", "item_selected_background_color",
                                     "item_highlighted_text_color", "item_highlighted_background_color"})
                names.push_back (prefix + "." + name);

            if (separators)
                for (const auto* name : {"separator_color", "separator_height", "separator_padding"})
                    names.push_back (prefix + "." + name);

            names.push_back (prefix + ".checkmark_float");
            names.push_back (prefix + ".corner_radius");

            // The pop-up images are grouped with the style that draws them, though their names
            // start with "images." and their fields belong to imagesObject. A change of a bound
            // pop-up image is thus announced as a change of the pop-up's look, while the "images"
            // group covers the two arrows.
            const auto images = prefix == "popup" ? "popup" : "sub_popup";

            for (const auto* image : {"_submenu_selection_image", "_submenu_selection_highlighted_image",
                                      "_checkmark_image", "_checkmark_highlighted_image"})
                names.push_back (std::string ("images.") + images + image);

            return names;
        };

        return std::vector<BindingGroup>{
            {"", boxFields, false,
             {"stretch_text", "scroll_wheel_enabled", "background_color_clicked", "background_color_hover",
              "item_reselected_action", "style_submenu"}},
            sidesGroup ("padding", paddingObject),
            {"images", imagesObject, false, {"images.arrow_icon", "images.arrow_icon_pressed"}},
            {"popup", popupObject, false, styleNames ("popup", true)},
            sidesGroup ("popup.padding", popupPaddingObject),
            sidesGroup ("popup.checkmark_padding", popupCheckmarkPaddingObject),
            {"subPopup", subPopupObject, false, styleNames ("subPopup", false)},
            sidesGroup ("subPopup.padding", subPopupPaddingObject),
            sidesGroup ("subPopup.checkmark_padding", subPopupCheckmarkPaddingObject),
        };
    }();
    return groups;
}

/** The field a group's property-table name stands for, if any. */
const Field* fieldForBoundName (const BindingGroup& group, const std::string& name)
{
    // Image fields are matched by their full "images." name whatever the group, since a pop-up
    // group lists images that are not fields of its own object. "images.popup_checkmark_image" is
    // found this way in the "popup" group, while "popup.font_size" is matched through the group's
    // prefix.
    for (const auto& field : fields())
    {
        const auto isImage = field.object == imagesObject;

        if (isImage && joined ("images", field.yaml) == name)
            return &field;

        if (!isImage && field.object == group.object && joined (group.prefix, field.yaml) == name)
            return &field;
    }

    return nullptr;
}
} // namespace

//==============================================================================
JSComboBoxModel::JSComboBoxModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
    : UiModelBase (description, isolateToUse)
{
    width = 20;
    height = 20;

    // The font values are taken as a copy, changed in two places and put back as a whole, so the
    // other font defaults stay as they were.
    auto font = getFontValues();
    font.textColor = "black";
    font.textAlign = "left";
    setFontValues (std::move (font));

    wantsKeyboardFocus = true;
    clickGrabsKeyboardFocus = true;

    for (int kind = 0; kind < numNested; ++kind)
    {
        // The slot is added before the object is made, so a failed creation leaves an empty handle
        // and the positions still agree with Nested. The getters test for that empty handle. The
        // templates used here are those initOwnTemplate stored, so it has to run first.
        nestedObjects.emplace_back();
        const auto object = newJsInstance (isolateToUse, nestedTemplates (kind), *this);

        if (!object.IsEmpty())
            nestedObjects.back().Reset (isolateToUse, object);
    }
}

juce::Component* JSComboBoxModel::createControl()
{
    return ControlPattern::createControlFor<JSComboBoxControl> (*this);
}

//==============================================================================
void JSComboBoxModel::initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    const auto name = [isolate] (const char* text) { return v8::Local<v8::Name> (PropertyMixin::scriptString (isolate, text)); };
    auto instance = type->InstanceTemplate();

    // The spelling "levelSeperator" is the name scripts use; getProperty, setProperty and
    // readFromJs compare against the same text, so all of them have to change together.
    for (const auto* key : {"value", "items", "levelSeperator"})
        instance->SetAccessor (name (key), &getProperty, &setProperty);

    for (const auto& field : fields())
        if (field.object == boxFields)
            instance->SetAccessor (name (field.script), &getProperty, &setProperty);

    // Read-only and without a setter: a script changes popup.font on the object it gets, but
    // cannot put another object in the place of popup.
    for (const auto* key : {"padding", "images", "popup", "subPopup"})
        instance->SetAccessor (name (key), &getProperty, nullptr, {}, v8::DEFAULT, v8::ReadOnly);

    for (int kind = 0; kind < numNested; ++kind)
    {
        auto nested = v8::ObjectTemplate::New (isolate);
        nested->SetInternalFieldCount (1);
        // The kind travels as the accessor's data. That lets one getter and one setter serve all
        // eight nested objects and still tell popup.font from subPopup.font.
        const auto data = v8::Integer::New (isolate, kind);

        for (const auto& field : fields())
            if (field.object == kind)
                nested->SetAccessor (name (field.script), &getNestedProperty, &setNestedProperty, data);

        // Both pop-up styles carry two sides objects of their own. These are not in the field
        // table, so getNestedProperty answers for them by name.
        if (kind == popupObject || kind == subPopupObject)
            for (const auto* key : {"padding", "checkmarkPadding"})
                nested->SetAccessor (name (key), &getNestedProperty, nullptr, data, v8::DEFAULT, v8::ReadOnly);

        nestedTemplates (kind).set (isolate, nested);
    }
}

// The counterpart of initOwnTemplate. It drops the given isolate's entries; models cannot make
// their nested objects from these tables again until the templates are set anew.
void JSComboBoxModel::forgetOwnTemplates (v8::Isolate* isolate)
{
    for (int kind = 0; kind < numNested; ++kind)
        nestedTemplates (kind).erase (isolate);
}

//==============================================================================
void JSComboBoxModel::readOwnYaml (const YAML::Node& node)
{
    // Each step stores at once, so that what was read before a fault of the YAML library stays.
    const auto store = [this] (auto&& change) { update (change); };

    // An absent or unreadable value keeps the current index.
    store ([&] (S& s) { s.value = yamlInt (node["value"], s.value); });

    if (const auto items = node["items"]; items.IsDefined() && items.IsSequence())
    {
        std::vector<std::string> texts;

        // The texts are gathered in a local list, so a map among them, which makes as throw,
        // leaves the stored items untouched. The value read before it stays stored. An empty
        // sequence is valid and clears the items.
        for (const auto& item : items)
            texts.push_back (item.as<std::string>());

        store ([&] (S& s) { s.items = std::move (texts); });
    }

    store (
        [&] (S& s)
        {
            if (const auto separator = node["level_separator"]; separator.IsDefined() && separator.IsScalar())
                s.levelSeparator = separator.Scalar();

            // Worked out whether or not the key was present, so text and character agree after a
            // YAML reading. Just the first char counts: "::" separates at ':', and an empty text
            // gives '\0', which stands for no separator.
            s.levelSeparatorChar = s.levelSeparator.empty() ? '\0' : s.levelSeparator.front();

            for (const auto& field : fields())
                if (field.object == boxFields)
                    readYamlField (node[field.yaml], field.ref, s);

            // Runs without a test for the key: unlike the fields above, a padding that is missing
            // from the YAML becomes 0 on all four sides.
            readYamlSides (node["padding"], s.padding);
        });

    if (const auto images = node["images"]; images.IsDefined() && !images.IsNull())
        store (
            [&] (S& s)
            {
                // Must come before the fallbacks, which copy the pop-up's images that this call
                // has just read. With popup_checkmark_image given and sub_popup_checkmark_image
                // not, both styles end up with the same checkmark. When "images" itself is absent
                // or null, none of this runs and the images stay as they are.
                readYamlObject (images, imagesObject, s);

                // A sub-menu image the description does not give is the pop-up's of the same role.
                const auto fallback = [&] (const char* key, std::string& target, const std::string& popupImage)
                {
                    // The test asks whether the key was given, not whether the text is empty: an
                    // explicit empty scalar is kept and does not take over the pop-up's image.
                    if (!images[key].IsDefined() || !images[key].IsScalar())
                        target = popupImage;
                };

                auto& i = s.images;
                fallback ("sub_popup_submenu_selection_image", i.subPopupSubmenuSelection, i.popupSubmenuSelection);
                fallback ("sub_popup_submenu_selection_highlighted_image", i.subPopupSubmenuSelectionHighlighted,
                          i.popupSubmenuSelectionHighlighted);
                fallback ("sub_popup_checkmark_image", i.subPopupCheckmark, i.popupCheckmark);
                fallback ("sub_popup_checkmark_highlighted_image", i.subPopupCheckmarkHighlighted,
                          i.popupCheckmarkHighlighted);
            });

    const auto readStyle = [&] (const char* key, int object, int paddingKind, int checkmarkKind)
    {
        const auto map = node[key];

        // An absent or empty entry leaves the whole style alone, paddings included. A map that is
        // present but lacks a padding sets that padding to 0.
        if (!map.IsDefined() || map.IsNull())
            return;

        store (
            [&] (S& s)
            {
                readYamlObject (map, object, s);
                readYamlSides (map["padding"], sidesOf (s, paddingKind));
                readYamlSides (map["checkmark_padding"], sidesOf (s, checkmarkKind));
            });
    };

    readStyle ("popup", popupObject, popupPaddingObject, popupCheckmarkPaddingObject);
    // The YAML key is "sub_popup", where scripts say "subPopup".
    readStyle ("sub_popup", subPopupObject, subPopupPaddingObject, subPopupCheckmarkPaddingObject);
}

bool JSComboBoxModel::readFromYaml (const YAML::Node& node)
{
    // Anything but a map is turned down without a script error; the errors raised below are for
    // faults inside a map.
    if (!node.IsMap())
        return false;

    // The YAML library throws on a scalar where a map belongs ("operator[] call on a scalar")
    // and on a map among the items; the reading stops there with a script error that names the
    // node, and nothing of the library's error leaves into the script engine.
    try
    {
        readOwnYaml (node);

        // Thrown on purpose, to send a midi_learn that is a scalar or a sequence through the same
        // handler and message as the library's own errors. Absent and null are accepted.
        if (const auto learn = node["midi_learn"]; learn.IsDefined() && !learn.IsNull() && !learn.IsMap())
            throw YAML::BadSubscript (learn.Mark(), "enabled");
    }
    catch (const YAML::Exception& error)
    {
        // The settings stored by the steps before the fault remain; the base readers and the
        // bindings are not reached.
        raiseScriptError (std::string ("Failed to read combobox from YAML Node: ") + error.what() + "\n" +
                          YAML::Dump (node));
        return false;
    }

    const auto boundKeys = flattenYamlProperties (*this, node);

    // The first reader to fail ends the chain. readBindings stands last, so no binding of the
    // combo box's own is made for a description that one of the others refused.
    return readBaseFromYaml (node, boundKeys) && HasBounds::readFromYaml (node, boundKeys) &&
           HasBackground::readFromYaml (node, boundKeys) && HasFont::readFromYaml (node, boundKeys) &&
           CanMIDILearn::readFromYaml (node, boundKeys) && Clickable::readFromYaml (node, boundKeys) &&
           readBindings (boundKeys);
}

void JSComboBoxModel::readFromJs (v8::Local<v8::Object> description)
{
    auto* scriptIsolate = getIsolate();
    auto context = scriptIsolate->GetCurrentContext();
    // Everything is read into this copy and stored in one go further down, because the conversions
    // may run script and that must not happen while the settings are locked.
    auto read = getSettings();

    {
        const v8::TryCatch failure (scriptIsolate);
        v8::Local<v8::Value> value;

        if (ownValue (scriptIsolate, description, "value", value))
            read.value = value->Int32Value (context).FromMaybe (read.value);

        // Something other than an array is passed over and the items stay.
        if (ownValue (scriptIsolate, description, "items", value) && value->IsArray())
            ControlPattern::readJsStringArray (scriptIsolate, value, read.items);

        // The script's spelling; it sets the character alone, the text stays.
        std::string separator;

        if (ownValue (scriptIsolate, description, "levelSeperator", value) &&
            PropertyMixin::scriptValueText (scriptIsolate, value, separator))
            read.levelSeparatorChar = separator.empty() ? '\0' : separator.front();
    }

    readJsObject (scriptIsolate, description, boxFields, read);
    readJsSides (scriptIsolate, description, "padding", read.padding);

    v8::Local<v8::Object> nested;

    // There is no fallback between the styles here as there is for YAML: sub-pop-up images a
    // script does not give keep their current values.
    if (memberObject (scriptIsolate, description, "images", nested))
        readJsObject (scriptIsolate, nested, imagesObject, read);

    const auto readStyle = [&] (const char* key, int object, int paddingKind, int checkmarkKind)
    {
        v8::Local<v8::Object> style;

        // A style that is absent, null or not convertible changes nothing. One that is present is
        // read like the YAML form, with paddings it leaves out set to 0.
        if (!memberObject (scriptIsolate, description, key, style))
            return;

        readJsObject (scriptIsolate, style, object, read);
        readJsSides (scriptIsolate, style, "padding", sidesOf (read, paddingKind));
        readJsSides (scriptIsolate, style, "checkmarkPadding", sidesOf (read, checkmarkKind));
    };

    readStyle ("popup", popupObject, popupPaddingObject, popupCheckmarkPaddingObject);
    readStyle ("subPopup", subPopupObject, subPopupPaddingObject, subPopupCheckmarkPaddingObject);

    // Stored before the base readers and the bindings, since a binding's refresh starts from the
    // stored settings.
    update ([&read] (S& s) { s = std::move (read); });

    const auto boundKeys = flattenJsProperties (*this, description);
    // Unlike in readFromYaml, the readers run one after another without a test between them.
    CanMIDILearn::readFromJs (description, boundKeys);
    Clickable::readFromJs (description, boundKeys);
    HasBackground::readFromJs (description, boundKeys);
    HasFont::readFromJs (description, boundKeys);
    HasBounds::readFromJs (description, boundKeys);
    readBaseFromJs (description, boundKeys);
    readBindings (boundKeys);
}

//==============================================================================
bool JSComboBoxModel::readBindings (const BoundKeys& boundKeys)
{
    // A flattened key ending in "&" marks a bound entry: "popup.font&" opens the group that lists
    // "popup.font". The names are registered without the mark.
    const auto opened = [&boundKeys] (const std::vector<std::string>& names)
    {
        for (const auto& name : names)
            if (boundKeys.count (name + "&") > 0)
                return true;

        return false;
    };

    // The three are bound together, because the control needs all of them to build its menu.
    // Binding the items alone still makes "value" the property that a choice is written to and
    // that MIDI learn works on.
    if (opened ({"value", "items", "level_separator"}))
    {
        auto* property = &getProperties()["value"];
        valueProperty = property;
        setLearnProperty (property);
        bindProperties ({"value", "items", "level_separator"},
                        [] (UiModelBase& model) { static_cast<JSComboBoxModel&> (model).refreshValueGroup(); });
    }

    const auto& groups = bindingGroups();

    // The position is captured by value, as the callback outlives the loop; refreshFields uses it
    // to look the group up again. The cast in the callback holds because this class registers it
    // on its own models.
    for (size_t i = 0; i < groups.size(); ++i)
        if (opened (groups[i].names))
            bindProperties (groups[i].names,
                            [i] (UiModelBase& model) { static_cast<JSComboBoxModel&> (model).refreshFields ((int)i); });

    return true;
}

void JSComboBoxModel::refreshValueGroup()
{
    // The bound sources are read outside the lock (a source may take locks of its own).
    auto read = getSettings();

    const auto bound = getDouble ("value", -1.0);
    // Converting a double outside the int range is undefined, so infinities, NaN and values too
    // large count as -1. The control selects identifier value + 1, and for -1 that is 0, JUCE's
    // mark for no selection.
    auto index = std::isfinite (bound) && std::abs (bound) < 2147483647.0 ? (int)std::trunc (bound) : -1;

    // Rounds to the nearest index: 2.6 gives 3 and 2.4 gives 2. The value -1 has to be left out,
    // because -1 + 0.5 truncates to 0 and would select the first item where none is chosen.
    if (index != -1)
        index = (int)std::trunc (bound + 0.5);

    // The value's own source may supply the texts; a list under "items" takes precedence over it,
    // and the held items are used when neither gives any.
    auto items = getStrings ("value", read.items);
    items = getStrings ("items", items);
    // The fallback is made from the character, not from the held text, because scripts change the
    // character alone. The text is brought in line with it below.
    const auto separator =
        getString ("level_separator", read.levelSeparatorChar == '\0' ? std::string() : std::string (1, read.levelSeparatorChar));

    bool changed = false;

    update (
        [&] (S& s)
        {
            s.items = std::move (items);
            s.levelSeparator = separator;
            s.levelSeparatorChar = separator.empty() ? '\0' : separator.front();
            // Compared inside the update, with the index held at that moment and not with the copy
            // read earlier.
            changed = s.value != index;
            s.value = index;
        });

    // Posted after the update has finished, and just for a different index, so a refresh that
    // merely brings new items does not report a value change to scripts.
    if (changed)
        postJsCallback ("value", index);

    // Sent even when the index is the same, since the items or the separator may have changed and
    // the menu has to be rebuilt.
    notify (Change::items);
}

void JSComboBoxModel::refreshFields (int groupIndex)
{
    const auto& group = bindingGroups()[(size_t)groupIndex];
    auto read = getSettings();

    if (group.sides)
    {
        auto& sides = sidesOf (read, group.object);
        // The same precedence as in the description readers: the prefix as a number, then
        // ".other", then the single side. With popup.padding at 3 and popup.padding.left at 8,
        // left is 8 and the others 3. With nothing given the sides become 0; the held ones are not
        // the fallback.
        const auto all = getInt (group.prefix + ".other", getInt (group.prefix, 0));
        sides.left = getInt (group.prefix + ".left", all);
        sides.top = getInt (group.prefix + ".top", all);
        sides.right = getInt (group.prefix + ".right", all);
        sides.bottom = getInt (group.prefix + ".bottom", all);
    }
    else
    {
        for (const auto& name : group.names)
        {
            const auto* field = fieldForBoundName (group, name);

            if (field == nullptr)
                continue;

            std::visit (
                [&] (auto at)
                {
                    auto& target = at (read);
                    using T = std::decay_t<decltype (target)>;

                    // The held value is passed as the default, so a name without a value of its
                    // own leaves its field unchanged.
                    if constexpr (std::is_same_v<T, std::string>)
                        target = getString (name, target);
                    else if constexpr (std::is_same_v<T, bool>)
                        target = getBool (name, target);
                    else if constexpr (std::is_same_v<T, int>)
                        target = getInt (name, target);
                    else
                        target = getDouble (name, target);
                },
                field->ref);
        }
    }

    // Only the group's own values are taken over: others may have changed meanwhile.
    update (
        [&] (S& s)
        {
            // Value, items and separator belong to refreshValueGroup and the setters. They are put
            // back from the current settings, so that a choice the user makes while the sources
            // are being read is not undone by the older copy. The items are moved out, as the
            // assignment overwrites them in any case.
            const auto keepValue = s.value;
            auto keepItems = std::move (s.items);
            const auto keepText = s.levelSeparator;
            const auto keepChar = s.levelSeparatorChar;
            s = read;
            s.value = keepValue;
            s.items = std::move (keepItems);
            s.levelSeparator = keepText;
            s.levelSeparatorChar = keepChar;
        });

    notify (isPopupObject (group.object) ? Change::popupLook : Change::look);
}

// False means the value could not be read as a list of texts, and the items are then untouched.
// The control is not told from here; setProperty does that on success.
bool JSComboBoxModel::setItemsFromJs (v8::Local<v8::Value> value)
{
    std::vector<std::string> items;

    if (!ControlPattern::readJsStringArray (getIsolate(), value, items))
        return false;

    update ([&items] (S& s) { s.items = std::move (items); });
    return true;
}

//==============================================================================
void JSComboBoxModel::setValueFromControl (int index)
{
    // Stored before the bound property is written: should that write lead back to
    // refreshValueGroup, it finds the index already in place and does not post the callback a
    // second time. There is no notify, because the control made the choice and shows it already.
    update ([index] (S& s) { s.value = index; });

    // Null as long as readBindings has not bound the value group; the choice then lives in the
    // settings and the callback alone.
    if (auto* property = valueProperty.load())
        property->setInt (index);

    postJsCallback ("value", index);
}

ComboBoxSettings JSComboBoxModel::getSettings() const
{
    // Hands out a full copy, so callers can convert and compare without holding the lock. The
    // mutex is not recursive: calling this on a thread that already holds settingsLock, as from
    // inside an update, would lock up.
    const std::lock_guard<std::mutex> guard (settingsLock);
    return settings;
}

void JSComboBoxModel::notify (Change change)
{
    // The call may be delivered later than this function returns. The change is therefore captured
    // by value, and the listener is looked up on delivery, when the control may already have
    // detached itself.
    ControlPattern::notifyControl (
        *this,
        [change] (UiModelBase& model)
        {
            auto* target = static_cast<JSComboBoxModel&> (model).getComboListener();

            if (target == nullptr)
                return;

            switch (change)
            {
                case Change::items: target->comboItemsChanged(); break;
                case Change::value: target->comboValueChanged(); break;
                case Change::look: target->comboLookChanged(); break;
                case Change::popupLook: target->comboPopupLookChanged(); break;
            }
        },
        ControlPattern::Delivery::postedInPlayEdition);
}

bool JSComboBoxModel::storeScriptValue (v8::Isolate* scriptIsolate, int object, const std::string& name,
                                        v8::Local<v8::Value> value)
{
    // False tells the callers that the object has no such field, and they skip the notification.
    // True means the name was known; after a failed number conversion the field simply keeps its
    // value.
    const auto* field = scriptField (object, name);

    if (field == nullptr)
        return false;

    // Converted before the lock is taken: a conversion may run script.
    auto read = getSettings();
    storeJsValue (scriptIsolate, value, field->ref, read);
    // Copies the one field across and nothing else, so changes made to other settings during the
    // conversion survive.
    update ([&] (S& s) { std::visit ([&] (auto at) { at (s) = at (read); }, field->ref); });
    return true;
}

//==============================================================================
void JSComboBoxModel::getProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    PropertyMixin::withAccessedModel<JSComboBoxModel> (
        name, info,
        [&] (JSComboBoxModel* combo, v8::Isolate* isolate, const std::string& key)
        {
            // A single copy serves the whole access, so the items or the text returned cannot
            // change halfway through.
            auto read = combo->getSettings();
            auto result = info.GetReturnValue();

            if (key == "value")
                return result.Set (read.value);

            if (key == "items")
            {
                // A new array on every read: pushing to combo.items changes the script's array,
                // not the box. A script has to assign the list back for setProperty to take it.
                auto array = v8::Array::New (isolate, (int)read.items.size());
                auto context = isolate->GetCurrentContext();

                // A failed Set means that an exception is pending, so the getter leaves without a
                // result.
                for (size_t i = 0; i < read.items.size(); ++i)
                    if (array->Set (context, (uint32_t)i, PropertyMixin::scriptString (isolate, read.items[i])).IsNothing())
                        return;

                return result.Set (array);
            }

            if (key == "levelSeperator")
                return result.Set (PropertyMixin::scriptString (
                    isolate, read.levelSeparatorChar == '\0' ? std::string() : std::string (1, read.levelSeparatorChar)));

            const std::pair<const char*, int> objects[] = {
                {"padding", paddingObject}, {"images", imagesObject}, {"popup", popupObject}, {"subPopup", subPopupObject}};

            for (const auto& [objectName, kind] : objects)
                if (key == objectName)
                {
                    // The same script object is returned each time, so its identity is stable for
                    // scripts. With an empty handle no result is set and the script sees
                    // undefined.
                    if (!combo->nestedObjects[(size_t)kind].IsEmpty())
                        result.Set (combo->nestedObjects[(size_t)kind].Get (isolate));

                    return;
                }

            if (const auto* field = scriptField (boxFields, key))
                result.Set (jsValueOf (isolate, field->ref, read));
        });
}

void JSComboBoxModel::setProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                   const v8::PropertyCallbackInfo<void>& info)
{
    PropertyMixin::withAccessedModel<JSComboBoxModel> (
        name, info,
        [&] (JSComboBoxModel* combo, v8::Isolate* isolate, const std::string& key)
        {
            if (key == "value")
            {
                // Shown, not written to the bound value and not reported.
                int index = 0;

                // A conversion that throws gives no index; the selection stays and the control is
                // not told.
                if (!value->Int32Value (isolate->GetCurrentContext()).To (&index))
                    return;

                combo->update ([index] (S& s) { s.value = index; });
                return combo->notify (Change::value);
            }

            if (key == "items")
            {
                if (combo->setItemsFromJs (value))
                    combo->notify (Change::items);

                return;
            }

            if (key == "levelSeperator")
            {
                std::string text;

                if (!PropertyMixin::scriptValueText (isolate, value, text))
                    return;

                // The stored separator text is left alone, as in readFromJs. The control gets an
                // items change, because the character decides how the menu is nested and so the
                // menu must be built again.
                combo->update ([&text] (S& s) { s.levelSeparatorChar = text.empty() ? '\0' : text.front(); });
                return combo->notify (Change::items);
            }

            // The names handled above are not in the field table, so they have to be dealt with
            // before this general case.
            if (combo->storeScriptValue (isolate, boxFields, key, value))
                combo->notify (Change::look);
        });
}

void JSComboBoxModel::getNestedProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    PropertyMixin::withAccessedModel<JSComboBoxModel, PropertyMixin::AccessorHolder::nestedObject> (
        name, info,
        [&] (JSComboBoxModel* combo, v8::Isolate* isolate, const std::string& key)
        {
            // The fallback -2 equals neither a Nested value nor boxFields, so a kind that cannot
            // be read matches no field instead of landing on the wrong object.
            const auto kind = info.Data()->Int32Value (isolate->GetCurrentContext()).FromMaybe (-2);
            auto result = info.GetReturnValue();

            if (key == "padding" || key == "checkmarkPadding")
            {
                // These two names are registered for popupObject and subPopupObject alone, so
                // whatever is not the first is the second.
                const auto nested = kind == popupObject
                                        ? (key == "padding" ? popupPaddingObject : popupCheckmarkPaddingObject)
                                        : (key == "padding" ? subPopupPaddingObject : subPopupCheckmarkPaddingObject);

                if (!combo->nestedObjects[(size_t)nested].IsEmpty())
                    result.Set (combo->nestedObjects[(size_t)nested].Get (isolate));

                return;
            }

            auto read = combo->getSettings();

            if (const auto* field = scriptField (kind, key))
                result.Set (jsValueOf (isolate, field->ref, read));
        });
}

void JSComboBoxModel::setNestedProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                         const v8::PropertyCallbackInfo<void>& info)
{
    PropertyMixin::withAccessedModel<JSComboBoxModel, PropertyMixin::AccessorHolder::nestedObject> (
        name, info,
        [&] (JSComboBoxModel* combo, v8::Isolate* isolate, const std::string& key)
        {
            const auto kind = info.Data()->Int32Value (isolate->GetCurrentContext()).FromMaybe (-2);

            // A change in the pop-up objects, their paddings included, refreshes the pop-up look;
            // padding and images on the box go out as a change of the box's look. An unknown name
            // sends nothing.
            if (combo->storeScriptValue (isolate, kind, key, value))
                combo->notify (isPopupObject (kind) ? Change::popupLook : Change::look);
        });
}
