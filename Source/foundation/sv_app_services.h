#pragma once

class GenericApi;
class LocalSampleDatabase;
class PreviewDownloadAgent;
class ProductInformationDatabase;
class PurchaseActions;
class SelectionManager;
class SimpleMessageManager;
class SvHistory;
class SvThreadPool;
class UserContentImageCache;

namespace svsdk
{
class TagManager;
}

namespace zel
{
class AppOptions;
}

namespace juce
{
class UndoManager;
}

//=======================================================================
/**
    The application's services as the loop editor, the browser's sidebars and their helpers
    reach them: a small value handed by copy to whoever needs them, so that no one has to find
    the services through the main window.

    None of the services is owned. Whoever builds the value makes sure that each service
    outlives every copy; a null service means that the application has none (the undo manager
    is null for edits that are not undoable).
*/
struct AppServices
{
    /** The web API; asked for items that the library does not hold. */
    GenericApi* api = nullptr;

    /** The library database ("local.db"). */
    LocalSampleDatabase* database = nullptr;

    /** Fetches catalogue previews into the preview cache. */
    PreviewDownloadAgent* previewAgent = nullptr;

    /** Records the editor's edits; may be null. */
    juce::UndoManager* undoManager = nullptr;

    /** The editor's background jobs. */
    SvThreadPool* threadPool = nullptr;

    /** The application options; the browser's lists follow their scroll-bar style. */
    zel::AppOptions* options = nullptr;

    /** The navigation history, which the history sidebar lists. */
    SvHistory* history = nullptr;

    /** The sample browser's selection model, which a sidebar taking the focus makes follow it. */
    SelectionManager* selectionManager = nullptr;

    /** The tag catalogue; the library check compares the library's tags with it. */
    svsdk::TagManager* tagManager = nullptr;

    /** The application's message bus; pages ask the browser through it to show an item. */
    SimpleMessageManager* messageBus = nullptr;

    /** The covers of the user's own content; null while the user-content service is not running. */
    UserContentImageCache* userContentImages = nullptr;

    /** Runs the points purchases (the sample browser's purchase manager); null where nothing
        can be bought.
    */
    PurchaseActions* purchases = nullptr;

    /** The product catalogue, from which store pages read the packs they show; null without one. */
    ProductInformationDatabase* products = nullptr;
};
