/*
 * Holds a drag target's group and binding name and passes dropped content on to the script. Either
 * reader stores the two texts, flattens the description into the property table and registers
 * bindings last; from then on a bound change arrives through reloadTexts and a script assignment
 * through setAccessor. All of them share the two texts behind textLock, which is not recursive, so
 * none may call a getter while holding it. A drop runs from the control into dropped, which tells
 * the binding first and the callback second.
 */
#include <controls/js_drag_target_model.h>

#include <controls/js_drag_target_control.h>

#include <ui/property_mixin.h>
#include <ui/ui_context.h>
#include <ui/varnholt_model_control.h>

#include <utility>

JSDragTargetModel::JSDragTargetModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
    : UiModelBase (description, isolateToUse)
{
}

//==============================================================================
void JSDragTargetModel::initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    // These two names are all that the shared accessors tell apart: each tests for "dragGroup" and
    // treats anything else as "onDrop". A third name would need its own test in both.
    for (const auto* name : {"dragGroup", "onDrop"})
        type->InstanceTemplate()->SetAccessor (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(),
                                               &getAccessor, &setAccessor);
}

bool JSDragTargetModel::readFromYaml (const YAML::Node& node)
{
    // A node that is no map skips only the two texts; the common steps below still receive it and
    // decide the result.
    if (node.IsDefined() && node.IsMap())
    {
        // Held for the whole loop because the pairs point straight at the members. The scope has
        // to end before registerBindings, whose reload takes the same lock.
        const std::lock_guard<std::mutex> guard (textLock);

        // Only a scalar replaces a text; a null, a list or a map keeps it.
        for (const auto& [key, text] : {std::pair ("drag_group", &dragGroup), std::pair ("on_drop", &onDrop)})
            if (const auto entry = node[key]; entry.IsDefined() && entry.IsScalar())
                *text = entry.Scalar();
    }

    const auto keys = flattenYamlProperties (*this, node);

    // Bindings are registered only if the base, the bounds and the clicks were all read. A failure
    // there does not undo the texts stored above.
    return readBaseFromYaml (node, keys) && HasBounds::readFromYaml (node, keys) &&
           Clickable::readFromYaml (node, keys) && registerBindings (keys);
}

void JSDragTargetModel::readFromJs (v8::Local<v8::Object> options)
{
    auto* scripts = getIsolate();

    PropertyMixin::readOwnProperties (scripts, options, {"dragGroup", "onDrop"},
                                      [this, scripts] (const std::string& name, v8::Local<v8::Value> value)
                                      {
                                          std::string text;

                                          // Converted before the lock is taken, since turning an
                                          // object into text can run script code that reads these
                                          // properties. On failure the old text stays.
                                          if (!PropertyMixin::scriptValueText (scripts, value, text))
                                              return;

                                          const std::lock_guard<std::mutex> guard (textLock);
                                          (name == "dragGroup" ? dragGroup : onDrop) = std::move (text);
                                      });

    // Follows the block above so that both texts are in place as defaults when a binding makes
    // reloadTexts run.
    const auto keys = flattenJsProperties (*this, options);

    Clickable::readFromJs (options, keys);
    HasBounds::readFromJs (options, keys);
    readBaseFromJs (options, keys);
    registerBindings (keys);
}

bool JSDragTargetModel::registerBindings (const BoundKeys& keys)
{
    // Either key binds both texts: with only "on_drop&" bound, drag_group is looked up again on
    // each change too and keeps its stored text if the table has none.
    if (PropertyMixin::firstBoundKey (keys, {"drag_group&", "on_drop&"}) != nullptr)
        bindProperties ({"drag_group", "on_drop"},
                        [] (UiModelBase& model) { static_cast<JSDragTargetModel&> (model).reloadTexts(); });

    return true;
}

void JSDragTargetModel::reloadTexts()
{
    // The getters lock one after the other and release again, so textLock must not be held yet.
    // Both new texts are then stored under a single lock, which keeps a reader from finding one of
    // them half written.
    auto group = getDragGroup();
    auto binding = getOnDrop();
    group = getString ("drag_group", group);
    binding = getString ("on_drop", binding);

    const std::lock_guard<std::mutex> guard (textLock);
    dragGroup = std::move (group);
    onDrop = std::move (binding);
}

juce::Component* JSDragTargetModel::createControl()
{
    return ControlPattern::createControlFor<JSDragTargetControl> (*this);
}

//==============================================================================
std::string JSDragTargetModel::getDragGroup() const
{
    // The copy is made before the guard is released, so the caller's text stays valid when a
    // script assigns a new group.
    const std::lock_guard<std::mutex> guard (textLock);
    return dragGroup;
}

std::string JSDragTargetModel::getOnDrop() const
{
    const std::lock_guard<std::mutex> guard (textLock);
    return onDrop;
}

void JSDragTargetModel::dropped (const std::string& content)
{
    // The binding name is read at the moment of the drop, so an onDrop assigned during the drag
    // already counts. Without a context only this step is skipped.
    if (auto* context = getUiContext())
        context->postBindingText (getOnDrop(), content);

    onPropertyChanged ("drop", content);
}

//==============================================================================
void JSDragTargetModel::getAccessor (v8::Local<v8::Name> name,
                                     const v8::PropertyCallbackInfo<v8::Value>& info)
{
    UiModelBase::guardCallback (
        info,
        [&]
        {
            const auto accessed = PropertyMixin::accessedModelOf<JSDragTargetModel> (name, info);

            // With no model behind the object nothing is set, and the script reads undefined.
            if (accessed.model == nullptr)
                return;

            const auto text =
                accessed.name == "dragGroup" ? accessed.model->getDragGroup() : accessed.model->getOnDrop();
            info.GetReturnValue().Set (PropertyMixin::scriptString (info.GetIsolate(), text));
        });
}

void JSDragTargetModel::setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                     const v8::PropertyCallbackInfo<void>& info)
{
    UiModelBase::guardCallback (info,
                                [&]
                                {
                                    const auto accessed =
                                        PropertyMixin::accessedModelOf<JSDragTargetModel> (name, info);
                                    std::string converted;

                                    // The order matters: without a model the value is not
                                    // converted at all, so no toString of the script runs for
                                    // nothing.
                                    if (accessed.model == nullptr ||
                                        !PropertyMixin::scriptValueText (info.GetIsolate(), value, converted))
                                        return;

                                    auto* model = accessed.model;
                                    // Taken only for the move into the member, once the conversion
                                    // is done. The new group applies from the next question the
                                    // control asks, even in the middle of a drag.
                                    const std::lock_guard<std::mutex> guard (model->textLock);
                                    (accessed.name == "dragGroup" ? model->dragGroup : model->onDrop) =
                                        std::move (converted);
                                });
}
