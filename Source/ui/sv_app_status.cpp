/*
 * Turns texts, progress figures and error reports into a laid-out strip at the bottom of a window.
 * A text setter stores its strings under the entry's lock, queues a show if needed and triggers an
 * async update, which leads to refresh() on the message thread. resized() stacks the bars and
 * computes contentArea; refresh() divides that area among widgets, spinner and entries and records
 * the placed entries, from which paint() draws the separators. Errors take another path:
 * reportError() posts on the bus, the error indicator's handler stores the report, and a timer
 * hides the indicator again.
 */
#include "sv_app_status.h"

#include "sv_colour_scheme.h"
#include "sv_spinner.h"

#include <foundation/sv_notify.h>

#include <algorithm>
#include <cmath>

namespace
{
int getTextWidth (const juce::Font& font, const juce::String& text)
{
    // Rounded up, so that a text measuring 41.2 pixels gets 42 and its last glyph is not cut.
    return (int)std::ceil (font.getStringWidthFloat (text));
}

juce::Font getPlainFont (int height)
{
    return juce::Font ((float)height);
}
} // namespace

//==============================================================================
AppStatusBarComponent::AppStatusBarComponent (SvAppStatus& ownerToUse) : owner (ownerToUse)
{
    // This runs a refresh() at once. The component is still hidden, so the refresh skips it and
    // makes no virtual call on a half-built object.
    owner.addStatusComponent (this);
    setOpaque (true);
}

AppStatusBarComponent::~AppStatusBarComponent()
{
    // JUCE asserts when an AsyncUpdater is destroyed with an update pending.
    cancelPendingUpdate();
}

void AppStatusBarComponent::setText (const juce::String& newText)
{
    bool changed = false;

    {
        const juce::ScopedLock sl (lock);

        // The same text still counts as a change while a progress figure shows, because the figure
        // has to go.
        if (newText != text || progressText.isNotEmpty())
        {
            text = newText;
            progressText.clear();
            changed = true;

            if (!isVisible())
                queueShow();
        }
    }

    // Triggered after the lock is released. Several changes made before the message thread gets to
    // run end in a single relayout.
    if (changed)
        triggerAsyncUpdate();
}

void AppStatusBarComponent::setTextAndProgress (const juce::String& newText, double fraction)
{
    {
        const juce::ScopedLock sl (lock);
        text = newText;
        // One decimal is kept even for whole numbers, so 0.5 reads "50.0%".
        progressText = juce::String (fraction * 100.0, 1) + "%";

        if (!isVisible())
            queueShow();
    }

    triggerAsyncUpdate();
}

void AppStatusBarComponent::hide()
{
    queueHide();
}

juce::String AppStatusBarComponent::getText() const
{
    const juce::ScopedLock sl (lock);
    return text;
}

juce::String AppStatusBarComponent::getProgressText() const
{
    const juce::ScopedLock sl (lock);
    return progressText;
}

void AppStatusBarComponent::queueShow()
{
    callQueue.callOnMessageThread (
        [this]
        {
            wantVisible = true;

            // Checked again here, since several texts set in quick succession may each have queued
            // a show before the first one ran.
            if (!isVisible())
            {
                setVisible (true);
                owner.refresh();
            }
        });
}

void AppStatusBarComponent::queueHide()
{
    callQueue.callOnMessageThread (
        [this]
        {
            if (!isVisible())
                return;

            // The flag carries the result out of the locked block, so the relayout below runs
            // without holding up threads that set texts. Clearing the figure also keeps an old
            // percentage from showing up with the next plain text.
            bool droppedProgress = false;

            {
                const juce::ScopedLock sl (lock);
                droppedProgress = progressText.isNotEmpty();
                progressText.clear();
            }

            wantVisible = false;
            setVisible (false);
            owner.refresh();

            if (droppedProgress)
                triggerAsyncUpdate();
        });
}

bool AppStatusBarComponent::isBusy() const
{
    const juce::ScopedLock sl (lock);
    return isVisible() && progressText.isNotEmpty();
}

juce::Rectangle<int> AppStatusBarComponent::getTextArea (int rowHeight) const
{
    // In a 16 pixel high component with rowHeight 16 this gives y = 1 and height 14, one pixel
    // free above and below.
    return {0, (getHeight() - rowHeight + 2) / 2, getWidth(), rowHeight - 2};
}

int AppStatusBarComponent::getPreferredWidth (int rowHeight) const
{
    // paint() uses the same height, rowHeight - 2, so the measured width matches the drawn text.
    // Texts of 60 and 30 pixels give 60 + 30 + 4 = 94.
    const auto font = getPlainFont (rowHeight - 2);
    const juce::ScopedLock sl (lock);

    auto width = getTextWidth (font, text);

    if (progressText.isNotEmpty())
        width += getTextWidth (font, progressText) + 4;

    return width;
}

void AppStatusBarComponent::paint (juce::Graphics& g)
{
    // The component is declared opaque, so it must cover all its pixels itself.
    g.fillAll (SvColours::statusBarBg);

    // Held while drawing, because another thread may replace the strings at any moment.
    const juce::ScopedLock sl (lock);
    const auto area = getTextArea (getHeight());

    g.setFont (getPlainFont (area.getHeight()));
    g.setColour (SvColours::statusBarText.withAlpha (getAlpha()));
    g.drawText (text, area, juce::Justification::centredLeft, true);
    g.setColour (SvColours::statusBarAccent.withAlpha (getAlpha()));
    g.drawText (progressText, area, juce::Justification::centredRight, true);
}

void AppStatusBarComponent::handleAsyncUpdate()
{
    // A new text may need another width, which also moves the entries to its right.
    owner.refresh();
    repaint();
}

//==============================================================================
SvAppStatus::Spinner::Spinner()
{
    setOpaque (true);
}

SvAppStatus::Spinner::~Spinner()
{
    stopTimer();
}

void SvAppStatus::Spinner::timerCallback()
{
    // The remainder keeps the angle below 2 pi: after 31 steps it is 6.2, and the next step gives
    // 6.4 - 6.283, about 0.117. A full turn takes about 6.3 seconds.
    angle = std::fmod (angle + 0.2f, juce::MathConstants<float>::twoPi);
    repaint();
}

void SvAppStatus::Spinner::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::statusBarBg);
    drawSpinner (g, getLocalBounds().toFloat(), angle, SvColours::statusBarAccent);
}

void SvAppStatus::Spinner::visibilityChanged()
{
    // JUCE calls this only when the visibility really changes, so the setVisible() in each
    // refresh() does not restart a running timer.
    if (isVisible())
        startTimer (200);
    else
        stopTimer();
}

//==============================================================================
SvAppStatus::ErrorStatusComponent::ErrorStatusComponent (SvAppStatus& ownerToUse,
                                                         SimpleMessageManager& busToUse)
    : AppStatusBarComponent (ownerToUse), bus (busToUse),
      reportHandler (bus, [this] (const std::pair<juce::String, juce::String>& report)
                     { addReport (report.first, report.second); })
{
}

SvAppStatus::ErrorStatusComponent::~ErrorStatusComponent()
{
    stopTimer();
}

void SvAppStatus::ErrorStatusComponent::addReport (const juce::String& newTitle,
                                                   const juce::String& newDetails)
{
    // Only the latest title is kept, while the details pile up, so a click can list reports whose
    // titles are no longer shown.
    title = newTitle;
    details.add (newDetails);

    // Drops the oldest entries: the 21st report removes index 0 and leaves 20.
    if (details.size() > maxDetails)
        details.removeRange (0, details.size() - maxDetails);

    // Starting a running timer begins its interval anew: a second report after 15 seconds keeps
    // the indicator up until second 35.
    startTimer (showTimeMs);

    if (!isVisible())
        queueShow();

    // A new title may need another width, and the visible text changes in any case.
    triggerAsyncUpdate();
}

void SvAppStatus::ErrorStatusComponent::timerCallback()
{
    // A juce::Timer repeats until stopped. The details stay stored, so a later report is listed
    // together with the earlier ones.
    stopTimer();
    hide();
}

bool SvAppStatus::ErrorStatusComponent::isBusy() const
{
    return false;
}

int SvAppStatus::ErrorStatusComponent::getPreferredWidth (int rowHeight) const
{
    // The title is drawn centred, so the extra 10 pixels leave about 5 on each side.
    return getTextWidth (getPlainFont (rowHeight - 2), title) + 10;
}

void SvAppStatus::ErrorStatusComponent::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::statusBarBg);
    g.setFont (getPlainFont (getHeight() - 2));
    g.setColour (juce::Colours::orange.withAlpha (isMouseOver (true) ? 0.9f : 1.0f));
    g.drawText (title, getLocalBounds(), juce::Justification::centred, false);
}

void SvAppStatus::ErrorStatusComponent::showDetails()
{
    // The callback holds its own copy of this string. The clipboard therefore gets exactly what
    // was shown, even if more reports arrive while the question is open.
    const auto joined = details.joinIntoString ("\n");

    SvNotify::getInstance()->askWithButtons (
        0, "Error information", joined, "Copy to clipboard", "Cancel", {}, 500,
        [joined] (SvNotify::ButtonResult result)
        {
            if (result == SvNotify::firstButton)
                juce::SystemClipboard::copyTextToClipboard (joined);
        },
        0);
}

void SvAppStatus::ErrorStatusComponent::mouseUp (const juce::MouseEvent&)
{
    showDetails();
}

void SvAppStatus::ErrorStatusComponent::mouseEnter (const juce::MouseEvent&)
{
    // paint() picks the title's opacity from the mouse position, so entering and leaving must each
    // cause a repaint.
    repaint();
}

void SvAppStatus::ErrorStatusComponent::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

//==============================================================================
SvAppStatus::SvAppStatus (SimpleMessageManager& busToUse)
    : bus (busToUse),
      errorMessageHandler (bus, [this] (const juce::String& message) { reportError ("error", message); })
{
    setComponentID ("status_bar");
    setOpaque (true);
    setPaintingIsUnclipped (true);

    // The spinner must exist before the error indicator: the indicator's constructor lists itself
    // here, which calls refresh(), and that dereferences the spinner.
    spinner = std::make_unique<Spinner>();
    addChildComponent (*spinner);

    errorStatus = std::make_unique<ErrorStatusComponent> (*this, bus);
}

SvAppStatus::~SvAppStatus()
{
    // The children go on living (or die after this object's own state): none may call back.
    for (auto* widget : widgets)
        widget->removeComponentListener (this);

    // This list includes the error indicator, a member that is destroyed only after this body has
    // run.
    for (auto* component : statusComponents)
        component->removeComponentListener (this);

    for (auto& record : bars)
        record.bar->removeComponentListener (this);

    widgets.clear();
    statusComponents.clear();
    placedComponents.clear();
    bars.clear();
}

//==============================================================================
void SvAppStatus::addStatusComponent (AppStatusBarComponent* component)
{
    if (component == nullptr)
        return;

    component->addComponentListener (this); // JUCE keeps a listener only once

    if (std::find (statusComponents.begin(), statusComponents.end(), component) == statusComponents.end())
        statusComponents.push_back (component);

    addChildComponent (component);
    refresh();
}

void SvAppStatus::moveStatusComponentToFront (AppStatusBarComponent* component)
{
    const auto found = std::find (statusComponents.begin(), statusComponents.end(), component);

    if (found == statusComponents.end())
        return;

    // Only the found entry jumps ahead and the others keep their order: with C found, A B C D
    // becomes C A B D.
    std::rotate (statusComponents.begin(), found, found + 1);
    refresh();
}

void SvAppStatus::addWidget (juce::Button* widget)
{
    if (widget == nullptr)
        return;

    if (std::find (widgets.begin(), widgets.end(), widget) == widgets.end())
        widgets.push_back (widget);

    // The widget keeps the width it has, as refresh() sets only its position and height. A later
    // change of width reaches componentMovedOrResized() and lays the strip out again.
    addAndMakeVisible (widget);
    widget->addComponentListener (this);
    refresh();
    resized();
}

void SvAppStatus::addBar (juce::Component* bar)
{
    if (bar == nullptr)
        return;

    const auto listed = std::any_of (bars.begin(), bars.end(), [bar] (const Bar& b) { return b.bar == bar; });

    if (listed)
        return;

    // The recorded height is what getPreferredHeight() adds and resized() hands out, whatever
    // height the panel had before.
    bars.push_back ({100, bar});
    bar->addComponentListener (this);
    bar->setBounds (bar->getX(), bar->getY(), bar->getWidth(), 100);
    addChildComponent (bar);

    if (auto* parent = getParentComponent())
        parent->resized();
}

int SvAppStatus::removeBar (juce::Component* bar)
{
    const auto before = bars.size();
    bars.erase (std::remove_if (bars.begin(), bars.end(), [bar] (const Bar& b) { return b.bar == bar; }),
                bars.end());
    // At most 1, since addBar() refuses duplicates; 0 for a panel that is not listed.
    return (int)(before - bars.size());
}

int SvAppStatus::getPreferredHeight() const
{
    // The status row takes 24 of these pixels. With one visible bar the result is 125, and
    // resized() then has 101 pixels of room for the bar's 100.
    auto height = 25;

    for (const auto& record : bars)
        if (record.bar->isVisible())
            height += record.height;

    return height;
}

std::unique_ptr<SvStatusReporter::Item> SvAppStatus::createItem()
{
    // Construction changes the component tree. The caller owns the result while the strip keeps a
    // plain pointer, which componentBeingDeleted() removes when the item is deleted.
    JUCE_ASSERT_MESSAGE_THREAD
    return std::make_unique<AppStatusBarComponent> (*this);
}

void SvAppStatus::reportError (const juce::String& title, const juce::String& details)
{
    if (workingOffline && title == "Login failure")
        return;

    bus.post<ErrorReportMessage> (std::make_pair (title, details));
}

//==============================================================================
void SvAppStatus::refresh()
{
    // The setBounds() and setSize() calls below notify componentMovedOrResized() synchronously;
    // without this flag each would start another refresh(). The old value returns on exit, so a
    // nested call leaves the outer one guarded.
    const juce::ScopedValueSetter<bool> refreshing (inRefresh, true);

    // x and w describe the span still free. Widgets take from its right end, the spinner and
    // entries from its left, and each step is limited so that w never drops below 0.
    auto x = contentArea.getX();
    const auto y = contentArea.getY();
    auto w = contentArea.getWidth();
    const auto h = contentArea.getHeight();

    for (auto* widget : widgets)
    {
        if (!widget->isVisible())
            continue;

        const auto cw = widget->getWidth();

        if (cw > w)
            continue; // left where it is: a squeezed button would be unreadable

        // With x = 6 and w = 284, a 60 pixel button goes to 230 and w becomes 215; a 40 pixel one
        // then goes to 181 and ends at 221, 9 pixels before the first.
        widget->setBounds (x + w - cw, y, cw, h);
        w -= cw;
        w -= juce::jmin (9, w);
    }

    placedComponents.clear();
    bool spinnerWanted = false;

    for (auto* component : statusComponents)
    {
        if (!component->isVisible())
            continue;

        // The wanted width is parked in the component itself; the last loop reads it back once it
        // is known whether the spinner takes room.
        component->setSize (component->getPreferredWidth (h), h);
        placedComponents.emplace_back (component);
        spinnerWanted = spinnerWanted || component->isBusy();
    }

    spinner->setVisible (spinnerWanted);

    if (spinnerWanted)
    {
        // Square when there is room: with h = 16 the entries start 19 pixels further right. With
        // only 10 pixels left, s is 10, the gap is 0 and nothing remains.
        const auto s = juce::jmin (w, h);
        spinner->setBounds (x, y, s, h);
        const auto step = s + juce::jmin (3, w - s);
        x += step;
        w -= step;
    }

    for (auto& placed : placedComponents)
    {
        // Unlike a widget, an entry that does not fit is narrowed, down to 0. With w = 50 and a
        // wanted width of 45, the gap shrinks to 5 and the next entry gets width 0.
        const auto cw = juce::jmin (placed->getWidth(), w);
        placed->setBounds (x, y, cw, h);
        const auto step = cw + juce::jmin (9, w - cw);
        x += step;
        w -= step;
    }

    repaint();
}

void SvAppStatus::paint (juce::Graphics& g)
{
    // Painting is unclipped, so the context may reach over the whole parent: only the strip's
    // own area is filled, or the strip would hide the browser above it.
    g.setColour (SvColours::statusBarBg);
    g.fillRect (getLocalBounds());
    g.setColour (SvColours::statusBarLine);

    // Written as i + 1 < size() because size() - 1 would wrap around for an empty list. The last
    // entry gets no separator.
    for (size_t i = 0; i + 1 < placedComponents.size(); ++i)
    {
        auto* component = placedComponents[i].getComponent();

        // The line sits in the middle of the 9 pixel gap left by refresh(): 4 pixels, the line, 4
        // pixels.
        if (component != nullptr && component->isVisible())
            g.fillRect (component->getRight() + 4, (getHeight() - 8) / 2, 1, 8);
    }
}

void SvAppStatus::resized()
{
    const auto height = getHeight(), width = getWidth();

    // Without a height there is nothing to divide, and contentArea keeps its former value.
    if (height == 0)
        return;

    const auto rowHeight = juce::jmin (height, 24);
    const auto barRoom = height - rowHeight;
    auto barTop = 0;

    for (const auto& record : bars)
    {
        if (!record.bar->isVisible())
            continue;

        // When the parent grants less than the preferred height, the later bars lose first: a
        // height of 174 leaves 150, so two bars get 100 and 50.
        const auto barHeight = juce::jmin (record.height, barRoom - barTop);
        record.bar->setBounds (0, barTop, width, barHeight);
        barTop += barHeight;
    }

    // JUCE's trimming keeps sizes at 0 or more; a row under 16 pixels gives a negative margin,
    // which widens the area instead.
    const auto margin = (rowHeight - 16) / 2;
    // A strip of 300 by 25 pixels gives x = 6, y = 5, width 284 and height 16.
    contentArea = getLocalBounds()
                      .removeFromBottom (rowHeight)
                      .withTrimmedLeft (6)
                      .withTrimmedRight (10)
                      .withTrimmedTop (margin)
                      .withTrimmedBottom (margin);

    // Must come after contentArea is set. Resizing a bar above may already have caused a refresh
    // with the old area, which this one replaces.
    refresh();
}

//==============================================================================
void SvAppStatus::componentMovedOrResized (juce::Component&, bool, bool)
{
    if (!inRefresh)
        refresh();
}

void SvAppStatus::componentVisibilityChanged (juce::Component&)
{
    // The parent goes first, since a bar that appears or goes changes the preferred height. The
    // refresh() below is still needed: without a parent, or with the strip's size unchanged,
    // resized() may not run.
    if (auto* parent = getParentComponent())
        parent->resized();

    refresh();
}

void SvAppStatus::componentBeingDeleted (juce::Component& component)
{
    // The component is already in its destructor, so its address is only compared. It must leave
    // all four lists before the refresh() at the end, which would otherwise call into it.
    bars.erase (std::remove_if (bars.begin(), bars.end(),
                                [&component] (const Bar& b) { return b.bar == &component; }),
                bars.end());

    statusComponents.erase (std::remove (statusComponents.begin(), statusComponents.end(), &component),
                            statusComponents.end());

    placedComponents.erase (
        std::remove_if (placedComponents.begin(), placedComponents.end(),
                        [&component] (const juce::Component::SafePointer<AppStatusBarComponent>& p)
                        { return p.getComponent() == nullptr || p.getComponent() == &component; }),
        placedComponents.end());

    widgets.erase (std::remove (widgets.begin(), widgets.end(), &component), widgets.end());

    refresh();
}
