// bivhist-apply SELECTION IMAGE... [-o DIR] [--force] [--classify SIGNATURES]:
// a selection saved in the viewer applied to each image, without a
// display. Each image gets its mask and its statistics CSV, and with
// signatures its class map; a line a image on standard output tells its
// status and its pixels under each mark and class, progress and failures
// go to standard error, and the status is 1 when any image failed, 2 when
// none could be tried. With --classify the selection may be left out.
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include <string>
#include <vector>

#include "batch/applyRun.h"
#include "viewer/files/imageFiles.h"
#include "viewer/files/selectionFile.h"
#include "viewer/files/wholeFile.h"
#include "viewer/store/markLegend.h"
#include "viewer/store/markMixer.h"

namespace {

void usage(FILE* out) {
  fputs("Usage: bivhist-apply SELECTION IMAGE... [-o DIR] [--force] [--classify SIGNATURES]\n"
        "       bivhist-apply --classify SIGNATURES IMAGE... [-o DIR] [--force]\n"
        "Marks each image's pixels by a selection saved in bivhist-viewer (File > Save\n"
        "selection) and writes NAME-marks.tif and NAME-statistics.csv beside it, or in DIR.\n"
        "  -o DIR    write the outputs into DIR\n"
        "  --force   replace outputs that exist\n"
        "  --in-bands  read TIFFs a band of rows at a time even where they fit in memory\n"
        "  --classify SIGNATURES  also classify each image by the class signatures saved\n"
        "            in the viewer's Classify window, into NAME-classes.tif; the first\n"
        "            file is then the selection only when it is one\n"
        "  --version print the version\n",
        out);
}

// "0:4000 1:1000": the pixels of each value.
std::string countsText(const size_t* counts) {
  std::string text;
  for (int v = 0; v < 256; v++)
    if (counts[v]) text += (text.empty() ? "" : " ") + std::to_string(v) + ":" + std::to_string(counts[v]);
  return text;
}

// "ok 0:4000 1:1000" or "failed: why", tab-separated after the path; with
// a class map, its pixels of each class after another tab, and the mask's
// counts empty where no selection was given.
void summaryLine(const imageOutcome& o, bool classified) {
  std::string line = o.image + "\t";
  if (!o.done) {
    line += "failed\t" + o.error;
  } else {
    line += "ok\t" + countsText(o.counts);
    if (classified) line += "\t" + countsText(o.classCounts);
  }
  for (char& c : line)
    if (c == '\n') c = ' ';
  printf("%s\n", line.c_str());
  fflush(stdout);
}

// Slurm ends a task past its time with SIGTERM: the mask or statistics
// being written goes with the process, not left under its hidden name.
void ending_handler(int signal) {
  abandonSaves();
  raise(signal);  // the default action, restored as the handler was entered
}

void catchEndingSignals() {
  struct sigaction action = {};
  action.sa_handler = ending_handler;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction before;
    // A signal ignored by whoever started it (nohup) stays ignored.
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace

// Whether the file begins as a selection does: with --classify the first
// file may be one, or the first image.
bool isSelectionFile(const std::string& path) {
  std::string error;
  FILE* file = openRegularFile(path.c_str(), error);
  if (!file) return false;
  const char magic[] = "bivhist-selection";
  char start[sizeof magic] = {};
  const bool is = fread(start, 1, sizeof magic - 1, file) == sizeof magic - 1 &&
                  memcmp(start, magic, sizeof magic - 1) == 0;
  fclose(file);
  return is;
}

int main(int argc, char** argv) {
  applyOptions options;
  std::vector<std::string> paths;
  std::string signaturesPath;
  bool classify = false;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      usage(stdout);
      return 0;
    } else if (a == "-o") {
      if (++i == argc) {
        fputs("bivhist-apply: -o needs a folder\n", stderr);
        return 2;
      }
      options.outputFolder = argv[i];
    } else if (a == "--force") {
      options.force = true;
    } else if (a == "--in-bands") {
      options.inBands = true;
    } else if (a == "--version") {
      printf("bivhist-apply %s\n", BIVHIST_VERSION);
      return 0;
    } else if (a == "--classify") {
      if (++i == argc) {
        fputs("bivhist-apply: --classify needs a signatures file\n", stderr);
        return 2;
      }
      signaturesPath = argv[i], classify = true;
    } else if (a.size() > 1 && a[0] == '-' && a != "--") {
      fprintf(stderr, "bivhist-apply: unknown option '%s'\n", a.c_str());
      usage(stderr);
      return 2;
    } else {
      if (a == "--" && ++i == argc) break;
      paths.push_back(argv[i]);
    }
  }
  const bool selected = !classify || (!paths.empty() && isSelectionFile(paths[0]));
  if (paths.size() < (selected ? 2u : 1u)) {
    usage(stderr);
    return 2;
  }
  if (!options.outputFolder.empty()) {
    struct stat st;
    if (stat(options.outputFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      fprintf(stderr, "bivhist-apply: '%s' is not a folder\n", options.outputFolder.c_str());
      return 2;
    }
  }
  catchEndingSignals();
  knowGeoTiffTags();
  selection chosen;
  std::string error;
  if (selected && !loadSelectionFile(paths[0].c_str(), chosen, error)) {
    fprintf(stderr, "bivhist-apply: cannot read the selection '%s': %s\n", paths[0].c_str(),
            error.c_str());
    return 2;
  }
  signatureSet signatures;
  if (classify) {
    if (!loadSignaturesFile(signaturesPath.c_str(), signatures, error)) {
      fprintf(stderr, "bivhist-apply: cannot read the signatures '%s': %s\n",
              signaturesPath.c_str(), error.c_str());
      return 2;
    }
    options.signatures = &signatures;
  }
  if (!selected) paths.insert(paths.begin(), "");  // the images from 1, as with a selection
  const size_t images = paths.size() - 1;
  size_t failed = 0;
  std::vector<std::string> written;
  // The files written, as the file system knows them: "a.tif" and "./a.png"
  // name one mask by two paths.
  std::vector<std::pair<dev_t, ino_t>> writtenFiles;
  auto writtenBefore = [&](const std::string& mask) {
    if (std::find(written.begin(), written.end(), mask) != written.end()) return true;
    struct stat st;
    return stat(mask.c_str(), &st) == 0 &&
           std::find(writtenFiles.begin(), writtenFiles.end(),
                     std::make_pair(st.st_dev, st.st_ino)) != writtenFiles.end();
  };
  for (size_t k = 1; k <= images; k++) {
    fprintf(stderr, "[%zu/%zu] %s\n", k, images, paths[k].c_str());
    imageOutcome outcome;
    std::string mask, statistics;
    outputPaths(paths[k], options, mask, statistics);
    // The first output names the image's outputs: each goes with the others.
    if (!selected) mask = classesPath(paths[k], options);
    // Two images of one name into one folder would overwrite each other.
    if (writtenBefore(mask)) {
      outcome.image = paths[k];
      outcome.error = "an earlier image of this run wrote '" + mask + "'";
    } else {
      applyToImageFile(selected ? &chosen : nullptr, paths[k], options, outcome);
      if (outcome.done) {
        written.push_back(mask);
        struct stat st;
        if (stat(mask.c_str(), &st) == 0) writtenFiles.emplace_back(st.st_dev, st.st_ino);
      }
    }
    if (!outcome.done) {
      failed++;
      fprintf(stderr, "bivhist-apply: %s: %s\n", paths[k].c_str(), outcome.error.c_str());
    }
    summaryLine(outcome, classify);
  }
  fprintf(stderr, "bivhist-apply: %zu of %zu images done\n", images - failed, images);
  return failed ? 1 : 0;
}
