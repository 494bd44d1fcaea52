/*
 * Brings the statistics up to date before the table, which keeps pointers to them, is laid out.
 */
#include "viewer/windows/statisticsPanel.h"

#include <string>

#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>

#include "viewer/store/viewerIO.h"
#include "viewer/windows/statisticsTable.h"

// refresh() needs window and table set first.
statisticsPanel::statisticsPanel(viewerIO* source) : io(source), window(0), table(0), noteBox(0) {}

void statisticsPanel::refresh() {
  if (!window->shown()) return;
  io->statistics.update(io->image, io->overlay.data(), io->valueCount);
  table->showStatistics(io->statistics, io->image);
}
