#include "viewer/files/gdalMetadata.h"

#include <errno.h>
#include <stdlib.h>
#include <strings.h>

#include <cpl_minixml.h>
#include <cpl_string.h>

#include "viewer/files/gdalXmlTree.h"

namespace {

void addNote(std::string& notes, const std::string& note) {
  if (notes.find(note) == std::string::npos) notes += (notes.empty() ? "" : " ") + note;
}

// A whole decimal number and nothing else, as written by GDAL; atoi's
// reading of "x" as 0 would give another sample's description.
bool wholeNumber(const char* text, long& n) {
  char* end;
  errno = 0;
  n = strtol(text, &end, 10);
  return end != text && *end == 0 && errno == 0;
}

bool realNumber(const char* text, double& v) {
  char* end;
  v = CPLStrtod(text, &end);
  while (*end == ' ') end++;
  return end != text && *end == 0;
}

// GDAL counts samples from 0, the channels' names from 1.
std::string countedFromOne(long n) {
  return n < 0 ? std::to_string(n + 1) : std::to_string((unsigned long)n + 1);
}

// GDAL escapes an item's text once more than XML does, and unescapes it
// once more as it reads.
std::string itemText(const CPLXMLNode* item) {
  char* once = CPLUnescapeString(CPLGetXMLValue(item, 0, ""), 0, CPLES_XML);
  std::string text = once;
  CPLFree(once);
  return text;
}

void readItem(const CPLXMLNode* item, std::vector<sampleMetadata>& read, std::string& notes) {
  const char* sample = CPLGetXMLValue(item, "sample", 0);
  const char* role = CPLGetXMLValue(item, "role", "");
  if (!sample) return;  // of the whole file
  const bool known = !strcasecmp(role, "description") || !strcasecmp(role, "unittype") ||
                     !strcasecmp(role, "scale") || !strcasecmp(role, "offset");
  if (!known) return;
  long n;
  if (!wholeNumber(sample, n)) {
    addNote(notes, "GDAL's metadata names a sample \"" + std::string(sample).substr(0, 24) +
                       "\": ignored.");
    return;
  }
  if (n < 0 || n >= (long)read.size()) {
    addNote(notes, "GDAL's metadata names sample " + countedFromOne(n) + " of a page of " +
                       std::to_string(read.size()) + ": ignored.");
    return;
  }
  sampleMetadata& m = read[n];
  const std::string text = itemText(item);
  if (!strcasecmp(role, "description")) m.description = text;
  else if (!strcasecmp(role, "unittype")) m.units = text;
  else {
    double v;
    if (!realNumber(text.c_str(), v)) {
      addNote(notes, "GDAL's metadata gives sample " + std::to_string(n + 1) + " a " + role +
                         " that is not a number: ignored.");
      return;
    }
    (!strcasecmp(role, "scale") ? m.scale.scale : m.scale.offset) = v;
    m.hasScale = true;
  }
}

}  // namespace

std::vector<sampleMetadata> readGdalMetadata(const char* xml, int samples, std::string& notes) {
  std::vector<sampleMetadata> read(samples > 0 ? samples : 0);
  // What the parser says is wrong, the note tells instead.
  gdalXmlTree tree(xml);
  const CPLXMLNode* top = tree.root ? CPLGetXMLNode(tree.root, "=GDALMetadata") : 0;
  if (!top) {
    addNote(notes, "GDAL's metadata tag is not the XML GDAL writes: ignored.");
    return read;
  }
  for (const CPLXMLNode* item = top->psChild; item; item = item->psNext)
    if (item->eType == CXT_Element && !strcasecmp(item->pszValue, "Item"))
      readItem(item, read, notes);
  return read;
}
