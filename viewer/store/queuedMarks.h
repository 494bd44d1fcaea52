// The overlay writes of an event, held back and then made all at once.
// The brush writes its points in value order, and their pixels lie all
// over the picture: one by one, each write misses the cache twice, on the
// overlay and on the stroke's bit for the pixel. Queued, an event's writes
// are an append; made at the event's end, they are shared out between the
// threads by stretches of pixels, each of which stays in a core's cache.
//
// The writes land as the same calls in the same order would leave them:
// the overlay holds each pixel's last value, the stroke records each
// pixel it had not yet touched once, with its value before the stroke
// (in pixel stretches rather than in the order painted, which the stroke's
// settling does not depend on).
//
// Queueing is on only while an event is being handled through `dispatch`
// (installed as the toolkit's event dispatch), and every queue is emptied
// as each event ends, before anything else reads the overlay; a call
// outside an event writes at once, as before. Memory is taken as a write
// is queued (the queue's room, the room to sort it, and the stroke's
// record for every write queued), so that a write that cannot be kept
// fails at its call, with nothing written, and applying never allocates.
#ifndef BIVHIST_VIEWER_STORE_QUEUEDMARKS_H
#define BIVHIST_VIEWER_STORE_QUEUEDMARKS_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

class Fl_Window;
class touchedPixels;
struct strokeRecord;

class queuedMarks {
public:
  // At most this many writes wait (40 MB with the room to sort them):
  // then they are made, and queueing goes on.
  size_t bound;

  queuedMarks(std::vector<unsigned char>& overlay, touchedPixels& touched, strokeRecord& stroke);
  ~queuedMarks();

  // Whether writes are queued now: within an event handled through dispatch.
  static bool queueing() { return eventDepth > 0; }
  // The stored value (0 for no mark) of a pixel within the overlay. Throws
  // std::bad_alloc, with nothing queued, when the memory for it runs out.
  void add(int pixel, unsigned char stored);
  // Makes the queued writes, on up to `threads` threads; never allocates.
  void apply(unsigned threads);
  bool empty() const { return pixels.empty(); }
  size_t size() const { return pixels.size(); }
  // Makes the writes of every queue that holds some.
  static void applyAll();
  // The toolkit's event handling, with the writes of the event queued and
  // made as it ends, even when it ends by an exception.
  static int dispatch(int event, Fl_Window* window);
  // The threads apply uses for the queues that applyAll empties.
  unsigned threads;

private:
  std::vector<unsigned char>& overlay;
  touchedPixels& touched;
  strokeRecord& stroke;
  // The writes in the order made.
  std::vector<uint32_t> pixels;
  std::vector<unsigned char> values;
  // The same sorted by stretch of pixels, and then the stroke's new pixels
  // with their values before, compacted in place.
  std::vector<uint32_t> sortedPixels;
  std::vector<unsigned char> sortedValues;
  // Per piece of the queue and per stretch: counts, then where each goes.
  std::vector<uint32_t> places;
  // Per stretch: where it starts among the sorted writes, and how many
  // pixels new to the stroke it holds.
  std::vector<size_t> starts, fresh;
  size_t stretchesMade;  // the stretches `places` and the rest were made for

  void grow();
  void reserveStroke();
  void applyInOrder();
  void list();
  void unlist();
  queuedMarks* next;
  bool listed;
  static queuedMarks* first;
  static int eventDepth;

  queuedMarks(const queuedMarks&) = delete;
  queuedMarks& operator=(const queuedMarks&) = delete;
};

#endif
