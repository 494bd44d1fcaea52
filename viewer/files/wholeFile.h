// A file written whole under a name of its own beside the file a path
// finally names, synced, and renamed over it: a failure at any point leaves
// what was there, a crash the old file or the new one, never half of one.
// The writers of the viewer's files share it.
#ifndef BIVHIST_VIEWER_FILES_WHOLEFILE_H
#define BIVHIST_VIEWER_FILES_WHOLEFILE_H

#include <stddef.h>

#include <string>

struct fileWriter {
  int fd;
  int firstError;  // the errno of the first write that failed: the one that says why
};

// Every byte, or false with the writer's firstError set.
bool writeBytes(fileWriter& writer, const void* data, size_t size);

// The file a save to `path` replaces: `path` itself, or the file its chain
// of symbolic links ends at. A link that another user may have planted in a
// shared folder (/tmp) is refused, as the kernel's fs.protected_symlinks
// refuses it, and `error` says which link and why.
bool fileToReplace(const char* path, std::string& target, std::string& error);

// `writeContent` puts the content on the writer and says whether all of it
// went. On failure nothing is left behind, the old file stays, and `error`
// says why in plain words.
bool writeFileWhole(const char* path, bool (*writeContent)(fileWriter& writer, const void* content),
                    const void* content, std::string& error);

// For a handler of the signals that end the viewer, and safe in one: the
// temporary of the save under way is removed, and every save fails at its
// next write ("the viewer was told to end") until resumeSaves.
void abandonSaves();
// Saves write again: for the one that keeps what the viewer would lose.
void resumeSaves();

#endif
