/*
 * Exposes a slice editor's records (slices, markers, modulation lanes, grid, measures and their
 * nested styles) to script as V8 objects, and fills them from YAML or from an options object.
 * Static tables describe each record's fields and nested records; the readers, the accessors and
 * the property names are driven by them, while a few properties are handled by name. A script
 * object holds a raw record pointer and a kind in internal fields, so each callback first resolves
 * these to a live model and record. Records are shared under modelLock: script conversions run
 * before it is taken, and objects are created and repaints requested after it is released.
 * Templates must be set up for an isolate before objects are made, and an object must be detached
 * before its record can be reached again after removal.
 */
#include <controls/js_slice_editor_objects.h>

#include <controls/slice_editor_rules.h>

#include <ui/has_margin.h>
#include <ui/js_ui_wrapper.h>
#include <ui/keyable.h>
#include <ui/property_mixin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <variant>

using SliceEditor::Records;
using ObjectKind = JSSliceEditorModel::ObjectKind;

namespace
{
//==============================================================================
// The fields of the records, described once: the accessors, the YAML reader and the options
// reader all walk the same tables.

using FieldValue = std::variant<bool, int, uint32_t, double, std::string>;

// The enumerators follow the order of the alternatives in FieldValue, because toScript switches on
// the variant's index with these names. A type added to one must be added at the same position in
// the other.
enum FieldType : size_t
{
    booleanField,
    int32Field,
    uint32Field,
    numberField,
    textField
};

// Bits that can be combined, as in repaints | notAnOption. The field template defaults to
// repaints, so a field that should be stored without a repaint has to say noFlags.
enum FieldFlags : unsigned
{
    noFlags = 0,
    /** A write asks the control to repaint. */
    repaints = 1,
    /** The property ignores writes (an option may still set it). */
    readOnly = 2,
    /** Not read from options objects. */
    notAnOption = 4,
    /** Absent from the play edition: no key, no option, no property. */
    notInPlayEdition = 8
};

// One property of one record type, with the type erased. get and set cast the record pointer
// unchecked, so a Field may only be used with a record of the kind whose table it stands in.
struct Field
{
    const char* name;
    // Null when the field is not read from YAML; readRecordFromYaml then passes it over.
    const char* yamlKey;
    FieldType type;
    FieldValue (*get) (const void* record);
    // The value must already hold the alternative named by type: std::get throws
    // std::bad_variant_access for any other, even between int and uint32_t.
    void (*set) (void* record, FieldValue&& value);
    unsigned flags;
};

// Declared without a body, so a member whose type has no specialization below cannot be turned
// into a Field.
template <typename T> constexpr FieldType fieldTypeOf();
template <> constexpr FieldType fieldTypeOf<bool>() { return booleanField; }
template <> constexpr FieldType fieldTypeOf<int>() { return int32Field; }
template <> constexpr FieldType fieldTypeOf<uint32_t>() { return uint32Field; }
template <> constexpr FieldType fieldTypeOf<double>() { return numberField; }
template <> constexpr FieldType fieldTypeOf<std::string>() { return textField; }

// Splits a pointer to member into its record and its value type, so that a table entry names only
// the member and the rest is deduced. For &Zoom::start this gives Record = Zoom and the type of
// start.
template <typename> struct MemberOf;

template <typename R, typename T> struct MemberOf<T R::*>
{
    using Record = R;
    using Type = T;
};

// The member is a template argument, not a captured value, which keeps both lambdas captureless
// and lets them convert to the plain function pointers in Field.
template <auto member> Field field (const char* name, const char* yamlKey, unsigned flags = repaints)
{
    using R = typename MemberOf<decltype (member)>::Record;
    using T = typename MemberOf<decltype (member)>::Type;

    return {name,
            yamlKey,
            fieldTypeOf<T>(),
            [] (const void* record) { return FieldValue (std::in_place_type<T>, static_cast<const R*> (record)->*member); },
            [] (void* record, FieldValue&& value) { static_cast<R*> (record)->*member = std::get<T> (std::move (value)); },
            flags};
}

using namespace SliceEditor;

/** The tables are indexed by ObjectKind; the editor's own keys come last. */
constexpr size_t numKinds = 14;
// The index one past the last kind: kinds use 0 to 13 and the editor 14, which is why the table
// arrays have numKinds + 1 entries.
constexpr size_t editorTable = numKinds;

// The tables are built once, on first use, and live until the program ends, so pointers to their
// entries, such as those findField returns, stay valid. A kind that gets no entry here, like
// styleSet, has an empty list: it consists of nested records only.
const std::vector<Field>& fieldsOf (size_t table)
{
    static const std::array<std::vector<Field>, numKinds + 1> tables = []
    {
        std::array<std::vector<Field>, numKinds + 1> t;

        // dragToZoomFactor and both bounds pass through setSpecialProperty on a script write;
        // dragToZoomEnabled is stored as it comes.
        t[(size_t)ObjectKind::zoom] = {
            field<&Zoom::start> ("start", "start"),
            field<&Zoom::end> ("end", "end"),
            field<&Zoom::dragToZoomFactor> ("dragToZoomFactor", "drag_to_zoom_factor", noFlags),
            field<&Zoom::dragToZoomEnabled> ("dragToZoomEnabled", "drag_to_zoom_enabled", noFlags)};

        // The grid's position and measures are not listed, since neither maps to a member of a
        // FieldValue type as script sees it. They are handled by name in the getter, the setter
        // and the readers, and propertyNamesOf adds them.
        t[(size_t)ObjectKind::grid] = {
            field<&Grid::height> ("height", "height"),
            field<&Grid::minTickSpacing> ("minTickSpacing", "minTickSpacing"),
            field<&Grid::minLabelSpacing> ("minLabelSpacing", "minLabelSpacing"),
            field<&Grid::enabled> ("enabled", "enabled"),
            field<&Grid::backgroundColour> ("backgroundColor", "background_color"),
            field<&Grid::backgroundImage> ("backgroundImage", "background_image")};

        // The null keys keep measures out of the YAML reader; they are made by Grid#addMeasure
        // from an options object.
        t[(size_t)ObjectKind::measure] = {
            field<&Measure::enabled> ("enabled", nullptr),
            field<&Measure::showLabels> ("showLabels", nullptr),
            field<&Measure::tickWidth> ("tickWidth", nullptr),
            field<&Measure::tickHeight> ("tickHeight", nullptr),
            field<&Measure::tickImage> ("tickImage", nullptr),
            field<&Measure::tickColour> ("tickColor", nullptr),
            field<&Measure::fractionOfBar> ("fractionOfBar", nullptr)};

        t[(size_t)ObjectKind::style] = {
            field<&Style::y> ("y", "y"),
            field<&Style::width> ("width", "width"),
            field<&Style::xOffset> ("xOffset", "x_offset"),
            field<&Style::height> ("height", "height"),
            field<&Style::colour> ("color", "color"),
            field<&Style::image> ("image", "image")};

        t[(size_t)ObjectKind::selectionAreaStyle] = {
            field<&SelectionAreaStyle::backgroundColour> ("backgroundColor", "background_color"),
            field<&SelectionAreaStyle::enabled> ("enabled", "enabled")};

        t[(size_t)ObjectKind::border] = {
            field<&Border::width> ("width", "width"),
            field<&Border::radius> ("radius", "radius"),
            field<&Border::colour> ("color", "color")};

        t[(size_t)ObjectKind::font] = {
            field<&Font::name> ("name", nullptr),
            field<&Font::colour> ("color", nullptr),
            field<&Font::size> ("size", nullptr),
            field<&Font::kerning> ("kerning", nullptr)};

        // A slice gets its value from the number given to addSlice, or from the marker that brings
        // it along, not from an options object.
        t[(size_t)ObjectKind::slice] = {field<&Slice::value> ("value", nullptr, repaints | notAnOption)};

        // boundToSlice is read-only as a property but may be given as an option, in which case
        // addMarker finds or makes the slice. Later changes go through bindToSlice and
        // unbindSlice, which keep the flag and the boundSlice pointer in step.
        t[(size_t)ObjectKind::marker] = {
            field<&Marker::value> ("value", nullptr),
            field<&Marker::snapToGrid> ("snapToGrid", nullptr, noFlags),
            field<&Marker::snapToSlices> ("snapToSlices", nullptr, noFlags),
            field<&Marker::boundToSlice> ("boundToSlice", nullptr, readOnly),
            field<&Marker::fireChangeEventOnlyOnMouseUp> ("fireChangeEventOnlyOnMouseUp", nullptr, noFlags),
            field<&Marker::group> ("group", nullptr, noFlags),
            field<&Marker::canPassPeers> ("canPassPeers", nullptr, noFlags),
            field<&Marker::hideCoveredSlice> ("hideCoveredSlice", nullptr),
            field<&Marker::overlayColourLeft> ("overlayColorLeft", nullptr),
            field<&Marker::overlayColourRight> ("overlayColorRight", nullptr),
            field<&Marker::enforceValueOnConstraintViolation> ("enforceValueOnConstraintViolation", nullptr, noFlags),
            field<&Marker::valueOffsetOnConstraintViolation> ("valueOffsetOnConstraintViolation", nullptr, noFlags)};

        t[(size_t)ObjectKind::modulation] = {
            field<&Modulation::colour> ("color", nullptr),
            field<&Modulation::resolution> ("resolution", nullptr, noFlags),
            field<&Modulation::visible> ("visible", nullptr),
            field<&Modulation::active> ("active", nullptr),
            field<&Modulation::legacyCompatibility> ("legacyCompatibility", nullptr)};

        t[(size_t)ObjectKind::centreValue] = {
            field<&ModulationCentreValue::value> ("value", nullptr),
            field<&ModulationCentreValue::visible> ("visible", nullptr),
            field<&ModulationCentreValue::draggable> ("draggable", nullptr, noFlags),
            field<&ModulationCentreValue::x> ("x", nullptr),
            field<&ModulationCentreValue::width> ("width", nullptr),
            field<&ModulationCentreValue::height> ("height", nullptr),
            field<&ModulationCentreValue::backgroundImage> ("backgroundImage", nullptr),
            field<&ModulationCentreValue::backgroundColour> ("backgroundColor", nullptr)};

        t[(size_t)ObjectKind::centreLine] = {
            field<&ModulationCentreLine::visible> ("visible", nullptr),
            field<&ModulationCentreLine::x> ("x", nullptr),
            field<&ModulationCentreLine::width> ("width", nullptr),
            field<&ModulationCentreLine::height> ("height", nullptr),
            field<&ModulationCentreLine::backgroundColour> ("backgroundColor", nullptr),
            field<&ModulationCentreLine::backgroundImage> ("backgroundImage", nullptr)};

        // A tooltip's size is set on the object only, never by the lane's options.
        t[(size_t)ObjectKind::tooltip] = {
            field<&ModulationTooltip::enabled> ("enabled", nullptr),
            field<&ModulationTooltip::width> ("width", nullptr, repaints | notAnOption),
            field<&ModulationTooltip::height> ("height", nullptr, repaints | notAnOption),
            field<&ModulationTooltip::text> ("text", nullptr),
            field<&ModulationTooltip::backgroundImage> ("backgroundImage", nullptr),
            field<&ModulationTooltip::backgroundColour> ("backgroundColor", nullptr)};

        // The record behind this table is the whole Records store. The two audio lengths and the
        // two spacings are written by setSpecialProperty, which decides about the repaint itself,
        // so their flags do not take effect on a property write.
        t[editorTable] = {
            field<&Records::audioLengthInSamples> ("audioLengthInSamples", "audio_length_in_samples"),
            field<&Records::audioLengthInBeats> ("audioLengthInBeats", "audio_length_in_beats"),
            field<&Records::minSliceSpacing> ("minSliceSpacing", "min_slice_spacing", noFlags),
            field<&Records::minMarkerSpacing> ("minMarkerSpacing", "min_marker_spacing", notInPlayEdition),
            field<&Records::canChangeSlices> ("canChangeSlices", "can_change_slices", noFlags),
            field<&Records::canAddSlices> ("canAddSlices", "can_add_slices", noFlags),
            field<&Records::canRemoveSlices> ("canRemoveSlices", "can_remove_slices", noFlags),
            field<&Records::snapSlicesToGrid> ("snapSlicesToGrid", "snap_slices_to_grid", noFlags)};

        return t;
    }();

    return tables[table];
}

/** Whether the running edition has the field at all. */
bool isPresent (const Field& f)
{
    // The edition is asked only for fields that carry the flag. Readers, accessors and property
    // names all go through this test, so a field hidden here disappears from each of them.
    return (f.flags & notInPlayEdition) == 0 || !UiModelBase::isPlayEdition();
}

// Null both for an unknown name and for a field the running edition lacks, so callers treat the
// two alike.
const Field* findField (size_t table, const std::string& name)
{
    for (const auto& f : fieldsOf (table))
        if (name == f.name)
            return isPresent (f) ? &f : nullptr;

    return nullptr;
}

// Yields the address of a nested record inside its owner. Nothing is allocated, so the result
// lives exactly as long as the owner, and the pointer passed in must really be an Owner.
template <typename Owner, typename Member, Member Owner::*member> void* locateMember (void* record)
{
    return &(static_cast<Owner*> (record)->*member);
}

using SubRecord = SliceEditorObjects::SubRecord;

// The nested counterpart of fieldsOf: for each table, the records embedded in its record, with the
// kind whose tables describe them. Readers recurse through these entries, so a chain such as
// editor, styleSet, style must end in a kind without nested records.
const std::vector<SubRecord>& subRecordsOfTable (size_t table)
{
    static const std::array<std::vector<SubRecord>, numKinds + 1> tables = []
    {
        std::array<std::vector<SubRecord>, numKinds + 1> t;

        t[(size_t)ObjectKind::styleSet] = {
            {"normal", "normal", ObjectKind::style, &locateMember<StyleSet, Style, &StyleSet::normal>},
            {"hover", "hover", ObjectKind::style, &locateMember<StyleSet, Style, &StyleSet::hover>},
            {"selected", "selected", ObjectKind::style, &locateMember<StyleSet, Style, &StyleSet::selected>}};
        t[(size_t)ObjectKind::selectionAreaStyle] = {
            {"border", "border", ObjectKind::border,
             &locateMember<SelectionAreaStyle, Border, &SelectionAreaStyle::border>}};
        // A null YAML key makes the YAML reader skip the nested record, while options and
        // properties still reach it by name.
        t[(size_t)ObjectKind::measure] = {{"font", nullptr, ObjectKind::font, &locateMember<Measure, Font, &Measure::font>}};
        t[(size_t)ObjectKind::marker] = {
            {"styles", nullptr, ObjectKind::styleSet, &locateMember<Marker, StyleSet, &Marker::styles>}};
        t[(size_t)ObjectKind::modulation] = {
            {"centerValue", nullptr, ObjectKind::centreValue,
             &locateMember<Modulation, ModulationCentreValue, &Modulation::centreValue>},
            {"centerLine", nullptr, ObjectKind::centreLine,
             &locateMember<Modulation, ModulationCentreLine, &Modulation::centreLine>},
            {"tooltip", nullptr, ObjectKind::tooltip, &locateMember<Modulation, ModulationTooltip, &Modulation::tooltip>}};
        t[(size_t)ObjectKind::tooltip] = {
            {"border", nullptr, ObjectKind::border, &locateMember<ModulationTooltip, Border, &ModulationTooltip::border>},
            {"font", nullptr, ObjectKind::font, &locateMember<ModulationTooltip, Font, &ModulationTooltip::font>}};
        // The YAML keys differ from the script names here: the record script calls zoom is read
        // from zoom_section.
        t[editorTable] = {
            {"zoom", "zoom_section", ObjectKind::zoom, &locateMember<Records, Zoom, &Records::zoom>},
            {"grid", "grid", ObjectKind::grid, &locateMember<Records, Grid, &Records::grid>},
            {"sliceStyles", "slice_styles", ObjectKind::styleSet, &locateMember<Records, StyleSet, &Records::sliceStyles>},
            {"selectionAreaStyle", "selection_area_style", ObjectKind::selectionAreaStyle,
             &locateMember<Records, SelectionAreaStyle, &Records::selectionAreaStyle>}};
        return t;
    }();

    return tables[table];
}

// Returns null when the table has no nested record of that name. The pointer refers into the
// static tables and need not be freed.
const SubRecord* findSubRecord (size_t table, const std::string& name)
{
    for (const auto& sub : subRecordsOfTable (table))
        if (name == sub.name)
            return &sub;

    return nullptr;
}

//==============================================================================
// Script values.

v8::Local<v8::Value> toScript (v8::Isolate* isolate, const FieldValue& value)
{
    // The index of the held alternative equals the FieldType of the field, as both are declared in
    // the same order.
    switch (value.index())
    {
        case booleanField: return v8::Boolean::New (isolate, std::get<bool> (value));
        case int32Field: return v8::Integer::New (isolate, std::get<int> (value));
        case uint32Field: return v8::Integer::NewFromUnsigned (isolate, std::get<uint32_t> (value));
        case numberField: return v8::Number::New (isolate, std::get<double> (value));
        // Text is the one remaining alternative.
        default: return PropertyMixin::scriptString (isolate, std::get<std::string> (value));
    }
}

/** The value converted as the field's type takes it (ToBoolean, ToInt32, ToInt32's bit pattern,
    ToNumber, ToString); nothing when the conversion throws, the exception left pending. */
std::optional<FieldValue> fromScript (v8::Isolate* isolate, v8::Local<v8::Value> value, FieldType type)
{
    auto context = isolate->GetCurrentContext();

    switch (type)
    {
        // ToBoolean runs no script code and cannot throw, so this case has no failure branch.
        case booleanField: return FieldValue (value->BooleanValue (isolate));
        case int32Field:
        {
            // To returns false when the conversion threw, and the initial 0 is then not used.
            // ToInt32 drops the fraction and wraps at 32 bits: 3.9 becomes 3, 4294967297 becomes 1
            // and NaN becomes 0.
            int32_t converted = 0;
            return value->Int32Value (context).To (&converted) ? std::optional<FieldValue> (FieldValue ((int)converted))
                                                               : std::nullopt;
        }
        case uint32Field:
        {
            // A negative number keeps its bit pattern: -1 arrives as 4294967295.
            // setSpecialProperty relies on this when it casts lengths and spacings back to signed
            // to recognise negative input.
            uint32_t converted = 0;
            return value->Uint32Value (context).To (&converted) ? std::optional<FieldValue> (FieldValue (converted))
                                                                : std::nullopt;
        }
        case numberField:
        {
            // NaN counts as a successful conversion, so undefined assigned to a number field
            // arrives as NaN. Code that needs a real number has to test for it, as the zoom
            // properties do.
            double converted = 0.0;
            return value->NumberValue (context).To (&converted) ? std::optional<FieldValue> (FieldValue (converted))
                                                                : std::nullopt;
        }
        default:
        {
            // Text conversion can run a script's toString and therefore fail like the numeric
            // ones.
            std::string text;
            return PropertyMixin::scriptValueText (isolate, value, text) ? std::optional<FieldValue> (FieldValue (text))
                                                                         : std::nullopt;
        }
    }
}

/** The YAML scalar as the field's type, or nothing for an entry that is absent, no scalar or
    does not decode. Integers are read as 32-bit ones (an unsigned field keeps the pattern). */
std::optional<FieldValue> fromYaml (const YAML::Node& entry, FieldType type, const FieldValue& current)
{
    // IsDefined has to come first: yaml-cpp throws when an invalid node, such as the result of
    // looking up a missing key, is asked for its type.
    if (!entry.IsDefined() || !entry.IsScalar())
        return std::nullopt;

    switch (type)
    {
        case booleanField:
        {
            bool flag = false;
            return readYamlFlag (entry, flag) ? std::optional<FieldValue> (FieldValue (flag)) : std::nullopt;
        }
        // std::get cannot fail on current, since the caller took it from the same field whose type
        // is being switched on.
        case int32Field: return FieldValue ((int)readYamlInt (entry, std::get<int> (current)));
        case uint32Field:
            // The casts to signed and back preserve the bits, so a current value of 4294967295
            // travels as -1 and comes back unchanged.
            return FieldValue ((uint32_t)readYamlInt (entry, (int32_t)std::get<uint32_t> (current)));
        case numberField:
        {
            double number = 0.0;
            // decode reports failure through its result, whereas Node::as without a fallback would
            // throw, so a malformed number leaves the field as it was.
            return YAML::convert<double>::decode (entry, number) ? std::optional<FieldValue> (FieldValue (number))
                                                                 : std::nullopt;
        }
        // Text takes the scalar as written: an entry of 12 or true in a text field stays the
        // characters "12" or "true".
        default: return FieldValue (entry.Scalar());
    }
}

// Looks up a key without ever adding it, because the node is const. The map test is needed since
// yaml-cpp throws when a scalar is subscripted; a node that is no map gives an undefined node
// instead, which callers handle like a missing key.
YAML::Node yamlEntry (const YAML::Node& node, const char* key)
{
    return node.IsDefined() && node.IsMap() ? node[key] : YAML::Node (YAML::NodeType::Undefined);
}

/** The object a member of the options holds; false for null, undefined and what does not
    convert, so that the reader passes it over. */
bool optionObject (v8::Isolate* isolate, v8::Local<v8::Value> value, v8::Local<v8::Object>& object)
{
    // ToObject would throw for null and undefined. Other primitives are wrapped: for 5 the result
    // is a Number object without own properties, so the reader finds nothing in it.
    if (value.IsEmpty() || value->IsNullOrUndefined())
        return false;

    // Swallows an exception from the conversion when it goes out of scope, which lets the caller
    // go on with the next member.
    const v8::TryCatch failure (isolate);
    return value->ToObject (isolate->GetCurrentContext()).ToLocal (&object);
}

// Fills the record from the map and keeps the present value wherever a key is missing or unusable.
// The function takes no lock itself; readEditorFromYaml holds modelLock around the whole
// recursion, so taking it in here would lock it twice.
void readRecordFromYaml (const YAML::Node& node, void* record, size_t table)
{
    for (const auto& f : fieldsOf (table))
        if (f.yamlKey != nullptr && isPresent (f))
            if (auto value = fromYaml (yamlEntry (node, f.yamlKey), f.type, f.get (record)))
                f.set (record, std::move (*value));

    // Only a map is followed. With slice_styles: {hover: {width: 3}} the recursion goes from the
    // editor table to styleSet to style and writes just sliceStyles.hover.width; the other styles
    // and the other members of hover keep their values.
    for (const auto& sub : subRecordsOfTable (table))
        if (sub.yamlKey != nullptr)
            if (const auto map = yamlEntry (node, sub.yamlKey); map.IsDefined() && map.IsMap())
                readRecordFromYaml (map, sub.locate (record), (size_t)sub.kind);
}

/** Reads the options' own properties into a record that is not shared yet. */
void readRecordFromJs (v8::Isolate* isolate, v8::Local<v8::Object> options, void* record, size_t table)
{
    // Fields are read before nested records, each in table order. That order can be observed by
    // script, since the options may have getters.
    for (const auto& f : fieldsOf (table))
    {
        v8::Local<v8::Value> value;

        // The flag and edition tests stand before readOwnProperty, so a getter of an excluded
        // option is not run by this loop. A property the options do not own leaves the record's
        // default in place.
        if ((f.flags & notAnOption) != 0 || !isPresent (f) || !PropertyMixin::readOwnProperty (isolate, options, f.name, value))
            continue;

        // Scoped to one field: a value whose valueOf throws costs only that field its value, and
        // the remaining options are still read.
        const v8::TryCatch failure (isolate);

        if (auto converted = fromScript (isolate, value, f.type))
            f.set (record, std::move (*converted));
    }

    // locate points into the same record, so the recursion writes in place and a partly given
    // nested object overrides only the members it names.
    for (const auto& sub : subRecordsOfTable (table))
    {
        v8::Local<v8::Value> value;
        v8::Local<v8::Object> nested;

        if (PropertyMixin::readOwnProperty (isolate, options, sub.name, value) && optionObject (isolate, value, nested))
            readRecordFromJs (isolate, nested, sub.locate (record), (size_t)sub.kind);
    }
}

// ToLocalChecked ends the process if the string cannot be made, so this is meant for short fixed
// strings such as property and class names, not for text that comes from a script.
v8::Local<v8::String> text (v8::Isolate* isolate, const char* chars)
{
    return v8::String::NewFromUtf8 (isolate, chars).ToLocalChecked();
}

// A script exception does not unwind C++ code. Callers must return right after this call, which is
// why it usually appears as return throwText (...).
void throwText (v8::Isolate* isolate, const char* message)
{
    OndrelEngine::throwScriptString (isolate, message);
}

/** A reader's error: kept and thrown when the running script call returns, so that the
    reading goes on. */
void raiseReaderError (v8::Isolate* isolate, const char* message)
{
    // An isolate without a wrapper has nobody to keep the message, so there the error is thrown at
    // once.
    if (auto* wrapper = JSUiWrapper::forIsolate (isolate))
        wrapper->raiseScriptError (message);
    else
        throwText (isolate, message);
}

// Shared by the property setter and the YAML reader; the options reader words its message
// differently.
constexpr const char* gridPositionError = "Grid position can only be set to 'top' or 'bottom'.";

/** "top" or "bottom" as the grid's position; false for any other text. */
bool parseGridPosition (const std::string& position, bool& atTop)
{
    // The comparison is exact, so "Top" is refused. atTop is left untouched on refusal, which lets
    // the readers pass the stored flag directly and keep the former position when the text is
    // wrong.
    if (position != "top" && position != "bottom")
        return false;

    atTop = position == "top";
    return true;
}

//==============================================================================
// Per-isolate templates, one per kind.

std::array<ObjectTemplateTable, numKinds>& templates()
{
    // One table per kind, each holding its templates by isolate. initTemplates fills them,
    // makeObject reads them and forgetTemplates removes an isolate's entries.
    static std::array<ObjectTemplateTable, numKinds> tables;
    return tables;
}

// The internal fields of a script object. makeObject fills the record and kind slots; detach
// clears only the record, so a detached object can still be recognised as one of its kind.
constexpr int modelField = 0, recordField = 1, kindField = 2, numFields = 3;

// Null when the object belongs to a model that is not a slice editor, or to no model, as
// dynamic_cast passes a null pointer through.
JSSliceEditorModel* editorOf (v8::Local<v8::Object> object)
{
    return dynamic_cast<JSSliceEditorModel*> (UiModelBase::fromJs (object));
}

/** Runs body (model, record) for a live object of the kind, or not at all. */
template <typename Info, typename Body> void withRecord (const Info& info, v8::Local<v8::Object> holder, ObjectKind kind, Body&& body)
{
    // When recordOf finds nothing, body is skipped without an error: reading a property of a
    // detached object gives undefined, a write is ignored and a method call returns undefined.
    UiModelBase::guardCallback (info,
                                [&]
                                {
                                    JSSliceEditorModel* model = nullptr;

                                    // model is set only together with a non-null record, so
                                    // dereferencing it in the next line relies on this condition.
                                    if (auto* record = SliceEditorObjects::recordOf (holder, kind, &model))
                                        body (*model, record);
                                });
}

// Builds a script array in the order of the given pointers. Callers collect the pointers under
// modelLock and call this after releasing it, so no V8 object is created while the lock is held.
template <typename Element>
v8::Local<v8::Array> arrayOf (JSSliceEditorModel& model, const std::vector<const Element*>& elements, ObjectKind kind)
{
    auto* isolate = model.getIsolate();
    auto context = isolate->GetCurrentContext();
    auto array = v8::Array::New (isolate, (int)elements.size());

    // Check ends the process if an element cannot be set, which is not expected on an array that
    // was just made.
    for (size_t i = 0; i < elements.size(); ++i)
        array->Set (context, (uint32_t)i, model.objectOrEmptyFor (elements[i], kind)).Check();

    return array;
}

// Call this with modelLock held. The pointers are borrowed: the container keeps ownership, and an
// address stays good only while its record remains in the store.
template <typename Container> auto pointersOf (const Container& owned)
{
    std::vector<const typename Container::value_type::element_type*> pointers;

    for (const auto& element : owned)
        pointers.push_back (element.get());

    return pointers;
}

//==============================================================================
// Reads and writes of one record's properties.

void getRecordProperty (JSSliceEditorModel& model, void* record, size_t table, const std::string& name,
                        const v8::PropertyCallbackInfo<v8::Value>& info)
{
    // Names are tried from the most special to the most general: properties computed by name, then
    // nested records, then table fields. In each case data is copied in a short locked block and
    // turned into script values afterwards. An unknown name sets no return value and so reads as
    // undefined.
    auto* isolate = model.getIsolate();
    auto& records = model.getRecords();

    if (table == (size_t)ObjectKind::grid && name == "position")
    {
        bool atTop = false;
        {
            const std::lock_guard<std::mutex> lock (records.modelLock);
            atTop = records.grid.atTop;
        }
        info.GetReturnValue().Set (text (isolate, atTop ? "top" : "bottom"));
        return;
    }

    if (table == (size_t)ObjectKind::grid && name == "measures")
    {
        std::vector<const Measure*> measures;
        {
            const std::lock_guard<std::mutex> lock (records.modelLock);
            measures = pointersOf (records.grid.measures);
        }
        info.GetReturnValue().Set (arrayOf (model, measures, ObjectKind::measure));
        return;
    }

    if (table == (size_t)ObjectKind::marker && name == "boundSlice")
    {
        const Slice* bound = nullptr;
        {
            const std::lock_guard<std::mutex> lock (records.modelLock);
            const auto* marker = static_cast<const Marker*> (record);
            // The flag decides, not the pointer: an unbound marker reports no slice whatever the
            // pointer holds, and script sees this as false, not null.
            bound = marker->boundToSlice ? marker->boundSlice : nullptr;
        }

        if (bound == nullptr)
            info.GetReturnValue().Set (false);
        else
            info.GetReturnValue().Set (model.objectOrEmptyFor (bound, ObjectKind::slice));

        return;
    }

    if (table == (size_t)ObjectKind::modulation && name == "values")
    {
        std::vector<double> values;
        {
            const std::lock_guard<std::mutex> lock (records.modelLock);
            values = records.valuesOf (*static_cast<const Modulation*> (record));
        }
        // The values are copied into a fresh buffer, so a script that writes to the returned array
        // changes nothing in the editor. Values are put back through Modulation#setValues.
        auto buffer = v8::ArrayBuffer::New (isolate, values.size() * sizeof (double));

        // With no values data() may be null, and memcpy must not be given a null pointer even for
        // zero bytes.
        if (!values.empty())
            std::memcpy (buffer->GetBackingStore()->Data(), values.data(), values.size() * sizeof (double));

        info.GetReturnValue().Set (v8::Float64Array::New (buffer, 0, values.size()));
        return;
    }

    if (const auto* sub = findSubRecord (table, name))
    {
        // Only an address inside the owner is computed here and no member is read, so the lock is
        // not needed.
        info.GetReturnValue().Set (model.objectOrEmptyFor (sub->locate (record), sub->kind));
        return;
    }

    if (const auto* f = findField (table, name))
    {
        // Copied out under the lock because the field may be a string, which another thread could
        // otherwise change halfway through the read.
        FieldValue value;
        {
            const std::lock_guard<std::mutex> lock (records.modelLock);
            value = f->get (record);
        }
        info.GetReturnValue().Set (toScript (isolate, value));
    }
}

/** The writes that do more than store: checks, clamps and the recomputations that follow.
    @returns false for a plain field */
bool setSpecialProperty (JSSliceEditorModel& model, void* record, size_t table, const std::string& name,
                         const FieldValue& value)
{
    // A result of true means the write has been dealt with, including when it was refused or its
    // record is gone; setRecordProperty then stores nothing. The value arrives converted, so no
    // script code runs while the lock is held here.
    auto& records = model.getRecords();
    auto* isolate = model.getIsolate();
    const auto width = model.getModelWidth();

    if (table == editorTable)
    {
        if (name == "audioLengthInSamples" || name == "audioLengthInBeats")
        {
            // Read as a signed number: a negative length is no length, and is stored as 1.
            const auto length = (uint32_t)std::max (1, (int32_t)std::get<uint32_t> (value));
            {
                const std::lock_guard<std::mutex> lock (records.modelLock);
                (name == "audioLengthInSamples" ? records.audioLengthInSamples : records.audioLengthInBeats) = length;
                // Runs under the same lock as the store, so that no other holder of the lock sees
                // the new length together with positions worked out from the old one.
                SliceEditorRules::audioLengthChanged (records, width);
            }
            model.notifyControl();
            return true;
        }

        if (name == "minSliceSpacing" || name == "minMarkerSpacing")
        {
            // The same signed reading as for the lengths, with 1 as the least spacing: 0 gives 1,
            // and -5, which arrives as 4294967291, gives 1 as well.
            const auto spacing = (uint32_t)std::max (1, (int32_t)std::get<uint32_t> (value));
            const std::lock_guard<std::mutex> lock (records.modelLock);
            (name == "minSliceSpacing" ? records.minSliceSpacing : records.minMarkerSpacing) = spacing;
            // No repaint is asked for, as a spacing limit does not move what is already placed.
            return true;
        }

        return false;
    }

    if (table == (size_t)ObjectKind::zoom && (name == "start" || name == "end"))
    {
        // The two bounds are checked against each other, so the order of writes matters to a
        // script. Going from 0..0.2 to 0.5..0.7, start = 0.5 is refused while end is still 0.2;
        // setting end = 0.7 first makes both writes pass. Equal bounds are refused too.
        const auto v = std::get<double> (value);
        // Only noted while the lock is held; the throw and the repaint request both follow after
        // it has been released.
        const char* refusal = nullptr;
        {
            const std::lock_guard<std::mutex> lock (records.modelLock);
            auto& zoom = records.zoom;

            // Written so that a value that is no number is refused as well.
            if (name == "start" && !(v < zoom.end))
                refusal = "Zoom start can't be greater than or equal to zoom end.";
            else if (name == "end" && !(v > zoom.start))
                refusal = "Zoom end can't be less then or equal to zoom start.";
            else
            {
                (name == "start" ? zoom.start : zoom.end) = v;
                SliceEditorRules::updatePixelPositions (records, width);
            }
        }

        if (refusal != nullptr)
            throwText (isolate, refusal);
        else
            model.notifyControl();

        // True after a refusal as well, otherwise the caller would go on and store the refused
        // value as a plain field.
        return true;
    }

    if (table == (size_t)ObjectKind::zoom && name == "dragToZoomFactor")
    {
        const auto v = std::get<double> (value);
        const std::lock_guard<std::mutex> lock (records.modelLock);
        // NaN is handled separately because std::clamp returns it unchanged, both comparisons
        // being false. Otherwise 1.5 becomes 1 and -0.2 becomes 0.
        records.zoom.dragToZoomFactor = std::isnan (v) ? 0.0 : std::clamp (v, 0.0, 1.0);
        return true;
    }

    if (table == (size_t)ObjectKind::measure && name == "fractionOfBar")
    {
        {
            const std::lock_guard<std::mutex> lock (records.modelLock);

            // Asks whether the store still holds this address before the record is dereferenced.
            // Returning true drops the write for a record that has been removed.
            if (!records.contains (static_cast<const Measure*> (record)))
                return true;

            static_cast<Measure*> (record)->fractionOfBar = std::get<double> (value);
            // The ticks are derived from the measures' fractions, so they are rebuilt before the
            // lock is released.
            SliceEditorRules::rebuildTicks (records, width);
        }
        model.notifyControl();
        return true;
    }

    if (table == (size_t)ObjectKind::slice && name == "value")
    {
        {
            const std::lock_guard<std::mutex> lock (records.modelLock);
            auto* slice = static_cast<Slice*> (record);

            // The user can remove a slice from the control while a script still refers to it, so
            // membership is tested under the same lock as the write. A write to a removed slice is
            // dropped without an error.
            if (!records.contains (slice))
                return true;

            // The change goes through the rules and not through Field::set, so that what depends
            // on the slice's value is handled in the same locked step.
            SliceEditorRules::setSliceValue (records, *slice, std::get<uint32_t> (value), false, width);
        }
        model.notifyControl();
        return true;
    }

    if (table == (size_t)ObjectKind::marker && name == "value")
    {
        {
            const std::lock_guard<std::mutex> lock (records.modelLock);
            auto* marker = static_cast<Marker*> (record);

            // Same guard as for slices: the pointer is compared with the store's markers before it
            // is used.
            if (!records.contains (marker))
                return true;

            SliceEditorRules::setMarkerValue (records, *marker, std::get<uint32_t> (value), width);
        }
        model.notifyControl();
        return true;
    }

    // Everything else is a plain field, which setRecordProperty stores and repaints according to
    // its flags.
    return false;
}

void setRecordProperty (JSSliceEditorModel& model, void* record, size_t table, const std::string& name,
                        v8::Local<v8::Value> value)
{
    // The path of each script write, for the editor as well as for the objects below it: convert,
    // let setSpecialProperty take it, otherwise store under the lock and repaint if the field asks
    // for it.
    auto* isolate = model.getIsolate();

    if (table == (size_t)ObjectKind::grid && name == "position")
    {
        std::string position;
        bool atTop = false;

        // The failed conversion has left its exception pending, so nothing further is thrown.
        if (!PropertyMixin::scriptValueText (isolate, value, position))
            return;

        if (!parseGridPosition (position, atTop))
            return throwText (isolate, gridPositionError);

        {
            const std::lock_guard<std::mutex> lock (model.getRecords().modelLock);
            model.getRecords().grid.atTop = atTop;
        }
        model.notifyControl();
        return;
    }

    // Nested records and computed names such as styles, values or boundSlice are not in the field
    // tables, so assigning to them ends at the null test and is ignored silently, as is a write to
    // a read-only field.
    const auto* f = findField (table, name);

    if (f == nullptr || (f->flags & readOnly) != 0)
        return;

    // Converted before the lock is taken: the conversion may run script code.
    auto converted = fromScript (isolate, value, f->type);

    // The order matters: without a converted value there is nothing to hand on, and the script's
    // exception is already pending. A value that setSpecialProperty has taken must not be stored a
    // second time.
    if (!converted || setSpecialProperty (model, record, table, name, *converted))
        return;

    {
        const std::lock_guard<std::mutex> lock (model.getRecords().modelLock);
        f->set (record, std::move (*converted));
    }

    // Asked after the lock's block has closed, as everywhere in this code.
    if ((f->flags & repaints) != 0)
        model.notifyControl();
}

std::string nameOf (v8::Isolate* isolate, v8::Local<v8::Name> name)
{
    // Utf8Value holds null when the name cannot be converted. The empty string returned then
    // matches no property, so the access has no effect.
    const v8::String::Utf8Value utf8 (isolate, name);
    return *utf8 != nullptr ? std::string (*utf8, (size_t)utf8.length()) : std::string();
}

void getObjectProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    // The kind was attached to the accessor by initTemplates. It serves both to check the holder
    // and, cast to size_t, as the table index, so one pair of callbacks serves every kind.
    const auto kind = (ObjectKind)info.Data().As<v8::Integer>()->Value();
    withRecord (info, info.Holder(), kind,
                [&] (JSSliceEditorModel& model, void* record)
                { getRecordProperty (model, record, (size_t)kind, nameOf (info.GetIsolate(), name), info); });
}

void setObjectProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value, const v8::PropertyCallbackInfo<void>& info)
{
    // Takes the same route as the getter; a write through a detached object goes nowhere.
    const auto kind = (ObjectKind)info.Data().As<v8::Integer>()->Value();
    withRecord (info, info.Holder(), kind,
                [&] (JSSliceEditorModel& model, void* record)
                { setRecordProperty (model, record, (size_t)kind, nameOf (info.GetIsolate(), name), value); });
}

//==============================================================================
// Element options and the methods.

template <typename Record> std::unique_ptr<Record> recordFromOptions (v8::Isolate* isolate, v8::Local<v8::Value> options, ObjectKind kind)
{
    // Starts from the record's defaults, so missing or non-object options still give a usable
    // record. Nothing shares it yet, which is why getters in the options may run script code here
    // without a lock.
    auto record = std::make_unique<Record>();

    if (!options.IsEmpty() && options->IsObject())
        readRecordFromJs (isolate, options.As<v8::Object>(), record.get(), (size_t)kind);

    return record;
}

/** Puts the options' values into a record the store made, keeping its serial. */
template <typename Record> void adoptOptions (Record& made, Record&& read)
{
    // The record read from options carries a serial of its own that the store did not assign.
    // Moving it over the made record would replace the store's serial, which registerObjects later
    // receives.
    const auto serial = made.serial;
    made = std::move (read);
    made.serial = serial;
}

// A call without arguments is treated like one with undefined, which recordFromOptions answers
// with a default record.
v8::Local<v8::Value> firstArgument (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    return info.Length() > 0 ? info[0] : v8::Local<v8::Value> (v8::Undefined (info.GetIsolate()));
}

/** Runs body (model) when the call's holder is a live editor, or not at all. */
template <typename Body> void withEditor (const v8::FunctionCallbackInfo<v8::Value>& info, Body&& body)
{
    // A method taken from its editor and called on some other object finds no model through This
    // and does nothing.
    UiModelBase::guardCallback (info,
                                [&]
                                {
                                    if (auto* model = editorOf (info.This()))
                                        body (*model);
                                });
}

/** Makes a record in the store from the first argument's options and hands it to place under the
    store's lock; the record and its serial are returned for registering once the lock is free.
*/
template <typename Record, typename Make, typename Place>
std::pair<Record*, uint64_t> addFromOptions (const v8::FunctionCallbackInfo<v8::Value>& info, JSSliceEditorModel& model,
                                             ObjectKind kind, Make&& make, Place&& place)
{
    // Must stay ahead of the lock. Reading options can call getters that use this same editor, and
    // std::mutex cannot be locked twice by one thread.
    auto read = recordFromOptions<Record> (info.GetIsolate(), firstArgument (info), kind);
    auto& records = model.getRecords();
    const std::lock_guard<std::mutex> lock (records.modelLock);
    auto made = make (records);
    adoptOptions (*made, std::move (*read));
    // Pointer and serial are taken before the move, since made is empty once place has it.
    // Returning the serial spares the caller from reading the record after the lock is released.
    auto* record = made.get();
    const auto serial = record->serial;
    place (records, std::move (made));
    return { record, serial };
}

/** Takes the record the first argument names out of the store, when it is one of this editor's.
    Its objects are detached while the record still exists (only the script removes these records,
    so it is still there afterwards), then erase runs under the store's lock. Returns false once it
    has thrown.
*/
template <typename Record, typename Erase>
bool removeNamedRecord (const v8::FunctionCallbackInfo<v8::Value>& info, JSSliceEditorModel& model, ObjectKind kind,
                        const char* wrongArgumentText, const char* missingText, Erase&& erase)
{
    auto* isolate = info.GetIsolate();

    if (info.Length() < 1 || !info[0]->IsObject())
    {
        throwText (isolate, wrongArgumentText);
        return false;
    }

    JSSliceEditorModel* owner = nullptr;
    // Null for an object of another kind or a detached one. The owner is compared next because a
    // valid record of a second editor must not be erased from this one.
    auto* record = static_cast<Record*> (SliceEditorObjects::recordOf (info[0], kind, &owner));
    auto& records = model.getRecords();
    bool removed = false;

    if (record != nullptr && owner == &model)
    {
        const std::lock_guard<std::mutex> lock (records.modelLock);
        // removed means only that the record was found at this point; the erasing happens further
        // down, after its objects have been detached.
        removed = records.contains (record);
    }

    if (!removed)
    {
        throwText (isolate, missingText);
        return false;
    }

    // Detaching comes before erasing so that no script object still holds the address once the
    // record is freed. The lock is free during this call and is taken again for the erase.
    model.detachObjects (record, kind);
    const std::lock_guard<std::mutex> lock (records.modelLock);
    erase (records, record);
    return true;
}

void addSlice (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    withEditor (
        info,
        [&info] (JSSliceEditorModel& model)
        {
            auto* isolate = info.GetIsolate();
            
            // Exactly one real number is accepted: "100" as a string or a second argument is
            // refused with the same message.
            if (info.Length() != 1 || !info[0]->IsNumber())
                return throwText (isolate, "SliceEditor#addSlice expects one arguments of type number.");

            // The fraction is cut off, so 99.9 asks for a slice at 99.
            const auto v = info[0]->Int32Value (isolate->GetCurrentContext()).FromMaybe (0);
            auto& records = model.getRecords();
            Slice* added = nullptr;
            uint64_t serial = 0;
            {
                const std::lock_guard<std::mutex> lock (records.modelLock);

                // The upper bound is exclusive: with a length of 1000 samples, 999 is accepted and
                // 1000 is refused. The sign is tested first, because a negative value cast to
                // unsigned would become a very large one.
                if (v >= 0 && (uint32_t)v < records.audioLengthInSamples)
                {
                    added = &SliceEditorRules::insertSlice (records, (uint32_t)v, model.getModelWidth());
                    // Read while the lock is still held, as the user may remove the new slice as
                    // soon as it is released.
                    serial = added->serial;
                }
            }

            if (added == nullptr)
                return throwText (isolate, "SliceEditor#addSlice argument sliceValue is expected to be between 0 "
                                           "and the value of SliceEditor#audioLengthInSamples.");

            info.GetReturnValue().Set (model.registerObjects (added, ObjectKind::slice, serial));
            model.notifyControl();
        });
}

void removeSlice (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    withEditor (
        info,
        [&info] (JSSliceEditorModel& model)
        {
            auto* isolate = info.GetIsolate();
            
            if (info.Length() != 1 || !info[0]->IsObject())
                return throwText (isolate, "SliceEditor#removeSlice expects one argument of type Slice.");

            // Tells an object that is no slice at all from a slice that is detached or belongs to
            // another editor. A detached slice still passes this test, since its kind is kept, and
            // fails at the second message below.
            if (!SliceEditorObjects::isObjectOfKind (info[0], ObjectKind::slice))
                return throwText (isolate, "Tried to remove a Slice that didn't exist from a SliceEditor.");

            JSSliceEditorModel* owner = nullptr;
            auto* slice = static_cast<Slice*> (SliceEditorObjects::recordOf (info[0], ObjectKind::slice, &owner));
            auto& records = model.getRecords();
            bool removed = false;

            if (slice != nullptr && owner == &model)
            {
                const std::lock_guard<std::mutex> lock (records.modelLock);
                // Finding and erasing happen under one lock, so if the user has just removed the
                // slice the call reports false and nothing is freed twice.
                removed = records.eraseSlice (slice);
            }

            if (!removed)
                return throwText (isolate, "Tried to remove a slice that didn't exist from a SliceEditor.");

            // The record is gone: its object must not reach it, whatever the script does next.
            model.detachObjects (slice, ObjectKind::slice);
        });
}

void clearSlices (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    withEditor (
        info,
        [&info] (JSSliceEditorModel& model)
        {
            auto& records = model.getRecords();
            // Receives the slices so that they outlive the locked block: their addresses are still
            // valid while the objects are detached, and the memory is released outside the lock.
            std::list<std::unique_ptr<Slice>> cleared;
            {
                const std::lock_guard<std::mutex> lock (records.modelLock);

                // Markers and lastModulationSlice hold plain pointers into the list. They are
                // reset under the same lock that empties it, so none of them is left pointing at a
                // slice about to be destroyed.
                for (auto& marker : records.markers)
                {
                    marker->boundToSlice = false;
                    marker->boundSlice = nullptr;
                }

                records.lastModulationSlice = nullptr;
                cleared.swap (records.slices);
            }

            // Swapping a list moves no element, so these are the same addresses the script objects
            // were registered with.
            for (const auto& slice : cleared)
                model.detachObjects (slice.get(), ObjectKind::slice);

            cleared.clear();
            model.notifyControl();
        });
}

void addMarker (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    withEditor (
        info,
        [&info] (JSSliceEditorModel& model)
        {
            const auto width = model.getModelWidth();
            Slice* madeSlice = nullptr;
            uint64_t sliceSerial = 0;

            // The lambda runs under modelLock, so it only works on the records. What needs V8,
            // registering the marker and a slice it may have brought, waits until addFromOptions
            // has returned.
            const auto [marker, markerSerial] = addFromOptions<Marker> (
                info, model, ObjectKind::marker, [] (auto& records) { return records.makeMarker(); },
                [&] (auto& records, auto made)
                {
                    if (made->boundToSlice)
                    {
                        for (auto& slice : records.slices)
                        {
                            // Only an exactly equal value counts, and the first such slice in list
                            // order is taken. A marker at 500 does not bind to a slice at 501 but
                            // gets a new one at 500.
                            if (slice->value == made->value)
                            {
                                made->boundSlice = slice.get();
                                break;
                            }
                        }

                        // Without a slice at its value the marker brings one, wherever the value lies.
                        if (made->boundSlice == nullptr)
                        {
                            madeSlice = &SliceEditorRules::insertSlice (records, made->value, width);
                            sliceSerial = madeSlice->serial;
                            made->boundSlice = madeSlice;
                        }
                    }

                    records.markers.push_back (std::move (made));
                    // Sorting rearranges the owning pointers and not the records, so the marker
                    // pointer taken earlier stays valid.
                    SliceEditorRules::sortMarkers (records, width);
                });

            // Set only when a slice was inserted above; an existing slice that was bound needs no
            // new registration.
            if (madeSlice != nullptr)
                model.registerObjects (madeSlice, ObjectKind::slice, sliceSerial);

            info.GetReturnValue().Set (model.registerObjects (marker, ObjectKind::marker, markerSerial));
            model.notifyControl();
        });
}

void removeMarker (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    withEditor (info,
                [&info] (JSSliceEditorModel& model)
                {
                    // The checks and the detaching are shared with the other removals; only the
                    // texts and the erase step differ.
                    removeNamedRecord<Marker> (info, model, ObjectKind::marker,
                                               "SliceEditor#removeMarker expects one argument of type Marker",
                                               "Tried to remove a Marker that didn't exist from a SliceEditor.",
                                               [] (auto& records, Marker* marker) { records.eraseMarker (marker); });
                });
}

void addModulation (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    withEditor (info,
                [&info] (JSSliceEditorModel& model)
                {
                    // Lanes are kept in the order of adding. A new one has no values from this
                    // call; Modulation#setValues supplies one per slice.
                    const auto [lane, serial] = addFromOptions<Modulation> (
                        info, model, ObjectKind::modulation, [] (auto& records) { return records.makeModulation(); },
                        [] (auto& records, auto made) { records.modulations.push_back (std::move (made)); });

                    info.GetReturnValue().Set (model.registerObjects (lane, ObjectKind::modulation, serial));
                    model.notifyControl();
                });
}

void removeModulation (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    withEditor (info,
                [&info] (JSSliceEditorModel& model)
                {
                    removeNamedRecord<Modulation> (info, model, ObjectKind::modulation,
                                                   "SliceEditor#removeModulation expects one argument of type Modulation",
                                                   "Tried to remove a Modulation that didn't exist from a SliceEditor.",
                                                   // The slices' values for the lane go with it, so no slice keeps a
                                                   // key that names a freed lane (or a later lane at the same address).
                                                   [] (auto& records, Modulation* lane) { records.eraseModulation (lane); });
                });
}

void getSlicesForZoneModule (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    withEditor (
        info,
        [&info] (JSSliceEditorModel& model)
        {
            // The result is a count followed by that many points in ascending order. Slices at
            // 500, 0 and 500 in 1000 samples give 3, 0, 500, 1000, or 2, 0, 500 in the play
            // edition. Without slices the array is a single 0.
            std::vector<uint32_t> points;
            uint32_t length = 0;
            {
                auto& records = model.getRecords();
                const std::lock_guard<std::mutex> lock (records.modelLock);
                length = records.audioLengthInSamples;

                for (const auto& slice : records.slices)
                    points.push_back (slice->value);
            }

            // Works on the copy, so the store's slices keep their own order. Sorting has to come
            // before unique, which removes only neighbouring duplicates.
            std::sort (points.begin(), points.end());
            points.erase (std::unique (points.begin(), points.end()), points.end());

            // The drum edition's zone module takes the end of the last slice as well.
            if (!UiModelBase::isPlayEdition() && !points.empty() && points.back() < length)
                points.push_back (length);

            // The size is evaluated before the insertion, so the count does not include itself. It
            // also means the array is never empty, and the copy below needs no test for that.
            points.insert (points.begin(), (uint32_t)points.size());

            auto buffer = v8::ArrayBuffer::New (info.GetIsolate(), points.size() * sizeof (uint32_t));
            std::memcpy (buffer->GetBackingStore()->Data(), points.data(), points.size() * sizeof (uint32_t));
            info.GetReturnValue().Set (v8::Uint32Array::New (buffer, 0, points.size()));
        });
}

void bindToSlice (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    withRecord (info, info.This(), ObjectKind::marker,
                [&info] (JSSliceEditorModel& model, void* record)
                {
                    auto* isolate = info.GetIsolate();
                    JSSliceEditorModel* owner = nullptr;
                    // A missing argument, a value that is no slice and a detached slice all give
                    // null here and end in the same error.
                    auto* slice = info.Length() > 0 ? static_cast<Slice*> (SliceEditorObjects::recordOf (
                                                          info[0], ObjectKind::slice, &owner))
                                                    : nullptr;
                    auto& records = model.getRecords();
                    // Set only when the binding took place. It carries the outcome out of the
                    // locked block, so that posting the event or throwing the error happens with
                    // the lock free.
                    std::optional<SliceEditor::EditEvent> event;

                    if (slice != nullptr && owner == &model)
                    {
                        const std::lock_guard<std::mutex> lock (records.modelLock);
                        auto* marker = static_cast<Marker*> (record);

                        // A slice of another editor, or one the user has just removed, is no slice
                        // this marker may hold.
                        if (records.contains (slice) && records.contains (marker))
                            event = SliceEditorRules::bindMarker (records, *marker, *slice, model.getModelWidth());
                    }

                    if (!event)
                        return throwText (isolate, "Marker#bindToSlice expects one argument of type Slice");

                    model.postEvents ({*event});
                    model.notifyControl();
                });
}

void unbindSlice (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    withRecord (info, info.This(), ObjectKind::marker,
                [] (JSSliceEditorModel& model, void* record)
                {
                    {
                        // The flag and the pointer are changed together, since the getter trusts
                        // the pointer whenever the flag is set. The slice itself stays in the
                        // editor.
                        const std::lock_guard<std::mutex> lock (model.getRecords().modelLock);
                        auto* marker = static_cast<Marker*> (record);
                        marker->boundToSlice = false;
                        marker->boundSlice = nullptr;
                    }
                    model.notifyControl();
                });
}

void setValues (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    withRecord (info, info.This(), ObjectKind::modulation,
                [&info] (JSSliceEditorModel& model, void* record)
                {
                    auto* isolate = info.GetIsolate();

                    // A plain array of numbers is refused; script has to pass a Float64Array, the
                    // type the values property returns.
                    if (info.Length() < 1 || !info[0]->IsFloat64Array())
                        return throwText (isolate, "Modulation#setValues expects one argument of type Float64Array");

                    const auto view = info[0].As<v8::Float64Array>();
                    auto& records = model.getRecords();
                    bool enough = true;
                    {
                        // Counted under the lock: the user may add or delete slices meanwhile.
                        const std::lock_guard<std::mutex> lock (records.modelLock);
                        const auto* lane = static_cast<const Modulation*> (record);
                        // A longer view is accepted and its tail ignored: with 3 slices and 5
                        // values the first 3 are used. With only 2 values nothing is stored, so
                        // the slices are never updated in part.
                        enough = view->Length() >= records.slices.size();

                        if (enough)
                        {
                            // The view's own first elements, wherever in its buffer it starts,
                            // and no more of them than there are slices.
                            std::vector<double> values (records.slices.size());

                            if (!values.empty())
                                view->CopyContents (values.data(), values.size() * sizeof (double));

                            // Values are matched to slices by list order, the order in which the
                            // editor's slices property reports them. They are stored under the
                            // lane's address, so each slice holds one value for each lane.
                            size_t i = 0;

                            for (auto& slice : records.slices)
                                slice->modulationValues[lane] = values[i++];
                        }
                    }

                    if (!enough)
                        return throwText (isolate, "Modulation#setValues expects one modulation value for every slice.");

                    model.notifyControl();
                });
}

void addMeasure (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    withRecord (info, info.This(), ObjectKind::grid,
                [&info] (JSSliceEditorModel& model, void*)
                {
                    const auto [measure, serial] = addFromOptions<Measure> (
                        info, model, ObjectKind::measure, [] (auto& records) { return records.makeMeasure(); },
                        [&model] (auto& records, auto made)
                        {
                            // Adding fractions 0.25, 1 and 0.5 leaves the list as 1, 0.5, 0.25.
                            // The ticks are rebuilt after the sort, within the same lock, so they
                            // are worked out from the ordered list.
                            auto& measures = records.grid.measures;
                            measures.push_back (std::move (made));
                            // Coarsest first; measures of the same fraction keep the order of adding.
                            std::stable_sort (measures.begin(), measures.end(),
                                              [] (const auto& a, const auto& b) { return a->fractionOfBar > b->fractionOfBar; });
                            SliceEditorRules::rebuildTicks (records, model.getModelWidth());
                        });

                    info.GetReturnValue().Set (model.registerObjects (measure, ObjectKind::measure, serial));
                    model.notifyControl();
                });
}

void removeMeasure (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    withRecord (info, info.This(), ObjectKind::grid,
                [&info] (JSSliceEditorModel& model, void*)
                {
                    // The repaint is asked for only when a measure was really removed; otherwise
                    // an error has already been thrown.
                    if (removeNamedRecord<Measure> (info, model, ObjectKind::measure,
                                                    "Grid#removeMeasure expects one argument of type Measure",
                                                    "Tried to remove a Measure that didn't exist from a Grid.",
                                                    [] (auto& records, Measure* measure) { records.eraseMeasure (measure); }))
                        model.notifyControl();
                });
}

//==============================================================================
/** The names an object of the kind answers to: its fields, its sub-records and the specials. */
std::vector<const char*> propertyNamesOf (size_t table)
{
    // The accessors are installed from this list, so a name the getter handles specially must be
    // added here too or script will not see it. The names are string literals from the static
    // tables and this function, so the pointers stay valid.
    std::vector<const char*> names;

    for (const auto& f : fieldsOf (table))
        if (isPresent (f))
            names.push_back (f.name);

    for (const auto& sub : subRecordsOfTable (table))
        names.push_back (sub.name);

    if (table == (size_t)ObjectKind::grid)
        names.insert (names.end(), {"position", "measures"});
    else if (table == (size_t)ObjectKind::marker)
        names.push_back ("boundSlice");
    else if (table == (size_t)ObjectKind::modulation)
        names.push_back ("values");
    else if (table == editorTable)
        names.insert (names.end(), {"slices", "markers", "modulations"});

    return names;
}

// The callback behind the class constructors; with an empty body, calling one from script leaves
// its record slot unset.
void doNothing (const v8::FunctionCallbackInfo<v8::Value>&) {}
} // namespace

//==============================================================================
void SliceEditorObjects::initTemplates (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> editorType)
{
    // Editor methods go on the prototype of the given type, so all editors of the isolate share
    // them. This has to run before the first makeObject call for the isolate, which takes its
    // template from the tables filled below.
    auto proto = editorType->PrototypeTemplate();
    const std::pair<const char*, v8::FunctionCallback> editorMethods[] = {
        {"addSlice", &addSlice},           {"removeSlice", &removeSlice},
        {"clearSlices", &clearSlices},     {"addMarker", &addMarker},
        {"removeMarker", &removeMarker},   {"addModulation", &addModulation},
        {"removeModulation", &removeModulation}, {"getSlicesForZoneModule", &getSlicesForZoneModule}};

    for (const auto& [name, callback] : editorMethods)
        proto->Set (isolate, name, v8::FunctionTemplate::New (isolate, callback));

    // Four kinds carry a class name; their constructors are reachable only as an object's
    // "constructor" and make nothing of use (an object they make refers to no record).
    const std::map<ObjectKind, const char*> classNames = {{ObjectKind::slice, "Slice"},
                                                          {ObjectKind::grid, "Grid"},
                                                          {ObjectKind::marker, "Marker"},
                                                          {ObjectKind::modulation, "Modulation"}};
    // Methods are installed only in the branch for kinds with a class name, so a kind listed here
    // must also appear in classNames.
    const std::map<ObjectKind, std::vector<std::pair<const char*, v8::FunctionCallback>>> methods = {
        {ObjectKind::grid, {{"addMeasure", &addMeasure}, {"removeMeasure", &removeMeasure}}},
        {ObjectKind::marker, {{"bindToSlice", &bindToSlice}, {"unbindSlice", &unbindSlice}}},
        {ObjectKind::modulation, {{"setValues", &setValues}}}};

    for (size_t k = 0; k < numKinds; ++k)
    {
        const auto kind = (ObjectKind)k;
        v8::Local<v8::ObjectTemplate> objectTemplate;

        // A named kind uses the instance template of a function template, which gives its objects
        // the class name and a prototype for the methods. The other kinds need neither and get a
        // bare object template.
        if (const auto named = classNames.find (kind); named != classNames.end())
        {
            auto type = v8::FunctionTemplate::New (isolate, &doNothing);
            type->SetClassName (text (isolate, named->second));

            if (const auto own = methods.find (kind); own != methods.end())
                for (const auto& [name, callback] : own->second)
                    type->PrototypeTemplate()->Set (isolate, name, v8::FunctionTemplate::New (isolate, callback));

            objectTemplate = type->InstanceTemplate();
        }
        else
        {
            objectTemplate = v8::ObjectTemplate::New (isolate);
        }

        // Without this count objects would have no room for model, record and kind; makeObject and
        // isObjectOfKind both test for it before touching the slots.
        objectTemplate->SetInternalFieldCount (numFields);

        // The kind's number travels as the accessor's data, which is where getObjectProperty and
        // setObjectProperty read it back.
        for (const auto* name : propertyNamesOf (k))
            objectTemplate->SetAccessor (text (isolate, name), &getObjectProperty, &setObjectProperty,
                                         v8::Integer::New (isolate, (int)k));

        templates()[k].set (isolate, objectTemplate);
    }
}

void SliceEditorObjects::forgetTemplates (v8::Isolate* isolate)
{
    // Takes the isolate's templates out of each kind's table, undoing what initTemplates stored.
    for (auto& table : templates())
        table.erase (isolate);
}

v8::Local<v8::Object> SliceEditorObjects::makeObject (JSSliceEditorModel& model, void* record, ObjectKind kind)
{
    auto* isolate = model.getIsolate();
    auto object = UiModelBase::newJsInstance (isolate, templates()[(size_t)kind], model);

    // An empty handle tells the caller that no object could be made; it has to be tested before
    // use.
    if (object.IsEmpty() || object->InternalFieldCount() < numFields)
        return {};

    // The External is a bare address and keeps nothing alive. Whoever removes the record must
    // detach the object, or it would go on naming freed memory.
    object->SetInternalField (recordField, v8::External::New (isolate, record));
    object->SetInternalField (kindField, v8::Integer::New (isolate, (int)kind));
    return object;
}

void SliceEditorObjects::detach (v8::Local<v8::Object> object)
{
    // Null is no External, which is how recordOf notices the detachment. Calling this twice, or
    // with an empty handle, does no harm.
    if (!object.IsEmpty() && object->InternalFieldCount() >= numFields)
        object->SetInternalField (recordField, v8::Null (object->GetIsolate()));
}

bool SliceEditorObjects::isObjectOfKind (v8::Local<v8::Value> value, ObjectKind kind)
{
    if (value.IsEmpty() || !value->IsObject())
        return false;

    const auto object = value.As<v8::Object>();

    // Needed before the slot is read, because asking V8 for an internal field that does not exist
    // is a fatal error. Ordinary script objects have none and are turned away here.
    if (object->InternalFieldCount() < numFields)
        return false;

    const auto stored = object->GetInternalField (kindField);
    // The type is tested before the cast, as an object of another origin may keep something else
    // in this slot.
    return stored->IsInt32() && stored.As<v8::Int32>()->Value() == (int)kind;
}

void* SliceEditorObjects::recordOf (v8::Local<v8::Value> value, ObjectKind kind, JSSliceEditorModel** owner)
{
    // The kind test makes the caller's static_cast of the returned pointer valid: a marker passed
    // where a slice is expected gives null and not a pointer of the wrong type.
    if (!isObjectOfKind (value, kind))
        return nullptr;

    const auto object = value.As<v8::Object>();
    // Null once the model's teardown has begun: its records are going or gone.
    auto* model = dynamic_cast<JSSliceEditorModel*> (UiModelBase::fromJsInstance (object));
    const auto stored = object->GetInternalField (recordField);

    if (model == nullptr || !stored->IsExternal())
        return nullptr;

    // Written only on success, so callers start with a null owner and may compare it with their
    // model afterwards.
    if (owner != nullptr)
        *owner = model;

    return stored.As<v8::External>()->Value();
}

//==============================================================================
void SliceEditorObjects::readEditorFromYaml (JSSliceEditorModel& model, const YAML::Node& node)
{
    auto& records = model.getRecords();
    // Held for the whole reading, which is possible because decoding YAML runs no script code,
    // unlike the options reader below.
    const std::lock_guard<std::mutex> lock (records.modelLock);

    if (const auto grid = yamlEntry (node, "grid"); grid.IsDefined() && grid.IsMap())
    {
        // The position has no entry in the field table and is read separately. A missing, empty or
        // non-scalar one is passed over silently; any other wrong text raises an error, keeps the
        // former position and does not stop the rest from being read.
        const auto position = yamlEntry (grid, "position");

        if (position.IsDefined() && position.IsScalar() && !position.Scalar().empty() &&
            !parseGridPosition (position.Scalar(), records.grid.atTop))
            raiseReaderError (model.getIsolate(), gridPositionError);
    }

    readRecordFromYaml (node, &records, editorTable);
}

void SliceEditorObjects::readEditorFromJs (JSSliceEditorModel& model, v8::Local<v8::Object> options)
{
    auto* isolate = model.getIsolate();
    auto& records = model.getRecords();

    // Read straight into the records: the model is not shown yet, and script code that the
    // reading runs (getters of the options) must not find the lock held.
    v8::Local<v8::Value> value;
    v8::Local<v8::Object> grid;

    // Only the position is taken from the grid object here; its other members follow through the
    // tables in the final call.
    if (PropertyMixin::readOwnProperty (isolate, options, "grid", value) && optionObject (isolate, value, grid))
    {
        std::string position;
        v8::Local<v8::Value> positionValue;

        if (PropertyMixin::readOwnProperty (isolate, grid, "position", positionValue))
        {
            // A position whose conversion to text throws is treated as not given.
            const v8::TryCatch failure (isolate);

            if (PropertyMixin::scriptValueText (isolate, positionValue, position) && !position.empty() &&
                !parseGridPosition (position, records.grid.atTop))
                raiseReaderError (isolate, "SliceEditor#Grid position can only be set to 'top' or 'bottom'.");
        }
    }

    readRecordFromJs (isolate, options, &records, editorTable);
}

void SliceEditorObjects::getEditorProperty (JSSliceEditorModel& model, const std::string& name,
                                            const v8::PropertyCallbackInfo<v8::Value>& info)
{
    auto& records = model.getRecords();

    if (name == "slices" || name == "markers" || name == "modulations")
    {
        // Pointers are collected under one lock and turned into objects after it is released. Each
        // read builds a new array, so a script that changes the array does not change the editor;
        // adding and removing goes through the methods.
        std::vector<const Slice*> slices;
        std::vector<const Marker*> markers;
        std::vector<const Modulation*> lanes;
        {
            const std::lock_guard<std::mutex> lock (records.modelLock);
            slices = pointersOf (records.slices);
            markers = pointersOf (records.markers);
            lanes = pointersOf (records.modulations);
        }

        if (name == "slices")
            info.GetReturnValue().Set (arrayOf (model, slices, ObjectKind::slice));
        else if (name == "markers")
            info.GetReturnValue().Set (arrayOf (model, markers, ObjectKind::marker));
        else
            info.GetReturnValue().Set (arrayOf (model, lanes, ObjectKind::modulation));

        return;
    }

    // The store itself is the record for the editor's own table, so the editor shares the getter
    // of the smaller objects.
    getRecordProperty (model, &records, editorTable, name, info);
}

void SliceEditorObjects::setEditorProperty (JSSliceEditorModel& model, const std::string& name, v8::Local<v8::Value> value)
{
    // Assigning to slices, markers or modulations has no effect, because they are not in the
    // editor's field table.
    setRecordProperty (model, &model.getRecords(), editorTable, name, value);
}

std::vector<const char*> SliceEditorObjects::editorPropertyNames()
{
    // Depends on the running edition, since fields it lacks are left out.
    return propertyNamesOf (editorTable);
}

const std::vector<SliceEditorObjects::SubRecord>& SliceEditorObjects::subRecordsOf (ObjectKind kind)
{
    // Gives callers the nested records of a kind; a kind without any yields an empty list, and the
    // reference stays valid for the life of the program.
    return subRecordsOfTable ((size_t)kind);
}
