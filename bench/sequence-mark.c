/* The command that bench/sequence-probe.c times: writes the time it started
 * (CLOCK_MONOTONIC, microseconds) as one line to the FIFO it is given. Built
 * static and small, so that starting it costs both daemons as little as can be.
 *   sequence-mark FIFO */
#include <fcntl.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  if (argc != 2) return 2;
  const int fd = open(argv[1], O_WRONLY | O_NONBLOCK);
  if (fd < 0) return 1;
  char line[32];
  const int length = snprintf(line, sizeof line, "%lld\n", t.tv_sec * 1000000LL + t.tv_nsec / 1000);
  const int ok = write(fd, line, (size_t)length) == length;
  close(fd);
  return ok ? 0 : 1;
}
