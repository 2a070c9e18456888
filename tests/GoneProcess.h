#pragma once
// The id of a process that has ended: a child that exits at once and has been waited for. Tests of
// the clean-up of leftovers name such a process as the owner of files a killed run left behind.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvtest {

inline pid_t goneProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int exitStatus = 0;
    ::waitpid(child, &exitStatus, 0);
    return child;
}

}  // namespace kvtest
