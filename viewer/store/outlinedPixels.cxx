/*
 * Turns a brush stroke or a lasso into a list of pixel indices, row * width + column. Both
 * functions clear the list, cut the shape's bounding box down to the rows and columns whose
 * centres it can reach, then test the centres inside. The brush measures distance to the segment
 * on one thread; the lasso sweeps each row with a running winding number, and threads take pieces
 * of rows from a shared counter.
 */
#include "viewer/store/outlinedPixels.h"

#include <math.h>

#include <algorithm>
#include <atomic>

#include "view/threads.h"

namespace {

// The first and one past the last index i, within [0, count), whose centre
// i + 0.5 lies in [from, to].
void centresWithin(double from, double to, int count, int& first, int& end) {
  // From 1.2 to 3.5 gives lo 1 and hi 3, so first 1 and end 4: centres 1.5, 2.5 and 3.5. Clamping
  // happens in double, before the cast, as a huge value would not fit an int.
  const double lo = ceil(from - 0.5), hi = floor(to - 0.5);
  first = !(lo > 0) ? 0 : lo >= count ? count : (int)lo;
  end = !(hi >= 0) ? 0 : hi >= count ? count : (int)hi + 1;
  if (!(from <= to)) end = first;  // NaN too
}

}  // namespace

void pixelsNearSegment(int width, int height, double ax, double ay, double bx, double by,
                       double radius, std::vector<int>& pixels) {
  pixels.clear();
  if (!(radius >= 0) || width <= 0 || height <= 0) return;
  int row0, row1, col0, col1;
  centresWithin(std::min(ay, by) - radius, std::max(ay, by) + radius, height, row0, row1);
  centresWithin(std::min(ax, bx) - radius, std::max(ax, bx) + radius, width, col0, col1);
  const double dx = bx - ax, dy = by - ay, length2 = dx * dx + dy * dy;
  const double r2 = radius * radius;
  for (int j = row0; j < row1; j++)
    for (int i = col0; i < col1; i++) {
      const double px = i + 0.5 - ax, py = j + 0.5 - ay;
      // How far along the segment the nearest point lies, held to its ends, which rounds the caps.
      // A segment of no length takes 0 and leaves a plain disc.
      const double t = length2 > 0 ? std::min(1.0, std::max(0.0, (px * dx + py * dy) / length2)) : 0;
      const double ex = px - t * dx, ey = py - t * dy;
      if (ex * ex + ey * ey <= r2) pixels.push_back(j * width + i);
    }
}

void pixelsInOutline(int width, int height, const closedOutline& outline, unsigned threads,
                     std::vector<int>& pixels) {
  pixels.clear();
  if (outline.empty() || width <= 0 || height <= 0) return;
  int row0, row1, col0, col1;
  centresWithin(outline.minY, outline.maxY, height, row0, row1);
  centresWithin(outline.minX, outline.maxX, width, col0, col1);
  if (row0 >= row1 || col0 >= col1) return;
  // Pieces of about 65536 pixels: a box 1000 columns wide goes out 65 rows at a time.
  const int rowsAPiece = std::max(1, (1 << 16) / (col1 - col0));
  const int pieces = (row1 - row0 + rowsAPiece - 1) / rowsAPiece;
  // One list a piece, written by the one thread that took it, so no lock is needed; joined in
  // piece order below, they stay row by row.
  std::vector<std::vector<int>> found(pieces);
  std::atomic<int> next(0);
  runOnThreads(std::max(1u, std::min(threads, (unsigned)pieces)), [&] {
    for (int k; (k = next++) < pieces;) {
      const int from = row0 + k * rowsAPiece, to = std::min(row1, from + rowsAPiece);
      std::vector<closedOutline::rowCrossing> crossings;
      std::vector<closedOutline::doubtfulStretch> doubtful;
      for (int j = from; j < to; j++) {
        // Along the row from crossing to crossing: the winding number of
        // each stretch between them, and holds() where rounding leaves a
        // pixel's centre in doubt.
        const double y = j + 0.5;
        outline.row(y, crossings, doubtful);
        // Both indices only move forward along the row, which relies on crossings and doubtful
        // stretches coming in order of x.
        size_t c = 0, d = 0;
        int winding = 0;
        for (int i = col0; i < col1; i++) {
          const double x = i + 0.5;
          while (c < crossings.size() && crossings[c].x < x) winding -= crossings[c++].turn;
          while (d < doubtful.size() && doubtful[d].to < x) d++;
          const bool inDoubt = d < doubtful.size() && doubtful[d].from <= x;
          if (inDoubt ? outline.holds(x, y) : winding != 0) found[k].push_back(j * width + i);
        }
      }
    }
  });
  size_t total = 0;
  for (const std::vector<int>& f : found) total += f.size();
  pixels.reserve(total);
  for (const std::vector<int>& f : found) pixels.insert(pixels.end(), f.begin(), f.end());
}
