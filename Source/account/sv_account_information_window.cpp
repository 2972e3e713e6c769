#include "sv_account_information_window.h"

#include <ui/sv_alert_window.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>
#include <ui/sv_layout_holder.h>

#include <api/generic_api.h>
#include <api/sv_size_formatting.h>
#include <foundation/sv_log_event.h>
#include <sync/sv_account_information.h>
#include <sync/sv_sync_ids.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <cmath>

namespace
{
constexpr float accountRowFontHeight = 16.0f;

/** The rows' value face, "Montserrat" Semibold, resolved here so that the rows draw with it
    whichever look and feel is installed.
*/
juce::Font accountRowFont()
{
    if (auto face = findEmbeddedTypeface (juce::Font ("Montserrat", "Semibold", accountRowFontHeight)))
        return juce::Font (face).withHeight (accountRowFontHeight);

    return juce::Font (accountRowFontHeight);
}

int accountRowTextWidth (const juce::String& text)
{
    return (int)std::ceil (accountRowFont().getStringWidthFloat (text));
}

/** Opens a web link in the user's browser. The link carries the user's token, so the log gets
    the page's address only, never its query.
*/
void openAccountWebPage (const SvURL& link, const juce::String& pageName)
{
    const auto opened = link.launchInDefaultBrowser();

    SV_LOG_EVENT ({}, opened ? Criticality::info : Criticality::warning,
                  (opened ? "opened " : "could not open ") + pageName)
        .withUrl (link.toLogString())
        .post();
}

//==============================================================================
/** A row whose text is followed by a link; the subclass decides where the link goes. */
class AccountRowWithLink : public SvAccountInformationWindow::Row
{
public:
    AccountRowWithLink (const SvAccountInformationWindow::Services& servicesToUse,
                        const juce::String& linkText)
        : Row (servicesToUse), link (linkText)
    {
        addAndMakeVisible (link);
    }

    BlueButton* getLink() noexcept override { return &link; }

    void resized() override { link.setBounds (getLinkBounds (accountRowTextWidth (getText()))); }

protected:
    /** Where the link goes after a text of the given width (pixels, rounded up). */
    virtual juce::Rectangle<int> getLinkBounds (int textWidth) const = 0;

    BlueButton link;
};

/** The two identity rows keep their link on screen however long the text: at least 60 pixels
    stay for the gap and the link.
*/
class AccountIdentityRow : public AccountRowWithLink
{
public:
    AccountIdentityRow (const SvAccountInformationWindow::Services& servicesToUse,
                        const juce::String& linkText, int linkWidthToUse)
        : AccountRowWithLink (servicesToUse, linkText), linkWidth (linkWidthToUse)
    {
    }

protected:
    juce::Rectangle<int> getLinkBounds (int textWidth) const override
    {
        const auto width = getWidth();
        const auto t = juce::jlimit (0, juce::jmax (0, width - 60), textWidth);
        const auto gap = juce::jmin (width - t, 10);
        return {t + gap, 0, juce::jmin (width - t - gap, linkWidth), getHeight()};
    }

private:
    const int linkWidth;
};

/** The login e-mail, read from the options at each paint; "logout" logs the user out. */
class AccountNameComp : public AccountIdentityRow
{
public:
    explicit AccountNameComp (const SvAccountInformationWindow::Services& servicesToUse)
        : AccountIdentityRow (servicesToUse, "logout", 50)
    {
        // Asynchronously: the logout deletes the browser, and this window with it.
        link.clickFunction = [this]
        { services.commandManager.invokeDirectly (SvAccountInformationWindow::logoutCommand, true); };
    }

    juce::String getText() const override
    {
        return services.options.getValue (SettingsKeys::username).toString();
    }
};

/** The account's user name; "change" opens the account web page and leaves the window open. */
class UsernameComp : public AccountIdentityRow
{
public:
    explicit UsernameComp (const SvAccountInformationWindow::Services& servicesToUse)
        : AccountIdentityRow (servicesToUse, "change", 70)
    {
        link.clickFunction = [this] { openAccountWebPage (services.api.getMyAccountUrl(), "account page"); };
    }

    juce::String getText() const override
    {
        return services.accountInformation.getProperty (SyncIds::user_name).toString();
    }
};

/** Cloud storage capacity and use, fixed when the window is made; the link shows the storage
    folder in the library and exists only for an account with storage.
*/
class StorageComp : public AccountRowWithLink
{
public:
    explicit StorageComp (const SvAccountInformationWindow::Services& servicesToUse)
        : AccountRowWithLink (servicesToUse, "see storage folder")
    {
        const auto limit = services.accountInformation.getStorageLimit();

        if (limit != 0)
            text << formatByteSize (limit, 2) << " [used "
                 << formatByteSize (services.accountInformation.getStorageUsed(), 2) << "]";
        else
            text = "subscribe to enable storage";

        link.setVisible (limit != 0);
        link.clickFunction = [this]
        {
            const auto folder = services.findCloudStorageFolder != nullptr ? services.findCloudStorageFolder()
                                                                           : juce::Uuid::null();
            services.messageBus.post<SvAccountInformationWindow::ShowItemInLibrary> (folder);
        };
    }

    juce::String getText() const override { return text; }

protected:
    juce::Rectangle<int> getLinkBounds (int textWidth) const override
    {
        const auto width = getWidth();
        const auto t = juce::jmin (width, textWidth);
        const auto gap = juce::jmin (width - t, 10);
        return {t + gap, 0, juce::jmin (width - t - gap, 130), getHeight()};
    }

private:
    juce::String text;
};

class PointsComp : public SvAccountInformationWindow::Row
{
public:
    using Row::Row;
    juce::String getText() const override
    {
        return juce::String (services.accountInformation.getPointsBalance());
    }
};

class SubscriptionLevelComp : public SvAccountInformationWindow::Row
{
public:
    using Row::Row;

    juce::String getText() const override
    {
        static const char* const names[] = {"none", "artist", "studio", "professional"};
        const auto level = services.accountInformation.getSubscriptionLevel();
        return juce::isPositiveAndBelow (level, 4) ? names[level] : names[0];
    }
};

/** The free sounds left and the countdown to their reset, repainted twice a second while shown. */
class FreeFilesComp : public SvAccountInformationWindow::Row, private juce::Timer
{
public:
    explicit FreeFilesComp (const SvAccountInformationWindow::Services& servicesToUse) : Row (servicesToUse)
    {
        startTimer (500);
    }

    ~FreeFilesComp() override { stopTimer(); }

    juce::String getText() const override
    {
        return juce::String (services.accountInformation.getRemainingFreeDownloads()) +
               " remaining (resets in " +
               getTimeUntilFreeSoundsReset (juce::Time::getCurrentTime()).getDescription() + ")";
    }

private:
    void timerCallback() override
    {
        if (isShowing())
            repaint();
    }
};
} // namespace

//==============================================================================
juce::RelativeTime getTimeUntilFreeSoundsReset (juce::Time now)
{
    constexpr juce::int64 msPerDay = 24 * 60 * 60 * 1000;
    const auto ms = now.toMilliseconds();

    // Floor division, so that moments before 1970 also count to the midnight after them.
    auto day = ms / msPerDay;

    if (ms % msPerDay < 0)
        --day;

    return juce::RelativeTime::milliseconds ((day + 1) * msPerDay - ms);
}

//==============================================================================
BlueButton::BlueButton (const juce::String& linkText) : juce::Button (linkText) {}

BlueButton::~BlueButton() = default;

juce::Colour BlueButton::getTextColour (bool isMouseOver)
{
    return isMouseOver ? SvColours::accent.contrasting (0.2f) : SvColours::accent;
}

void BlueButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool)
{
    g.setColour (getTextColour (isMouseOverButton));
    g.setFont (createDialogBoldFont (16.0f));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centredLeft, false);
}

void BlueButton::clicked()
{
    if (clickFunction != nullptr)
        clickFunction();
}

//==============================================================================
SvAccountInformationWindow::Row::Row (const Services& servicesToUse) : services (servicesToUse) {}

SvAccountInformationWindow::Row::~Row() = default;

void SvAccountInformationWindow::Row::paint (juce::Graphics& g)
{
    g.setColour (SvColours::dialogTextBody);
    g.setFont (accountRowFont());
    g.drawText (getText(), getLocalBounds(), juce::Justification::centredLeft, false);
}

//==============================================================================
SvAccountInformationWindow::SvAccountInformationWindow (const Services& servicesToUse,
                                                        LayoutHolder& presenterToUse)
    : FullScreenDialog ("Account Information", contentWidth, contentHeight), services (servicesToUse),
      presenter (presenterToUse), showHandler (services.messageBus, [this] { showWindow(); })
{
    setVisible (false);

    header.onClose = [this] { closeWindow(); };
    addAndMakeVisible (header);

    for (auto* button : {&buyPointsButton, &increaseStorageButton, &settingsButton})
    {
        addAndMakeVisible (button);
        button->addListener (this);
    }

    setPrimaryButtonStyle (settingsButton);

    rows.push_back ({"Email", std::make_unique<AccountNameComp> (services)});
    rows.push_back ({"User name", std::make_unique<UsernameComp> (services)});
    rows.push_back ({"Storage", std::make_unique<StorageComp> (services)});
    rows.push_back ({"Points", std::make_unique<PointsComp> (services)});
    rows.push_back ({"Subscription", std::make_unique<SubscriptionLevelComp> (services)});
    rows.push_back ({"Free sounds", std::make_unique<FreeFilesComp> (services)});

    for (auto& row : rows)
        addAndMakeVisible (*row.component);
}

SvAccountInformationWindow::~SvAccountInformationWindow()
{
    stopTimer();

    for (auto* button : {&buyPointsButton, &increaseStorageButton, &settingsButton})
        button->removeListener (this);
}

//==============================================================================
void SvAccountInformationWindow::showWindow()
{
    presenter.showOverlay (this);

    // The slot keeps the bounds of an earlier showing, which lays nothing out again; the links
    // follow texts that may have changed since.
    for (auto& row : rows)
        row.component->resized();

    services.accountInformation.requestRefresh();
    startTimer (3000);
}

void SvAccountInformationWindow::closeWindow()
{
    // Another dialog may have taken the slot meanwhile; that one stays.
    if (presenter.getOverlay() == this)
        presenter.removeOverlay();
    else
        setVisible (false);

    stopTimer();
}

void SvAccountInformationWindow::timerCallback()
{
    // Another dialog may have taken the overlay slot, which hides this one without closing it.
    if (presenter.getOverlay() != this)
    {
        stopTimer();
        return;
    }

    // The refresh asked for at showing lands on its own thread; the rows read it as they paint.
    for (auto& row : rows)
        row.component->resized();

    repaint();
    startTimer (10000);
}

void SvAccountInformationWindow::buttonClicked (juce::Button* button)
{
    if (button == &buyPointsButton)
        openAccountWebPage (services.api.getPointsShopUrl(), "points shop");
    else if (button == &settingsButton || button == &increaseStorageButton)
        openAccountWebPage (services.api.getMyAccountUrl(), "account page");
    else
        return;

    // What the user buys or changes on the web site reaches the record only by polling.
    services.messageBus.post<SvAccountInformation::PollFast>();
    closeWindow();
}

//==============================================================================
void SvAccountInformationWindow::layoutContent (const juce::Rectangle<int>& a)
{
    header.setBounds (a.getX(), a.getY(), a.getWidth(), 55);

    const auto rowX = a.getX() + 143;
    const auto rowWidth = juce::jmax (0, a.getWidth() - 176);
    auto top = a.getY() + 83;
    auto left = juce::jmax (0, a.getHeight() - 116);

    for (auto& row : rows)
    {
        const auto height = juce::jmin (left, 20);
        row.component->setBounds (rowX, top, rowWidth, height);
        left -= height;
        const auto gap = juce::jmin (left, 10);
        left -= gap;
        top += height + gap;
    }

    juce::Array<juce::Button*> visibleButtons;

    for (auto* button : {&buyPointsButton, &increaseStorageButton, &settingsButton})
        if (button->isVisible())
            visibleButtons.add (button);

    if (visibleButtons.isEmpty())
        return;

    const auto n = visibleButtons.size();
    const auto widthEach = (457 - 10 * n) / n;
    auto free = 447;
    auto x = a.getX() + 31;

    for (auto* button : visibleButtons)
    {
        const auto width = juce::jmin (free, widthEach);
        button->setBounds (x, a.getY() + 300, width, 30);
        free -= width;
        const auto gap = juce::jmin (free, 10);
        free -= gap;
        x += width + gap;
    }
}

void SvAccountInformationWindow::paintContent (juce::Graphics& g, const juce::Rectangle<int>& area)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8)76));

    g.setColour (SvColours::dialogBg);
    g.fillRect (area);
    g.setColour (SvColours::dialogBorder);
    g.drawRect (area, 1);

    g.setColour (SvColours::dialogTextHeading);
    g.setFont (createDialogBoldFont (16.0f));

    for (auto& row : rows)
    {
        const auto bounds = row.component->getBounds();
        g.drawText (row.label, area.getX() + 33, bounds.getY(), 150, bounds.getHeight(),
                    juce::Justification::centredLeft, true);
    }
}
