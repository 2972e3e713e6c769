/*
 * Sorts page-supplied addresses into internal, web and refused ones, hands the accepted ones to a
 * replaceable opener, and draws the two cover buttons that use this. A click goes from the button
 * to its owner's follow(), which passes the stored address to PackLinks::open(); that classifies
 * it, lowers the scheme's case and calls one of the opener's two functions. An empty address hides
 * its button, and visibility drives both the layout and the demo button's shape, so a changed
 * address has to go through updateVisibility().
 */
#include "sv_pack_demo_buttons.h"

#include <browser/sv_custom_url_handler.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_custom_icons.h>

#include <foundation/sv_log_event.h>
#include <network/sv_url.h>

#include <cmath>

namespace
{
constexpr int packDemoPlayIconId = -908;
constexpr float packButtonCornerRadius = 3.0f;

bool packLinkCharIsPlain (juce::juce_wchar c)
{
    return c > 0x20 && c != 0x7f;
}

bool packLinkIsHostChar (juce::juce_wchar c)
{
    // The range test is needed because isLetterOrDigit() also accepts letters outside ASCII, which
    // would let accented letters into the host name.
    return (c < 0x80 && juce::CharacterFunctions::isLetterOrDigit (c)) || c == '.' || c == '-';
}

/** True for "name" or "name:port" with a plain host name and a port of 1 to 5 digits. */
bool packLinkHasPlainAuthority (const juce::String& authority)
{
    const auto host = authority.upToFirstOccurrenceOf (":", false, false);
    // Kept apart from the port text because "name" and "name:" both give an empty port, yet the
    // first is accepted and the second is not.
    const auto hasPort = authority.containsChar (':');
    const auto port = authority.fromFirstOccurrenceOf (":", false, false);

    // A host of dots and dashes alone, such as "..", would pass the character loop below, so at
    // least one letter or digit is asked for.
    if (host.isEmpty() ||
        !host.containsAnyOf ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"))
        return false;

    for (auto c : host)
        if (!packLinkIsHostChar (c))
            return false;

    if (hasPort)
        return port.isNotEmpty() && port.length() <= 5 && port.containsOnly ("0123456789");

    return true;
}

/** The part after "scheme://" up to the first '/', '?' or '#'. */
juce::String packLinkLeadingPart (const juce::String& afterSlashes)
{
    const auto end = afterSlashes.indexOfAnyOf ("/?#");
    return end < 0 ? afterSlashes : afterSlashes.substring (0, end);
}
} // namespace

//==============================================================================
namespace PackLinks
{
Kind classify (const juce::String& link)
{
    if (link.isEmpty())
        return Kind::refused;

    for (auto c : link)
        if (!packLinkCharIsPlain (c))
            return Kind::refused;

    const auto colon = link.indexOfChar (':');

    if (colon <= 0)
        return Kind::refused;

    const auto scheme = link.substring (0, colon).toLowerCase();
    const auto rest = link.substring (colon + 1);

    // Refuses forms such as "mailto:name", and also "name:80" given without a scheme, which would
    // otherwise read as the scheme "name".
    if (!rest.startsWith ("//"))
        return Kind::refused;

    const auto leading = packLinkLeadingPart (rest.substring (2));

    // The empty check is separate because containsOnly() is true for an empty string.
    if (scheme == CustomUrl::scheme)
        return leading.isNotEmpty() && leading.containsOnly (
                                           "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-")
                   ? Kind::internal
                   : Kind::refused;

    if (scheme == "http" || scheme == "https")
        return packLinkHasPlainAuthority (leading) ? Kind::web : Kind::refused;

    return Kind::refused;
}

juce::String normalise (const juce::String& link)
{
    const auto colon = link.indexOfChar (':');

    if (colon <= 0)
        return link;

    return link.substring (0, colon).toLowerCase() + link.substring (colon);
}

Kind open (const juce::String& link, const juce::String& source, const Opener& opener)
{
    auto kind = classify (link);

    // Calling an empty std::function would throw, so a missing one turns the kind into refused
    // before either call is reached.
    if ((kind == Kind::internal && !opener.followInternal) || (kind == Kind::web && !opener.openWeb))
        kind = Kind::refused;

    if (kind == Kind::refused)
    {
        SV_LOG_EVENT ({}, Criticality::warning, "refused to open a link")
            .withUrl (link)
            .withAdditionalData (source)
            .post();
        return kind;
    }

    const auto address = normalise (link);

    if (kind == Kind::internal)
    {
        opener.followInternal (address, source);
        return kind;
    }

    // A failed start is logged, but the kind returned stays web: the result tells how the address
    // was sorted, not whether a browser opened.
    if (!opener.openWeb (address))
        SV_LOG_EVENT ({}, Criticality::warning, "could not open a link")
            .withUrl (address)
            .withAdditionalData (source)
            .post();

    return kind;
}

Opener makeApplicationOpener (SimpleMessageManager* messageBus)
{
    Opener opener;

    // The lambda keeps the bare pointer, so the bus must outlive every copy of this opener.
    // Without a bus the function stays empty, which open() treats as a refusal.
    if (messageBus != nullptr)
        opener.followInternal = [messageBus] (const juce::String& link, const juce::String& source)
        { launchCustomUrl (*messageBus, link, source); };

    opener.openWeb = [] (const juce::String& link) { return SvURL (link).launchInDefaultBrowser(); };
    return opener;
}
} // namespace PackLinks

//==============================================================================
/** One of the two buttons; it paints itself from its owner's state. */
class DemoPlayInfoButton::But : public juce::Button
{
public:
    But (DemoPlayInfoButton& ownerToUse, bool isDemoButton)
        : juce::Button (isDemoButton ? "Play pack demo" : "Show full pack"), owner (ownerToUse),
          isDemo (isDemoButton)
    {
        setButtonText (getName());
    }

    void clicked() override { owner.follow (isDemo); }

    void paintButton (juce::Graphics& g, bool mouseOver, bool) override
    {
        const auto area = getLocalBounds().toFloat();
        const auto joinsPackButton = isDemo && owner.packButton->isVisible();

        auto fill = isDemo ? SvColours::searchBadgeBg : SvColours::demoInfoBg;

        if (mouseOver)
            fill = fill.brighter (0.1f);

        juce::Path shape;
        shape.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                   packButtonCornerRadius, packButtonCornerRadius, !joinsPackButton, true,
                                   !joinsPackButton, true);
        g.setColour (fill);
        g.fillPath (shape);

        if (isDemo)
            paintPlayIcon (g, area);
        else
            paintInformationMark (g, area.getWidth(), area.getHeight());
    }

private:
    DemoPlayInfoButton& owner;
    const bool isDemo;

    static void paintPlayIcon (juce::Graphics& g, juce::Rectangle<float> area)
    {
        auto* icons = SvCustomIcons::getInstance();

        if (icons == nullptr)
            return;

        const auto colour = SvColours::demoPlayFg;
        const auto iconArea = area.reduced (area.getWidth() * 2.0f / 7.0f).translated (1.0f, 0.0f);
        icons->drawIcon (g, packDemoPlayIconId, iconArea, &colour);
    }

    /** An "i": a dot above a stem, both as wide as 8 % of the button, centred across it. */
    static void paintInformationMark (juce::Graphics& g, float w, float h)
    {
        // The measures scale with the width. In a 100 by 100 button the mark is 8 wide, starts at
        // 23.8 and has 52.4 of height to share: 8 for the dot, 8 for the gap and 36.4 for the
        // stem.
        const auto m = 0.08f * w;
        const auto x = (w - m) * 0.5f;
        const auto top = 0.238f * w;
        const auto span = h - 0.476f * w;
        // The height is given out in the order dot, gap, stem. In a button lower than 0.476 of its
        // width the span is negative, rest and gap become 0, and the two tests below draw nothing.
        const auto d = juce::jmin (span, m);
        const auto rest = span - d;
        const auto gap = juce::jmin (rest, m);

        g.setColour (SvColours::demoInfoFg);

        if (d > 0.0f)
            g.fillRect (juce::Rectangle<float> (x, top, m, d));

        if (rest - gap > 0.0f)
            g.fillRect (juce::Rectangle<float> (x, top + d + gap, m, rest - gap));
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (But)
};

//==============================================================================
DemoPlayInfoButton::Layout DemoPlayInfoButton::computeLayout (int width, int height, bool packVisible,
                                                              bool demoVisible)
{
    // A 117 by 65 component gives 52: with both buttons the pack square covers x 0 to 65 and the
    // demo square the other 52, placed 6 down. A single button is the 52 square at (32, 6).
    const auto d = juce::jmax (0, width - height);
    const juce::Rectangle<int> centred ((width - d) / 2, (height - d) / 2, d, d);

    Layout layout;

    if (packVisible && demoVisible)
    {
        layout.pack = {0, 0, height, height};

        if (d > 0)
            layout.demo = {height, (height - d) / 2, d, d};
    }
    else if (packVisible && d > 0)
    {
        layout.pack = centred;
    }
    else if (demoVisible && d > 0)
    {
        layout.demo = centred;
    }

    return layout;
}

juce::Rectangle<int> DemoPlayInfoButton::computePlacement (juce::Rectangle<int> coverBounds)
{
    auto w0 = 0.7 * coverBounds.getWidth();
    auto h0 = 0.7 * coverBounds.getHeight();

    if (w0 > 117.0)
    {
        const auto scale = 117.0 / w0;
        w0 *= scale;
        h0 *= scale;
    }

    // Fits the largest 1.8 : 1 box into w0 by h0. A 200 by 200 cover gives 140 by 140, capped to
    // 117 by 117, then 117 by 65. A 100 by 20 cover gives 70 by 14, where the height is the limit,
    // so 25.2 by 14, rounded out to 26 by 14.
    const auto width = juce::jmin (1.8 * h0, w0);
    const auto height = w0 <= 1.8 * h0 ? w0 / 1.8 : h0;

    // The size is rounded out on its own and the box then centred on whole pixels: rounding out
    // the exactly centred box would grow a 117 by 65 box over an even-sized cover by a pixel each
    // way, as its edges fall on half pixels. The tiny allowance keeps 117 / 1.8 at 65.
    const auto roundedOut = [] (double v) { return (int)std::ceil (v - 1.0e-9); };
    const auto w = roundedOut (width);
    const auto h = roundedOut (height);

    return {coverBounds.getX() + (coverBounds.getWidth() - w) / 2,
            coverBounds.getY() + (coverBounds.getHeight() - h) / 2, w, h};
}

//==============================================================================
DemoPlayInfoButton::DemoPlayInfoButton (const AppServices& servicesToUse, const juce::String& demo,
                                        const juce::String& pack)
    : services (servicesToUse), packUrl (pack), demoUrl (demo),
      demoButton (std::make_unique<But> (*this, true)), packButton (std::make_unique<But> (*this, false)),
      opener (PackLinks::makeApplicationOpener (services.messageBus))
{
    setName ("DemoPlayInfoButton");
    addAndMakeVisible (*demoButton);
    addAndMakeVisible (*packButton);
    updateVisibility();
}

// Defined here because the unique_ptr members need the complete But type to delete it, and the
// header only declares that class.
DemoPlayInfoButton::~DemoPlayInfoButton() = default;

void DemoPlayInfoButton::setUrls (const juce::String& demo, const juce::String& pack)
{
    demoUrl = demo;
    packUrl = pack;
    updateVisibility();
}

void DemoPlayInfoButton::setLinkOpener (PackLinks::Opener newOpener)
{
    opener = std::move (newOpener);
}

void DemoPlayInfoButton::placeOver (const juce::Component& cover)
{
    auto coverBounds = cover.getBounds();

    // getLocalArea() starts from the cover's own coordinates, hence the local bounds; getBounds()
    // would count the cover's position twice.
    if (auto* parent = getParentComponent())
        coverBounds = parent->getLocalArea (&cover, cover.getLocalBounds());

    setBounds (computePlacement (coverBounds));
}

juce::Button& DemoPlayInfoButton::getDemoButton() noexcept
{
    return *demoButton;
}

juce::Button& DemoPlayInfoButton::getPackButton() noexcept
{
    return *packButton;
}

void DemoPlayInfoButton::resized()
{
    const auto layout =
        computeLayout (getWidth(), getHeight(), packButton->isVisible(), demoButton->isVisible());
    packButton->setBounds (layout.pack);
    demoButton->setBounds (layout.demo);
}

void DemoPlayInfoButton::updateVisibility()
{
    demoButton->setVisible (demoUrl.isNotEmpty());
    packButton->setVisible (packUrl.isNotEmpty());
    // Showing or hiding a child does not resize this component, so the layout is redone by hand.
    // The repaint lets the demo button square or round its left corners again, as it reads the
    // pack button's visibility while painting.
    resized();
    repaint();
}

void DemoPlayInfoButton::follow (bool demo)
{
    // A copy: the opener may replace the addresses while it runs.
    const auto link = demo ? demoUrl : packUrl;
    PackLinks::open (link, linkSource, opener);
}
