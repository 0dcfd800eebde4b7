// Ctrl-C (SIGINT), termination (SIGTERM) and a closed terminal (SIGHUP) at any point of a run,
// also while it waits on an idle pipe or FIFO: the temporary files of the outputs not yet
// complete are removed, one line says so, and the program ends as that signal ends a program
// (the shell reports 130, 143 or 129). A signal ignored when the program started (nohup's
// SIGHUP) stays ignored. On Windows, Ctrl-C and Ctrl-Break end it with 130 and 149.
#pragma once

// Starts watching: installs the handler of the signals. Called once, at the start of a command.
void WatchForInterruption();
