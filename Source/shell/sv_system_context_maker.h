#pragma once

#include <browser/sv_system_context.h>
#include <local_api_routes/sv_local_api_route_services.h>

class MainContentComponent;

/** The services record for the main content component's members and its service slots as
    they are now; the browser's own parts are left empty for the browser to add.
*/
SystemContext makeSystemContext (MainContentComponent& mainContent);

/** What the local API's routes answer from, taken from the browser's services: the services
    themselves, and the covers, the purchase queue and the internal links, which only the rooms
    with views reach. The purchase queue is reached only while the browser exists.
*/
LocalApiRouteServices makeLocalApiRouteServices (const SystemContext& services);
