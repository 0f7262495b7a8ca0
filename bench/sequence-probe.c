/* Types a key sequence through XTest and measures the time from the press of
 * its last key until the command bound to it starts. The command is
 * `sequence-mark FIFO` (sequence-mark.c): it writes the time it started to the
 * FIFO and exits.
 *   sequence-probe FIFO ROUNDS LEADER KEY...
 * LEADER is a chord such as "ctrl+k", each KEY an X keysym name ("a"). The
 * whole sequence is typed until it first fires (up to 120 s: the daemon is then
 * live), then ROUNDS times, one line per round in microseconds. Exits 1 when a
 * command does not start within 60 s. */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static long long nowUs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

static void pauseMs(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

/* The start time of the next command, or -1 after `timeoutMs`. */
static long long awaitMark(int fd, int timeoutMs) {
  static char buffer[256];
  static size_t held = 0;
  const long long deadline = nowUs() + timeoutMs * 1000LL;
  for (;;) {
    char* newline = memchr(buffer, '\n', held);
    if (newline) {
      const long long value = atoll(buffer);
      held -= (size_t)(newline + 1 - buffer);
      memmove(buffer, newline + 1, held);
      return value;
    }
    const long long left = deadline - nowUs();
    if (left <= 0) return -1;
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, (int)(left / 1000) + 1) <= 0) continue;
    const ssize_t n = read(fd, buffer + held, sizeof buffer - held);
    if (n > 0) held += (size_t)n;
  }
}

static void key(Display* display, KeyCode code, Bool press) {
  XTestFakeKeyEvent(display, code, press, CurrentTime);
  XSync(display, False);
}

static KeyCode keycodeOf(Display* display, const char* name) {
  const KeySym sym = XStringToKeysym(name);
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
  if (!code) {
    fprintf(stderr, "sequence-probe: no key named %s\n", name);
    exit(2);
  }
  return code;
}

/* Everything but the last key, at a quick typist's pace. */
static void typePrefix(Display* display, KeyCode modifier, KeyCode leader, const KeyCode* keys, int count) {
  key(display, modifier, True);
  key(display, leader, True);
  key(display, leader, False);
  key(display, modifier, False);
  pauseMs(30);
  for (int i = 0; i + 1 < count; ++i) {
    key(display, keys[i], True);
    key(display, keys[i], False);
    pauseMs(30);
  }
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: sequence-probe FIFO ROUNDS LEADER KEY...\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) return 2;
  /* Read and write: the FIFO never reports an end while no command has it open. */
  const int fd = open(argv[1], O_RDWR | O_NONBLOCK);
  if (fd < 0) return 2;
  const int rounds = atoi(argv[2]);
  char leaderText[64];
  snprintf(leaderText, sizeof leaderText, "%s", argv[3]);
  char* plus = strchr(leaderText, '+');
  if (!plus) return 2;
  *plus = 0;
  const KeyCode modifier = keycodeOf(display, strcmp(leaderText, "ctrl") == 0 ? "Control_L" : leaderText);
  const KeyCode leader = keycodeOf(display, plus + 1);
  const int count = argc - 4;
  KeyCode keys[16];
  if (count > 16) return 2;
  for (int i = 0; i < count; ++i) keys[i] = keycodeOf(display, argv[4 + i]);

  const long long liveBy = nowUs() + 120000000LL;
  for (;;) {
    typePrefix(display, modifier, leader, keys, count);
    key(display, keys[count - 1], True);
    key(display, keys[count - 1], False);
    if (awaitMark(fd, 10000) >= 0) break;
    if (nowUs() > liveBy) {
      fprintf(stderr, "sequence-probe: the sequence never ran its command\n");
      return 1;
    }
  }
  pauseMs(300);
  while (awaitMark(fd, 0) >= 0) {
  }

  for (int r = 0; r < rounds; ++r) {
    typePrefix(display, modifier, leader, keys, count);
    const long long pressed = nowUs();
    XTestFakeKeyEvent(display, keys[count - 1], True, CurrentTime);
    XFlush(display);
    const long long started = awaitMark(fd, 60000);
    key(display, keys[count - 1], False);
    if (started < 0) {
      fprintf(stderr, "sequence-probe: round %d never ran its command\n", r + 1);
      return 1;
    }
    printf("%lld\n", started - pressed);
    fflush(stdout);
    pauseMs(100);
  }
  return 0;
}
