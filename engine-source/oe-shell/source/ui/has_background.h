#pragma once

#include <ui/property_mixin.h>
#include <ui/ui_context.h>
#include <ui/ui_model_base.h>

#include <juce_gui_basics/juce_gui_basics.h>
#include <v8.h>
#include <yaml-cpp/yaml.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class EnhancedDrawable;
class UiAssets;

//==============================================================================
/** A control's background as the description, the script or a binding gave it: texts and
    numbers stored unparsed (a NaN radius included); the control's listener turns them into
    what it paints. */
struct BackgroundValues
{
    std::string image;            // picture name in the assets folder; empty: no picture
    std::string backgroundColour; // colour text; empty never parses, so the fill stays transparent
    double cornerRadius = 0.0;    // above 0 rounds the fill and the border
    double borderWidth = 0.0;     // above 0 draws a border
    std::string borderColour = "00FFFFFF";
    std::string focusColour = "00FFFFFF"; // the border's colour while the control has the focus
};

/** Reads "background_image", "background_color" and "corner_radius" from a control node, then
    the border: from a "border" map ("width", "color", "focus_color") when there is one, from the
    flat "border.width", "border.color" and "border.focus_color" when "border" is absent or a
    plain scalar, and not at all when it is null or a sequence. Texts come from scalars as
    written, the radius as yaml-cpp decodes a double (".inf" and ".nan" too), the border width
    only as an integer (otherwise the current width cut toward zero). Anything else keeps the
    value. */
void backgroundFromYaml (const YAML::Node& node, BackgroundValues& values);

/** Reads the options object's own "backgroundImage", "backgroundColor", "cornerRadius" and, from
    its own "border" object, "width", "color" and "focusColor": texts through the script's
    ToString, numbers through its ToNumber (NaN kept). An absent or inherited key, a "border"
    that is null, undefined or no object with those keys, and a value whose reading or conversion
    throws (the exception is dropped) keep the value. Script thread, inside a handle scope and a
    context. */
void backgroundFromJs (v8::Isolate* isolate, v8::Local<v8::Object> options, BackgroundValues& values);

/** Which of the two deliveries a change asks for. */
enum class BackgroundChange
{
    image,  // the picture name changed: backgroundChanged
    colours // a colour, the radius or the border changed: coloursChanged
};

//==============================================================================
/**
    What a control paints its background with: the parsed colours, the loaded picture and the
    radius and border width, all taken from a model's values when a delivery runs. Everything
    starts empty (transparent black, no picture, no rounding, no border).
*/
class BackgroundLook
{
public:
    /** Parses the three colour texts, each replacing its colour only when colourFromString
        understands it, and takes the radius and the border width. */
    void applyColours (const BackgroundValues& values);

    /** The picture of that name (EnhancedDrawable::load, the "@2x" variant at retina): none for
        an empty name or one that loads nothing; without assets the picture stays as it is.
        Message thread. */
    void applyImage (UiAssets* assets, const std::string& name);

    /** Fills the area (rounded when the radius is above 0, inset by a quarter of the border
        width), draws the border (the focus colour while focused) inset by half its width and
        the picture stretched over the whole area. A radius or width that is not a finite number
        counts as 0, so a script's NaN or infinity never reaches the renderer. */
    void drawBackground (juce::Graphics& g, int width, int height, bool focused) const;

    juce::Colour backgroundColour;
    juce::Colour borderColour;
    juce::Colour focusColour;
    /** Belongs to EnhancedDrawable's cache; never deleted here. */
    EnhancedDrawable* backgroundDrawable = nullptr;
    double cornerRadius = 0.0;
    double borderWidth = 0.0;
};

//==============================================================================
/**
    The background mixin of a control model M: a picture, a fill colour, a corner radius and a
    border (width, colour, focus colour), as the description, the script's options, the script's
    accessors ("backgroundImage", "backgroundColor", "cornerRadius" and the read-only "border"
    object with "width", "color" and "focusColor") and bindings set them. Follows the mixin
    pattern (property_mixin.h) with one difference: changes are coalesced.

    Each store asks for one of two deliveries, the picture's or the colours'. A delivery posted
    and not yet run is marked by an atomic flag, so a burst of stores posts one delivery of each
    kind; the delivery clears its flag first and then reads the values as they are, so a store
    made while it runs posts the next one. The play edition posts one delivery per store.

    The values are guarded by a lock: stores come from the script thread and from binding
    deliveries, and the delivery on the message thread copies them, so no text is read while it
    is written.

    The model class derives from it after UiModelBase (and HasBounds), runs initTemplate in its
    script-class set-up, createBorderObject in its constructor and forgetIsolate in its
    per-environment release.
*/
template <typename M> class HasBackground
{
public:
    /**
        The control's side (for the window model: the editor's). The control sets model, applies
        the model's background (applyModelBackground) and attaches with setBackgroundListener;
        its destructor detaches first.
    */
    class Listener : public BackgroundLook
    {
    public:
        virtual ~Listener() = default;

        /** Reloads the picture from the model's current name, then asks for a repaint when told
            to. A control whose picture follows the display's scale calls it again, without
            repaint, when retina changes. Message thread. */
        virtual void backgroundChanged (UiAssets* assets, bool repaint)
        {
            if (model == nullptr)
                return;

            applyImage (assets, model->HasBackground<M>::getBackgroundValues().image);

            if (repaint)
                postRepaint();
        }

        /** Parses the model's current colours and takes its radius and border width, then asks
            for a repaint when told to. Message thread. */
        virtual void coloursChanged (UiAssets* assets, bool repaint)
        {
            juce::ignoreUnused (assets);

            if (model == nullptr)
                return;

            applyColours (model->HasBackground<M>::getBackgroundValues());

            if (repaint)
                postRepaint();
        }

        /** What a control's constructor runs: the colours, then the picture, without repaint. */
        void applyModelBackground (UiAssets* assets)
        {
            coloursChanged (assets, false);
            backgroundChanged (assets, false);
        }

        /** Paints the look over the whole component, the border in the focus colour while the
            component has the keyboard focus; nothing while the script of the parameter the
            control shows hides its background. */
        void paintBackground (juce::Graphics& g, const juce::Component& component) const
        {
            if (model != nullptr && model->isPartHidden (UiModelBase::backgroundPart))
                return;

            drawBackground (g, component.getWidth(), component.getHeight(),
                            component.hasKeyboardFocus (false));
        }

        /** The model, set by the control's constructor. */
        M* model = nullptr;

    private:
        /** Posts a repaint of whatever shows the model when it runs. */
        void postRepaint()
        {
            model->postToMessageThread (
                [] (UiModelBase& shown)
                {
                    if (auto* component = shown.getControl())
                        component->repaint();
                });
        }
    };

    HasBackground() = default;

    //==============================================================================
    /** Adds "border" (read-only), "backgroundColor", "backgroundImage" and "cornerRadius" to the
        model class's instances and makes the isolate's border-object template (replacing one
        made before). Script thread. */
    static void initTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);

    /** Drops the isolate's border-object template: the model class's per-environment clean-up. */
    static void forgetIsolate (v8::Isolate* isolate) { borderTemplates.erase (isolate); }

    /** Makes the model's border object from the isolate's template; the model's constructor runs
        it. Without a template the model has none and "border" reads undefined. Script thread. */
    void createBorderObject();

    //==============================================================================
    /** Reads the description's background keys (backgroundFromYaml), then registers the
        bindings. Posts nothing. @returns true */
    bool readFromYaml (const YAML::Node& node, const BoundKeys& boundKeys);

    /** Reads the options' background keys (backgroundFromJs), then registers the bindings.
        Posts nothing. Script thread. @returns true */
    bool readFromJs (v8::Local<v8::Object> options, const BoundKeys& boundKeys);

    /** Binds the picture ("background_image&") and, when any of "background_color&",
        "corner_radius&", "border.width&", "border.color&" and "border.focus_color&" is in the
        set, all five colour values together; each group's first values arrive at once.
        @returns true, also when a binding cannot be made */
    bool registerBindings (const BoundKeys& boundKeys);

    /** The picture group's binding callback: the name from the property table (the current one
        as default), then the picture's delivery. */
    void reloadImage();

    /** The colour group's binding callback: all five values from the property table (the
        current ones as defaults; numbers only from numbers), then the colours' delivery. */
    void reloadColours();

    //==============================================================================
    /** A copy of the values. Any thread. */
    BackgroundValues getBackgroundValues() const;

    /** Stores all values without telling anybody (readers, the model's constructor). */
    void setBackgroundValues (BackgroundValues newValues);

    /** Asks for the delivery of that kind on the message thread: posts one unless one is
        pending (the play edition always posts). The delivery clears the flag, then calls the
        listener attached at that moment, with the assets of the model's UI context, asking it
        to repaint; it does nothing once the model is gone. Any thread. */
    void notifyListener (BackgroundChange change);

    /** The control attached to the model, or null. Message thread. */
    Listener* getBackgroundListener() const noexcept { return backgroundListener.load(); }
    void setBackgroundListener (Listener* newListener) noexcept { backgroundListener = newListener; }

private:
    M& model() noexcept { return static_cast<M&> (*this); }
    static HasBackground& mixinOf (UiModelBase& base) { return static_cast<M&> (base); }

    std::atomic<bool>& pendingFlag (BackgroundChange change) noexcept
    {
        return change == BackgroundChange::image ? imagePending : coloursPending;
    }

    static void deliver (Listener& listener, BackgroundChange change, UiAssets* assets);

    /** Stores under the lock and asks for the delivery. */
    template <typename Store> void storeAndNotify (BackgroundChange change, Store&& store);

    /** Inside the callback guard, runs body (mixin, isolate, accessor) for the model holding the
        accessor; a holder that is not one of M's instances runs nothing. */
    template <typename Info, typename Body>
    static void withHolder (const Info& info, v8::Local<v8::Name> name, Body&& body);

    static void getProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);
    static void getBorderProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setBorderProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                   const v8::PropertyCallbackInfo<void>& info);

    /** Guards values: the script thread and binding deliveries write them, the message thread
        copies them. */
    mutable std::mutex backgroundLock;
    BackgroundValues values;
    std::atomic<bool> coloursPending{false};
    std::atomic<bool> imagePending{false};
    /** The model's border object; script thread only. */
    v8::Global<v8::Object> borderObject;
    std::atomic<Listener*> backgroundListener{nullptr};

    static inline ObjectTemplateTable borderTemplates;

    HasBackground (const HasBackground&) = delete;
    HasBackground& operator= (const HasBackground&) = delete;
};

//==============================================================================
namespace BackgroundScript
{
/** The script's text of a value (ToString, up to its first NUL); false when the conversion
    throws (the exception stays pending). */
bool toText (v8::Isolate* isolate, v8::Local<v8::Value> value, std::string& text);

/** The script's number of a value (ToNumber; NaN kept); false when the conversion throws. */
bool toNumber (v8::Isolate* isolate, v8::Local<v8::Value> value, double& number);

/** A new script string of the text. */
v8::Local<v8::Value> makeString (v8::Isolate* isolate, const std::string& text);
} // namespace BackgroundScript

//==============================================================================
template <typename M>
void HasBackground<M>::initTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    auto instance = type->InstanceTemplate();
    instance->SetAccessor (v8::String::NewFromUtf8Literal (isolate, "border"), &getProperty, nullptr, {},
                           v8::DEFAULT, v8::ReadOnly);

    for (const auto* name : {"backgroundColor", "backgroundImage", "cornerRadius"})
        instance->SetAccessor (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(), &getProperty,
                               &setProperty);

    auto border = v8::ObjectTemplate::New (isolate);
    border->SetInternalFieldCount (1);

    for (const auto* name : {"width", "color", "focusColor"})
        border->SetAccessor (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(), &getBorderProperty,
                             &setBorderProperty);

    borderTemplates.set (isolate, border);
}

template <typename M> void HasBackground<M>::createBorderObject()
{
    auto& self = model();
    auto* isolate = self.getIsolate();
    const auto object = UiModelBase::newJsInstance (isolate, borderTemplates, self);

    if (!object.IsEmpty())
        borderObject.Reset (isolate, object);
}

template <typename M> bool HasBackground<M>::readFromYaml (const YAML::Node& node, const BoundKeys& boundKeys)
{
    auto read = getBackgroundValues();
    backgroundFromYaml (node, read);
    setBackgroundValues (std::move (read));
    return registerBindings (boundKeys);
}

template <typename M>
bool HasBackground<M>::readFromJs (v8::Local<v8::Object> options, const BoundKeys& boundKeys)
{
    auto read = getBackgroundValues();
    backgroundFromJs (model().getIsolate(), options, read);
    setBackgroundValues (std::move (read));
    return registerBindings (boundKeys);
}

template <typename M> bool HasBackground<M>::registerBindings (const BoundKeys& boundKeys)
{
    if (boundKeys.count ("background_image&") > 0)
        model().bindProperties ({"background_image"},
                                [] (UiModelBase& base) { mixinOf (base).reloadImage(); });

    if (PropertyMixin::firstBoundKey (boundKeys, {"background_color&", "corner_radius&", "border.width&",
                                                  "border.color&", "border.focus_color&"}) != nullptr)
        model().bindProperties (
            {"background_color", "corner_radius", "border.width", "border.color", "border.focus_color"},
            [] (UiModelBase& base) { mixinOf (base).reloadColours(); });

    return true;
}

template <typename M> void HasBackground<M>::reloadImage()
{
    const auto& table = model();
    auto reloaded = getBackgroundValues();
    reloaded.image = table.getString ("background_image", reloaded.image);

    storeAndNotify (BackgroundChange::image,
                    [&reloaded] (BackgroundValues& stored) { stored.image = std::move (reloaded.image); });
}

template <typename M> void HasBackground<M>::reloadColours()
{
    const auto& table = model();
    auto reloaded = getBackgroundValues();
    reloaded.backgroundColour = table.getString ("background_color", reloaded.backgroundColour);
    reloaded.cornerRadius = table.getDouble ("corner_radius", reloaded.cornerRadius);
    reloaded.borderWidth = table.getDouble ("border.width", reloaded.borderWidth);
    reloaded.borderColour = table.getString ("border.color", reloaded.borderColour);
    reloaded.focusColour = table.getString ("border.focus_color", reloaded.focusColour);

    // The picture name is not the colour group's: keep whatever was stored meanwhile.
    storeAndNotify (BackgroundChange::colours,
                    [&reloaded] (BackgroundValues& stored)
                    {
                        reloaded.image = std::move (stored.image);
                        stored = std::move (reloaded);
                    });
}

template <typename M> BackgroundValues HasBackground<M>::getBackgroundValues() const
{
    const std::lock_guard<std::mutex> guard (backgroundLock);
    return values;
}

template <typename M> void HasBackground<M>::setBackgroundValues (BackgroundValues newValues)
{
    const std::lock_guard<std::mutex> guard (backgroundLock);
    values = std::move (newValues);
}

template <typename M>
template <typename Store>
void HasBackground<M>::storeAndNotify (BackgroundChange change, Store&& store)
{
    {
        const std::lock_guard<std::mutex> guard (backgroundLock);
        store (values);
    }

    notifyListener (change);
}

template <typename M> void HasBackground<M>::notifyListener (BackgroundChange change)
{
    auto& self = model();

    if (UiModelBase::isPlayEdition())
    {
        // No coalescing: every store posts its own delivery, with the assets found now.
        auto* context = self.getUiContext();
        auto* assets = context != nullptr ? context->getAssets() : nullptr;

        self.postToMessageThread (
            [change, assets] (UiModelBase& base)
            {
                if (auto* listener = mixinOf (base).getBackgroundListener())
                    deliver (*listener, change, assets);
            });
        return;
    }

    // Only the store that finds nothing pending posts; the pending delivery sees later stores.
    if (pendingFlag (change).exchange (true))
        return;

    self.postToMessageThread (
        [change] (UiModelBase& base)
        {
            auto& mixin = mixinOf (base);

            // Cleared before anything is read, so a store from here on posts the next delivery.
            mixin.pendingFlag (change).exchange (false);

            auto* context = base.getUiContext();
            auto* assets = context != nullptr ? context->getAssets() : nullptr;

            if (auto* listener = mixin.getBackgroundListener())
                deliver (*listener, change, assets);
        });
}

template <typename M>
void HasBackground<M>::deliver (Listener& listener, BackgroundChange change, UiAssets* assets)
{
    if (change == BackgroundChange::image)
        listener.backgroundChanged (assets, true);
    else
        listener.coloursChanged (assets, true);
}

//==============================================================================
template <typename M>
template <typename Info, typename Body>
void HasBackground<M>::withHolder (const Info& info, v8::Local<v8::Name> name, Body&& body)
{
    UiModelBase::guardCallback (
        info,
        [&]
        {
            // The accessors live on M's instances (and those of classes inheriting M's script
            // class); anything else holds no background to read or write.
            auto* found = dynamic_cast<M*> (UiModelBase::fromJs (info.Holder()));

            if (found == nullptr)
                return;

            auto* isolate = info.GetIsolate();
            const auto accessor = PropertyMixin::accessorName (isolate, name);
            body (static_cast<HasBackground&> (*found), isolate, accessor);
        });
}

template <typename M>
void HasBackground<M>::getProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    withHolder (
        info, name,
        [&] (HasBackground& mixin, v8::Isolate* isolate, const auto& accessor)
        {
            if (accessor == "border")
            {
                if (!mixin.borderObject.IsEmpty())
                    info.GetReturnValue().Set (mixin.borderObject.Get (isolate));

                return;
            }

            const auto current = mixin.getBackgroundValues();

            if (accessor == "backgroundImage")
                info.GetReturnValue().Set (BackgroundScript::makeString (isolate, current.image));
            else if (accessor == "backgroundColor")
                info.GetReturnValue().Set (BackgroundScript::makeString (isolate, current.backgroundColour));
            else if (accessor == "cornerRadius")
                info.GetReturnValue().Set (current.cornerRadius);
        });
}

template <typename M>
void HasBackground<M>::setProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                    const v8::PropertyCallbackInfo<void>& info)
{
    withHolder (
        info, name,
        [&] (HasBackground& mixin, v8::Isolate* isolate, const auto& accessor)
        {
            // A conversion that throws (a symbol, a throwing toString or valueOf) stores and
            // posts nothing and leaves the exception to the script.
            if (accessor == "backgroundImage" || accessor == "backgroundColor")
            {
                std::string text;

                if (!BackgroundScript::toText (isolate, value, text))
                    return;

                const auto isImage = accessor == "backgroundImage";
                mixin.storeAndNotify (isImage ? BackgroundChange::image : BackgroundChange::colours,
                                      [&] (BackgroundValues& stored) {
                                          (isImage ? stored.image : stored.backgroundColour) =
                                              std::move (text);
                                      });
            }
            else if (accessor == "cornerRadius")
            {
                double number = 0.0;

                if (BackgroundScript::toNumber (isolate, value, number))
                    mixin.storeAndNotify (BackgroundChange::colours, [number] (BackgroundValues& stored)
                                          { stored.cornerRadius = number; });
            }
        });
}

template <typename M>
void HasBackground<M>::getBorderProperty (v8::Local<v8::Name> name,
                                          const v8::PropertyCallbackInfo<v8::Value>& info)
{
    UiModelBase::guardCallback (
        info,
        [&]
        {
            // Null once the model's teardown began: a kept border object reads undefined.
            auto* base = UiModelBase::fromJsInstance (info.Holder());

            if (base == nullptr)
                return;

            auto* isolate = info.GetIsolate();
            const auto accessor = PropertyMixin::accessorName (isolate, name);
            const auto current = mixinOf (*base).getBackgroundValues();

            if (accessor == "width")
                info.GetReturnValue().Set (current.borderWidth);
            else if (accessor == "color")
                info.GetReturnValue().Set (BackgroundScript::makeString (isolate, current.borderColour));
            else if (accessor == "focusColor")
                info.GetReturnValue().Set (BackgroundScript::makeString (isolate, current.focusColour));
        });
}

template <typename M>
void HasBackground<M>::setBorderProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                          const v8::PropertyCallbackInfo<void>& info)
{
    UiModelBase::guardCallback (
        info,
        [&]
        {
            auto* base = UiModelBase::fromJsInstance (info.Holder());

            if (base == nullptr)
                return;

            auto* isolate = info.GetIsolate();
            auto& mixin = mixinOf (*base);
            const auto accessor = PropertyMixin::accessorName (isolate, name);

            if (accessor == "width")
            {
                double number = 0.0;

                if (BackgroundScript::toNumber (isolate, value, number))
                    mixin.storeAndNotify (BackgroundChange::colours, [number] (BackgroundValues& stored)
                                          { stored.borderWidth = number; });
            }
            else if (accessor == "color" || accessor == "focusColor")
            {
                std::string text;

                if (!BackgroundScript::toText (isolate, value, text))
                    return;

                const auto isBorder = accessor == "color";
                mixin.storeAndNotify (
                    BackgroundChange::colours, [&] (BackgroundValues& stored)
                    { (isBorder ? stored.borderColour : stored.focusColour) = std::move (text); });
            }
        });
}
