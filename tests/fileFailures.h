// What the tests of the viewer's file writers share: a folder of their own,
// what a save leaves in it, and the failures a machine can be made to have
// (a full disk, a read-only one, permissions that hold root) in a process
// of its own. Include <gtest/gtest.h> first.
#ifndef BIVHIST_TESTS_FILEFAILURES_H
#define BIVHIST_TESTS_FILEFAILURES_H

#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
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
#include <sstream>
#include <string>
#include <vector>

struct scratchFolder {
  std::string path;
  scratchFolder() {
    char name[] = "/tmp/bivhist-files-XXXXXX";
    path = mkdtemp(name);
  }
  ~scratchFolder() {
    chmod(path.c_str(), 0755);
    std::filesystem::remove_all(path);
  }
};

inline void writeText(const std::string& path, const char* text) {
  std::ofstream(path) << text;
}

inline std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every name under the folder, links not followed: what is left behind.
inline std::string listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    names.push_back(entry.path().string().substr(folder.size() + 1));
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& name : names) all += (all.empty() ? "" : " ") + name;
  return all;
}

// Tests run as root here and in CI, where permission bits stop nothing:
// without these two capabilities root is held to them as a user is.
inline bool heldToPermissions() {
  if (geteuid() != 0) return true;
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2];
  if (syscall(SYS_capget, &header, data) != 0) return false;
  data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
  return syscall(SYS_capset, &header, data) == 0;
}

inline bool writeLine(const char* path, const std::string& line) {
  int fd = open(path, O_WRONLY);
  bool ok = fd >= 0 && write(fd, line.data(), line.size()) == (ssize_t)line.size();
  if (fd >= 0) close(fd);
  return ok;
}

// A user may have a mount namespace of its own inside a user namespace in
// which it is root.
inline bool ownUserNamespace() {
  uid_t uid = getuid();
  gid_t gid = getgid();
  return unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && writeLine("/proc/self/setgroups", "deny") &&
         writeLine("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         writeLine("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// A small disk of our own over the folder, seen by this process alone and
// gone with it. Empty when it is there, else why not.
inline std::string smallDisk(const std::string& folder) {
  if (unshare(CLONE_NEWNS) != 0 && !ownUserNamespace())
    return std::string("no mount namespace of our own: ") + strerror(errno);
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("bivhist", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
    return std::string("no tmpfs of our own: ") + strerror(errno);
  return "";
}

// What `run` returns, run in a process of its own: for cases that change
// that process for good (limits, capabilities, mounts).
inline std::string inItsOwnProcess(const std::function<std::string()>& run) {
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::string found = run();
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

// The process's data segment as /proc says it now, in bytes.
inline double dataBytes() {
  double kilobytes = 0;
  FILE* status = fopen("/proc/self/status", "r");
  char line[256];
  while (status && fgets(line, sizeof line, status))
    if (strncmp(line, "VmData:", 7) == 0) sscanf(line + 7, "%lf", &kilobytes);
  if (status) fclose(status);
  return kilobytes * 1024;
}

// What `run` returns in a process of its own whose data segment may grow by
// only `room` bytes; "no limit" where none can be set.
inline std::string withDataRoom(double room, const std::function<std::string()>& run) {
  return inItsOwnProcess([&]() -> std::string {
    struct rlimit limit;
    getrlimit(RLIMIT_DATA, &limit);
    limit.rlim_cur = (rlim_t)(dataBytes() + room);
    if (setrlimit(RLIMIT_DATA, &limit) != 0) return "no limit";
    return run();
  });
}

// A failure a machine can be made to have, set up in the process that it
// changes for good (limits, capabilities, mounts): `make` writes the file
// that was there before, and says why not when the case cannot be here.
struct failedCase {
  const char* what;
  std::function<std::string(const std::string& folder, const std::string& old)> make;
  const char* error;  // what the save must say
};

inline void writeOld(const std::string& path) { writeText(path, "old file"); }

// Each failure in a process of its own: `save` to the folder's file `name`
// must fail, say why, and leave the old file as it was and nothing beside it.
inline void expectEachFailureSaysWhy(
    const std::string& name, const std::function<bool(const std::string& path, std::string& error)>& save) {
  const failedCase cases[] = {
      {"a full disk",
       [](const std::string& f, const std::string& old) {
         std::string why = smallDisk(f);
         if (why.empty()) writeOld(old);
         return why;
       },
       "the disk is full"},
      {"a file size limit",
       [](const std::string&, const std::string& old) {
         writeOld(old);
         signal(SIGXFSZ, SIG_DFL);  // as the viewer runs: the limit's signal would kill it
         rlimit limit = {16384, 16384};
         return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? "" : std::string("no file size limit");
       },
       "the file would be too large"},
      {"a read-only folder",
       [](const std::string& f, const std::string& old) {
         writeOld(old);
         chmod(f.c_str(), 0555);
         return heldToPermissions() ? "" : std::string("root cannot be held to permissions");
       },
       "permission denied"},
      {"a read-only file system",
       [](const std::string& f, const std::string& old) {
         std::string why = smallDisk(f);
         if (!why.empty()) return why;
         writeOld(old);
         return mount(nullptr, f.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0
                    ? ""
                    : std::string("cannot make the disk read-only: ") + strerror(errno);
       },
       "read-only file system"},
  };
  std::string skipped;
  for (const failedCase& c : cases) {
    scratchFolder folder;
    const std::string path = folder.path + "/" + name;
    std::string found = inItsOwnProcess([&]() {
      std::string why = c.make(folder.path, path);
      if (!why.empty()) return "skip: " + why;
      std::string error;
      bool saved = save(path, error);
      return "saved " + std::to_string(saved) + ", error '" + error + "', left '" +
             listing(folder.path) + "', old file '" + readText(path) + "'";
    });
    if (found.compare(0, 6, "skip: ") == 0) {
      skipped += std::string(skipped.empty() ? "" : "; ") + c.what + ": " + found.substr(6);
      continue;
    }
    EXPECT_EQ(found, "saved 0, error '" + std::string(c.error) + "', left '" + name +
                         "', old file 'old file'")
        << c.what;
  }
  if (!skipped.empty()) GTEST_SKIP() << "not on this machine: " << skipped;
}

#endif
