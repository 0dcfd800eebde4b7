// What an output's name stands for when xarphost writes it. A regular file, or a name of none
// yet, is written under a temporary name beside it and renamed over it (TemporaryOutput). A
// symbolic link stands for the file at the end of its links, which is written the same way while
// the link stays. A FIFO or a device (also at the end of links) is written into directly, as a
// stream: replacing it with a file would leave its reader with nothing and the device unchanged.
#pragma once

#include <string>

struct OutputTarget {
  std::string file;     // what is written: the name, or the end of its links
  bool stream = false;  // a FIFO or a device, written into directly
};

// Throws std::runtime_error naming the output for a loop of symbolic links.
OutputTarget ResolveOutputTarget(const std::string& name);
