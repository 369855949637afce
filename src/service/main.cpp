/*
 * Hands the program's arguments to runService and returns its exit status.
 */
#include "service/ServiceMain.h"

int main(int argc, char** argv)
{
    return runService(argc, argv);
}
