/*
 * Program entry point: runs runVortan and returns its exit code.
 */
#include "shell/Startup.h"

int main(int argc, char** argv)
{
    return runVortan(argc, argv);
}
