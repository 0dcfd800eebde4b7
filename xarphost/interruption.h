// Ctrl-C and termination requests while files are processed: noted, so that the run stops
// between two host frames and removes its temporary files instead of leaving them behind.
#pragma once

// Installs the handlers for SIGINT and SIGTERM. Called once, at the start of a command.
void WatchForInterruption();

// Whether an interruption was requested since WatchForInterruption.
bool InterruptionRequested();
