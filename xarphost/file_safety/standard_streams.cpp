/*
 * Points closed standard descriptors at the null device and records which ones were closed, for
 * StandardStreamWasClosed to report later.
 */
#include "xarphost/file_safety/standard_streams.h"

#include <fcntl.h>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

bool closedAtStart[3] = {false, false, false};

bool IsOpen(int fd) {
#if defined(_WIN32)
  return _get_osfhandle(fd) != -1;
#else
  return fcntl(fd, F_GETFD) != -1;
#endif
}

}  // namespace

void OpenStandardStreams() {
  for (int fd = 0; fd < 3; ++fd) {
    if (IsOpen(fd)) continue;
    // Set before the open, since afterwards IsOpen can no longer tell.
    closedAtStart[fd] = true;
    // The lowest free descriptor, which is fd itself since those below it are open.
#if defined(_WIN32)
    const int opened = _open("NUL", _O_RDWR);
    if (opened != fd && opened >= 0) {
      _dup2(opened, fd);
      _close(opened);
    }
#else
    const int opened = open("/dev/null", O_RDWR);
    // With only 1 closed, open returns 1 itself, which must stay open.
    if (opened != fd && opened >= 0) {
      dup2(opened, fd);
      close(opened);
    }
#endif
  }
}

bool StandardStreamWasClosed(int fd) {
  // Numbers outside 0 to 2 give false without indexing the array.
  return fd >= 0 && fd < 3 && closedAtStart[fd];
}
