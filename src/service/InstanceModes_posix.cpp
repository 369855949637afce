#include "InstanceModes.h"

#include "Service.h"

int runInstanceMode(const ServiceOptions&, const Log& log)
{
    // parseCommandLine gives none of these modes here: systemd makes the instances.
    log.error(QStringLiteral("vortand has no instances of its own here: systemd makes them (vortand@NAME)"));
    return Service::exitUsage;
}
