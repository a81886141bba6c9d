// vornbass-examples: writes the README's example bass line and kick track into a folder;
// scripts/make-examples.sh runs it for the repository's examples/ folder.
#include <cstdio>
#include <string>

#include "examplefiles.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs("usage: vornbass-examples FOLDER\n", stderr);
    return 2;
  }
  std::string error;
  if (!bass::render::writeExampleFiles(argv[1], error)) {
    std::fprintf(stderr, "vornbass-examples: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
