// Built as part of a library of the shell layer, this must not compile: the db layer is not one it may include.
#include "db/Connection.h"
