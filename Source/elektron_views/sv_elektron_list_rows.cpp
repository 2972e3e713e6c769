/*
 * Draws the rows of the RAM and track lists and turns drops onto them into loads on the device.
 * The base row handles dragging out, drop acceptance and highlighting, and sorts a drop into a
 * device entry, a library selection or a local file; the two subclasses supply the loads. These go
 * through runDrop(), which shows the spinner, runs the work on the device's worker and ends on the
 * message thread by hiding the spinner, refreshing the scan, or both. The work holds copies of
 * what it needs, not the row, since rows can be reused or deleted meanwhile.
 */
#include "sv_elektron_list_rows.h"

#include "sv_elektron_library_drop.h"
#include "sv_elektron_list_model.h"

#include <elektron/sv_elektron_device_manager.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>

namespace
{
constexpr int centred = 36;     // horizontally and vertically centred
constexpr int centredLeft = 33; // left, vertically centred
constexpr juce::juce_wchar tickGlyph = 0xF00C;

// Moves the origin by dx and dy even when the size runs out: a column 3 wide reduced by 2 becomes
// 0 wide, not -1, but still starts 2 further right.
juce::Rectangle<float> reducedNonNegative (juce::Rectangle<float> area, float dx, float dy)
{
    return {area.getX() + dx, area.getY() + dy, juce::jmax (0.0f, area.getWidth() - 2.0f * dx),
            juce::jmax (0.0f, area.getHeight() - 2.0f * dy)};
}

void drawColumnText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                     float fontHeight, juce::Colour colour, int justification, bool ellipsis)
{
    g.setColour (colour);
    g.setFont (juce::Font (fontHeight));
    g.drawText (text, area, juce::Justification (justification), ellipsis);
}
} // namespace

// Columns are given up as the row narrows, the size first. At 260 wide the number takes 28 of 30,
// the in-use tick 32 of 34 and the size 60 of 62, each leaving a gap of 2, and the name gets 134.
// At 200 the tick leaves 136, which is not above 150, so the size column stays empty and the name
// keeps all 136.
RamRowColumns layoutRamRowColumns (juce::Rectangle<int> area)
{
    RamRowColumns columns;

    if (area.getWidth() > 110)
    {
        columns.number = area.withWidth (28);
        area.removeFromLeft (30);
    }

    if (area.getWidth() > 100)
    {
        columns.inUse = area.withTrimmedLeft (area.getWidth() - 32);
        area.removeFromRight (34);

        if (area.getWidth() > 150)
        {
            columns.size = area.withTrimmedLeft (area.getWidth() - 60);
            area.removeFromRight (62);
        }
    }

    columns.name = area;
    return columns;
}

//==============================================================================
ElektronDeviceListRow::ElektronDeviceListRow (ElektronDeviceListModel& modelToUse,
                                              SystemContext& contextToUse, const juce::String& description)
    : context (&contextToUse), model (&modelToUse), dragDescription (description),
      zoomer (*this, *this, MouseOverZoomer::zoomOnDragHover)
{
}

ElektronDeviceListRow::~ElektronDeviceListRow() = default;

void ElektronDeviceListRow::mouseDown (const juce::MouseEvent&)
{
    dragStarted = false;
}

void ElektronDeviceListRow::mouseDrag (const juce::MouseEvent& e)
{
    if (!isEnabled() || dragStarted || !hasEntry() || !e.mouseWasDraggedSinceMouseDown())
        return;

    // Rounded first, so 4.4 pixels count as 4 and are still a click, while 4.6 count as 5 and
    // start the drag.
    if (juce::roundToInt (e.getMouseDownPosition().toFloat().getDistanceFrom (e.position)) < 5)
        return;

    if (e.mods.isRightButtonDown())
        return;

    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);

    if (container == nullptr)
        return;

    // Set before the drag starts, as mouseDrag() keeps being called while the button is down and
    // would start another. mouseDown() resets it for the next press.
    dragStarted = true;
    const auto scale = juce::Component::getApproximateScaleFactorForComponent (this);
    const auto snapshot = createComponentSnapshot (getLocalBounds(), true, scale);
    // Puts the snapshot's top left where the row's is, so the row seems to be picked up at the
    // point that was pressed.
    const auto offset = -e.getMouseDownPosition();
    container->startDragging (dragDescription, this, juce::ScaledImage (snapshot, 1.0), true, &offset);
}

// The description names the kind of drag, and for device entries the source component must back it
// up. Whether this row has an entry is not judged here: a blank row accepts the drag, and
// itemDropped() then ignores the drop.
bool ElektronDeviceListRow::isAcceptedDragSource (const SourceDetails& details) const
{
    const auto description = details.description.toString();

    if (description == ElektronDragDescriptions::cloudItemSelection)
        return true;

    if (description == ElektronDragDescriptions::driveItem)
    {
        // A drive drag comes from a tree, so the entry is taken from the tree's first selected
        // item; a folder is turned down.
        auto* tree = dynamic_cast<juce::TreeView*> (details.sourceComponent.get());
        auto* info = tree != nullptr ? dynamic_cast<ElektronDragInfo*> (tree->getSelectedItem (0)) : nullptr;
        return info != nullptr && !info->getDriveEntry().isFolder();
    }

    // A list row passes itself as the source component in mouseDrag(), so the component is cast
    // directly, with no tree in between.
    if (description == ElektronDragDescriptions::ramItem ||
        description == ElektronDragDescriptions::trackItem)
        return dynamic_cast<ElektronDragInfo*> (details.sourceComponent.get()) != nullptr;

    return false;
}

void ElektronDeviceListRow::setHighlighted (bool shouldBeHighlighted)
{
    if (highlighted == shouldBeHighlighted)
        return;

    highlighted = shouldBeHighlighted;
    repaint();
}

void ElektronDeviceListRow::itemDragEnter (const SourceDetails&)
{
    setHighlighted (true);
    zoomer.startTimer (MouseOverZoomer::startIntervalMs);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void ElektronDeviceListRow::itemDragExit (const SourceDetails&)
{
    setHighlighted (false);
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void ElektronDeviceListRow::itemDropped (const SourceDetails& details)
{
    // itemDragExit() may not be called after a drop, so the highlight has to be removed here too.
    setHighlighted (false);

    if (!hasEntry())
        return;

    const auto description = details.description.toString();

    if (description == ElektronDragDescriptions::driveItem ||
        description == ElektronDragDescriptions::ramItem ||
        description == ElektronDragDescriptions::trackItem)
    {
        elektronItemDropped (details);
    }
    else if (description == ElektronDragDescriptions::cloudItemSelection)
    {
        cloudItemSelectionDropped();
    }
}

// Any file is accepted whatever its type, and several may be dragged at once, but filesDropped()
// loads just the first.
bool ElektronDeviceListRow::isInterestedInFileDrag (const juce::StringArray& files)
{
    return !files.isEmpty();
}

void ElektronDeviceListRow::fileDragEnter (const juce::StringArray&, int, int)
{
    setHighlighted (true);
    zoomer.startTimer (MouseOverZoomer::startIntervalMs);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void ElektronDeviceListRow::fileDragExit (const juce::StringArray&)
{
    setHighlighted (false);
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void ElektronDeviceListRow::filesDropped (const juce::StringArray& files, int, int)
{
    setHighlighted (false);

    if (!hasEntry() || files.isEmpty())
        return;

    localFileDropped (juce::File (files[0]));
}

// Takes one drop from the spinner to the final refresh. The work runs on the device's worker and
// must not touch the row or the model; the DropEnd it returns tells the completion what to do. The
// model is held weakly, so when the list goes away the load still runs to its end and the
// completion does nothing.
void ElektronDeviceListRow::runDrop (std::function<DropEnd (ElektronDevice&, SvDebugLogger&)> work)
{
    if (context->elektronDeviceManager == nullptr)
        return;

    model->setBusy (true);
    juce::WeakReference<ElektronDeviceListModel> weak (model);
    context->elektronDeviceManager->getDevice().addBackgroundOperation (
        [weak, work = std::move (work)] (ElektronDevice& device, SvDebugLogger& log)
        {
            const auto end = work (device, log);
            juce::WeakReference<ElektronDevice> owner (&device);
            juce::MessageManager::callAsync (
                [weak, owner, end]
                {
                    auto* target = weak.get();

                    if (target == nullptr)
                        return;

                    if (auto* logOwner = owner.get(); logOwner != nullptr && end.completionLog.isNotEmpty())
                        logOwner->getLogger().log (end.completionLog);

                    // A refresh end keeps the spinner up until refreshAllData() has its scan and
                    // removes it. A cancel end hides it and reads nothing, as the load was not
                    // attempted. A kind that is neither passes both tests, and then the order
                    // matters: hiding after refreshAllData() would take down the spinner which
                    // that call has just shown.
                    if (end.kind != DropEnd::refresh)
                        target->setBusy (false);

                    if (end.kind != DropEnd::cancel)
                        target->refreshAllData();
                });
        });
}

// A drop loads one item, the first of the selection. It is resolved before the ownership test,
// because a search result held in another database would otherwise be refused even when the
// library has the same item.
std::optional<CloudItem> ElektronDeviceListRow::findDroppedLibraryItem() const
{
    const auto selected = ElektronLibraryDrop::getSelectedItems (*context);

    if (selected.empty())
        return std::nullopt;

    auto item = ElektronLibraryDrop::resolveInLibrary (*context, selected.front());

    if (!ElektronLibraryDrop::isOwned (item))
    {
        logAnalyticsEvent ("sv_elektron_list_model", __LINE__, Criticality::error, "Item is not owned");
        return std::nullopt;
    }

    return item;
}

void ElektronDeviceListRow::elektronItemDropped (const SourceDetails&) {}

void ElektronDeviceListRow::cloudItemSelectionDropped() {}

void ElektronDeviceListRow::localFileDropped (const juce::File&) {}

void ElektronDeviceListRow::paintBackground (juce::Graphics& g, juce::Rectangle<float> background) const
{
    g.setColour (highlighted ? SvColours::sidebarElektronListBgHover : SvColours::sidebarElektronListBg);
    g.fillRect (background);
}

//==============================================================================
ElektronDeviceListRamRow::ElektronDeviceListRamRow (ElektronDeviceListModel& modelToUse,
                                                    SystemContext& contextToUse,
                                                    std::optional<RamEntry> entryToShow)
    : ElektronDeviceListRow (modelToUse, contextToUse, ElektronDragDescriptions::ramItem),
      entry (std::move (entryToShow))
{
}

void ElektronDeviceListRamRow::setEntry (std::optional<RamEntry> newEntry)
{
    entry = std::move (newEntry);
    repaint();
}

ElektronDriveEntry ElektronDeviceListRamRow::getDriveEntry() const
{
    return entry.has_value() ? entry->sample : ElektronDriveEntry();
}

void ElektronDeviceListRamRow::mouseDown (const juce::MouseEvent& e)
{
    // The base call comes first for both buttons: it resets dragStarted, without which the row
    // could be dragged out just once. A right press does not turn into a drag, as mouseDrag()
    // returns while that button is down.
    ElektronDeviceListRow::mouseDown (e);

    if (e.mods.isRightButtonDown())
        model->createAndShowPopupMenu (*this, entry);
}

void ElektronDeviceListRamRow::resized()
{
    const auto w = juce::jmax (0, getWidth() - 2);
    const auto h = juce::jmax (0, getHeight() - 2);
    areas.background = juce::Rectangle<int> (1, 1, w, h).toFloat();

    const auto columns = layoutRamRowColumns ({1, 1, w, h});
    areas.number = reducedNonNegative (columns.number.toFloat(), 2.0f, 2.0f);
    areas.name = reducedNonNegative (columns.name.toFloat(), 0.0f, 2.0f);
    areas.size = reducedNonNegative (columns.size.toFloat(), 2.0f, 2.0f);
    areas.tick = reducedNonNegative (columns.inUse.toFloat(), 5.0f, 5.0f);

    // An empty column keeps no position: it is not drawn.
    for (auto* area : {&areas.number, &areas.size, &areas.tick})
        if (area->getWidth() <= 0.0f)
            *area = {};
}

void ElektronDeviceListRamRow::paint (juce::Graphics& g)
{
    paintBackground (g, areas.background);

    if (!entry.has_value())
        return;

    if (areas.number.getWidth() > 0.0f)
        drawColumnText (g, juce::String (entry->slot), areas.number, 13.0f,
                        SvColours::sidebarElektronSlotNumberFg, centred, false);

    drawColumnText (g, entry->sample.getName(), areas.name, 13.0f, SvColours::sidebarElektronListFg,
                    centredLeft, true);

    if (areas.tick.getWidth() > 0.0f && entry->used)
    {
        g.setColour (SvColours::sidebarElektronRamUsedTickFg);
        drawIconFontGlyph (g, tickGlyph, areas.tick);
    }

    if (areas.size.getWidth() > 0.0f)
        drawColumnText (g, formatSampleSize ((juce::int64)entry->size), areas.size, 13.0f,
                        SvColours::sidebarElektronListFg, centred, false);
}

bool ElektronDeviceListRamRow::isInterestedInDragSource (const SourceDetails& details)
{
    return isAcceptedDragSource (details);
}

void ElektronDeviceListRamRow::elektronItemDropped (const SourceDetails& details)
{
    const auto dragged = ElektronDragDescriptions::findDraggedEntry (details);

    if (!dragged.has_value() || dragged->isFolder() || !entry.has_value())
        return;

    runDrop (
        [path = dragged->getPath(), slot = entry->slot] (ElektronDevice& device, SvDebugLogger& log)
        {
            LogEvent ({}, Criticality::info, "ElektronDeviceListRamRow::elektronItemDropped: " + path,
                      __FILE__, __LINE__)
                .logTo (log);
            device.loadDriveFileToRam (path, slot);
            return DropEnd{};
        });
}

void ElektronDeviceListRamRow::localFileDropped (const juce::File& file)
{
    if (!entry.has_value())
        return;

    runDrop (
        [path = file.getFullPathName(), slot = *entry] (ElektronDevice& device, SvDebugLogger& log)
        {
            LogEvent ({}, Criticality::info, "ElektronDeviceListRamRow::filesDropped: " + path, __FILE__,
                      __LINE__)
                .logTo (log);
            // A file dropped from disk brings no tags or bpm, so it is loaded as no loop and with
            // both tempos 0.
            device.loadLocalFileToRam (slot, juce::File (path), false, 0.0, 0.0);
            return DropEnd{};
        });
}

void ElektronDeviceListRamRow::cloudItemSelectionDropped()
{
    const auto item = findDroppedLibraryItem();

    if (!item.has_value() || !entry.has_value())
        return;

    // Read here, because getAuditionTempo() belongs to the message thread and the closure runs on
    // the device's worker.
    const auto targetTempo = ElektronLibraryDrop::getAuditionTempo (*context);
    runDrop (
        [services = *context, item = *item, slot = *entry, targetTempo] (ElektronDevice& device,
                                                                         SvDebugLogger& log)
        {
            log.log ("ElektronDeviceListRamRow::cloudItemSelectionDropped: " + item.getName());

            if (!item.isValid())
                return DropEnd{DropEnd::cancel, {}};

            auto file = ElektronLibraryDrop::findLocalFile (item);

            // Downloads just what is not on disk yet. This blocks, so it must stay inside the work
            // and off the message thread.
            if (!file.has_value())
                file = ElektronLibraryDrop::downloadLocalFile (services, item);

            if (!file.has_value())
            {
                logAnalyticsEvent ("sv_elektron_list_model", __LINE__, Criticality::error,
                                   "Could not download item");
                return DropEnd{DropEnd::cancel, {}};
            }

            // An item tagged both one-shot and loop goes into RAM as a loop, though a track row
            // would load it as a one-shot. The source tempo is 0 when the item has no bpm.
            device.loadLocalFileToRam (slot, *file, ElektronLibraryDrop::isLoop (item.getTagUuids()),
                                       ElektronLibraryDrop::getSourceTempo (item), targetTempo);
            return DropEnd{};
        });
}

//==============================================================================
ElektronDeviceListTrackRow::ElektronDeviceListTrackRow (ElektronDeviceListModel& modelToUse,
                                                        SystemContext& contextToUse,
                                                        std::optional<TrackEntry> entryToShow)
    : ElektronDeviceListRow (modelToUse, contextToUse, ElektronDragDescriptions::trackItem),
      entry (std::move (entryToShow))
{
}

void ElektronDeviceListTrackRow::setEntry (std::optional<TrackEntry> newEntry)
{
    entry = std::move (newEntry);
    repaint();
}

ElektronDriveEntry ElektronDeviceListTrackRow::getDriveEntry() const
{
    return entry.has_value() ? entry->sample : ElektronDriveEntry();
}

void ElektronDeviceListTrackRow::mouseExit (const juce::MouseEvent&)
{
    setHighlighted (false);
}

// Shares the width out from the left. At w = 200 the number takes 25 and a gap of 2, leaving 173;
// that is above 100, so 2 more are set aside and 36 go to the RAM slot. The name keeps 135 from x
// = 28, and the slot column starts at 163 before its inset of 2. At w = 100 neither column is laid
// out and the name gets the whole width.
void ElektronDeviceListTrackRow::resized()
{
    const auto w = juce::jmax (0.0f, (float)getWidth() - 2.0f);
    const auto h = juce::jmax (0.0f, (float)getHeight() - 2.0f);
    // Clears the areas of the last layout: a column that no longer fits must end up with zero
    // width, which is what paint() tests.
    areas = {};
    areas.background = {1.0f, 1.0f, w, h};

    const auto y = 3.0f;
    const auto columnHeight = juce::jmax (0.0f, h - 4.0f);
    auto x = 1.0f;
    auto remaining = w;

    if (w > 110.0f)
    {
        const auto numberWidth = juce::jmin (w, 25.0f);
        areas.number = reducedNonNegative ({x, y, numberWidth, columnHeight}, 2.0f, 2.0f);
        x += numberWidth;
        remaining -= numberWidth;
        const auto gap = juce::jmin (remaining, 2.0f);
        x += gap;
        remaining -= gap;
    }

    if (remaining > 100.0f)
    {
        remaining -= 2.0f;
        const auto slotWidth = juce::jmin (remaining, 36.0f);
        remaining -= slotWidth;
        areas.ramSlot = reducedNonNegative ({x + remaining, y, slotWidth, columnHeight}, 2.0f, 0.0f);
    }

    areas.name = {x, y, remaining, columnHeight};
}

void ElektronDeviceListTrackRow::paint (juce::Graphics& g)
{
    paintBackground (g, areas.background);

    if (!entry.has_value())
        return;

    // Tracks count from 0 and are shown from 1: track 0 appears as 1 here, while the drop handlers
    // log it as 0. The RAM slot is shown as it is stored.
    if (areas.number.getWidth() > 0.0f)
        drawColumnText (g, juce::String (entry->track + 1),
                        juce::Rectangle<float> (16.0f, 16.0f).withCentre (areas.number.getCentre()), 15.0f,
                        SvColours::sidebarElektronSlotNumberFg, centred, false);

    drawColumnText (g, entry->sample.getName(), areas.name, 13.0f, SvColours::sidebarElektronListFg,
                    centredLeft, true);

    if (areas.ramSlot.getWidth() > 0.0f)
        drawColumnText (g, juce::String (entry->slot), areas.ramSlot, 13.0f,
                        SvColours::sidebarElektronTrackFg, centred, true);
}

void ElektronDeviceListTrackRow::elektronItemDropped (const SourceDetails& details)
{
    const auto dragged = ElektronDragDescriptions::findDraggedEntry (details);

    if (!dragged.has_value() || dragged->isFolder() || dragged->getPath().isEmpty() || !entry.has_value())
        return;

    runDrop (
        [path = dragged->getPath(), track = entry->track] (ElektronDevice& device, SvDebugLogger& log)
        {
            LogEvent ({}, Criticality::info,
                      "ElektronDeviceListTrackRow::elektronItemDropped() - Loading file " + path +
                          " to track " + juce::String (track),
                      __FILE__, __LINE__)
                .logTo (log);
            device.loadDriveFileToTrack (path, track);
            return DropEnd{};
        });
}

void ElektronDeviceListTrackRow::localFileDropped (const juce::File& file)
{
    if (!entry.has_value())
        return;

    runDrop (
        [path = file.getFullPathName(), track = *entry] (ElektronDevice& device, SvDebugLogger& log)
        {
            LogEvent ({}, Criticality::info,
                      "Loading file " + path + " to track " + juce::String (track.track), __FILE__, __LINE__)
                .logTo (log);
            // 2 is the kind getTrackKind() gives an item tagged neither one-shot nor loop, and the
            // tempos are 0, as a plain file brings neither tags nor bpm.
            device.loadLocalFileToTrack (track, juce::File (path), 2, 0.0, 0.0);
            return DropEnd{};
        });
}

// Follows the steps of the RAM row's handler, but logs each stage to the device's log, and its
// cancels carry a text that runDrop() logs on completion.
void ElektronDeviceListTrackRow::cloudItemSelectionDropped()
{
    const auto item = findDroppedLibraryItem();

    if (!item.has_value() || !entry.has_value())
        return;

    const auto targetTempo = ElektronLibraryDrop::getAuditionTempo (*context);
    runDrop (
        [services = *context, item = *item, track = *entry, targetTempo] (ElektronDevice& device,
                                                                          SvDebugLogger& log)
        {
            const juce::String prefix ("ElektronDeviceListTrackRow::cloudItemSelectionDropped() ");
            const auto name = item.getName();
            log.log (prefix + name + " to track " + juce::String (track.track));

            if (!item.isValid())
                return DropEnd{DropEnd::cancel, prefix + "item is invalid, cancelling spinner."};

            auto file = ElektronLibraryDrop::findLocalFile (item);

            if (!file.has_value())
            {
                log.log (prefix + "downloading " + name);
                file = ElektronLibraryDrop::downloadLocalFile (services, item);

                if (!file.has_value())
                {
                    log.log (prefix + "download failed " + name);
                    logAnalyticsEvent ("sv_elektron_list_model", __LINE__, Criticality::error,
                                       "Could not download item");
                    return DropEnd{DropEnd::cancel, prefix + "download failed, cancelling spinner"};
                }
            }

            // The load answers whether it worked, and a success is returned as a refresh end,
            // which keeps the spinner up without a break until the new scan is in.
            if (device.loadLocalFileToTrack (track, *file,
                                             ElektronLibraryDrop::getTrackKind (item.getTagUuids()),
                                             ElektronLibraryDrop::getSourceTempo (item), targetTempo))
            {
                log.log (prefix + "loadLocalFileToTrack success " + name);
                return DropEnd{DropEnd::refresh, prefix + "loadLocalFileToTrack success callback. Starting "
                                                          "refresh and cancelling spinner"};
            }

            log.log (prefix + "load to track failed " + name);
            return DropEnd{};
        });
}

// An entry with no path gives the device nothing to load, so the row shows no interest and is not
// highlighted during the drag. A library selection is let through before that test: it brings no
// device entry, and its items are read from the browser at the drop.
bool ElektronDeviceListTrackRow::isInterestedInDragSource (const SourceDetails& details)
{
    if (!isAcceptedDragSource (details))
        return false;

    if (details.description.toString() == ElektronDragDescriptions::cloudItemSelection)
        return true;

    const auto dragged = ElektronDragDescriptions::findDraggedEntry (details);
    return dragged.has_value() && dragged->getPath().isNotEmpty();
}
