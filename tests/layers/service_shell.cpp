// Built as part of a library of the service layer, this must not compile: the shell layer is not one it may include.
#include "shell/Dialogs.h"
