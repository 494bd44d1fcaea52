/*
 * Turns a selection of painted strokes into a line-based text and back. Saving checks the lassos'
 * sizes, builds the whole text in memory with one pass over the strokes, and then hands it to the
 * file writer. Loading reads a bounded text and walks it line by line with one lineReader, which
 * the stroke, shape and outline parsers share and move forward. A pair line sets the channels and
 * names that the strokes after it copy, so the order of lines matters. A failed parse gives a
 * message and leaves the caller's selection as it was.
 */
#include "viewer/files/selectionFile.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <sstream>

#include "viewer/files/imageFiles.h"
#include "viewer/files/textLines.h"
#include "viewer/files/wholeFile.h"

namespace {

// First word of the first line, with the version number after it; the writer puts it there and the
// parser compares it as a whole word.
const char* const magic = "bivhist-selection";
// A file of the most shapes, each under 120 characters, with room to spare.
const size_t largestFile = selectionShapeLimit * 160 + 65536;
// Each stroke keeps its own copy of its pair's names: a long name over many
// strokes of a small file would otherwise ask for gigabytes.
const size_t largestNames = 64 << 20;

// Tells whether a brush shape can be written. It tests just the fields that the shape's line
// carries, so a disc's second end and a capsule's plain radius do not matter here. Shapes that
// fail are left out and counted by selectionText.
bool holdsSomething(const brushShape& s) {
  if (!isfinite(s.ax) || !isfinite(s.ay)) return false;
  if (s.kind == brushShape::capsule)
    return isfinite(s.bx) && isfinite(s.by) && !isnan(s.rX) && !isnan(s.rY);
  // An infinite radius passes, as only a NaN is refused here.
  return !isnan(s.radius) && !isnan(s.rX);
}

// The outline's finite vertices, as closedOutline keeps them.
void finiteVertices(const selectionOutline& o, std::vector<double>& xs, std::vector<double>& ys) {
  xs.clear(), ys.clear();
  // The shorter list sets the end, so lists of unequal length are not overrun. A vertex with one
  // bad coordinate is dropped whole, which keeps xs and ys in step.
  for (size_t i = 0; i < std::min(o.xs.size(), o.ys.size()); i++)
    if (isfinite(o.xs[i]) && isfinite(o.ys[i])) xs.push_back(o.xs[i]), ys.push_back(o.ys[i]);
}

// Gives the shape line of an outline, with a lasso's vertices on lines of their own. The outline
// must have passed holdsSomething: with no finite vertex, the padding below would take back() of
// an empty list.
std::string outlineText(const selectionOutline& o) {
  std::vector<double> xs, ys;
  finiteVertices(o, xs, ys);
  // Two opposite corners describe a rectangle only while its four corners are there. One that lost
  // a corner to a NaN goes out as a lasso of the three left; the test of o.xs keeps out an outline
  // of five vertices that lost one.
  if (o.kind == selectionOutline::rectangle && xs.size() == 4 && o.xs.size() == 4)
    return "rectangle " + exactNumber(xs[0]) + " " + exactNumber(ys[0]) + " " + exactNumber(xs[2]) + " " +
           exactNumber(ys[2]) + "\n";
  while (xs.size() < 3) xs.push_back(xs.back()), ys.push_back(ys.back());
  // The count is at least 3 by now, the fewest parseOutline takes: a single point 5 7 has been
  // repeated and goes out as three equal vertices.
  std::string text = "lasso " + std::to_string(xs.size()) + "\n";
  for (size_t i = 0; i < xs.size(); i++) text += exactNumber(xs[i]) + " " + exactNumber(ys[i]) + "\n";
  return text;
}

bool holdsSomething(const selectionOutline& o) {
  std::vector<double> xs, ys;
  finiteVertices(o, xs, ys);
  return !xs.empty();
}

// A radius that is a number and not below zero; an infinite one only
// where `infinite` allows.
bool goodRadius(long double r, bool infinite) { return r >= 0 && (infinite || isfinite(r)); }

// Reads a disc or capsule from the line the reader stands on, without moving it. The paint comes
// from the stroke line and is set by the caller. On failure s may be partly filled and must be
// dropped.
bool parseShape(const lineReader& at, brushShape& s, std::string& error) {
  const std::vector<std::string>& w = at.words;
  if (w[0] == "disc") {
    s.kind = brushShape::disc;
    // The word count is tested first, so that the short circuit keeps w[1] to w[4] within the
    // line.
    if (w.size() != 5 || !parseDouble(w[1], s.ax) || !parseDouble(w[2], s.ay) ||
        !parseDouble(w[3], s.radius) || !parseWide(w[4], s.rX)) {
      error = at.where() + ": a disc is 'disc X Y RADIUS WIDE-RADIUS', four numbers";
      return false;
    }
    // A disc's line gives one centre and one wide radius; they are copied to the second end and
    // the second radius, so that these hold values too.
    s.bx = s.ax, s.by = s.ay, s.rY = s.rX;
    if (!isfinite(s.ax) || !isfinite(s.ay)) {
      error = at.where() + ": the disc's centre is not a finite number";
      return false;
    }
    // The plain radius may be infinite, the wide one may not. A NaN fails both tests, since NaN >=
    // 0 is false.
    if (!goodRadius(s.radius, true) || !goodRadius(s.rX, false)) {
      error = at.where() + ": the disc's radius is not a number of at least 0";
      return false;
    }
    return true;
  }
  if (w[0] == "capsule") {
    s.kind = brushShape::capsule;
    // A capsule's line has no plain radius, so the field gets a fixed value.
    s.radius = 0;
    if (w.size() != 7 || !parseDouble(w[1], s.ax) || !parseDouble(w[2], s.ay) ||
        !parseDouble(w[3], s.bx) || !parseDouble(w[4], s.by) || !parseWide(w[5], s.rX) ||
        !parseWide(w[6], s.rY)) {
      error = at.where() + ": a capsule is 'capsule AX AY BX BY RADIUS-X RADIUS-Y', six numbers";
      return false;
    }
    if (!isfinite(s.ax) || !isfinite(s.ay) || !isfinite(s.bx) || !isfinite(s.by)) {
      error = at.where() + ": the capsule's ends are not finite numbers";
      return false;
    }
    if (!goodRadius(s.rX, false) || !goodRadius(s.rY, false)) {
      error = at.where() + ": the capsule's radii are not numbers of at least 0";
      return false;
    }
    return true;
  }
  // A lasso or rectangle in a file of version 1 ends here as well, because parseSelection sends
  // those words to parseOutline from version 2 on.
  error = at.where() + ": '" + w[0] + "' is no shape this version knows (disc, capsule; lasso and rectangle from version 2)";
  return false;
}

bool isShapeWord(const std::string& w) {
  return w == "disc" || w == "capsule" || w == "lasso" || w == "rectangle";
}

// A lasso's or rectangle's line, and a lasso's vertex lines after it.
bool parseOutline(lineReader& at, selectionOutline& o, size_t& vertices, std::string& error) {
  // This refers to the reader's current words, which next() replaces. The lasso's count is
  // therefore taken out before the loop, and w is not used after it starts.
  const std::vector<std::string>& w = at.words;
  o.xs.clear(), o.ys.clear();
  if (w[0] == "rectangle") {
    o.kind = selectionOutline::rectangle;
    double x0, y0, x1, y1;
    if (w.size() != 5 || !parseDouble(w[1], x0) || !parseDouble(w[2], y0) ||
        !parseDouble(w[3], x1) || !parseDouble(w[4], y1)) {
      error = at.where() + ": a rectangle is 'rectangle X0 Y0 X1 Y1', four numbers";
      return false;
    }
    if (!isfinite(x0) || !isfinite(y0) || !isfinite(x1) || !isfinite(y1)) {
      error = at.where() + ": the rectangle's corners are not finite numbers";
      return false;
    }
    // The two corners are spread to four, going round: 'rectangle 1 2 5 6' becomes 1 2, 5 2, 5 6,
    // 1 6. outlineText relies on this order when it writes corners 0 and 2.
    o.xs = {x0, x1, x1, x0}, o.ys = {y0, y0, y1, y1};
    return true;
  }
  o.kind = selectionOutline::lasso;
  long long count;
  if (w.size() != 2 || !parseCount(w[1], 3, (long long)lassoVertexLimit, count)) {
    error = at.where() + ": a lasso is 'lasso VERTICES', a count of 3 to " +
            std::to_string(lassoVertexLimit) + ", and a line 'X Y' for each vertex";
    return false;
  }
  // The total passed in covers earlier strokes and the lassos already read in this one. The test
  // comes before the vertices are read, so an excessive claim costs no memory.
  if (vertices + count > selectionShapeLimit) {
    error = at.where() + ": the selection holds more than " +
            std::to_string(selectionShapeLimit) + " shapes and vertices";
    return false;
  }
  // Grown as the vertices are read, never by what the count claims.
  for (long long k = 0; k < count; k++) {
    if (!at.next()) {
      error = "the file ends within a lasso: it was cut short";
      return false;
    }
    double x, y;
    if (at.words.size() == 2 && parseDouble(at.words[0], x) && parseDouble(at.words[1], y)) {
      if (!isfinite(x) || !isfinite(y)) {
        error = at.where() + ": the lasso's vertex is not a pair of finite numbers";
        return false;
      }
      o.xs.push_back(x), o.ys.push_back(y);
      continue;
    }
    // A line that opens with a word of the format means the lasso stopped early, and k is the
    // number of vertices read: an 'end' after 3 of 5 reports 3 of the 5.
    const std::string& word = at.words[0];
    if (word == "end" || word == "stroke" || word == "pair" || isShapeWord(word))
      error = at.where() + ": the lasso before it has " + std::to_string(k) + " of the " +
              std::to_string(count) + " vertices it claims";
    else
      error = at.where() + ": a lasso's vertex is 'X Y', two numbers";
    return false;
  }
  vertices += count;
  return true;
}

}  // namespace

// Builds the file's text, and sets skipped to the number of shapes and outlines left out because
// they hold nothing that can be written.
std::string selectionText(const selection& chosen, size_t& skipped) {
  skipped = 0;
  // The version stands on the first line, so the outlines are looked through before anything is
  // written. One that will be skipped does not raise it: a selection of brush shapes alone stays
  // at version 1.
  bool outlined = false;
  for (const selectionStroke& stroke : chosen.strokes)
    for (const selectionOutline& o : stroke.outlines) outlined = outlined || holdsSomething(o);
  std::string text = std::string(magic) + " " + std::to_string(outlined ? 2 : 1) + "\n";
  bool first = true;
  int x = 0, y = 0;
  std::string xName, yName;
  for (const selectionStroke& stroke : chosen.strokes) {
    std::vector<const brushShape*> kept;
    for (const brushShape& s : stroke.shapes) {
      if (holdsSomething(s)) kept.push_back(&s);
      else skipped++;
    }
    std::vector<const selectionOutline*> outlines;
    for (const selectionOutline& o : stroke.outlines) {
      if (holdsSomething(o)) outlines.push_back(&o);
      else skipped++;
    }
    // Leaving before the pair line keeps a stroke with nothing to write from leaving a trace in
    // the text.
    if (kept.empty() && outlines.empty()) continue;
    // A pair line is written where channels or names change. The flag is needed for the first
    // stroke: channels 0 and 0 without names equal the starting values, and its stroke line would
    // otherwise come before any pair, which the parser refuses.
    if (first || stroke.xChannel != x || stroke.yChannel != y || stroke.xName != xName ||
        stroke.yName != yName) {
      x = stroke.xChannel, y = stroke.yChannel, xName = stroke.xName, yName = stroke.yName;
      text += "pair " + std::to_string(x) + " " + std::to_string(y) + "\n";
      // An empty name needs no line, because a pair line clears both names on reading.
      if (!xName.empty()) text += "xname " + escapedName(xName) + "\n";
      if (!yName.empty()) text += "yname " + escapedName(yName) + "\n";
      first = false;
    }
    // A stroke's shapes share its paint; where the paint changed within a
    // press, the writer starts a stroke at the change.
    for (size_t i = 0; i < kept.size();) {
      // Finds the end of the run of equal paint. Paints 3, 3, 7 give 'stroke 3 2' and 'stroke 7
      // 1'; the inner loop moves i on to j.
      size_t j = i;
      while (j < kept.size() && (kept[j]->paint & 0xff) == (kept[i]->paint & 0xff)) j++;
      text += "stroke " + std::to_string(kept[i]->paint & 0xff) + " " + std::to_string(j - i) + "\n";
      for (; i < j; i++) {
        const brushShape& s = *kept[i];
        if (s.kind == brushShape::disc)
          text += "disc " + exactNumber(s.ax) + " " + exactNumber(s.ay) + " " + exactNumber(s.radius) + " " +
                  exactWideNumber(s.rX) + "\n";
        else
          text += "capsule " + exactNumber(s.ax) + " " + exactNumber(s.ay) + " " + exactNumber(s.bx) + " " +
                  exactNumber(s.by) + " " + exactWideNumber(s.rX) + " " + exactWideNumber(s.rY) + "\n";
      }
    }
    // An outline gets a stroke line of its own with a count of 1, after the brush shapes, so one
    // stroke in memory may come back as several.
    for (const selectionOutline* o : outlines)
      text += "stroke " + std::to_string(o->paint & 0xff) + " 1\n" + outlineText(*o);
  }
  return text + "end\n";
}

// Counts vertices before the non-finite ones are dropped, so a lasso over the limit is refused
// even if fewer would be written.
bool selectionFits(const selection& chosen, std::string& error) {
  for (const selectionStroke& stroke : chosen.strokes)
    for (const selectionOutline& o : stroke.outlines)
      if (std::min(o.xs.size(), o.ys.size()) > lassoVertexLimit) {
        error = "a lasso has " + std::to_string(std::min(o.xs.size(), o.ys.size())) +
                " vertices, more than the " + std::to_string(lassoVertexLimit) +
                " a selection file holds";
        return false;
      }
  return true;
}

bool saveSelectionFile(const char* path, const selection& chosen, size_t& skipped,
                       std::string& error) {
  // A refusal here comes before the file is touched, and leaves skipped unset.
  if (!selectionFits(chosen, error)) return false;
  const std::string text = selectionText(chosen, skipped);
  return writeTextFile(path, text, error);
}

bool parseSelection(const std::string& text, selection& chosen, std::string& error) {
  lineReader at(text);
  if (!at.next() || at.words.empty() || at.words[0] != magic) {
    error = "it is not a selection file: it does not begin with '" + std::string(magic) + "'";
    return false;
  }
  long long version;
  if (at.words.size() != 2 || !parseCount(at.words[1], 1, 1000000, version)) {
    error = "line 1 gives no version number";
    return false;
  }
  if (version > selectionFormatVersion) {
    error = "it is a selection of version " + std::to_string(version) +
            ", and this program reads versions up to " + std::to_string(selectionFormatVersion);
    return false;
  }
  // Strokes gather here and reach the caller's selection in the last step, so an error half way
  // changes nothing there.
  selection read;
  bool havePair = false, ended = false;
  // A stroke without shapes that serves as a pattern: pair and name lines fill it, and stroke
  // lines copy it.
  selectionStroke pair;
  // Despite its name, shapes also counts the lassos' vertices, so that one limit covers both.
  size_t shapes = 0, nameBytes = 0;
  while (at.next()) {
    const std::string& key = at.words[0];
    if (key == "end" && at.words.size() == 1) {
      ended = true;
      break;
    }
    if (key == "pair") {
      long long x, y;
      if (at.words.size() != 3 || !parseCount(at.words[1], 0, 1 << 30, x) ||
          !parseCount(at.words[2], 0, 1 << 30, y)) {
        error = at.where() + ": a pair is 'pair X-CHANNEL Y-CHANNEL', two channel numbers";
        return false;
      }
      // Starting afresh drops the names of the pair before, which must not pass to the new
      // channels.
      pair = selectionStroke();
      pair.xChannel = (int)x, pair.yChannel = (int)y;
      havePair = true;
    } else if ((key == "xname" || key == "yname") && havePair) {
      if (!unescapedName(at.rest(1), key == "xname" ? pair.xName : pair.yName)) {
        error = at.where() + ": the name has a backslash that escapes nothing this format knows";
        return false;
      }
    } else if (key == "stroke") {
      long long paint, count;
      if (!havePair) {
        error = at.where() + ": a stroke before any pair of channels";
        return false;
      }
      if (at.words.size() != 3 || !parseCount(at.words[1], 0, 255, paint) ||
          !parseCount(at.words[2], 1, (long long)selectionShapeLimit, count)) {
        error = at.where() + ": a stroke is 'stroke COLOUR SHAPES', a colour of 0 to 255 and " +
                "a count of 1 to " + std::to_string(selectionShapeLimit);
        return false;
      }
      if (shapes + count > selectionShapeLimit) {
        error = at.where() + ": the selection holds more than " +
                std::to_string(selectionShapeLimit) + " shapes";
        return false;
      }
      // Names count again for another stroke line of the same pair: 40 bytes of names over 3
      // stroke lines add 120.
      nameBytes += pair.xName.size() + pair.yName.size();
      if (nameBytes > largestNames) {
        error = at.where() + ": the strokes' channel names come to more than " +
                std::to_string(largestNames >> 20) + " MB";
        return false;
      }
      selectionStroke stroke = pair;
      // Grown as the shapes are read, never by what the count claims.
      for (long long k = 0; k < count; k++) {
        if (!at.next()) {
          error = "the file ends within a stroke: it was cut short";
          return false;
        }
        const std::string& word = at.words[0];
        // Catches a stroke that stops early before parseShape would call the word an unknown
        // shape.
        if (word == "end" || word == "stroke" || word == "pair") {
          error = at.where() + ": the stroke before it has " + std::to_string(k) + " of the " +
                  std::to_string(count) + " shapes it claims";
          return false;
        }
        if (version >= 2 && (word == "lasso" || word == "rectangle")) {
          selectionOutline o;
          if (!parseOutline(at, o, shapes, error)) return false;
          o.paint = (BHPColour)paint;
          stroke.outlines.push_back(std::move(o));
          continue;
        }
        brushShape s;
        if (!parseShape(at, s, error)) return false;
        s.paint = (BHPColour)paint;
        // The outlines of a stroke come after its shapes.
        if (!stroke.outlines.empty()) {
          // A disc after a lasso cannot stay in the same stroke without changing their order, so
          // the stroke is closed and a new one with the same pair begins. Lasso, disc, disc
          // becomes a stroke with the lasso and one with two discs.
          read.strokes.push_back(std::move(stroke));
          stroke = pair;
        }
        stroke.shapes.push_back(s);
      }
      // The test is repeated because lassos read in the loop have raised the total since the first
      // one.
      if (shapes + count > selectionShapeLimit) {
        error = at.where() + ": the selection holds more than " +
                std::to_string(selectionShapeLimit) + " shapes and vertices";
        return false;
      }
      // The shapes are added on top of the vertices: a lasso of 100 vertices and a disc add 102 in
      // all.
      shapes += count;
      read.strokes.push_back(std::move(stroke));
    } else {
      error = at.where() + ": '" + key + "' is not a line this version knows";
      return false;
    }
  }
  if (!ended) {
    error = "the file has no end line: it was cut short";
    return false;
  }
  // The body returns at once, so a single further line is enough to refuse the file.
  while (at.next()) {
    error = at.where() + ": text after the end line";
    return false;
  }
  chosen = std::move(read);
  return true;
}

bool loadSelectionFile(const char* path, selection& chosen, std::string& error) {
  std::string text;
  bool tooLarge;
  // tooLarge tells a file over the size limit from other failures, which keep the message the
  // reading gave.
  if (!readBoundedText(path, largestFile, text, tooLarge, error)) {
    if (tooLarge)
      error = "it is larger than any selection of " + std::to_string(selectionShapeLimit) +
              " shapes";
    return false;
  }
  // Parsing allocates as it goes; running out of memory becomes an ordinary error, with chosen
  // still unchanged.
  try {
    return parseSelection(text, chosen, error);
  } catch (const std::bad_alloc&) {
    error = "there is not enough memory to read it";
    return false;
  }
}
