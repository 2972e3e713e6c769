/*
 * Keeps a tag editor's lists, action names and flag, and carries changes between script, bindings
 * and the component. YAML, options, accessors and bindings all store under listsLock; an accessor
 * or binding that changes what is shown then calls a notify method once the lock is released, and
 * the control answers by fetching copies through the getters. Clicks travel the other way, through
 * the post methods to the UI context. The mutex is not recursive, so no getter or notify method
 * may be called while it is held.
 */
#include <controls/js_tag_editor_model.h>

#include <controls/control_component.h>
#include <controls/control_model.h>
#include <controls/js_tag_control.h>
#include <controls/js_tag_editor_control.h>

#include <ui/property_mixin.h>
#include <ui/ui_context.h>

namespace
{
// These are the script's spellings; YAML and the binding keys write remove_action where the script
// has removeAction.
const char* const tagEditorAccessors[] = {"action", "removeAction", "tags", "editable", "value"};
} // namespace

//==============================================================================
JSTagEditorModel::JSTagEditorModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
    : UiModelBase (description, isolateToUse)
{
    createTagObjects();
}

juce::Component* JSTagEditorModel::createControl()
{
    return ControlPattern::createControlFor<JSTagEditorControl> (*this);
}

//==============================================================================
void JSTagEditorModel::initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    JSTagModel::initTemplate (isolate, type);

    // One getter and one setter serve all the names and tell them apart by the accessed name, so a
    // name added here needs a branch in both.
    for (const auto* name : tagEditorAccessors)
        type->InstanceTemplate()->SetAccessor (PropertyMixin::scriptString (isolate, name), &getAccessor,
                                               &setAccessor);
}

void JSTagEditorModel::forgetOwnTemplates (v8::Isolate* isolate)
{
    JSTagModel::forgetIsolate (isolate);
}

//==============================================================================
bool JSTagEditorModel::readFromYaml (const YAML::Node& node)
{
    if (node.IsDefined() && node.IsMap())
    {
        // Held to the end of this block only, so the mixin readers and the binding registration
        // below run without it.
        const std::lock_guard<std::mutex> guard (listsLock);
        TagLists::readYamlTexts (node, "tags", tags);
        TagLists::readYamlNumbers (node, "value", value);

        // A missing entry, or one that is a list or a map, leaves the name as it was.
        for (const auto& [key, member] : {std::pair ("action", &action), std::pair ("remove_action", &removeAction)})
            if (const auto entry = node[key]; entry.IsDefined() && entry.IsScalar())
                *member = entry.Scalar();

        // The result of decode is not needed: for a text that is no boolean it leaves the flag
        // untouched.
        if (const auto entry = node["editable"]; entry.IsDefined() && entry.IsScalar())
            YAML::convert<bool>::decode (entry, editable);
    }

    // Runs for a node that is no map as well, and its result alone decides the method's, since the
    // reads above never fail.
    return TagLists::readMixinsFromYaml (*this, node);
}

void JSTagEditorModel::readFromJs (v8::Local<v8::Object> options)
{
    // The options are read into copies of the present values, so what they leave out keeps its
    // value. Converting a script value may run a toString that reads this model; with the lock
    // held, that getter would wait for its own thread.
    auto* js = getIsolate();
    auto readTexts = getTags();
    auto readValues = getValue();
    auto names = std::pair (getAction(), getRemoveAction());
    auto isEditable = this->isEditable();

    // Anything but an array is passed over for the lists.
    TagLists::readJsLists (js, options, readTexts, readValues);
    PropertyMixin::readOwnProperties (js, options, {"action", "removeAction", "editable"},
                                      [&] (const std::string& name, v8::Local<v8::Value> given)
                                      {
                                          if (name == "action")
                                              PropertyMixin::scriptValueText (js, given, names.first);
                                          else if (name == "removeAction")
                                              PropertyMixin::scriptValueText (js, given, names.second);
                                          else if (name == "editable")
                                              isEditable = given->BooleanValue (js);
                                      });

    {
        // All conversions are done by now, so the lock covers nothing but the moves.
        const std::lock_guard<std::mutex> guard (listsLock);
        tags = std::move (readTexts);
        value = std::move (readValues);
        action = std::move (names.first);
        removeAction = std::move (names.second);
        editable = isEditable;
    }

    TagLists::readMixinsFromJs (*this, options);
}

bool JSTagEditorModel::registerBindings (const BoundKeys& boundKeys)
{
    // The downcast in these callbacks holds because this model binds them for itself.
    if (boundKeys.count ("value&") > 0)
        bindProperties ({"value"}, [] (UiModelBase& model) { static_cast<JSTagEditorModel&> (model).readValue(); });

    // One bound key of the pair binds both names. With only "tags&" given, readTags still asks for
    // "editable" and passes the present flag as the fallback.
    if (PropertyMixin::firstBoundKey (boundKeys, {"tags&", "editable&"}) != nullptr)
        bindProperties ({"tags", "editable"},
                        [] (UiModelBase& model) { static_cast<JSTagEditorModel&> (model).readTags(); });

    if (PropertyMixin::firstBoundKey (boundKeys, {"action&", "remove_action&"}) != nullptr)
        bindProperties ({"action", "remove_action"},
                        [] (UiModelBase& model) { static_cast<JSTagEditorModel&> (model).readActions(); });

    return true;
}

void JSTagEditorModel::readTags()
{
    // The sources are read outside the lock: a source may take locks of its own.
    const auto readTexts = getStrings ("tags", getTags());
    const auto isEditable = getBool ("editable", this->isEditable());

    {
        const std::lock_guard<std::mutex> guard (listsLock);
        tags = readTexts;
        editable = isEditable;
    }

    // The lock must be gone here: on the message thread the control may rebuild at once, and that
    // rebuild fetches the tags through getTags, which takes the same mutex.
    notifyTagsChanged();
}

void JSTagEditorModel::readActions()
{
    // The present names serve as fallbacks, so binding one of the two keeps the other.
    const auto readAction = getString ("action", getAction());
    const auto readRemoveAction = getString ("remove_action", getRemoveAction());

    // The names apply from the next click; the tags are not touched.
    const std::lock_guard<std::mutex> guard (listsLock);
    action = readAction;
    removeAction = readRemoveAction;
}

void JSTagEditorModel::readValue()
{
    // Unlike the tags and the names, the fallback is an empty list and not the present one, and an
    // empty value clears the selection.
    TagLists::replaceUnder (listsLock, value, getDoubles ("value", {}));
    notifyValueChanged();
}

//==============================================================================
std::vector<std::string> JSTagEditorModel::getTags() const
{
    return TagLists::copyUnder (listsLock, tags);
}

std::vector<double> JSTagEditorModel::getValue() const
{
    return TagLists::copyUnder (listsLock, value);
}

std::string JSTagEditorModel::getAction() const
{
    return TagLists::copyUnder (listsLock, action);
}

std::string JSTagEditorModel::getRemoveAction() const
{
    return TagLists::copyUnder (listsLock, removeAction);
}

bool JSTagEditorModel::isEditable() const
{
    return TagLists::copyUnder (listsLock, editable);
}

//==============================================================================
void JSTagEditorModel::notifyValueChanged()
{
    // The listener is looked up when the call is delivered, not when it is sent. A control that
    // has detached in the meantime is therefore passed over instead of being called after its end.
    ControlPattern::notifyControl (
        *this,
        [] (UiModelBase& model)
        {
            if (auto* target = static_cast<JSTagEditorModel&> (model).getTagEditorListener())
                target->valueChanged();
        },
        ControlPattern::Delivery::postedInPlayEdition);
}

void JSTagEditorModel::notifyTagsChanged()
{
    // Serves a change of "editable" too, because the tags are rebuilt with or without their "X"
    // buttons.
    ControlPattern::notifyControl (
        *this,
        [] (UiModelBase& model)
        {
            if (auto* target = static_cast<JSTagEditorModel&> (model).getTagEditorListener())
                target->tagsChanged();
        },
        ControlPattern::Delivery::postedInPlayEdition);
}

void JSTagEditorModel::postTagClicked (int index)
{
    // The name is fetched at the click, so a changed action applies without a rebuild. The index
    // counts from zero: a click on the third tag posts 2.0. Without a UI context the click is
    // dropped.
    if (auto* context = getUiContext())
        context->postBindingValue (getAction(), (double)index);
}

void JSTagEditorModel::postRemoveClicked (int index)
{
    if (auto* context = getUiContext())
        context->postBindingValue (getRemoveAction(), (double)index);
}

//==============================================================================
void JSTagEditorModel::getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    // Each getter copies under the lock and releases it before the V8 value is built, so no V8
    // call runs with the lock held.
    PropertyMixin::withAccessedModel<JSTagEditorModel> (
        name, info,
        [&] (JSTagEditorModel* model, v8::Isolate* isolate, const std::string& accessor)
        {
            auto result = info.GetReturnValue();

            // New arrays each time: changing one changes no tag.
            if (accessor == "tags")
                result.Set (ControlPattern::makeJsStringArray (isolate, model->getTags()));
            else if (accessor == "value")
                result.Set (ControlPattern::makeJsNumberArray (isolate, model->getValue()));
            else if (accessor == "action")
                result.Set (PropertyMixin::scriptString (isolate, model->getAction()));
            else if (accessor == "removeAction")
                result.Set (PropertyMixin::scriptString (isolate, model->getRemoveAction()));
            else if (accessor == "editable")
                result.Set (model->isEditable());
        });
}

void JSTagEditorModel::setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> given,
                                    const v8::PropertyCallbackInfo<void>& info)
{
    PropertyMixin::withAccessedModel<JSTagEditorModel> (
        name, info,
        [&] (JSTagEditorModel* model, v8::Isolate* isolate, const std::string& accessor)
        {
            // Both lists take arrays only: anything else throws "Expected an array"
            // and changes nothing (a value that is no array has no indices to show).
            if (accessor == "tags")
            {
                // The lock is handed over rather than taken here, and the control is told only
                // after a successful replacement.
                if (TagLists::replaceFromJs (isolate, given, model->listsLock, model->tags))
                    model->notifyTagsChanged();
            }
            else if (accessor == "value")
            {
                if (TagLists::replaceFromJs (isolate, given, model->listsLock, model->value))
                    model->notifyValueChanged();
            }
            else if (accessor == "action" || accessor == "removeAction")
            {
                // Converted into a local before the lock is taken, because the conversion may run
                // script that reads this model. If it fails, the name stays as it was.
                std::string text;

                if (!PropertyMixin::scriptValueText (isolate, given, text))
                    return;

                // No notification follows: the names are not displayed, and the next click reads
                // them afresh.
                const std::lock_guard<std::mutex> guard (model->listsLock);
                (accessor == "action" ? model->action : model->removeAction) = std::move (text);
            }
            else if (accessor == "editable")
            {
                {
                    // The inner block ends the lock before notifyTagsChanged, which may lead
                    // straight back into the getters on this thread.
                    const std::lock_guard<std::mutex> guard (model->listsLock);
                    // Script truthiness decides, which runs no script code and so may happen under
                    // the lock. The text "false" counts as true, an empty text as false.
                    model->editable = given->BooleanValue (isolate);
                }

                model->notifyTagsChanged();
            }
        });
}
