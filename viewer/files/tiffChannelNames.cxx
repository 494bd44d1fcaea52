// The names a TIFF gives its pages and their samples, cleaned for the
// labels that show them, and the names of the channels made of them.
#include "viewer/files/tiffChannelNames.h"

#include <string.h>

namespace tiffRead {

namespace {

// The length of the valid UTF-8 character at `s` (of `n` bytes left), with
// its code point; 0 for a byte that starts none: a stray continuation, an
// overlong form, a surrogate, a code point past U+10FFFF or a cut sequence.
size_t utf8Character(const unsigned char* s, size_t n, uint32_t& code) {
  const unsigned char c = s[0];
  if (c < 0x80) {
    code = c;
    return 1;
  }
  size_t length = 0;
  if (c >= 0xC2 && c <= 0xDF) length = 2;
  else if (c >= 0xE0 && c <= 0xEF) length = 3;
  else if (c >= 0xF0 && c <= 0xF4) length = 4;
  if (length == 0 || length > n) return 0;
  code = c & (0x7F >> length);
  for (size_t k = 1; k < length; k++) {
    if ((s[k] & 0xC0) != 0x80) return 0;
    code = code << 6 | (s[k] & 0x3F);
  }
  static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return length;
}

// Characters that lay text out rather than show: controls, line and
// paragraph breaks, and the marks that turn the direction of what follows.
bool isLayoutCharacter(uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF;
}

}  // namespace

const size_t longestName = 24;  // characters: the dialog's channel text is narrow

// A name the file gives, as the labels can show it: blanks for what lays
// text out, run together; '?' for each byte that is not UTF-8; cut to
// `longestName` characters. Empty when nothing shows. The '@' that FLTK
// labels take for a symbol is left to the labels, which double it.
std::string cleanName(const char* text) {
  std::string name;
  size_t characters = 0;
  bool blank = false;
  const size_t n = strlen(text);
  for (size_t i = 0; i < n;) {
    uint32_t code = 0;
    size_t length = utf8Character((const unsigned char*)text + i, n - i, code);
    const bool invalid = length == 0;
    if (invalid) length = 1;
    if (!invalid && (code == ' ' || isLayoutCharacter(code))) {
      blank = !name.empty();
    } else {
      if (characters + (blank ? 1 : 0) >= longestName) return name + "...";
      if (blank) name += ' ', characters++;
      blank = false;
      name += invalid ? std::string("?") : std::string(text + i, length);
      characters++;
    }
    i += length;
  }
  return name;
}

namespace {

// Whether a description is one that a program writes of the whole file for
// itself to read back: ImageJ's lines of "key=value" after "ImageJ=", OME's
// XML, tifffile's "shape=(2, 3, 10, 10)" or its JSON. Those name no
// channel; a line that a person wrote does.
bool isMachineDescription(const char* text) {
  if (strpbrk(text, "\r\n")) return true;
  // Programs of Windows may begin their UTF-8 with its byte-order mark.
  const char* start = text + (strncmp(text, "\xef\xbb\xbf", 3) == 0 ? 3 : 0);
  start += strspn(start, " \t");
  for (const char* machine : {"<", "{", "shape=(", "ImageJ="})
    if (strncmp(start, machine, strlen(machine)) == 0) return true;
  return false;
}

}  // namespace

// The page's PageName, or else its ImageDescription when a person wrote it.
std::string nameOfPage(TIFF* tif) {
  const char* text = 0;
  if (TIFFGetField(tif, TIFFTAG_PAGENAME, &text) && text) {
    std::string name = cleanName(text);
    if (!name.empty()) return name;
  }
  if (!TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &text) || !text ||
      isMachineDescription(text))
    return "";
  return cleanName(text);
}

// "red", "green", "blue" for a single RGB page, "page 3" or "page 3,
// sample 2" for a stack, "sample 2" for other samples; a page that has a
// name of its own ("pr Jan") is called so instead of "page 3".
void nameChannels(const std::vector<page>& pages, channelImage& image) {
  static const char* rgb[] = {"red", "green", "blue"};
  for (size_t i = 0; i < pages.size(); i++) {
    const page& p = pages[i];
    const bool named = !p.name.empty() && (pages.size() > 1 || p.samples == 1);
    image.namedByFile = image.namedByFile || named;
    const std::string called = named ? p.name : "page " + std::to_string(i + 1);
    for (int s = 0; s < p.samples; s++) {
      std::string sample = "sample " + std::to_string(s + 1);
      if (pages.size() > 1 || named) {
        image.names.push_back(called + (p.samples > 1 ? ", " + sample : ""));
      } else if ((p.photometric == PHOTOMETRIC_RGB || p.isYCbCr()) && p.samples >= 3) {
        image.names.push_back(s < 3 ? rgb[s] : sample);
      } else {
        image.names.push_back(p.samples > 1 ? sample : std::string());
      }
    }
  }
}

}  // namespace tiffRead
