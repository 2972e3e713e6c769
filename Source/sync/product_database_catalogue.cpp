/*
 * Forwards the inbound sync's server times and resets to the product information database, on the
 * calling thread.
 */
#include "product_database_catalogue.h"

#include <api/product_information_database.h>

void ProductDatabaseCatalogue::serverTimeReceived (juce::int64 serverTime)
{
    productDatabase.updateDatabaseFromRecordBasedApi (serverTime);
}

void ProductDatabaseCatalogue::resetUpdateTimestamp()
{
    productDatabase.writeUpdateTimestamp (0);
}
