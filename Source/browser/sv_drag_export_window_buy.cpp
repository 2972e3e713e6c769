#include "sv_drag_export_window_buy.h"

#include "sv_browser_actions.h"
#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>
#include <ui/sv_window_utilities.h>

#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

namespace
{
juce::Font buyWindowHeadingFont (float height)
{
    // The embedded face is not known to the system by name, so it is handed to the font directly.
    if (auto bold = findEmbeddedTypeface (juce::Font ("Montserrat", "Bold", height)))
        return juce::Font (bold).withHeight (height);

    return juce::Font (height, juce::Font::bold);
}

int buyWindowStoredCoordinate (const juce::Identifier& key)
{
    // A missing option is an empty var, which converts to 0 like a stored "0".
    if (auto* options = zel::getAppOptions())
        return (int)options->getValue (key);

    return 0;
}
} // namespace

DragExportWindowBuy::DragExportWindowBuy (const SystemContext& contextToUse,
                                          const std::vector<ItemReference>& itemsToOffer,
                                          std::function<void (bool)> onFinishedToCall,
                                          juce::Component* anchor, const juce::String& messageToShow)
    : juce::TopLevelWindow ("DragExportWindowBuy", true), context (contextToUse), items (itemsToOffer),
      onFinished (std::move (onFinishedToCall)), message (messageToShow)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (onFinished != nullptr);

    setAlwaysOnTop (true);
    setDropShadowEnabled (true);
    setUsingNativeTitleBar (false);
    setOpaque (false);

    addAndMakeVisible (cancelButton);
    addAndMakeVisible (buyButton);
    cancelButton.onClick = [this] { finish (false); };

    if (context.messageManager != nullptr)
        colourChangeHandler =
            std::make_unique<SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<3>>> (
                *context.messageManager, [this] { repaint(); });

    const auto size = getWindowSize (message.isNotEmpty());
    setSize (size.getWidth(), size.getHeight());
    updateBuyButton();
    setVisible (true);
    placeWindow (anchor);
}

DragExportWindowBuy::~DragExportWindowBuy()
{
    cancelPendingUpdate();
}

//==============================================================================
DragExportWindowBuy::Layout DragExportWindowBuy::computeLayout (int width, int height, bool hasMessage)
{
    Layout layout;
    juce::Rectangle<int> content (16, 16, juce::jmax (0, width - 32), juce::jmax (0, height - 32));

    // Every removeFrom...() takes at most what is left, so a small window squeezes the rows from
    // the bottom instead of overlapping them.
    layout.title = content.removeFromTop (19);
    content.removeFromTop (12);
    content.removeFromTop (1);
    content.removeFromTop (14);
    layout.text = content.removeFromTop (36);
    content.removeFromTop (22);

    if (hasMessage)
    {
        layout.message = content.removeFromTop (36);
        content.removeFromTop (22);
    }

    auto row = content.removeFromBottom (34);
    layout.buyButton = row.removeFromRight (127);
    layout.cancelButton = row.removeFromLeft (110);
    return layout;
}

juce::Rectangle<int> DragExportWindowBuy::getWindowSize (bool hasMessage)
{
    return {391, hasMessage ? 279 : 221};
}

juce::String DragExportWindowBuy::getExplanation (size_t numItems)
{
    return "Purchase " +
           (numItems <= 1 ? juce::String ("sound ") : juce::String ((juce::int64)numItems) + " sounds ") +
           "before exporting";
}

//==============================================================================
void DragExportWindowBuy::updateBuyButton()
{
    int numPriced = 0, total = 0;

    for (const auto& item : items)
    {
        if (item.points > 0)
        {
            ++numPriced;
            total += item.points;
        }
    }

    if (numPriced == 0)
    {
        // Nothing to buy: the creator closes the window before the user sees it in use.
        finish (false);
        return;
    }

    buyButton.setVisible (true);
    buyButton.setPrice (total);
    buyButton.repaint();

    const juce::String label (numPriced >= 2 ? "BUY ALL" : "BUY");

    if (buyButton.getButtonText() != label)
        buyButton.setButtonText (label);

    buyButton.onClick = [this] { buyItems(); };
    resized();
}

void DragExportWindowBuy::buyItems()
{
    std::vector<CloudItemLite> priced;

    for (const auto& item : items)
        if (item.points > 0)
            priced.push_back (item.toLite());

    // The purchase manager belongs to the sample browser; with the browser gone there is nobody
    // to run a purchase, so the drag simply ends as not bought.
    if (auto* purchases = context.getPurchaseActionManager())
    {
        purchases->purchaseItems (priced, juce::Uuid());
        finish (true);
        return;
    }

    finish (false);
}

void DragExportWindowBuy::finish (bool purchasedItems)
{
    if (finished)
        return;

    finished = true;
    purchased = purchasedItems;
    triggerAsyncUpdate();
}

void DragExportWindowBuy::handleAsyncUpdate()
{
    // The creator may delete this window inside the call: the function runs from a copy, so
    // deleting the window does not destroy the function while it runs, and nothing of the
    // window is touched after.
    if (finished && onFinished != nullptr)
    {
        const auto callback = onFinished;
        callback (purchased);
    }
}

//==============================================================================
void DragExportWindowBuy::placeWindow (juce::Component* anchor)
{
    const int x = buyWindowStoredCoordinate (SettingsKeys::export_window_x);
    const int y = buyWindowStoredCoordinate (SettingsKeys::export_window_y);

    if (juce::jmin (x, y) < 0)
        setCentrePosition (getParentMonitorArea().getCentre());
    else
        setTopLeftPosition (x, y);

    // A position stored on a display that has since gone would leave the window out of reach.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display =
        displays.getDisplayForRect (anchor != nullptr ? anchor->getScreenBounds() : getBounds());

    if (display != nullptr && !display->userArea.contains (getBounds()))
        setCentrePosition (display->userArea.getCentre());

    constrainToDisplay (*this);
}

void DragExportWindowBuy::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth(), h = (float)getHeight();
    juce::Path outline;
    outline.addRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 14.0f);
    g.setColour (SvColours::dialogBg);
    g.fillPath (outline);
    g.setColour (SvColours::dialogBorder);
    g.strokePath (outline, juce::PathStrokeType (1.0f));

    g.setColour (SvColours::dialogTextHeading);
    g.setFont (buyWindowHeadingFont (19.0f));
    g.drawText ("Buy Sounds?", titleArea, juce::Justification::centredLeft, true);

    const juce::Font body (18.0f);
    g.setColour (SvColours::dialogTextBody);
    g.setFont (body);
    g.drawText (getExplanation (items.size()), textArea, juce::Justification::centredLeft, true);

    if (message.isNotEmpty())
    {
        g.setFont (body.boldened());
        g.drawText (message, messageArea, juce::Justification::centredLeft, false);
    }
}

void DragExportWindowBuy::resized()
{
    const auto layout = computeLayout (getWidth(), getHeight(), message.isNotEmpty());
    titleArea = layout.title;
    textArea = layout.text;
    messageArea = layout.message;
    buyButton.setBounds (layout.buyButton);
    cancelButton.setBounds (layout.cancelButton);
}

//==============================================================================
void DragExportWindowBuy::mouseDown (const juce::MouseEvent& e)
{
    dragger.startDraggingComponent (this, e);
}

void DragExportWindowBuy::mouseDrag (const juce::MouseEvent& e)
{
    dragger.dragComponent (this, e, nullptr);
    dragging = true;
}

void DragExportWindowBuy::mouseUp (const juce::MouseEvent&)
{
    if (!dragging)
        return;

    constrainToDisplay (*this);

    if (auto* options = zel::getAppOptions())
    {
        options->setValue (SettingsKeys::export_window_x, getScreenX());
        options->setValue (SettingsKeys::export_window_y, getScreenY());
    }

    dragging = false;
}
