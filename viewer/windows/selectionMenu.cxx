// File > Save selection and File > Apply selection: the marks' strokes in
// value space out to a file, and a file's strokes onto this image's pixels.
#include <new>
#include <string>

#include "viewer/files/selectionFile.h"
#include "viewer/store/selectionMarks.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/viewerWindow.h"

bool viewerWindow::saveSelection(const char* path) {
  io->marks.endStroke();
  selection chosen;
  std::string why;
  if (!io->marks.shapesLog.current(chosen.strokes, why)) {
    alert(("Cannot save a selection: " + why + ".\nSave the marks as a mask instead.").c_str());
    return false;
  }
  if (chosen.strokes.empty()) {
    alert("Cannot save a selection: no stroke has been painted since the marks were last cleared.");
    return false;
  }
  // Named as this image names them, so that another image is matched by name.
  for (selectionStroke& s : chosen.strokes)
    s.xName = io->image.channelName(s.xChannel), s.yName = io->image.channelName(s.yChannel);
  size_t skipped = 0;
  std::string error;
  if (!saveSelectionFile(path, chosen, skipped, error)) {
    alert(("Cannot save the selection to '" + std::string(path) + "': " + error + ".").c_str());
    return false;
  }
  std::string status = "Selection of " + std::to_string(chosen.shapeCount() - skipped) +
                       " shapes saved to " + path + ".";
  if (skipped)
    status += " " + std::to_string(skipped) + " shapes the brush made off the plot's numbers, "
              "which hold no value, left out.";
  setStatus(status.c_str());
  return true;
}

bool viewerWindow::applySelection(const char* path) {
  selection chosen;
  std::string error;
  if (!loadSelectionFile(path, chosen, error) || !matchChannels(chosen, io->image, error)) {
    alert(("Cannot apply the selection '" + std::string(path) + "': " + error +
           ".\nThe marks are as they were.").c_str());
    return false;
  }
  try {
    io->marks.applySelection(chosen);
  } catch (const std::bad_alloc&) {
    alert(("Cannot apply the selection '" + std::string(path) +
           "': there is not enough memory.\nThe marks are as they were.").c_str());
    return false;
  }
  // The store tells every plot of the marks changed.
  redisplay(false);
  setStatus(("Selection applied from " + std::string(path) + ": " +
             std::to_string(chosen.shapeCount()) + " shapes.").c_str());
  return true;
}
