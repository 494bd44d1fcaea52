// Saving through a symbolic link that another user may have planted in a
// shared folder such as /tmp: refused by every writer, as the kernel's
// fs.protected_symlinks refuses it, while links that the kernel follows are
// followed as before. The links are given away with lchown: root only.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/fileFailures.h"
#include "viewer/files/imageFiles.h"
#include "viewer/files/statisticsFile.h"
#include "viewer/files/wholeFile.h"
#include "viewer/windows/viewerWindow.h"

namespace {

// A writer reduced to a path and an error text, so that one loop can put them all through the same
// links. It returns whether the save succeeded.
struct writerCase {
  const char* what;
  std::function<bool(const std::string& path, std::string& error)> save;
};

// 48 bytes, enough for 4 x 4 pixels of three. Their values don't matter, since the test only looks
// at whether the victim's text was replaced.
const std::vector<unsigned char> someBytes(4 * 4 * 3, 200);

const writerCase writers[] = {
    {"the marks",
     [](const std::string& path, std::string& error) {
       return saveMaskTiff(path.c_str(), 4, 4, someBytes.data(), "", {}, error);
     }},
    {"the statistics",
     [](const std::string& path, std::string& error) {
       return saveStatisticsCsv(path.c_str(), "class,pixels\n", error);
     }},
    {"the plot",
     [](const std::string& path, std::string& error) {
       return savePlotPng(path.c_str(), 4, 4, someBytes.data(), error);
     }},
};

// A folder "shared" that holds the link "shared/link", which leads to the
// file "victim/precious" (absent when `dangling`).
struct linkCase {
  const char* what;
  mode_t folderMode;
  bool folderOwnedByOther;  // else by this user
  bool linkOwnedByOther;
  bool dangling;
  bool throughOwnLink;  // saved through this user's link "mine" to "shared/link"
  bool refused;
};

// A link is refused when its folder is sticky and writable by all, and its owner is neither the
// user nor the folder's owner. Each of the last four rows lifts one of these conditions from the
// first row: 0777 lacks the sticky bit, 01775 the write permission for others.
const linkCase linkCases[] = {
    {"another user's link in a sticky folder that all may write", 01777, false, true, false,
     false, true},
    {"the same, dangling", 01777, false, true, true, false, true},
    {"the user's own link leading through another's", 01777, false, true, false, true, true},
    {"the folder owner's link there", 01777, true, true, false, false, false},
    {"the user's own link there", 01777, false, false, false, false, false},
    {"another user's link in a folder that is not sticky", 0777, false, true, false, false, false},
    {"another user's link in a sticky folder only its group may write", 01775, false, true, false,
     false, false},
};

// Any user but root will do as the stranger; 65534 stands in where there is no such account.
uid_t otherUser() {
  const struct passwd* nobody = getpwnam("nobody");
  return nobody ? nobody->pw_uid : 65534;
}

// The case laid out in `root`: the path to save to.
std::string layOut(const std::string& root, const linkCase& c) {
  const std::string shared = root + "/shared", victim = root + "/victim/precious";
  mkdir(shared.c_str(), 0755);
  mkdir((root + "/victim").c_str(), 0755);
  // The victim folder exists even for a dangling link, so a writer that followed it could create
  // the file there, and the test would notice.
  if (!c.dangling) writeText(victim, "the victim's own data");
  symlink(victim.c_str(), (shared + "/link").c_str());
  // lchown changes the link itself; chown would follow it and give away the victim's file instead.
  if (c.linkOwnedByOther) lchown((shared + "/link").c_str(), otherUser(), otherUser());
  if (c.folderOwnedByOther) chown(shared.c_str(), otherUser(), otherUser());
  // mkdir's mode is cut by the umask, chmod's is not, so the write permissions under test are set
  // here.
  chmod(shared.c_str(), c.folderMode);
  if (!c.throughOwnLink) return shared + "/link";
  // This link lies outside the shared folder and is the user's own, so a check of the first link
  // alone would let the save through.
  symlink((shared + "/link").c_str(), (root + "/mine").c_str());
  return root + "/mine";
}

TEST(PlantedLinkTest, EveryWriterRefusesALinkThatTheKernelWouldNotFollow) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user takes root";
  for (const writerCase& writer : writers) {
    for (const linkCase& c : linkCases) {
      // A new folder for each pair, so that one writer's result can't pass for the next one's.
      scratchFolder folder;
      const std::string path = layOut(folder.path, c), victim = folder.path + "/victim/precious";
      const std::string before = listing(folder.path);
      std::string error;
      const bool saved = writer.save(path, error);
      const std::string where = std::string(writer.what) + ", " + c.what;
      EXPECT_EQ(saved, !c.refused) << where << ": " << error;
      if (c.refused) {
        // The message names the link at fault, "shared/link", even when the save was asked for
        // through "mine".
        EXPECT_EQ(error, "'" + folder.path + "/shared/link' is a link owned by another user "
                         "(nobody) in a folder that everyone may write to, and is not followed")
            << where;
        EXPECT_EQ(readText(victim), c.dangling ? "" : "the victim's own data") << where;
        EXPECT_EQ(listing(folder.path), before) << where;
      } else {
        EXPECT_NE(readText(victim), "the victim's own data") << where;
        // An emptied or missing file would also differ from the old text, so the size is checked
        // too.
        EXPECT_GT(readText(victim).size(), 0u) << where;
      }
      // lstat looks at the link itself. A writer that renames its finished file onto the given
      // path, not onto the link's target, would leave a regular file here.
      struct stat st;
      EXPECT_EQ(lstat((folder.path + "/shared/link").c_str(), &st), 0) << where;
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << where << ": the link was replaced";
    }
  }
}

TEST(PlantedLinkTest, TheQuestionBeforeASaveNamesTheFileThatALinkLeadsTo) {
  scratchFolder folder;
  const std::string f = folder.path;
  writeText(f + "/old.tif", "old marks");
  // A relative target counts from the link's own folder, not from the working directory, and the
  // question has to show it as a full path.
  ASSERT_EQ(symlink("old.tif", (f + "/link.tif").c_str()), 0);
  // Neither "sub" nor the file in it exists, yet the question still names where the link leads.
  ASSERT_EQ(symlink(("sub/new.tif"), (f + "/dangling.tif").c_str()), 0);
  // An empty question means that there is nothing to ask: the path is new and is no link.
  const struct {
    std::string path, question;
  } cases[] = {
      {f + "/new.tif", ""},
      {f + "/old.tif", "'" + f + "/old.tif' already exists.\nReplace it?"},
      {f + "/link.tif",
       "'" + f + "/link.tif' is a link to '" + f + "/old.tif', which already exists.\nReplace '" +
           f + "/old.tif'?"},
      {f + "/dangling.tif", "'" + f + "/dangling.tif' is a link to '" + f +
                                "/sub/new.tif'.\nWrite the new file '" + f + "/sub/new.tif'?"},
  };
  for (const auto& c : cases) EXPECT_EQ(replaceQuestion(c.path), c.question) << c.path;
}

}  // namespace
