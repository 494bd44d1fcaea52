// What the viewer's arguments ask for, and the mistakes it names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/commandLine.h"

namespace {

// Puts a program name in front, as argv[0], so the rows list only real arguments. Unlike main's
// argv, the array has no null pointer after the last argument, so the reader has to stop at the
// count.
commandLine read(std::vector<const char*> args) {
  args.insert(args.begin(), "bivhist-viewer");
  return readCommandLine((int)args.size(), const_cast<char**>(args.data()));
}

TEST(CommandLineTest, ReadsWhatEachArgumentAsks) {
  struct row {
    std::vector<const char*> args;
    commandLine::action what;
    // Null stands for a file that was not given; EXPECT_STREQ takes null as equal to null only,
    // not to an empty name.
    const char* image;
    const char* marks;
    // -1 means the channel was not asked for, which keeps it apart from a request for channel 0.
    // The rows also fix that a repeated option's last value wins and that "012" is decimal 12, not
    // octal.
    int x, y;
  } rows[] = {
      {{}, commandLine::run, 0, 0, -1, -1},
      {{"a.tif"}, commandLine::run, "a.tif", 0, -1, -1},
      {{"-x", "3", "-y", "4", "a.tif"}, commandLine::run, "a.tif", 0, 3, 4},
      {{"a.tif", "-y", "0"}, commandLine::run, "a.tif", 0, -1, 0},
      {{"a.tif", "--marks", "m.tif", "-x", "012"}, commandLine::run, "a.tif", "m.tif", 12, -1},
      {{"-x", "1", "-x", "2"}, commandLine::run, 0, 0, 2, -1},
      // After --, and a lone dash, are file names.
      {{"--", "-x"}, commandLine::run, "-x", 0, -1, -1},
      {{"-"}, commandLine::run, "-", 0, -1, -1},
      {{"--marks", "-x"}, commandLine::run, 0, "-x", -1, -1},
      {{"-h"}, commandLine::help, 0, 0, -1, -1},
      {{"a.tif", "--help", "--bogus"}, commandLine::help, "a.tif", 0, -1, -1},
      {{"-V"}, commandLine::version, 0, 0, -1, -1},
      {{"--version", "a", "b"}, commandLine::version, 0, 0, -1, -1},
  };
  // Help and version end the reading: "--bogus" after "--help" is no mistake, and names after
  // "--version" are not kept, while an image given before "--help" is.
  for (const row& r : rows) {
    const commandLine line = read(r.args);
    std::string args;
    for (const char* a : r.args) args += std::string(" ") + a;
    EXPECT_EQ(line.what, r.what) << args << ": " << line.mistakeText;
    EXPECT_STREQ(line.image, r.image) << args;
    EXPECT_STREQ(line.marks, r.marks) << args;
    EXPECT_EQ(line.xChannel, r.x) << args;
    EXPECT_EQ(line.yChannel, r.y) << args;
  }
}

TEST(CommandLineTest, AMistakeIsNamed) {
  struct row {
    std::vector<const char*> args;
    // The whole message is compared, so rewording one in the reader means changing it here. An
    // option's bad value is quoted as typed, even when empty.
    const char* said;
  } rows[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"a.tif", "-q"}, "unknown option '-q'"},
      {{"--marks"}, "--marks needs the mask to open"},
      {{"a.tif", "-x"}, "-x needs a channel number"},
      {{"-y"}, "-y needs a channel number"},
      {{"-x", "red"}, "-x takes a channel number (0, 1, ...), not 'red'"},
      {{"-x", "-1"}, "-x takes a channel number (0, 1, ...), not '-1'"},
      {{"-y", "2.5"}, "-y takes a channel number (0, 1, ...), not '2.5'"},
      {{"-y", ""}, "-y takes a channel number (0, 1, ...), not ''"},
      {{"-x", "2147483648"}, "-x takes a channel number (0, 1, ...), not '2147483648'"},
      {{"-x", "99999999999999999999"},
       "-x takes a channel number (0, 1, ...), not '99999999999999999999'"},
  };
  for (const row& r : rows) {
    const commandLine line = read(r.args);
    EXPECT_EQ(line.what, commandLine::mistake) << r.said;
    EXPECT_EQ(line.mistakeText, r.said);
  }
  // The largest int is still accepted, while one more is refused in the table above. The
  // twenty-digit row exceeds 64 bits too, so a number that wraps around while being read would
  // show.
  EXPECT_EQ(read({"-x", "2147483647"}).xChannel, 2147483647);
}

// Several images are one image's files, in the order given wherever the
// options stand among them.
TEST(CommandLineTest, SeveralImagesAreKeptInTheirOrder) {
  struct row {
    std::vector<const char*> args;
    // Repeated names stay: "a.tif" given twice is two entries. After "--" even "-x" joins the list
    // as a file name.
    std::vector<std::string> images;
    int x, y;
  } rows[] = {
      {{}, {}, -1, -1},
      {{"a.tif"}, {"a.tif"}, -1, -1},
      {{"B2.TIF", "B3.TIF", "B4.TIF", "B5.TIF"}, {"B2.TIF", "B3.TIF", "B4.TIF", "B5.TIF"}, -1, -1},
      {{"b.tif", "-x", "0", "a.tif", "-y", "1"}, {"b.tif", "a.tif"}, 0, 1},
      {{"a.tif", "--marks", "m.tif", "a.tif"}, {"a.tif", "a.tif"}, -1, -1},
      {{"a.tif", "--", "-x", "-"}, {"a.tif", "-x", "-"}, -1, -1},
  };
  for (const row& r : rows) {
    const commandLine line = read(r.args);
    ASSERT_EQ(line.what, commandLine::run) << line.mistakeText;
    // Copied into strings so that the names are compared by their text and order.
    EXPECT_EQ(std::vector<std::string>(line.images.begin(), line.images.end()), r.images);
    // The single image is the first of the list, or null when the list is empty.
    EXPECT_STREQ(line.image, r.images.empty() ? 0 : r.images[0].c_str());
    EXPECT_EQ(line.xChannel, r.x);
    EXPECT_EQ(line.yChannel, r.y);
  }
}

}  // namespace
