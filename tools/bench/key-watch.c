// Presses keys as the X server's own input (XTest) and times each until the screen changes where
// its character is to be drawn, for tools/bench/key-echo.mjs. Commands come on standard input, one
// a line, and each is answered with one line:
//
//   find RRGGBB                      "at X Y": the first pixel of that colour on the screen, or "none"
//   key X Y W H KEYSYM SECONDS       presses and releases KEYSYM (an X key name: m, BackSpace,
//                                    parenleft; with Shift where the keyboard map wants it);
//                                    "drawn MS" once a pixel of the W x H area at X, Y differs from
//                                    what it showed before the press, MS the milliseconds since the
//                                    press; "none" after SECONDS without a change
//   press KEYSYM                     presses and releases KEYSYM, watching nothing: "pressed"
//
// The area is copied into memory shared with the X server (MIT-SHM) about every half millisecond:
// a small area holds the server for a few microseconds a copy. The time is the end of the copy that
// first saw the change, so a figure is at most one copy late.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static uint64_t now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

static void pause_us(long us) {
  struct timespec wait = {0, us * 1000};
  nanosleep(&wait, NULL);
}

// An image of `width` x `height` in memory shared with the server; NULL when the server has no MIT-SHM.
static XImage* shared_image(Display* display, XShmSegmentInfo* segment, int width, int height) {
  int screen = DefaultScreen(display);
  XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), (unsigned)DefaultDepth(display, screen), ZPixmap,
                                  NULL, segment, (unsigned)width, (unsigned)height);
  if (!image) return NULL;
  segment->shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * (size_t)image->height, IPC_CREAT | 0600);
  if (segment->shmid < 0) {
    XDestroyImage(image);
    return NULL;
  }
  segment->shmaddr = image->data = shmat(segment->shmid, NULL, 0);
  segment->readOnly = False;
  int attached = image->data != (char*)-1 && XShmAttach(display, segment);
  XSync(display, False);
  // Marked for removal at once: the segment goes when both sides have detached, even on a crash.
  shmctl(segment->shmid, IPC_RMID, NULL);
  if (!attached) {
    image->data = NULL;
    XDestroyImage(image);
    return NULL;
  }
  return image;
}

static void drop_image(Display* display, XImage* image, XShmSegmentInfo* segment) {
  XShmDetach(display, segment);
  shmdt(segment->shmaddr);
  image->data = NULL;
  XDestroyImage(image);
}

// The area's pixels now, into `image` (shared) or a fresh image (without MIT-SHM); NULL on failure.
static XImage* copy_area(Display* display, Window root, XImage* shared, int x, int y, int width, int height) {
  if (shared) return XShmGetImage(display, root, shared, x, y, AllPlanes) ? shared : NULL;
  return XGetImage(display, root, x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
}

static void find_colour(Display* display, Window root, int width, int height, unsigned long colour) {
  XImage* image = XGetImage(display, root, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
  if (image) {
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < width; x++) {
        if ((XGetPixel(image, x, y) & 0xffffff) == colour) {
          printf("at %d %d\n", x, y);
          XDestroyImage(image);
          return;
        }
      }
    }
    XDestroyImage(image);
  }
  printf("none\n");
}

// The key that types `name`, and whether Shift must be held for it; false when the map has none.
static int key_of(Display* display, const char* name, KeyCode* code, int* shifted) {
  KeySym symbol = XStringToKeysym(name);
  *code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
  if (*code == 0) return 0;
  *shifted = XkbKeycodeToKeysym(display, *code, 0, 0) != symbol && XkbKeycodeToKeysym(display, *code, 0, 1) == symbol;
  return 1;
}

static void press(Display* display, KeyCode code, int shifted) {
  KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
  if (shifted) XTestFakeKeyEvent(display, shift, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (shifted) XTestFakeKeyEvent(display, shift, False, CurrentTime);
  XFlush(display);
}

static void press_and_watch(Display* display, Window root, int x, int y, int width, int height, const char* name, double seconds) {
  KeyCode code;
  int shifted;
  if (!key_of(display, name, &code, &shifted)) {
    printf("none\n");
    return;
  }
  XShmSegmentInfo segment;
  XImage* shared = XShmQueryExtension(display) ? shared_image(display, &segment, width, height) : NULL;
  size_t size = (size_t)height * (size_t)(shared ? shared->bytes_per_line : 0);
  XImage* before = copy_area(display, root, shared, x, y, width, height);
  if (!before) {
    printf("none\n");
    return;
  }
  // The picture before the press, kept apart from the shared image that the copies overwrite.
  char* kept = NULL;
  if (shared) {
    kept = malloc(size);
    memcpy(kept, shared->data, size);
  }
  press(display, code, shifted);
  uint64_t pressed = now_ns();
  uint64_t until = pressed + (uint64_t)(seconds * 1e9);
  int changed = 0;
  uint64_t at = 0;
  while (!changed && now_ns() < until) {
    pause_us(500);
    XImage* now = copy_area(display, root, shared, x, y, width, height);
    at = now_ns();
    if (!now) break;
    if (shared) {
      changed = memcmp(kept, shared->data, size) != 0;
    } else {
      for (int row = 0; row < height && !changed; row++)
        for (int column = 0; column < width && !changed; column++)
          changed = XGetPixel(now, column, row) != XGetPixel(before, column, row);
      XDestroyImage(now);
    }
  }
  if (changed) printf("drawn %.2f\n", (double)(at - pressed) / 1e6);
  else printf("none\n");
  free(kept);
  if (shared) drop_image(display, shared, &segment);
  else XDestroyImage(before);
}

int main(void) {
  // A display that is busy accepting other clients can refuse one for a moment: try for 5 s.
  Display* display = XOpenDisplay(NULL);
  for (int tries = 0; !display && tries < 100; tries++) {
    pause_us(50000);
    display = XOpenDisplay(NULL);
  }
  int event, error, major, minor;
  if (!display || !XTestQueryExtension(display, &event, &error, &major, &minor)) {
    fprintf(stderr, "key-watch: no display with the XTest extension\n");
    return 1;
  }
  Window root = DefaultRootWindow(display);
  int screen = DefaultScreen(display);
  int screen_width = DisplayWidth(display, screen);
  int screen_height = DisplayHeight(display, screen);
  printf("ready\n");
  fflush(stdout);
  char line[256];
  while (fgets(line, sizeof line, stdin)) {
    unsigned long colour;
    int x, y, width, height;
    char name[64];
    double seconds;
    KeyCode code;
    int shifted;
    if (sscanf(line, "find %lx", &colour) == 1) {
      find_colour(display, root, screen_width, screen_height, colour);
    } else if (sscanf(line, "press %63s", name) == 1 && key_of(display, name, &code, &shifted)) {
      press(display, code, shifted);
      printf("pressed\n");
    } else if (sscanf(line, "key %d %d %d %d %63s %lf", &x, &y, &width, &height, name, &seconds) == 6 && x >= 0 && y >= 0 &&
               width > 0 && height > 0 && x + width <= screen_width && y + height <= screen_height && seconds > 0) {
      press_and_watch(display, root, x, y, width, height, name, seconds);
    } else {
      printf("none\n");
    }
    fflush(stdout);
  }
  XCloseDisplay(display);
  return 0;
}
