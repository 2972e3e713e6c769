#pragma once

#include <browser/sv_cloud_item_selection_provider.h>
#include <foundation/sv_app_services.h>

#include <database/sv_history.h>
#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The sidebar "NAVIGATION HISTORY": the visits of the history, newest first, one row each with
    the date or time of the visit and the item's name.

    It is a selection provider, so that an item selected here becomes the browser's current
    selection like an item of a results page: when the keyboard focus moves into the sidebar it
    makes itself the provider the browser's selection model follows. It offers no operations on
    its selection (getSelectedItems() is always empty).

    The history, the options and the selection model of the services bundle must outlive it; the
    selection model may be null. Message thread only.
*/
class SvHistory::HistorySidebar : public juce::Component,
                                  public juce::ListBoxModel,
                                  public SvHistory::Listener,
                                  public CloudItemSelectionProvider,
                                  private zel::AppOptions::Listener
{
public:
    /** Builds the list, applies the scroll-bar style and registers with the history and the
        options. The bundle's history and options must not be null.
    */
    explicit HistorySidebar (const AppServices& services);

    /** Leaves the history and the options. */
    ~HistorySidebar() override;

    /** The sidebar's name, which its header shows. */
    static constexpr const char* title = "NAVIGATION HISTORY";

    //==============================================================================
    /** The item of the selected row; a null uuid when nothing was selected yet. */
    const CloudItemLite& getSelectedItem() const noexcept { return selectedItem; }

    /** The list the rows are shown in. */
    juce::ListBox& getListBox() noexcept { return list; }

    //==============================================================================
    /** The selected item's tempo; -1 when nothing is selected. */
    double getSelectedBpm() override;

    /** Always false: the history is not searched for an item. */
    bool selectItem (const juce::Uuid& uuid, int flags) override;

    /** Always empty: the history offers no operations on its selection. */
    std::vector<CloudItem> getSelectedItems (int flags) override;

    //==============================================================================
    /** Shows the new list with the newest visit selected. */
    void historyChanged() override;

    //==============================================================================
    /** @internal */
    int getNumRows() override;
    /** @internal Rows are components, so nothing is painted here. */
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isSelected) override;
    /** @internal */
    juce::Component* refreshComponentForRow (int row, bool isSelected, juce::Component* existing) override;
    /** @internal */
    void selectedRowsChanged (int lastRowSelected) override;
    /** @internal */
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void focusOfChildComponentChanged (FocusChangeType cause) override;

private:
    void optionsChanged (const juce::Identifier& key) override;
    void applyScrollbarStyle();

    const AppServices services;
    CloudItemLite selectedItem;
    juce::ListBox list;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistorySidebar)
};

//==============================================================================
/**
    One visit in the history sidebar: the date of the visit (its time of day when it was today)
    and the item's name. It ignores the mouse, which the list handles.
*/
class SvHistory::RowComponent : public juce::Component
{
public:
    RowComponent (bool isSelected, const CloudItemLite& item, juce::int64 time);

    /** The text of the date column for a visit at the time, seen at now: the time of day with
        seconds on a 12-hour clock (3:04:05pm) for a visit of today's local date, else the day
        and abbreviated month (05 Dec).
    */
    static juce::String getDateText (juce::int64 time, juce::Time now);

    /** @internal */
    void paint (juce::Graphics& g) override;

    const bool selected;
    const CloudItemLite item;
    const juce::int64 time;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RowComponent)
};
