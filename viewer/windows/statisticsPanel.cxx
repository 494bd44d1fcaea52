#include "viewer/windows/statisticsPanel.h"

#include <new>
#include <string>

#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>

#include "viewer/store/memoryBudget.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/statisticsTable.h"

statisticsPanel::statisticsPanel(viewerIO* source)
    : io(source), window(0), table(0), noteBox(0), usualNote(0) {}

void statisticsPanel::refresh() {
  if (!window->shown()) return;
  // Weighed first: a stack of many pages takes gigabytes of sums, and
  // under a cgroup's limit the viewer would be killed filling them.
  std::string shortfall;
  if (!memoryFits(io->statistics.updateBytes(io->image, io->valueCount), shortfall)) {
    showShortfall("The statistics are not worked out: they need " + shortfall + ".");
    return;
  }
  try {
    io->statistics.update(io->image, io->overlay.data(), io->valueCount);
  } catch (const std::bad_alloc&) {
    // Halfway: worked out afresh at the next read.
    io->statistics.forget();
    showShortfall("The statistics are not worked out: there is not enough memory for them.");
    return;
  }
  noteBox->label(usualNote);
  table->showStatistics(io->statistics, io->image);
}

void statisticsPanel::showShortfall(const std::string& message) {
  table->rows(0);
  table->cols(0);
  noteBox->copy_label(message.c_str());
  window->redraw();
}
