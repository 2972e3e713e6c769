#pragma once

#include <ui/property_mixin.h>
#include <ui/ui_model_base.h>

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

//==============================================================================
/** The four insets of a control's text area, in component pixels; any value is kept, negative
    or wider than the control. */
struct Margins
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool operator== (const Margins& other) const noexcept
    {
        return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
    }
};

/** The entry's integer as yaml-cpp reads it (the base follows the prefix: 0x10 is 16, 010 is 8),
    or fallback for an absent entry, a non-scalar or a text that is not wholly an integer (5px). */
int32_t readYamlInt (const YAML::Node& entry, int32_t fallback);

/** The margins a control node's "margin" entry gives: a scalar sets all four sides; a map sets
    every side to its "other" and then each side it names; anything else (absent, a sequence, a
    text that is no integer) gives 0 where no integer says otherwise. */
Margins marginsFromYaml (const YAML::Node& control);

/** The margins of a script description's "margin" option (an own property of the options; 0
    without one): its number sets all four sides (an object counts as 0), then an object's own
    "other" sets all four and its own "left", "top", "right" and "bottom" set one each, every
    value through the script's ToInt32. A value whose reading or conversion throws counts as
    absent, and an option that is no object (null, undefined) sets nothing beyond the first step.
    Script thread, inside a handle scope and a context. */
Margins marginsFromJs (v8::Isolate* isolate, v8::Local<v8::Object> options);

/** The margins the property table gives (bound "margin", then "margin.other", then each side),
    each falling back to the wider one and finally to 0. */
Margins marginsFromProperties (const VarnholtModelControl& properties);

//==============================================================================
/**
    The margin mixin of a control model M: four integer insets of the control's text area, which
    the description ("margin" as a number or a map with "other" and the sides), the script's
    options, the script's margin object and bindings set.

    The script reaches the sides through the model's read-only "margin" property: one margin
    object per model, the same on every read, with the accessors "left", "top", "right" and
    "bottom". Writing a side stores it and tells the control.

    The model class derives from it after UiModelBase and its other mixins, with itself as M; its
    script-class set-up runs initTemplate and its constructor createMarginObject. Every change
    posts the listener's marginChanged to the message thread, carrying a copy of the four sides.
    The sides are atomics, so a control may also read them while it draws (the toggle does).

    A margin object that the script keeps after its model went reads undefined and ignores
    writes.
*/
template <typename M> class HasMargin
{
public:
    /** The control's side of the mixin: told on the message thread after the margins changed. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The margins as the change left them. Message thread. */
        virtual void marginChanged (const Margins& margins) = 0;

        /** The model, set by the control's constructor. */
        M* model = nullptr;
    };

    HasMargin() = default;

    //==============================================================================
    /** Adds the read-only "margin" accessor to the model class's instances and makes the
        isolate's margin-object template (replacing one made before). Script thread. */
    static void initTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);

    /** Drops the isolate's margin-object template: the model class's per-environment clean-up. */
    static void forgetIsolate (v8::Isolate* isolate) { marginTemplates.erase (isolate); }

    /** Makes the model's margin object from the isolate's template; the model's constructor runs
        it. Without a template (the class was not set up in this isolate) the model has none and
        "margin" reads undefined. Script thread. */
    void createMarginObject();

    //==============================================================================
    /** Sets the sides from the description's "margin", then registers the bindings.
        @returns true */
    bool readFromYaml (const YAML::Node& node, const BoundKeys& boundKeys);

    /** Sets the sides from the options' own "margin", then registers the bindings. Script thread.
        @returns true */
    bool readFromJs (v8::Local<v8::Object> options, const BoundKeys& boundKeys);

    /** Binds the margin family ("margin", "margin.other" and the four sides) when any of their
        "&" keys is in the set; the sides follow the bound values from then on.
        @returns true, also when a binding cannot be made */
    bool registerBindings (const BoundKeys& boundKeys);

    /** Recomputes all four sides from the property table and tells the control; the names are
        not looked at. */
    void reloadFromProperties (const std::vector<std::string>& changedNames);

    //==============================================================================
    Margins getMargins() const noexcept { return {left.load(), top.load(), right.load(), bottom.load()}; }

    /** Stores the sides without telling anybody (readers and the model's constructor). */
    void storeMargins (const Margins& margins) noexcept;

    /** Stores the sides and posts marginChanged with them. */
    void setMargins (const Margins& margins);

    /** Posts marginChanged with the current sides to the message thread, where it reaches the
        listener attached when it runs. One call per change, never merged. Any thread. */
    void postMarginChanged();

    /** The control attached to the model, or null. Message thread. */
    Listener* getMarginListener() const noexcept { return marginListener.load(); }
    void setMarginListener (Listener* newListener) noexcept { marginListener = newListener; }

private:
    M& model() noexcept { return static_cast<M&> (*this); }
    static HasMargin& mixinOf (UiModelBase& base) { return static_cast<M&> (base); }

    static void getMargin (v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void getSide (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setSide (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                         const v8::PropertyCallbackInfo<void>& info);

    /** The side a margin-object accessor names, or null. */
    std::atomic<int32_t>* sideNamed (const std::string& name) noexcept;

    std::atomic<int32_t> left{0}, top{0}, right{0}, bottom{0};
    /** The model's margin object; script thread only. */
    v8::Global<v8::Object> marginObject;
    std::atomic<Listener*> marginListener{nullptr};

    static inline ObjectTemplateTable marginTemplates;

    HasMargin (const HasMargin&) = delete;
    HasMargin& operator= (const HasMargin&) = delete;
};

//==============================================================================
template <typename M>
void HasMargin<M>::initTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    type->InstanceTemplate()->SetAccessor (v8::String::NewFromUtf8Literal (isolate, "margin"), &getMargin,
                                           nullptr, {}, v8::DEFAULT, v8::ReadOnly);

    auto sides = v8::ObjectTemplate::New (isolate);
    sides->SetInternalFieldCount (1);

    for (const auto* side : {"left", "top", "right", "bottom"})
        sides->SetAccessor (v8::String::NewFromUtf8 (isolate, side).ToLocalChecked(), &getSide, &setSide);

    marginTemplates.set (isolate, sides);
}

template <typename M> void HasMargin<M>::createMarginObject()
{
    auto& self = model();
    auto* isolate = self.getIsolate();
    const auto object = UiModelBase::newJsInstance (isolate, marginTemplates, self);

    if (!object.IsEmpty())
        marginObject.Reset (isolate, object);
}

template <typename M> bool HasMargin<M>::readFromYaml (const YAML::Node& node, const BoundKeys& boundKeys)
{
    storeMargins (marginsFromYaml (node));
    return registerBindings (boundKeys);
}

template <typename M>
bool HasMargin<M>::readFromJs (v8::Local<v8::Object> options, const BoundKeys& boundKeys)
{
    storeMargins (marginsFromJs (model().getIsolate(), options));
    return registerBindings (boundKeys);
}

template <typename M> bool HasMargin<M>::registerBindings (const BoundKeys& boundKeys)
{
    if (PropertyMixin::firstBoundKey (boundKeys, {"margin&", "margin.other&", "margin.left&", "margin.top&",
                                                  "margin.right&", "margin.bottom&"}) != nullptr)
        model().bindProperties (
            {"margin", "margin.other", "margin.left", "margin.top", "margin.right", "margin.bottom"},
            [] (UiModelBase& base) { mixinOf (base).reloadFromProperties ({}); });

    return true;
}

template <typename M> void HasMargin<M>::reloadFromProperties (const std::vector<std::string>&)
{
    setMargins (marginsFromProperties (model()));
}

template <typename M> void HasMargin<M>::storeMargins (const Margins& margins) noexcept
{
    left = margins.left;
    top = margins.top;
    right = margins.right;
    bottom = margins.bottom;
}

template <typename M> void HasMargin<M>::setMargins (const Margins& margins)
{
    storeMargins (margins);
    postMarginChanged();
}

template <typename M> void HasMargin<M>::postMarginChanged()
{
    model().postToMessageThread (
        [margins = getMargins()] (UiModelBase& base)
        {
            if (auto* listener = mixinOf (base).getMarginListener())
                listener->marginChanged (margins);
        });
}

template <typename M> std::atomic<int32_t>* HasMargin<M>::sideNamed (const std::string& name) noexcept
{
    if (name == "left")
        return &left;
    if (name == "top")
        return &top;
    if (name == "right")
        return &right;
    if (name == "bottom")
        return &bottom;

    return nullptr;
}

template <typename M>
void HasMargin<M>::getMargin (v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    UiModelBase::guardCallback (info,
                                [&]
                                {
                                    auto* base = PropertyMixin::mixinModelOf<M> (info.Holder());

                                    if (base == nullptr)
                                        return;

                                    auto& mixin = mixinOf (*base);

                                    if (!mixin.marginObject.IsEmpty())
                                        info.GetReturnValue().Set (
                                            mixin.marginObject.Get (info.GetIsolate()));
                                });
}

template <typename M>
void HasMargin<M>::getSide (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    UiModelBase::guardCallback (info,
                                [&]
                                {
                                    auto* base = UiModelBase::fromJsInstance (info.Holder());

                                    if (base == nullptr)
                                        return;

                                    const auto side = PropertyMixin::accessorName (info.GetIsolate(), name);

                                    if (auto* member = mixinOf (*base).sideNamed (side))
                                        info.GetReturnValue().Set (member->load());
                                });
}

template <typename M>
void HasMargin<M>::setSide (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                            const v8::PropertyCallbackInfo<void>& info)
{
    UiModelBase::guardCallback (info,
                                [&]
                                {
                                    auto* isolate = info.GetIsolate();
                                    auto* base = UiModelBase::fromJsInstance (info.Holder());

                                    if (base == nullptr)
                                        return;

                                    int32_t number = 0;

                                    // A conversion that throws (a valueOf that throws) stores
                                    // nothing and leaves the exception to the script.
                                    if (!value->Int32Value (isolate->GetCurrentContext()).To (&number))
                                        return;

                                    auto& mixin = mixinOf (*base);

                                    if (auto* side =
                                            mixin.sideNamed (PropertyMixin::accessorName (isolate, name)))
                                    {
                                        side->store (number);
                                        mixin.postMarginChanged();
                                    }
                                });
}
