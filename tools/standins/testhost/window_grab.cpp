#include "window_grab.h"

// After JUCE: Xlib defines macros (None, Bool, Status) that JUCE's headers must not see.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>

namespace
{
// Xlib reports a failed request through one handler for the whole process. Errors of other
// connections (JUCE's windows, the plug-in's) are left alone, as a JUCE application leaves them;
// the grab counts those of its own connection, so that a refused request ends as an error text.
std::atomic<Display*> grabbingDisplay{nullptr};
std::atomic<int> numErrors{0};

extern "C" int onXError (Display* display, XErrorEvent*)
{
    if (display == grabbingDisplay.load())
        ++numErrors;

    return 0;
}

/** The shift that moves a channel given by its mask down to bit 0, and its width in bits. */
void describeMask (unsigned long mask, int& shift, int& bits) noexcept
{
    shift = 0;
    bits = 0;

    if (mask == 0)
        return;

    while ((mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }

    while ((mask & 1) != 0)
    {
        mask >>= 1;
        ++bits;
    }
}

/** One channel of a pixel as 8 bits, whatever the visual's width for it. */
juce::uint8 channelOf (unsigned long pixel, int shift, int bits) noexcept
{
    if (bits == 0)
        return 0;

    const auto value = (pixel >> shift) & ((1ul << bits) - 1);
    return (juce::uint8)(bits >= 8 ? value >> (bits - 8) : (value * 255) / ((1ul << bits) - 1));
}
} // namespace

void WindowGrab::prepareXlib()
{
    XInitThreads();
    XSetErrorHandler (onXError);
}

WindowGrab::WindowGrab() : display (XOpenDisplay (nullptr)) {}

WindowGrab::~WindowGrab()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

juce::Image WindowGrab::grab (unsigned long window, juce::String& error, bool& lasting)
{
    auto* const x = static_cast<Display*> (display);
    lasting = true;

    if (x == nullptr)
    {
        error = "no X server answers at the display \"" + juce::String (std::getenv ("DISPLAY")) + "\"";
        return {};
    }

    // Whatever the host's connection has asked for (the window's map, its size) reaches the server first.
    XSync (x, False);
    numErrors = 0;
    grabbingDisplay = x;

    XWindowAttributes attributes{};
    XImage* image = nullptr;
    bool onScreen = true;

    if (XGetWindowAttributes (x, window, &attributes) != 0 && attributes.map_state == IsViewable &&
        attributes.visual != nullptr && attributes.visual->c_class == TrueColor)
    {
        // The server has no pixels for what lies off the screen; that does not change by waiting.
        int left = 0, top = 0;
        ::Window child = 0;
        XTranslateCoordinates (x, window, attributes.root, 0, 0, &left, &top, &child);
        const auto* screen = attributes.screen;
        onScreen = screen != nullptr && left >= 0 && top >= 0 && left + attributes.width <= screen->width &&
                   top + attributes.height <= screen->height;

        if (onScreen)
            image = XGetImage (x, window, 0, 0, (unsigned int)attributes.width, (unsigned int)attributes.height,
                               AllPlanes, ZPixmap);
    }

    XSync (x, False);
    grabbingDisplay = nullptr;

    if (image == nullptr || numErrors.load() > 0)
    {
        if (image != nullptr)
            XDestroyImage (image);

        if (attributes.visual != nullptr && attributes.visual->c_class != TrueColor)
        {
            error = "the display is not a true-colour one (give Xvfb a screen of depth 24)";
        }
        else if (!onScreen)
        {
            error = "the editor's window (" + juce::String (attributes.width) + " x " +
                    juce::String (attributes.height) + ") does not lie wholly on the screen (" +
                    juce::String (attributes.screen->width) + " x " + juce::String (attributes.screen->height) + ")";
        }
        else
        {
            error = attributes.map_state != IsViewable ? "the editor's window is not shown"
                                                       : "the X server gave no pixels of the editor's window";
            lasting = false;
        }

        return {};
    }

    int redShift, redBits, greenShift, greenBits, blueShift, blueBits;
    describeMask (attributes.visual->red_mask, redShift, redBits);
    describeMask (attributes.visual->green_mask, greenShift, greenBits);
    describeMask (attributes.visual->blue_mask, blueShift, blueBits);

    juce::Image result (juce::Image::RGB, attributes.width, attributes.height, false);

    {
        const juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);

        for (int row = 0; row < attributes.height; ++row)
        {
            for (int column = 0; column < attributes.width; ++column)
            {
                const auto pixel = XGetPixel (image, column, row);
                pixels.setPixelColour (column, row,
                                       juce::Colour (channelOf (pixel, redShift, redBits),
                                                     channelOf (pixel, greenShift, greenBits),
                                                     channelOf (pixel, blueShift, blueBits)));
            }
        }
    }

    XDestroyImage (image);
    return result;
}
