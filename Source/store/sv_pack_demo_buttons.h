#pragma once

#include <foundation/sv_app_services.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/**
    Following the addresses that store pages hand to their buttons.

    The addresses come from the server's page descriptions, so they are checked before anything
    opens them: only the application's own addresses ("sonivault://" + a kind) and web addresses
    ("http://" or "https://" + a host) are followed. Everything else, local files ("file:"), other
    schemes, empty or malformed text, is refused and logged, never handed to the desktop.
*/
namespace PackLinks
{
/** What an address turned out to be. */
enum class Kind
{
    internal, // the application's own scheme: followed inside the application
    web,      // http or https: opened in the user's browser
    refused   // anything else: not opened
};

/** Where followed addresses go. Both are called on the message thread with an address that
    has passed the check, its scheme in lower case.
*/
struct Opener
{
    /** Follows an address of the application's own scheme; source names the clicked control. */
    std::function<void (const juce::String& link, const juce::String& source)> followInternal;

    /** Opens a web address in the user's browser; answers whether something started. */
    std::function<bool (const juce::String& link)> openWeb;
};

/** Sorts an address without opening it. Schemes are compared ignoring case; an address holding
    blanks or control characters, a web address without a plain host name (letters, digits, dots
    and dashes, an optional numeric port) and an internal address without a kind are refused.
*/
Kind classify (const juce::String& link);

/** The address with its scheme in lower case, as handed to the opener. */
juce::String normalise (const juce::String& link);

/** Checks the address and hands it to the opener, or refuses it with a warning log record
    "refused to open a link" (with the address, secrets removed, and the source). A missing
    opener function counts as a refusal too. Returns the kind the address was treated as.
    Message thread.
*/
Kind open (const juce::String& link, const juce::String& source, const Opener& opener);

/** The application's opener: internal addresses go to launchCustomUrl() on the message bus (none
    are followed without a bus), web addresses to SvURL::launchInDefaultBrowser().
*/
Opener makeApplicationOpener (SimpleMessageManager* messageBus);
} // namespace PackLinks

//==============================================================================
/**
    The pair of buttons that a store page lays over a pack's cover: a square demo button that
    opens the pack's demo and an information button that opens the pack's page.

    A button shows only while it has an address. With both showing, the information button is the
    square at the left (the component's height) and the demo button the square in the rest, its
    left corners square so that the two read as one piece; a single button is a centred square of
    that second size.

    Clicked buttons follow their address through PackLinks::open(). Message thread only.
*/
class DemoPlayInfoButton : public juce::Component
{
public:
    /** The source text handed along with every followed address. */
    static constexpr const char* linkSource = "sv_pages DemoPlayInfoButton demo_play_button";

    /** The bounds of the two buttons in a component of the given size; a hidden button gets an
        empty rectangle. The demo square's side is the width less the height (none when the
        component is not wider than high).
    */
    struct Layout
    {
        juce::Rectangle<int> pack, demo;
    };

    static Layout computeLayout (int width, int height, bool packVisible, bool demoVisible);

    /** The box the buttons take over a cover, in the same coordinates as the cover's bounds:
        centred on it, 0.7 of its size but at most 117 wide, and shaped 1.8 : 1 (or flatter
        when the cover is), rounded out to whole pixels.
    */
    static juce::Rectangle<int> computePlacement (juce::Rectangle<int> coverBounds);

    //==============================================================================
    /** Links are followed through the services' message bus and the user's browser. */
    DemoPlayInfoButton (const AppServices& services, const juce::String& demoUrl,
                        const juce::String& packUrl);

    ~DemoPlayInfoButton() override;

    /** Replaces both addresses, shows each button only while its address is not empty, and lays
        the buttons out again.
    */
    void setUrls (const juce::String& demoUrl, const juce::String& packUrl);

    juce::String getDemoUrl() const { return demoUrl; }
    juce::String getPackUrl() const { return packUrl; }

    /** Replaces where clicked links go (the application's opener by default). */
    void setLinkOpener (PackLinks::Opener newOpener);

    /** Sets this component's bounds, in its parent's coordinates, to the placement over the
        cover (see computePlacement()); the cover may sit anywhere in the same window. Without a
        parent the cover's bounds are taken to be in the same coordinates as this one's.
    */
    void placeOver (const juce::Component& cover);

    juce::Button& getDemoButton() noexcept;
    juce::Button& getPackButton() noexcept;

    void resized() override;

private:
    class But;

    AppServices services;
    juce::String packUrl, demoUrl;
    std::unique_ptr<But> demoButton, packButton;
    PackLinks::Opener opener;

    void updateVisibility();
    void follow (bool demo);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DemoPlayInfoButton)
};
