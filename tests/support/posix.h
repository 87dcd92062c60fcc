#pragma once
// Process control for tests (fork, pipes, exec, waiting, signals). Tests reach the OS through
// platform/ like everything else; starting and watching child processes is the one thing they need
// that the engine never does, so tests/support/ is the listed exception of the include check.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
