#pragma once

#include <api/product_information_database.h>
#include <api/sv_api.h>
#include <collections/sv_advanced_product_database.h>
#include <collections/sv_collections.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/sv_archive_database.h>
#include <foundation/sv_startup_class_interface.h>
#include <foundation/z_backup_agent.h>
#include <network/curl_manager.h>
#include <network/curl_worker_thread.h>

#include <foundation/sv_message_manager.h>
#include <foundation/sv_thread_pool.h>
#include <foundation/z_file_logger.h>
#include <svsdk/sv_tag_manager.h>
#include <zel/zel_app_options.h>

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <mutex>

/*
    Stand-ins for the long-lived services that are not built yet.

    Each class carries the name and the constructor inputs of the service it stands for, so that
    the start-up agents already pass what the real service takes, and offers only what the agents,
    the session cycle and the status lamps ask of it. A stand-in does no real work: it becomes
    ready at once and keeps no data.

    When a service arrives, its stand-in is deleted from here and the README beside this file, and
    the agents include the real header instead; the agent list stays as it is.
*/

