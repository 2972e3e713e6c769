#pragma once

#include "sv_api_request_sender.h"

//==============================================================================
/**
    The paged item lists of the cloud API client: turns the description of a paged list
    (GenericApi::DownloadSpecification) into its address and reads one page of it. The paged download
   (ServerOutcome::downloadPages) asks for one page after the other.
*/
class SvItemPageRequests
{
public:
    /** The sender must outlive this object. */
    explicit SvItemPageRequests (SvApiRequestSender& sender);

    //==============================================================================
    /** Fetches one page (counted from the list's own first page) and appends its items;
        see GenericApi::downloadPage().
    */
    int downloadPage (int page, int& pagesCount, int& totalCount, std::vector<CloudItemData>& items,
                      GenericApi::DownloadSpecification& pagedList, std::set<juce::Uuid>* tagUuids);

    /** The address of a paged list without its paging parameters; empty for a null
        description or an unknown type.
    */
    SvURL makeSpecificationUrl (const GenericApi::DownloadSpecification* pagedList) const;

private:
    SvApiRequestSender& sender;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvItemPageRequests)
};
