#pragma once

// How the engine meets the process's limit on the size of the files it writes.

namespace engine {

// Makes a write beyond the process's file-size limit fail with EFBIG, which the engine refuses as
// a full disk, instead of ending the process with SIGXFSZ and losing the pending row. Called once
// at start-up, before any file is written.
void refuseWritesBeyondFileSizeLimit();

}  // namespace engine
