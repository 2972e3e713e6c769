/*
 * Keeps the state of the waveform control (look, value bytes with the columns drawn from them,
 * dragzone, markers) and moves it between a YAML or script description, bound properties, script
 * accessors and the on-screen control. The shared fields are guarded by fieldsLock, because the
 * script and the control's drags reach them from different threads. Readers and setters follow one
 * pattern: copy the fields under the lock, convert values into the copy, store it back under the
 * lock, then notify the control's listener with the lock released. Drags go the other way: their
 * edges are stored here and posted to the script thread as a callback. The templates of an isolate
 * have to be set up before a model is built in it, since the constructor makes the dragzone and
 * markers objects from them.
 */
#include <controls/js_waveform_model.h>

#include <controls/js_waveform_control.h>

#include <ui/property_mixin.h>
#include <ui/ui_context.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>

namespace
{
// The table is shared by all models and holds one object template per isolate. As a function-local
// static it is built on the first call, so no start-up order has to be kept.
ObjectTemplateTable& dragzoneTemplates()
{
    static ObjectTemplateTable table;
    return table;
}

ObjectTemplateTable& markersTemplates()
{
    static ObjectTemplateTable table;
    return table;
}

//==============================================================================
// The groups of bound keys and the properties each group's reader reads, in their order.

const std::initializer_list<const char*> appearanceKeys = {
    "waveform_color&",           "gradient_center_color&",     "gradient_end_color&",
    "horizontal_axis_color&",    "waveform_unavailable_text&", "wave_width&",
    "waves_horizontal_spacing&", "vertical_padding&",          "fit_height&",
    "paint_center_line&",        "draw_using_legacy&"};

// These are the same properties as in appearanceKeys, without the trailing "&". The keys decide
// whether the group is bound at all, these names are what gets bound, and readAppearance reads
// them. A new property has to be added in all three places; if its key is missing here, binding it
// alone registers nothing useful.
const std::vector<std::string> appearanceNames = {
    "waveform_color",           "gradient_center_color",     "gradient_end_color",
    "horizontal_axis_color",    "waveform_unavailable_text", "wave_width",
    "waves_horizontal_spacing", "vertical_padding",          "fit_height",
    "paint_center_line",        "draw_using_legacy"};

/** The region keys that a reader of the region's look reads; the markers have no overlay. */
std::vector<std::string> regionNames (const std::string& prefix, bool withOverlay)
{
    std::vector<std::string> names;

    // The keys are plain character pointers, so the overlay key has to be compared with strcmp; ==
    // would compare addresses. With the prefix "dragzone." the first name is "dragzone.enabled".
    for (const auto* key : {"enabled", "left_handle_image", "right_handle_image", "left_handle_width",
                            "left_handle_height", "right_handle_width", "right_handle_height",
                            "background_color", "overlay_color", "can_resize", "can_pan"})
        if (withOverlay || std::strcmp (key, "overlay_color") != 0)
            names.push_back (prefix + key);

    return names;
}

// The edges form a group of their own, apart from regionNames, so that a bound position that
// changes often rereads four numbers and not the pictures and colours of the region.
std::vector<std::string> positionNames (const std::string& prefix)
{
    return {prefix + "x", prefix + "y", prefix + "x2", prefix + "y2"};
}

/** Whether the set holds one of the names with a trailing "&". */
bool anyBound (const BoundKeys& boundKeys, const std::vector<std::string>& names)
{
    // The names come without the "&" and the set holds them with it: for "dragzone.x" the lookup
    // is "dragzone.x&". One hit is enough, because a group is bound as a whole.
    for (const auto& name : names)
        if (boundKeys.count (name + "&") > 0)
            return true;

    return false;
}

//==============================================================================
// YAML: each key only when it is a scalar that converts; anything else keeps the field.

void readText (const YAML::Node& node, const char* key, std::string& field)
{
    // Indexing a const node adds nothing to it; a missing key gives an undefined node. IsDefined
    // has to be asked first, since asking such a node for its type raises an exception.
    const auto entry = node[key];

    if (entry.IsDefined() && entry.IsScalar())
        field = entry.Scalar();
}

// The field's present value is handed to the conversion as its fallback, so text that does not
// convert returns that value and raises nothing. With x at 12, the entry "x: abc" leaves 12.
template <typename Value> void readScalar (const YAML::Node& node, const char* key, Value& field)
{
    const auto entry = node[key];

    if (entry.IsDefined() && entry.IsScalar())
        field = entry.as<Value> (field);
}

void readRegionFromYaml (const YAML::Node& node, JSWaveformModel::Region& region, bool isDragzone)
{
    // A description without this region, or with something other than a map in its place, leaves
    // the region untouched. The check also protects the lookups below, because indexing a scalar
    // node by key raises an exception.
    if (!node.IsDefined() || !node.IsMap())
        return;

    readText (node, "left_handle_image", region.leftHandleImage);
    readText (node, "right_handle_image", region.rightHandleImage);
    readText (node, "background_color", region.backgroundColour);

    // The overlay colour and, further down, can_pan are read for the dragzone alone. In the
    // markers' map these two keys are passed over without an error.
    if (isDragzone)
        readText (node, "overlay_color", region.overlayColour);

    readScalar (node, "x", region.edges.x);
    readScalar (node, "y", region.edges.y);
    readScalar (node, "x2", region.edges.x2);
    readScalar (node, "y2", region.edges.y2);
    readScalar (node, "left_handle_width", region.leftHandleWidth);
    readScalar (node, "left_handle_height", region.leftHandleHeight);
    readScalar (node, "right_handle_width", region.rightHandleWidth);
    readScalar (node, "right_handle_height", region.rightHandleHeight);
    readScalar (node, "enabled", region.enabled);
    readScalar (node, "can_resize", region.canResize);

    if (isDragzone)
        readScalar (node, "can_pan", region.canPan);
}

/** The value of a description: a sequence of one-character scalars, each character's code one
    byte. Any other item raises the YAML library's conversion error for an 8-bit character. */
std::vector<uint8_t> bytesFromYaml (const YAML::Node& sequence)
{
    std::vector<uint8_t> bytes;
    bytes.reserve (sequence.size());

    for (const auto& item : sequence)
    {
        // The test counts bytes, not letters: "10" has two and is refused, and so is a single
        // letter that takes two bytes in UTF-8. An empty scalar is refused as well. The error
        // carries the item's mark, so its message can point to the place in the description.
        if (!item.IsScalar() || item.Scalar().size() != 1)
            throw YAML::TypedBadConversion<unsigned char> (item.Mark());

        // The byte is the character's code and not the digit's value: the sequence [A, 7] gives 65
        // and 55.
        bytes.push_back ((uint8_t)item.Scalar()[0]);
    }

    return bytes;
}

//==============================================================================
// Script values.

bool textOf (v8::Isolate* isolate, v8::Local<v8::Value> value, std::string& field)
{
    return PropertyMixin::scriptValueText (isolate, value, field);
}

// Follows the script's own conversion to a 32-bit integer: 3.7 gives 3, the string "12" gives 12,
// and undefined or NaN gives 0, so assigning undefined does not keep the old value. The field is
// kept only when the conversion itself throws, as it does for a symbol.
void int32Of (v8::Isolate* isolate, v8::Local<v8::Value> value, int& field)
{
    int32_t converted = 0;

    if (value->Int32Value (isolate->GetCurrentContext()).To (&converted))
        field = converted;
}

// Works like int32Of but keeps fractions. Undefined or text that is no number converts
// successfully to NaN, and that NaN is stored.
void numberOf (v8::Isolate* isolate, v8::Local<v8::Value> value, double& field)
{
    double converted = 0.0;

    if (value->NumberValue (isolate->GetCurrentContext()).To (&converted))
        field = converted;
}

/** The bytes of a Uint8Array; anything else gives none. */
std::vector<uint8_t> bytesOf (v8::Local<v8::Value> value)
{
    // A plain array such as [1, 2, 3] is not a Uint8Array and therefore gives an empty result,
    // which callers store as an empty value.
    if (!value->IsUint8Array())
        return {};

    // The length and the copy are those of the view: an array that covers 4 bytes of a 100-byte
    // buffer gives those 4. The bytes are copied out, so later writes by the script do not change
    // the model.
    const auto array = value.As<v8::Uint8Array>();
    std::vector<uint8_t> bytes (array->ByteLength());

    if (!bytes.empty())
        array->CopyContents (bytes.data(), bytes.size());

    return bytes;
}

// Makes a new buffer on each call and copies the bytes into it. A script that writes into the
// returned array changes its own copy; to change the waveform it has to assign the array back to
// "value".
v8::Local<v8::Value> uint8ArrayOf (v8::Isolate* isolate, const std::vector<uint8_t>& bytes)
{
    auto buffer = v8::ArrayBuffer::New (isolate, bytes.size());

    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy (buffer->GetBackingStore()->Data(), bytes.data(), bytes.size());

    return v8::Uint8Array::New (buffer, 0, bytes.size());
}

/** Stores one region property an options object or a script assignment gives. @returns whether
    the name is one of the region's edges */
bool storeRegionProperty (v8::Isolate* isolate, const std::string& name, v8::Local<v8::Value> value,
                          JSWaveformModel::Region& region, bool isDragzone)
{
    // Conversion to a boolean cannot fail and follows the script's rules, so 0 and an empty string
    // are false, while the non-empty string "false" is true.
    const auto flag = [&] { return value->BooleanValue (isolate); };

    // The edges are tested apart from the rest because the return value tells the caller which
    // part of the region to store and which notice to send. An edge name returns true even if its
    // conversion failed and the number stayed the same.
    if (name == "x")
        int32Of (isolate, value, region.edges.x);
    else if (name == "y")
        int32Of (isolate, value, region.edges.y);
    else if (name == "x2")
        int32Of (isolate, value, region.edges.x2);
    else if (name == "y2")
        int32Of (isolate, value, region.edges.y2);
    else
    {
        if (name == "enabled")
            region.enabled = flag();
        else if (name == "leftHandleWidth")
            int32Of (isolate, value, region.leftHandleWidth);
        else if (name == "leftHandleHeight")
            int32Of (isolate, value, region.leftHandleHeight);
        else if (name == "rightHandleWidth")
            int32Of (isolate, value, region.rightHandleWidth);
        else if (name == "rightHandleHeight")
            int32Of (isolate, value, region.rightHandleHeight);
        else if (name == "canResize")
            region.canResize = flag();
        else if (name == "canPan" && isDragzone)
            region.canPan = flag();
        else if (name == "leftHandleImage")
            textOf (isolate, value, region.leftHandleImage);
        else if (name == "rightHandleImage")
            textOf (isolate, value, region.rightHandleImage);
        else if (name == "backgroundColor")
            textOf (isolate, value, region.backgroundColour);
        else if (name == "overlayColor" && isDragzone)
            textOf (isolate, value, region.overlayColour);

        // This is reached for the look's properties and also for names the region does not take,
        // such as "canPan" on the markers. Those leave the region as it was.
        return false;
    }

    return true;
}

// The counterpart of storeRegionProperty for reading: it uses the same camel-case names and works
// on a copy of the region, so it needs no lock. A name it does not know gives undefined.
v8::Local<v8::Value> regionPropertyValue (v8::Isolate* isolate, const std::string& name,
                                          const JSWaveformModel::Region& region)
{
    if (name == "enabled")
        return v8::Boolean::New (isolate, region.enabled);
    if (name == "x")
        return v8::Integer::New (isolate, region.edges.x);
    if (name == "y")
        return v8::Integer::New (isolate, region.edges.y);
    if (name == "x2")
        return v8::Integer::New (isolate, region.edges.x2);
    if (name == "y2")
        return v8::Integer::New (isolate, region.edges.y2);
    if (name == "leftHandleWidth")
        return v8::Integer::New (isolate, region.leftHandleWidth);
    if (name == "leftHandleHeight")
        return v8::Integer::New (isolate, region.leftHandleHeight);
    if (name == "rightHandleWidth")
        return v8::Integer::New (isolate, region.rightHandleWidth);
    if (name == "rightHandleHeight")
        return v8::Integer::New (isolate, region.rightHandleHeight);
    if (name == "canResize")
        return v8::Boolean::New (isolate, region.canResize);
    if (name == "canPan")
        return v8::Boolean::New (isolate, region.canPan);
    if (name == "leftHandleImage")
        return PropertyMixin::scriptString (isolate, region.leftHandleImage);
    if (name == "rightHandleImage")
        return PropertyMixin::scriptString (isolate, region.rightHandleImage);
    if (name == "backgroundColor")
        return PropertyMixin::scriptString (isolate, region.backgroundColour);
    if (name == "overlayColor")
        return PropertyMixin::scriptString (isolate, region.overlayColour);

    return v8::Undefined (isolate);
}

// One list serves two purposes: initOwnTemplate turns it into accessors, and readFromJs looks up
// the same names in an options object. A name added here also needs a branch in
// storeRegionProperty and in regionPropertyValue, or it is accepted and has no effect.
const std::initializer_list<const char*> dragzoneAccessors = {"enabled",
                                                              "x",
                                                              "y",
                                                              "x2",
                                                              "y2",
                                                              "leftHandleWidth",
                                                              "leftHandleHeight",
                                                              "rightHandleWidth",
                                                              "rightHandleHeight",
                                                              "canResize",
                                                              "canPan",
                                                              "leftHandleImage",
                                                              "rightHandleImage",
                                                              "backgroundColor",
                                                              "overlayColor"};

// Leaves out the two names that belong to the dragzone alone, so the markers get 13 of the 15
// accessors.
bool isMarkersAccessor (const char* name)
{
    return std::strcmp (name, "canPan") != 0 && std::strcmp (name, "overlayColor") != 0;
}

// Finds the model behind the control's own script object. The dynamic cast gives null if the
// object belongs to another kind of model, so callers have to test the result.
JSWaveformModel* waveformOf (v8::Local<v8::Object> holder)
{
    return dynamic_cast<JSWaveformModel*> (UiModelBase::fromJs (holder));
}

// Does the same for the dragzone and markers objects, which newJsInstance made and which are
// resolved through fromJsInstance, not through fromJs.
JSWaveformModel* waveformOfRegionObject (v8::Local<v8::Object> holder)
{
    return dynamic_cast<JSWaveformModel*> (UiModelBase::fromJsInstance (holder));
}
} // namespace

//==============================================================================
JSWaveformModel::JSWaveformModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
    : UiModelBase (description, isolateToUse)
{
    // Set for the markers alone, before a description is read, so that a description or a script
    // can still turn it off.
    markers.canResize = true;

    // Both region objects are tied to this model and made once. They carry no state of their own;
    // their accessors read and write the model's fields.
    const auto dragzoneInstance = newJsInstance (isolateToUse, dragzoneTemplates(), *this);
    const auto markersInstance = newJsInstance (isolateToUse, markersTemplates(), *this);

    // If no instance could be made the handle stays empty, and getProperty then leaves the script
    // with undefined for that region.
    if (!dragzoneInstance.IsEmpty())
        dragzoneObject.Reset (isolateToUse, dragzoneInstance);

    if (!markersInstance.IsEmpty())
        markersObject.Reset (isolateToUse, markersInstance);
}

//==============================================================================
void JSWaveformModel::initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    auto instance = type->InstanceTemplate();

    // All names share one getter and one setter, which tell them apart by the accessor's name. A
    // name added here needs a branch in both.
    for (const auto* name :
         {"value", "waveformColor", "gradientCenterColor", "gradientEndColor", "horizontalAxisColor",
          "waveformUnavailableText", "waveWidth", "wavesHorizontalSpacing", "verticalPadding", "fitHeight",
          "paintCenterLine", "drawUsingLegacy", "dragzone", "markers"})
        instance->SetAccessor (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(), &getProperty,
                               &setProperty);

    auto dragzone = v8::ObjectTemplate::New (isolate);
    auto markers = v8::ObjectTemplate::New (isolate);
    // Native data can be attached to a script object only if its template reserved an internal
    // field beforehand, so the count has to be set before the first instance is made.
    dragzone->SetInternalFieldCount (1);
    markers->SetInternalFieldCount (1);

    for (const auto* name : dragzoneAccessors)
    {
        const auto key = v8::String::NewFromUtf8 (isolate, name).ToLocalChecked();
        // The template argument tells the shared accessor code which region it serves: true for
        // the dragzone, false for the markers.
        dragzone->SetAccessor (key, &getRegionProperty<true>, &setRegionProperty<true>);

        if (isMarkersAccessor (name))
            markers->SetAccessor (key, &getRegionProperty<false>, &setRegionProperty<false>);
    }

    dragzoneTemplates().set (isolate, dragzone);
    markersTemplates().set (isolate, markers);
}

// Undoes initOwnTemplate for this isolate. Models can get their region objects in it again only
// after the templates have been set anew.
void JSWaveformModel::forgetOwnTemplates (v8::Isolate* isolate)
{
    dragzoneTemplates().erase (isolate);
    markersTemplates().erase (isolate);
}

//==============================================================================
bool JSWaveformModel::readFromYaml (const YAML::Node& node)
{
    // Reading starts from the present state, so a key that the description leaves out keeps its
    // value. The work is done on a copy, and the lock is not held while YAML is converted.
    auto read = getSnapshot();
    bool valueAccepted = true;

    readText (node, "waveform_color", read.appearance.waveformColour);
    readText (node, "gradient_center_color", read.appearance.gradientCentreColour);
    readText (node, "gradient_end_color", read.appearance.gradientEndColour);
    readText (node, "horizontal_axis_color", read.appearance.horizontalAxisColour);
    readText (node, "waveform_unavailable_text", read.appearance.unavailableText);
    readScalar (node, "wave_width", read.appearance.waveWidth);
    readScalar (node, "waves_horizontal_spacing", read.appearance.spacing);
    readScalar (node, "vertical_padding", read.appearance.verticalPadding);
    readScalar (node, "fit_height", read.appearance.fitHeight);
    readScalar (node, "paint_center_line", read.appearance.paintCentreLine);
    readScalar (node, "draw_using_legacy", read.appearance.drawUsingLegacy);

    if (const auto value = node["value"]; value.IsDefined() && value.IsSequence())
    {
        // The description's bytes are kept as they are; their columns come with the first
        // delivery of a bound value or the script's value.
        try
        {
            // The conversion finishes before the assignment, so an item that is refused leaves the
            // former bytes in place and not a partly filled value.
            read.overview.bytes = bytesFromYaml (value);
        }
        catch (const YAML::Exception& error)
        {
            // A refused value does not stop the reading: the regions, the base parts and the
            // bindings below are still handled, and only the final result turns false.
            valueAccepted = false;
            raiseScriptError (error.what());
        }
    }

    readRegionFromYaml (node["dragzone"], read.dragzone, true);
    readRegionFromYaml (node["markers"], read.markers, false);

    {
        // The fields change together under one lock, so a snapshot taken on another thread sees
        // the description either not at all or in full. Of the overview only the bytes are stored;
        // the columns are left alone.
        const std::lock_guard<std::mutex> guard (fieldsLock);
        appearance = read.appearance;
        overview.bytes = read.overview.bytes;
        dragzone = read.dragzone;
        markers = read.markers;
    }

    // Nested keys become single names with a dot, such as "dragzone.x&", which is the form
    // registerBindings looks for. The readers below are joined with &&, so the first one that
    // fails ends the chain, and the bindings, being last, are registered only when the others
    // succeeded.
    const auto boundKeys = flattenYamlProperties (*this, node);

    // The play edition's waveform takes no clicks: it reads no click keys.
    const bool chain = readBaseFromYaml (node, boundKeys) && HasBounds::readFromYaml (node, boundKeys) &&
                       HasBackground::readFromYaml (node, boundKeys) &&
                       HasFont::readFromYaml (node, boundKeys) && HasMargin::readFromYaml (node, boundKeys) &&
                       (isPlayEdition() || Clickable::readFromYaml (node, boundKeys)) &&
                       registerBindings (boundKeys);

    return chain && valueAccepted;
}

// Does for a script's options object what readFromYaml does for a description, with camel-case
// names. It returns nothing: a property that does not convert keeps its field or is passed over,
// and the rest is still read.
void JSWaveformModel::readFromJs (v8::Local<v8::Object> options)
{
    auto* js = getIsolate();
    auto read = getSnapshot();

    PropertyMixin::readOwnProperties (js, options,
                                      {"waveformColor", "gradientCenterColor", "gradientEndColor",
                                       "horizontalAxisColor", "waveformUnavailableText", "waveWidth",
                                       "waveHorizontalSpacing", "verticalPadding", "fitHeight",
                                       "paintCenterLine", "drawUsingLegacy", "value"},
                                      [&] (const std::string& name, v8::Local<v8::Value> value)
                                      {
                                          // The callback writes into the local copy, so no lock is
                                          // held while conversions run; these can call back into
                                          // script code, for instance a valueOf method.
                                          auto& look = read.appearance;

                                          if (name == "waveformColor")
                                              textOf (js, value, look.waveformColour);
                                          else if (name == "gradientCenterColor")
                                              textOf (js, value, look.gradientCentreColour);
                                          else if (name == "gradientEndColor")
                                              textOf (js, value, look.gradientEndColour);
                                          else if (name == "horizontalAxisColor")
                                              textOf (js, value, look.horizontalAxisColour);
                                          else if (name == "waveformUnavailableText")
                                              textOf (js, value, look.unavailableText);
                                          else if (name == "waveWidth")
                                              numberOf (js, value, look.waveWidth);
                                          else if (name == "waveHorizontalSpacing")
                                              int32Of (js, value, look.spacing);
                                          else if (name == "verticalPadding")
                                              int32Of (js, value, look.verticalPadding);
                                          else if (name == "fitHeight")
                                              look.fitHeight = value->BooleanValue (js);
                                          else if (name == "paintCenterLine")
                                              look.paintCentreLine = value->BooleanValue (js);
                                          else if (name == "drawUsingLegacy")
                                              look.drawUsingLegacy = value->BooleanValue (js);
                                          else if (name == "value")
                                              read.overview.bytes = bytesOf (value);
                                      });

    const auto readRegion = [&] (const char* objectName, Region& region, bool isDragzone)
    {
        v8::Local<v8::Value> value;

        // A region that is missing or is not an object, null included, is skipped and keeps its
        // present values.
        if (!PropertyMixin::readOwnProperty (js, options, objectName, value) || !value->IsObject())
            return;

        const auto object = value.As<v8::Object>();

        for (const auto* name : dragzoneAccessors)
            if (isDragzone || isMarkersAccessor (name))
            {
                v8::Local<v8::Value> property;

                if (PropertyMixin::readOwnProperty (js, object, name, property))
                {
                    // A conversion that throws, such as a valueOf method that raises an error, is
                    // caught for this one property. The property keeps its value and the loop goes
                    // on; without the catch the exception would still be pending when the next
                    // property is read.
                    const v8::TryCatch failure (js);
                    storeRegionProperty (js, name, property, region, isDragzone);
                }
            }
    };

    readRegion ("dragzone", read.dragzone, true);
    readRegion ("markers", read.markers, false);

    {
        const std::lock_guard<std::mutex> guard (fieldsLock);
        appearance = read.appearance;
        // As with the YAML description, only the bytes are stored here. The columns are derived in
        // setValue.
        overview.bytes = read.overview.bytes;
        dragzone = read.dragzone;
        markers = read.markers;
    }

    const auto boundKeys = flattenJsProperties (*this, options);
    HasBackground::readFromJs (options, boundKeys);
    HasMargin::readFromJs (options, boundKeys);
    HasFont::readFromJs (options, boundKeys);
    HasBounds::readFromJs (options, boundKeys);
    readBaseFromJs (options, boundKeys);

    if (!isPlayEdition())
        Clickable::readFromJs (options, boundKeys);

    registerBindings (boundKeys);
}

// Binds a whole group as soon as one of its keys is bound. A description with only "dragzone.x&"
// registers readDragzonePosition and not readDragzone, so a moving edge does not reload the look.
// The result is true in all cases, which lets the call close the chain in readFromYaml.
bool JSWaveformModel::registerBindings (const BoundKeys& boundKeys)
{
    // Wraps a member function as a callable that takes the base model. The static cast has no
    // check at run time, so such a reader may only be called with a JSWaveformModel.
    const auto reader = [] (void (JSWaveformModel::*groupReader)()) {
        return [groupReader] (UiModelBase& model) { (static_cast<JSWaveformModel&> (model).*groupReader)(); };
    };

    if (PropertyMixin::firstBoundKey (boundKeys, appearanceKeys) != nullptr)
        bindProperties (appearanceNames, reader (&JSWaveformModel::readAppearance));

    if (boundKeys.count ("value&") > 0)
        bindProperties ({"value"}, reader (&JSWaveformModel::readValue));

    if (const auto names = regionNames ("dragzone.", true); anyBound (boundKeys, names))
        bindProperties (names, reader (&JSWaveformModel::readDragzone));

    if (const auto names = positionNames ("dragzone."); anyBound (boundKeys, names))
        bindProperties (names, reader (&JSWaveformModel::readDragzonePosition));

    if (const auto names = regionNames ("markers.", false); anyBound (boundKeys, names))
        bindProperties (names, reader (&JSWaveformModel::readMarkers));

    if (const auto names = positionNames ("markers."); anyBound (boundKeys, names))
        bindProperties (names, reader (&JSWaveformModel::readMarkersPosition));

    return true;
}

//==============================================================================
void JSWaveformModel::readAppearance()
{
    // Each getter is given the present value as its default, so a property without a bound value
    // keeps what it has.
    auto read = getAppearance();
    read.waveformColour = getString ("waveform_color", read.waveformColour);
    read.gradientCentreColour = getString ("gradient_center_color", read.gradientCentreColour);
    read.gradientEndColour = getString ("gradient_end_color", read.gradientEndColour);
    read.horizontalAxisColour = getString ("horizontal_axis_color", read.horizontalAxisColour);
    read.unavailableText = getString ("waveform_unavailable_text", read.unavailableText);
    read.waveWidth = getDouble ("wave_width", read.waveWidth);
    read.spacing = getInt ("waves_horizontal_spacing", read.spacing);
    read.verticalPadding = getInt ("vertical_padding", read.verticalPadding);
    read.fitHeight = getBool ("fit_height", read.fitHeight);
    read.paintCentreLine = getBool ("paint_center_line", read.paintCentreLine);
    read.drawUsingLegacy = getBool ("draw_using_legacy", read.drawUsingLegacy);

    {
        const std::lock_guard<std::mutex> guard (fieldsLock);
        appearance = std::move (read);
    }

    // The notice goes out after the lock is released. A listener asks the model for its fields,
    // which takes the same lock, and a std::mutex must not be locked twice by one thread.
    notifyAppearanceChanged();
}

void JSWaveformModel::readValue()
{
    // The present bytes are the default, so if no new value is delivered the columns are still
    // derived again, for the width the control has now. This is also how bytes from a description
    // get their columns.
    setValue (getBytes ("value", getOverview().bytes));
    notifyValueChanged();
}

void JSWaveformModel::readDragzone()
{
    readRegion ("dragzone.", dragzone, true);
}

void JSWaveformModel::readMarkers()
{
    readRegion ("markers.", markers, false);
}

// Reads the look of one region. The region parameter refers to the model's own field, so it may be
// touched only under the lock; everything between the two locked blocks works on the copy.
void JSWaveformModel::readRegion (const std::string& prefix, Region& region, bool isDragzone)
{
    auto read = [&]
    {
        const std::lock_guard<std::mutex> guard (fieldsLock);
        return region;
    }();

    read.enabled = getBool (prefix + "enabled", read.enabled);
    read.leftHandleImage = getString (prefix + "left_handle_image", read.leftHandleImage);
    read.rightHandleImage = getString (prefix + "right_handle_image", read.rightHandleImage);
    read.backgroundColour = getString (prefix + "background_color", read.backgroundColour);

    if (isDragzone)
        read.overlayColour = getString (prefix + "overlay_color", read.overlayColour);

    read.leftHandleWidth = getInt (prefix + "left_handle_width", read.leftHandleWidth);
    read.leftHandleHeight = getInt (prefix + "left_handle_height", read.leftHandleHeight);
    read.rightHandleWidth = getInt (prefix + "right_handle_width", read.rightHandleWidth);
    read.rightHandleHeight = getInt (prefix + "right_handle_height", read.rightHandleHeight);
    read.canResize = getBool (prefix + "can_resize", read.canResize);

    if (isDragzone)
        read.canPan = getBool (prefix + "can_pan", read.canPan);

    {
        const std::lock_guard<std::mutex> guard (fieldsLock);
        // A drag may have moved the edges while the look was being read, so the newest ones are
        // taken over before the region is replaced. If a drag moved x from 10 to 40 in between,
        // leaving this out would put x back to 10.
        read.edges = region.edges;
        region = std::move (read);
    }

    notifyAppearanceChanged();
}

void JSWaveformModel::readDragzonePosition()
{
    readRegionEdges ("dragzone.", dragzone);
    notifyDragzonePositionChanged();
}

void JSWaveformModel::readMarkersPosition()
{
    readRegionEdges ("markers.", markers);
    notifyMarkersPositionChanged();
}

void JSWaveformModel::readRegionEdges (const std::string& prefix, Region& region)
{
    // The lock covers reading and storing, so the four edges change as one and no drag can slip in
    // between. The new edges are complete before the assignment, hence each default is still the
    // old edge.
    const std::lock_guard<std::mutex> guard (fieldsLock);
    auto& edges = region.edges;
    edges = {getInt (prefix + "x", edges.x), getInt (prefix + "y", edges.y),
             getInt (prefix + "x2", edges.x2), getInt (prefix + "y2", edges.y2)};
}

//==============================================================================
void JSWaveformModel::setValue (std::vector<uint8_t> bytes)
{
    // The columns are worked out before the lock is taken, which keeps the locked part down to two
    // moves. Bytes and columns are then replaced together, so a snapshot sees both old or both
    // new. The columns fit the width at the time of this call.
    auto columns = WaveformGeometry::deriveColumns (bytes, getBounds().getWidth());
    const std::lock_guard<std::mutex> guard (fieldsLock);
    overview.bytes = std::move (bytes);
    overview.columns = std::move (columns);
}

// Takes the edges of a drag: it stores them first and then reports them to the script, so a
// callback that reads dragzone.x finds this position or a newer one. No listener is notified,
// unlike when a script or a binding moves the edges.
void JSWaveformModel::setDragzonePosition (const WaveformGeometry::RegionEdges& edges)
{
    {
        const std::lock_guard<std::mutex> guard (fieldsLock);
        dragzone.edges = edges;
    }

    postPosition ("dragzonePosition", edges);
}

// Works like setDragzonePosition, with the callback named "markers". Only the edges are replaced;
// the look of the markers stays.
void JSWaveformModel::setMarkersPosition (const WaveformGeometry::RegionEdges& edges)
{
    {
        const std::lock_guard<std::mutex> guard (fieldsLock);
        markers.edges = edges;
    }

    postPosition ("markers", edges);
}

void JSWaveformModel::postPosition (const char* callbackName, const WaveformGeometry::RegionEdges& edges)
{
    // The call carries the edges the drag stored, not the fields, which may change before it runs.
    postToScriptThread (
        [name = std::string (callbackName), edges] (UiModelBase& model)
        {
            auto* js = model.getIsolate();
            // The task starts outside any script call, so it has to open its own handle scope for
            // the handles it makes. If the isolate has no current context, the report is dropped.
            const v8::HandleScope scope (js);
            auto context = js->GetCurrentContext();

            if (context.IsEmpty())
                return;

            auto object = v8::Object::New (js);

            // The callback gets one plain object, for example {x: 10, y: 0, x2: 50, y2: 20}. It is
            // a copy, so changing it in the script does not move the region.
            for (const auto& [key, value] : {std::pair<const char*, int>{"x", edges.x},
                                             {"y", edges.y},
                                             {"x2", edges.x2},
                                             {"y2", edges.y2}})
                object
                    ->Set (context, v8::String::NewFromUtf8 (js, key).ToLocalChecked(),
                           v8::Integer::New (js, value))
                    .Check();

            v8::Local<v8::Value> argument = object;
            model.callJsCallback (name, 1, &argument);
        });
}

// Reads, adjusts and stores the spacing under one lock, so width and spacing belong together. The
// adjusted spacing replaces the stored one: the script reads it back as wavesHorizontalSpacing,
// and the earlier number is not kept.
int JSWaveformModel::raiseSpacingToWaveWidth()
{
    const std::lock_guard<std::mutex> guard (fieldsLock);
    appearance.spacing = WaveformGeometry::raisedSpacing (appearance.spacing, appearance.waveWidth);
    return appearance.spacing;
}

//==============================================================================
JSWaveformModel::Appearance JSWaveformModel::getAppearance() const
{
    // The getters return copies made while the lock is held, so a caller can use the result for as
    // long as it likes without the lock and never sees a half-written string.
    const std::lock_guard<std::mutex> guard (fieldsLock);
    return appearance;
}

JSWaveformModel::Overview JSWaveformModel::getOverview() const
{
    const std::lock_guard<std::mutex> guard (fieldsLock);
    return overview;
}

JSWaveformModel::Region JSWaveformModel::getDragzone() const
{
    const std::lock_guard<std::mutex> guard (fieldsLock);
    return dragzone;
}

JSWaveformModel::Region JSWaveformModel::getMarkers() const
{
    const std::lock_guard<std::mutex> guard (fieldsLock);
    return markers;
}

// Copies the four parts under a single lock. Calling the separate getters one after another could
// pair the look from before a change with a region from after it.
JSWaveformModel::Snapshot JSWaveformModel::getSnapshot() const
{
    const std::lock_guard<std::mutex> guard (fieldsLock);
    return {appearance, overview, dragzone, markers};
}

//==============================================================================
namespace
{
void notifyWaveform (UiModelBase& model, void (JSWaveformModel::Listener::*slot)())
{
    ControlPattern::notifyControl (model,
                                   [slot] (UiModelBase& base)
                                   {
                                       // The listener is looked up when the call runs, not when
                                       // the notice is requested, so a control that has gone or
                                       // has not been made yet is simply skipped.
                                       if (auto* listener =
                                               static_cast<JSWaveformModel&> (base).getWaveformListener())
                                           (listener->*slot)();
                                   });
}
} // namespace

void JSWaveformModel::notifyValueChanged()
{
    notifyWaveform (*this, &Listener::valueChanged);
}

void JSWaveformModel::notifyDragzonePositionChanged()
{
    notifyWaveform (*this, &Listener::dragzonePositionChanged);
}

void JSWaveformModel::notifyMarkersPositionChanged()
{
    notifyWaveform (*this, &Listener::markersPositionChanged);
}

void JSWaveformModel::notifyAppearanceChanged()
{
    notifyWaveform (*this, &Listener::appearanceChanged);
}

juce::Component* JSWaveformModel::createControl()
{
    return ControlPattern::createControlFor<JSWaveformControl> (*this);
}

//==============================================================================
void JSWaveformModel::getProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&]
                   {
                       // Without a model behind the object nothing is set, and the script reads
                       // undefined.
                       auto* model = waveformOf (info.Holder());

                       if (model == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       const auto accessor = PropertyMixin::accessorName (isolate, name);
                       auto result = info.GetReturnValue();

                       if (accessor == "value")
                           return result.Set (uint8ArrayOf (isolate, model->getOverview().bytes));

                       if (accessor == "dragzone" || accessor == "markers")
                       {
                           const auto& object =
                               accessor == "dragzone" ? model->dragzoneObject : model->markersObject;

                           // The script gets the same object at each read, so it can keep a
                           // reference to the dragzone and still see its current edges through the
                           // accessors.
                           if (!object.IsEmpty())
                               result.Set (object.Get (isolate));

                           return;
                       }

                       // One copy of the look serves the branches below. A name that matches none
                       // of them leaves the result undefined.
                       const auto look = model->getAppearance();
                       const auto text = [&] (const std::string& value)
                       { result.Set (PropertyMixin::scriptString (isolate, value)); };

                       if (accessor == "waveformColor")
                           text (look.waveformColour);
                       else if (accessor == "gradientCenterColor")
                           text (look.gradientCentreColour);
                       else if (accessor == "gradientEndColor")
                           text (look.gradientEndColour);
                       else if (accessor == "horizontalAxisColor")
                           text (look.horizontalAxisColour);
                       else if (accessor == "waveformUnavailableText")
                           text (look.unavailableText);
                       else if (accessor == "waveWidth")
                           result.Set (look.waveWidth);
                       else if (accessor == "wavesHorizontalSpacing")
                           result.Set (look.spacing);
                       else if (accessor == "verticalPadding")
                           result.Set (look.verticalPadding);
                       else if (accessor == "fitHeight")
                           result.Set (look.fitHeight);
                       else if (accessor == "paintCenterLine")
                           result.Set (look.paintCentreLine);
                       else if (accessor == "drawUsingLegacy")
                           result.Set (look.drawUsingLegacy);
                   });
}

void JSWaveformModel::setProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                   const v8::PropertyCallbackInfo<void>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* model = waveformOf (info.Holder());

                       if (model == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       const auto accessor = PropertyMixin::accessorName (isolate, name);

                       if (accessor == "value")
                       {
                           // Anything other than a Uint8Array empties the value here, because
                           // bytesOf then returns no bytes. The columns are replaced by setValue
                           // before the control is told.
                           model->setValue (bytesOf (value));
                           return model->notifyValueChanged();
                       }

                       // The region objects are the model's own; assigning them changes nothing.
                       if (accessor == "dragzone" || accessor == "markers")
                           return;

                       auto look = model->getAppearance();

                       if (accessor == "waveformColor")
                           textOf (isolate, value, look.waveformColour);
                       else if (accessor == "gradientCenterColor")
                           textOf (isolate, value, look.gradientCentreColour);
                       else if (accessor == "gradientEndColor")
                           textOf (isolate, value, look.gradientEndColour);
                       else if (accessor == "horizontalAxisColor")
                           textOf (isolate, value, look.horizontalAxisColour);
                       else if (accessor == "waveformUnavailableText")
                           textOf (isolate, value, look.unavailableText);
                       else if (accessor == "waveWidth")
                       {
                           // The script's wave width is a whole number of pixels.
                           auto whole = (int)look.waveWidth;
                           // The old width cut to a whole number is the starting point, so a
                           // conversion that throws stores 2 for an old width of 2.5. Assigning
                           // 3.9 stores 3, while descriptions, options objects and bindings keep
                           // fractions.
                           int32Of (isolate, value, whole);
                           look.waveWidth = whole;
                       }
                       else if (accessor == "wavesHorizontalSpacing")
                           int32Of (isolate, value, look.spacing);
                       else if (accessor == "verticalPadding")
                           int32Of (isolate, value, look.verticalPadding);
                       else if (accessor == "fitHeight")
                           look.fitHeight = value->BooleanValue (isolate);
                       else if (accessor == "paintCenterLine")
                           look.paintCentreLine = value->BooleanValue (isolate);
                       else if (accessor == "drawUsingLegacy")
                           look.drawUsingLegacy = value->BooleanValue (isolate);

                       {
                           const std::lock_guard<std::mutex> guard (model->fieldsLock);
                           model->appearance = std::move (look);
                       }

                       // Sent after each assignment to the look, even if the value stayed the
                       // same. The inner block above exists so that the lock is released by now.
                       model->notifyAppearanceChanged();
                   });
}

// The region object leads back to the model but does not say which region it stands for, so that
// choice is made at compile time through isDragzone. initOwnTemplate uses both forms.
template <bool isDragzone>
void JSWaveformModel::getRegionProperty (v8::Local<v8::Name> name,
                                         const v8::PropertyCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&]
                   {
                       if (auto* model = waveformOfRegionObject (info.Holder()))
                       {
                           auto* isolate = info.GetIsolate();
                           const auto region = isDragzone ? model->getDragzone() : model->getMarkers();
                           info.GetReturnValue().Set (regionPropertyValue (
                               isolate, PropertyMixin::accessorName (isolate, name), region));
                       }
                   });
}

template <bool isDragzone>
void JSWaveformModel::setRegionProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                         const v8::PropertyCallbackInfo<void>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* model = waveformOfRegionObject (info.Holder());

                       if (model == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       // The value is converted into a copy without the lock, since the conversion
                       // may run script code that reads this same model and would then wait for
                       // the lock.
                       auto region = isDragzone ? model->getDragzone() : model->getMarkers();
                       const auto isEdge = storeRegionProperty (
                           isolate, PropertyMixin::accessorName (isolate, name), value, region, isDragzone);

                       {
                           // Only what the assignment changed goes back: a drag may have moved the
                           // edges meanwhile, a binding the look.
                           const std::lock_guard<std::mutex> guard (model->fieldsLock);
                           auto& stored = isDragzone ? model->dragzone : model->markers;

                           if (isEdge)
                               stored.edges = region.edges;
                           else
                           {
                               // The stored edges have to be taken over before the move, which
                               // replaces the whole region, edges included. After it the copy is
                               // spent and must not be read.
                               region.edges = stored.edges;
                               stored = std::move (region);
                           }
                       }

                       // The kind of property decides the notice: the look goes through the
                       // appearance, where the handle pictures also belong, and an edge through
                       // the position notice of its own region.
                       if (!isEdge)
                           model->notifyAppearanceChanged();
                       else if (isDragzone)
                           model->notifyDragzonePositionChanged();
                       else
                           model->notifyMarkersPositionChanged();
                   });
}
