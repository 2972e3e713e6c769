/*
 * Builds one octave of toggle buttons, lays them out like a piano and reports clicks by note
 * number. JUCE's button code calls clicked() first, which toggles the key, and then the button
 * listeners, so buttonClicked() passes the note on when the state is already new. State set from
 * code goes through setKeyState() or clearAllKeys() and reaches the screen by a repaint, without
 * telling listeners. The array order of the keys carries the note numbers, and lookup, selection
 * and layout all depend on it.
 */
#include "z_keyboard_buttons.h"

namespace
{
constexpr int keyboardKeyCount = 12;

juce::Colour brightenedKeyColour (juce::Colour colour)
{
    // Capped at full brightness: 0.5 becomes 0.55, while 0.95 would give 1.045 and becomes 1.0.
    return colour.withBrightness (juce::jmin (1.0f, colour.getBrightness() * 1.1f));
}
} // namespace

//==============================================================================
ZKeyboardButtons::KeyButton::KeyButton (const juce::Colour* keyColours, int noteNumber)
    : juce::Button ("MidiKeyboardButton"), colours (keyColours), note (noteNumber),
      black (ZKeyboardButtons::isBlackKey (noteNumber))
{
    setWantsKeyboardFocus (false);
}

ZKeyboardButtons::KeyButton::~KeyButton() = default;

void ZKeyboardButtons::KeyButton::setState (int newState)
{
    state = newState;
    repaint();
}

void ZKeyboardButtons::KeyButton::clicked()
{
    setState (state == 1 ? 0 : 1);
}

void ZKeyboardButtons::KeyButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool)
{
    // Copies, so that brightening for the mouse does not alter the caller's colours, which all the
    // keys share.
    auto blackBody = colours[0];
    auto whiteBody = colours[1];

    if (isMouseOverButton)
    {
        blackBody = brightenedKeyColour (blackBody);
        whiteBody = brightenedKeyColour (whiteBody);
    }

    // State and colour index do not match: state 1 takes colour 3 and state 2 takes colour 2.
    // Another state gets a transparent overlay, so the fills below can run without a test.
    const auto overlay =
        state == 1 ? colours[3] : (state == 2 ? colours[2] : juce::Colours::transparentBlack);
    const auto width = getWidth();
    const auto height = getHeight();

    if (black)
    {
        g.setColour (blackBody);
        g.fillRect (getLocalBounds());

        // The overlay leaves a frame of the body at the sides and bottom. A key 9 wide keeps 9 - 4
        // = 5 pixels of overlay, one 10 wide keeps 10 - 6 = 4; very narrow keys are clamped to
        // zero width.
        const auto inset = width <= 9 ? 2 : 3;
        g.setColour (overlay);
        g.fillRect (inset, 0, juce::jmax (0, width - 2 * inset), juce::jmax (0, height - 2));
        return;
    }

    const juce::Rectangle<int> face (1, 0, juce::jmax (0, width - 2), height);

    if (position == leftmost || position == rightmost)
    {
        const auto left = position == leftmost;
        juce::Path shape;
        // The four flags are top left, top right, bottom left and bottom right, so the leftmost
        // key rounds both left corners and the rightmost both right ones.
        shape.addRoundedRectangle ((float)face.getX(), (float)face.getY(), (float)face.getWidth(),
                                   (float)face.getHeight(), 3.0f, 3.0f, left, !left, left, !left);

        g.setColour (whiteBody);
        g.fillPath (shape);
        g.setColour (overlay);
        g.fillPath (shape);
        return;
    }

    g.setColour (whiteBody);
    g.fillRect (face);
    g.setColour (overlay);
    g.fillRect (face);
}

//==============================================================================
ZKeyboardButtons::ZKeyboardButtons (const juce::Colour* keyColours)
{
    for (int i = 0; i < keyboardKeyCount; ++i)
    {
        // The key at index i must have the note lowestNote + i, since getKeyButton() finds keys by
        // that offset.
        auto* key = keys.add (new KeyButton (keyColours, lowestNote + i)); // the array owns it
        addAndMakeVisible (key);
        key->addListener (this);
    }

    keys.getFirst()->setPosition (KeyButton::leftmost);
    keys.getLast()->setPosition (KeyButton::rightmost);
}

ZKeyboardButtons::~ZKeyboardButtons()
{
    for (auto* key : keys)
        key->removeListener (this);
}

bool ZKeyboardButtons::isBlackKey (int note) noexcept
{
    // The remainder of a negative number is negative in C++, hence the second step: -2 gives -2,
    // then 10, a black key.
    switch (((note % 12) + 12) % 12)
    {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10:
            return true;
        default:
            return false;
    }
}

ZKeyboardButtons::KeyButton* ZKeyboardButtons::getKeyButton (int note) const
{
    const auto index = note - lowestNote;
    return juce::isPositiveAndBelow (index, keys.size()) ? keys.getUnchecked (index) : nullptr;
}

void ZKeyboardButtons::setKeyState (int note, int state)
{
    if (auto* key = getKeyButton (note))
        if (key->getState() != state)
            key->setState (state);
}

int ZKeyboardButtons::getKeyState (int note) const
{
    if (auto* key = getKeyButton (note))
        return key->getState();

    return 0;
}

void ZKeyboardButtons::clearAllKeys()
{
    for (auto* key : keys)
        if (key->getState() != 0)
            key->setState (0);
}

int ZKeyboardButtons::getSelectedNote() const
{
    // The keys are in rising order, so the first match is the lowest. Partly selected keys count
    // too: with note 4 in state 2 and note 7 in state 1 the result is 4.
    for (auto* key : keys)
        if (key->getState() != 0)
            return key->getNote();

    return -1;
}

//==============================================================================
void ZKeyboardButtons::addListener (Listener* listener)
{
    listeners.add (listener);
}

void ZKeyboardButtons::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void ZKeyboardButtons::buttonClicked (juce::Button* button)
{
    auto* key = dynamic_cast<KeyButton*> (button);

    if (key == nullptr)
        return;

    // Captured by value, so the callbacks do not need the key itself.
    const auto note = key->getNote();
    listeners.callNewestFirst (*this, [note] (Listener& listener) { listener.keyboardButtonClicked (note); });
}

//==============================================================================
void ZKeyboardButtons::paint (juce::Graphics&) {}

void ZKeyboardButtons::resized()
{
    int whiteCount = 0;

    for (auto* key : keys)
        if (!key->isBlack())
            ++whiteCount;

    const auto width = getWidth();
    const auto height = getHeight();
    // Rounded down: a width of 200 gives white keys of 28, which cover 196 pixels and leave 4 free
    // at the right. Black keys are then 14 wide.
    const auto whiteWidth = (int)((float)width / (float)whiteCount);
    const auto blackWidth = whiteWidth / 2;
    const auto blackHeight = (int)((double)height * 0.6);

    int x = 0;
    int remaining = width;

    for (auto* key : keys)
    {
        if (key->isBlack())
            continue;

        const auto keyWidth = juce::jmin (remaining, whiteWidth);
        key->setBounds (x, 0, keyWidth, height);
        x += keyWidth;
        remaining -= keyWidth;
    }

    for (int i = 0; i < keys.size(); ++i)
    {
        auto* key = keys.getUnchecked (i);

        if (!key->isBlack())
            continue;

        // Every black key follows a white one within the octave.
        const auto below = i > 0 ? keys.getUnchecked (i - 1)->getX() : 0;
        // Starting at three quarters of a white key and half as wide, the black key straddles the
        // border: with white keys of 28, the first one runs from 21 to 35 around the border at 28.
        key->setBounds (below + (int)(0.75 * whiteWidth), 0, blackWidth, blackHeight);
        // The next white key was added later and would otherwise cover the black key's right half
        // and take its clicks. Passing false leaves the keyboard focus alone.
        key->toFront (false);
    }
}
