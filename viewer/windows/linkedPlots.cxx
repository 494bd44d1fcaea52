/*
 * Keeps the plots open on one image in step with its marks. A change reported by the store reaches
 * marksChanged, which recolours in one threaded pass the plots whose pixel maps hold, and hands
 * the others to plotChangedMarks one by one. The number of listed dialogs decides both how windows
 * are titled and whether maps are used, so add and remove end in retitle.
 */
#include "viewer/windows/linkedPlots.h"

#include <algorithm>

#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Window.H>

#include "dialog/bivhist.h"
#include "view/bivHistBox.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/dialogWindow.h"
#include "viewer/windows/keptChoices.h"
#include "viewer/windows/plotCapture.h"
#include "viewer/windows/plotMarks.h"

linkedPlots::linkedPlots(viewerIO& store) : io(store), lastUsed(0) { io.marks.addListener(this); }

linkedPlots::~linkedPlots() { io.marks.removeListener(this); }

void linkedPlots::add(bivhist* dialog) {
  if (!holds(dialog)) dialogs.push_back(dialog);
  retitle();
}

// Must run before the next retitle or change of the marks once a dialog is going away, as both
// follow the pointers listed.
void linkedPlots::remove(bivhist* dialog) {
  dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), dialog), dialogs.end());
  maps.erase(dialog);
  if (lastUsed == dialog) lastUsed = 0;
  // A plot left alone is passed no map in marksChanged, so its own would only hold memory, 40 MB
  // for 10 million pixels.
  if (dialogs.size() < 2) maps.clear();
  retitle();
}

void linkedPlots::retitle() {
  for (bivhist* dialog : dialogs) {
    const std::string title = dialogs.size() > 1 ? plotTitle(io.image, dialog) : plotTitle(io.image, 0);
    const char* now = dialog->window->label();
    if (title != (now ? now : "")) dialog->window->copy_label(title.c_str());
  }
}

bool linkedPlots::holds(const bivhist* dialog) const {
  return std::find(dialogs.begin(), dialogs.end(), dialog) != dialogs.end();
}

void linkedPlots::used(bivhist* dialog) {
  if (holds(dialog)) lastUsed = dialog;
}

bivhist* linkedPlots::current() const {
  if (lastUsed && holds(lastUsed)) return lastUsed;
  return dialogs.empty() ? 0 : dialogs.front();
}

void linkedPlots::takeOptions(bivhist& to, const bivhist& from) const {
  // The options the viewer keeps between runs, and two it does not.
  keptChoices options;
  // This also reads the display choice from the store, which goes no further: only the dialog's
  // giveTo is called.
  options.takeFrom(io, from);
  options.giveTo(to);
  if (to.paintButton && from.paintButton) to.paintButton->value(from.paintButton->value());
  const dialogWindow* fromWindow = dynamic_cast<const dialogWindow*>(from.window);
  dialogWindow* toWindow = dynamic_cast<dialogWindow*>(to.window);
  if (fromWindow && toWindow && fromWindow->toolChoice && toWindow->toolChoice)
    toWindow->toolChoice->value(fromWindow->toolChoice->value());
}

void linkedPlots::marksChanged(const marksChange& change) {
  // A plot whose points the brush coloured itself finds none to change.
  const std::vector<bivhist*> told = dialogs;
  // The plots whose maps fit, recoloured together.
  std::vector<pixelPoints::plotToRecolour> mapped;
  std::vector<bivhist*> mappedDialogs;
  if (dialogs.size() > 1 && !change.all)
    for (bivhist* dialog : told) {
      bivHistBox* plot = dialog->histoBox;
      if (!plot || plot->points.empty() || !plotFitsImage(*plot, io)) continue;
      // Entries of a std::map stay where they are as others are inserted, so the addresses kept in
      // mapped hold through the loop.
      pixelPoints& map = maps[dialog];
      if (!map.follow(*plot, io.marks.overlay.size())) continue;
      mapped.push_back(pixelPoints::plotToRecolour{&map, &plot->points, recolouredPoints()});
      mappedDialogs.push_back(dialog);
    }
  if (!mapped.empty()) pixelPoints::recolour(mapped, change.pixels, io.marks.overlay);
  for (bivhist* dialog : told) {
    // The copy may still list a plot removed while an earlier one was being updated.
    if (!holds(dialog)) continue;
    // With plots A, B and C of which A and C are mapped, C gets 1, while B gets 2, the size of
    // mapped, and takes the other path.
    const size_t k = std::find(mappedDialogs.begin(), mappedDialogs.end(), dialog) - mappedDialogs.begin();
    if (k < mapped.size()) showRecoloured(dialog->histoBox, mapped[k].changed);
    else plotChangedMarks(dialog, io, change, dialogs.size() > 1 ? &maps[dialog] : 0);
  }
}

std::string plotTitle(const channelImage& image, const bivhist* dialog) {
  const bivHistBox* plot = dialog ? dialog->histoBox : 0;
  const std::string bare = "Bivariate histogram";
  if (!plot || plot->xChannel < 0 || plot->yChannel < 0 || plot->xChannel >= image.channelCount() ||
      plot->yChannel >= image.channelCount())
    return bare;
  return bare + ": " + axisTitle(image, plot->yChannel) + " against " +
         axisTitle(image, plot->xChannel);
}
