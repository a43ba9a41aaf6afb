// Native side of the C++ std::regex benchmark: runs one pattern over one UTF-8 text with libc++'s
// std::regex (clang++-14 -stdlib=libc++), as a run of the module does it (every match with its
// groups, or every match's format for a global replacement), and prints the best time of several
// rounds.
//
//   cpp-native PATTERN-FILE TEXT-FILE ROUNDS [FORMAT-FILE]  ->  "<milliseconds> <matches>"
#include <time.h>

#include <regex>
#include <string>

#include "native-harness.h"

int main(int argc, char **argv) {
  if (argc < 4) return 2;
  std::string pattern = read_file(argv[1]), text = read_file(argv[2]);
  int rounds = atoi(argv[3]);
  bool replacing = argc > 4;
  std::string format = replacing ? read_file(argv[4]) : "";
  std::regex re(pattern);
  double best = 1e300;
  long matches = 0;
  for (int round = 0; round < rounds; round++) {
    double started = milliseconds();
    matches = 0;
    long offsets = 0;
    std::string replaced;
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) {
      for (size_t g = 0; g < it->size(); g++) offsets += (*it)[g].matched ? (*it)[g].first - text.begin() : -1;
      if (replacing) replaced += it->format(format);
      matches++;
    }
    double took = milliseconds() - started;
    if (took < best) best = took;
    if (offsets == 42) fputs("", stderr);  // keeps the loop's work observable
  }
  printf("%.3f %ld\n", best, matches);
  return 0;
}
