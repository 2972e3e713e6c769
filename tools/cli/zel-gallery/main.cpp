// sonivault-zel-gallery: shows the helper framework's views and controls under its own look and
// feel, one tab per page, so that a person or a test (xdotool under xvfb-run) can try their
// gestures, and takes screenshots.
//
//     sonivault-zel-gallery [--page NAME] [--screenshot FILE.png]
//
// --page shows only that page; --screenshot writes a PNG of the window once it has been on screen
// for a moment (long enough for moving views to fill) and quits. Exit codes: 0, 1 when the
// screenshot cannot be written, 2 for a bad command line (the page names are listed).

#include "gallery_page.h"

#include <zel/gui/zel_look_and_feel.h>

#include <iostream>
#include <map>

namespace
{
constexpr const char* usage = "usage: sonivault-zel-gallery [--page NAME] [--screenshot FILE.png]\n";

// Long enough for a scrolling view fed in real time to fill a good part of its width.
constexpr int screenshotDelayMs = 1500;

std::map<juce::String, GalleryPage>& registeredPages()
{
    static std::map<juce::String, GalleryPage> pages;
    return pages;
}

void printPageNames()
{
    std::cerr << "pages:";

    for (auto& page : GalleryPage::getAll())
        std::cerr << " " << page.name;

    std::cerr << "\n";
}

/** The pages side by side in tabs, or the one page asked for. */
class GalleryContent : public juce::Component
{
public:
    explicit GalleryContent (const juce::String& onlyPage)
    {
        for (auto& page : GalleryPage::getAll())
        {
            if (onlyPage.isNotEmpty() && page.name != onlyPage)
                continue;

            auto content = page.create();
            tabs.addTab (page.name, juce::Colours::darkgrey, content.release(), true);
        }

        if (onlyPage.isNotEmpty())
            tabs.setTabBarDepth (0);

        addAndMakeVisible (tabs);
        setSize (1000, 700);
    }

    void resized() override { tabs.setBounds (getLocalBounds()); }

private:
    juce::TabbedComponent tabs{juce::TabbedButtonBar::TabsAtTop};
};

class GalleryWindow : public juce::DocumentWindow
{
public:
    explicit GalleryWindow (const juce::String& onlyPage)
        : juce::DocumentWindow ("Sonivault kit gallery", juce::Colours::black,
                                juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (new GalleryContent (onlyPage), true);
        setResizable (true, false);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};

class GalleryApplication : public juce::JUCEApplication, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "sonivault-zel-gallery"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        const auto arguments = getCommandLineParameterArray();
        juce::String page;

        for (int i = 0; i < arguments.size(); ++i)
        {
            const auto& argument = arguments[i];
            const bool hasValue = i + 1 < arguments.size();

            if (argument == "--page" && hasValue)
                page = arguments[++i];
            else if (argument == "--screenshot" && hasValue)
                screenshotFile = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[++i]);
            else
                return fail (usage);
        }

        if (page.isNotEmpty() && registeredPages().count (page) == 0)
        {
            printPageNames();
            return fail ("no page named " + page + "\n");
        }

        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        window = std::make_unique<GalleryWindow> (page);

        if (screenshotFile != juce::File())
            startTimer (screenshotDelayMs);
    }

    void shutdown() override
    {
        window.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

private:
    void fail (const juce::String& message)
    {
        std::cerr << message;
        setApplicationReturnValue (2);
        quit();
    }

    void timerCallback() override
    {
        stopTimer();
        auto* content = window->getContentComponent();
        const auto image = content->createComponentSnapshot (content->getLocalBounds(), true, 1.0f);

        screenshotFile.deleteFile();
        juce::FileOutputStream out (screenshotFile);

        if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream (image, out))
        {
            std::cerr << "cannot write " << screenshotFile.getFullPathName() << "\n";
            setApplicationReturnValue (1);
        }

        quit();
    }

    // Declared before the window so that it outlives everything drawn with it.
    zel::LookAndFeelZL lookAndFeel;
    std::unique_ptr<GalleryWindow> window;
    juce::File screenshotFile;
};
} // namespace

//==============================================================================
std::vector<GalleryPage> GalleryPage::getAll()
{
    std::vector<GalleryPage> pages;

    for (auto& entry : registeredPages())
        pages.push_back (entry.second);

    return pages;
}

GalleryPage::Registration::Registration (const juce::String& name,
                                         std::function<std::unique_ptr<juce::Component>()> create)
{
    registeredPages()[name] = GalleryPage{name, std::move (create)};
}

START_JUCE_APPLICATION (GalleryApplication)
