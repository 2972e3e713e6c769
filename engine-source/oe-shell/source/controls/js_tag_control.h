#pragma once

#include <controls/js_trigger_laf.h>

#include <ui/has_background.h>
#include <ui/has_bounds.h>
#include <ui/has_font.h>
#include <ui/js_tag_model.h>
#include <ui/property_mixin.h>
#include <ui/varnholt_model_control.h>
#include <ui/ui_assets.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

//==============================================================================
/** What the two tag models and their controls share of their lists and sizes. */
namespace TagLists
{
/** The texts of a YAML sequence under key (a non-scalar item counts as the empty text); anything
    but a sequence keeps the list. */
void readYamlTexts (const YAML::Node& node, const char* key, std::vector<std::string>& texts);

/** The numbers of a YAML sequence under key; a sequence with an item that is no number, and
    anything but a sequence, keep the list. */
void readYamlNumbers (const YAML::Node& node, const char* key, std::vector<double>& numbers);

/** The options' own "tags" into texts and "value" into numbers, each only from an array; anything
    else, and a conversion that throws, keeps the list. Script thread, inside a context. */
void readJsLists (v8::Isolate* isolate, v8::Local<v8::Object> options, std::vector<std::string>& texts,
                  std::vector<double>& numbers);

/** A script's array replaces the list, under the lock; anything but an array throws "Expected an
    array" and changes nothing. The elements are converted before the lock is taken (a conversion
    may read the model). @returns whether the list was replaced. Script thread. */
bool replaceFromJs (v8::Isolate* isolate, v8::Local<v8::Value> given, std::mutex& lock,
                    std::vector<std::string>& list);
bool replaceFromJs (v8::Isolate* isolate, v8::Local<v8::Value> given, std::mutex& lock, std::vector<double>& list);

/** What a tag model M reads after its own keys: the "&" keys, then the base, bounds, background,
    font and tag style readers and M's bindings, stopping at the first step that fails. */
template <typename M> bool readMixinsFromYaml (M& model, const YAML::Node& node)
{
    const auto boundKeys = flattenYamlProperties (model, node);

    return model.readBaseFromYaml (node, boundKeys) && model.HasBounds<M>::readFromYaml (node, boundKeys) &&
           model.HasBackground<M>::readFromYaml (node, boundKeys) && model.HasFont<M>::readFromYaml (node, boundKeys) &&
           model.JSTagModel<M>::readFromYaml (node, boundKeys) && model.registerBindings (boundKeys);
}

/** The same from an options object; every step runs. Script thread. */
template <typename M> void readMixinsFromJs (M& model, v8::Local<v8::Object> options)
{
    const auto boundKeys = flattenJsProperties (model, options);
    model.HasBounds<M>::readFromJs (options, boundKeys);
    model.HasBackground<M>::readFromJs (options, boundKeys);
    model.readBaseFromJs (options, boundKeys);
    model.HasFont<M>::readFromJs (options, boundKeys);
    model.JSTagModel<M>::readFromJs (options, boundKeys);
    model.registerBindings (boundKeys);
}

/** The tag indices a value selects among count tags: each element cut toward zero, kept when it
    lies in 0 .. count - 1 (NaN and out-of-range elements select nothing). */
std::vector<int> selectedIndices (const std::vector<double>& value, int count);

/** The sum of the sizes, held to the int range: the tag style's sizes are any int a script gives,
    and their sums must not overflow. */
int sum (std::initializer_list<int> sizes) noexcept;

/** A copy of what the lock guards, taken under it. */
template <typename T> T copyUnder (std::mutex& lock, const T& guarded)
{
    const std::lock_guard<std::mutex> guard (lock);
    return guarded;
}

/** Replaces what the lock guards, under it. */
template <typename T> void replaceUnder (std::mutex& lock, T& guarded, T replacement)
{
    const std::lock_guard<std::mutex> guard (lock);
    guarded = std::move (replacement);
}
} // namespace TagLists

//==============================================================================
/** How a tag model (tag browser or tag editor) reaches its control; every call comes on the
    message thread. */
class JSTagModelListener
{
public:
    virtual ~JSTagModelListener() = default;

    /** The value was set or re-read: show its indices selected. */
    virtual void valueChanged() {}

    /** The tags (for the tag editor also "editable") were set or re-read: rebuild the tags. */
    virtual void tagsChanged() {}
};

//==============================================================================
/**
    One tag of a tag editor or tag browser whose model is M: a toggling juce::TextButton with the
    tag text and, for a removable tag, an "X" button beside it, both drawn by the push-button look
    (JSTriggerLaF) in the model's tag style and tag font.

    A header tag (tag browser) shows the header colours while not selected. The tag never changes
    itself beyond its selected state and never touches its model's lists: a click tells its
    listeners (tagToggled, tagRemoveClicked), and the owner decides what follows.

    M provides the tag style (JSTagModel<M>) and `const juce::Font& getTagFont()`.

    Message thread only.
*/
template <typename M> class JSTagControl : public juce::Component, public juce::Button::Listener
{
public:
    /** What the owner hears of its tags. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The "X" button of the tag was clicked. */
        virtual void tagRemoveClicked (JSTagControl&) {}

        /** The tag button was clicked; isNowActive is the tag's new selected state. */
        virtual void tagToggled (JSTagControl& tag, bool isNowActive) = 0;
    };

    /** Builds the tag: the tag button (and for a removable tag the "X" button, transparent white
        until the style's colours apply), the style's colours and the model's tag font. The owner
        then adds its listener, adds the tag as a visible child and places it. */
    JSTagControl (M& modelToShow, const std::string& text, bool isRemovable, bool isHeader)
        : header (isHeader), removable (isRemovable), model (modelToShow),
          tagButton (juce::String::fromUTF8 (text.c_str()), {})
    {
        tagButton.setButtonText (tagButton.getName());
        tagButton.setClickingTogglesState (false);
        tagButton.addListener (this);
        tagButton.setLookAndFeel (&tagLook);
        addAndMakeVisible (tagButton);

        if (removable)
        {
            cancelButton = std::make_unique<juce::TextButton> ("X");
            cancelButton->addListener (this);
            cancelButton->setLookAndFeel (&cancelLook);
            cancelButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00ffffff));
            addAndMakeVisible (*cancelButton);
        }

        updateColours();
        tagLook.font = model.getTagFont();
        cancelLook.font = model.getTagFont();
    }

    ~JSTagControl() override
    {
        // A look may not go while a button still draws with it: the buttons let go first, and
        // the members then go in reverse order (buttons before looks).
        tagButton.setLookAndFeel (nullptr);

        if (cancelButton != nullptr)
            cancelButton->setLookAndFeel (nullptr);
    }

    //==============================================================================
    /** Applies the style's colours (each only when its text is a colour) and corner radius to
        both buttons, then repaints. */
    void updateColours()
    {
        const auto style = model.JSTagModel<M>::getTagStyle();

        for (auto* button : {&tagButton, cancelButton.get()})
        {
            if (button == nullptr)
                continue;

            setColourFromText (*button, juce::TextButton::textColourOnId, style.textActive);
            setColourFromText (*button, juce::TextButton::textColourOffId, header ? style.textHeader : style.textNormal);
            setColourFromText (*button, juce::TextButton::buttonColourId,
                               header ? style.backgroundHeader : style.backgroundNormal);
            setColourFromText (*button, juce::TextButton::buttonOnColourId, style.backgroundActive);
        }

        tagLook.cornerRadius = (float)style.cornerRadius;

        if (cancelButton != nullptr)
            cancelLook.cornerRadius = (float)style.cornerRadius;

        repaint();
    }

    /** Measures the tag button (its text in the tag font, rounded up, plus the tag height) and
        keeps it as the text width; gives cancel x + cancel width + text width. */
    int getPreferredWidth()
    {
        const auto style = model.JSTagModel<M>::getTagStyle();
        textWidth = fittedWidth (tagLook, tagButton, style.height);
        return TagLists::sum ({style.cancelX, style.cancelWidth, textWidth});
    }

    /** The tag button at (0, 0, text width, height); the "X" button after the cancel gap, at the
        cancel width, which the first layout of a removable tag fits to "X" when it is 0 and
        writes into the model for every tag from then on. */
    void resized() override
    {
        const auto style = model.JSTagModel<M>::getTagStyle();
        tagButton.setBounds (0, 0, textWidth, style.height);

        if (cancelButton == nullptr)
            return;

        auto cancelWidth = style.cancelWidth;

        if (cancelWidth == 0)
        {
            const auto fitted = fittedWidth (cancelLook, *cancelButton, style.height);
            cancelWidth = model.JSTagModel<M>::fitCancelWidth (fitted);
        }

        cancelButton->setBounds (TagLists::sum ({textWidth, style.cancelX}), 0, cancelWidth, style.height);
    }

    /** A click on the tag button flips the selected state (without the button notifying) and
        tells the listeners, the last added first; a click on "X" tells them of the removal.
        Either stops once a listener deleted the tag. */
    void buttonClicked (juce::Button* button) override
    {
        if (button == &tagButton)
        {
            const auto isNowActive = !tagButton.getToggleState();
            setActive (isNowActive);
            tellListeners ([this, isNowActive] (Listener& listener) { listener.tagToggled (*this, isNowActive); });
        }
        else if (button != nullptr && button == cancelButton.get())
            tellListeners ([this] (Listener& listener) { listener.tagRemoveClicked (*this); });
    }

    //==============================================================================
    /** Sets the selected state and the tag button's toggle state, telling nobody. */
    void setActive (bool shouldBeActive)
    {
        active = shouldBeActive;
        tagButton.setToggleState (shouldBeActive, juce::dontSendNotification);
    }

    bool isActive() const noexcept { return active; }
    bool isHeader() const noexcept { return header; }
    bool isRemovable() const noexcept { return removable; }
    int getTextWidth() const noexcept { return textWidth; }
    juce::String getText() const { return tagButton.getButtonText(); }

    /** Set by the tag browser on the last tag of a group that a new header follows. */
    bool endsGroup = false;

    /** Gives both looks the font (the owner's font change). */
    void setTagFont (const juce::Font& font)
    {
        tagLook.font = font;
        cancelLook.font = font;
    }

    void addTagListener (Listener* listener)
    {
        if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
            listeners.push_back (listener);
    }

    void removeTagListener (Listener* listener)
    {
        listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
    }

    juce::TextButton& getTagButton() noexcept { return tagButton; }
    /** The "X" button, null for a tag that is not removable. */
    juce::TextButton* getCancelButton() noexcept { return cancelButton.get(); }
    JSTriggerLaF& getTagLook() noexcept { return tagLook; }

private:
    /** The look's getTextButtonWidthToFitText (the text's width in the look's font, rounded up,
        plus the height), summed without overflow: a script may give any height. */
    static int fittedWidth (JSTriggerLaF& look, juce::TextButton& button, int height)
    {
        const auto font = look.getTextButtonFont (button, height);
        return TagLists::sum ({font.getStringWidth (button.getButtonText()), height});
    }

    static void setColourFromText (juce::TextButton& button, int colourId, const std::string& text)
    {
        bool understood = false;
        const auto colour = colourFromString (text, understood);

        if (understood)
            button.setColour (colourId, colour);
    }

    template <typename Call> void tellListeners (Call&& call)
    {
        const juce::Component::SafePointer<JSTagControl> self (this);
        const auto toTell = listeners;

        for (auto it = toTell.rbegin(); it != toTell.rend(); ++it)
        {
            call (**it);

            if (self == nullptr)
                return;
        }
    }

    bool active = false;
    std::vector<Listener*> listeners;
    const bool header;
    const bool removable;
    int textWidth = 0;
    M& model;
    // Declared before the buttons, so that they outlive them.
    JSTriggerLaF tagLook;
    JSTriggerLaF cancelLook;
    juce::TextButton tagButton;
    std::unique_ptr<juce::TextButton> cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSTagControl)
};

//==============================================================================
/** What the two tag controls do alike with their tags. Message thread only. */
namespace TagLists
{
template <typename M> using TagList = std::vector<std::unique_ptr<JSTagControl<M>>>;

/** The tag at the index, null outside the list. */
template <typename M> JSTagControl<M>* tagAt (const TagList<M>& tags, int index)
{
    return index >= 0 && index < (int)tags.size() ? tags[(size_t)index].get() : nullptr;
}

/** The tag's index in the list, -1 for none of them. */
template <typename M> int indexOf (const TagList<M>& tags, const JSTagControl<M>& tag)
{
    for (size_t i = 0; i < tags.size(); ++i)
        if (tags[i].get() == &tag)
            return (int)i;

    return -1;
}

/** Selects the tags the value's indices name; an empty value clears the selection, any other
    only adds to it. */
template <typename M> void showValue (const TagList<M>& tags, const std::vector<double>& value)
{
    if (value.empty())
        for (auto& tag : tags)
            tag->setActive (false);

    for (const auto index : selectedIndices (value, (int)tags.size()))
        tags[(size_t)index]->setActive (true);
}

template <typename M> void updateColours (const TagList<M>& tags)
{
    for (auto& tag : tags)
        tag->updateColours();
}

template <typename M> void setTagFont (const TagList<M>& tags, const juce::Font& font)
{
    for (auto& tag : tags)
        tag->setTagFont (font);
}
} // namespace TagLists
