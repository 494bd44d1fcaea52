// Files written whole under a name of their own beside the target and then
// renamed over it, so that a failure at any point leaves whatever was there
// before, and a crash leaves the old file or the new one, never half of one.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <string>

#include "viewer/files/wholeFile.h"

namespace {

// The temporary of the save under way, for a signal's handler to remove: a
// buffer of its own, since a handler may not allocate, and a flag that the
// handler and the save each take once, so that only one of them acts on it.
char pendingTemporary[PATH_MAX + 8];
std::atomic<bool> temporaryPending(false);
// Set by a signal that ends the viewer: the save under way fails at its
// next write, rather than keep the viewer for seconds more.
std::atomic<bool> savesAbandoned(false);
static_assert(std::atomic<bool>::is_always_lock_free, "taken in a signal handler");

// A path too long for the buffer is the save's alone to remove.
bool holdTemporary(const std::string& temporary) {
  if (temporary.size() >= sizeof pendingTemporary) return false;
  memcpy(pendingTemporary, temporary.c_str(), temporary.size() + 1);
  temporaryPending = true;
  return true;
}

// False when a signal's handler took the temporary first: it is gone, or
// going, and the save with it.
bool releaseTemporary(bool held) { return !held || temporaryPending.exchange(false); }

// What the user reads: the plain sense of an error, not libtiff's account of
// which of its steps met it.
std::string plainWords(int error) {
  switch (error) {
    case ENOSPC: return "the disk is full";
    case EFBIG: return "the file would be too large";
    case EACCES:
    case EPERM: return "permission denied";
    case ENOENT: return "no such folder";
    case EISDIR: return "is a directory";
    case EROFS: return "read-only file system";
    case ENOMEM: return "there is not enough memory to write it";
    case EINTR: return "the viewer was told to end";
    case 0: return "the file could not be written";
    default: return strerror(error);
  }
}

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A link that anyone could have planted: in a sticky folder that all may
// write to (/tmp), made neither by the folder's owner nor by this user. The
// kernel's fs.protected_symlinks refuses to follow such a link; the viewer,
// which resolves links itself to rename onto their target, refuses it too,
// whether or not the machine has that protection on.
bool plantedLink(const std::string& link, const struct stat& linkStat) {
  struct stat folder;
  if (stat(folderOf(link).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return shared && linkStat.st_uid != folder.st_uid && linkStat.st_uid != geteuid();
}

std::string userName(uid_t uid) {
  const struct passwd* user = getpwuid(uid);
  return user ? user->pw_name : "user " + std::to_string(uid);
}

// The file that a path finally names, through any chain of symbolic links:
// saving replaces that file and leaves the links as they are. A link to
// nothing yet names the file it will point to. A planted link is not
// followed, and `refusal` says why.
bool followLinks(const std::string& path, std::string& target, int& error, std::string& refusal) {
  target = path;
  for (int links = 0;; links++) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (links == 40) {
      error = ELOOP;
      return false;
    }
    if (plantedLink(target, st)) {
      refusal = "'" + target + "' is a link owned by another user (" + userName(st.st_uid) +
                ") in a folder that everyone may write to, and is not followed";
      return false;
    }
    char next[PATH_MAX];
    ssize_t length = readlink(target.c_str(), next, sizeof next);
    if (length < 0 || length == (ssize_t)sizeof next) {
      error = length < 0 ? errno : ENAMETOOLONG;
      return false;
    }
    std::string link(next, length);
    size_t slash = target.rfind('/');
    if (link[0] != '/' && slash != std::string::npos) link = target.substr(0, slash + 1) + link;
    target = link;
  }
}

// A hidden name of its own in the target's folder, which nothing else uses;
// the target's name shortened so that the whole stays a legal name.
int createTemporary(const std::string& target, std::string& temporary) {
  size_t slash = target.rfind('/');
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  temporary = folderOf(target) + "/." + name.substr(0, 200) + ".XXXXXX";
  return mkostemp(&temporary[0], O_CLOEXEC);
}

// mkstemp makes a private file; the saved one gets what the file it replaces
// had, or what any new file of this process gets.
void takePermissions(int fd, const struct stat* old) {
  if (!old) {
    // The only way to read the umask; no other thread of the viewer creates
    // files meanwhile.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return;
  }
  // Only root may give a file away, and an owner may only choose among its
  // own groups: anything else is left as the process makes it. The owner
  // first, because a change of owner clears the set-id bits.
  if (geteuid() == 0 || geteuid() == old->st_uid) {
    if (fchown(fd, old->st_uid, old->st_gid) != 0) {
      // A group the owner is not in: the file stays in the process's own.
    }
  }
  fchmod(fd, old->st_mode & 07777);
}

// Done by the time the rename is: otherwise a crash soon after could leave
// the new name on a file whose data never reached the disk.
bool syncAndClose(int fd, int& error) {
  bool ok = fsync(fd) == 0;
  if (!ok) error = errno;
  if (close(fd) != 0 && ok) {
    error = errno;
    ok = false;
  }
  return ok;
}

// The rename reaches the disk with the folder. It has been made by now, and
// the new file is in place: a failure here has nothing left to undo.
void syncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

void abandonSaves() {
  savesAbandoned = true;
  if (temporaryPending.exchange(false)) unlink(pendingTemporary);
}

void resumeSaves() { savesAbandoned = false; }

bool writeBytes(fileWriter& writer, const void* data, size_t size) {
  const char* bytes = (const char*)data;
  size_t done = 0;
  while (done < size) {
    if (savesAbandoned) {
      if (!writer.firstError) writer.firstError = EINTR;
      return false;
    }
    ssize_t n = write(writer.fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (!writer.firstError) writer.firstError = n < 0 ? errno : ENOSPC;
      return false;
    }
    done += n;
  }
  return true;
}

bool fileToReplace(const char* path, std::string& target, std::string& error) {
  int failure = 0;
  std::string refusal;
  if (followLinks(path, target, failure, refusal)) return true;
  error = refusal.empty() ? plainWords(failure) : refusal;
  return false;
}

bool writeFileWhole(const char* path, bool (*writeContent)(fileWriter& writer, const void* content),
                    const void* content, std::string& error) {
  std::string target;
  if (!fileToReplace(path, target, error)) return false;
  int failure = 0;
  struct stat old;
  // Not stat(): the links are followed already, and a link put in the
  // target's place since then would have the new file take the owner and
  // mode of whatever that link points to.
  bool exists = lstat(target.c_str(), &old) == 0;
  if (exists && S_ISLNK(old.st_mode)) {
    error = "was replaced by a link while it was being saved";
    return false;
  }
  if (exists && !S_ISREG(old.st_mode)) {
    // Renaming over a device or a pipe would put a file in its place.
    error = S_ISDIR(old.st_mode) ? "is a directory" : "is not a regular file";
    return false;
  }
  std::string temporary;
  int fd = createTemporary(target, temporary);
  if (fd < 0) {
    error = plainWords(errno);
    return false;
  }
  const bool held = holdTemporary(temporary);
  takePermissions(fd, exists ? &old : nullptr);
  fileWriter writer = {fd, 0};
  // Past a limit on file sizes the system kills the writer, marks and all,
  // unless the signal is ignored: then the write fails with EFBIG, as a full
  // disk's does with ENOSPC.
  struct sigaction ignore = {}, before;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &before);
  bool written = false;
  try {
    written = writeContent(writer, content);
  } catch (const std::bad_alloc&) {
    // Out of memory half-way: the half-written file goes, as any other
    // failure's does, and the signal is ours again.
    if (!writer.firstError) writer.firstError = ENOMEM;
  }
  sigaction(SIGXFSZ, &before, nullptr);
  int syncError = 0;
  bool synced = syncAndClose(fd, syncError);
  failure = writer.firstError ? writer.firstError : syncError;
  bool ok = written && synced;
  const bool stillOurs = releaseTemporary(held);
  if (ok && !stillOurs) {
    failure = EINTR;
    ok = false;
  }
  if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
    failure = errno;
    ok = false;
  }
  if (!ok) {
    if (stillOurs) unlink(temporary.c_str());
    error = plainWords(failure);
    return false;
  }
  syncFolder(folderOf(target));
  return true;
}
