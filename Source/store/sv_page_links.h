#pragma once

#include <juce_core/juce_core.h>

class SimpleMessageManager;

//==============================================================================
/**
    Follows a link clicked on a store page. Links are server text: only an address that
    PackLinks::classify() accepts (the application's own scheme with a kind, or a web address
    with a plain host) goes to launchCustomUrl(), where the browser's navigation opens it (web
    addresses in the user's browser); anything else is dropped with the WARNING "refused to open
    a link" naming the source and the masked address. An empty link does nothing.

    @param source  the widget and the click, e.g. "sv_pages TitleComp product_title"
    Message thread.
*/
void followPageLink (SimpleMessageManager* messageBus, const juce::String& link, const juce::String& source);
