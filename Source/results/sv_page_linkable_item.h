#pragma once

class ProductInformationDatabase;

//==============================================================================
/** A product that a store search linked to its results, for the page's list of related packs. */
struct SvPageLinkableItem
{
    int productId = -1;
    /** Where the product's details are read; not owned, may be null. */
    ProductInformationDatabase* productInformation = nullptr;
};
