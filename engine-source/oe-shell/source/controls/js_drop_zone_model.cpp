/*
 * Decides which file drags a drop zone takes and passes each report on twice: into the bound
 * property entries, then as a call posted to the script. The description readers fill the type
 * list and look the entries up once; the drag reports then write through those stored pointers.
 * The list and its accept-all flag change together under one lock, while the position is held in
 * atomics.
 */
#include <controls/js_drop_zone_model.h>

#include <controls/js_drop_zone_control.h>

#include <ui/property_mixin.h>
#include <ui/varnholt_model_control.h>

#include <algorithm>
#include <utility>

namespace
{
/** The entry without its asterisks: what a path must end with. */
std::string suffixOf (const std::string& entry)
{
    // "*.wav" becomes ".wav". Asterisks are dropped wherever they stand, so "a*b" becomes "ab" and
    // matches paths ending in "ab", not paths with something in between.
    std::string suffix;

    for (const auto character : entry)
        if (character != '*')
            suffix += character;

    return suffix;
}

bool endsWith (const std::string& text, const std::string& suffix)
{
    // The size test has to come first: std::equal reads as many characters of the text as the
    // suffix holds and would run past the front of a shorter one. An empty suffix compares nothing
    // and gives true.
    return text.size() >= suffix.size() && std::equal (suffix.rbegin(), suffix.rend(), text.rbegin());
}
} // namespace

bool dropZoneAcceptsAllFiles (const std::vector<std::string>& acceptedFileTypes)
{
    return std::find (acceptedFileTypes.begin(), acceptedFileTypes.end(), "*") != acceptedFileTypes.end();
}

bool dropZoneAcceptsDrag (const std::vector<std::string>& acceptedFileTypes,
                          const std::vector<std::string>& paths)
{
    // "*" would also match below through its empty suffix, but only when there is a path to test;
    // here it accepts an empty list of paths too.
    if (dropZoneAcceptsAllFiles (acceptedFileTypes))
        return true;

    // With the entries "*.wav" and "*.aif", the paths "a.txt" and "b.aif" are accepted: the first
    // path fails both, the second ends with ".aif".
    for (const auto& path : paths)
        for (const auto& entry : acceptedFileTypes)
            if (endsWith (path, suffixOf (entry)))
                return true;

    return false;
}

//==============================================================================
JSDropZoneModel::JSDropZoneModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
    : UiModelBase (description, isolateToUse)
{
}

void JSDropZoneModel::initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    type->InstanceTemplate()->SetAccessor (v8::String::NewFromUtf8Literal (isolate, "acceptedFileTypes"),
                                           &getAccessor, &setAccessor);
}

bool JSDropZoneModel::readFromYaml (const YAML::Node& node)
{
    // Only a map is indexed, because yaml-cpp throws when a scalar is subscripted.
    if (node.IsDefined() && node.IsMap())
    {
        std::vector<std::string> types;

        if (ControlPattern::readYamlTextList (node["accepted_file_types"], types))
            setAcceptedFileTypes (std::move (types));
    }

    const auto keys = flattenYamlProperties (*this, node);

    // The chain stops at the first reader that fails, and the zone's bindings come last, so they
    // are read only after the others succeeded. The type list was set above and stays set even
    // then.
    return readBaseFromYaml (node, keys) && HasBounds::readFromYaml (node, keys) &&
           Clickable::readFromYaml (node, keys) && readBindings (keys);
}

void JSDropZoneModel::readFromJs (v8::Local<v8::Object> options)
{
    auto* scripts = getIsolate();

    PropertyMixin::readOwnProperties (scripts, options, {"acceptedFileTypes"},
                                      [this, scripts] (const std::string&, v8::Local<v8::Value> value)
                                      {
                                          // A description's value that is no array is passed
                                          // over without an error.
                                          std::vector<std::string> types;

                                          if (value->IsArray() &&
                                              ControlPattern::readJsStringArray (scripts, value, types))
                                              setAcceptedFileTypes (std::move (types));
                                      });

    const auto keys = flattenJsProperties (*this, options);

    Clickable::readFromJs (options, keys);
    HasBounds::readFromJs (options, keys);
    readBaseFromJs (options, keys);
    readBindings (keys);
}

bool JSDropZoneModel::readBindings (const BoundKeys& keys)
{
    // The trailing "&" marks the bound form of the key. The current list goes along as the
    // fallback for the bound value.
    if (keys.count ("accepted_file_types&") > 0)
        bindProperties ({"accepted_file_types"},
                        [] (UiModelBase& base)
                        {
                            auto& model = static_cast<JSDropZoneModel&> (base);
                            model.setAcceptedFileTypes (
                                model.getStrings ("accepted_file_types", model.getAcceptedFileTypes()));
                        });

    // Keeping the address spares the drag reports a table lookup on the message thread. A name
    // that is not bound leaves its pointer null, and the reports skip that write.
    if (auto* entry = boundEntry ("drag_position.x"))
        dragPositionXProperty = entry;

    if (auto* entry = boundEntry ("drag_position.y"))
        dragPositionYProperty = entry;

    if (auto* entry = boundEntry ("dragged_files"))
        draggedFilesProperty = entry;

    if (auto* entry = boundEntry ("dropped_files"))
        droppedFilesProperty = entry;

    return true;
}

UiProperty* JSDropZoneModel::boundEntry (const char* name)
{
    // Has to be a reference to the model's own table: the address returned below would dangle if
    // it pointed into a copy.
    auto& table = getProperties();
    const auto found = table.find (name);
    return found != table.end() ? &found->second : nullptr;
}

juce::Component* JSDropZoneModel::createControl()
{
    return ControlPattern::createControlFor<JSDropZoneControl> (*this);
}

//==============================================================================
std::vector<std::string> JSDropZoneModel::getAcceptedFileTypes() const
{
    // The returned copy is made before the guard lets go, so a replacement on another thread
    // cannot change the list halfway through.
    const std::lock_guard<std::mutex> guard (typesLock);
    return acceptedFileTypes;
}

void JSDropZoneModel::setAcceptedFileTypes (std::vector<std::string> types)
{
    // Worked out before the list is moved from, as the search needs its entries. The list and the
    // flag are then stored under one lock, so no reader sees a new list with an old flag.
    const auto all = dropZoneAcceptsAllFiles (types);
    const std::lock_guard<std::mutex> guard (typesLock);
    acceptedFileTypes = std::move (types);
    acceptAll = all;
}

bool JSDropZoneModel::acceptsAllFiles() const
{
    const std::lock_guard<std::mutex> guard (typesLock);
    return acceptAll;
}

bool JSDropZoneModel::isInterestedIn (const std::vector<std::string>& paths) const
{
    // Compares against a copy, so the lock is not held while the paths are tested.
    return dropZoneAcceptsDrag (getAcceptedFileTypes(), paths);
}

//==============================================================================
void JSDropZoneModel::setDragPosition (int newX, int newY)
{
    // After 10, 20 a second 10, 20 ends here, while 10, 21 goes on: both bound values are written,
    // though only y changed, and one call is posted.
    if (!isAlive() || (newX == dragX.load() && newY == dragY.load()))
        return;

    dragX = newX;
    dragY = newY;

    if (auto* entry = dragPositionXProperty.load())
        entry->setInt (newX);

    if (auto* entry = dragPositionYProperty.load())
        entry->setInt (newY);

    // The task carries the position it was made with: later moves do not change it.
    postToScriptThread (
        [newX, newY] (UiModelBase& model)
        {
            auto* scripts = model.getIsolate();
            // Must exist before the context is fetched, since that already creates a local handle.
            // It releases the handles of this call when the task ends.
            const v8::HandleScope scope (scripts);
            auto context = scripts->GetCurrentContext();

            if (context.IsEmpty() || !model.hasCallback ("dragPosition"))
                return;

            v8::Local<v8::Value> argument = ControlPattern::makeJsPosition (scripts, newX, newY);
            model.callJsCallback ("dragPosition", 1, &argument);
        });
}

void JSDropZoneModel::dragEntered (std::vector<std::string> paths, int atX, int atY)
{
    // A model whose teardown has begun writes into no binding (its posted calls would not run).
    if (!isAlive())
        return;

    // The position goes first, so its call is posted before the one with the files.
    setDragPosition (atX, atY);

    if (auto* entry = draggedFilesProperty.load())
        entry->setStrings (paths);

    // The list may be moved from only now, because the binding above still needed it.
    postEventWithList (*this, "draggedFiles", std::move (paths));
}

void JSDropZoneModel::dragExited()
{
    if (!isAlive())
        return;

    // Stored directly, as setDragPosition would send -1, -1 to the bindings and the script. A zone
    // left at 0, 5 and entered again at 0, 5 thus reports the position anew.
    dragX = -1;
    dragY = -1;

    if (auto* entry = draggedFilesProperty.load())
        entry->setStrings ({});

    postEventWithList (*this, "draggedFiles", {});
}

void JSDropZoneModel::filesDropped (std::vector<std::string> paths, int atX, int atY)
{
    if (!isAlive())
        return;

    // A drop at 40, 12 right after a move to 40, 12 posts no position, only the two lists below.
    setDragPosition (atX, atY);

    if (auto* entry = draggedFilesProperty.load())
        entry->setStrings ({});

    if (auto* entry = droppedFilesProperty.load())
        entry->setStrings (paths);

    postEventWithList (*this, "draggedFiles", {});
    postEventWithList (*this, "droppedFiles", std::move (paths));
}

//==============================================================================
void JSDropZoneModel::getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    UiModelBase::guardCallback (
        info,
        [&]
        {
            const auto accessed = PropertyMixin::accessedModelOf<JSDropZoneModel> (name, info);

            // Returning without setting a value makes the script read undefined.
            if (accessed.model == nullptr || accessed.name != "acceptedFileTypes")
                return;

            info.GetReturnValue().Set (
                ControlPattern::makeJsStringArray (info.GetIsolate(), accessed.model->getAcceptedFileTypes()));
        });
}

void JSDropZoneModel::setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                   const v8::PropertyCallbackInfo<void>& info)
{
    UiModelBase::guardCallback (info,
                                [&]
                                {
                                    const auto accessed =
                                        PropertyMixin::accessedModelOf<JSDropZoneModel> (name, info);

                                    if (accessed.model == nullptr || accessed.name != "acceptedFileTypes")
                                        return;

                                    // Throws "Expected an array" for anything else, keeping the list.
                                    std::vector<std::string> types;

                                    // The array is converted into a local list first, so the
                                    // model's list is replaced only once the whole conversion has
                                    // succeeded.
                                    if (ControlPattern::readJsStringArray (info.GetIsolate(), value, types))
                                        accessed.model->setAcceptedFileTypes (std::move (types));
                                });
}
