#pragma once

#include <browser/sv_system_context.h>

class MainContentComponent;

/** The services record for the main content component's members and its service slots as
    they are now; the browser's own parts are left empty for the browser to add.
*/
SystemContext makeSystemContext (MainContentComponent& mainContent);
