// Descriptors 0, 1 and 2 open before anything else: a program started with one of them closed
// (`2>&-`) would otherwise hand that number to the next file it opens, and its messages or its
// audio would go into that file.
#pragma once

// Opens the null device on each of the three that is closed. Called first thing in main.
void OpenStandardStreams();

// Whether descriptor fd (0, 1 or 2) was closed when the program started, so that "-" can be
// refused instead of reading or writing the null device.
bool StandardStreamWasClosed(int fd);
