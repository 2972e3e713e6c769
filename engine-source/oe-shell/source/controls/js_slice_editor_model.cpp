/*
 * Connects the slice records to the script: property reads and writes go through one accessor pair
 * to SliceEditorObjects, and user edits come back as tasks that call the script's callbacks. The
 * table `objects` maps a record's address and kind to its script object; registerObjects fills it
 * and detachObjects empties it, both walking the sub-records first. Since a task runs some time
 * after the edit it reports, runEvent checks that an element is still the same one before handing
 * its object out. The records' lock is released before V8 objects are made or callbacks run.
 */
#include <controls/js_slice_editor_model.h>

#include <controls/js_slice_editor_objects.h>
#include <controls/slice_editor_rules.h>

#include <ui/property_mixin.h>

#include <controls/js_slice_editor_control.h>

using SliceEditor::EditEvent;
using SliceEditor::EditEventKind;
using SliceEditor::Slice;

//==============================================================================
JSSliceEditorModel::JSSliceEditorModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
    : UiModelBase (description, isolateToUse)
{
    // The values are copied, changed in one field and handed back whole, so the other background
    // settings keep what the base gave them.
    auto background = getBackgroundValues();
    background.backgroundColour = "00FFFFFF";
    setBackgroundValues (std::move (background));

    // The fixed sub-objects are made once, so that every read gives the same object.
    registerObjects (&records.zoom, ObjectKind::zoom);
    registerObjects (&records.grid, ObjectKind::grid);
    registerObjects (&records.sliceStyles, ObjectKind::styleSet);
    registerObjects (&records.selectionAreaStyle, ObjectKind::selectionAreaStyle);
}

JSSliceEditorModel::~JSSliceEditorModel()
{
    // No posted task and no kept object reaches the records from here on.
    beginTeardown();

    // Each Get() below creates a local handle, which needs an open scope.
    const v8::HandleScope scope (getIsolate());

    // The script may hold these objects longer than the model lives. Clearing the table alone
    // would drop the model's handles but leave the objects referring to records about to be
    // destroyed.
    for (auto& entry : objects)
        SliceEditorObjects::detach (entry.second.object.Get (getIsolate()));

    objects.clear();
}

//==============================================================================
void JSSliceEditorModel::registerClass()
{
    ControlPattern::ControlClass<JSSliceEditorModel>::registerClass ({"slice_editor"}, "SliceEditor");
}

void JSSliceEditorModel::initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    auto instance = type->InstanceTemplate();

    // One getter and setter pair serves every name; the name V8 passes in tells them which
    // property is meant.
    for (const auto* name : SliceEditorObjects::editorPropertyNames())
        instance->SetAccessor (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(), &getProperty, &setProperty);

    SliceEditorObjects::initTemplates (isolate, type);
}

void JSSliceEditorModel::forgetOwnTemplates (v8::Isolate* isolate)
{
    SliceEditorObjects::forgetTemplates (isolate);
}

bool JSSliceEditorModel::readFromYaml (const YAML::Node& node)
{
    SliceEditorObjects::readEditorFromYaml (*this, node);

    // Built once, before the mixin readers, because each of them is given the same set of bound
    // keys.
    const auto boundKeys = flattenYamlProperties (*this, node);

    // The play edition's editor takes no clicks: it reads no click keys.
    return readBaseFromYaml (node, boundKeys) && HasBounds::readFromYaml (node, boundKeys) &&
           HasBackground::readFromYaml (node, boundKeys) &&
           (isPlayEdition() || Clickable::readFromYaml (node, boundKeys));
}

void JSSliceEditorModel::readFromJs (v8::Local<v8::Object> options)
{
    SliceEditorObjects::readEditorFromJs (*this, options);

    const auto boundKeys = flattenJsProperties (*this, options);
    HasBackground::readFromJs (options, boundKeys);
    HasBounds::readFromJs (options, boundKeys);
    readBaseFromJs (options, boundKeys);

    if (!isPlayEdition())
        Clickable::readFromJs (options, boundKeys);
}

juce::Component* JSSliceEditorModel::createControl()
{
    return ControlPattern::createControlFor<JSSliceEditorControl> (*this);
}

//==============================================================================
void JSSliceEditorModel::getProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&]
                   {
                       // The cast gives null when the holder belongs to no model of this type; no
                       // return value is set then, so the script reads undefined.
                       if (auto* model = dynamic_cast<JSSliceEditorModel*> (fromJs (info.Holder())))
                       {
                           // Utf8Value holds a null pointer when the name can't be converted, so
                           // an empty name stands in for it.
                           const v8::String::Utf8Value utf8 (info.GetIsolate(), name);
                           SliceEditorObjects::getEditorProperty (*model, *utf8 != nullptr ? *utf8 : "", info);
                       }
                   });
}

void JSSliceEditorModel::setProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                      const v8::PropertyCallbackInfo<void>& info)
{
    guardCallback (info,
                   [&]
                   {
                       // A write through a holder that is no slice editor is dropped without an
                       // error.
                       if (auto* model = dynamic_cast<JSSliceEditorModel*> (fromJs (info.Holder())))
                       {
                           const v8::String::Utf8Value utf8 (info.GetIsolate(), name);
                           SliceEditorObjects::setEditorProperty (*model, *utf8 != nullptr ? *utf8 : "", value);
                       }
                   });
}

//==============================================================================
void JSSliceEditorModel::notifyControl()
{
    // The listener is looked up when the call is delivered, not when it is requested, so a control
    // that unregistered in between is not called.
    ControlPattern::notifyControl (
        *this,
        [] (UiModelBase& model)
        {
            if (auto* listener = static_cast<JSSliceEditorModel&> (model).getSliceListener())
                listener->contentChanged();
        },
        ControlPattern::Delivery::postedInPlayEdition);
}

void JSSliceEditorModel::postEvents (std::vector<EditEvent> events)
{
    // Each task owns its event by move, so nothing in it depends on the vector, which ends with
    // this call.
    for (auto& event : events)
        postToScriptThread ([event = std::move (event)] (UiModelBase& model)
                            { static_cast<JSSliceEditorModel&> (model).runEvent (event); });
}

// An address alone doesn't identify an element, as a new one can be allocated where a freed one
// lay. If the table holds serial 9 for an address, an event recorded there with serial 7 is stale
// and gets false. A null or unregistered record gets false too.
bool JSSliceEditorModel::isCurrent (const void* record, ObjectKind kind, uint64_t serial) const
{
    const auto found = objects.find ({record, kind});
    return record != nullptr && found != objects.end() && found->second.serial == serial;
}

void JSSliceEditorModel::runEvent (const EditEvent& event)
{
    auto* scriptIsolate = getIsolate();
    const v8::HandleScope scope (scriptIsolate);

    switch (event.kind)
    {
        case EditEventKind::sliceAdded:
        {
            // The slice may have gone again (the user deleted it) before this task ran.
            auto* slice = const_cast<Slice*> (event.slice.record);
            bool live = false;
            {
                const std::lock_guard<std::mutex> lock (records.modelLock);
                // The order matters: the serial is read only if the records still contain the
                // slice, so a freed slice is never dereferenced.
                live = records.contains (slice) && slice->serial == event.slice.serial;
            }

            if (!live)
                return;

            // The lock is released by now, because the callback can run script that uses the
            // editor and takes it again. The slice stays valid meanwhile: a removal by the user
            // only retires it until a task on this same thread reaps it.
            v8::Local<v8::Value> argument = registerObjects (slice, ObjectKind::slice, event.slice.serial);
            callJsCallback ("sliceAdded", 1, &argument);
            return;
        }

        case EditEventKind::sliceChanged:
        case EditEventKind::markerChanged:
        {
            const bool isSlice = event.kind == EditEventKind::sliceChanged;
            // Both branches are cast to const void* to give the conditional one type, which is
            // also the type the table is keyed by.
            const void* record = isSlice ? (const void*)event.slice.record : (const void*)event.marker.record;
            const auto kind = isSlice ? ObjectKind::slice : ObjectKind::marker;

            // An event for an element whose object was detached is dropped; without this check
            // objectFor would return an empty handle and pass it to the callback.
            if (!isCurrent (record, kind, isSlice ? event.slice.serial : event.marker.serial))
                return;

            v8::Local<v8::Value> argument = objectFor (record, kind);
            callJsCallback (isSlice ? "sliceChanged" : "markerChanged", 1, &argument);
            return;
        }

        case EditEventKind::modulationChanged:
        {
            // The callback receives both objects, so the event is dropped if either the modulation
            // or its slice has gone.
            if (!isCurrent (event.modulation.record, ObjectKind::modulation, event.modulation.serial) ||
                !isCurrent (event.slice.record, ObjectKind::slice, event.slice.serial))
                return;

            v8::Local<v8::Value> arguments[] = {objectFor (event.modulation.record, ObjectKind::modulation),
                                                objectFor (event.slice.record, ObjectKind::slice),
                                                v8::Number::New (scriptIsolate, event.value)};
            callJsCallback ("modulationChanged", 3, arguments);
            return;
        }

        case EditEventKind::slicesRemoved:
        {
            // The objects of the removed slices are detached before the script hears of it.
            reapRetiredSlices();
            auto context = scriptIsolate->GetCurrentContext();
            auto removed = v8::Array::New (scriptIsolate, (int)event.removedValues.size());

            // The script gets plain numbers, which stay usable after the slices are freed. The
            // unsigned constructor keeps large values positive: 3000000000 arrives as such and not
            // as a negative number.
            for (size_t i = 0; i < event.removedValues.size(); ++i)
                removed->Set (context, (uint32_t)i, v8::Integer::NewFromUnsigned (scriptIsolate, event.removedValues[i])).Check();

            v8::Local<v8::Value> argument = removed;
            callJsCallback ("slicesRemoved", 1, &argument);
            return;
        }
    }
}

void JSSliceEditorModel::reapRetiredSlices()
{
    // Declared outside the locked scope so that the slices outlive the loop below: detaching walks
    // their sub-records, and the memory is freed when the function returns.
    std::vector<std::unique_ptr<Slice>> retired;
    {
        const std::lock_guard<std::mutex> lock (records.modelLock);
        retired = records.takeRetiredSlices();
    }

    for (const auto& slice : retired)
        detachObjects (slice.get(), ObjectKind::slice);
}

//==============================================================================
v8::Local<v8::Object> JSSliceEditorModel::objectFor (const void* record, ObjectKind kind) const
{
    const auto found = objects.find ({record, kind});
    return found != objects.end() ? found->second.object.Get (getIsolate()) : v8::Local<v8::Object>();
}

v8::Local<v8::Object> JSSliceEditorModel::objectOrEmptyFor (const void* record, ObjectKind kind) const
{
    const auto object = objectFor (record, kind);
    return object.IsEmpty() ? v8::Object::New (getIsolate()) : object;
}

v8::Local<v8::Object> JSSliceEditorModel::registerObjects (void* record, ObjectKind kind, uint64_t serial)
{
    // Runs even if the record itself is registered already, so sub-records without an object get
    // theirs. They are passed no serial, so a new entry for one holds 0 and isCurrent matches it
    // only against 0.
    SliceEditorObjects::forEachSubRecord (record, kind, [this] (void* sub, ObjectKind subKind) { registerObjects (sub, subKind); });

    // The existing entry keeps its old serial; the one passed in is ignored.
    if (const auto existing = objectFor (record, kind); !existing.IsEmpty())
        return existing;

    const auto object = SliceEditorObjects::makeObject (*this, record, kind);

    // Nothing is stored in this case, so a later call for the same record tries again.
    if (object.IsEmpty())
        return v8::Object::New (getIsolate());

    auto& entry = objects[{record, kind}];
    entry.object.Reset (getIsolate(), object);
    entry.serial = serial;
    return object;
}

void JSSliceEditorModel::detachObjects (const void* record, ObjectKind kind)
{
    // The record must still be alive here, since its sub-records are reached through it. They are
    // detached before the lookup below, so they are handled even if the record has no entry of its
    // own.
    SliceEditorObjects::forEachSubRecord (const_cast<void*> (record), kind,
                                          [this] (void* sub, ObjectKind subKind) { detachObjects (sub, subKind); });

    const auto found = objects.find ({record, kind});

    if (found == objects.end())
        return;

    // Detaching comes before erasing, because the entry's handle is the way to the object, and
    // script code may go on using that object afterwards.
    SliceEditorObjects::detach (found->second.object.Get (getIsolate()));
    objects.erase (found);
}

void* JSSliceEditorModel::recordOf (v8::Local<v8::Value> value, ObjectKind kind, JSSliceEditorModel** owner)
{
    return SliceEditorObjects::recordOf (value, kind, owner);
}

bool JSSliceEditorModel::isObjectOfKind (v8::Local<v8::Value> value, ObjectKind kind)
{
    return SliceEditorObjects::isObjectOfKind (value, kind);
}
