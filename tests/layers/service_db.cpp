// Built as part of a library of the service layer, this must not compile: the db layer is not one it may include.
#include "db/Connection.h"
