// Built as part of a library of the db layer, this must not compile: the settings layer is not one it may include.
#include "settings/Settings.h"
