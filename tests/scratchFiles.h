// Files the loaders' tests write and read back: named for the test process,
// so that runs side by side do not meet. Include <gtest/gtest.h> first.
#ifndef BIVHIST_TESTS_SCRATCHFILES_H
#define BIVHIST_TESTS_SCRATCHFILES_H

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

inline std::string tempPath(const std::string& name) {
  return std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/bivhist-" +
         std::to_string(getpid()) + "-" + name;
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

inline std::string readFile(const std::string& path) {
  std::string bytes;
  FILE* f = fopen(path.c_str(), "rb");
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  fclose(f);
  return bytes;
}

#endif
