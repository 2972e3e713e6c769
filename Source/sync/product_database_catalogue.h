#pragma once

#include "cloud_item_inbound_synchroniser.h"

class ProductInformationDatabase;

//==============================================================================
/**
    The product information database as the inbound sync sees it: each server time the sync
    receives (seconds since 1970, as the service's clock answers) drives a catalogue update on the
    sync's own thread, and the sync's reset makes the next update import the whole archive again.
*/
class ProductDatabaseCatalogue : public InboundCatalogue
{
public:
    /** The database is borrowed and must outlive this object and the sync using it. */
    explicit ProductDatabaseCatalogue (ProductInformationDatabase& database) noexcept
        : productDatabase (database)
    {
    }

    /** Blocks the calling (sync) thread while the catalogue updates. A time of -1 (the service
        sent none) stays -1, which updates nothing.
    */
    void serverTimeReceived (juce::int64 serverTime) override;

    void resetUpdateTimestamp() override;

private:
    ProductInformationDatabase& productDatabase;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductDatabaseCatalogue)
};
