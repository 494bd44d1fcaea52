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

#include "tests/fileFailures.h"
#include "viewer/files/imageFiles.h"
#include "viewer/files/wholeFile.h"
#include "viewer/store/viewerIO.h"

namespace {

// Random bytes do not compress, so that a small disk or file limit is met
// for sure.
const int maskWidth = 512, maskHeight = 512;

// The generator has a fixed seed, so every call gives the same 262144 bytes, 512 x 512 with one
// byte a pixel, and a failing run can be repeated.
std::vector<unsigned char> randomMask() {
  std::mt19937 random(7);
  std::vector<unsigned char> mask((size_t)maskWidth * maskHeight);
  for (unsigned char& v : mask) v = (unsigned char)random();
  return mask;
}

// The mask as a reader finds it, with the layout it must have.
std::vector<unsigned char> readMask(const std::string& path) {
  // A file that does not open, or whose layout differs, gives an empty vector. That never equals
  // the 262144 bytes of randomMask(), so callers need only one comparison.
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return {};
  // These start at zero so that a tag missing from the file leaves a value the layout check below
  // turns down.
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, samples = 0, compression = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
  std::vector<unsigned char> mask;
  if (width == (uint32_t)maskWidth && height == (uint32_t)maskHeight && bits == 8 &&
      samples == 1 && compression == COMPRESSION_PACKBITS) {
    mask.resize((size_t)width * height);
    for (uint32_t y = 0; y < height; y++) TIFFReadScanline(tif, &mask[(size_t)y * width], y, 0);
  }
  TIFFClose(tif);
  return mask;
}

// The mode a newly created file gets: 0666 less the process's umask, so 0644 under a umask of 022.
// The umask can only be read by setting it, hence the second call that puts it back at once.
mode_t usualMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// One way the folder can look before a save. Paths are relative to the case's scratch folder, and
// saveAs is the name handed to the save, which may be a link to holder.
struct savedCase {
  const char* what;
  std::function<void(const std::string& folder)> make;
  const char* saveAs;
  const char* holder;  // the file that gets the mask
  // Each pair is the link's path and the exact text it must still hold.
  std::vector<std::pair<std::string, std::string>> links;  // still links, to these
  // Names separated by spaces, with what is in a subfolder given by its path, as in "sub
  // sub/b.tif".
  const char* left;    // everything in the folder afterwards
  // Zero leaves the mode unchecked.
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
         // Under a umask of 022 a fresh file would be 0644, so 0640 shows that the mode was
         // carried over from the old file.
         chmod((f + "/marks.tif").c_str(), 0640);
         // Only root may give a file away. The case's keepsOwner asks the same question, so the
         // owner is checked just where it was set.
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
         // A relative link is resolved from the folder it lies in: a.tif leads to sub/b.tif, and
         // "../marks.tif" from sub leads back to marks.tif. Resolved from the folder of a.tif
         // instead, it would point outside the scratch folder.
         ASSERT_EQ(symlink("../marks.tif", (f + "/sub/b.tif").c_str()), 0);
       },
       "a.tif", "marks.tif", {{"a.tif", "sub/b.tif"}, {"sub/b.tif", "../marks.tif"}},
       "a.tif marks.tif sub sub/b.tif", 0, false},
      {"a dangling link",
       [](const std::string& f) {
         ASSERT_EQ(mkdir((f + "/sub").c_str(), 0755), 0);
         // Nothing exists at sub/new.tif yet, so the save has to create the file there and leave
         // the link in place; having no old file to follow, it takes the usual mode.
         ASSERT_EQ(symlink("sub/new.tif", (f + "/link.tif").c_str()), 0);
       },
       "link.tif", "sub/new.tif", {{"link.tif", "sub/new.tif"}}, "link.tif sub sub/new.tif",
       usualMode(), false},
  };
  for (const savedCase& c : cases) {
    // A new folder for each case, so that the listing holds nothing from the case before.
    scratchFolder folder;
    c.make(folder.path);
    std::string error;
    EXPECT_TRUE(saveMaskTiff((folder.path + "/" + c.saveAs).c_str(), maskWidth, maskHeight,
                             mask.data(), "", {}, error))
        << c.what << ": " << error;
    std::string holder = folder.path + "/" + c.holder;
    EXPECT_TRUE(readMask(holder) == mask) << c.what << ": the mask did not read back";
    for (const auto& link : c.links) {
      // readlink does not end its text with a zero. The cleared buffer, with its last byte held
      // back, does. On a plain file it returns -1, which is how a replaced link is noticed.
      char to[256] = {};
      EXPECT_GT(readlink((folder.path + "/" + link.first).c_str(), to, sizeof to - 1), 0)
          << c.what << ": " << link.first << " is no longer a link";
      EXPECT_EQ(to, link.second) << c.what;
    }
    EXPECT_EQ(listing(folder.path), c.left) << c.what;
    struct stat st;
    // lstat does not follow links, so a holder that had become one would be described as the link
    // itself.
    ASSERT_EQ(lstat(holder.c_str(), &st), 0) << c.what;
    if (c.mode) {
      // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky.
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

// Something other than a regular file at the target, and the whole error text the save must give
// for it.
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
    // Looked at with lstat and never opened, as opening a pipe for reading would wait for a
    // writer.
    ASSERT_EQ(lstat(target.c_str(), &before), 0);
    std::string error;
    EXPECT_FALSE(saveMaskTiff(target.c_str(), maskWidth, maskHeight, mask.data(), "", {}, error))
        << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    ASSERT_EQ(lstat(target.c_str(), &after), 0) << c.what;
    // st_mode holds the file type as well as the permissions, so a pipe replaced by a plain file
    // of the same 0644 is still caught.
    EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
    // The target alone is left, so the refused save has left no temporary beside it.
    EXPECT_EQ(listing(folder.path), "marks.tif") << c.what;
  }
}

TEST(MaskFileTest, AFailedSaveSaysWhyAndLeavesTheOldFile) {
  std::vector<unsigned char> mask = randomMask();
  // The helper is given the save as a function of path and error that returns whether it
  // succeeded, so it can run the same save under each failure it sets up.
  expectEachFailureSaysWhy("marks.tif", [&](const std::string& path, std::string& error) {
    return saveMaskTiff(path.c_str(), maskWidth, maskHeight, mask.data(), "", {}, error);
  });
}

}  // namespace

namespace {

// Half-way through, as a signal's handler would: the temporary is gone at
// once, the rest of the save fails, and no save writes until resumed.
struct abandonedHalfWay {
  // Set by the test before the save, for the writer to list; listedAtSignal is the writer's
  // answer.
  std::string folder;
  std::string listedAtSignal;
};

bool writeThenAbandon(fileWriter& writer, const void* content) {
  // The writer's argument is const, but it is also the way back to the test. Casting const away is
  // allowed here because the object passed, seen, is not itself const.
  abandonedHalfWay& seen = *(abandonedHalfWay*)content;
  if (!writeBytes(writer, "half", 4)) return false;
  abandonSaves();
  // Listed while the save is still under way, so a temporary missing here was removed by
  // abandonSaves() and not by the clean-up after a failed writer.
  seen.listedAtSignal = listing(seen.folder);
  // This write is expected to fail, and passing its result on makes the whole save fail.
  return writeBytes(writer, " and the rest", 13);
}

TEST(MaskFileTest, ASignalToEndStopsTheSaveUnderWayAndTakesItsTemporary) {
  struct resumedAtEnd {
    // The abandoned state outlasts the test, so it is lifted however the test ends; otherwise
    // saves in later tests of the same process would be refused.
    ~resumedAtEnd() { resumeSaves(); }
  } resumed;
  scratchFolder folder;
  const std::string target = folder.path + "/marks.tif";
  writeText(target, "old marks");
  abandonedHalfWay seen = {folder.path, ""};
  std::string error;
  EXPECT_FALSE(writeFileWhole(target.c_str(), writeThenAbandon, &seen, error));
  EXPECT_EQ(seen.listedAtSignal, "marks.tif");
  EXPECT_EQ(error, "the viewer was told to end");
  EXPECT_EQ(readText(target), "old marks");
  EXPECT_EQ(listing(folder.path), "marks.tif");
  // Until the viewer resumes them for what it keeps before it ends.
  std::vector<unsigned char> mask = randomMask();
  // Emptied so that the message checked next comes from this save and not from the one before.
  error.clear();
  EXPECT_FALSE(saveMaskTiff(target.c_str(), maskWidth, maskHeight, mask.data(), "", {}, error));
  EXPECT_EQ(error, "the viewer was told to end");
  EXPECT_EQ(listing(folder.path), "marks.tif");
  resumeSaves();
  EXPECT_TRUE(saveMaskTiff(target.c_str(), maskWidth, maskHeight, mask.data(), "", {}, error))
      << error;
  // After resuming, the same target takes a full save: the mask replaces "old marks", which both
  // refused saves had left alone.
  EXPECT_TRUE(readMask(target) == mask);
}

}  // namespace
