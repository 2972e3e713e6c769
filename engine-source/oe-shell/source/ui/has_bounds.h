#pragma once

#include <ui/property_mixin.h>
#include <ui/ui_model_base.h>
#include <ui/varnholt_model_control.h>

#include <juce_gui_basics/juce_gui_basics.h>
#include <v8.h>
#include <yaml-cpp/yaml.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

//==============================================================================
/** A YAML number as a bound: rounded to the nearest integer, halves away from zero, and clamped
    to the 32-bit range; nothing for an infinity or a not-a-number (".inf", ".nan"), which keeps
    the current value. */
inline std::optional<int32_t> roundedBoundsValue (double value)
{
    if (!std::isfinite (value))
        return std::nullopt;

    const auto rounded = std::round (value);

    if (rounded <= (double)std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();

    if (rounded >= (double)std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();

    return (int32_t)rounded;
}

//==============================================================================
/**
    The position and size of a model's control: the script accessors "x", "y", "width", "height"
    and the method "setBounds", the same YAML keys and options keys, and the binding keys "x&",
    "y&", "width&", "height&" (any one binds all four). Follows the mixin pattern (property_mixin.h).

    Bounds start at 0, 0, 20, 20; a model class may set another initial size in its constructor,
    before anything is read. Any 32-bit value is kept as it is: negative positions and sizes are
    the toolkit's to treat (a negative size shows as 0).

    Threads: the members are atomics, written on the script thread and by binding deliveries,
    read by the control on the message thread. A change tells the listener on the thread of the
    change; the listener's boundsChanged only posts the bounds task, which applies the values it
    carries to the model's control, if any, on the message thread. The listener is attached and
    detached under a lock that a change holds while it tells the listener, so a control that goes
    is never told afterwards.
*/
template <typename M> class HasBounds
{
public:
    /**
        The control's side: every control of a model with bounds derives from it. Its constructor
        sets model, then attaches with HasBounds::attachBoundsListener; its destructor detaches
        with setBoundsListener (nullptr).
    */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Posts the bounds task for model with these values, on the thread of the change; the
            task sets them on the model's control when it has one at that moment. No control
            replaces it. */
        virtual void boundsChanged (int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight)
        {
            if (model == nullptr)
                return;

            model->postToMessageThread (
                [newX, newY, newWidth, newHeight] (UiModelBase& shown)
                {
                    if (auto* control = shown.getControl())
                        control->setBounds (newX, newY, newWidth, newHeight);
                });
        }

        /** The model the control shows. */
        M* model = nullptr;
    };

    HasBounds() = default;

    //==============================================================================
    /** The current bounds (width and height as stored, negative ones included). Any thread. */
    juce::Rectangle<int> getBounds() const noexcept
    {
        return {x.load(), y.load(), width.load(), height.load()};
    }

    /** Attaches a control: reads the current bounds and stores the listener in one step, so that
        no change falls between the two, then applies the bounds to the component. Message
        thread. */
    void attachBoundsListener (Listener& newListener, juce::Component& component)
    {
        juce::Rectangle<int> current;

        {
            const std::lock_guard<std::mutex> guard (listenerLock);
            current = getBounds();
            listener = &newListener;
        }

        component.setBounds (current);
    }

    /** Stores the listener, or clears it with null; clearing waits for a change that is telling
        the listener at that moment. */
    void setBoundsListener (Listener* newListener)
    {
        const std::lock_guard<std::mutex> guard (listenerLock);
        listener = newListener;
    }

    Listener* getBoundsListener() const
    {
        const std::lock_guard<std::mutex> guard (listenerLock);
        return listener;
    }

    //==============================================================================
    /** Adds "height", "width", "y", "x" to the instance template and "setBounds" to the
        prototype, bound to the class. Script thread, when the model class's script class is set up. */
    static void initTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
    {
        auto instance = type->InstanceTemplate();

        for (const auto* name : {"height", "width", "y", "x"})
            instance->SetAccessor (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(), &getAccessor,
                                   &setAccessor, v8::Local<v8::Value>(), v8::DEFAULT, v8::None);

        type->PrototypeTemplate()->Set (isolate, "setBounds",
                                        v8::FunctionTemplate::New (isolate, &setBoundsFromJs,
                                                                   v8::Local<v8::Value>(),
                                                                   v8::Signature::New (isolate, type)));
    }

    //==============================================================================
    /** Reads "x" (an integer, then a number, which decides whenever it reads), "y", "width" and
        "height" (numbers), each rounded halves away from zero and clamped to 32 bits; a missing,
        null, non-scalar or unreadable value, or an infinity or not-a-number, keeps the member.
        Then registerBindings. @returns true */
    bool readFromYaml (const YAML::Node& node, const BoundKeys& boundKeys)
    {
        if (node.IsMap())
        {
            const auto xNode = node["x"];

            if (xNode.IsDefined() && xNode.IsScalar())
            {
                x = xNode.as<int32_t> (x.load());
                readYamlNumber (xNode, x);
            }

            readYamlNumber (node["y"], y);
            readYamlNumber (node["width"], width);
            readYamlNumber (node["height"], height);
        }

        return registerBindings (boundKeys);
    }

    /** Reads the options object's own "x", "y", "width" and "height" with the script's ToInt32
        conversion (NaN gives 0); a property whose reading throws keeps the member. Then
        registerBindings. Script thread, inside a handle scope and a context. @returns true */
    bool readFromJs (v8::Local<v8::Object> options, const BoundKeys& boundKeys)
    {
        auto* isolate = model().getIsolate();

        for (auto* member : {&x, &y, &width, &height})
        {
            v8::Local<v8::Value> value;

            if (!PropertyMixin::readOwnProperty (isolate, options, nameOf (*member), value))
                continue;

            const v8::TryCatch tryCatch (isolate);
            int32_t converted = 0;

            if (value->Int32Value (isolate->GetCurrentContext()).To (&converted))
                *member = converted;
        }

        return registerBindings (boundKeys);
    }

    /** With any of "x&", "y&", "width&", "height&" among the bound keys, binds "x", "y", "width"
        and "height" with reloadFromProperties as the callback, which runs once at once.
        @returns true, also when the binding could not be made */
    bool registerBindings (const BoundKeys& boundKeys)
    {
        if (PropertyMixin::firstBoundKey (boundKeys, {"x&", "y&", "width&", "height&"}) == nullptr)
            return true;

        model().bindProperties (
            {"x", "y", "width", "height"}, [] (UiModelBase& bound)
            { static_cast<HasBounds&> (static_cast<M&> (bound)).reloadFromProperties ({}); });
        return true;
    }

    /** Takes each member from the property table (a bound value as an integer, truncated; the
        member itself otherwise) and tells the listener. The names are not looked at. Runs on the
        thread that delivers a binding change. */
    void reloadFromProperties (const std::vector<std::string>& /*names*/)
    {
        const auto& properties = model();

        for (auto* member : {&x, &y, &width, &height})
            *member = properties.getInt (nameOf (*member), member->load());

        tellListener();
    }

protected:
    /** The bounds' members; a model class may set its own initial size in its constructor. */
    std::atomic<int32_t> x{0};
    std::atomic<int32_t> y{0};
    std::atomic<int32_t> width{20};
    std::atomic<int32_t> height{20};

private:
    M& model() noexcept { return static_cast<M&> (*this); }

    const char* nameOf (const std::atomic<int32_t>& member) const noexcept
    {
        return &member == &x ? "x" : &member == &y ? "y" : &member == &width ? "width" : "height";
    }

    std::atomic<int32_t>* memberNamed (const std::string& name) noexcept
    {
        return name == "x"        ? &x
               : name == "y"      ? &y
               : name == "width"  ? &width
               : name == "height" ? &height
                                  : nullptr;
    }

    static void readYamlNumber (const YAML::Node& entry, std::atomic<int32_t>& member)
    {
        if (!entry.IsDefined() || !entry.IsScalar())
            return;

        if (const auto rounded = roundedBoundsValue (entry.as<double> (member.load())))
            member = *rounded;
    }

    /** Tells the listener the current bounds, if one is attached. */
    void tellListener()
    {
        const std::lock_guard<std::mutex> guard (listenerLock);

        if (listener != nullptr)
            listener->boundsChanged (x.load(), y.load(), width.load(), height.load());
    }

    //==============================================================================
    static HasBounds* boundsOf (v8::Local<v8::Object> holder)
    {
        auto* found = PropertyMixin::mixinModelOf<M> (holder);
        return found != nullptr ? static_cast<HasBounds*> (found) : nullptr;
    }

    /** The member an accessor names on the model behind its holder; null for an object that
        holds no model or a name that is none of the four. */
    static std::atomic<int32_t>* memberOf (const PropertyMixin::AccessedModel<M>& accessed)
    {
        return accessed.model != nullptr
                   ? static_cast<HasBounds&> (*accessed.model).memberNamed (accessed.name)
                   : nullptr;
    }

    static void getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
    {
        UiModelBase::guardCallback (info,
                                    [&]
                                    {
                                        if (auto* member =
                                                memberOf (PropertyMixin::accessedModelOf<M> (name, info)))
                                            info.GetReturnValue().Set (member->load());
                                    });
    }

    static void setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info)
    {
        UiModelBase::guardCallback (info,
                                    [&]
                                    {
                                        auto* isolate = info.GetIsolate();
                                        const auto accessed = PropertyMixin::accessedModelOf<M> (name, info);
                                        auto* member = memberOf (accessed);
                                        int32_t converted = 0;

                                        // A conversion that throws (a valueOf that throws) stores
                                        // nothing and leaves the exception to the script.
                                        if (member == nullptr ||
                                            !value->Int32Value (isolate->GetCurrentContext()).To (&converted))
                                            return;

                                        *member = converted;
                                        static_cast<HasBounds&> (*accessed.model).tellListener();
                                    });
    }

    static void setBoundsFromJs (const v8::FunctionCallbackInfo<v8::Value>& info)
    {
        UiModelBase::guardCallback (
            info,
            [&]
            {
                auto* isolate = info.GetIsolate();
                auto* bounds = boundsOf (info.This());

                if (bounds == nullptr)
                    return;

                if (info.Length() != 4)
                    return OndrelEngine::throwScriptString (
                        isolate, "Argument Error: Expected exactly 4 Integer arguments");

                for (int index = 0; index < 4; ++index)
                    if (!info[index]->IsInt32())
                        return OndrelEngine::throwScriptString (
                            isolate, "Type Error: Expected exactly 4 Integer arguments");

                const auto context = isolate->GetCurrentContext();
                bounds->x = info[0]->Int32Value (context).FromJust();
                bounds->y = info[1]->Int32Value (context).FromJust();
                bounds->width = info[2]->Int32Value (context).FromJust();
                bounds->height = info[3]->Int32Value (context).FromJust();
                bounds->tellListener();
            });
    }

    mutable std::mutex listenerLock;
    Listener* listener = nullptr;
};
