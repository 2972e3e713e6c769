#pragma once

#include <controls/js_slice_editor_model.h>

#include <yaml-cpp/yaml.h>

/**
    The script objects of the slice editor's records: the per-isolate templates of every kind
    (Slice, Marker, Modulation and Grid with their class names, the measures, styles, zoom,
    borders, fonts and the lanes' parts), their accessors and methods, the editor's own methods
    (addSlice … getSlicesForZoneModule), and the readers that fill a record from a YAML map or
    an options object.

    An object has two internal fields: the link to its model (which reads as nothing once the
    model is gone) and its record (cleared when the object is detached). Every accessor and method
    checks both before it touches a record, under the records' lock; script values are converted
    before the lock is taken.
*/
struct SliceEditorObjects
{
    using ObjectKind = JSSliceEditorModel::ObjectKind;

    /** Builds the isolate's templates and puts the editor's methods on its class. */
    static void initTemplates (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> editorType);
    static void forgetTemplates (v8::Isolate* isolate);

    /** A new object of the kind for the record, or empty without a template. */
    static v8::Local<v8::Object> makeObject (JSSliceEditorModel& model, void* record, ObjectKind kind);

    /** Clears the object's record: from then on it refers to nothing. */
    static void detach (v8::Local<v8::Object> object);

    /** The record a value of the kind refers to, with its model; null for anything else. */
    static void* recordOf (v8::Local<v8::Value> value, ObjectKind kind, JSSliceEditorModel** owner);
    static bool isObjectOfKind (v8::Local<v8::Value> value, ObjectKind kind);

    /** Calls visit (subRecord, subKind) for each sub-record of the record (a marker's styles, a
        lane's centre value, line and tooltip …), in declaration order. */
    template <typename Visit> static void forEachSubRecord (void* record, ObjectKind kind, Visit&& visit);

    //==============================================================================
    /** The editor's own keys from YAML and from options (each with the member's value as its
        fallback; the grid's position raises its error and the reading goes on). The records must
        not be shared yet: these run while the model is being made. */
    static void readEditorFromYaml (JSSliceEditorModel& model, const YAML::Node& node);
    static void readEditorFromJs (JSSliceEditorModel& model, v8::Local<v8::Object> options);

    /** The editor's top-level properties. */
    static void getEditorProperty (JSSliceEditorModel& model, const std::string& name,
                                   const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setEditorProperty (JSSliceEditorModel& model, const std::string& name, v8::Local<v8::Value> value);

    /** The names of the editor's top-level properties in the running edition. */
    static std::vector<const char*> editorPropertyNames();

    /** The sub-records of a record kind, by their script names. */
    struct SubRecord
    {
        const char* name;
        const char* yamlKey;
        ObjectKind kind;
        void* (*locate) (void* record);
    };

    static const std::vector<SubRecord>& subRecordsOf (ObjectKind kind);
};

template <typename Visit>
void SliceEditorObjects::forEachSubRecord (void* record, ObjectKind kind, Visit&& visit)
{
    for (const auto& sub : subRecordsOf (kind))
        visit (sub.locate (record), sub.kind);
}
