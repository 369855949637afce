// Built as part of a library of the monitor layer, this must not compile: the shell layer is not one it may include.
#include "shell/MainWindow.h"
