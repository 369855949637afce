#pragma once

// vortand's whole run, from the command line to the exit status.
int runService(int argc, char** argv);
