#include <controls/js_tag_browser_model.h>

#include <controls/control_component.h>
#include <controls/control_model.h>
#include <controls/js_tag_browser_control.h>
#include <controls/js_tag_control.h>

#include <ui/property_mixin.h>

#include <algorithm>

namespace
{
JSTagBrowserModel* browserOf (v8::Local<v8::Object> holder)
{
    return dynamic_cast<JSTagBrowserModel*> (UiModelBase::fromJs (holder));
}
} // namespace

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
        const std::lock_guard<std::mutex> guard (listsLock);
        TagLists::readYamlTexts (node, "tags", tags);
        TagLists::readYamlNumbers (node, "value", value);
    }

    const auto boundKeys = flattenYamlProperties (*this, node);

    return readBaseFromYaml (node, boundKeys) && HasBounds::readFromYaml (node, boundKeys) &&
           HasBackground::readFromYaml (node, boundKeys) && HasFont::readFromYaml (node, boundKeys) &&
           JSTagModel::readFromYaml (node, boundKeys) && registerBindings (boundKeys);
}

void JSTagBrowserModel::readFromJs (v8::Local<v8::Object> options)
{
    auto* js = getIsolate();
    auto readTexts = getTags();
    auto readValues = getValue();

    PropertyMixin::readOwnProperties (js, options, {"tags", "value"},
                                      [&] (const std::string& name, v8::Local<v8::Value> given)
                                      {
                                          // Options give their lists only as arrays.
                                          if (name == "tags" && given->IsArray())
                                              ControlPattern::readJsStringArray (js, given, readTexts);
                                          else if (name == "value" && given->IsArray())
                                              ControlPattern::readJsNumberArray (js, given, readValues);
                                      });

    {
        const std::lock_guard<std::mutex> guard (listsLock);
        tags = std::move (readTexts);
        value = std::move (readValues);
    }

    const auto boundKeys = flattenJsProperties (*this, options);
    HasBounds::readFromJs (options, boundKeys);
    HasBackground::readFromJs (options, boundKeys);
    readBaseFromJs (options, boundKeys);
    HasFont::readFromJs (options, boundKeys);
    JSTagModel::readFromJs (options, boundKeys);
    registerBindings (boundKeys);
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
    TagLists::replaceUnder (listsLock, tags, getStrings ("tags", getTags()));
    notifyTagsChanged();
}

void JSTagBrowserModel::readValue()
{
    TagLists::replaceUnder (listsLock, value, getDoubles ("value", {}));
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
    if (auto* property = findBoundProperty ("value"))
        property->setDoubles (list);

    postJsCallbackArray ("value", std::move (list));
}

void JSTagBrowserModel::notifyValueChanged()
{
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
    guardCallback (info,
                   [&]
                   {
                       auto* model = browserOf (info.Holder());

                       if (model == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       const auto accessor = PropertyMixin::accessorName (isolate, name);

                       // New arrays each time: changing one changes no tag.
                       if (accessor == "tags")
                           info.GetReturnValue().Set (TagLists::makeJsStringArray (isolate, model->getTags()));
                       else if (accessor == "value")
                           info.GetReturnValue().Set (TagLists::makeJsNumberArray (isolate, model->getValue()));
                   });
}

void JSTagBrowserModel::setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> given,
                                     const v8::PropertyCallbackInfo<void>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* model = browserOf (info.Holder());

                       if (model == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       const auto accessor = PropertyMixin::accessorName (isolate, name);

                       // Both lists take arrays only: anything else throws "Expected an array"
                       // and changes nothing.
                       if (accessor == "tags")
                       {
                           std::vector<std::string> read;

                           if (!ControlPattern::readJsStringArray (isolate, given, read))
                               return;

                           {
                               const std::lock_guard<std::mutex> guard (model->listsLock);
                               model->tags = std::move (read);
                           }

                           model->notifyTagsChanged();
                       }
                       else if (accessor == "value")
                       {
                           std::vector<double> read;

                           if (!ControlPattern::readJsNumberArray (isolate, given, read))
                               return;

                           {
                               const std::lock_guard<std::mutex> guard (model->listsLock);
                               model->value = std::move (read);
                           }

                           model->notifyValueChanged();
                       }
                   });
}
