#include "viewer/windows/recoveredMarks.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <new>
#include <unistd.h>

#include "viewer/files/wholeFile.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/viewerWindow.h"

namespace {

const char* const ending = "-recovered-marks.tif";

// The state folder: $XDG_STATE_HOME only when absolute, as the XDG base
// directory rules have it.
std::string stateFolder() {
  const char* state = getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return state;
  const char* home = getenv("HOME");
  return std::string(home && home[0] ? home : "/") + "/.local/state";
}

// FNV-1a: the same for the same path in every run and every build.
uint64_t pathHash(const std::string& path) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : path) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

// Only a file of this user's: in a folder that others may write to, a file
// of that name from anyone else is not what the viewer kept.
bool keptByUs(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

// The marks are kept only where the next open would take them from: what
// else is under that name (another user's file, a link, a pipe) is left as
// it is, and `error` says what it is.
bool keepAt(viewerIO& io, const std::string& path, std::string& error) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && !keptByUs(path)) {
    error = S_ISLNK(st.st_mode)  ? "it is a link"
            : S_ISDIR(st.st_mode) ? "is a directory"
            : !S_ISREG(st.st_mode) ? "is not a regular file"
                                   : "it is another user's file";
    return false;
  }
  // Ending on a signal at the memory cap, a save that cannot have its buffers
  // is one more place that failed, not a reason to lose the other.
  try {
    return io.marks.saveMarks(path.c_str(), error);
  } catch (const std::bad_alloc&) {
    error = "there is no memory left to write it";
    return false;
  }
}

// Each folder of the path that is not there yet, private as the XDG rules
// want the state folder.
void makeFolders(const std::string& folder) {
  for (size_t slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1))
    mkdir(folder.substr(0, slash).c_str(), 0700);
  mkdir(folder.c_str(), 0700);
}

}  // namespace

std::string recoveryBesideImage(const std::string& imageName) {
  return fileBesideImage(imageName, ending);
}

std::string recoveryInStateFolder(const std::string& imageName) {
  const std::string besides = fileBesideImage(imageName, "");
  const std::string name = besides.substr(besides.rfind('/') + 1).substr(0, 100);
  char hash[20];
  snprintf(hash, sizeof hash, "-%016llx", (unsigned long long)pathHash(besides));
  return stateFolder() + "/bivhist-viewer/" + name + hash + ending;
}

std::string keepUnsavedMarks(viewerIO& io, const std::string& imageName) {
  // The signal stopped the save under way; this one is to finish.
  resumeSaves();
  const std::string beside = recoveryBesideImage(imageName);
  std::string besideError, stateError;
  if (keepAt(io, beside, besideError))
    return "the marks that were not saved are kept in '" + beside +
           "', and offered when the image is next opened";
  const std::string inState = recoveryInStateFolder(imageName);
  makeFolders(inState.substr(0, inState.rfind('/')));
  if (keepAt(io, inState, stateError))
    return "the marks that were not saved could not be kept beside the image ('" + beside +
           "': " + besideError + "), so they are kept in '" + inState +
           "', and offered when the image is next opened";
  return "the marks that were not saved could not be kept: '" + beside + "': " + besideError +
         "; '" + inState + "': " + stateError;
}

std::string recoveredMarksFor(const std::string& imageName) {
  for (const std::string& path : {recoveryBesideImage(imageName), recoveryInStateFolder(imageName)})
    if (keptByUs(path)) return path;
  return "";
}
