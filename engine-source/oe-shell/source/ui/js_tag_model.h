#pragma once

#include <ui/property_mixin.h>
#include <ui/ui_model_base.h>

#include <juce_events/juce_events.h>
#include <v8.h>
#include <yaml-cpp/yaml.h>

#include <atomic>
#include <mutex>
#include <string>

//==============================================================================
/** The look of the tags of a tag editor or tag browser, as the description, the script or a
    binding gave it. Colours are texts, turned into colours by the tags (colourFromString); a
    text that is no colour leaves the colour a button had. */
struct TagStyle
{
    std::string textNormal = "FFFFFF";
    std::string textActive = "000000";
    std::string textHeader = "000000";
    std::string backgroundNormal = "C0C0C0";
    std::string backgroundActive = "FFFFFF";
    std::string backgroundHeader = "00FFFFFF";
    /** Width of the "X" button; 0 until a removable tag fits it to its text at its first layout. */
    int cancelWidth = 0;
    /** Gap between the tag button and the "X" button. */
    int cancelX = 0;
    /** Height of every tag; 0 (the default) makes the tags 0 pixels high. */
    int height = 0;
    /** Margin the tag editor leaves on each side of a tag. */
    int borderSize = 0;
    int cornerRadius = 0;
};

/** Reads the tag style of a control node. With a "tag" entry everything is read inside it
    (when it is a map): "height", "border_size", "corner_radius", the colours from a
    "text_color" / "background_color" map ("normal", "active", "header") or, without such an
    entry, from the dotted keys "text_color.normal" …, the cancel geometry from a "cancel" map
    ("x", "width") or "cancel.x", "cancel.width". Without "tag" the flat keys "tag.height",
    "tag.text_color.normal" … "tag.cancel.width" of the node itself are read. Only scalars count,
    integers only when the scalar is one; anything else keeps the value. */
void tagStyleFromYaml (const YAML::Node& node, TagStyle& style);

/** Reads the tag style from an options object's own top-level keys: "height", "borderSize",
    "cornerRadius" (ToInt32), the "textColor" and "backgroundColor" objects' own "normal",
    "active", "header" (ToString) and the "cancel" object's own "x", "width". A sub-object that
    is null, undefined or not convertible to an object is passed over, as is a value whose
    conversion throws. Script thread, inside a handle scope and a context. */
void tagStyleFromJs (v8::Isolate* isolate, v8::Local<v8::Object> options, TagStyle& style);

//==============================================================================
/**
    The tag style mixin of the tag models M (the tag editor's and the tag browser's), their last
    base: the look of the tags (TagStyle), read from the description or the options, shown to the
    script as the read-only object `tag` (with `height`, `borderSize`, `cornerRadius` and the
    read-only `textColor`, `backgroundColor` (`normal`, `active`, `header`) and `cancel` (`x`,
    `width`) objects), bound to instrument values in two groups, and told to the control.

    Changes reach the control's Listener on the message thread: tagColoursChanged for a colour
    (and, through a binding, the corner radius), tagSizesChanged for the height, the border size,
    the cancel geometry and a script's corner radius. At once on the message thread, else posted
    (always posted in the play edition); nothing without a listener.

    The style sits behind a lock and is handed out as copies: the script thread and binding
    callbacks write it, the tags read it on the message thread, and a removable tag writes the
    fitted cancel width back from there.

    M runs initTemplate in its script-class set-up, createTagObjects in its constructor and
    forgetIsolate in its per-environment release.
*/
template <typename M> class JSTagModel
{
public:
    /** The control's side; both operations run on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A tag colour or the bound corner radius changed. */
        virtual void tagColoursChanged() {}

        /** The height, the border size, the cancel geometry or the script's corner radius
            changed. */
        virtual void tagSizesChanged() {}
    };

    JSTagModel() = default;

    //==============================================================================
    /** Adds the read-only `tag` to M's instances and makes the isolate's templates of the four
        style objects. Script thread. */
    static void initTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);

    /** Drops the isolate's templates. */
    static void forgetIsolate (v8::Isolate* isolate)
    {
        tagTemplates.erase (isolate);
        colourTemplates.erase (isolate);
        backgroundTemplates.erase (isolate);
        cancelTemplates.erase (isolate);
    }

    /** Makes the model's `tag` object and its three sub-objects from the isolate's templates
        (none without them: `tag` then reads undefined). Script thread. */
    void createTagObjects();

    //==============================================================================
    /** Reads the style from the node (tagStyleFromYaml), then registers the bindings.
        @returns true */
    bool readFromYaml (const YAML::Node& node, const BoundKeys& boundKeys)
    {
        auto read = getTagStyle();
        tagStyleFromYaml (node, read);
        setTagStyle (read);
        return registerBindings (boundKeys);
    }

    /** Reads the style from the options (tagStyleFromJs), then registers the bindings. Script
        thread. @returns true */
    bool readFromJs (v8::Local<v8::Object> options, const BoundKeys& boundKeys)
    {
        auto read = getTagStyle();
        tagStyleFromJs (model().getIsolate(), options, read);
        setTagStyle (read);
        return registerBindings (boundKeys);
    }

    /** The size group ("tag.height&", "tag.border_size&", "tag.cancel.width&", "tag.cancel.x&")
        and the colour group (the six colours and "tag.corner_radius"), each bound when one of its
        keys is in the set. @returns true, also when a binding cannot be made */
    bool registerBindings (const BoundKeys& boundKeys)
    {
        if (PropertyMixin::firstBoundKey (boundKeys, {"tag.height&", "tag.border_size&", "tag.cancel.width&",
                                                      "tag.cancel.x&"}) != nullptr)
            model().bindProperties ({"tag.height", "tag.border_size", "tag.cancel.width", "tag.cancel.x"},
                                    [] (UiModelBase& base) { mixinOf (base).readTagSizes(); });

        if (PropertyMixin::firstBoundKey (boundKeys, {"tag.text_color.normal&", "tag.text_color.active&",
                                                      "tag.text_color.header&", "tag.background_color.normal&",
                                                      "tag.background_color.active&", "tag.background_color.header&",
                                                      "tag.corner_radius&"}) != nullptr)
            model().bindProperties ({"tag.text_color.normal", "tag.text_color.active", "tag.text_color.header",
                                     "tag.background_color.normal", "tag.background_color.active",
                                     "tag.background_color.header", "tag.corner_radius"},
                                    [] (UiModelBase& base) { mixinOf (base).readTagColours(); });

        return true;
    }

    /** The size group's binding callback: the four sizes from the property table, then
        tagSizesChanged. */
    void readTagSizes()
    {
        const auto& table = model();
        auto read = getTagStyle();
        read.height = table.getInt ("tag.height", read.height);
        read.borderSize = table.getInt ("tag.border_size", read.borderSize);
        read.cancelX = table.getInt ("tag.cancel.x", read.cancelX);
        read.cancelWidth = table.getInt ("tag.cancel.width", read.cancelWidth);
        store ([&read] (TagStyle& stored)
               {
                   stored.height = read.height;
                   stored.borderSize = read.borderSize;
                   stored.cancelX = read.cancelX;
                   stored.cancelWidth = read.cancelWidth;
               });
        notifyTagSizesChanged();
    }

    /** The colour group's binding callback: the six colours and the corner radius from the
        property table, then tagColoursChanged. */
    void readTagColours()
    {
        const auto& table = model();
        auto read = getTagStyle();
        read.textNormal = table.getString ("tag.text_color.normal", read.textNormal);
        read.textActive = table.getString ("tag.text_color.active", read.textActive);
        read.textHeader = table.getString ("tag.text_color.header", read.textHeader);
        read.backgroundNormal = table.getString ("tag.background_color.normal", read.backgroundNormal);
        read.backgroundActive = table.getString ("tag.background_color.active", read.backgroundActive);
        read.backgroundHeader = table.getString ("tag.background_color.header", read.backgroundHeader);
        read.cornerRadius = table.getInt ("tag.corner_radius", read.cornerRadius);
        store ([&read] (TagStyle& stored)
               {
                   const auto sizes = stored;
                   stored = std::move (read);
                   // The size group's values are not this group's: keep what was stored meanwhile.
                   stored.height = sizes.height;
                   stored.borderSize = sizes.borderSize;
                   stored.cancelX = sizes.cancelX;
                   stored.cancelWidth = sizes.cancelWidth;
               });
        notifyTagColoursChanged();
    }

    //==============================================================================
    void notifyTagColoursChanged() { notify (&Listener::tagColoursChanged); }
    void notifyTagSizesChanged() { notify (&Listener::tagSizesChanged); }

    //==============================================================================
    /** A copy of the style. Any thread. */
    TagStyle getTagStyle() const
    {
        const std::lock_guard<std::mutex> guard (styleLock);
        return style;
    }

    /** Stores the whole style without telling anybody (the readers). */
    void setTagStyle (const TagStyle& newStyle)
    {
        const std::lock_guard<std::mutex> guard (styleLock);
        style = newStyle;
    }

    /** Stores the cancel width a removable tag fitted to "X", without telling anybody, unless a
        width was set meanwhile; the width the model then holds. Message thread. */
    int fitCancelWidth (int fitted)
    {
        const std::lock_guard<std::mutex> guard (styleLock);

        if (style.cancelWidth == 0)
            style.cancelWidth = fitted;

        return style.cancelWidth;
    }

    Listener* getTagStyleListener() const noexcept { return tagStyleListener.load(); }
    void setTagStyleListener (Listener* newListener) noexcept { tagStyleListener = newListener; }

private:
    M& model() noexcept { return static_cast<M&> (*this); }
    const M& model() const noexcept { return static_cast<const M&> (*this); }
    static JSTagModel& mixinOf (UiModelBase& base) { return static_cast<M&> (base); }

    template <typename Store> void store (Store&& change)
    {
        const std::lock_guard<std::mutex> guard (styleLock);
        change (style);
    }

    void notify (void (Listener::*operation)())
    {
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

        if (!UiModelBase::isPlayEdition() && messageManager != nullptr && messageManager->isThisTheMessageThread())
        {
            if (auto* listener = getTagStyleListener())
                (listener->*operation)();

            return;
        }

        model().postToMessageThread (
            [operation] (UiModelBase& base)
            {
                if (auto* listener = mixinOf (base).getTagStyleListener())
                    (listener->*operation)();
            });
    }

    /** Runs body (mixin, isolate, accessor name) for an accessor of one of the style objects; nothing
        for another object and once the model's teardown began (a script may keep a style object
        longer than its model). */
    template <typename Info, typename Body>
    static void withStyleOwner (v8::Local<v8::Name> name, const Info& info, Body&& body)
    {
        PropertyMixin::withAccessedModel<M, PropertyMixin::AccessorHolder::nestedObject> (
            name, info,
            [&body] (M* model, v8::Isolate* isolate, const std::string& accessor)
            { body (static_cast<JSTagModel&> (*model), isolate, accessor); });
    }

    static void getTag (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    /** The tag object's and the cancel object's accessors: the sizes, and the tag's sub-objects. */
    static void getStyleProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setSizeProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                 const v8::PropertyCallbackInfo<void>& info);
    template <bool text>
    static void getColourProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    template <bool text>
    static void setColourProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                   const v8::PropertyCallbackInfo<void>& info);

    /** Guards style: see the class comment. */
    mutable std::mutex styleLock;
    TagStyle style;
    std::atomic<Listener*> tagStyleListener{nullptr};

    // The model's style objects; script thread only.
    v8::Global<v8::Object> tagObject, textColourObject, backgroundColourObject, cancelObject;

    // Per isolate: the templates of the tag object, of the text and background colour objects
    // (the same names, each bound to its own colours) and of the cancel object.
    static inline ObjectTemplateTable tagTemplates;
    static inline ObjectTemplateTable colourTemplates;
    static inline ObjectTemplateTable backgroundTemplates;
    static inline ObjectTemplateTable cancelTemplates;

    JSTagModel (const JSTagModel&) = delete;
    JSTagModel& operator= (const JSTagModel&) = delete;
};

//==============================================================================
namespace TagStyleScript
{
/** The style text a colour object's accessor stands for ("normal", "active", "header"), or null. */
std::string* colourMember (TagStyle& style, bool text, const std::string& name);

/** The size a number accessor stands for: the tag object's "height", "borderSize" and
    "cornerRadius", the cancel object's "x" and "width"; null for any other name. */
int TagStyle::*sizeMember (const std::string& name);
} // namespace TagStyleScript

template <typename M>
void JSTagModel<M>::initTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    type->InstanceTemplate()->SetAccessor (PropertyMixin::scriptString (isolate, "tag"), &getTag, nullptr, {},
                                           v8::DEFAULT, v8::ReadOnly);

    auto tag = v8::ObjectTemplate::New (isolate);
    tag->SetInternalFieldCount (1);

    for (const auto* name : {"height", "borderSize", "cornerRadius"})
        tag->SetAccessor (PropertyMixin::scriptString (isolate, name), &getStyleProperty, &setSizeProperty);

    for (const auto* name : {"textColor", "backgroundColor", "cancel"})
        tag->SetAccessor (PropertyMixin::scriptString (isolate, name), &getStyleProperty, nullptr, {}, v8::DEFAULT,
                          v8::ReadOnly);

    auto textColours = v8::ObjectTemplate::New (isolate);
    auto backgroundColours = v8::ObjectTemplate::New (isolate);

    for (auto [object, text] : {std::pair (textColours, true), std::pair (backgroundColours, false)})
    {
        object->SetInternalFieldCount (1);

        for (const auto* name : {"normal", "active", "header"})
            object->SetAccessor (PropertyMixin::scriptString (isolate, name),
                                 text ? &getColourProperty<true> : &getColourProperty<false>,
                                 text ? &setColourProperty<true> : &setColourProperty<false>);
    }

    auto cancel = v8::ObjectTemplate::New (isolate);
    cancel->SetInternalFieldCount (1);

    for (const auto* name : {"x", "width"})
        cancel->SetAccessor (PropertyMixin::scriptString (isolate, name), &getStyleProperty, &setSizeProperty);

    tagTemplates.set (isolate, tag);
    colourTemplates.set (isolate, textColours);
    backgroundTemplates.set (isolate, backgroundColours);
    cancelTemplates.set (isolate, cancel);
}

template <typename M> void JSTagModel<M>::createTagObjects()
{
    auto& self = model();
    auto* isolate = self.getIsolate();

    for (auto [table, handle] : {std::pair (&tagTemplates, &tagObject), std::pair (&colourTemplates, &textColourObject),
                                 std::pair (&backgroundTemplates, &backgroundColourObject),
                                 std::pair (&cancelTemplates, &cancelObject)})
    {
        const auto object = UiModelBase::newJsInstance (isolate, *table, self);

        if (!object.IsEmpty())
            handle->Reset (isolate, object);
    }
}

template <typename M>
void JSTagModel<M>::getTag (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    PropertyMixin::withAccessedModel<M> (name, info,
                                         [&info] (M* model, v8::Isolate* isolate, const std::string&)
                                         {
                                             auto& mixin = static_cast<JSTagModel&> (*model);

                                             if (!mixin.tagObject.IsEmpty())
                                                 info.GetReturnValue().Set (mixin.tagObject.Get (isolate));
                                         });
}

template <typename M>
void JSTagModel<M>::getStyleProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    withStyleOwner (name, info,
                    [&info] (JSTagModel& mixin, v8::Isolate* isolate, const std::string& accessor)
                    {
                        auto result = info.GetReturnValue();

                        if (const auto member = TagStyleScript::sizeMember (accessor))
                            return result.Set (mixin.getTagStyle().*member);

                        for (auto [objectName, object] : {std::pair ("textColor", &mixin.textColourObject),
                                                          std::pair ("backgroundColor", &mixin.backgroundColourObject),
                                                          std::pair ("cancel", &mixin.cancelObject)})
                            if (accessor == objectName && !object->IsEmpty())
                                result.Set (object->Get (isolate));
                    });
}

template <typename M>
void JSTagModel<M>::setSizeProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                     const v8::PropertyCallbackInfo<void>& info)
{
    withStyleOwner (name, info,
                    [&value] (JSTagModel& mixin, v8::Isolate* isolate, const std::string& accessor)
                    {
                        int32_t number = 0;

                        // A conversion that throws stores nothing and leaves the exception to the
                        // script.
                        if (!value->Int32Value (isolate->GetCurrentContext()).To (&number))
                            return;

                        if (const auto member = TagStyleScript::sizeMember (accessor))
                            mixin.store ([member, number] (TagStyle& stored) { stored.*member = number; });

                        // The script's corner radius rebuilds the tags, as a size does.
                        mixin.notifyTagSizesChanged();
                    });
}

template <typename M>
template <bool text>
void JSTagModel<M>::getColourProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    withStyleOwner (name, info,
                    [&info] (JSTagModel& mixin, v8::Isolate* isolate, const std::string& accessor)
                    {
                        auto current = mixin.getTagStyle();

                        if (auto* member = TagStyleScript::colourMember (current, text, accessor))
                            info.GetReturnValue().Set (PropertyMixin::scriptString (isolate, *member));
                    });
}

template <typename M>
template <bool text>
void JSTagModel<M>::setColourProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                       const v8::PropertyCallbackInfo<void>& info)
{
    withStyleOwner (name, info,
                    [&value] (JSTagModel& mixin, v8::Isolate* isolate, const std::string& accessor)
                    {
                        std::string converted;

                        // Converted before the lock: a toString may read this model.
                        if (!PropertyMixin::scriptValueText (isolate, value, converted))
                            return;

                        mixin.store (
                            [&] (TagStyle& stored)
                            {
                                if (auto* member = TagStyleScript::colourMember (stored, text, accessor))
                                    *member = converted;
                            });

                        mixin.notifyTagColoursChanged();
                    });
}
