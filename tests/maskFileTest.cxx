// Saving the marks: what ends up where, through links, over old files, and
// what a failed save says and leaves behind.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <tiffio.h>

#include "viewer/files/imageFiles.h"
#include "viewer/store/viewerIO.h"

namespace {

// Random bytes do not compress, so that a small disk or file limit is met
// for sure.
const int maskWidth = 512, maskHeight = 512;

std::vector<unsigned char> randomMask() {
  std::mt19937 random(7);
  std::vector<unsigned char> mask((size_t)maskWidth * maskHeight);
  for (unsigned char& v : mask) v = (unsigned char)random();
  return mask;
}

struct scratchFolder {
  std::string path;
  scratchFolder() {
    char name[] = "/tmp/bivhist-mask-XXXXXX";
    path = mkdtemp(name);
  }
  ~scratchFolder() {
    chmod(path.c_str(), 0755);
    std::filesystem::remove_all(path);
  }
};

void writeText(const std::string& path, const char* text) {
  std::ofstream(path) << text;
}

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every name under the folder, links not followed: what is left behind.
std::string listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    names.push_back(entry.path().string().substr(folder.size() + 1));
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& name : names) all += (all.empty() ? "" : " ") + name;
  return all;
}

// The mask as a reader finds it, with the layout it must have.
std::vector<unsigned char> readMask(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return {};
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, samples = 0, compression = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
  std::vector<unsigned char> mask;
  if (width == (uint32_t)maskWidth && height == (uint32_t)maskHeight && bits == 8 &&
      samples == 1 && compression == COMPRESSION_LZW) {
    mask.resize((size_t)width * height);
    for (uint32_t y = 0; y < height; y++) TIFFReadScanline(tif, &mask[(size_t)y * width], y, 0);
  }
  TIFFClose(tif);
  return mask;
}

mode_t usualMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

struct savedCase {
  const char* what;
  std::function<void(const std::string& folder)> make;
  const char* saveAs;
  const char* holder;  // the file that gets the mask
  std::vector<std::pair<std::string, std::string>> links;  // still links, to these
  const char* left;    // everything in the folder afterwards
  mode_t mode;         // of the holder
  bool keepsOwner;     // 1234:5678, given to it before (root only)
};

TEST(MaskFileTest, SavesWhereTheUserMeantAndKeepsWhatIsThere) {
  std::vector<unsigned char> mask = randomMask();
  const savedCase cases[] = {
      {"a new file", [](const std::string&) {}, "marks.tif", "marks.tif", {}, "marks.tif",
       usualMode(), false},
      {"an unrelated NAME.part",
       [](const std::string& f) { writeText(f + "/marks.tif.part", "someone's notes"); },
       "marks.tif", "marks.tif", {}, "marks.tif marks.tif.part", usualMode(), false},
      {"an old file's mode, owner and group",
       [](const std::string& f) {
         writeText(f + "/marks.tif", "old marks");
         chmod((f + "/marks.tif").c_str(), 0640);
         if (geteuid() == 0) {
           ASSERT_EQ(chown((f + "/marks.tif").c_str(), 1234, 5678), 0);
         }
       },
       "marks.tif", "marks.tif", {}, "marks.tif", 0640, geteuid() == 0},
      {"a link",
       [](const std::string& f) {
         writeText(f + "/marks.tif", "old marks");
         ASSERT_EQ(symlink("marks.tif", (f + "/link.tif").c_str()), 0);
       },
       "link.tif", "marks.tif", {{"link.tif", "marks.tif"}}, "link.tif marks.tif", 0, false},
      {"a chain of two links across folders",
       [](const std::string& f) {
         ASSERT_EQ(mkdir((f + "/sub").c_str(), 0755), 0);
         writeText(f + "/marks.tif", "old marks");
         ASSERT_EQ(symlink("sub/b.tif", (f + "/a.tif").c_str()), 0);
         ASSERT_EQ(symlink("../marks.tif", (f + "/sub/b.tif").c_str()), 0);
       },
       "a.tif", "marks.tif", {{"a.tif", "sub/b.tif"}, {"sub/b.tif", "../marks.tif"}},
       "a.tif marks.tif sub sub/b.tif", 0, false},
      {"a dangling link",
       [](const std::string& f) {
         ASSERT_EQ(mkdir((f + "/sub").c_str(), 0755), 0);
         ASSERT_EQ(symlink("sub/new.tif", (f + "/link.tif").c_str()), 0);
       },
       "link.tif", "sub/new.tif", {{"link.tif", "sub/new.tif"}}, "link.tif sub sub/new.tif",
       usualMode(), false},
  };
  for (const savedCase& c : cases) {
    scratchFolder folder;
    c.make(folder.path);
    std::string error;
    EXPECT_TRUE(saveMaskTiff((folder.path + "/" + c.saveAs).c_str(), maskWidth, maskHeight,
                             mask.data(), error))
        << c.what << ": " << error;
    std::string holder = folder.path + "/" + c.holder;
    EXPECT_TRUE(readMask(holder) == mask) << c.what << ": the mask did not read back";
    for (const auto& link : c.links) {
      char to[256] = {};
      EXPECT_GT(readlink((folder.path + "/" + link.first).c_str(), to, sizeof to - 1), 0)
          << c.what << ": " << link.first << " is no longer a link";
      EXPECT_EQ(to, link.second) << c.what;
    }
    EXPECT_EQ(listing(folder.path), c.left) << c.what;
    struct stat st;
    ASSERT_EQ(lstat(holder.c_str(), &st), 0) << c.what;
    if (c.mode) {
      EXPECT_EQ(st.st_mode & 07777, c.mode) << c.what;
    }
    if (c.keepsOwner) {
      EXPECT_EQ(st.st_uid, 1234u) << c.what;
      EXPECT_EQ(st.st_gid, 5678u) << c.what;
    }
    EXPECT_EQ(readText(folder.path + "/marks.tif.part"),
              strcmp(c.what, "an unrelated NAME.part") == 0 ? "someone's notes" : "")
        << c.what;
  }
}

struct refusedCase {
  const char* what;
  std::function<void(const std::string& target)> make;
  const char* error;
};

TEST(MaskFileTest, RefusesWhatIsNotAFileAndLeavesItBe) {
  std::vector<unsigned char> mask = randomMask();
  const refusedCase cases[] = {
      {"a folder", [](const std::string& t) { ASSERT_EQ(mkdir(t.c_str(), 0755), 0); },
       "is a directory"},
      // Renaming over it would leave a plain file where the pipe was.
      {"a pipe", [](const std::string& t) { ASSERT_EQ(mkfifo(t.c_str(), 0644), 0); },
       "is not a regular file"},
  };
  for (const refusedCase& c : cases) {
    scratchFolder folder;
    std::string target = folder.path + "/marks.tif";
    c.make(target);
    struct stat before, after;
    ASSERT_EQ(lstat(target.c_str(), &before), 0);
    std::string error;
    EXPECT_FALSE(saveMaskTiff(target.c_str(), maskWidth, maskHeight, mask.data(), error))
        << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    ASSERT_EQ(lstat(target.c_str(), &after), 0) << c.what;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
    EXPECT_EQ(listing(folder.path), "marks.tif") << c.what;
  }
}

// Tests run as root here and in CI, where permission bits stop nothing:
// without these two capabilities root is held to them as a user is.
bool heldToPermissions() {
  if (geteuid() != 0) return true;
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2];
  if (syscall(SYS_capget, &header, data) != 0) return false;
  data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
  return syscall(SYS_capset, &header, data) == 0;
}

bool writeLine(const char* path, const std::string& line) {
  int fd = open(path, O_WRONLY);
  bool ok = fd >= 0 && write(fd, line.data(), line.size()) == (ssize_t)line.size();
  if (fd >= 0) close(fd);
  return ok;
}

// A user may have a mount namespace of its own inside a user namespace in
// which it is root.
bool ownUserNamespace() {
  uid_t uid = getuid();
  gid_t gid = getgid();
  return unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && writeLine("/proc/self/setgroups", "deny") &&
         writeLine("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         writeLine("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// A small disk of our own over the folder, seen by this process alone and
// gone with it. Empty when it is there, else why not.
std::string smallDisk(const std::string& folder) {
  if (unshare(CLONE_NEWNS) != 0 && !ownUserNamespace())
    return std::string("no mount namespace of our own: ") + strerror(errno);
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("bivhist", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
    return std::string("no tmpfs of our own: ") + strerror(errno);
  return "";
}

struct failedCase {
  const char* what;
  // Run in a process of its own; writes the old marks.tif. Empty when the
  // case is set, else why it cannot be here.
  std::function<std::string(const std::string& folder)> make;
  const char* error;
};

void writeOldMarks(const std::string& folder) { writeText(folder + "/marks.tif", "old marks"); }

// What a save in its own process said and left: the case changes that
// process for good (limits, capabilities, mounts).
std::string saveApart(const failedCase& c, const std::string& folder,
                      const std::vector<unsigned char>& mask) {
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::string found = c.make(folder);
    if (found.empty()) {
      std::string error;
      bool saved = saveMaskTiff((folder + "/marks.tif").c_str(), maskWidth, maskHeight,
                                mask.data(), error);
      found = "saved " + std::to_string(saved) + ", error '" + error + "', left '" +
              listing(folder) + "', old marks.tif '" + readText(folder + "/marks.tif") + "'";
    } else {
      found = "skip: " + found;
    }
    ssize_t sent = write(channel[1], found.data(), found.size());
    (void)sent;
    _exit(0);
  }
  close(channel[1]);
  std::string found;
  char buffer[512];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) found.append(buffer, n);
  close(channel[0]);
  waitpid(child, nullptr, 0);
  return found;
}

TEST(MaskFileTest, AFailedSaveSaysWhyAndLeavesTheOldFile) {
  std::vector<unsigned char> mask = randomMask();
  const failedCase cases[] = {
      {"a full disk",
       [](const std::string& f) {
         std::string why = smallDisk(f);
         if (why.empty()) writeOldMarks(f);
         return why;
       },
       "the disk is full"},
      {"a file size limit",
       [](const std::string& f) {
         writeOldMarks(f);
         signal(SIGXFSZ, SIG_DFL);  // as the viewer runs: the limit's signal would kill it
         rlimit limit = {16384, 16384};
         return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? "" : std::string("no file size limit");
       },
       "the file would be too large"},
      {"a read-only folder",
       [](const std::string& f) {
         writeOldMarks(f);
         chmod(f.c_str(), 0555);
         return heldToPermissions() ? "" : std::string("root cannot be held to permissions");
       },
       "permission denied"},
      {"a read-only file system",
       [](const std::string& f) {
         std::string why = smallDisk(f);
         if (!why.empty()) return why;
         writeOldMarks(f);
         return mount(nullptr, f.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0
                    ? ""
                    : std::string("cannot make the disk read-only: ") + strerror(errno);
       },
       "read-only file system"},
  };
  std::string skipped;
  for (const failedCase& c : cases) {
    scratchFolder folder;
    std::string found = saveApart(c, folder.path, mask);
    if (found.compare(0, 6, "skip: ") == 0) {
      skipped += std::string(skipped.empty() ? "" : "; ") + c.what + ": " + found.substr(6);
      continue;
    }
    EXPECT_EQ(found, "saved 0, error '" + std::string(c.error) +
                         "', left 'marks.tif', old marks.tif 'old marks'")
        << c.what;
  }
  if (!skipped.empty()) GTEST_SKIP() << "not on this machine: " << skipped;
}

}  // namespace
