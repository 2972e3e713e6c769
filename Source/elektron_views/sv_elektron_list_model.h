#pragma once

#include <browser/sv_system_context.h>
#include <elektron/sv_elektron_sample_records.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

//==============================================================================
/**
    The model of one of the device lists: the RAM slots or the tracks of the connected sampler.

    It keeps the last scan of the device (SampleUsageInfo), re-reads it through the device's
    queue, and stores the result on the message thread, where it hides the owner's spinner and
    makes the list rebuild. Its rows are ElektronDeviceListRamRow or ElektronDeviceListTrackRow;
    a RAM row's right click opens its menu with "Clear Sample".

    Message thread only. Work queued on the device may finish after the model has gone: its
    completions look the model up through a weak reference first.
*/
class ElektronDeviceListModel : public juce::ListBoxModel
{
public:
    /** @param context      the sidebar's record; must outlive the model; its device manager must
                            exist
        @param isRamList    true for RAM slots, false for tracks
        @param updateList   makes the owner's list box rebuild its rows
        @param showSpinner  true shows the owner's busy spinner, false removes it
    */
    ElektronDeviceListModel (SystemContext& context, bool isRamList, std::function<void()> updateList,
                             std::function<void (bool)> showSpinner);
    ~ElektronDeviceListModel() override;

    //==============================================================================
    /** The last scan: empty, invalid and with both storage figures -1 until a refresh has
        completed; then replaced whole by every completed refresh.
    */
    const SampleUsageInfo& getUsage() const noexcept { return usage; }

    bool isRamList() const noexcept { return ramList; }

    /** Shows the spinner and queues a read of the device; its completion stores the scan (an
        empty one when the read failed), removes the spinner and rebuilds the list.
    */
    void refreshAllData();

    /** Shows (true) or hides the spinner, then rebuilds the list. */
    void setBusy (bool busy);

    /** The right-click menu of a RAM row: "Clear Sample" for a slot that holds a sample, nothing
        for an empty slot or a row past the last one.
    */
    void createAndShowPopupMenu (juce::Component& row, const std::optional<RamEntry>& entry);

    /** The menu last built by createAndShowPopupMenu(). */
    const juce::PopupMenu& getPopupMenu() const noexcept { return popupMenu; }

    /** The context the rows and their drops use. */
    SystemContext& getContext() noexcept { return context; }

    //==============================================================================
    /** @internal */
    int getNumRows() override;
    /** @internal Every row is a component: nothing is painted here. */
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    /** @internal */
    juce::Component* refreshComponentForRow (int rowNumber, bool isRowSelected,
                                             juce::Component* existingComponentToUpdate) override;

private:
    static void clearSlot (SystemContext context, RamEntry entry,
                           juce::WeakReference<ElektronDeviceListModel> model);

    SystemContext& context;
    SampleUsageInfo usage;
    std::function<void()> updateList;
    std::function<void (bool)> showSpinner;
    const bool ramList;
    juce::PopupMenu popupMenu;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ElektronDeviceListModel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ElektronDeviceListModel)
};
