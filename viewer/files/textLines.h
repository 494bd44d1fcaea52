// What the viewer's small text formats (selections, class signatures)
// share: names kept on one line, numbers written to read back exactly, a
// reader of the lines as words, and a bounded read of a regular file.
#ifndef BIVHIST_VIEWER_FILES_TEXTLINES_H
#define BIVHIST_VIEWER_FILES_TEXTLINES_H

#include <stddef.h>

#include <sstream>
#include <string>
#include <vector>

// A name may hold any byte: a backslash, a line break and a carriage return
// are escaped (\\, \n, \r) so that it stays on its line.
std::string escapedName(const std::string& name);
// False for a backslash that escapes nothing of these.
bool unescapedName(const std::string& text, std::string& name);

// Exact in both directions: 17 digits give back every double, 21 every
// long double of the x87's 64-bit fraction. In the C locale.
std::string exactNumber(double v);
std::string exactWideNumber(long double v);

// A word that is wholly a number; for a count, also within [lowest, highest].
bool parseDouble(const std::string& word, double& v);
bool parseWide(const std::string& word, long double& v);
bool parseCount(const std::string& word, long long lowest, long long highest, long long& v);

// The lines of a text, each split into words at spaces; lines that are
// empty, of spaces alone or start with '#' are passed over.
struct lineReader {
  std::istringstream in;
  std::string line;
  size_t number = 0;
  std::vector<std::string> words;

  explicit lineReader(const std::string& text) : in(text) {}
  bool next();
  // The text after the first `n` words, as it stands.
  std::string rest(size_t n) const;
  std::string where() const { return "line " + std::to_string(number); }
};

// A regular file's text (a FIFO, a device or a folder is not opened);
// false, with `error`, where it cannot be read, and with `tooLarge` set
// where it holds more than `largest` bytes, of which no more are read.
bool readBoundedText(const char* path, size_t largest, std::string& text, bool& tooLarge,
                     std::string& error);

// `text` written whole beside `path` and renamed over it, as every save is.
bool writeTextFile(const char* path, const std::string& text, std::string& error);

#endif
