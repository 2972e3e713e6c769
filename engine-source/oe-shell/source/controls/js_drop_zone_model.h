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

/** Whether a file drag of the paths interests a drop zone that accepts the file types: every
    path when an entry is exactly "*"; otherwise when some path ends (byte for byte, so case
    counts) with some entry once its asterisks are taken out. An entry of asterisks alone, or an
    empty one, ends every path; an empty list accepts nothing. */
bool dropZoneAcceptsDrag (const std::vector<std::string>& acceptedFileTypes,
                          const std::vector<std::string>& paths);

/** Whether an entry of the list is exactly "*". */
bool dropZoneAcceptsAllFiles (const std::vector<std::string>& acceptedFileTypes);

//==============================================================================
/**
    The model of a drop zone ("drop_zone" in the description, the script class "DropZone"): an
    invisible area of the window that takes files dragged in from outside the plug-in (the
    desktop, a file browser) and tells the script what is dragged over it and what was dropped.

    Own property: "accepted_file_types" / `acceptedFileTypes`, the list of file types ("*" unless
    told; see dropZoneAcceptsDrag), bindable as "accepted_file_types&". One matching path is
    enough: the zone then reports every dragged path, matching or not, since the user chose them
    all. The script's setter takes an array only (anything else throws the TypeError "Expected an
    array" and keeps the list); a description's value that is no list is passed over.

    What a drag sends (the control calls the drag reports on the message thread):
    - "dragPosition" with {x, y} whenever the pointer's position in the zone changes (entering,
      moving, dropping); the same position again sends nothing. Leaving forgets the position
      (-1, -1) without a call, so the next drag reports its first position;
    - "draggedFiles" with the paths as a drag enters, with [] as it leaves or drops;
    - "droppedFiles" with the paths of a drop, after its "draggedFiles" [].
    The bound values "dragged_files", "dropped_files", "drag_position.x" and "drag_position.y"
    (bindings only: the zone writes into them when the description binds them) receive the same.

    Threads: the list is replaced on the script thread (setter, readers) or by its binding's
    delivery, and read on the message thread at each drag: a lock guards it and readers take a
    copy. The drag position belongs to the message thread. The script callbacks are looked up on
    the script thread when their posted call runs, and go nowhere once the model is gone.
*/
class JSDropZoneModel : public UiModelBase,
                        public HasBounds<JSDropZoneModel>,
                        public Clickable<JSDropZoneModel>
{
public:
    /** A zone that accepts every file, at 0, 0, 20 by 20, with no drag over it. Script thread. */
    JSDropZoneModel (v8::Local<v8::Object> description, v8::Isolate* isolate);

    //==============================================================================
    /** The accessor "acceptedFileTypes". Script thread. */
    static void initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);

    /** Reads "accepted_file_types" (a sequence of scalars; anything else keeps the list), binds
        the "&" keys, then runs the base's, the bounds' and the click readers and the zone's
        bindings, stopping at the first that fails. Script thread. */
    bool readFromYaml (const YAML::Node& node);

    /** The same from the options of OndrelEngine.UI.DropZone: an own "acceptedFileTypes" that is
        an array; every step runs. Script thread. */
    void readFromJs (v8::Local<v8::Object> options);

    juce::Component* createControl() override;

    //==============================================================================
    /** A copy of the accepted file types. Any thread. */
    std::vector<std::string> getAcceptedFileTypes() const;

    /** Replaces the list and recomputes whether it accepts every file. Any thread. */
    void setAcceptedFileTypes (std::vector<std::string> types);

    /** Whether an entry of the list is exactly "*". Any thread. */
    bool acceptsAllFiles() const;

    /** Whether a drag of the paths interests the zone, by the list as it is now. Any thread. */
    bool isInterestedIn (const std::vector<std::string>& paths) const;

    //==============================================================================
    // The drag reports (message thread). Each does nothing once the model's teardown has begun.

    /** Stores a position that differs from the last one, writes it into the bound position
        values and posts "dragPosition"; the same position again does nothing. */
    void setDragPosition (int newX, int newY);

    /** A drag of interest entered at atX, atY: the position, the bound "dragged_files", then
        "draggedFiles" with the paths. */
    void dragEntered (std::vector<std::string> paths, int atX, int atY);

    /** The drag left: the position forgotten without a call (the bound position values keep the
        last one), the bound "dragged_files" emptied, "draggedFiles" with []. */
    void dragExited();

    /** The files were dropped at atX, atY: the position, the bound "dragged_files" emptied and
        "dropped_files" filled, then "draggedFiles" with [] and "droppedFiles" with the paths.
        The position stays at the drop point. */
    void filesDropped (std::vector<std::string> paths, int atX, int atY);

    int getDragX() const noexcept { return dragX.load(); }
    int getDragY() const noexcept { return dragY.load(); }

private:
    /** What the description bound: the list's re-reading, and the entries the drag reports
        write into. @returns true */
    bool readBindings (const BoundKeys& boundKeys);

    /** The bound entry of that name, or null. */
    UiProperty* boundEntry (const char* name);

    static void getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);

    /** Guards acceptedFileTypes and acceptAll. */
    mutable std::mutex typesLock;
    std::vector<std::string> acceptedFileTypes{"*"};
    bool acceptAll = true;

    std::atomic<int> dragX{-1}, dragY{-1};

    // Entries of the property table (which never moves them), set while the description is
    // read, before any control exists; null when not bound.
    std::atomic<UiProperty*> dragPositionXProperty{nullptr}, dragPositionYProperty{nullptr};
    std::atomic<UiProperty*> draggedFilesProperty{nullptr}, droppedFilesProperty{nullptr};
};
