#pragma once

#include <controls/control_model.h>
#include <controls/slice_editor_records.h>

#include <ui/can_scroll_and_zoom.h>
#include <ui/clickable.h>
#include <ui/has_background.h>
#include <ui/has_bounds.h>
#include <ui/ui_model_base.h>

#include <atomic>
#include <map>
#include <string>
#include <utility>
#include <vector>

/**
    The model of the slice editor (YAML type "slice_editor", script class "SliceEditor"): a strip
    standing for the length of one sample, on which slice points, markers and per-slice
    modulation values lie over a grid of bars and beats. The records (SliceEditor::Records) hold
    all of it behind their `modelLock`; the script sees them through objects of its own kinds
    (Slice, Marker, Modulation, Grid and measures, the styles, zoom and fonts), which the model
    makes and keeps in its object table, one object per record, so that every read of a record
    gives the same object.

    Lifetime: a record's object refers to its record only while the record is in the table. When
    an element goes (removed by the script, by the user's Delete key, by clearSlices) its object,
    and those of its sub-records, are detached first: they read undefined, ignore writes and are
    refused by the methods as elements that do not exist. Removals made by the user on the
    message thread keep the records (Records::retiredSlices) until a script-thread task has
    detached their objects. Objects kept after the model went hold nothing either.

    Threads: every script operation holds `modelLock` only while it stores and recomputes; script
    values are converted before the lock is taken and events and repaints go out after it is
    released, so no thread ever waits for another under it. V8 is touched on the script thread
    only: a slice the user adds gets its object through a posted task, before "sliceAdded".
*/
class JSSliceEditorModel : public UiModelBase,
                           public HasBounds<JSSliceEditorModel>,
                           public HasBackground<JSSliceEditorModel>,
                           public CanScrollAndZoom<JSSliceEditorModel>,
                           public Clickable<JSSliceEditorModel>
{
public:
    /** The play edition's editor takes no clicks. */
    using DrumEditionOnlyMixins = ControlPattern::MixinList<Clickable>;

    /** The kinds of script objects: an object is found by its record's address and its kind, as
        some records share an address with their first member (the selection area style and its
        border, a style set and its normal style). */
    enum class ObjectKind
    {
        zoom,
        grid,
        measure,
        styleSet,
        style,
        selectionAreaStyle,
        border,
        font,
        slice,
        marker,
        modulation,
        centreValue,
        centreLine,
        tooltip
    };

    /** The control's side: told on the message thread that something painted changed. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Anything drawn changed: the control repaints itself whole. */
        virtual void contentChanged() = 0;
    };

    JSSliceEditorModel (v8::Local<v8::Object> description, v8::Isolate* isolate);
    ~JSSliceEditorModel() override;

    //==============================================================================
    static void registerClass();
    static void initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);
    static void forgetOwnTemplates (v8::Isolate* isolate);

    /** Reads the own keys (nothing validated but the grid's position, whose error is raised
        while the reading goes on), then the property table, the base, bounds, background and
        click readers, stopping at the first of those that fails. The play edition's editor has
        no marker spacing and takes no clicks: it reads neither. */
    bool readFromYaml (const YAML::Node& node);

    /** Reads the options' own properties as readFromYaml does, then every mixin reader. */
    void readFromJs (v8::Local<v8::Object> options);

    juce::Component* createControl() override;

    //==============================================================================
    /** The records. Hold `getRecords().modelLock` while reading or changing them. */
    SliceEditor::Records& getRecords() noexcept { return records; }
    const SliceEditor::Records& getRecords() const noexcept { return records; }

    /** The model's width in pixels: what the cached pixel positions are computed for. */
    int getModelWidth() const noexcept { return getBounds().getWidth(); }

    //==============================================================================
    /** Asks the control to repaint: at once on the message thread, else posted (always posted in
        the play edition). Never takes `modelLock`, so it may be called under it. Any thread. */
    void notifyControl();

    /** Sends the user's edits to the script: one script-thread task per event, in order; a
        sliceAdded first makes and registers the slice's object. Removals the user made
        (retired slices) are detached and freed by a task posted after them. Call after
        releasing `modelLock`. Any thread. */
    void postEvents (std::vector<SliceEditor::EditEvent> events);

    Listener* getSliceListener() const noexcept { return sliceListener.load(); }
    void setSliceListener (Listener* newListener) noexcept { sliceListener = newListener; }

    //==============================================================================
    // Script thread: the object table

    /** The registered object of the record, or empty. */
    v8::Local<v8::Object> objectFor (const void* record, ObjectKind kind) const;

    /** The registered object of the record, or a new empty object when it has none (a slice the
        user has just added, before its notice reached the script). */
    v8::Local<v8::Object> objectOrEmptyFor (const void* record, ObjectKind kind) const;

    /** Makes and registers the objects of the record and of its sub-records. A record already
        registered keeps its object. @returns the record's object */
    v8::Local<v8::Object> registerObjects (void* record, ObjectKind kind, uint64_t serial = 0);

    /** Unregisters and detaches the objects of the record and of its sub-records. */
    void detachObjects (const void* record, ObjectKind kind);

    /** The record that a script object of this kind refers to: null for another kind, a plain
        object, a detached object, or an object whose model went. The model it belongs to is
        handed out too (it may be another editor). */
    static void* recordOf (v8::Local<v8::Value> value, ObjectKind kind, JSSliceEditorModel** owner = nullptr);

    /** Whether the value is a script object of that kind at all (detached or not). */
    static bool isObjectOfKind (v8::Local<v8::Value> value, ObjectKind kind);

    /** Frees the retired slices after detaching their objects. */
    void reapRetiredSlices();

private:
    struct ObjectEntry
    {
        v8::Global<v8::Object> object;
        uint64_t serial = 0;
    };

    using ObjectKey = std::pair<const void*, ObjectKind>;

    static void getProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);

    void runEvent (const SliceEditor::EditEvent& event);
    bool isCurrent (const void* record, ObjectKind kind, uint64_t serial) const;

    friend struct SliceEditorObjects;

    SliceEditor::Records records;
    std::atomic<Listener*> sliceListener{nullptr};

    /** Script thread only. */
    std::map<ObjectKey, ObjectEntry> objects;

    JUCE_DECLARE_NON_COPYABLE (JSSliceEditorModel)
};
