// Watches the X display's top-left area for a starting program's window and its painted page, for
// tools/bench/startup.mjs.
//
//   screen-watch WIDTH HEIGHT STEP ENOUGH SECONDS [TOP]
//
// Every STEP-th pixel of every STEP-th row of the WIDTH x HEIGHT area at the root's top-left corner
// is sampled and its distinct colours counted, up to ENOUGH. The area holds a window once it is no
// longer all black (an Xvfb root with no window manager is black), and a painted page once it shows
// ENOUGH colours (an empty window or web view is one flat colour) in its rows from TOP down (0 when
// not given): a window whose menu bar is drawn above its web view names the bar's rows there, whose
// labels would otherwise pass for the page.
//
// The area is copied in one request into memory shared with the X server (MIT-SHM), which holds
// the single-threaded server for about half a millisecond, where copying the whole root through its
// socket (xwd) holds it for 70-160 ms; without MIT-SHM (a remote display) the sampled rows are read
// one WIDTH x 1 strip at a time. Scans follow one another with a 4 ms pause. Prints "ready" once
// connected, then "window T" and "painted T", T being the moment (CLOCK_MONOTONIC, in nanoseconds,
// the clock of Node's process.hrtime) the scan that first saw the state ended, and exits after
// "painted", or with status 2 after SECONDS without it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { kMaxColours = 64 };

static uint64_t now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

struct Area {
  Display* display;
  Window root;
  int width, height, step, enough, top;
  XImage* shared;  // the whole area in shared memory; NULL when the server offers no MIT-SHM
  XShmSegmentInfo segment;
};

// Shares a WIDTH x HEIGHT image with the server; false when it cannot (the strips are read instead).
static int share_area(struct Area* area) {
  Display* display = area->display;
  int screen = DefaultScreen(display);
  if (!XShmQueryExtension(display)) return 0;
  XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), (unsigned)DefaultDepth(display, screen),
                                  ZPixmap, NULL, &area->segment, (unsigned)area->width, (unsigned)area->height);
  if (!image) return 0;
  area->segment.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * (size_t)image->height, IPC_CREAT | 0600);
  if (area->segment.shmid < 0) {
    XDestroyImage(image);
    return 0;
  }
  area->segment.shmaddr = image->data = shmat(area->segment.shmid, NULL, 0);
  area->segment.readOnly = False;
  int attached = image->data != (char*)-1 && XShmAttach(display, &area->segment);
  XSync(display, False);
  // Marked for removal at once: the segment goes when both sides have detached, even on a crash.
  shmctl(area->segment.shmid, IPC_RMID, NULL);
  if (!attached) {
    image->data = NULL;
    XDestroyImage(image);
    return 0;
  }
  area->shared = image;
  return 1;
}

// Adds the sampled pixels of one row to `seen`; true once `enough` colours are there.
static int sample_row(XImage* image, int y, const struct Area* area, unsigned long* seen, int* count) {
  for (int x = 0; x < area->width; x += area->step) {
    unsigned long pixel = XGetPixel(image, x, y) & 0xffffff;
    int known = 0;
    for (int i = 0; i < *count && !known; i++) known = seen[i] == pixel;
    if (!known) seen[(*count)++] = pixel;
    if (*count >= area->enough) return 1;
  }
  return 0;
}

// Distinct colours in the sampled grid's rows from `top` down, up to `enough`; 0 when the only
// colour is black (or the area could not be read).
static int colours_on_screen(const struct Area* area, int top) {
  unsigned long seen[kMaxColours];
  int count = 0;
  if (area->shared && !XShmGetImage(area->display, area->root, area->shared, 0, 0, AllPlanes)) return 0;
  for (int y = top; y < area->height; y += area->step) {
    if (area->shared) {
      if (sample_row(area->shared, y, area, seen, &count)) return count;
      continue;
    }
    XImage* row = XGetImage(area->display, area->root, 0, y, (unsigned)area->width, 1, AllPlanes, ZPixmap);
    if (!row) return 0;
    int enough = sample_row(row, 0, area, seen, &count);
    XDestroyImage(row);
    if (enough) return count;
  }
  return count == 1 && seen[0] == 0 ? 0 : count;
}

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    fprintf(stderr, "usage: screen-watch WIDTH HEIGHT STEP ENOUGH SECONDS [TOP]\n");
    return 1;
  }
  struct Area area = {0};
  area.width = atoi(argv[1]);
  area.height = atoi(argv[2]);
  area.step = atoi(argv[3]);
  area.enough = atoi(argv[4]);
  double seconds = atof(argv[5]);
  area.top = argc == 7 ? atoi(argv[6]) : 0;
  if (area.width <= 0 || area.height <= 0 || area.step <= 0 || area.enough <= 1 || area.enough > kMaxColours ||
      seconds <= 0 || area.top < 0 || area.top >= area.height) {
    fprintf(stderr, "screen-watch: bad arguments\n");
    return 1;
  }
  // A display that is busy accepting other clients can refuse one for a moment: try for 5 s.
  area.display = XOpenDisplay(NULL);
  for (int tries = 0; !area.display && tries < 100; tries++) {
    struct timespec wait = {0, 50000000};
    nanosleep(&wait, NULL);
    area.display = XOpenDisplay(NULL);
  }
  if (!area.display) {
    fprintf(stderr, "screen-watch: cannot open the display\n");
    return 1;
  }
  area.root = DefaultRootWindow(area.display);
  int screen = DefaultScreen(area.display);
  if (area.width > DisplayWidth(area.display, screen) || area.height > DisplayHeight(area.display, screen)) {
    fprintf(stderr, "screen-watch: the screen is smaller than the area\n");
    return 1;
  }
  share_area(&area);
  printf("ready\n");
  fflush(stdout);
  uint64_t until = now_ns() + (uint64_t)(seconds * 1e9);
  int window_seen = 0;
  struct timespec pause = {0, 4000000};
  while (now_ns() < until) {
    int colours = colours_on_screen(&area, 0);
    uint64_t at = now_ns();
    if (colours > 0 && !window_seen) {
      window_seen = 1;
      printf("window %llu\n", (unsigned long long)at);
      fflush(stdout);
    }
    if (area.top > 0 && colours > 0) colours = colours_on_screen(&area, area.top);
    if (colours >= area.enough) {
      printf("painted %llu\n", (unsigned long long)at);
      fflush(stdout);
      return 0;
    }
    nanosleep(&pause, NULL);
  }
  return 2;
}
