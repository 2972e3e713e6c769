/*
 * Shows the visited items as a list, newest at the top, and hands the selected one on as the
 * browser's selection. Row count, rows and selection are read from the history on demand; only the
 * selected item is copied. A change in the history refreshes the list and selects row 0. That
 * selection, like one by mouse or keyboard, ends in selectedRowsChanged(), which stores the item
 * and calls the listeners, while a click goes out separately to the item listeners.
 */
#include "sv_history_sidebar.h"

#include <browser/sv_selection_manager.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_scrollbar_style.h>

#include <zel/zel_settings_keys.h>

//==============================================================================
SvHistory::HistorySidebar::HistorySidebar (const AppServices& servicesToUse)
    : CloudItemSelectionProvider (nullptr), services (servicesToUse)
{
    jassert (services.history != nullptr && services.options != nullptr);
    setName (title);

    addAndMakeVisible (list);
    list.setModel (this);
    list.setBounds (getLocalBounds());
    list.updateContent();

    applyScrollbarStyle();

    services.history->addListener (this);
    services.options->addListener (this);
}

SvHistory::HistorySidebar::~HistorySidebar()
{
    services.options->removeListener (this);
    services.history->removeListener (this);

    // The list must not ask a half-destroyed model for rows.
    list.setModel (nullptr);
}

//==============================================================================
double SvHistory::HistorySidebar::getSelectedBpm()
{
    return selectedItem.uuid.isNull() ? -1.0 : selectedItem.bpm;
}

bool SvHistory::HistorySidebar::selectItem (const juce::Uuid&, int)
{
    return false;
}

std::vector<CloudItem> SvHistory::HistorySidebar::getSelectedItems (int)
{
    return {};
}

void SvHistory::HistorySidebar::historyChanged()
{
    // The list must learn the new row count before a row is selected, or row 0 could not be
    // selected when the first visit arrives in an empty list.
    list.updateContent();

    // The list ignores selecting the row it has selected already, but row 0 now shows another
    // visit: the newest must still become the selection and the listeners hear of it.
    if (list.getNumSelectedRows() == 1 && list.isRowSelected (0))
        selectedRowsChanged (0);
    else
        list.selectRow (0);

    repaint();
}

//==============================================================================
int SvHistory::HistorySidebar::getNumRows()
{
    return services.history->getNumEntries();
}

void SvHistory::HistorySidebar::paintListBoxItem (int, juce::Graphics&, int, int, bool) {}

juce::Component* SvHistory::HistorySidebar::refreshComponentForRow (int row, bool isSelected,
                                                                    juce::Component* existing)
{
    // The list hands over the component it had; a row is cheap, so each refresh makes a new one.
    std::unique_ptr<juce::Component> old (existing);
    const auto count = services.history->getNumEntries();

    // The list may ask for rows past the last entry to fill its visible height. Those get no
    // component, and the old one is deleted on this path too.
    if (!juce::isPositiveAndBelow (row, count))
        return nullptr;

    // The row counts back from the end of the history: with 5 entries, row 0 shows entry 4 and row
    // 4 shows entry 0. selectedRowsChanged() must use the same mapping, or the selection would
    // name another item than the row shows.
    const auto entry = services.history->getEntry (count - 1 - row);
    return new RowComponent (isSelected, entry.item, entry.time); // the list takes ownership
}

void SvHistory::HistorySidebar::selectedRowsChanged (int lastRowSelected)
{
    const auto count = services.history->getNumEntries();

    // The list passes -1 when its selection is cleared. The listeners are then called with true,
    // the same flag that an item with a null uuid gives.
    if (!juce::isPositiveAndBelow (lastRowSelected, count))
    {
        callListeners (true);
        return;
    }

    selectedItem = services.history->getEntry (count - 1 - lastRowSelected).item;
    callListeners (selectedItem.uuid.isNull());
}

void SvHistory::HistorySidebar::listBoxItemClicked (int, const juce::MouseEvent&)
{
    // The row number is not needed: the list selects a row before it reports the click on it, so
    // selectedRowsChanged() has already stored the item.
    if (!selectedItem.uuid.isNull())
        callItemListeners (ItemReference::fromLite (selectedItem), {});
}

void SvHistory::HistorySidebar::resized()
{
    list.setBounds (getLocalBounds());
}

void SvHistory::HistorySidebar::focusOfChildComponentChanged (FocusChangeType)
{
    // This callback also comes when the focus leaves the sidebar, so the component focused now
    // decides. With none focused, isParentOf() is false and the provider stays as it was.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (services.selectionManager != nullptr && (focused == this || isParentOf (focused)))
        services.selectionManager->setSelectionProvider (this);
}

//==============================================================================
void SvHistory::HistorySidebar::optionsChanged (const juce::Identifier& key)
{
    if (key == SettingsKeys::scrollbar_style)
        applyScrollbarStyle();
}

void SvHistory::HistorySidebar::applyScrollbarStyle()
{
    if (auto* viewport = list.getViewport())
        SvScrollbarStyle::apply (*viewport, services.options->getValue (SettingsKeys::scrollbar_style));
}

//==============================================================================
SvHistory::RowComponent::RowComponent (bool isSelected, const CloudItemLite& itemToShow,
                                       juce::int64 visitTime)
    : selected (isSelected), item (itemToShow), time (visitTime)
{
    setInterceptsMouseClicks (false, false);
}

juce::String SvHistory::RowComponent::getDateText (juce::int64 visitTime, juce::Time now)
{
    const juce::Time visit (visitTime);

    // The calendar day counts, not the time passed: a visit at 23:50 seen at 00:10 already shows
    // its date, although only 20 minutes lie between.
    if (visit.getYear() == now.getYear() && visit.getMonth() == now.getMonth() &&
        visit.getDayOfMonth() == now.getDayOfMonth())
        return visit.toString (false, true, true, false);

    return visit.formatted ("%d %b");
}

void SvHistory::RowComponent::paint (juce::Graphics& g)
{
    g.fillAll (selected ? SvColours::propertiesSelectedRowBg : SvColours::propertiesBg);

    auto area = getLocalBounds();
    // Each strip is capped to the width left. In a 200 px row the date runs from 3 to 63 and the
    // name gets 134 px from 66; in a 40 px row the date gets 37 and the name nothing.
    area.removeFromLeft (juce::jmin (area.getWidth(), 3));
    const auto dateArea = area.removeFromLeft (juce::jmin (area.getWidth(), 60));
    area.removeFromLeft (juce::jmin (area.getWidth(), 3));

    g.setFont (juce::Font ((float)juce::jlimit (10, 15, getHeight() - 8)));
    g.setColour (SvColours::propertiesFg.withAlpha (0.5f));
    // Squeezed rather than cut: a time with a two-digit hour ("10:20:33am") is a little wider
    // than the column at the larger row heights, and its last digits are the ones that differ.
    g.drawFittedText (getDateText (time, juce::Time::getCurrentTime()), dateArea,
                      juce::Justification::centredLeft, 1, 0.7f);

    g.setColour (SvColours::propertiesFg);
    g.drawText (item.name, area, juce::Justification::centredLeft, true);
}
