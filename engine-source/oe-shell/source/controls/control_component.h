#pragma once

#include <controls/control_model.h>

#include <ui/ui_assets.h>
#include <ui/ui_context.h>
#include <ui/ui_hierarchy.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <type_traits>

namespace ControlPattern
{
/** Stands in for the part of a mixin the model does not carry. */
template <int tag> struct NoPart
{
    NoPart() = default;
    template <typename Any> explicit NoPart (Any&&) {}
};

/** The control's part for a mixin: the mixin's listener type when M carries the mixin, else an
    empty stand-in. */
template <bool carried, typename Part, int tag>
using OptionalPart = std::conditional_t<carried, Part, NoPart<tag>>;

template <typename M> using Own = MixinOwner<M>;

template <typename M>
using BoundsPart = OptionalPart<hasMixin<HasBounds, M>, typename HasBounds<Own<M>>::Listener, 1>;
template <typename M>
using BackgroundPart = OptionalPart<hasMixin<HasBackground, M>, typename HasBackground<Own<M>>::Listener, 2>;
/** The margin listener with a default that ignores margins: they are the label-based controls'
    business, which override marginChanged. */
template <typename Owner> struct MarginListenerPart : public HasMargin<Owner>::Listener
{
    void marginChanged (const Margins&) override {}
};

template <typename M> using MarginPart = OptionalPart<hasMixin<HasMargin, M>, MarginListenerPart<Own<M>>, 3>;
template <typename M>
using FontPart = OptionalPart<hasMixin<HasFont, M>, typename HasFont<Own<M>>::Listener, 4>;
template <typename M>
using ScrollPart =
    OptionalPart<hasMixin<CanScrollAndZoom, M>, typename CanScrollAndZoom<Own<M>>::Listener, 5>;
template <typename M>
using ClickListenerPart = OptionalPart<hasMixin<Clickable, M>, typename Clickable<Own<M>>::Listener, 6>;
template <typename M>
using ClickHandlerPart = OptionalPart<hasMixin<Clickable, M>, typename Clickable<Own<M>>::Handler, 7>;
template <typename M>
using KeyPart = OptionalPart<hasMixin<Keyable, M>, typename Keyable<Own<M>>::Handler, 8>;
template <typename M>
using LearnPart = OptionalPart<hasMixin<CanMIDILearn, M>, typename CanMIDILearn<Own<M>>::Ui, 9>;

//==============================================================================
/**
    The control side of the pattern, written once: the base of every `JS<Name>Control` of a model
    M, on top of a JUCE component class (juce::Component unless told).

    It carries the model base's listener (the common properties) and the listener of every mixin
    M carries: bounds, background (paint it with paintBackground), margin (marginChanged does
    nothing unless the control overrides it), font, scroll and zoom, the click listener and the
    click handler (a mouse listener of the control itself), the key handler (a key listener of the
    control itself) and the MIDI-learn mouse listener. A control that overrides a mouse operation
    (mouseDown …) overrides it for those mouse listeners too; call their own operation from it
    where they must still hear the event.

    Construction (message thread): applies the model's common properties and bounds, the
    background, the font, the margins and the click settings, attaches every listener to the
    model and registers for retina changes. The derived control then attaches its own model
    listener and derives its own state. A constructor cannot reach the operations a derived
    control overrides, so createControlFor runs applyModel once the control is built.

    Teardown: detachFromModel clears every listener pointer the base wrote into the model; a
    control with a listener of its own clears that first and then calls detachFromModel at the
    start of its destructor. The base's destructor then detaches (again), unregisters the retina
    listener, clears the model's control pointer and deletes the controls of child models, the
    last first (its own parts stay its own).

    Make controls with createControlFor, from the model's createControl.
*/
template <typename M, typename ComponentBase = juce::Component>
class ControlComponent : public ComponentBase,
                         public RetinaListener,
                         public UiModelBase::Listener,
                         public BoundsPart<M>,
                         public BackgroundPart<M>,
                         public MarginPart<M>,
                         public FontPart<M>,
                         public ScrollPart<M>,
                         public ClickListenerPart<M>,
                         public ClickHandlerPart<M>,
                         public KeyPart<M>,
                         public LearnPart<M>
{
public:
    using Model = M;
    using Owner = MixinOwner<M>;

    /** Builds the component base with the arguments given, then attaches to the model. */
    template <typename... BaseArguments>
    ControlComponent (M& modelToShow, UiAssets* assetsToUse, BaseArguments&&... baseArguments)
        : ComponentBase (std::forward<BaseArguments> (baseArguments)...), LearnPart<M> (
                                                                              ownerOf (modelToShow)),
          shownModel (modelToShow), assets (assetsToUse)
    {
        UiModelBase::Listener::component = this;
        shownModel.applyCommonProperties (*this);

        if constexpr (hasMixin<HasBounds, M>)
        {
            BoundsPart<M>::model = &owner();
            owner().HasBounds<Owner>::attachBoundsListener (*this, *this);
        }

        if constexpr (hasMixin<HasBackground, M>)
        {
            BackgroundPart<M>::model = &owner();
            BackgroundPart<M>::applyModelBackground (assets);
            owner().HasBackground<Owner>::setBackgroundListener (this);
        }

        if constexpr (hasMixin<HasMargin, M>)
        {
            MarginPart<M>::marginChanged (owner().HasMargin<Owner>::getMargins());
            owner().HasMargin<Owner>::setMarginListener (this);
        }

        if constexpr (hasMixin<HasFont, M>)
        {
            FontPart<M>::model = &owner();
            FontPart<M>::applyModelFont (assets);
            owner().HasFont<Owner>::setFontListener (this);
        }

        if constexpr (hasMixin<Clickable, M>)
        {
            ClickListenerPart<M>::component = this;
            ClickHandlerPart<M>::clickable = &owner();
            owner().Clickable<Owner>::applyClickSettings (*this);
            owner().Clickable<Owner>::setClickListener (this);
            this->juce::Component::addMouseListener (
                static_cast<juce::MouseListener*> (static_cast<ClickHandlerPart<M>*> (this)), false);
        }

        if constexpr (hasMixin<Keyable, M>)
        {
            KeyPart<M>::owner = &owner();
            this->juce::Component::addKeyListener (static_cast<KeyPart<M>*> (this));
        }

        if constexpr (hasMixin<CanMIDILearn, M>)
            this->juce::Component::addMouseListener (
                static_cast<juce::MouseListener*> (static_cast<LearnPart<M>*> (this)), false);

        shownModel.setListener (this);
        RetinaListener::registerListener (this);
    }

    /** Applies the model's values again through the listener operations as the finished control
        has them: the common properties, bounds, background, margins, font and click settings.
        createControlFor runs it once the control is built, so that operations a control
        overrides (marginChanged, fontChanged, coloursChanged …), which the base's constructor
        cannot reach yet, get the model's values too. Message thread. */
    void applyModel()
    {
        shownModel.applyCommonProperties (*this);

        if constexpr (hasMixin<HasBounds, M>)
            this->juce::Component::setBounds (owner().HasBounds<Owner>::getBounds());

        if constexpr (hasMixin<HasBackground, M>)
            BackgroundPart<M>::applyModelBackground (assets);

        if constexpr (hasMixin<HasMargin, M>)
            static_cast<typename HasMargin<Owner>::Listener*> (this)->marginChanged (
                owner().HasMargin<Owner>::getMargins());

        if constexpr (hasMixin<HasFont, M>)
            FontPart<M>::applyModelFont (assets);

        if constexpr (hasMixin<Clickable, M>)
            owner().Clickable<Owner>::applyClickSettings (*this);
    }

    ~ControlComponent() override
    {
        detachFromModel();
        RetinaListener::unregisterListener (this);

        if (shownModel.getControl() == this)
            shownModel.setControl (nullptr);

        auto& holder = UiHierarchy::getChildControlHolder (*this);

        for (int index = holder.getNumChildComponents(); --index >= 0;)
            if (auto* child = holder.getChildComponent (index);
                dynamic_cast<UiModelBase::Listener*> (child) != nullptr)
                UiHierarchy::deleteControl (child);
    }

    //==============================================================================
    /** Clears every listener pointer the base wrote into the model, each only while it is this
        control's; from then on no notification reaches the control. Idempotent. Message thread. */
    void detachFromModel()
    {
        if (shownModel.getListener() == this)
            shownModel.setListener (nullptr);

        if constexpr (hasMixin<HasBounds, M>)
            if (owner().HasBounds<Owner>::getBoundsListener() == this)
                owner().HasBounds<Owner>::setBoundsListener (nullptr);

        if constexpr (hasMixin<HasBackground, M>)
            if (owner().HasBackground<Owner>::getBackgroundListener() == this)
                owner().HasBackground<Owner>::setBackgroundListener (nullptr);

        if constexpr (hasMixin<HasMargin, M>)
            if (owner().HasMargin<Owner>::getMarginListener() == this)
                owner().HasMargin<Owner>::setMarginListener (nullptr);

        if constexpr (hasMixin<HasFont, M>)
            if (owner().HasFont<Owner>::getFontListener() == this)
                owner().HasFont<Owner>::setFontListener (nullptr);

        if constexpr (hasMixin<Clickable, M>)
        {
            if (owner().Clickable<Owner>::getClickListener() == this)
                owner().Clickable<Owner>::setClickListener (nullptr);

            ClickHandlerPart<M>::clickable = nullptr;
            this->juce::Component::removeMouseListener (
                static_cast<juce::MouseListener*> (static_cast<ClickHandlerPart<M>*> (this)));
        }

        if constexpr (hasMixin<Keyable, M>)
        {
            KeyPart<M>::owner = nullptr;
            this->juce::Component::removeKeyListener (static_cast<KeyPart<M>*> (this));
        }

        if constexpr (hasMixin<CanMIDILearn, M>)
            this->juce::Component::removeMouseListener (
                static_cast<juce::MouseListener*> (static_cast<LearnPart<M>*> (this)));
    }

    //==============================================================================
    /** Reloads the pictures for the new display scale: the background picture (without repaint),
        then a repaint. A control with pictures of its own overrides it and calls it. */
    void retinaChanged() override
    {
        if constexpr (hasMixin<HasBackground, M>)
            BackgroundPart<M>::backgroundChanged (assets, false);

        this->juce::Component::repaint();
    }

    /** The model the control shows. */
    M& getModel() const noexcept { return shownModel; }

    /** The UI assets the control loads its pictures with (the UI context's); may be null. */
    UiAssets* getAssets() const noexcept { return assets; }

protected:
    Owner& owner() const noexcept { return static_cast<Owner&> (shownModel); }
    static Owner* ownerOf (M& model) noexcept { return &static_cast<Owner&> (model); }

    M& shownModel;
    UiAssets* const assets;

    JUCE_DECLARE_NON_COPYABLE (ControlComponent)
};

//==============================================================================
/** What a model's createControl does: makes the control with the assets of the isolate's UI
    context (null without one), applies the model's values through its own operations
    (applyModel), records it as the model's control and gives it. Message thread. */
template <typename Control, typename M> juce::Component* createControlFor (M& model)
{
    auto* context = UiContext::forIsolate (model.getIsolate());
    auto* control = new Control (model, context != nullptr ? context->getAssets() : nullptr);
    control->applyModel();
    model.setControl (control);
    return control;
}
} // namespace ControlPattern
