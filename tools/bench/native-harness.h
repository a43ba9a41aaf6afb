// What the native benchmark harnesses share: reading a whole file, and a monotonic clock in
// milliseconds for timing their rounds.
#ifndef NATIVE_HARNESS_H
#define NATIVE_HARNESS_H

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

// The whole file, with a NUL after it; its length in bytes goes to *length. Exits on failure.
static char *read_file(const char *path, size_t *length) {
  FILE *file = fopen(path, "rb");
  if (file == NULL) {
    perror(path);
    exit(1);
  }
  fseek(file, 0, SEEK_END);
  long bytes = ftell(file);
  fseek(file, 0, SEEK_SET);
  char *data = (char *)malloc(bytes + 1);
  if (fread(data, 1, bytes, file) != (size_t)bytes) {
    perror(path);
    exit(1);
  }
  data[bytes] = 0;
  fclose(file);
  *length = bytes;
  return data;
}

static double milliseconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

#ifdef __cplusplus
#include <string>

// The whole file as a string.
static std::string read_file(const char *path) {
  size_t length;
  char *data = read_file(path, &length);
  std::string bytes(data, length);
  free(data);
  return bytes;
}
#endif

#endif
