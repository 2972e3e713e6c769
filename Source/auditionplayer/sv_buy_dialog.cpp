/*
 * Asks whether to buy the sounds the session still lists for purchase, and reports the answer
 * through callbacks. refresh() runs at construction and on each session change, reads the list and
 * picks the buttons to show; resized() then places them by that choice. Every way out passes
 * through close(), which records the first result and posts an update, and handleAsyncUpdate()
 * runs the callbacks later, when none of the dialog's own methods is still working.
 */
#include "sv_buy_dialog.h"

#include <ui/sv_colour_scheme.h>

namespace
{
constexpr int buyDialogMargin = 16;
constexpr int buyDialogButtonWidth = 127;
constexpr int buyDialogButtonHeight = 34;
} // namespace

juce::String AuditionActionWindowBuy::getPackOnlyNote()
{
    return "Note: Some tracks cannot be purchased\nthey may be only available as part of the full pack.";
}

AuditionActionWindowBuy::AuditionActionWindowBuy (const AuditionExportOptions& optionsToUse,
                                                  AuditionExportSession& sessionToUse,
                                                  std::function<void (bool)> onCloseToUse, juce::Component* panel,
                                                  const juce::String& noteToShow, bool visible)
    : AuditionFloatingWindow ("AuditionActionWindowBuy", optionsToUse), session (sessionToUse),
      onCloseCallback (std::move (onCloseToUse)), note (noteToShow)
{
    // Both buy buttons start hidden; refresh() decides which of them appear.
    addChildComponent (buyAll);
    addChildComponent (buyOne);
    addAndMakeVisible (cancel);

    cancel.onClick = [this] { close (false, true); };

    buyOne.onClick = [this]
    {
        // The current track may have changed since the dialog was refreshed.
        close (session.purchaseCurrentItem(), false);
    };

    // The result is true as soon as at least one purchase was started.
    buyAll.onClick = [this] { close (session.purchaseItemsOnTracks() > 0, false); };

    // The height is settled once, by whether a note was given; refresh() never resizes the window.
    placeAtStoredPosition (width, note.isNotEmpty() ? heightWithNote : height, panel);
    session.addListener (this);
    // With nothing to buy this closes the dialog at once, but the callback is only posted, so it
    // cannot run inside the constructor.
    refresh();
    setVisible (visible);
}

AuditionActionWindowBuy::~AuditionActionWindowBuy()
{
    session.removeListener (this);
    // A dialog deleted between close() and the posted update reports nothing.
    cancelPendingUpdate();
}

void AuditionActionWindowBuy::refresh()
{
    // Once an answer is recorded, later session changes must not alter the buttons or the result.
    if (closed)
        return;

    const auto items = session.getItemsToPurchase();
    int total = 0;

    // Negative points count as zero, so items of 5, -1 and 3 add up to 8.
    for (const auto& item : items)
        total += juce::jmax (0, item.points);

    if (items.empty())
    {
        close (false, false);
        return;
    }

    buyAll.setVisible (false);
    buyOne.setVisible (false);

    if (session.hasCurrentItem() && session.getCurrentItemState() == ItemActionManager::needsPurchase)
    {
        buyOne.setPrice (session.getCurrentItemPrice());
        buyOne.setVisible (true);
    }

    const auto count = (int)items.size();
    buyAllShown = false;

    // One item that is the current one shows only buyOne, and one item elsewhere shows only
    // buyAll. With three items, the current among them, both appear.
    if ((count > 0 && !buyOne.isVisible()) || count > 1)
    {
        buyAll.setPrice (total);
        buyAll.repaint();
        buyAll.setVisible (true);
        buyAllShown = true;
    }

    // The size has not changed, so the layout must be asked for: the button places depend on
    // buyOne's visibility.
    resized();
    repaint();
}

juce::String AuditionActionWindowBuy::getQuestion() const
{
    return buyAllShown ? "Purchase other tracks before proceeding?" : "Buy the sound on the current track?";
}

void AuditionActionWindowBuy::close (bool purchaseStarted, bool cancelled)
{
    // The first answer wins, so a second click before the update arrives changes nothing.
    if (closed)
        return;

    closed = true;
    purchased = purchaseStarted;
    cancelledByUser = cancelled;
    triggerAsyncUpdate();
}

void AuditionActionWindowBuy::handleAsyncUpdate()
{
    if (!closed)
        return;

    // Either callback may delete the dialog: copy them and check before the second one.
    auto cancelled = cancelledByUser ? onCancel : std::function<void()>();
    auto closeCallback = onCloseCallback;
    const auto result = purchased;
    juce::Component::SafePointer<AuditionActionWindowBuy> self (this);

    if (cancelled)
        cancelled();

    if (self != nullptr && closeCallback)
        closeCallback (result);
}

void AuditionActionWindowBuy::exportSessionChanged()
{
    // A change that leaves nothing to purchase closes the dialog with false.
    refresh();
}

void AuditionActionWindowBuy::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto innerWidth = juce::jmax (0, w - 2 * buyDialogMargin);

    // The areas stack downwards: title 16 to 35, line at 47, question 62 to 98, then the note 120
    // to 156. The upper button slot starts 22 pixels below the last text, at 178 with a note or
    // 120 without.
    titleArea = {buyDialogMargin, 16, innerWidth, 19};
    separatorArea = {buyDialogMargin, titleArea.getBottom() + 12, innerWidth, 1};
    questionArea = {buyDialogMargin, separatorArea.getBottom() + 14, innerWidth, 36};
    noteArea = note.isNotEmpty() ? juce::Rectangle<int> (buyDialogMargin, questionArea.getBottom() + 22, innerWidth, 36)
                                 : juce::Rectangle<int>();

    const auto above = note.isNotEmpty() ? noteArea.getBottom() : questionArea.getBottom();
    const auto buttonX = w - buyDialogMargin - buyDialogButtonWidth;
    upperSlot = {buttonX, above + 22, buyDialogButtonWidth, buyDialogButtonHeight};
    const juce::Rectangle<int> lowerSlot (buttonX, h - buyDialogMargin - buyDialogButtonHeight, buyDialogButtonWidth,
                                          buyDialogButtonHeight);

    // The lower slot, level with Cancel, never stays empty: buyOne takes it when visible,
    // otherwise buyAll moves down.
    if (buyOne.isVisible())
    {
        buyAll.setBounds (upperSlot);
        buyOne.setBounds (lowerSlot);
    }
    else
    {
        buyAll.setBounds (lowerSlot);
    }

    // The 32 is both margins. Cancel is at most 110 wide and shrinks in a narrow window: a width
    // of 240 leaves it 81.
    cancel.setBounds (buyDialogMargin, lowerSlot.getY(), juce::jmax (0, juce::jmin (w - 32 - buyDialogButtonWidth, 110)),
                      buyDialogButtonHeight);
}

void AuditionActionWindowBuy::paint (juce::Graphics& g)
{
    // Half a pixel inwards, so the 1-pixel outline is not clipped at the edges.
    const auto panel = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (SvColours::dialogBg);
    g.fillRoundedRectangle (panel, 14.0f);
    g.setColour (SvColours::dialogBorder);
    g.drawRoundedRectangle (panel, 14.0f, 1.0f);

    g.setColour (SvColours::dialogTextHeading);
    g.setFont (juce::Font (19.0f, juce::Font::bold));
    g.drawText ("Buy Sounds?", titleArea, juce::Justification::centredLeft, true);

    g.setColour (SvColours::dialogBorder);
    g.fillRect (separatorArea);

    g.setColour (SvColours::dialogTextBody);
    g.setFont (juce::Font (18.0f));
    g.drawText (getQuestion(), questionArea, juce::Justification::centredLeft, true);

    // The note's space is reserved even while only buyOne is shown; the text appears only with
    // buyAll.
    if (buyAllShown && note.isNotEmpty())
    {
        // One line per line of the note, squeezed rather than wrapped: the dialog's width is
        // fixed and a third line would run into the buttons.
        g.setFont (juce::Font (18.0f, juce::Font::bold));
        const auto lines = juce::StringArray::fromLines (note);
        auto area = noteArea;
        // The check avoids dividing by zero. Two lines share the 36 pixels as 18 each.
        const auto lineHeight = lines.isEmpty() ? 0 : noteArea.getHeight() / lines.size();

        for (const auto& line : lines)
            g.drawFittedText (line, area.removeFromTop (lineHeight), juce::Justification::centredLeft, 1, 0.7f);
    }
}
