/*
 * Holds the shared parts of line-based text formats: escaping names, writing and parsing numbers,
 * splitting lines into words, and reading or writing whole files. A reader loads the text with
 * readBoundedText, steps through it with lineReader::next(), and then takes numbers from `words`
 * or a name from rest(), which works on the line next() left.
 */
#include "viewer/files/textLines.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "viewer/files/imageFiles.h"
#include "viewer/files/wholeFile.h"

std::string escapedName(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// Undoes escapedName in one pass, so an escaped backslash followed by n stays those two
// characters. On failure `name` holds the part read so far.
bool unescapedName(const std::string& text, std::string& name) {
  name.clear();
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\\') {
      name += text[i];
      continue;
    }
    // A backslash at the very end has nothing to escape.
    if (++i == text.size()) return false;
    if (text[i] == '\\') name += '\\';
    else if (text[i] == 'n') name += '\n';
    else if (text[i] == 'r') name += '\r';
    else return false;
  }
  return true;
}

std::string exactNumber(double v) {
  char text[40];
  snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::string exactWideNumber(long double v) {
  char text[48];
  snprintf(text, sizeof text, "%.21Lg", v);
  return text;
}

// Accepts what strtod does, "inf" and "nan" included, and 1e999 gives infinity; callers that need
// finite numbers must test for that.
bool parseDouble(const std::string& word, double& v) {
  if (word.empty()) return false;
  char* end;
  errno = 0;
  v = strtod(word.c_str(), &end);
  return *end == 0;
}

bool parseWide(const std::string& word, long double& v) {
  if (word.empty()) return false;
  char* end;
  v = strtold(word.c_str(), &end);
  return *end == 0;
}

bool parseCount(const std::string& word, long long lowest, long long highest, long long& v) {
  // Eighteen characters cannot exceed a long long, so strtoll never overflows here.
  if (word.empty() || word.size() > 18) return false;
  char* end;
  v = strtoll(word.c_str(), &end, 10);
  return *end == 0 && v >= lowest && v <= highest;
}

bool lineReader::next() {
  while (std::getline(in, line)) {
    // Skipped lines are counted too, so where() gives the line's place in the text.
    number++;
    // Lines that end in CR LF read the same as those with LF alone.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    words.clear();
    std::istringstream split(line);
    for (std::string w; split >> w;) words.push_back(w);
    // A line of spaces alone is as empty.
    if (!words.empty()) return true;
  }
  return false;
}

// For "channel 3 Near infrared" and n = 2 this gives "Near infrared". Leading blanks are dropped,
// trailing ones stay.
std::string lineReader::rest(size_t n) const {
  size_t at = 0;
  for (size_t k = 0; k < n; k++) {
    at = line.find_first_not_of(" \t", at);
    at = line.find_first_of(" \t", at);
    if (at == std::string::npos) return "";
  }
  at = line.find_first_not_of(" \t", at);
  return at == std::string::npos ? "" : line.substr(at);
}

bool readBoundedText(const char* path, size_t largest, std::string& text, bool& tooLarge,
                     std::string& error) {
  tooLarge = false;
  text.clear();
  FILE* file = openRegularFile(path, error);
  if (!file) return false;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, n);
    // Tested after each block, so at most one buffer beyond the limit is held. `error` is not set
    // here; the caller words it.
    if (text.size() > largest) {
      fclose(file);
      tooLarge = true;
      return false;
    }
  }
  const bool failed = ferror(file);
  // Saved before fclose, which may change errno.
  const int why = errno;
  fclose(file);
  if (failed) {
    error = std::string("it cannot be read: ") + strerror(why);
    return false;
  }
  return true;
}

namespace {
bool writeText(fileWriter& writer, const void* content) {
  const std::string& text = *(const std::string*)content;
  return writeBytes(writer, text.data(), text.size());
}
}  // namespace

bool writeTextFile(const char* path, const std::string& text, std::string& error) {
  return writeFileWhole(path, writeText, &text, error);
}
