#pragma once

#include "sv_message_pump.h"

#include <sync/sv_account_information.h>

#include <functional>

namespace svtest
{
/** Runs the message loop until the condition holds, asking the account for a fresh record on the
    way. A refresh asked for while a download runs is dropped, and that download may have read the
    service before the change the test waits for: so it is asked for again whenever no download
    runs. Refreshes within the account's interval merge into one download.
*/
inline bool refreshAccountUntil (SvAccountInformation& account, const std::function<bool()>& condition,
                                 int limitMs = 20000)
{
    return pumpMessagesUntil (
        [&]
        {
            if (condition())
                return true;

            if (!account.isDownloading())
                account.requestRefresh();

            return false;
        },
        limitMs);
}
} // namespace svtest
