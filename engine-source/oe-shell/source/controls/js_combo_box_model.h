#pragma once

#include <controls/control_model.h>

#include <ui/can_midi_learn.h>
#include <ui/clickable.h>
#include <ui/has_background.h>
#include <ui/has_bounds.h>
#include <ui/has_font.h>
#include <ui/ui_model_base.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

//==============================================================================
/** Four insets in pixels. */
struct ComboBoxSides
{
    int left = 0, top = 0, right = 0, bottom = 0;

    bool operator== (const ComboBoxSides& other) const noexcept
    {
        return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
    }
};

/** How one kind of pop-up (the top-level list, or the sub-menus) looks. The sub-menus have no
    separator values of their own. */
struct ComboBoxPopupStyle
{
    std::string backgroundColor = "FF999999";
    std::string itemTextColor = "FF000000";
    std::string itemSelectedTextColor = "FF333333";
    std::string itemSelectedBackgroundColor = "FFCCCCCC";
    std::string itemHighlightedTextColor = "FF111111";
    std::string itemHighlightedBackgroundColor = "FFAAAAAA";
    std::string separatorColor = "FF000000";
    int separatorHeight = 2;
    int separatorPadding = 0;
    int cornerRadius = 0;
    ComboBoxSides padding;
    std::string checkmarkFloat = "right";
    ComboBoxSides checkmarkPadding;
    std::string font = "Arial";
    double fontSize = 15.0;
    double fontKerning = 0.0;
    std::string textAlign = "left";
};

/** The image paths of the box and its pop-ups. */
struct ComboBoxImages
{
    std::string arrowIcon, arrowIconPressed;
    std::string popupSubmenuSelection, popupSubmenuSelectionHighlighted;
    std::string popupCheckmark, popupCheckmarkHighlighted;
    std::string subPopupSubmenuSelection, subPopupSubmenuSelectionHighlighted;
    std::string subPopupCheckmark, subPopupCheckmarkHighlighted;
};

/** Everything a combo box shows, as the description, the script or a binding left it. */
struct ComboBoxSettings
{
    int value = -1; // index into items; -1: nothing chosen
    std::vector<std::string> items;
    std::string levelSeparator;    // the text as the description gave it
    char levelSeparatorChar = '\0'; // NUL: a flat list; else the character paths are cut at
    bool stretchText = false;
    bool scrollWheelEnabled = true;  // kept for scripts and bindings only
    bool styleSubmenu = false;
    std::string backgroundColorClicked = "00FFFFFF";
    std::string backgroundColorHover = "00FFFFFF";
    std::string itemReselectedAction; // kept for scripts and bindings only
    ComboBoxSides padding;
    ComboBoxImages images;
    ComboBoxPopupStyle popup;
    ComboBoxPopupStyle subPopup;
};

//==============================================================================
/**
    The model of a combo box: a list of items, one of which may be chosen, whose texts may be
    paths that nest into sub-menus at a level separator character, with the looks of the closed
    box, of its pop-up and of its sub-menus. Script class "ComboBox" (OndrelEngine.UI.ComboBox),
    YAML type "combobox".

    The chosen index reaches three places by three roads:
    - the user chooses an item: setValueFromControl stores the index, writes the bound "value"
      and posts the script's "value" callback (the control is not told);
    - the bound value changes: the value group re-reads value, items and separator (a parameter
      with value names gives the items), posts "value" when the index changed, and the control
      rebuilds its menu;
    - the script assigns "value" (as a 32-bit integer: 2.9 is 2): stored and shown, neither
      written nor reported.

    Threads: the script thread makes the model, reads the description and runs the accessors;
    binding refreshes run on the thread that delivers a change; the control reads the settings
    and calls setValueFromControl on the message thread. The settings sit behind one lock and
    every reader takes a copy. Notifications reach the control at once on the message thread and
    are posted from any other thread.

    The script sees the nested objects "padding", "images", "popup" and "subPopup" (the last two
    with their own "padding" and "checkmarkPadding"), read-only and the same object on every
    read; they are live views of the model and, kept after it, read undefined and ignore writes.
*/
class JSComboBoxModel : public UiModelBase,
                        public HasBounds<JSComboBoxModel>,
                        public HasBackground<JSComboBoxModel>,
                        public HasFont<JSComboBoxModel>,
                        public CanMIDILearn<JSComboBoxModel>,
                        public Clickable<JSComboBoxModel>
{
public:
    /** The control's side, told on the message thread; it reads the settings then. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The items or the separator changed: rebuild the menu and select "value". */
        virtual void comboItemsChanged() = 0;

        /** "value" changed: select it without reporting a change back. */
        virtual void comboValueChanged() = 0;

        /** The box's own colours, flags, padding or arrow images changed. */
        virtual void comboLookChanged() = 0;

        /** A pop-up or sub-menu look value changed. */
        virtual void comboPopupLookChanged() = 0;
    };

    enum class Change
    {
        items,
        value,
        look,
        popupLook
    };

    /** Makes a combo box from a "ComboBox" constructor's description: its "type" and "id" only,
        with every default (value -1, no items, 20 x 20, text "black" aligned "left"). Script
        thread. */
    JSComboBoxModel (v8::Local<v8::Object> description, v8::Isolate* isolate);

    juce::Component* createControl() override;

    //==============================================================================
    /** The own accessors and the templates of the nested objects. */
    static void initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);
    static void forgetOwnTemplates (v8::Isolate* isolate);

    //==============================================================================
    /** Reads the own keys in order, then the common and mixin properties and the bindings. A
        YAML library error on the way (a scalar where a map belongs, a map among the items) is
        reported as a script error naming the node; what was read before it stays, and the rest
        of the node is not read. @returns false when it stopped */
    bool readFromYaml (const YAML::Node& node);

    /** The same from a script description's own properties; a null or undefined nested object
        counts as absent. Script thread. */
    void readFromJs (v8::Local<v8::Object> description);

    /** Registers the ten binding groups the key set opens; each is read once at once.
        @returns true */
    bool readBindings (const BoundKeys& boundKeys);

    /** Replaces the items from a script array (each element's text); anything else throws the
        TypeError "Expected an array" and keeps the list. Script thread. */
    bool setItemsFromJs (v8::Local<v8::Value> value);

    //==============================================================================
    /** The user chose index (or the control cleared a choice past the end, with -1): stores
        it, writes the bound "value" and posts the script's "value" callback. Message thread. */
    void setValueFromControl (int index);

    /** A copy of the settings. Any thread. */
    ComboBoxSettings getSettings() const;

    /** The bound "value" entry, or null. */
    UiProperty* getValueProperty() const noexcept { return valueProperty.load(); }

    /** Tells the control: at once on the message thread, posted from any other. Any thread. */
    void notify (Change change);

    void setComboListener (Listener* newListener) noexcept { comboListener = newListener; }
    Listener* getComboListener() const noexcept { return comboListener.load(); }

private:
    template <typename Change> void update (Change&& change)
    {
        const std::lock_guard<std::mutex> guard (settingsLock);
        change (settings);
    }

    void readOwnYaml (const YAML::Node& node);

    /** Stores a script's value into the setting that the accessor name stands for on the script
        object (the box's own fields or a nested object's). @returns false when it stands for
        none, storing nothing */
    bool storeScriptValue (v8::Isolate* scriptIsolate, int object, const std::string& name,
                           v8::Local<v8::Value> value);

    void refreshValueGroup();
    void refreshFields (int group);

    static void getProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);
    static void getNestedProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setNestedProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                   const v8::PropertyCallbackInfo<void>& info);

    /** Guards settings: see the class comment. */
    mutable std::mutex settingsLock;
    ComboBoxSettings settings;

    std::atomic<UiProperty*> valueProperty{nullptr};
    std::atomic<Listener*> comboListener{nullptr};

    /** The nested objects, in the order of the nested object kinds; script thread only. */
    std::vector<v8::Global<v8::Object>> nestedObjects;

    JUCE_DECLARE_NON_COPYABLE (JSComboBoxModel)
};
