#include "product_database_catalogue.h"

#include <api/product_information_database.h>

void ProductDatabaseCatalogue::serverTimeReceived (juce::int64 serverTimeMs)
{
    productDatabase.updateDatabaseFromRecordBasedApi (serverTimeMs < 0 ? -1 : serverTimeMs / 1000);
}

void ProductDatabaseCatalogue::resetUpdateTimestamp()
{
    productDatabase.writeUpdateTimestamp (0);
}
