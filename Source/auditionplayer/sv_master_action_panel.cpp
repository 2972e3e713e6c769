/*
 * Draws and drives the panel where the current item is bought, dragged out or exported.
 * decideControls() maps the item's state to a set of controls and updateControls() applies that
 * set, again whenever the followed track or the preferred export setting changes. Item purchases
 * and downloads go through the engine, while pack prices are asked of the purchase manager and
 * come back later in packPriceReceived(). The settings window runs its export through a
 * LocationHost, which answers from the engine, the session and the panel. Callbacks from windows
 * first check the shared alive flag, since they may arrive after the panel has gone.
 */
#include "sv_master_action_panel.h"

#include "sv_audition_player.h"

#include <editor/editor_track.h>
#include <foundation/sv_notify.h>
#include <help/sv_context_help.h>
#include <sync/sv_account_information.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_icon_glyphs.h>
#include <zel/zel_settings_keys.h>

#include <cmath>

namespace
{
constexpr int masterPointsIconId = -934;
constexpr int masterTickIconId = -966;
constexpr juce::juce_wchar masterSettingsGlyph = 0xF107;

juce::Colour masterHoverTint (juce::Colour colour, bool isMouseOver)
{
    // contrasting() overlays a little black or white, whichever stands out against the colour, so
    // the same tint works on dark and on light backgrounds.
    return isMouseOver ? colour.contrasting (0.1f) : colour;
}

/** A rectangle with only its left or its right corners rounded. */
juce::Path masterHalfRoundedRectangle (juce::Rectangle<float> area, float corner, bool roundLeft)
{
    juce::Path path;
    // The four flags stand for top left, top right, bottom left and bottom right. With roundLeft
    // true the right edge stays straight, so that a pad and the settings button beside it read as
    // one shape split in two.
    path.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), corner, corner,
                              roundLeft, !roundLeft, roundLeft, !roundLeft);
    return path;
}
} // namespace

//==============================================================================
AuditionMasterBuyButton::AuditionMasterBuyButton (AuditionMasterActions& ownerToUse)
    : juce::Button ("AuditionMasterBuyButton"), owner (ownerToUse)
{
}

// Cuts the name at its last ".wav" in any letter case, along with whatever follows it, and turns
// underscores into spaces: "Deep_Kick.WAV" becomes "Deep Kick". A name without ".wav" keeps its
// full length.
juce::String AuditionMasterBuyButton::makeDisplayName (const juce::String& name)
{
    const auto wav = name.lastIndexOfIgnoreCase (".wav");
    return (wav >= 0 ? name.substring (0, wav) : name).replaceCharacter ('_', ' ');
}

// The name is converted here, once, so painting works on the finished text. A negative points
// value means that no price is drawn.
void AuditionMasterBuyButton::setItem (const juce::String& name, int points)
{
    itemName = makeDisplayName (name);
    price = points;
    repaint();
}

void AuditionMasterBuyButton::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    juce::ignoreUnused (owner);
    const auto width = getWidth();
    g.setColour (masterHoverTint (SvColours::editorToolbarCallToActionButtonbottomBg, isMouseOver));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);

    const auto ink = SvColours::editorToolbarCallToActionButtontext;
    g.setColour (ink);
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText ("BUY", juce::Rectangle<int> (7, 4, 38, 20), juce::Justification::centredLeft, true);

    // A price of 0 is still drawn; a negative one leaves out both the number and the icon.
    if (price >= 0)
    {
        // Laid out from the right edge: at a width of 200 the icon spans 175 to 193 and the number
        // ends at 173, two pixels before it.
        const auto icon = juce::Rectangle<float> ((float)(width - 7 - 18), 4.0f, 18.0f, 20.0f);
        drawIconFontGlyphAtSize (g, masterPointsIconId, icon, ink);
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText (juce::String (price), juce::Rectangle<int> ((int)icon.getX() - 22, 4, 20, 20),
                    juce::Justification::centredRight, true);
    }

    g.setFont (juce::Font (11.0f));
    // A minimum scale of 1.0 forbids squeezing the letters, so a long name wraps to a second line
    // and is then cut short.
    g.drawFittedText (itemName, juce::Rectangle<int> (7, 24, juce::jmax (0, width - 14), juce::jmax (0, getHeight() - 28)),
                      juce::Justification::bottomLeft, 2, 1.0f);
}

//==============================================================================
AuditionMasterBuyPackButton::AuditionMasterBuyPackButton (AuditionMasterActions& ownerToUse)
    : juce::Button ("AuditionMasterBuyPackButton"), owner (ownerToUse)
{
}

// Id and price belong together: updateControls() compares this id with the item's product id to
// decide whether the price shown here is the right one. The pack stays known while the button is
// hidden, so returning to an item of the same pack needs no new price request.
void AuditionMasterBuyPackButton::setPack (int productId, const PackPriceInfo& newPrice)
{
    packId = productId;
    price = newPrice;
    repaint();
}

juce::String AuditionMasterBuyPackButton::makePriceText (const PackPriceInfo& packPrice, int balance,
                                                         bool& showsPointsIcon)
{
    // Cleared before the first return, so the caller gets a defined answer on every path.
    showsPointsIcon = false;

    // The second test keeps a negative points price from counting as affordable, which any balance
    // of 0 or more would otherwise make it.
    if (balance >= packPrice.priceNowForUser && packPrice.priceNowForUser >= 0)
    {
        showsPointsIcon = true;
        return juce::String (packPrice.priceNowForUser);
    }

    // A negative pound price gives an empty text, and the button then shows just its caption.
    if (packPrice.gbpPrice < 0.0f)
        return {};

    // At least two decimals: 4.5 reads 4.50, 5 reads 5.00, 4.125 stays 4.125.
    auto text = juce::String (packPrice.gbpPrice, 3);

    // Three decimals are printed and at most one zero is dropped, which is what keeps two decimals
    // in place: "5.000" becomes "5.00", not "5".
    if (text.endsWithChar ('0'))
        text = text.dropLastCharacters (1);

    // The two bytes are the pound sign in UTF-8. They go through CharPointer_UTF8 because a
    // juce::String made from a plain char literal expects ASCII.
    return juce::String (juce::CharPointer_UTF8 ("\xc2\xa3")) + text;
}

void AuditionMasterBuyPackButton::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    const auto width = getWidth();
    g.setColour (masterHoverTint (SvColours::editorToolbarCallToActionButtonbottomBg, isMouseOver));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);

    const auto ink = SvColours::editorToolbarCallToActionButtontext;
    g.setColour (ink);
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText ("BUY PACK", juce::Rectangle<int> (7, 4, 120, 20), juce::Justification::centredLeft, true);

    bool withIcon = false;
    // The text is worked out again at each paint from the current balance, so it can change from
    // pounds to points without another setPack(); a repaint is enough.
    const auto priceText = makePriceText (price, owner.getPointsBalance(), withIcon);
    auto right = width - 7;

    if (withIcon)
    {
        drawIconFontGlyphAtSize (g, masterPointsIconId, juce::Rectangle<float> ((float)(right - 18), 4.0f, 18.0f, 20.0f),
                                 ink);
        // The icon takes 18 pixels and a gap of 2: at a width of 200 the price ends at 173 with
        // the icon and at 193 without it.
        right -= 20;
    }

    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (priceText, juce::Rectangle<int> (right - 60, 4, 60, 20), juce::Justification::centredRight, true);
}

//==============================================================================
AuditionMasterActionsExportSettingsButton::AuditionMasterActionsExportSettingsButton()
    : juce::Button ("AuditionMasterActionsExportSettingsButton")
{
}

void AuditionMasterActionsExportSettingsButton::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    auto background = SvColours::exportDragActionBg;

    // Brightness is scaled by 1.2 and capped at 1.0, the top of its range: 0.5 becomes 0.6, while
    // 0.9 would give 1.08 and is held at 1.0.
    if (isMouseOver)
        background = background.withBrightness (juce::jmin (1.0f, background.getBrightness() * 1.2f));

    g.setColour (background);
    g.fillPath (masterHalfRoundedRectangle (getLocalBounds().toFloat(), 3.0f, false));
    drawIconFontGlyphAtSize (g, (int)masterSettingsGlyph,
                             juce::Rectangle<float> (18.0f, 18.0f).withCentre (getLocalBounds().toFloat().getCentre()),
                             SvColours::exportActionFg);
}

//==============================================================================
AuditionMasterEmptyPad::AuditionMasterEmptyPad()
{
    setName ("AuditionMasterEmptyPad");
}

void AuditionMasterEmptyPad::paint (juce::Graphics& g)
{
    g.setColour (SvColours::exportDragActionBgDisabled);
    // Rounded on the left, as the drag pad is, because both take the same bounds to the left of
    // the settings button.
    g.fillPath (masterHalfRoundedRectangle (getLocalBounds().toFloat(), 3.0f, true));
    g.setColour (SvColours::exportDragActionFgDisabled);
    g.setFont (juce::Font (15.0f));
    g.drawText ("Select a file", getLocalBounds().reduced (10), juce::Justification::centred, true);
}

//==============================================================================
AuditionMasterPurchaseInProgress::AuditionMasterPurchaseInProgress()
{
    setName ("AuditionMasterPurchaseInProgress");
}

AuditionMasterPurchaseInProgress::~AuditionMasterPurchaseInProgress()
{
    stopTimer();
}

// Advances the spinner by 0.05 radians and keeps the angle at or below zero by taking off a full
// turn once it passes it: -0.02 goes to 0.03 and then to about -6.25, which points the same way.
// The angle therefore stays small however long a purchase lasts.
float AuditionMasterPurchaseInProgress::nextAngle (float current)
{
    auto next = current + 0.05f;

    if (next > 0.0f)
        next -= juce::MathConstants<float>::twoPi;

    return next;
}

void AuditionMasterPurchaseInProgress::visibilityChanged()
{
    // The spinner turns only while it can be seen.
    if (isVisible())
        startTimer (41);
    else
        stopTimer();
}

void AuditionMasterPurchaseInProgress::timerCallback()
{
    angle = nextAngle (angle);
    repaint();
}

void AuditionMasterPurchaseInProgress::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::exportActionPurchaseProcessingBg);

    // The square leaves 12 pixels above and below: a height of 60 gives a side of 36. The limit at
    // 0 covers a panel lower than 24 pixels.
    const auto side = (float)juce::jmax (0, getHeight() - 24);
    const juce::Rectangle<float> square (12.0f, 12.0f, side, side);

    // The radius is half the side less 1, so below this size there would be no circle left to
    // draw.
    if (side > 2.0f)
    {
        juce::Path arc;
        // The arc covers three quarters of a circle and is turned as a whole by the angle. Taking
        // 1 off the radius leaves room for half of the 2 pixel stroke, so the line stays inside
        // the square.
        arc.addCentredArc (square.getCentreX(), square.getCentreY(), side / 2.0f - 1.0f, side / 2.0f - 1.0f, angle,
                           0.0f, juce::MathConstants<float>::pi * 1.5f, true);
        g.setColour (SvColours::exportActionPurchaseProcessingSpinner);
        g.strokePath (arc, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour (SvColours::exportActionPurchaseProcessingText);
    g.setFont (juce::Font (15.0f));
    const auto textX = (int)square.getRight() + 6;
    g.drawText ("Purchasing", juce::Rectangle<int> (textX, 0, juce::jmax (0, getWidth() - textX), getHeight()),
                juce::Justification::centred, true);
}

//==============================================================================
AuditionMasterDragPad::AuditionMasterDragPad (AuditionMasterActions& owner, AuditionExportActions& actionsToUse)
    : AuditionDragOutPad (actionsToUse), actions (actionsToUse)
{
    juce::ignoreUnused (owner);
    setName ("AuditionMasterDragPad");
}

AuditionMasterDragPad::~AuditionMasterDragPad()
{
    stopTimer (repaintTimer);
    stopTimer (copiedTimer);
}

void AuditionMasterDragPad::setCaption (const juce::String& text)
{
    caption = text;
    repaint();
}

void AuditionMasterDragPad::setHovered (bool shouldBeHovered)
{
    hovered = shouldBeHovered;
    repaint();
}

void AuditionMasterDragPad::mouseEnter (const juce::MouseEvent&)
{
    setHovered (true);
}

void AuditionMasterDragPad::mouseExit (const juce::MouseEvent&)
{
    setHovered (false);
}

// Starts polling the drag-out state. From here repaintTick() redraws the pad on each tick, which
// moves the progress bar and changes the faces, until the drag-out has settled. Pressing again
// while it runs just restarts the interval.
void AuditionMasterDragPad::dragOutPressed()
{
    startTimer (repaintTimer, repaintIntervalMs);
}

void AuditionMasterDragPad::repaintTick()
{
    // repaint() only marks the pad for drawing later, so a copied face switched on further down is
    // already part of that paint.
    repaint();
    auto& state = getDragOutState();
    const auto s = state.getState();

    // Both tests are needed: a state of failed or finished ends the polling only once no phase is
    // under way, or the pad could stay on its DOWNLOADING or PROCESSING face with nothing left to
    // redraw it.
    if ((s == AuditionDragOutState::failed || s == AuditionDragOutState::finished) &&
        state.getPhase() == AuditionDragOutState::noPhase)
    {
        stopTimer (repaintTimer);

        // A drag to another program also ends as finished, so the copied face depends on the
        // clipboard flag as well. It lasts for copiedFaceMs, and its own timer takes it down
        // again.
        if (s == AuditionDragOutState::finished && state.wasCopiedToClipboard())
        {
            copiedFace = true;
            startTimer (copiedTimer, copiedFaceMs);
        }
    }
}

void AuditionMasterDragPad::timerCallback (int timerId)
{
    if (timerId == repaintTimer)
    {
        repaintTick();
    }
    else if (timerId == copiedTimer)
    {
        // JUCE timers repeat until they are stopped, so this one is stopped at its first call to
        // act as a single delay.
        stopTimer (copiedTimer);
        copiedFace = false;
        repaint();
    }
}

// Picks one of three faces, in order of priority: progress while the drag-out waits for downloads
// or processing, then the hover face, then the resting face with the export mode as its caption.
// Progress comes first so that it stays in view with the mouse over the pad.
void AuditionMasterDragPad::paint (juce::Graphics& g)
{
    const auto width = getWidth(), height = getHeight();
    const auto shape = masterHalfRoundedRectangle (getLocalBounds().toFloat(), 3.0f, true);
    const auto phase = getDragOutState().getPhase();

    if (phase == AuditionDragOutState::waitingForDownloads || phase == AuditionDragOutState::waitingForProcessing)
    {
        const auto fg = SvColours::exportActionDragOutPadDownloadingFg;
        g.setColour (SvColours::exportActionDragOutPadDownloadingBg);
        g.fillPath (shape);

        const juce::Rectangle<float> bar (10.0f, (float)(height - 27), (float)juce::jmax (0, width - 20), 14.0f);
        g.setColour (fg.withMultipliedAlpha (0.25f));
        g.fillRect (bar);

        const bool downloading = phase == AuditionDragOutState::waitingForDownloads;
        // Downloading fills the bar by the engine's progress: at a width of 220 the bar is 200
        // wide, and a progress of 0.25 fills 50 of it. Processing has no such figure here and
        // shows the whole bar filled.
        const auto filled = downloading ? bar.withWidth (bar.getWidth() * (float)actions.getDownloadProgress().progress) : bar;
        g.setColour (fg.withMultipliedAlpha (0.5f));
        g.fillRect (filled);

        g.setColour (fg);
        g.setFont (juce::Font (18.0f));
        g.drawText (downloading ? "DOWNLOADING" : "PROCESSING",
                    juce::Rectangle<int> (10, 10, juce::jmax (0, width - 20), juce::jmax (0, height - 37)),
                    juce::Justification::centredLeft, true);
        return;
    }

    if (hovered)
    {
        g.setColour (SvColours::exportDragActionBgHover);
        g.fillPath (shape);
        g.setColour (SvColours::exportDragActionFgHover);
        g.setFont (juce::Font (15.0f));

        // The copied face is part of the hover face, so it disappears when the mouse leaves and is
        // back if the mouse returns before the timer ends.
        if (copiedFace)
        {
            g.drawFittedText ("Copied to\nClipboard",
                              juce::Rectangle<int> (21, 10, juce::jmax (0, width - 31), juce::jmax (0, height - 20)),
                              juce::Justification::centredLeft, 2);
            const juce::Rectangle<float> circle ((float)(width - 50), (float)height / 2.0f - 13.0f, 26.0f, 26.0f);
            g.setColour (SvColours::exportDragActionCopiedIconBg);
            g.fillEllipse (circle);
            drawIconFontGlyphAtSize (g, masterTickIconId, circle.reduced (8.5f), SvColours::exportDragActionCopiedIconFg);
        }
        else
        {
            g.drawFittedText ("Drag to export\nClick to copy to clipboard", getLocalBounds(), juce::Justification::centred, 2);
        }

        return;
    }

    g.setColour (juce::Colour (0xff363636));
    g.fillPath (shape);

    const auto textWidth = juce::jmax (0, width - 40);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (17.0f));
    g.drawText ("Export", juce::Rectangle<int> (20, 0, textWidth, height / 2).withTrimmedTop (4),
                juce::Justification::bottomLeft, true);
    g.setColour (juce::Colour (0xff9b9b9b));
    g.setFont (juce::Font (13.0f));
    g.drawText (caption, juce::Rectangle<int> (20, height / 2, textWidth, height / 2).withTrimmedBottom (4),
                juce::Justification::topLeft, true);
}

//==============================================================================
/** The export to location of one settings window, over the panel, its engine and session. */
class AuditionMasterActions::LocationHost : public ExportToLocation::Host
{
public:
    LocationHost (AuditionMasterActions& ownerToUse, AuditionExportSettingsWindow& windowToUse)
        : owner (ownerToUse), window (windowToUse)
    {
    }

    void setWindowVisible (bool visible) override { window.setVisible (visible); }
    void setStage (int stage) override { window.setStage (stage); }
    void updateLayout() override { window.updateLayout(); }
    // Turns the window's close button into a cancel button and makes sure it can be seen. The text
    // is set only when it differs, so repeated calls leave the button alone.
    void showCancelButton() override
    {
        auto& close = window.getCloseButton();

        if (close.getButtonText() != "CANCEL")
            close.setButtonText ("CANCEL");

        close.setVisible (true);
    }
    void returnToIdle() override { window.returnToIdle(); }
    void finish() override { window.finish(); }

    ExportRequest getExportRequest() override { return engine().getExportRequest(); }
    int getNumItemsToPurchase() override { return engine().getNumItemsToPurchase(); }
    juce::Array<int> getPackOnlyTrackIndices() override { return engine().getPackOnlyTrackIndices(); }
    bool hasExportableItem() override { return owner.actionManager.hasExportableItem(); }
    bool arePurchasesRunning() override
    {
        // One item being purchased is enough, whichever track uses it; the current item has no
        // special part in this.
        for (const auto& status : engine().getItemStatuses())
            if (status.state == ItemActionManager::purchasing)
                return true;

        return false;
    }
    int getNumItemsToDownload() override { return engine().getNumItemsToDownload(); }
    bool areDownloadsRunning() override { return engine().areDownloadsRunning(); }
    void downloadUsedItems() override { engine().downloadUsedItems(); }
    int checkReady (const ExportRequest& request) override { return engine().checkReady (request); }
    bool purchaseForExport() override { return engine().purchaseForExport(); }
    bool isBuyDialogOpen() override { return owner.buyDialog != nullptr; }
    void openBuyDialog() override { owner.openBuyDialog(); }
    bool hasCurrentTrackItem() override { return engine().getCurrentItemActionManager() != nullptr; }
    int getCurrentItemState() override { return engine().getCurrentItemState(); }
    void purchaseCurrentItem() override { engine().purchaseCurrentItem(); }
    void downloadCurrentItem() override { engine().downloadCurrentItem(); }
    bool isCurrentTrackLoading() override
    {
        auto* track = owner.editor.getCurrentTrack();
        return track != nullptr && track->isLoadingAudio();
    }
    juce::String getSessionName() override { return owner.actionManager.getSession().getExportBaseName(); }
    // Removes a short alphanumeric ending: "kick.wav" gives "kick". In "Loop v1.extended" the part
    // after the dot has 8 characters, more than the 4 allowed, so the name is kept whole, as is a
    // name that ends in a dot.
    juce::String getCurrentItemName() override
    {
        // Library names carry the file's extension; the proposal adds its own suffix.
        auto* manager = engine().getCurrentItemActionManager();

        if (manager == nullptr)
            return {};

        const auto name = manager->getItemReference().name;
        const auto extension = name.fromLastOccurrenceOf (".", false, false);
        const bool hasExtension = name.containsChar ('.') && extension.isNotEmpty() && extension.length() <= 4 &&
                                  extension.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
        return hasExtension ? name.upToLastOccurrenceOf (".", false, false) : name;
    }
    juce::String getCurrentItemFileExtension() override
    {
        auto* manager = engine().getCurrentItemActionManager();
        const auto path = manager != nullptr ? manager->getFile() : juce::String();
        // Taken from the item's file and not from its name; the result includes the dot, as in
        // ".wav", and is empty while there is no item or no file path.
        return path.isNotEmpty() ? juce::File (path).getFileExtension() : juce::String();
    }
    juce::File getDefaultExportFolder() override { return EditorSessionActionManager::getDefaultExportLocation(); }
    juce::String getLastDirectedFolder() override { return owner.options.getLastDirectedFolder(); }
    void setLastDirectedFolder (const juce::String& folder) override { owner.options.setLastDirectedFolder (folder); }
    // Passes on only the files that exist on disk after the export. If three are reported and one
    // was not written, the result has two, and it is empty when none was.
    juce::Array<juce::File> exportFiles (const ExportRequest& request) override
    {
        juce::Array<juce::File> written;

        for (const auto& file : owner.actionManager.exportFileToLocation (request))
            if (file.existsAsFile())
                written.add (file);

        return written;
    }
    juce::String copyToClipboard (const juce::Array<juce::File>& files) override
    {
        juce::StringArray paths;

        for (const auto& file : files)
            paths.add (file.getFullPathName());

        // The engine's copy function may be unset, and calling an empty std::function would throw;
        // the caller then gets the text "no clipboard" in place of the function's answer.
        return engine().copyToClipboard ? engine().copyToClipboard (paths) : juce::String ("no clipboard");
    }
    void chooseFile (const juce::String& title, const juce::File& initial, const juce::String& filter,
                     std::function<void (const juce::File&)> done) override
    {
        // A dialog supplied by the panel's owner takes the place of the system's file chooser and
        // receives the same arguments, including the callback.
        if (owner.saveDialog != nullptr)
        {
            owner.saveDialog (title, initial, filter, std::move (done));
            return;
        }

        // Kept as a member because launchAsync() returns at once and the chooser has to live until
        // the user has answered. A cancelled dialog still calls done, with an empty juce::File.
        chooser = std::make_unique<juce::FileChooser> (title, initial, filter);
        chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                                  juce::FileBrowserComponent::warnAboutOverwriting,
                              [done = std::move (done)] (const juce::FileChooser& fc) { done (fc.getResult()); });
    }
    void log (const LogEvent& event) override { event.post(); }
    void notifyCannotExport (const juce::String& text) override
    {
        // The notice is dropped when there is no SvNotify instance.
        if (auto* notify = SvNotify::getInstance())
            notify->notify (0, 0, "Cannot Export", text, 0);
    }
    void exported (const juce::Array<juce::File>& files) override
    {
        if (owner.onExported != nullptr)
            owner.onExported (files);
    }

private:
    AuditionExportEngine& engine() { return *owner.engine; }

    AuditionMasterActions& owner;
    AuditionExportSettingsWindow& window;
    std::unique_ptr<juce::FileChooser> chooser;
};

namespace
{
/** The settings window's runner: the export to location over its own host. */
class MasterLocationRunner : public AuditionExportSettingsWindow::ExportRunner
{
public:
    explicit MasterLocationRunner (std::unique_ptr<ExportToLocation::Host> hostToOwn)
        : host (std::move (hostToOwn)), runner (*host)
    {
    }

    void start (bool closeWhenDone) override { runner.start (closeWhenDone); }
    void stop() override { runner.stop(); }

    ExportToLocation& get() noexcept { return runner; }

private:
    // Declared before the runner, which holds a reference to it: members are built in this order
    // and destroyed in reverse, so the host exists for the runner's whole life.
    std::unique_ptr<ExportToLocation::Host> host;
    ExportToLocation runner;
};
} // namespace

//==============================================================================
AuditionMasterActions::AuditionMasterActions (AuditionPlayer& playerToUse, const SystemContext& servicesToUse,
                                              SelectionManager& selectionToUse)
    : player (playerToUse), actionManager (*playerToUse.getActionManager()), editor (playerToUse.getLoopEditor()),
      services (servicesToUse), selection (selectionToUse)
{
    setName ("AuditionMasterActions");

    // The engine asks for the current track through this function each time, so it needs no notice
    // when another one is selected. It is built first because the drag pad below takes a reference
    // to it.
    engine = std::make_unique<AuditionExportEngine> (
        actionManager, [this] { return editor.getCurrentTrack(); }, &player.getRenderThread());
    // The engine opens the buy dialog through this callback, which is how a click on BUY, passed
    // on by buyClicked(), can lead to one.
    engine->onOpenBuyDialog = [this] { openBuyDialog(); };
    exportSession = std::make_unique<EditorExportSession> (actionManager, editor);
    dragPad = std::make_unique<AuditionMasterDragPad> (*this, *engine);
    engine->setDragSource (dragPad.get());

    buyButton.onClick = [this] { buyClicked(); };
    buyPackButton.onClick = [this] { buyPackClicked(); };
    settingsButton.onClick = [this] { openExportSettings (true); };

    for (auto* control : std::initializer_list<juce::Component*>{&buyButton, &buyPackButton, &settingsButton,
                                                                  dragPad.get(), &emptyPad, &purchasing})
        addChildComponent (control);

    if (services.messageManager != nullptr)
        exportCommandHandler = std::make_unique<SimpleHandlerNoContent<ExportCommandMessage>> (
            *services.messageManager, [this] { runExportCommand(); });

    actionManager.getSession().addListener (this);
    actionManager.addListener (this);

    if (auto* store = options.getStore())
        store->addListener (this);

    selection.addListener (this);
    // Remembering the starting track and manager keeps the first followCurrentTrack() from
    // reporting a change that did not happen.
    lastCurrentTrack = editor.getCurrentTrack();
    lastCurrentManager = engine->getCurrentItemActionManager();
    updateControls();
}

// Clears the alive flag before anything else, so that a callback set off by closing the windows
// finds the panel gone. The windows go next, while the export session, options and engine they use
// still exist, and then each listener registration is undone.
AuditionMasterActions::~AuditionMasterActions()
{
    *alive = false;
    settingsWindow.reset();
    retiringWindow.reset();
    buyDialog.reset();
    listenToPurchaseManager (nullptr);
    selection.removeListener (this);

    if (auto* store = options.getStore())
        store->removeListener (this);

    actionManager.removeListener (this);
    actionManager.getSession().removeListener (this);
    exportCommandHandler.reset();
    // The engine holds a plain pointer to the drag pad, so it is cleared before the members are
    // destroyed.
    engine->setDragSource (nullptr);
}

//==============================================================================
AuditionMasterActions::Controls AuditionMasterActions::decideControls (int lowestState, int currentState,
                                                                       bool packKnown, bool hasExportableItem)
{
    Controls c;

    // A purchase among the used items outranks the current item's own state: even if the current
    // item is available, just the purchasing face shows until the purchase is over.
    if (lowestState == ItemActionManager::purchasing)
    {
        c.purchasing = true;
        return c;
    }

    switch (currentState)
    {
        case ItemActionManager::needsPurchase: c.buy = true; break;
        case ItemActionManager::packOnly:
            // Until the pack's price is known neither buyPack nor any other control is set, so the
            // panel stays blank while askPackPrice makes updateControls() send for the price.
            c.buyPack = packKnown;
            c.askPackPrice = !packKnown;
            break;
        case ItemActionManager::unknownPackOnly: c.settings = c.emptyPad = true; break;
        case ItemActionManager::purchasing: c.purchasing = true; break;
        case ItemActionManager::needsDownload:
        case ItemActionManager::downloading:
        // An item that still needs its download gets the drag pad too; the pad shows the
        // download's progress once a drag-out waits for it.
        case ItemActionManager::available: c.settings = c.dragPad = true; break;
        default:
            // Covers noItem and the remaining states. Settings stay within reach, and the pad is
            // live only if the session has something to export; otherwise the empty pad asks for a
            // file.
            c.settings = true;
            c.dragPad = hasExportableItem;
            c.emptyPad = !hasExportableItem;
            break;
    }

    return c;
}

// Brings the whole panel in line with the current item. It can be called at any time and repeats
// without harm, apart from sending a new price request while a pack's price is unknown.
void AuditionMasterActions::updateControls()
{
    // Hides every child, so a control added later also needs a line at the end of this method to
    // be seen again. The spinner's timer stops here and restarts if its face is shown once more.
    for (auto* control : getChildren())
        control->setVisible (false);

    auto* manager = engine->getCurrentItemActionManager();
    const auto currentState = manager != nullptr ? manager->getState() : (int)ItemActionManager::noItem;
    const auto item = manager != nullptr ? manager->getItemReference() : CloudItemLite();

    // The panel starts to listen when a pack item first comes up and stays registered afterwards.
    // If the service is missing or of another type the cast gives null, and then no price is
    // requested.
    if (currentState == ItemActionManager::packOnly)
        listenToPurchaseManager (dynamic_cast<PurchaseActionManager*> (services.purchaseActionManager));

    // With pack 17 on the button, an item of product 17 counts as known and one of product 18 does
    // not. A negative product id is never known.
    const auto packKnown = item.productId >= 0 && item.productId == buyPackButton.getPackId();
    const auto controls =
        decideControls (actionManager.lowestUsedState, currentState, packKnown, actionManager.hasExportableItem());

    if (controls.buy)
    {
        buyButton.setItem (item.name, item.points);

        // The flag is set only when the help is really shown. If another help dialog is open, a
        // later update tries again.
        if (!helpShownBuy && !isHelpDialogShowing())
        {
            helpShownBuy = true;
            showHelpDialogBuyingASound (services, *this);
        }
    }

    if (controls.askPackPrice && purchaseManager != nullptr)
    {
        PriceRequest request;
        request.productId = item.productId;
        request.requestId = juce::Uuid();
        // Remembering the id of the latest request lets packPriceReceived() tell its answer from
        // those to earlier requests.
        packPriceRequest = request.requestId;
        purchaseManager->requestPackPrice (request);
    }

    if (controls.dragPad)
    {
        dragPad->setCaption (EditorSessionActionManager::getExportModeName (engine->getExportRequest().mode));

        if (!helpShownPad && !isHelpDialogShowing())
        {
            helpShownPad = true;
            showHelpDialogExportingASound (services, *this);
        }
    }

    buyButton.setVisible (controls.buy);
    buyPackButton.setVisible (controls.buyPack);
    settingsButton.setVisible (controls.settings);
    dragPad->setVisible (controls.dragPad);
    emptyPad.setVisible (controls.emptyPad);
    purchasing.setVisible (controls.purchasing);
}

// Accepts just the successful answer to the latest request, then fills and shows the pack button
// itself. Setting the pack also makes packKnown true at the next updateControls(). A failed answer
// changes nothing, so the button stays hidden until a later update asks again.
void AuditionMasterActions::packPriceReceived (const PriceRequest& request, bool success)
{
    if (packPriceRequest.isNull() || request.requestId != packPriceRequest || !success)
        return;

    buyPackButton.setPack (request.productId, request.price);
    buyPackButton.setBounds (getLocalBounds());
    buyPackButton.setVisible (true);
    // With the id back at null, the same answer arriving twice is ignored.
    packPriceRequest = juce::Uuid::null();
}

// Moves the registration from one manager to another, or ends it when given null. The early return
// matters because updateControls() comes here on each pass for a pack item. The old manager is
// left before the pointer is overwritten, as its address would be lost afterwards.
void AuditionMasterActions::listenToPurchaseManager (PurchaseActionManager* manager)
{
    if (manager == purchaseManager)
        return;

    if (purchaseManager != nullptr)
        purchaseManager->removeListener (this);

    purchaseManager = manager;

    if (purchaseManager != nullptr)
        purchaseManager->addListener (this);
}

void AuditionMasterActions::followCurrentTrack()
{
    auto* track = editor.getCurrentTrack();
    auto* manager = engine->getCurrentItemActionManager();

    // The manager is compared as well as the track, because the same track can come to play
    // another item.
    if (track != lastCurrentTrack || manager != lastCurrentManager)
    {
        lastCurrentTrack = track;
        lastCurrentManager = manager;
        // Drops a price request still under way, so that a late answer for the previous item
        // cannot put its pack button over the new one.
        packPriceRequest = juce::Uuid::null();
        exportSession->currentTrackChanged();
    }

    // Runs even when track and manager are unchanged, since the item's state may have moved on,
    // for example from downloading to available.
    updateControls();
}

void AuditionMasterActions::optionsChanged (const juce::Identifier& key)
{
    // The preferred setting decides the export mode named in the drag pad's caption, which
    // updateControls() writes; other keys do not affect the panel.
    if (key == SettingsKeys::export_preferred_setting)
        updateControls();
}

void AuditionMasterActions::cancelPendingDragOut()
{
    dragPad->getDragOutState().selectionChanged();
}

// Without account information the balance counts as 0, so a pack with a points price above 0 is
// shown in pounds and its click leads to the shop.
int AuditionMasterActions::getPointsBalance() const
{
    return services.accountInformation != nullptr ? services.accountInformation->getPointsBalance() : 0;
}

void AuditionMasterActions::resized()
{
    const auto bounds = getLocalBounds();
    buyButton.setBounds (bounds);
    buyPackButton.setBounds (bounds);
    purchasing.setBounds (bounds);

    // At a width of 200 the settings button covers 165 to 200 and the pad 0 to 164, with a gap of
    // one pixel between them. A panel narrower than 35 pixels gives all its width to the settings
    // button and none to the pad.
    const auto settingsWidth = juce::jmin (bounds.getWidth(), 35);
    settingsButton.setBounds (bounds.withLeft (bounds.getRight() - settingsWidth));
    const auto padBounds = bounds.withWidth (juce::jmax (0, bounds.getWidth() - settingsWidth - 1));
    dragPad->setBounds (padBounds);
    emptyPad.setBounds (padBounds);
}

//==============================================================================
void AuditionMasterActions::buyClicked()
{
    engine->purchaseForExport();
}

void AuditionMasterActions::buyPackClicked()
{
    if (purchaseManager == nullptr)
        return;

    const auto& price = buyPackButton.getPrice();

    // With a balance of 50 and a price of 80 the click goes the way that may open the shop page;
    // with 80 or more the pack is bought with points directly.
    if (getPointsBalance() < price.priceNowForUser)
        purchaseManager->purchasePackOrOpenShopPage (buyPackButton.getPackId(), price);
    else
        purchaseManager->purchasePack (buyPackButton.getPackId(), juce::Uuid(), price);
}

// Builds the window first and its runner second, because the LocationHost keeps a reference to the
// window. The window in turn owns the runner, so the two go together.
std::unique_ptr<AuditionExportSettingsWindow> AuditionMasterActions::makeSettingsWindow (bool show)
{
    auto window = std::make_unique<AuditionExportSettingsWindow> (
        [this, weak = std::weak_ptr<bool> (alive)]
        {
            // The lock fails once the panel is gone, and the flag is false while it is being
            // destroyed; in either case the panel must not be touched.
            if (auto still = weak.lock(); still != nullptr && *still)
                closeSettingsWindow();
        },
        options, *exportSession, this, show);

    window->setExportRunner (
        std::make_unique<MasterLocationRunner> (std::make_unique<LocationHost> (*this, *window)));
    return window;
}

void AuditionMasterActions::closeSettingsWindow()
{
    // Called from inside the window (its button or its runner's timer): the window and its
    // runner go once that call has returned.
    if (settingsWindow == nullptr)
        return;

    // Hidden at once, so the user sees it close although its destruction waits for the message
    // loop. settingsWindow is null from the next line on, so a new window can be opened in the
    // meantime.
    settingsWindow->setVisible (false);
    retiringWindow = std::move (settingsWindow);
    juce::MessageManager::callAsync (
        [this, weak = std::weak_ptr<bool> (alive)]
        {
            if (auto still = weak.lock(); still != nullptr && *still)
                retiringWindow.reset();
        });
}

// Works as a toggle: without a window it opens one, a minimised window is brought back, and one
// that is showing is closed, which also ends an export running in it.
void AuditionMasterActions::openExportSettings (bool show)
{
    if (settingsWindow != nullptr)
    {
        auto* peer = settingsWindow->getPeer();

        if (peer != nullptr && peer->isMinimised())
        {
            peer->setMinimised (false);
            settingsWindow->setAlwaysOnTop (true);
        }
        else
        {
            settingsWindow.reset();
        }

        return;
    }

    settingsWindow = makeSettingsWindow (show);
}

void AuditionMasterActions::openBuyDialog()
{
    // The old dialog is destroyed before the new one is built; the assignment alone would have
    // both exist for a moment.
    buyDialog.reset();
    buyDialog = std::make_unique<AuditionActionWindowBuy> (
        options, *exportSession,
        [this, weak = std::weak_ptr<bool> (alive)] (bool)
        {
            if (auto still = weak.lock(); still != nullptr && *still)
                buyDialog.reset();
        },
        this, engine->getBuyDialogNote());

    buyDialog->onCancel = [this, weak = std::weak_ptr<bool> (alive)]
    {
        // A cancelled dialog matters only to a settings window that is open, whose export may be
        // waiting for the purchase. Without one there is nobody to tell.
        if (auto still = weak.lock(); still == nullptr || !*still || settingsWindow == nullptr)
            return;

        if (auto* runner = dynamic_cast<MasterLocationRunner*> (settingsWindow->getExportRunner()))
            runner->get().buyDialogCancelled();
    };
}

void AuditionMasterActions::runExportCommand()
{
    // The command needs the drag pad's face: while the item has to be bought, a purchase runs or
    // there is nothing to export, it does nothing.
    if (!dragPad->isVisible())
        return;

    // A window that is open already (perhaps mid-export) is closed: the command runs in a fresh
    // one, which closes itself when the export is done.
    settingsWindow.reset();
    settingsWindow = makeSettingsWindow (false);

    if (auto* runner = settingsWindow->getExportRunner())
        runner->start (true);
}
