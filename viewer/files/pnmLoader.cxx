// PNM (PBM, PGM and PPM, plain and raw) read by our own reader rather than
// FLTK's, which scales every maximum to 255 (1000 and 60999 of a 16-bit
// file came out as 3 and 237), overruns its stack on a number of hundreds
// of digits, allocates whatever size a header claims and takes data that
// is missing for zeros. Grey and colour samples come out as the file
// stores them, in 8 bits up to a maximum of 255 and in 16 beyond; bitmaps
// as FLTK's reader gave them, black 0 and white 255, so that they still
// show as pictures.
#include <ctype.h>
#include <stdint.h>
#include <stdio.h>

#include <new>
#include <string>
#include <vector>

#include "viewer/files/imageFiles.h"
#include "viewer/store/channelImage.h"

namespace {

struct pnmHeader {
  int kind;  // 1 to 6, as in the magic "P1" to "P6"
  long width, height, maxval;

  bool bitmap() const { return kind == 1 || kind == 4; }
  bool text() const { return kind <= 3; }
  int channels() const { return kind == 3 || kind == 6 ? 3 : 1; }
  int sampleBytes() const { return maxval > 255 ? 2 : 1; }
};

// A header number: digits alone, a few of them, after blanks and comments,
// and ended by a blank, which a raw file's data follows. Longer numbers
// are refused rather than wrapped.
bool readHeaderNumber(FILE* f, long& value) {
  int c = getc_unlocked(f);
  while (c != EOF && (isspace(c) || c == '#')) {
    if (c == '#')
      while ((c = getc_unlocked(f)) != EOF && c != '\n') {}
    c = getc_unlocked(f);
  }
  int digits = 0;
  for (value = 0; c != EOF && isdigit(c); c = getc_unlocked(f))
    if (++digits <= 9) value = value * 10 + (c - '0');
  return digits > 0 && digits <= 9 && c != EOF && isspace(c);
}

bool readHeader(FILE* f, pnmHeader& header) {
  if (getc_unlocked(f) != 'P') return false;
  header.kind = getc_unlocked(f) - '0';
  if (header.kind < 1 || header.kind > 6) return false;
  header.maxval = 1;
  return readHeaderNumber(f, header.width) && readHeaderNumber(f, header.height) &&
         (header.bitmap() || readHeaderNumber(f, header.maxval)) && header.width > 0 &&
         header.height > 0 && header.maxval > 0 && header.maxval <= 65535;
}

// The fewest bytes of data that can hold the header's samples: raw ones
// as they are, rows of bits padded to a byte; text ones a character each.
double leastDataBytes(const pnmHeader& h) {
  const double samples = (double)h.width * h.height * h.channels();
  if (h.kind == 4) return (double)((h.width + 7) / 8) * h.height;
  return h.text() ? samples : samples * h.sampleBytes();
}

// A text sample: a number of its own no larger than the maximum, so that
// a sign, a comment or a word among them is refused, not read as some
// value. Plain bitmaps may run their bits together ("0110").
bool readTextSample(FILE* f, const pnmHeader& h, long& value) {
  int c = getc_unlocked(f);
  while (c != EOF && isspace(c)) c = getc_unlocked(f);
  if (c == EOF || !isdigit(c)) return false;
  if (h.bitmap()) {
    value = c - '0';
    return value <= 1;
  }
  for (value = 0; c != EOF && isdigit(c); c = getc_unlocked(f))
    if ((value = value * 10 + (c - '0')) > h.maxval) return false;
  return c == EOF || isspace(c);
}

// A raw row of pixels, most significant byte first, or of bits, most
// significant first and 1 for black.
template <class T>
bool readRawRow(FILE* f, const pnmHeader& h, std::vector<unsigned char>& bytes, T* out) {
  if (fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) return false;
  const size_t samples = (size_t)h.width * h.channels();
  for (size_t i = 0; i < samples; i++) {
    long v = h.kind == 4 ? (bytes[i / 8] >> (7 - i % 8)) & 1
             : h.sampleBytes() == 2 ? bytes[2 * i] << 8 | bytes[2 * i + 1]
                                    : bytes[i];
    if (v > h.maxval) return false;
    out[i] = (T)v;
  }
  return true;
}

template <class T>
bool readSamples(FILE* f, const pnmHeader& h, std::vector<T>& samples) {
  const size_t rowSamples = (size_t)h.width * h.channels();
  std::vector<unsigned char> rawRow(h.kind == 4 ? (h.width + 7) / 8 : rowSamples * h.sampleBytes());
  for (long row = 0; row < h.height; row++) {
    T* out = &samples[(size_t)row * rowSamples];
    if (h.text()) {
      long value;
      for (size_t i = 0; i < rowSamples; i++)
        if (readTextSample(f, h, value)) out[i] = (T)value;
        else return false;
    } else if (!readRawRow(f, h, rawRow, out)) {
      return false;
    }
    if (h.bitmap())
      for (size_t i = 0; i < rowSamples; i++) out[i] = out[i] ? 0 : 255;
  }
  return true;
}

template <class T>
bool readImage(FILE* f, const pnmHeader& h, channelImage& image) {
  std::vector<T> samples((size_t)h.width * h.height * h.channels());
  if (!readSamples(f, h, samples)) return false;
  image.setInterleaved((int)h.width, (int)h.height, h.channels(), samples.data());
  return true;
}

std::string corrupt() { return "the PNM data is corrupt or truncated"; }

// Read a character at a time, so without the stream's lock, which no other
// thread holds: a text file of 93 MB takes 0.46 s so, 0.8 s with it.
bool readPnm(FILE* f, double fileSize, channelImage& image, std::string& error) {
  pnmHeader h;
  if (!readHeader(f, h)) {
    error = corrupt();
    return false;
  }
  if (!imageSizeFits(h.width, h.height, h.channels(), h.sampleBytes(), error)) return false;
  // A file that cannot hold what its header claims is refused before
  // the memory for that is taken.
  if (ftell(f) + leastDataBytes(h) > fileSize + (h.text() ? 1 : 0)) {
    error = corrupt();
    return false;
  }
  if (!(h.sampleBytes() == 2 ? readImage<uint16_t>(f, h, image)
                             : readImage<unsigned char>(f, h, image))) {
    error = ferror(f) ? std::string("the file cannot be read") : corrupt();
    return false;
  }
  return true;
}

}  // namespace

bool loadPnmFile(const char* path, double fileSize, channelImage& image, std::string& error) {
  FILE* f = openRegularFile(path, error);
  if (!f) return false;
  channelImage loaded;
  bool ok = false;
  try {
    ok = readPnm(f, fileSize, loaded, error);
  } catch (const std::bad_alloc&) {
    error = "there is not enough memory for the image";
  }
  fclose(f);
  if (ok) image = std::move(loaded);
  return ok;
}
