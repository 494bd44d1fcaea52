// Opening a two-band scene, as the viewer opens one from the command line
// to the image shown: the load, setImage (the stretch and the picture) and
// the first compose, each against a baseline in the same rounds; the
// absolute times are the iterations'.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/openFiles.h"
#include "bench/pairedRounds.h"
#include "bench/ratioReporter.h"
#include "tests/composedPicture.h"
#include "viewer/files/imageFiles.h"
#include "viewer/store/viewerIO.h"

namespace {

// Each of the four drivers takes a file kind, prepares its inputs off the clock and hands
// pairedRounds two closures that return seconds. Drivers that start from the file are divided by a
// plain read of that file, and those that start from a loaded image by a memcpy of an RGB picture,
// so a ratio tells how many times the bare movement of bytes a stage costs. The BM_ functions bind
// a driver to a kind.
double seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// The file's bytes read() into a buffer that is already resident: what
// the page cache gives one thread.
struct fileBytes {
  std::vector<char> buffer;
  explicit fileBytes(const std::string& path) {
    struct stat info;
    stat(path.c_str(), &info);
    buffer.assign((size_t)info.st_size, 1);
  }
  double read(const std::string& path) {
    const double start = seconds();
    int fd = open(path.c_str(), O_RDONLY);
    size_t done = 0;
    // One read() may return less than was asked, so each call continues at done; end of file (0)
    // or an error (-1) ends the loop. The :: is needed because this member hides the system call.
    for (ssize_t got; done < buffer.size() &&
                      (got = ::read(fd, buffer.data() + done, buffer.size() - done)) > 0;)
      done += (size_t)got;
    close(fd);
    benchmark::DoNotOptimize(buffer.data());
    return seconds() - start;
  }
};

// A copy of the RGB picture between two resident buffers.
struct pictureCopy {
  std::vector<unsigned char> from, to;
  // Filling both buffers touches their pages here, so copy() times the memcpy without first-touch
  // page faults.
  explicit pictureCopy(size_t bytes) : from(bytes, 1), to(bytes, 2) {}
  double copy() {
    const double start = seconds();
    memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    return seconds() - start;
  }
};

// Widened before multiplying: in int the product would overflow from a side of 26755.
size_t pictureBytes() { return (size_t)openBenchSide() * openBenchSide() * 3; }

void load(benchmark::State& state, openFileKind kind) {
  // The first call for a kind writes the file, so it has to come before the rounds.
  const std::string& path = openFilePath(kind);
  fileBytes bytes(path);
  pairedRounds(
      state,
      [&] {
        channelImage image;
        std::string error;
        const double start = seconds();
        if (!loadImageFile(path.c_str(), image, error)) state.SkipWithError(error.c_str());
        const double took = seconds() - start;
        return took;  // the image is freed after the clock stops
      },
      [&] { return bytes.read(path); });
}

void setImage(benchmark::State& state, openFileKind kind) {
  channelImage loaded;
  std::string error;
  if (!loadImageFile(openFilePath(kind).c_str(), loaded, error)) state.SkipWithError(error.c_str());
  pictureCopy picture(pictureBytes());
  pairedRounds(
      state,
      [&] {
        // A new copy and a new store each round, made before the clock starts, so no round sees
        // what an earlier setImage left.
        channelImage copy = loaded;
        viewerIO io;
        const double start = seconds();
        io.setImage(copy);
        return seconds() - start;
      },
      [&] { return picture.copy(); });
}

void firstCompose(benchmark::State& state, openFileKind kind) {
  channelImage loaded;
  std::string error;
  if (!loadImageFile(openFilePath(kind).c_str(), loaded, error)) state.SkipWithError(error.c_str());
  viewerIO io;
  io.setImage(loaded);
  pictureCopy picture(pictureBytes());
  std::vector<unsigned char> display;
  pairedRounds(
      state,
      [&] {
        // Swapping with an empty vector gives up the capacity, which clear() would keep, so every
        // round composes into an unallocated buffer as a first one does.
        std::vector<unsigned char>().swap(display);
        const double start = seconds();
        composeDisplay(io, 0.3, display);
        return seconds() - start;
      },
      [&] { return picture.copy(); });
}

// Launch to image shown, but for the window: all three in turn.
void wholeOpen(benchmark::State& state, openFileKind kind) {
  const std::string& path = openFilePath(kind);
  fileBytes bytes(path);
  pairedRounds(
      state,
      [&] {
        // The closure's locals are destroyed after the returned time is computed, so freeing them
        // is not counted.
        viewerIO io;
        channelImage image;
        std::string error;
        const double start = seconds();
        if (!loadImageFile(path.c_str(), image, error)) state.SkipWithError(error.c_str());
        io.setImage(image);
        std::vector<unsigned char> display;
        composeDisplay(io, 0.3, display);
        return seconds() - start;
      },
      [&] { return bytes.read(path); });
}

void BM_openLoad16bit(benchmark::State& s) { load(s, SIXTEEN_BIT); }
void BM_openLoadFloat(benchmark::State& s) { load(s, FLOATING); }
// The baseline reads the bytes still deflated, so the ratio includes the decoding.
void BM_openLoadDeflate(benchmark::State& s) { load(s, SIXTEEN_BIT_DEFLATE); }
void BM_openSetImage16bit(benchmark::State& s) { setImage(s, SIXTEEN_BIT); }
void BM_openSetImageFloat(benchmark::State& s) { setImage(s, FLOATING); }
void BM_openCompose16bit(benchmark::State& s) { firstCompose(s, SIXTEEN_BIT); }
void BM_openWhole16bit(benchmark::State& s) { wholeOpen(s, SIXTEEN_BIT); }
void BM_openWholeFloat(benchmark::State& s) { wholeOpen(s, FLOATING); }
void BM_openWholeDeflate(benchmark::State& s) { wholeOpen(s, SIXTEEN_BIT_DEFLATE); }

// Manual time makes the iteration's time the one pairedRounds sets. Six rounds put each side first
// three times, and the ratio reported is sorted element 6 / 2 = 3, the upper of the two middle
// ones.
#define OPEN_BENCHMARK(name) \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6)
OPEN_BENCHMARK(BM_openLoad16bit);
OPEN_BENCHMARK(BM_openLoadFloat);
OPEN_BENCHMARK(BM_openLoadDeflate);
OPEN_BENCHMARK(BM_openSetImage16bit);
OPEN_BENCHMARK(BM_openSetImageFloat);
OPEN_BENCHMARK(BM_openCompose16bit);
OPEN_BENCHMARK(BM_openWhole16bit);
OPEN_BENCHMARK(BM_openWholeFloat);
OPEN_BENCHMARK(BM_openWholeDeflate);

}  // namespace
