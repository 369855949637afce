// Built as part of a library of the monitor layer, this must not compile: the service layer is not one it may include.
#include "service/Log.h"
