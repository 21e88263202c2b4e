/*
 * Sets one signal's disposition for the whole process.
 */
#include "engine/file_limits.h"

#include <csignal>

namespace engine {

void refuseWritesBeyondFileSizeLimit() {
    // An ignored signal stays ignored across fork and exec.
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace engine
