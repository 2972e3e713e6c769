/*
 * Holds the tag browser's two lists, the tag texts and the picked tag indices, and keeps script,
 * bindings and control in step with them. Both lists sit behind one lock; readers take copies, and
 * the lock is released before the control, a bound property or a script callback is told. Changes
 * from script or a binding replace a whole list and then notify the control, while a click edits
 * the value list and sends the result to the bound property and the script.
 */
#include <controls/js_tag_browser_model.h>

#include <controls/control_component.h>
#include <controls/control_model.h>
#include <controls/js_tag_browser_control.h>
#include <controls/js_tag_control.h>

#include <ui/property_mixin.h>

#include <algorithm>

//==============================================================================
JSTagBrowserModel::JSTagBrowserModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
    : UiModelBase (description, isolateToUse)
{
    createTagObjects();
}

juce::Component* JSTagBrowserModel::createControl()
{
    return ControlPattern::createControlFor<JSTagBrowserControl> (*this);
}

//==============================================================================
void JSTagBrowserModel::initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    JSTagModel::initTemplate (isolate, type);

    // Both names share one accessor pair that branches on the name, so a name added here also
    // needs a branch in getAccessor and setAccessor.
    for (const auto* name : {"tags", "value"})
        type->InstanceTemplate()->SetAccessor (PropertyMixin::scriptString (isolate, name), &getAccessor,
                                               &setAccessor);
}

void JSTagBrowserModel::forgetOwnTemplates (v8::Isolate* isolate)
{
    JSTagModel::forgetIsolate (isolate);
}

//==============================================================================
bool JSTagBrowserModel::readFromYaml (const YAML::Node& node)
{
    {
        // The block ends the lock before the mixins are read: the mutex is not recursive, and
        // getTags or getValue called under it would block forever.
        const std::lock_guard<std::mutex> guard (listsLock);
        TagLists::readYamlTexts (node, "tags", tags);
        TagLists::readYamlNumbers (node, "value", value);
    }

    return TagLists::readMixinsFromYaml (*this, node);
}

void JSTagBrowserModel::readFromJs (v8::Local<v8::Object> options)
{
    auto* js = getIsolate();
    // The options are read into copies without the lock, since reading a script object can run
    // script getters, and those may come back through getAccessor, which takes the same lock. The
    // current lists are the starting values.
    auto readTexts = getTags();
    auto readValues = getValue();

    TagLists::readJsLists (js, options, readTexts, readValues);

    {
        const std::lock_guard<std::mutex> guard (listsLock);
        tags = std::move (readTexts);
        value = std::move (readValues);
    }

    TagLists::readMixinsFromJs (*this, options);
}

bool JSTagBrowserModel::registerBindings (const BoundKeys& boundKeys)
{
    if (boundKeys.count ("value&") > 0)
        bindProperties ({"value"}, [] (UiModelBase& model) { static_cast<JSTagBrowserModel&> (model).readValue(); });

    if (boundKeys.count ("tags&") > 0)
        bindProperties ({"tags"}, [] (UiModelBase& model) { static_cast<JSTagBrowserModel&> (model).readTags(); });

    return true;
}

void JSTagBrowserModel::readTags()
{
    // The current tags are passed as the default. That copy is made before replaceUnder is
    // entered, so the two uses of the lock do not overlap.
    TagLists::replaceUnder (listsLock, tags, getStrings ("tags", getTags()));
    notifyTagsChanged();
}

void JSTagBrowserModel::readValue()
{
    // The default is an empty list here, unlike in readTags, which falls back to the current one.
    // For an instrument parameter, {3, 5, -1, -1} is cut to {3, 5}, so a following click on tag 7
    // gives {3, 5, 7}. The negated comparison drops NaN as well.
    auto read = getDoubles ("value", {});

    // An instrument value of several elements holds the picks from its first element on and -1
    // in the elements no pick reaches: those are no picks, and kept in the list they would take
    // the places of the next ones.
    if (const auto* property = findBoundProperty ("value");
        property != nullptr && property->getKind() == UiProperty::Kind::parameter)
        read.erase (std::remove_if (read.begin(), read.end(), [] (double index) { return !(index >= 0.0); }),
                    read.end());

    TagLists::replaceUnder (listsLock, value, std::move (read));
    notifyValueChanged();
}

//==============================================================================
std::vector<std::string> JSTagBrowserModel::getTags() const
{
    return TagLists::copyUnder (listsLock, tags);
}

std::vector<double> JSTagBrowserModel::getValue() const
{
    return TagLists::copyUnder (listsLock, value);
}

void JSTagBrowserModel::toggleTag (int index, bool isNowActive)
{
    std::vector<double> changed;

    {
        const std::lock_guard<std::mutex> guard (listsLock);

        // Picks are kept in click order, not sorted: with {4, 1}, switching on tag 2 gives {4, 1,
        // 2}, and switching off tag 4 then leaves {1, 2}. Switching off an index that is not in
        // the list changes nothing, but the list is still written and posted.
        if (isNowActive)
            value.push_back ((double)index);
        else if (const auto found = std::find (value.begin(), value.end(), (double)index); found != value.end())
            value.erase (found);

        changed = value;
    }

    // The write and the callback carry the list as the click left it.
    writeAndPost (std::move (changed));
}

void JSTagBrowserModel::postValue()
{
    writeAndPost (getValue());
}

void JSTagBrowserModel::writeAndPost (std::vector<double> list)
{
    // The property is written before the list is moved into the callback; the other way round it
    // would get a moved-from list. Without a bound property only the callback is posted.
    if (auto* property = findBoundProperty ("value"))
        property->setDoubles (list);

    postJsCallbackArray ("value", std::move (list));
}

void JSTagBrowserModel::notifyValueChanged()
{
    // The listener is looked up when the call runs, not when it is requested, so a control that
    // has detached in the meantime is found as null and skipped. The same holds for
    // notifyTagsChanged.
    ControlPattern::notifyControl (
        *this,
        [] (UiModelBase& model)
        {
            if (auto* target = static_cast<JSTagBrowserModel&> (model).getTagBrowserListener())
                target->valueChanged();
        },
        ControlPattern::Delivery::postedInPlayEdition);
}

void JSTagBrowserModel::notifyTagsChanged()
{
    ControlPattern::notifyControl (
        *this,
        [] (UiModelBase& model)
        {
            if (auto* target = static_cast<JSTagBrowserModel&> (model).getTagBrowserListener())
                target->tagsChanged();
        },
        ControlPattern::Delivery::postedInPlayEdition);
}

//==============================================================================
void JSTagBrowserModel::getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    PropertyMixin::withAccessedModel<JSTagBrowserModel> (
        name, info,
        [&] (JSTagBrowserModel* model, v8::Isolate* isolate, const std::string& accessor)
        {
            // New arrays each time: changing one changes no tag.
            if (accessor == "tags")
                info.GetReturnValue().Set (ControlPattern::makeJsStringArray (isolate, model->getTags()));
            else if (accessor == "value")
                info.GetReturnValue().Set (ControlPattern::makeJsNumberArray (isolate, model->getValue()));
        });
}

void JSTagBrowserModel::setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> given,
                                     const v8::PropertyCallbackInfo<void>& info)
{
    PropertyMixin::withAccessedModel<JSTagBrowserModel> (
        name, info,
        [&] (JSTagBrowserModel* model, v8::Isolate* isolate, const std::string& accessor)
        {
            // Both lists take arrays only: anything else throws "Expected an array"
            // and changes nothing.
            if (accessor == "tags")
            {
                // The control is told only after a successful replacement, so a rejected value
                // causes no rebuild of the tags.
                if (TagLists::replaceFromJs (isolate, given, model->listsLock, model->tags))
                    model->notifyTagsChanged();
            }
            else if (accessor == "value")
            {
                if (TagLists::replaceFromJs (isolate, given, model->listsLock, model->value))
                    model->notifyValueChanged();
            }
        });
}
