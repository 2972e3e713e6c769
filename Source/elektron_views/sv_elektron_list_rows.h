#pragma once

#include "sv_elektron_drag_info.h"

#include <browser/sv_system_context.h>
#include <database/cloud_item.h>
#include <elektron/sv_elektron_sample_records.h>
#include <ui/sv_mouse_over_zoomer.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

class ElektronDeviceListModel;

//==============================================================================
/** The columns of a RAM row, and of the RAM page's header row, which uses the same split. A
    column that does not fit is empty.
*/
struct RamRowColumns
{
    juce::Rectangle<int> number, inUse, size, name;
};

/** Splits the area: the slot number at the left when it is wider than 110 px, then the in-use
    tick at the right when more than 100 px remain, then the size left of it when more than 150 px
    still remain; the name takes the rest.
*/
RamRowColumns layoutRamRowColumns (juce::Rectangle<int> area);

//==============================================================================
/**
    Shared behaviour of the two device list rows: the drag the row starts, the drags it takes, the
    highlight and zoom while a drag is over it. Message thread only.
*/
class ElektronDeviceListRow : public juce::Component,
                              public juce::DragAndDropTarget,
                              public juce::FileDragAndDropTarget,
                              public ElektronDragInfo
{
public:
    ~ElektronDeviceListRow() override;

    /** True while a drag or a file drag is over the row. */
    bool isHighlighted() const noexcept { return highlighted; }

    /** True once the current press has started a drag: a press starts at most one. */
    bool hasStartedDrag() const noexcept { return dragStarted; }

    /** The zoomer that enlarges the row while a drag is over it. */
    MouseOverZoomer& getZoomer() noexcept { return zoomer; }

    //==============================================================================
    /** @internal */
    void mouseDown (const juce::MouseEvent& e) override;
    /** @internal Starts at most one drag per press, once the mouse is 5 px from the press. */
    void mouseDrag (const juce::MouseEvent& e) override;
    /** @internal */
    void itemDragEnter (const SourceDetails& details) override;
    /** @internal */
    void itemDragExit (const SourceDetails& details) override;
    /** @internal */
    void itemDropped (const SourceDetails& details) override;
    /** @internal True for a list holding at least one file. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    /** @internal */
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    /** @internal */
    void fileDragExit (const juce::StringArray& files) override;
    /** @internal */
    void filesDropped (const juce::StringArray& files, int x, int y) override;

protected:
    ElektronDeviceListRow (ElektronDeviceListModel& model, SystemContext& context,
                           const juce::String& dragDescription);

    /** Whether the row stands for a slot or track (rows past the last one do not). */
    virtual bool hasEntry() const = 0;

    /** The drags both rows take: library items, drive files (not folders) and device rows. */
    bool isAcceptedDragSource (const SourceDetails& details) const;

    void paintBackground (juce::Graphics& g, juce::Rectangle<float> background) const;
    void setHighlighted (bool shouldBeHighlighted);

    /** How a drop's completion ends it, on the message thread. */
    struct DropEnd
    {
        enum Kind
        {
            finish, // spinner off, list rebuilt, device read again
            cancel, // spinner off, list rebuilt
            refresh // only the device read again, whose completion takes the spinner off
        };

        Kind kind = finish;
        /** Written to the device's log when the completion runs, unless empty. */
        juce::String completionLog;
    };

    /** Shows the spinner and queues the work on the device; the completion ends the drop as the
        work says. Message thread.
    */
    void runDrop (std::function<DropEnd (ElektronDevice&, SvDebugLogger&)> work);

    /** The first item of the library's selection, when it is in the user's library; reports an
        item that is not. Nothing without a selection. Message thread.
    */
    std::optional<CloudItem> findDroppedLibraryItem() const;

    /** A drive file, RAM row or track row dropped on a row that holds an entry. */
    virtual void elektronItemDropped (const SourceDetails& details);
    /** The library's selection dropped on a row that holds an entry: its first item is loaded. */
    virtual void cloudItemSelectionDropped();
    /** The first file of a file drop on a row that holds an entry. */
    virtual void localFileDropped (const juce::File& file);

    SystemContext* context;
    ElektronDeviceListModel* model;

private:
    const juce::String dragDescription;
    bool highlighted = false;
    bool dragStarted = false;
    MouseOverZoomer zoomer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ElektronDeviceListRow)
};

//==============================================================================
/** One sample RAM slot: number, name, size and an in-use tick; the right button opens the
    model's menu.
*/
class ElektronDeviceListRamRow : public ElektronDeviceListRow
{
public:
    ElektronDeviceListRamRow (ElektronDeviceListModel& model, SystemContext& context,
                              std::optional<RamEntry> entry);

    /** Replaces the slot shown (none for a row past the last slot) and repaints. */
    void setEntry (std::optional<RamEntry> newEntry);
    const std::optional<RamEntry>& getEntry() const noexcept { return entry; }

    /** The areas the last layout gave the parts. */
    struct Areas
    {
        juce::Rectangle<float> background, number, tick, size, name;
    };
    const Areas& getAreas() const noexcept { return areas; }

    /** The slot's sample; the invalid entry for a row without a slot. */
    ElektronDriveEntry getDriveEntry() const override;

    //==============================================================================
    /** @internal */
    void mouseDown (const juce::MouseEvent& e) override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    bool isInterestedInDragSource (const SourceDetails& details) override;

private:
    bool hasEntry() const override { return entry.has_value(); }
    void elektronItemDropped (const SourceDetails& details) override;
    void cloudItemSelectionDropped() override;
    void localFileDropped (const juce::File& file) override;

    std::optional<RamEntry> entry;
    Areas areas;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ElektronDeviceListRamRow)
};

//==============================================================================
/** One track: number, the sample's name and the RAM slot it plays. */
class ElektronDeviceListTrackRow : public ElektronDeviceListRow
{
public:
    ElektronDeviceListTrackRow (ElektronDeviceListModel& model, SystemContext& context,
                                std::optional<TrackEntry> entry);

    /** Replaces the track shown (none for a row past the last track) and repaints. */
    void setEntry (std::optional<TrackEntry> newEntry);
    const std::optional<TrackEntry>& getEntry() const noexcept { return entry; }

    /** The areas the last layout gave the parts. */
    struct Areas
    {
        juce::Rectangle<float> background, number, ramSlot, name;
    };
    const Areas& getAreas() const noexcept { return areas; }

    /** The track's sample; the invalid entry for a row without a track. */
    ElektronDriveEntry getDriveEntry() const override;

    //==============================================================================
    /** @internal */
    void mouseExit (const juce::MouseEvent& e) override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal Also refuses an entry without a path. */
    bool isInterestedInDragSource (const SourceDetails& details) override;

private:
    bool hasEntry() const override { return entry.has_value(); }
    void elektronItemDropped (const SourceDetails& details) override;
    void cloudItemSelectionDropped() override;
    void localFileDropped (const juce::File& file) override;

    std::optional<TrackEntry> entry;
    Areas areas;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ElektronDeviceListTrackRow)
};
