// Built as part of a library of the db layer, this must not compile: the monitor layer is not one it may include.
#include "monitor/TickResult.h"
