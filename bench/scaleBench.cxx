// The scale table: for each size (BIVHIST_SCALE_MP, "1,8,24,50,120" by
// default) and type (BIVHIST_SCALE_TYPES, "u16,f32"), a clustered two-band
// TIFF written to /tmp/s-scale/, opened in the viewer's windows and worked
// as a user does; printed as markdown tables, a size a table.
// Each image is worked in processes of its own, so that one's memory is
// not another's peak: one times the steps against their baselines, one
// does them once with no baseline beside them and reports the memory.
// With BIVHIST_SCALE_LOCK naming a lock file, each size above 24 MP takes it
// while it runs, so that no two such runs share the machine's memory.
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bench/scaleFigures.h"
#include "bench/scaleScene.h"
#include "bench/scaleSession.h"

namespace {

// measure() creates this directory on demand and puts one scene file in it per image; each file is
// removed once its image is done, and the directory stays.
const char* folder = "/tmp/s-scale";

// One image of the run: mp picks the table it goes into, floating its column there.
struct sizeAndType {
  int mp;
  bool floating;
  // The images are square, with the side rounded to the nearest pixel: 8 MP gives sqrt(8e6) =
  // 2828.4, so 2828. 120 is set apart, as the formula would give 10954 instead of 10980.
  int side() const { return mp == 120 ? 10980 : (int)(sqrt(mp * 1e6) + 0.5); }
  const char* typeName() const { return floating ? "f32" : "u16"; }
};

// An empty variable counts as unset. Sizes keep the order of the list and duplicates stay, so
// "8,8" measures twice. A bad list ends the process with status 2 before any image is written.
std::vector<int> sizesWanted() {
  const char* list = getenv("BIVHIST_SCALE_MP");
  std::string text = list && *list ? list : "1,8,24,50,120";
  std::vector<int> sizes;
  for (char* p = &text[0]; *p;) {
    char* end;
    const long mp = strtol(p, &end, 10);
    // end == p means that strtol found no digits, as in "1,,8" or in what is left of "8MP" after
    // the 8.
    if (end == p || mp < 1 || mp > 200) {
      fprintf(stderr, "bivhist_scale: BIVHIST_SCALE_MP is a list of megapixels, 1 to 200\n");
      exit(2);
    }
    sizes.push_back((int)mp);
    // Steps over one comma, so a trailing one is accepted. Anything else is left for the next
    // strtol, which skips blanks: "1 8" reads as two sizes, while "1;8" is refused.
    p = *end == ',' ? end + 1 : end;
  }
  return sizes;
}

// A search for the names, so separators and order in the variable do not matter: u16 (false) comes
// before f32 (true) even for "f32,u16".
std::vector<bool> typesWanted() {
  const char* list = getenv("BIVHIST_SCALE_TYPES");
  const std::string text = list && *list ? list : "u16,f32";
  std::vector<bool> types;
  if (text.find("u16") != std::string::npos) types.push_back(false);
  if (text.find("f32") != std::string::npos) types.push_back(true);
  return types;
}

// Enough rounds for a median where a step takes milliseconds, one where
// it takes seconds.
int roundsFor(int mp) { return mp <= 8 ? 5 : mp <= 24 ? 3 : 1; }

// Runs `work` in a child process and reads back the figures it notes,
// with the child's peak resident bytes and wall seconds.
figureMap inChild(void (*work)(const std::string&, const sizeAndType&, figureMap&),
                  const std::string& path, const sizeAndType& image) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) perror("pipe"), exit(1);
  // The child inherits whatever stdout still buffers and flushes it itself before it ends; without
  // this flush, a table already printed could come out twice.
  fflush(stdout);
  const double start = secondsNow();
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    figureMap figures;
    work(path, image, figures);
    FILE* out = fdopen(pipeEnds[1], "w");
    // Keys hold spaces, so a tab parts key from value; 17 significant digits bring a double back
    // exactly.
    for (const auto& figure : figures) fprintf(out, "%s\t%.17g\n", figure.first.c_str(), figure.second);
    fclose(out);
    fflush(stdout);
    // _exit flushes no stdio buffers, which is why both streams are dealt with just before it.
    _exit(0);  // the windows and the points go with the process, at once
  }
  // The parent has to give up its own write end, or fgets below would never see the end of the
  // pipe. Reading to that end comes before wait4, since a child blocked on a full pipe would never
  // exit.
  close(pipeEnds[1]);
  figureMap figures;
  FILE* in = fdopen(pipeEnds[0], "r");
  char line[512];
  while (fgets(line, sizeof line, in)) {
    char* tab = strchr(line, '\t');
    // Ending the line at the tab leaves the key alone in it: "open\t0.5" becomes figures["open"] =
    // 0.5. A line without a tab is skipped.
    if (tab) *tab = 0, figures[line] = atof(tab + 1);
  }
  fclose(in);
  int status;
  rusage usage;
  // wait4 gives the usage of this one child, where getrusage over the children would give the
  // largest of all those reaped so far.
  wait4(child, &status, 0, &usage);
  // A child killed by a signal counts as failed too. The whole run ends here, so the scene file is
  // removed first.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "bivhist_scale: the run of %d MP %s failed\n", image.mp, image.typeName());
    unlink(path.c_str());
    exit(1);
  }
  // Linux gives ru_maxrss in kilobytes.
  figures["process peak"] = usage.ru_maxrss * 1024.0;
  figures["process seconds"] = secondsNow() - start;
  return figures;
}

// Runs in the child. The session is built here, after the fork, so that each process has its own.
void timing(const std::string& path, const sizeAndType& image, figureMap& figures) {
  scaleSession session(path, image.side(), image.floating);
  timeFigures(session, roundsFor(image.mp), figures);
}

// The peak that memoryFigures reads never falls while a process lives, so this needs a process
// that has done no timing before it.
void memory(const std::string& path, const sizeAndType& image, figureMap& figures) {
  scaleSession session(path, image.side(), image.floating);
  memoryFigures(session, figures);
}

// The lock file named, taken; -1 when none is named or the size is small.
int takeLock(int mp) {
  const char* name = getenv("BIVHIST_SCALE_LOCK");
  // Sizes up to 24 MP run without the lock, even when one is named.
  if (mp <= 24 || !name || !*name) return -1;
  const int fd = open(name, O_RDWR | O_CREAT, 0666);
  // flock waits here until another holder lets go. The forked children share the descriptor, and
  // they are reaped before main closes it, so that close releases the lock.
  if (fd < 0 || flock(fd, LOCK_EX) != 0) perror(name), exit(1);
  return fd;
}

// Writes the scene, has one child time it and a second one measure memory, then merges both sets
// of figures into the first.
figureMap measure(const sizeAndType& image) {
  // The result is not looked at, since the directory is usually there from an earlier image.
  mkdir(folder, 0777);
  const std::string path = std::string(folder) + "/scene-" + std::to_string(image.mp) + "mp-" +
                           image.typeName() + ".tif";
  std::string error;
  const double start = secondsNow();
  if (!writeScene(path, image.side(), image.floating, error)) {
    fprintf(stderr, "bivhist_scale: %s\n", error.c_str());
    unlink(path.c_str());
    exit(1);
  }
  fprintf(stderr, "bivhist_scale: %d MP %s written in %.1f s\n", image.mp, image.typeName(),
          secondsNow() - start);
  figureMap figures = inChild(timing, path, image);
  figureMap used = inChild(memory, path, image);
  // Both children open the file by its path, so it can go only after the second.
  unlink(path.c_str());
  // Both maps hold "process peak" and "process seconds". Those of the timing run keep their names,
  // and the memory run's seconds go in under another, so that neither overwrites the other.
  figures["load peak"] = used["load peak"], figures["peak"] = used["peak"];
  figures["peak added"] = used["peak added"];
  figures["timing process peak"] = figures["process peak"];
  figures["memory process seconds"] = used["process seconds"];
  return figures;
}

// The unit follows the size: 1.234 gives "1.23 s", 0.05 gives "50 ms" and 0.005 gives "5.00 ms".
std::string seconds(double s) {
  char text[32];
  if (s >= 1) snprintf(text, sizeof text, "%.2f s", s);
  else if (s >= 0.01) snprintf(text, sizeof text, "%.0f ms", s * 1000);
  else snprintf(text, sizeof text, "%.2f ms", s * 1000);
  return text;
}

// A third decimal below 0.1 keeps small ratios apart: 0.045 shows as "0.045x", which matters
// beside a goal of 0.05x.
std::string times(double ratio) {
  char text[32];
  snprintf(text, sizeof text, ratio < 0.1 ? "%.3fx" : "%.2fx", ratio);
  return text;
}

// 2500000 gives "2.50 M", 123456 gives "123 k", and 9999 is written out.
std::string count(double n) {
  char text[32];
  if (n >= 1e6) snprintf(text, sizeof text, "%.2f M", n / 1e6);
  else if (n >= 1e4) snprintf(text, sizeof text, "%.0f k", n / 1e3);
  else snprintf(text, sizeof text, "%.0f", n);
  return text;
}

// A time and its ratio to its baseline.
std::string timed(figureMap& f, const std::string& key) {
  // Relies on the ratio being stored under the key with " ratio" added, as timeFigures stores it.
  return seconds(f[key]) + " (" + times(f[key + " ratio"]) + ")";
}

// A line of the table. cell makes the text for one type from its figures; goal is only printed,
// never checked against them.
struct row {
  const char* what;
  const char* baseline;
  std::string (*cell)(figureMap&);
  const char* goal;
};

// Printed in this order. The keys in the cells must match those set in scaleFigures.cxx and
// measure() letter for letter.
const row rows[] = {
    {"Open: load + setImage + first compose + first show", "memcpy of the channel data",
     [](figureMap& f) { return timed(f, "open"); }, "<= 1.0 s at 120 MP"},
    {"Open's parts, ms a megapixel: load / setImage / compose / show", "",
     [](figureMap& f) {
       char text[96];
       snprintf(text, sizeof text, "%.1f / %.1f / %.1f / %.1f", f["load ms/MP"],
                f["setImage ms/MP"], f["compose ms/MP"], f["show ms/MP"]);
       return std::string(text);
     },
     ""},
    {"Loading peak, over the channel data", "",
     [](figureMap& f) { return times(f["load peak"]); }, "<= 1.2x"},
    {"Compute (the dialog's: subsetForBH + sort)", "the points in pixel order, fresh, + std::sort",
     [](figureMap& f) { return timed(f, "compute") + ", " + count(f["points"]) + " points"; },
     "<= 0.1x at 8 MP; <= 1.0 s at 120 MP"},
    {"Compute's parts: collection (subsetForBH) / the rest", "",
     [](figureMap& f) { return seconds(f["collection"]) + " / " + seconds(f["compute"] - f["collection"]); },
     ""},
    {"Full plot redraw", "",
     [](figureMap& f) {
       char text[32];
       // Seconds to nanoseconds, shared among the plot's points: 0.05 s for a million points is 50
       // ns a point.
       snprintf(text, sizeof text, ", %.0f ns a point", f["full draw"] * 1e9 / f["points"]);
       return seconds(f["full draw"]) + text;
     },
     ""},
    {"Reset after zooming in 3 times: plot draws, time", "one full draw",
     [](figureMap& f) {
       char text[32];
       // Points sent by Reset over those of one full draw, so 1.0 means that the plot was drawn
       // once.
       snprintf(text, sizeof text, "%.1f draws, ", f["reset draws"]);
       return text + timed(f, "reset");
     },
     "1 draw"},
    {"A 20 x 20 expose: time, points sent", "one full draw",
     [](figureMap& f) { return timed(f, "expose") + ", " + count(f["expose points"]); },
     "<= 0.05x"},
    {"Draw zoomed 8x", "one full draw at fit", [](figureMap& f) { return timed(f, "zoomed 8x"); },
     "<= 0.3x"},
    {"Brush event, 50 px, densest cluster: time, points in reach",
     "bare fl_color/fl_point and overlay store of the same points",
     [](figureMap& f) { return timed(f, "brush") + ", " + count(f["brush points"]); },
     "<= 1.5x"},
    {"The same in Density mode", "the same bare loop",
     [](figureMap& f) { return timed(f, "density brush"); }, "<= 20 ms at 120 MP"},
    {"Release after the last event", "memcpy of the RGB picture",
     [](figureMap& f) { return timed(f, "brush release"); }, "<= 50 ms at 120 MP"},
    {"The same in Density mode", "memcpy of the RGB picture",
     [](figureMap& f) { return timed(f, "density brush release"); }, "<= 50 ms at 120 MP"},
    {"Undo of a stroke of about 100 k pixels: time, pixels", "memcpy of the RGB picture",
     [](figureMap& f) { return timed(f, "undo") + ", " + count(f["undo pixels"]); },
     "<= 0.1 s at 120 MP"},
    {"Clear", "memcpy of the RGB picture", [](figureMap& f) { return timed(f, "clear"); },
     "<= 0.5 s at 120 MP"},
    {"Transparency, one roller step", "memcpy of the RGB picture (of the RGB shown)",
     [](figureMap& f) {
       // The outer ratio is to a copy of the whole RGB picture, the inner one to a copy of only as
       // many bytes as the view shows; the goal is about the inner one.
       return seconds(f["transparency"]) + " (" + times(f["transparency ratio"]) + " (" +
              times(f["transparency shown ratio"]) + "))";
     },
     "<= 1x the RGB shown"},
    {"Peak resident memory, bytes a pixel: all / above what the process held before the open", "",
     [](figureMap& f) {
       char text[32];
       snprintf(text, sizeof text, "%.1f / %.1f", f["peak"], f["peak added"]);
       return std::string(text);
     },
     ""},
};

// The map is ordered by its bool key, so the u16 column comes before f32 in the heading and in
// every row.
void printTable(int mp, int side, std::map<bool, figureMap>& results) {
  printf("\n### %d MP (%d x %d), two bands\n\n| What | Baseline |", mp, side, side);
  for (auto& r : results) printf(" %s before |", r.first ? "f32" : "u16");
  printf(" Goal |\n|---|---|");
  // One separator for each type's column; those for What, Baseline and Goal are in the strings
  // around the loop.
  for (size_t i = 0; i < results.size(); i++) printf("---|");
  printf("---|\n");
  for (const row& r : rows) {
    printf("| %s | %s |", r.what, r.baseline);
    for (auto& result : results) printf(" %s |", r.cell(result.second).c_str());
    printf(" %s |\n", r.goal);
  }
  // For 16-bit, 24 + 2 x 2 + 1 + 6 = 35; for float, 24 + 2 x 4 + 1 + 6 = 39.
  printf("\nThe data: 35 B a pixel for 16-bit, 39 B for float (24 B a point, the two channels, "
         "1 B of overlay, 3 + 3 B of RGB). Each image took");
  // The last entry is known by its address, which needs r to be a reference: it ends the sentence
  // with a full stop, the others with a semicolon.
  for (auto& r : results)
    printf(" %s %.0f s timed + %.0f s for the memory (the timed process's peak %.2f GB)%s",
           r.first ? "f32" : "u16", r.second["process seconds"], r.second["memory process seconds"],
           r.second["timing process peak"] / 1e9, &r == &*results.rbegin() ? "." : ";");
  printf("\n");
}

}  // namespace

int main() {
  const double start = secondsNow();
  double peak = 0;
  for (int mp : sizesWanted()) {
    std::map<bool, figureMap> results;
    // A size's types under one hold of the lock: 7 minutes at 120 MP.
    const int lock = takeLock(mp);
    for (bool floating : typesWanted()) {
      const sizeAndType image = {mp, floating};
      results[floating] = measure(image);
      peak = std::max(peak, results[floating]["timing process peak"]);
      fprintf(stderr, "bivhist_scale: %d MP %s done at %.0f s\n", mp, image.typeName(),
              secondsNow() - start);
    }
    // The lock is let go only after all types of the size are measured, and before the table is
    // printed.
    if (lock >= 0) close(lock);
    // As each size ends, so that a later size that fails loses only itself.
    printTable(mp, sizeAndType{mp, false}.side(), results);
  }
  printf("\nThe whole run: %.0f s; the largest process peaked at %.2f GB resident.\n",
         secondsNow() - start, peak / 1e9);
  return 0;
}
