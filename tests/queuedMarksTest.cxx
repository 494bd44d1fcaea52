// The overlay writes an event queues land as the same calls made one by
// one leave them: the marks, the stroke's record, the counts, undo and the
// statistics; whatever reads them within the event sees them made; and a
// write whose memory runs out fails at its call, with nothing written.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <new>
#include <random>
#include <utility>
#include <vector>

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Window.H>

#include "tests/memoryBallast.h"
#include "tests/composedPicture.h"
#include "tests/viewerFixture.h"
#include "viewer/store/queuedMarks.h"
#include "viewer/store/viewerIO.h"

namespace {

// A widget whose drag runs what the test gives it, as the plot's brush runs.
class eventTarget : public Fl_Box {
public:
  std::function<void()> work;
  eventTarget() : Fl_Box(0, 0, 10, 10) {}
  int handle(int event) {
    if (event != FL_DRAG) return Fl_Box::handle(event);
    work();
    return 1;
  }
};

// `work` as the handling of one drag event, through the queue's dispatch.
void inEvent(const std::function<void()>& work) {
  static Fl_Window* window = [] {
    Fl_Window* w = new Fl_Window(10, 10);
    w->end();
    return w;
  }();
  static eventTarget* target = [] {
    window->begin();
    eventTarget* t = new eventTarget;
    window->end();
    return t;
  }();
  target->work = work;
  Fl::pushed(target);
  const Fl_Event_Dispatch before = Fl::event_dispatch();
  Fl::event_dispatch(queuedMarks::dispatch);
  try {
    Fl::handle(FL_DRAG, window);
  } catch (...) {
    Fl::event_dispatch(before);
    Fl::pushed(0);
    throw;
  }
  Fl::event_dispatch(before);
  Fl::pushed(0);
}

typedef std::vector<std::pair<int, unsigned char>> writes;

// Two channels of 1600 x 1300: a little over 2 M pixels, eight of the
// queue's stretches, with values for the statistics to sum.
void openImage(viewerIO& io) {
  const int w = 1600, h = 1300;
  std::vector<unsigned char> samples((size_t)w * h * 2);
  for (size_t i = 0; i < samples.size(); i++) samples[i] = (unsigned char)(i * 2654435761u >> 13);
  channelImage image;
  image.setInterleaved(w, h, 2, samples.data());
  io.setImage(image);
}

// `count` writes of `colour` to pixels drawn from [first, first + span),
// most of them more than once, in no order.
writes scattered(unsigned seed, size_t count, int first, int span, unsigned char colour) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pixel(first, first + span - 1);
  writes made;
  for (size_t k = 0; k < count; k++) made.push_back({pixel(random), colour});
  return made;
}

struct strokeCase {
  const char* name;
  size_t bound;  // of the queue
  // A stroke's events, each its writes; the first stroke is committed, the
  // second is the one the comparison is made of.
  std::vector<writes> marked, events;
};

std::vector<strokeCase> strokeCases() {
  const int n = 1600 * 1300;
  std::vector<strokeCase> cases;
  cases.push_back({"a few writes, made in order", 1 << 22, {}, {scattered(1, 900, 0, n, FL_RED)}});
  cases.push_back({"paint over the whole picture", 1 << 22, {}, {scattered(2, 300000, 0, n, FL_RED)}});
  cases.push_back({"erase what is marked", 1 << 22,
                   {{scattered(3, 200000, 0, n, FL_GREEN)}},
                   {scattered(4, 250000, 0, n, FL_BLACK)}});
  writes mixed = scattered(5, 150000, 0, n / 3, FL_RED), blue = scattered(6, 150000, n / 4, n / 2, FL_BLUE);
  mixed.insert(mixed.end(), blue.begin(), blue.end());
  std::shuffle(mixed.begin(), mixed.end(), std::mt19937(7));
  cases.push_back({"overlapping events and colours", 1 << 22,
                   {{scattered(8, 100000, 0, n, FL_YELLOW)}},
                   {scattered(9, 120000, 0, n / 2, FL_RED), mixed, scattered(10, 100000, n / 3, n / 3, FL_BLACK),
                    scattered(11, 80000, 0, n, FL_RED)}});
  cases.push_back({"more writes than the queue holds", 1 << 16, {}, {scattered(12, 300000, 0, n, FL_CYAN)}});
  cases.push_back({"writes beyond the picture", 1 << 22, {}, {{{-1, FL_RED}, {n, FL_RED}, {n - 1, FL_RED}, {0, FL_BLUE}}}});
  return cases;
}

void makeWrites(viewerIO& io, const writes& made) {
  for (const auto& w : made) io.setPixelInOverlay(w.first, w.second);
}

// The stroke's record as a set: the queue keeps it in stretches of pixels.
writes recordOf(const strokeRecord& stroke) {
  writes record;
  for (size_t i = 0; i < stroke.size(); i++) record.push_back({stroke.pixels[i], stroke.before[i]});
  std::sort(record.begin(), record.end());
  return record;
}

void expectSameStatistics(viewerIO& a, viewerIO& b) {
  a.marks.statistics.update(a.image, a.marks.overlay.data(), a.marks.valueCount);
  b.marks.statistics.update(b.image, b.marks.overlay.data(), b.marks.valueCount);
  ASSERT_EQ(a.marks.statistics.classesUsed(), b.marks.statistics.classesUsed());
  for (int value : a.marks.statistics.classesUsed())
    for (int c = 0; c < 2; c++) {
      const channelSummary x = a.marks.statistics.summary(a.image, value, c), y = b.marks.statistics.summary(b.image, value, c);
      EXPECT_EQ(x.count, y.count);
      EXPECT_EQ(x.mean, y.mean);
      EXPECT_EQ(x.sd, y.sd);
      EXPECT_EQ(x.low, y.low);
      EXPECT_EQ(x.high, y.high);
    }
}

TEST(QueuedMarksTest, AStrokeOfQueuedEventsLeavesWhatWritesOneByOneLeave) {
  mainViewer = 0;
  for (const strokeCase& c : strokeCases()) {
    SCOPED_TRACE(c.name);
    viewerIO queued, direct;
    openImage(queued), openImage(direct);
    queued.marks.queued.bound = c.bound;
    for (viewerIO* io : {&queued, &direct}) {
      for (const writes& event : c.marked) makeWrites(*io, event);
      io->applyImageParameters(0, 0, 0, true);
      io->marks.statistics.update(io->image, io->marks.overlay.data(), io->marks.valueCount);  // kept from here on
    }
    for (const writes& event : c.events) {
      inEvent([&] { makeWrites(queued, event); });
      EXPECT_TRUE(queued.marks.queued.empty());
      makeWrites(direct, event);
      // Between events, what draws the picture reads the marks as made.
      ASSERT_EQ(queued.marks.overlay, direct.marks.overlay);
      ASSERT_EQ(recordOf(queued.marks.stroke), recordOf(direct.marks.stroke));
    }
    queued.applyImageParameters(0, 0, 0, true), direct.applyImageParameters(0, 0, 0, true);
    ASSERT_EQ(queued.marks.strokes.size(), direct.marks.strokes.size());
    EXPECT_EQ(queued.marks.strokes.back().pixels, direct.marks.strokes.back().pixels);
    EXPECT_EQ(queued.marks.strokes.back().before, direct.marks.strokes.back().before);
    EXPECT_TRUE(std::equal(queued.marks.valueCount, queued.marks.valueCount + 256, direct.marks.valueCount));
    EXPECT_EQ(queued.marks.marksChanged(), direct.marks.marksChanged());
    EXPECT_EQ(queued.picture.changedLeft, direct.picture.changedLeft);
    EXPECT_EQ(queued.picture.changedRight, direct.picture.changedRight);
    EXPECT_EQ(queued.picture.changedTop, direct.picture.changedTop);
    EXPECT_EQ(queued.picture.changedBottom, direct.picture.changedBottom);
    expectSameStatistics(queued, direct);
    EXPECT_TRUE(queued.marks.undoStroke());
    EXPECT_TRUE(direct.marks.undoStroke());
    EXPECT_EQ(queued.marks.overlay, direct.marks.overlay);
    EXPECT_TRUE(std::equal(queued.marks.valueCount, queued.marks.valueCount + 256, direct.marks.valueCount));
    expectSameStatistics(queued, direct);
  }
}

// Whatever reads the marks or the stroke within the event that wrote
// them (the stroke's end, undo, a save's test of changes, a listener told
// at the end) finds the event's writes made.
class toldMarks : public marksListener {
public:
  viewerIO& io;
  std::vector<unsigned char> seen;
  std::vector<int> pixels;
  explicit toldMarks(viewerIO& io) : io(io) {}
  void marksChanged(const marksChange& change) { seen = io.marks.overlay, pixels = change.pixels; }
};

TEST(QueuedMarksTest, WhatReadsWithinTheEventFindsItsWritesMade) {
  mainViewer = 0;
  const int n = 1600 * 1300;
  const writes event = scattered(21, 100000, 0, n, FL_RED);
  viewerIO reference;
  openImage(reference);
  makeWrites(reference, event);
  reference.applyImageParameters(0, 0, 0, true);
  struct readCase {
    const char* name;
    std::function<void(viewerIO&, toldMarks&)> read;
  };
  const std::vector<readCase> cases = {
      {"the release, and a listener it tells",
       [&](viewerIO& io, toldMarks& told) {
         io.applyImageParameters(0, 0, 0, true);
         EXPECT_EQ(told.seen, reference.marks.overlay);
         EXPECT_EQ(told.pixels, reference.marks.strokes.back().pixels);
       }},
      {"the stroke's end",
       [&](viewerIO& io, toldMarks&) {
         EXPECT_TRUE(io.marks.endStroke());
         EXPECT_EQ(io.marks.strokes.back().pixels, reference.marks.strokes.back().pixels);
       }},
      {"whether the marks changed", [&](viewerIO& io, toldMarks&) { EXPECT_TRUE(io.marks.marksChanged()); }},
      {"undo of the stroke under way",
       [&](viewerIO& io, toldMarks&) {
         EXPECT_TRUE(io.marks.undoStroke());
         EXPECT_EQ(io.marks.valueCount[0], (size_t)n);
         EXPECT_EQ(std::count(io.marks.overlay.begin(), io.marks.overlay.end(), 0), n);
       }},
      {"the whole picture composed",
       [&](viewerIO& io, toldMarks&) {
         EXPECT_EQ(composedDisplay(io, 0.3), composedDisplay(reference, 0.3));
       }},
      {"marks written all at once after it",
       [&](viewerIO& io, toldMarks&) {
         io.marks.setPixelsInOverlay(std::vector<int>{5, 6}, FL_BLUE);
         EXPECT_EQ(io.marks.overlay[5], FL_BLUE);
         io.marks.endStroke();
         std::vector<unsigned char> wanted = reference.marks.overlay;
         wanted[5] = wanted[6] = FL_BLUE;
         EXPECT_EQ(io.marks.overlay, wanted);
       }},
  };
  for (const readCase& c : cases) {
    SCOPED_TRACE(c.name);
    viewerIO io;
    openImage(io);
    toldMarks told(io);
    io.marks.addListener(&told);
    inEvent([&] {
      makeWrites(io, event);
      EXPECT_FALSE(io.marks.queued.empty());  // so that the read has something to make
      c.read(io, told);
    });
    EXPECT_TRUE(io.marks.queued.empty());
  }
}

// An event that throws as it handles (the memory runs out in the plot)
// leaves the writes it made before made.
TEST(QueuedMarksTest, AnEventThatThrowsKeepsTheWritesMadeBefore) {
  mainViewer = 0;
  viewerIO io;
  openImage(io);
  const writes event = scattered(31, 60000, 0, 1600 * 1300, FL_RED);
  EXPECT_THROW(inEvent([&] {
                 makeWrites(io, event);
                 throw std::bad_alloc();
               }),
               std::bad_alloc);
  EXPECT_TRUE(io.marks.queued.empty());
  viewerIO direct;
  openImage(direct);
  makeWrites(direct, event);
  EXPECT_EQ(io.marks.overlay, direct.marks.overlay);
  EXPECT_EQ(recordOf(io.marks.stroke), recordOf(direct.marks.stroke));
}

// Not under the sanitizers: their shadow memory cannot live under an
// address-space limit, and the child waits for ever where it would fail.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

long vmSize() {
  FILE* status = fopen("/proc/self/status", "r");
  char line[256];
  long kb = 0;
  while (status && fgets(line, sizeof line, status))
    if (sscanf(line, "VmSize: %ld", &kb) == 1) break;
  if (status) fclose(status);
  return kb * 1024;
}

// A write whose room in the queue, or in the stroke's record, cannot be
// had throws at its call: that pixel is left unwritten and unnoted, those
// before it are made as the event ends, and undo gives back the marks as
// they were. Run in a child with memory exhausted under an address-space
// limit, the queue or the record at its capacity.
TEST(QueuedMarksTest, AWriteWhoseMemoryRunsOutFailsAtItsCall) {
  enum runsOut { queueRoom, recordPixels, recordBefore };
  for (runsOut what : {queueRoom, recordPixels, recordBefore}) {
    fflush(0);
    const pid_t child = fork();
    if (child == 0) {
      mainViewer = 0;
      viewerIO io;
      openImage(io);
      // A first event fills the queue's first room exactly and is made.
      const int first = 4096;
      inEvent([&] {
        for (int p = 0; p < first; p++) io.setPixelInOverlay(p * 7, FL_RED);
      });
      if (io.marks.stroke.size() != (size_t)first) _exit(10);
      if (what == recordPixels) io.marks.stroke.pixels.shrink_to_fit();
      if (what == recordBefore) io.marks.stroke.before.shrink_to_fit();
      const int last = first * 7 + 3;
      bool ranOut = false;
      inEvent([&] {
        // The queue at its room: the next write grows it.
        const int queued = what == queueRoom ? first : 0;
        for (int p = 0; p < queued; p++) io.setPixelInOverlay(p * 7 + 1, FL_BLUE);
        rlimit limit;
        getrlimit(RLIMIT_AS, &limit);
        const rlimit tight = {(rlim_t)(vmSize() + 4e6), limit.rlim_max};
        if (setrlimit(RLIMIT_AS, &tight) != 0) _exit(11);
        void* ballast = exhaustMemory();
        try {
          io.setPixelInOverlay(last, FL_BLUE);
        } catch (const std::bad_alloc&) {
          ranOut = true;
        }
        freeMemory(ballast);
        setrlimit(RLIMIT_AS, &limit);
      });
      if (!ranOut) _exit(12);
      if (io.marks.overlay[last] != 0) _exit(13);  // not noted, so not written
      if (what == queueRoom && io.marks.overlay[1] != FL_BLUE) _exit(14);
      if (io.marks.stroke.pixels.size() != io.marks.stroke.before.size()) _exit(15);
      io.marks.endStroke();
      io.marks.undoStroke();
      for (unsigned char v : io.marks.overlay)
        if (v != 0) _exit(16);
      inEvent([&] { io.setPixelInOverlay(last, FL_BLUE); });
      if (io.marks.overlay[last] != FL_BLUE) _exit(17);
      io.marks.endStroke();
      io.marks.undoStroke();
      _exit(io.marks.overlay[last] == 0 && io.marks.valueCount[0] == io.marks.overlay.size() ? 0 : 18);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "case " << what;
  }
}
#endif

// The real brush over the viewer: a stroke of drags sent through the
// toolkit, as the viewer's main has its events dispatched, leaves the
// marks, the counts, the history and the generator's state a stroke handed
// straight to the plot (whose writes land at once) leaves.
class QueuedBrushTest : public computedPlotFixture {
protected:
  struct after {
    std::vector<unsigned char> overlay;
    std::vector<int> pixels;
    std::vector<unsigned char> before;
    std::vector<size_t> counts;
    std::vector<long> colours;
    long nextRandom;
  };
  after stroke(bool throughToolkit) {
    Fl::flush();  // the last undo's redraw, which takes its own random values
    srandom(99);
    dialog()->penWidthOutput->value(20);
    dialog()->paintButton->value(1);
    pointAt(200, 60);
    plot()->handle(FL_PUSH);
    Fl::pushed(plot());
    if (throughToolkit) Fl::event_dispatch(queuedMarks::dispatch);
    for (int k = 1; k <= 6; k++) {
      pointAt(200 + 9 * k, 60 + 5 * k);
      if (throughToolkit) Fl::handle(FL_DRAG, plot()->window());
      else plot()->handle(FL_DRAG);
    }
    if (throughToolkit) Fl::handle(FL_RELEASE, plot()->window());
    else plot()->handle(FL_RELEASE);
    Fl::pushed(0);
    Fl::event_dispatch(0);
    const long next = random();
    after made = {io.marks.overlay, io.marks.strokes.back().pixels, io.marks.strokes.back().before,
                  std::vector<size_t>(io.marks.valueCount, io.marks.valueCount + 256),
                  coloursByPixel(plot()->points, io.marks.overlay.size()), next};
    io.marks.undoStroke();
    return made;
  }
};

TEST_F(QueuedBrushTest, AStrokeThroughTheToolkitEqualsOneHandedToThePlot) {
  const after queued = stroke(true), direct = stroke(false);
  EXPECT_GT(queued.pixels.size(), 100u);
  EXPECT_EQ(queued.overlay, direct.overlay);
  EXPECT_EQ(queued.pixels, direct.pixels);
  EXPECT_EQ(queued.before, direct.before);
  EXPECT_EQ(queued.counts, direct.counts);
  EXPECT_EQ(queued.colours, direct.colours);
  EXPECT_EQ(queued.nextRandom, direct.nextRandom);
}

}  // namespace
