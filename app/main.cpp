/*
 * Passes the command line to startup::run and exits with its result.
 */
#include "app/startup.h"

int main(int argc, char** argv) {
    return startup::run(argc, argv);
}
