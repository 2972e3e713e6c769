#pragma once

#include <juce_core/juce_core.h>

/** The value-tree property names of the sync service, declared once for all of it. */
namespace SyncIds
{
//==============================================================================
// The trees of the stored server actions. Rows written by earlier versions use the same names,
// so none of them may change.

/** The kind of a stored action. */
inline const juce::Identifier type{"type"};

/** The item, tag or collection an action is about; also the property of each child that lists
    one of many uuids.
*/
inline const juce::Identifier uuid{"uuid"};

/** The item of an action that links an item and a tag or an attribute. */
inline const juce::Identifier itemUuid{"itemUuid"};

/** The tag of an action that links items and a tag. */
inline const juce::Identifier tagUuid{"tagUuid"};

//==============================================================================
// The account record's properties that the account information reads, as the service names
// its elements. A record may hold others too; they are kept under their own names.

inline const juce::Identifier user_name{"user_name"};
inline const juce::Identifier points_balance{"points_balance"};
inline const juce::Identifier beta_features{"beta_features"};
inline const juce::Identifier autoupdate_url_mac{"autoupdate_url_mac"};
inline const juce::Identifier autoupdate_url_win{"autoupdate_url_win"};
inline const juce::Identifier subscription_level{"subscription_level"};
inline const juce::Identifier preview_limit{"preview_limit"}; ///< "off": store previews are not limited
inline const juce::Identifier free_content_limit{"free_content_limit"};
inline const juce::Identifier current_free_content_limit{"current_free_content_limit"};
inline const juce::Identifier storage_limit{"storage_limit"};
inline const juce::Identifier storage_used{"storage_used"};
inline const juce::Identifier svdrum_user{"svdrum_user"};
inline const juce::Identifier svplay_user{"svplay_user"};
inline const juce::Identifier can_add_usercontent{"can_add_usercontent"};
} // namespace SyncIds
