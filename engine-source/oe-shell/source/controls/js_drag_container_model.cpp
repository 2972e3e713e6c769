/*
 * Turns a description, given as YAML or as a script object, into the settings a drag needs, and
 * carries the drag's events back to script bindings and callbacks. Both readers store their own
 * values first, then flatten the description into the property table and register the bindings,
 * because the reload behind a binding starts from the values already stored. Readers, accessors
 * and reload share one Settings object behind a mutex that is not recursive, so texts and lists
 * are converted before it is taken. In the other direction the control calls dragStarted,
 * setDragPosition and dragEnded.
 */
#include <controls/js_drag_container_model.h>

#include <controls/js_drag_container_control.h>

#include <ui/keyable.h>
#include <ui/property_mixin.h>
#include <ui/ui_context.h>
#include <ui/varnholt_model_control.h>

#include <utility>

namespace
{
// The table keys without the "&" that marks a binding. reloadSettings reads these same six, so a
// new setting has to be added here, there and to the "&" list in registerBindings.
const char* const settingNames[] = {"drag_group",
                                    "drag_content",
                                    "external_drag_start_action",
                                    "external_drag_end_action",
                                    "destination_can_move_dragged_files",
                                    "externally_dragged_files"};

/** The member of the settings a text accessor or key names, or null. */
std::string* textSetting (JSDragContainerModel::Settings& settings, const std::string& name)
{
    // Matches the script spelling only: "dragGroup" is found, "drag_group" is not. The result
    // points into the object passed in, so a caller passing the shared settings must hold
    // settingsLock for as long as it uses the pointer.
    if (name == "dragGroup")
        return &settings.dragGroup;

    if (name == "dragContent")
        return &settings.dragContent;

    if (name == "externalDragStartAction")
        return &settings.externalDragStartAction;

    if (name == "externalDragEndAction")
        return &settings.externalDragEndAction;

    // Also reached for the flag and the file list, which are no texts; callers handle those two by
    // name before they ask here.
    return nullptr;
}
} // namespace

JSDragContainerModel::JSDragContainerModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
    : UiModelBase (description, isolateToUse)
{
}

//==============================================================================
void JSDragContainerModel::initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    // One getter and one setter serve all six names and tell them apart by the name they are
    // called with. A name added here alone would read as undefined and ignore what is assigned to
    // it.
    for (const auto* name : {"dragGroup", "dragContent", "externalDragStartAction", "externalDragEndAction",
                             "destinationCanMoveDraggedFiles", "externallyDraggedFiles"})
        type->InstanceTemplate()->SetAccessor (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(),
                                               &getAccessor, &setAccessor);
}

bool JSDragContainerModel::readFromYaml (const YAML::Node& node)
{
    // An undefined node is ruled out first, since yaml-cpp throws when the type of an invalid node
    // is asked for. The check on each entry below keeps the same order for a missing key.
    if (node.IsDefined() && node.IsMap())
    {
        // Works on a copy and swaps it in at the end, so a drag that reads the settings meanwhile
        // sees the old set or the new one, not a mixture.
        auto read = getSettings();

        // Only a scalar replaces a text; a null, a list or a map keeps it.
        for (const auto& [key, text] :
             {std::pair ("drag_group", &read.dragGroup), std::pair ("drag_content", &read.dragContent),
              std::pair ("external_drag_start_action", &read.externalDragStartAction),
              std::pair ("external_drag_end_action", &read.externalDragEndAction)})
            if (const auto entry = node[key]; entry.IsDefined() && entry.IsScalar())
                *text = entry.Scalar();

        readYamlFlag (node["destination_can_move_dragged_files"], read.destinationCanMoveDraggedFiles);
        ControlPattern::readYamlTextList (node["externally_dragged_files"], read.externallyDraggedFiles);

        const std::lock_guard<std::mutex> guard (settingsLock);
        settings = std::move (read);
    }

    // Runs after the block above has released the lock. Registering bindings can call
    // reloadSettings at once, and that takes the same mutex.
    const auto keys = flattenYamlProperties (*this, node);

    // The && chain stops at the first false. If the bounds fail, for example, neither clicks nor
    // bindings are read, yet the settings stored above stay. registerBindings returns true, so the
    // result is that of the three steps before it.
    return readBaseFromYaml (node, keys) && HasBounds::readFromYaml (node, keys) &&
           Clickable::readFromYaml (node, keys) && registerBindings (keys);
}

void JSDragContainerModel::readFromJs (v8::Local<v8::Object> options)
{
    auto* scripts = getIsolate();

    PropertyMixin::readOwnProperties (
        scripts, options,
        {"dragGroup", "dragContent", "externalDragStartAction", "externalDragEndAction",
         "destinationCanMoveDraggedFiles", "externallyDraggedFiles"},
        [this, scripts] (const std::string& name, v8::Local<v8::Value> value)
        {
            // Handled before any lock is taken, because setExternallyDraggedFiles locks for
            // itself.
            if (name == "externallyDraggedFiles")
            {
                // An options object that lists no array keeps the list, without an error.
                if (value->IsArray())
                    setExternallyDraggedFiles (value);

                return;
            }

            if (name == "destinationCanMoveDraggedFiles")
            {
                // Script truthiness applies: 0, "", null and undefined give false, while the text
                // "false" gives true.
                const std::lock_guard<std::mutex> guard (settingsLock);
                settings.destinationCanMoveDraggedFiles = value->BooleanValue (scripts);
                return;
            }

            std::string text;

            // Converting an object to text can run its own toString, which may read this model's
            // properties again. Doing it before the lock keeps that from locking the mutex twice
            // on one thread.
            if (!PropertyMixin::scriptValueText (scripts, value, text))
                return;

            const std::lock_guard<std::mutex> guard (settingsLock);

            if (auto* target = textSetting (settings, name))
                *target = std::move (text);
        });

    const auto keys = flattenJsProperties (*this, options);

    // Unlike the YAML path, no step here depends on the success of another, and a text that could
    // not be converted has merely kept its old value.
    HasBounds::readFromJs (options, keys);
    Clickable::readFromJs (options, keys);
    readBaseFromJs (options, keys);
    registerBindings (keys);
}

bool JSDragContainerModel::registerBindings (const BoundKeys& keys)
{
    // One bound key is enough to bind the whole group. With only "drag_content&" bound, a change
    // re-reads all six, and each one without a value in the table falls back to what is stored.
    if (PropertyMixin::firstBoundKey (
            keys, {"drag_group&", "drag_content&", "external_drag_start_action&", "external_drag_end_action&",
                   "destination_can_move_dragged_files&", "externally_dragged_files&"}) != nullptr)
        bindProperties (std::vector<std::string> (std::begin (settingNames), std::end (settingNames)),
                        [] (UiModelBase& model)
                        { static_cast<JSDragContainerModel&> (model).reloadSettings(); });

    // Looked up on each registration, bound settings or not. A null pointer means the position is
    // not bound, which setDragPosition checks; the lookup needs the table already filled by the
    // flatten step.
    dragPositionXProperty = findBoundProperty ("drag_position.x");
    dragPositionYProperty = findBoundProperty ("drag_position.y");
    return true;
}

void JSDragContainerModel::reloadSettings()
{
    // The stored values serve as the defaults for the lookups below. The lock is free during those
    // lookups and is taken again only to put the finished set in place.
    auto read = getSettings();

    read.dragGroup = getString ("drag_group", read.dragGroup);
    read.dragContent = getString ("drag_content", read.dragContent);
    read.externalDragStartAction = getString ("external_drag_start_action", read.externalDragStartAction);
    read.externalDragEndAction = getString ("external_drag_end_action", read.externalDragEndAction);
    read.destinationCanMoveDraggedFiles =
        getBool ("destination_can_move_dragged_files", read.destinationCanMoveDraggedFiles);
    read.externallyDraggedFiles = getStrings ("externally_dragged_files", read.externallyDraggedFiles);

    const std::lock_guard<std::mutex> guard (settingsLock);
    settings = std::move (read);
}

juce::Component* JSDragContainerModel::createControl()
{
    return ControlPattern::createControlFor<JSDragContainerControl> (*this);
}

//==============================================================================
JSDragContainerModel::Settings JSDragContainerModel::getSettings() const
{
    // The returned copy is complete before the guard goes out of scope, so callers hold no
    // reference into the shared settings. Calling this with settingsLock already held would lock
    // it twice.
    const std::lock_guard<std::mutex> guard (settingsLock);
    return settings;
}

std::string JSDragContainerModel::getDragGroup() const
{
    const std::lock_guard<std::mutex> guard (settingsLock);
    return settings.dragGroup;
}

std::string JSDragContainerModel::getDragContent() const
{
    const std::lock_guard<std::mutex> guard (settingsLock);
    return settings.dragContent;
}

bool JSDragContainerModel::setExternallyDraggedFiles (v8::Local<v8::Value> value)
{
    // The array is read into a local list first, so a failed conversion leaves the stored paths
    // untouched. A successful one replaces the whole list, and an empty array therefore clears it.
    std::vector<std::string> files;

    if (!ControlPattern::readJsStringArray (getIsolate(), value, files))
        return false;

    const std::lock_guard<std::mutex> guard (settingsLock);
    settings.externallyDraggedFiles = std::move (files);
    return true;
}

//==============================================================================
void JSDragContainerModel::setDragPosition (int x, int y)
{
    // Both values start at -1, so a drag that ends without having moved posts nothing. Moves to
    // (5, 7), (5, 7) and (6, 7) post twice, and the reset to (-1, -1) posts once more.
    if (x == dragX.load() && y == dragY.load())
        return;

    dragX = x;
    dragY = y;

    if (auto* property = dragPositionXProperty.load())
        property->setInt (x);

    if (auto* property = dragPositionYProperty.load())
        property->setInt (y);

    // The task carries the position by value: later moves do not change one already queued.
    postToScriptThread (
        [x, y] (UiModelBase& model)
        {
            // The script object is created inside the task because V8 handles may be made only by
            // the thread that is using the isolate.
            v8::Local<v8::Value> argument = ControlPattern::makeJsPosition (model.getIsolate(), x, y);
            model.callJsCallback ("dragPosition", 1, &argument);
        });
}

void JSDragContainerModel::dragStarted (const std::string& group)
{
    // Without a context only the binding is skipped; the "dragStarted" callback below is still
    // told.
    if (auto* context = getUiContext())
        context->postBindingText (getSettings().externalDragStartAction, group);

    onPropertyChanged ("dragStarted", group);
}

void JSDragContainerModel::dragEnded()
{
    // One snapshot supplies both the action and the group. If a script changes dragGroup from "a"
    // to "b" during the drag, the start has reported "a" and the end reports "b".
    const auto current = getSettings();

    if (auto* context = getUiContext())
        context->postBindingText (current.externalDragEndAction, current.dragGroup);

    onPropertyChanged ("dragEnded", current.dragGroup);
    // Comes last so that the script hears of the end before the position is reset. The reset also
    // makes the first move of the next drag count as a change, even at the point where this one
    // stopped.
    setDragPosition (-1, -1);
}

//==============================================================================
void JSDragContainerModel::getAccessor (v8::Local<v8::Name> name,
                                        const v8::PropertyCallbackInfo<v8::Value>& info)
{
    UiModelBase::guardCallback (
        info,
        [&]
        {
            const auto accessed = PropertyMixin::accessedModelOf<JSDragContainerModel> (name, info);
            auto* isolate = info.GetIsolate();

            if (accessed.model == nullptr)
                return;

            // A private copy, so no lock is held while script values are created. It is not const
            // because textSetting takes a mutable reference.
            auto current = accessed.model->getSettings();

            if (accessed.name == "destinationCanMoveDraggedFiles")
                return info.GetReturnValue().Set (current.destinationCanMoveDraggedFiles);

            // The script receives an array built from the copy. Pushing a path onto it does not
            // change the model; the array has to be assigned back.
            if (accessed.name == "externallyDraggedFiles")
                return info.GetReturnValue().Set (
                    ControlPattern::makeJsStringArray (isolate, current.externallyDraggedFiles));

            if (auto* text = textSetting (current, accessed.name))
                info.GetReturnValue().Set (PropertyMixin::scriptString (isolate, *text));
        });
}

void JSDragContainerModel::setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                        const v8::PropertyCallbackInfo<void>& info)
{
    UiModelBase::guardCallback (info,
                                [&]
                                {
                                    const auto accessed =
                                        PropertyMixin::accessedModelOf<JSDragContainerModel> (name, info);
                                    auto* isolate = info.GetIsolate();
                                    auto* model = accessed.model;

                                    if (model == nullptr)
                                        return;

                                    if (accessed.name == "externallyDraggedFiles")
                                    {
                                        // The result can be ignored: for a value that is no array
                                        // the TypeError is already pending, and the list is
                                        // unchanged. This is stricter than readFromJs, which skips
                                        // such a value silently.
                                        model->setExternallyDraggedFiles (value);
                                        return;
                                    }

                                    if (accessed.name == "destinationCanMoveDraggedFiles")
                                    {
                                        const std::lock_guard<std::mutex> guard (model->settingsLock);
                                        model->settings.destinationCanMoveDraggedFiles =
                                            value->BooleanValue (isolate);
                                        return;
                                    }

                                    std::string converted;

                                    // A failed conversion leaves the setting as it was. As in
                                    // readFromJs, the conversion comes before the lock because it
                                    // may run script code.
                                    if (!PropertyMixin::scriptValueText (isolate, value, converted))
                                        return;

                                    const std::lock_guard<std::mutex> guard (model->settingsLock);

                                    if (auto* text = textSetting (model->settings, accessed.name))
                                        *text = std::move (converted);
                                });
}
