#pragma once

#include <controls/control_model.h>

#include <ui/clickable.h>
#include <ui/has_bounds.h>
#include <ui/ui_model_base.h>
#include <ui/ui_property.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

/**
    The model of a drag container ("drag_container" in the description, the script class
    "DragContainer"): an invisible rectangle from which the user drags, inside the window to drag
    targets of the same group (which receive the container's content text), and out of the window
    as files when the script has named a start action and listed files.

    Own properties (YAML key / script name, every one bindable with "&"): "drag_group" /
    `dragGroup` ("default"), "drag_content" / `dragContent`, "external_drag_start_action" /
    `externalDragStartAction`, "external_drag_end_action" / `externalDragEndAction` (names of
    script bindings told of the start and end of a drag), "destination_can_move_dragged_files" /
    `destinationCanMoveDraggedFiles` (false) and "externally_dragged_files" /
    `externallyDraggedFiles` (a list of paths; a script value that is no array throws "Expected an
    array"). "drag_position.x&" and "drag_position.y&" bind what follows the pointer during a drag.

    Script callbacks: "dragStarted" and "dragEnded" (the group text), "dragPosition" ({x, y}, and
    {x: -1, y: -1} after the release), and the click mixin's.

    Threads: the script thread and binding deliveries write the settings; the control reads them
    on the message thread during a drag. They sit behind one lock and are handed out as copies.
    The drag position belongs to the message thread (atomics, so any thread may look).
*/
class JSDragContainerModel : public UiModelBase,
                             public HasBounds<JSDragContainerModel>,
                             public Clickable<JSDragContainerModel>
{
public:
    /** What a drag reads of the model, copied at once. */
    struct Settings
    {
        std::string dragGroup{"default"};
        std::string dragContent;
        std::string externalDragStartAction;
        std::string externalDragEndAction;
        bool destinationCanMoveDraggedFiles = false;
        std::vector<std::string> externallyDraggedFiles;
    };

    /** A container of the group "default" with nothing to hand over, 20 x 20 at the origin. */
    JSDragContainerModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse);

    //==============================================================================
    /** The six accessors. Script thread. */
    static void initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);

    /** Own keys (texts from scalars, the flag from a YAML boolean, the list from a sequence of
        scalars; anything else keeps the value), then the property table, the base, the bounds,
        the clicks and the bindings; the first step that fails ends the reading. */
    bool readFromYaml (const YAML::Node& node);

    /** The options' own properties (texts by the script's string conversion, the flag by
        truthiness, the list only from an array), then every common step and the bindings. */
    void readFromJs (v8::Local<v8::Object> options);

    /** One group for the six settings when any of their "&" keys is bound (re-read at once and
        on every change), and the bound drag position entries. @returns true */
    bool registerBindings (const BoundKeys& boundKeys);

    juce::Component* createControl() override;

    //==============================================================================
    /** A copy of the settings. Any thread. */
    Settings getSettings() const;
    std::string getDragGroup() const;
    std::string getDragContent() const;

    /** Replaces the list with the array's elements as texts; anything else throws the TypeError
        "Expected an array" and keeps the list. Script thread. @returns whether it was replaced */
    bool setExternallyDraggedFiles (v8::Local<v8::Value> value);

    //==============================================================================
    // The drag as the control reports it. Message thread.

    /** A position other than the stored one is stored, written to the bound position entries
        and posted to the script's "dragPosition" as {x, y}; the same position again does
        nothing. */
    void setDragPosition (int pointerX, int pointerY);

    /** The start: the group text to the start action's binding, then to "dragStarted". */
    void dragStarted (const std::string& group);

    /** The end: the current group text to the end action's binding and to "dragEnded", then the
        position (-1, -1). */
    void dragEnded();

    int getDragX() const noexcept { return dragX.load(); }
    int getDragY() const noexcept { return dragY.load(); }

private:
    void reloadSettings();

    static void getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);

    /** Guards settings. */
    mutable std::mutex settingsLock;
    Settings settings;

    std::atomic<int> dragX{-1}, dragY{-1};

    // Entries of the property table, which keeps its shape once the model is read.
    std::atomic<UiProperty*> dragPositionXProperty{nullptr}, dragPositionYProperty{nullptr};
};
