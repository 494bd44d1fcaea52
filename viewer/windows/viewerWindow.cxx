#include "viewer/files/imageFiles.h"
#include "viewer/windows/viewerWindow.h"

#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/fl_ask.H>
#include <FL/filename.H>

#include "bivhistDialog.h"
#include "displayPanel.h"
#include "newChannelWindow.h"
#include "statisticsWindow.h"
#include "subdatasetWindow.h"
#include "dialog/bivhist.h"
#include "view/bivHistBox.h"
#include "viewer/windows/busyWork.h"
#include "host/host.h"
#include "view/brushShapes.h"
#include "viewer/windows/dialogWindow.h"
#include "viewer/windows/imageView.h"
#include "viewer/windows/linkedPlots.h"
#include "viewer/windows/labelText.h"
#include "viewer/windows/planeSliders.h"
#include "viewer/windows/plotCapture.h"
#include "viewer/windows/plotFigures.h"
#include "viewer/windows/plotPage.h"
#include "viewer/windows/plotMarks.h"
#include "viewer/windows/plotOutline.h"
#include "viewer/windows/recoveredMarks.h"
#include "viewer/files/mapFrame.h"
#include "viewer/files/statisticsFile.h"
#include "viewer/store/classSignatures.h"
#include "viewer/store/colocalization.h"
#include "viewer/windows/statisticsPanel.h"
#include "viewer/windows/classifyPanel.h"
#include "classifyWindow.h"
#include "viewer/files/wholeFile.h"
#include "viewer/endingSignals.h"
#include "viewer/store/memoryBudget.h"
#include "viewer/windows/statusLine.h"
#include "viewer/store/markMixer.h"
#include "viewer/store/viewerIO.h"

namespace {

// The status line holds two lines of its text, in the size of the dialog's
// notes: a message that would run past a narrow window wraps instead.
const int menuHeight = 25, statusHeight = 34;
// Room for the title bar and the borders that a window manager puts around
// a window, which the work area does not count; and the space between the
// two windows.
const int titleBar = 30, frameBorder = 5, windowGap = 10;
// The narrowest image window: the menus and the status line stay usable.
const int narrowest = 480;
// The dialog's size, as its layout (bivhistDialog.fl) makes it: the image
// window is sized at start to leave it room, before the dialog is built.
const int dialogWidth = 660;
void subdatasetChosen(const char* path, const char* name, void* window) {
  ((viewerWindow*)window)->openImages(std::vector<std::string>(1, path), name);
}

int askUser(const char* question, const char* b0, const char* b1, const char* b2) {
  fl_message_title("bivhist-viewer");
  return fl_choice("%s", b0, b1, b2, asLabel(question).c_str());
}
void imageRedisplayed(viewerWindow* window) {
  window->describeMarks();
  if (window->statistics) window->statistics->refresh();
  window->plotOverlay.marksChanged();
}

// Digits in threes: counts run to 10^8 pixels.
std::string withSeparators(size_t n) {
  std::string digits = std::to_string(n), text;
  for (size_t i = 0; i < digits.size(); i++) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// The next image is most likely beside the one open: without a folder,
// GTK's chooser starts in its list of recent files instead.
void open_cb(Fl_Widget*, void* data) {
  viewerWindow* window = (viewerWindow*)data;
  Fl_Native_File_Chooser chooser;
  chooser.title("Open an image");
  chooser.type(Fl_Native_File_Chooser::BROWSE_MULTI_FILE);
  // GDAL's formats and the scenes' metadata files (Sentinel-2, Landsat) too.
  chooser.filter(
      "Images and scenes\t*.{tif,tiff,png,jpg,jpeg,bmp,gif,pnm,pbm,pgm,ppm,nc,nc4,jp2,j2k,h5,hdf,"
      "vrt,img,fits,xml,zip,txt,json}\nAll files\t*");
  chooser.directory(folderOf(fileBesideImage(window->imageName, "")).c_str());
  if (chooser.show() != 0) return;
  std::vector<std::string> paths;
  for (int i = 0; i < chooser.count(); i++) paths.push_back(chooser.filename(i));
  window->openChosenFiles(paths);
}

// The save chooser, starting in the folder of `proposed` with its name, and
// asking before it overwrites a file: the path chosen, or "" when cancelled.
// The viewer asks, not the chooser: its question names the file that a
// link would have replaced, and it is the same whichever chooser shows.
std::string chosenToSave(viewerWindow* window, const char* title, const char* filter,
                         const std::string& proposed) {
  Fl_Native_File_Chooser chooser;
  chooser.title(title);
  chooser.type(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
  chooser.filter(filter);
  chooser.directory(folderOf(proposed).c_str());
  chooser.preset_file(proposed.c_str());
  const char* chosen = chooser.show() == 0 ? chooser.filename() : 0;
  if (!chosen) return "";
  const std::string question = replaceQuestion(chosen);
  if (!question.empty() && window->ask(question.c_str(), "Cancel", "Replace", 0) != 1) return "";
  return chosen;
}

void openmarks_cb(Fl_Widget*, void* data) {
  viewerWindow* window = (viewerWindow*)data;
  Fl_Native_File_Chooser chooser;
  chooser.title("Open marks saved for this image");
  chooser.type(Fl_Native_File_Chooser::BROWSE_FILE);
  chooser.filter("TIFF\t*.{tif,tiff}\nAll files\t*");
  chooser.directory(folderOf(marksFileFor(window->imageName)).c_str());
  if (chooser.show() == 0) window->openMarks(chooser.filename());
}

std::string marksFileFromChooser(viewerWindow* window) {
  return chosenToSave(window, "Save the marks as a TIFF mask", "TIFF\t*.{tif,tiff}",
                      marksFileFor(window->imageName));
}

std::string signaturesFileFromChooser(viewerWindow* window) {
  return chosenToSave(window, "Save the class signatures", "Signatures\t*.sig",
                      fileBesideImage(window->imageName, "-signatures.sig"));
}

void savemarks_cb(Fl_Widget*, void* window) { ((viewerWindow*)window)->saveMarksAs(); }

void saveselection_cb(Fl_Widget*, void* data) {
  viewerWindow* window = (viewerWindow*)data;
  const std::string path =
      chosenToSave(window, "Save the selection in value space", "Selection\t*.sel",
                   fileBesideImage(window->imageName, "-selection.sel"));
  if (!path.empty()) window->saveSelection(path.c_str());
}

void applyselection_cb(Fl_Widget*, void* data) {
  viewerWindow* window = (viewerWindow*)data;
  Fl_Native_File_Chooser chooser;
  chooser.title("Apply a selection to this image");
  chooser.type(Fl_Native_File_Chooser::BROWSE_FILE);
  chooser.filter("Selection\t*.sel\nAll files\t*");
  chooser.directory(folderOf(window->imageName).c_str());
  if (chooser.show() == 0) window->applySelection(chooser.filename());
}

// What the log axes leave out: "Log axes: 12 points left out, 12 at or
// below zero or not finite on X, 0 on Y." `linear` when neither axis is
// logarithmic.
std::string logAxesNote(const bivHistBox* plot, const std::string& linear) {
  if (!plot || !plot->logAxes()) return linear;
  const std::string count = std::to_string(plot->leftOut) + (plot->leftOut == 1 ? " point" : " points");
  std::string note = "Log axes: " + count + " left out";
  if (plot->logX && plot->logY)
    note += ", " + std::to_string(plot->leftOutX) + " at or below zero or not finite on X, " +
            std::to_string(plot->leftOutY) + " on Y.";
  else
    note += std::string(" at or below zero or not finite on ") + (plot->logX ? "X." : "Y.");
  return note;
}

// The brush's shapes are kept with the channels of the plot they were
// painted on: the dialog's, which is the data.
void shapeTaken(const brushShape& shape, void* data) {
  const bivHistBox* plot = ((bivhist*)data)->histoBox;
  viewerIO* io = (viewerIO*)IOBlackBox;
  // A plot of no channels of this image has no points to paint.
  // On log axes the shape is in decades, which no selection file holds.
  if (plot && io && plot->xChannel >= 0 && plot->yChannel >= 0 && plot->logAxes())
    io->marks.shapesLog.paintedOnLogAxes();
  else if (plot && io && plot->xChannel >= 0 && plot->yChannel >= 0)
    io->marks.shapesLog.take(plot->xChannel, plot->yChannel, shape);
}

// The dialog whose button or field calls; the callbacks' data is the viewer's window.
bivhist* dialogOf(Fl_Widget* widget) { return ((dialogWindow*)widget->window())->dialog; }

void exportplot_cb(Fl_Widget* button, void* data) {
  viewerWindow* window = (viewerWindow*)data;
  const std::string path =
      chosenToSave(window, "Export the plot as a PNG",
                   "PNG\t*.png\nSVG\t*.svg\nPDF\t*.pdf", plotFileFor(window->imageName));
  if (!path.empty()) window->exportPlot(path.c_str(), dialogOf(button));
}

void compute_cb(Fl_Widget* button, void* window) { ((viewerWindow*)window)->computeIn(dialogOf(button)); }

// The dialog's own toggle, then what it left out in the status line.
void logaxes_viewer_cb(Fl_Widget* button, void* window) {
  bivhist* which = dialogOf(button);
  logaxes_cb((Fl_Button*)button, which);
  ((viewerWindow*)window)->setStatus(logAxesNote(which->histoBox, "Linear axes: every point plotted.").c_str());
}

void plotHidden(dialogWindow* plot, void* window) { ((viewerWindow*)window)->plotClosed(plot); }
void plotUsed(dialogWindow* plot, void* window) {
  if (linkedPlots* plots = ((viewerWindow*)window)->plots) plots->used(plot->dialog);
}

void exportstatistics_cb(Fl_Widget*, void* data) {
  viewerWindow* window = (viewerWindow*)data;
  const std::string path = chosenToSave(window, "Export the statistics as CSV", "CSV\t*.csv",
                                        statisticsFileFor(window->imageName));
  if (!path.empty()) window->exportStatistics(path.c_str());
}

void exportfigures_cb(Fl_Widget*, void* data) {
  viewerWindow* window = (viewerWindow*)data;
  const std::string path = chosenToSave(window, "Export the colocalization and signatures as CSV",
                                        "CSV\t*.csv", figuresFileFor(window->imageName));
  if (!path.empty()) window->exportFigures(path.c_str());
}

void clearmarks_cb(Fl_Widget*, void* window) { ((viewerWindow*)window)->clearMarks(); }
void undostroke_cb(Fl_Widget*, void* window) { ((viewerWindow*)window)->undoStroke(); }
void showdialog_cb(Fl_Widget*, void* window) { ((viewerWindow*)window)->dialog->show(); }
void newplot_cb(Fl_Widget*, void* window) { ((viewerWindow*)window)->newPlot(); }
void display_cb(Fl_Widget*, void* window) { ((viewerWindow*)window)->openDisplayPanel(); }
void zoomin_cb(Fl_Widget*, void* window) { ((viewerWindow*)window)->view->zoomIn(); }
void zoomout_cb(Fl_Widget*, void* window) { ((viewerWindow*)window)->view->zoomOut(); }
void actualpixels_cb(Fl_Widget*, void* window) { ((viewerWindow*)window)->view->actualPixels(); }
void fit_cb(Fl_Widget*, void* window) { ((viewerWindow*)window)->view->fit(); }
void statistics_cb(Fl_Widget*, void* window) { ((viewerWindow*)window)->openStatistics(); }
void newchannel_cb(Fl_Widget*, void* window) { ((viewerWindow*)window)->openNewChannelPanel(); }
void classify_cb(Fl_Widget*, void* window) { ((viewerWindow*)window)->openClassifyPanel(); }
void classlayer_cb(Fl_Widget*, void* window) { ((viewerWindow*)window)->toggleClassLayer(); }
void saveclasses_cb(Fl_Widget*, void* window) { ((viewerWindow*)window)->saveClassesAs(); }
// The menu bar is the widget that calls, in the window whose view it is.
void imagetool_cb(Fl_Widget* menu, void* tool) {
  ((viewerWindow*)menu->window())->view->currentTool = (imageView::tool)(long)tool;
}

// The image view's tools paint with the colour and pen of the plot used last.
unsigned char dialogPaintValue(const bivhist* dialog) {
  return (unsigned char)((dialog ? dialogPaint(*dialog) : 1) & 0xff);
}
double dialogPenRadius(const bivhist* dialog) {
  return dialog && dialog->penWidthOutput ? dialog->penWidthOutput->value() : 8;
}

// Closing the main window ends the program, dialog and all, once the
// marks are saved or the user lets them go.
void quit_cb(Fl_Widget*, void* window) {
  if (!((viewerWindow*)window)->marksMayGo("quitting")) return;
  while (Fl::first_window()) Fl::first_window()->hide();
}

void channelinput_cb(Fl_Widget* field, void* window) {
  ((viewerWindow*)window)->describeChannels(dialogOf(field));
}

bool sameTypes(const channelImage& image) {
  for (int c = 1; c < image.channelCount(); c++)
    if (image.channels[c].index() != image.channels[0].index()) return false;
  return true;
}

// The channel is read as the dialog reads it (strtol, base 10), so that the
// box names the channel the plot will show; text that is not just a number
// is told apart, since its channel is then likely not the one meant.
std::string channelLine(const channelImage& image, const char* axis, const char* text) {
  const std::string typed = text ? text : "";
  char* end;
  long c = strtol(typed.c_str(), &end, 10);
  const bool digits = end != typed.c_str();
  while (isspace((unsigned char)*end)) end++;
  std::string line = std::string(axis) + ": ";
  if (c < 0 || c >= image.channelCount()) return line + "channel \"" + typed + "\" does not exist";
  std::string name = image.channelName((int)c);
  std::string channel = "channel " + std::to_string(c) + (name.empty() ? "" : ", " + name);
  const std::string units = image.channelUnits((int)c);
  if (!units.empty()) channel += ", in " + units;
  if (!sameTypes(image)) channel += ", " + image.typeName((int)c);
  if (!digits || *end) return line + "\"" + typed + "\" is not a number: read as " + channel;
  return line + channel;
}

// As the dialog reads a channel field: strtol's leniency, narrowed to an int.
int channelFromText(const char* text) {
  const long v = strtol(text ? text : "", 0, 10);
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v;
}

// Smaller images compute in less time than a turn of the event loop.
const int aheadFrom = 1 << 20;

}  // namespace

void alertUser(const char* message) {
  // The viewer is about to end: a window would hold it up, and the save the
  // signal stopped says so without one.
  if (endingSignal()) return;
  fl_message_title("bivhist-viewer");
  fl_alert("%s", asLabel(message).c_str());
}

void preferredWindowSize(int w, int h, int& windowW, int& windowH) {
  windowW = w < narrowest ? narrowest : w > 1000 ? 1000 : w;
  int viewH = h < 320 ? 320 : h > 720 ? 720 : h;
  windowH = viewH + menuHeight + statusHeight;
}

windowBox imageWindowPlace(int imageW, int imageH, int dialogW, windowBox area) {
  windowBox place;
  preferredWindowSize(imageW, imageH, place.w, place.h);
  const bool sideBySide = narrowest + windowGap + dialogW + 2 * frameBorder <= area.w;
  const int widest = area.w - 2 * frameBorder - (sideBySide ? windowGap + dialogW : 0);
  place.w = std::min(place.w, widest);
  place.h = std::min(place.h, area.h - titleBar - frameBorder);
  place.x = area.x + frameBorder, place.y = area.y + titleBar;
  return place;
}

windowBox dialogPlace(windowBox imageWindow, int dialogW, int dialogH, windowBox area) {
  windowBox place = {imageWindow.x + imageWindow.w + windowGap, area.y + titleBar, dialogW, dialogH};
  const int rightmost = area.x + area.w - frameBorder - dialogW;
  if (place.x > rightmost) place.x = std::max(area.x + frameBorder, rightmost);
  return place;
}

viewerWindow::viewerWindow(viewerIO* source, preferences* preferences, const std::string& name)
    : Fl_Double_Window(100, 100), io(source), prefs(preferences), dialog(0),
      plots(new linkedPlots(*source)), computing(0), displayPanel(0),
      statistics(0), newChannel(0), classifier(0), plotOverlay(source), subdatasets(0), imageName(name), alert(alertUser),
      ask(askUser),
      largeCsvBytes(100e6),
      chooseMarksFile(0) {
  windowBox area;
  Fl::screen_work_area(area.x, area.y, area.w, area.h);
  const windowBox place =
      imageWindowPlace(io->image.width, io->image.planeHeight(), dialogWidth, area);
  const int W = place.w, H = place.h;
  resize(place.x, place.y, W, H);
  menu = new Fl_Menu_Bar(0, 0, W, menuHeight);
  menu->add("&File/&Open...", FL_CTRL + 'o', open_cb, this);
  menu->add("&File/Open &marks...", 0, openmarks_cb, this);
  menu->add("&File/&Save marks...", FL_CTRL + 's', savemarks_cb, this);
  menu->add("&File/Save se&lection...", 0, saveselection_cb, this);
  menu->add("&File/&Apply selection...", 0, applyselection_cb, this);
  menu->add("&File/Save c&lasses...", 0, saveclasses_cb, this);
  menu->add("&File/E&xport statistics...", 0, exportstatistics_cb, this);
  menu->add("&File/Export &figures...", 0, exportfigures_cb, this);
  menu->add("&File/&Clear marks", 0, clearmarks_cb, this, FL_MENU_DIVIDER);
  menu->add("&File/&Quit", FL_CTRL + 'q', quit_cb, this);
  menu->add("&Edit/&Undo stroke", FL_CTRL + 'z', undostroke_cb, this);
  // Ctrl with + and -: plain + and - zoom the plot in the dialog. Ctrl+=
  // as well, which is Ctrl++ without the Shift on many keyboards.
  menu->add("&View/Zoom &in", FL_CTRL + '+', zoomin_cb, this);
  menu->add("&View/Zoom in (Ctrl+=)", FL_CTRL + '=', zoomin_cb, this, FL_MENU_INVISIBLE);
  menu->add("&View/Zoom &out", FL_CTRL + '-', zoomout_cb, this);
  menu->add("&View/&Actual pixels (1:1)", FL_CTRL + '1', actualpixels_cb, this);
  menu->add("&View/&Fit", FL_CTRL + '0', fit_cb, this, FL_MENU_DIVIDER);
  menu->add("&View/&Bivariate histogram", FL_CTRL + 'b', showdialog_cb, this);
  menu->add("&View/&New plot", FL_CTRL + 'n', newplot_cb, this);
  menu->add("&View/&Display...", FL_CTRL + 'd', display_cb, this);
  menu->add("&View/S&tatistics", FL_CTRL + 't', statistics_cb, this);
  menu->add("&View/&Class layer", 0, classlayer_cb, this, FL_MENU_TOGGLE | FL_MENU_VALUE);
  menu->add("&Image/&New channel...", 0, newchannel_cb, this);
  menu->add("&Image/&Classify...", 0, classify_cb, this);
  menu->add("&Tools/&Pan", 0, imagetool_cb, (void*)(long)imageView::panTool, FL_MENU_RADIO | FL_MENU_VALUE);
  menu->add("&Tools/&Brush", 0, imagetool_cb, (void*)(long)imageView::brushTool, FL_MENU_RADIO);
  menu->add("&Tools/&Lasso", 0, imagetool_cb, (void*)(long)imageView::lassoTool, FL_MENU_RADIO);
  view = new imageView(0, menuHeight, W, H - menuHeight - statusHeight, io);
  view->pointerMoved = [this](int pixel) { showPixel(pixel); };
  view->redisplayed = [this] { imageRedisplayed(this); };
  view->paintValue = [this] { return dialogPaintValue(plots->current()); };
  view->penRadius = [this] { return dialogPenRadius(plots->current()); };
  planes = new planeSliders(0, H - statusHeight - planeSliders::rowHeight, W);
  planes->chosen = [this](int plane) { choosePlane(plane); };
  status = new statusLine(0, H - statusHeight, W, statusHeight);
  status->box(FL_THIN_UP_BOX);
  status->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP | FL_ALIGN_WRAP);
  status->labelsize(12);
  busy = new busyWork(W, H - statusHeight, statusHeight);
  end();
  resizable(view);
  // Without a range of its own the window manager is told a fixed size.
  size_range(std::min(narrowest, W), std::min(menuHeight + statusHeight + 100, H));
  callback(quit_cb, this);
  io->report = [this](const char* message) { setStatus(message); };
  io->reportMissingChannel = [this](int axis, int channel) { reportMissingChannel(axis, channel); };
  copy_label(("bivhist-viewer: " + imageName).c_str());
  showPlanes();
}

void viewerWindow::showPlanes() {
  const channelImage& image = io->image;
  const int viewTop = menuHeight, viewBottom = h() - statusHeight;
  if (image.isStack()) {
    planes->resize(0, viewBottom - planeSliders::rowHeight, w(), planeSliders::rowHeight);
    planes->showStack(image.slices, image.frames);
    planes->show();
    view->resize(0, viewTop, w(), viewBottom - planeSliders::rowHeight - viewTop);
  } else {
    planes->hide();
    view->resize(0, viewTop, w(), viewBottom - viewTop);
  }
  // A resize of the window starts from the layout as it now is.
  init_sizes();
  view->showPlane(0);
}

void viewerWindow::choosePlane(int plane) {
  view->showPlane(plane);
  setStatus(("Showing " + planes->planeText() + ".").c_str());
}

viewerWindow::~viewerWindow() {
  delete busy;
  // The plots opened beside the first; the first is its owner's to delete.
  const std::vector<bivhist*> open = plots->dialogs;
  plotOverlay.plots = 0;
  delete plots;
  // A dialog deleted below moves the focus, and the one taking it tells
  // that it was used: there are no linked plots to tell any more.
  plots = 0;
  Fl::do_widget_deletion();
  for (bivhist* other : open)
    if (other != dialog) delete other->window;
  if (subdatasets) {
    delete subdatasets->window;
    delete subdatasets;
  }
  if (newChannel) {
    delete newChannel->window;
    delete newChannel;
  }
  if (classifier) {
    delete classifier->window;
    delete classifier;
  }
  if (statistics) {
    delete statistics->window;
    delete statistics;
  }
  if (!displayPanel) return;
  delete displayPanel->window;
  delete displayPanel;
}

void viewerWindow::openDisplayPanel() {
  if (!displayPanel) {
    displayPanel = make_display_panel(io);
    // Below the image if the work area has room, so that it covers none of
    // it; else over the image's top left, still within the work area.
    windowBox area;
    Fl::screen_work_area(area.x, area.y, area.w, area.h, x(), y());
    const int panelH = displayPanel->window->h(), belowY = y() + h() + 30;
    const bool room = belowY + panelH <= area.y + area.h;
    const int top = room ? belowY : std::max(area.y, std::min(y() + 60, area.y + area.h - panelH));
    displayPanel->window->position(x(), top);
  }
  displayPanel->window->show();
}

void viewerWindow::openStatistics() {
  if (!statistics) {
    statistics = make_statistics_panel(io);
    statistics->overlay = &plotOverlay;
    statistics->classify = [this] { openClassifyPanel(); };
    // Below the image if the screen has room, as the display panel goes.
    const int belowY = y() + h() + 30;
    const bool room = belowY + statistics->window->h() <= Fl::h();
    statistics->window->position(x(), room ? belowY : y() + 60);
  }
  statistics->window->show();
  // Painted, undone or cleared while it was hidden, or not yet worked out.
  const stillStep shown(busy, "Working out the statistics", io->image.pixelCount());
  statistics->refresh();
}

void viewerWindow::openNewChannelPanel() {
  if (!newChannel) {
    newChannel = make_new_channel_panel(io);
    newChannel->added = [this](const char* report) { channelAdded(report); };
    // Below the image where the screen has room, as the statistics go.
    const int belowY = y() + h() + 30;
    const bool room = belowY + newChannel->window->h() <= Fl::h();
    newChannel->window->position(x(), room ? belowY : y() + 60);
  }
  newChannel->window->show();
}

void viewerWindow::openClassifyPanel() {
  if (!classifier) {
    classifier = make_classify_panel(io);
    classifier->changed = [this] { classesChanged(); };
    classifier->signaturesPath = [this] { return signaturesFileFromChooser(this); };
    classifier->window->position(x() + 40, y() + 60);
  }
  classifier->window->show();
}

void viewerWindow::classesChanged() {
  const Fl_Menu_Item* item = menu->find_item("&View/&Class layer");
  if (item && item->value() != io->layer.shown) {
    Fl_Menu_Item* toggle = (Fl_Menu_Item*)item;
    io->layer.shown ? toggle->set() : toggle->clear();
  }
  io->layerChanged();
  if (io->layer.outOfDate)
    setStatus("The class layer is out of date: the marks changed after it was made (Image > "
              "Classify to make it again)");
  view->redraw();
  if (statistics) statistics->showFigures();
}

void viewerWindow::toggleClassLayer() {
  const Fl_Menu_Item* item = menu->find_item("&View/&Class layer");
  io->layer.shown = item && item->value();
  classesChanged();
}

void viewerWindow::channelAdded(const char* report) {
  if (classifier) classifier->showImage();
  describeChannels();
  if (displayPanel) displayPanel->showImage();
  if (statistics) statistics->refresh();
  setStatus(report);
}

namespace {

// The viewer's part of a dialog: its menus' keys, the channels described
// as they are typed, its own Export and Compute, and a place among the plots.
void connectDialog(bivhist* dialog, viewerWindow* viewer) {
  dialogWindow* window = (dialogWindow*)dialog->window;
  window->menus = viewer->menu;
  dialog->xChannelInput->callback(channelinput_cb, viewer);
  dialog->xChannelInput->when(FL_WHEN_CHANGED);
  dialog->yChannelInput->callback(channelinput_cb, viewer);
  dialog->yChannelInput->when(FL_WHEN_CHANGED);
  window->exportButton->callback(exportplot_cb, viewer);
  window->computeButton->callback(compute_cb, viewer);
  if (dialog->logXButton) dialog->logXButton->callback(logaxes_viewer_cb, viewer);
  if (dialog->logYButton) dialog->logYButton->callback(logaxes_viewer_cb, viewer);
  dialog->brushShapeTaken = shapeTaken;
  dialog->brushShapeData = dialog;
  window->used = plotUsed;
  window->usedData = viewer;
  viewer->plots->add(dialog);
}

}  // namespace

void viewerWindow::openDialog() {
  dialog = make_bivhist_dialog();
  windowBox area, imageWindow = {x(), y(), w(), h()};
  Fl::screen_work_area(area.x, area.y, area.w, area.h);
  const windowBox place = dialogPlace(imageWindow, dialog->window->w(), dialog->window->h(), area);
  dialog->window->position(place.x, place.y);
  connectDialog(dialog, this);
  ((dialogWindow*)dialog->window)->figures = &plotOverlay;
  plotOverlay.dialog = dialog;
  plotOverlay.plots = plots;
  describeChannels(dialog);
  describeMarks();
}

bivhist* viewerWindow::newPlot() {
  const bivhist* from = plots->current();
  bivhist* other = make_bivhist_dialog();
  dialogWindow* window = (dialogWindow*)other->window;
  window->ownsDialog = true;
  window->hidden = plotHidden;
  window->hiddenData = this;
  for (int i = 0; i < window->children(); i++) {
    Fl_Widget* child = window->child(i);
    if (child->label() && std::string(child->label()) == "Dismiss")
      child->tooltip("Close this plot; the marks stay");
  }
  // A step down and to the right of the last one open, on the screen.
  const bivhist* last = plots->dialogs.empty() ? 0 : plots->dialogs.back();
  if (last) {
    windowBox area;
    Fl::screen_work_area(area.x, area.y, area.w, area.h);
    const int step = 30;
    int X = last->window->x() + step, Y = last->window->y() + step;
    if (X + window->w() > area.x + area.w) X = area.x;
    if (Y + window->h() > area.y + area.h) Y = area.y;
    window->position(X, Y);
  }
  connectDialog(other, this);
  // It goes on from where the user was, with that plot's brush and options.
  if (from) plots->takeOptions(*other, *from);
  window->figures = &plotOverlay;
  plotOverlay.plots = plots;
  describeChannels(other);
  describeMarks();
  return other;
}

void viewerWindow::plotClosed(dialogWindow* window) {
  if (!plots || !window->ownsDialog || !plots->holds(window->dialog)) return;
  plots->remove(window->dialog);
  if (computing == window->dialog) computing = 0;
  // Not at once: the window may be in the middle of an event of its own.
  Fl::delete_widget(window);
}

// The points of a large image are collected and sorted on a thread of
// their own while the plot shown stays whole, and a cancel leaves it so;
// the module's compute then takes them, finds them in order, and draws
// them on this thread, the bar, the busy cursor and the words in view
// while it does.
void viewerWindow::computeIn(bivhist* which) {
  if (busy->running()) return;
  const int x = channelFromText(which->xChannelInput->value());
  const int y = channelFromText(which->yChannelInput->value());
  io->marks.endStroke();
  if (io->hasChannel(x) && io->hasChannel(y) && io->image.pixelCount() >= aheadFrom) {
    // The collection is about a third of a compute, the sort the rest.
    const bool finished = busy->run("Collecting the points", [&] {
      bool collected;
      {
        const workPart collection(0, 0.3);
        collected = io->collectAhead(x, y);
      }
      const workPart sorting(0.3, 0.7);
      if (collected) io->sortAhead();
    });
    if (!finished) {
      io->dropAhead();
      setStatus("Compute cancelled: the plot, the image and its marks are as they were.");
      if (busy->quitAsked) quit_cb(0, this);
      return;
    }
    busy->showStill("Sorting the points");
  }
  computing = which;
  computebivhist_cb((Fl_Return_Button*)((dialogWindow*)which->window)->computeButton, which);
  computing = 0;
  if (which->histoBox && which->histoBox->logAxes())
    setStatus((statusText + " " + logAxesNote(which->histoBox, "")).c_str());
  busy->hideStillLater();
  // The keys go to the plot, which takes none, so that the zoom buttons'
  // shortcuts work at once instead of typing into the channel field; a
  // click in a field takes the keys back.
  if (which->histoBox) Fl::focus(which->histoBox);
  plots->retitle();
}

void viewerWindow::computePlot(int xChannel, int yChannel) {
  if (xChannel >= 0) dialog->xChannelInput->value(std::to_string(xChannel).c_str());
  if (yChannel >= 0) dialog->yChannelInput->value(std::to_string(yChannel).c_str());
  describeChannels(dialog);
  ((dialogWindow*)dialog->window)->computeButton->do_callback();
  // The plot's count takes the place of the greeting, which carried what
  // the file said of itself when it was read; that stays in view.
  const std::string& notes = io->image.loadNotes;
  if (!notes.empty()) setStatus((statusText + " " + notes).c_str());
}

void viewerWindow::greet() {
  char text[300];
  const channelImage& image = io->image;
  const std::string stack =
      image.isStack() ? ", " + stackShapeText(image.slices, image.frames) : std::string();
  snprintf(text, sizeof text, "%d x %d pixels%s, %d channel%s. ", image.width,
           image.planeHeight(), stack.c_str(), image.channelCount(),
           image.channelCount() == 1 ? "" : "s");
  const std::string& notes = io->image.loadNotes;
  setStatus((text + notes + (notes.empty() ? "" : " ") +
             "Enter two channels in the dialog and press Compute.")
                .c_str());
}

void viewerWindow::setStatus(const char* text) {
  statusText = text;
  status->copy_label(asLabel(text).c_str());
}

void viewerWindow::showPixel(int pixel) {
  if (pixel < 0) {
    status->copy_label(asLabel(statusText).c_str());
    return;
  }
  const channelImage& image = io->image;
  const int row = pixel / image.width;
  std::string text = "x " + std::to_string(pixel % image.width) + ", y " +
                     std::to_string(row % image.planeHeight());
  if (image.isStack())
    text += ", " + planeSliders::planeText(row / image.planeHeight(), image.slices, image.frames);
  text += ":";
  // A stack of thousands of pages shows as many values as the line can hold.
  for (int c = 0; c < image.channelCount() && text.size() < 1000; c++) {
    text += c ? ", " : " ";
    if (image.namedByFile) text += image.channelName(c) + " = ";
    if (image.isNoData(c, image.value(c, pixel))) text += "no data";
    else if (image.channelUnits(c).empty()) text += image.valueText(c, pixel);
    else text += image.valueText(c, pixel) + " " + image.channelUnits(c);
  }
  // By the colour's name, as the count line and the menu give it; the black
  // the brush erases with is no mark.
  const unsigned char mark = io->marks.overlay[pixel];
  if (isMark(mark)) text += "  (marked " + markColourName(mark) + ")";
  const std::string onMap = mapText(pixel % image.width, row % image.planeHeight());
  if (!onMap.empty()) text += "  " + onMap;
  status->copy_label(asLabel(text).c_str());
}

std::string viewerWindow::mapText(int x, int y) {
  const std::vector<channelImage::tiffTag>& tags = io->image.georeferencing;
  if (!(place.madeFrom == tags)) {
    place.clear();
    place.madeFrom = tags;
    double transform[6];
    std::string system;
    if (readMapFrame(tags, transform, system)) place.set(transform, system);
  }
  return place.textAt(x, y);
}

void viewerWindow::describeChannels() {
  for (bivhist* each : plots->dialogs) describeChannels(each);
}

void viewerWindow::describeChannels(bivhist* dialog) {
  if (!dialog) return;
  const channelImage& image = io->image;
  std::string text = std::to_string(image.channelCount()) + " channel" +
                     (image.channelCount() == 1 ? "" : "s") + ", 0 to " +
                     std::to_string(image.channelCount() - 1);
  // A stack of mixed types tells each channel's own beside its name.
  if (image.channelCount() > 0)
    text += sameTypes(image) ? " (" + image.typeName(0) + ")" : " of mixed types";
  text += "\n" + channelLine(image, "X", dialog->xChannelInput->value());
  text += "\n" + channelLine(image, "Y", dialog->yChannelInput->value());
  ((dialogWindow*)dialog->window)->channelInfo->copy_label(asLabel(text).c_str());
}

std::string markCountText(const char* colour, size_t count, size_t total) {
  char share[32];
  snprintf(share, sizeof share, " (%.1f %%)", total ? 100.0 * count / total : 0.0);
  return std::string(colour) + " " + withSeparators(count) + share;
}

void viewerWindow::describeMarks() {
  if (!dialog) return;
  // The paint colours by the names the dialog's menu gives them; a mask
  // from elsewhere may hold other values, told by number.
  std::string text;
  // A brush or a mask may cover pixels without data, which the shares,
  // as the statistics', leave out.
  size_t without[256];
  markedPixelsWithoutData(io->image, io->marks.overlay.data(), io->threads, without);
  for (int v = 1; v < 256; v++) {
    if (!isMark((unsigned char)v) || io->marks.valueCount[v] == 0) continue;
    text += (text.empty() ? "" : "    ") +
            markCountText(markClassName(v).c_str(), io->marks.valueCount[v] - without[v],
                          io->marks.pixelsWithData());
  }
  for (bivhist* each : plots->dialogs)
    ((dialogWindow*)each->window)->markCount->copy_label(text.empty() ? "No pixels marked." : text.c_str());
}

void viewerWindow::reportMissingChannel(int axis, int channel) {
  std::string named = std::to_string(channel);
  const bivhist* asked = computing ? computing : dialog;
  if (asked) {
    Fl_Input_* field = axis == 0 ? asked->xChannelInput : asked->yChannelInput;
    named = "\"" + std::string(field->value()) + "\"";
  }
  setStatus(("Channel " + named + " does not exist: this image has channels 0 to " +
             std::to_string(io->image.channelCount() - 1) + ".")
                .c_str());
}

bool viewerWindow::openImage(const char* path) {
  return openImages(std::vector<std::string>(1, path));
}

bool viewerWindow::openChosenFiles(const std::vector<std::string>& paths) {
  const std::vector<subdatasetEntry> offered =
      paths.size() == 1 ? subdatasetsToChoose(paths[0].c_str()) : std::vector<subdatasetEntry>();
  if (offered.empty()) return openImages(paths);
  if (!subdatasets) {
    subdatasets = make_subdataset_chooser();
    subdatasets->chosen = subdatasetChosen;
    subdatasets->chosenData = this;
    // Over the image it is to replace.
    subdatasets->window->position(x() + 40, y() + 40);
  }
  subdatasets->offer(paths[0], offered);
  return false;
}

bool viewerWindow::openImages(const std::vector<std::string>& paths, const char* subdataset) {
  // One step at a time: the one under way works on what this would replace.
  if (paths.empty() || busy->running()) return false;
  const char* path = paths[0].c_str();
  // Asked before the load, which for a large image takes a while.
  if (!marksMayGo("opening another image")) return false;
  // Should the file not load, the stroke under way stays, shown and undoable.
  io->marks.endStroke();
  channelImage image;
  std::string error;
  bool loaded = false;
  // The old image, its marks and its plot stay as they are until the new
  // one is all there: a cancel drops what was read.
  const bool finished = busy->run(("Opening " + bandFilesName(paths)).c_str(),
                                  [&] {
    loaded = subdataset ? loadImageFile(path, image, error, subdataset)
                        : loadBandFiles(paths, image, error);
  });
  if (!finished) {
    setStatus("Opening cancelled: the image and its marks are as they were.");
    if (busy->quitAsked) quit_cb(0, this);
    return false;
  }
  if (!loaded) {
    const std::string what = paths.size() > 1
                                 ? std::to_string(paths.size()) + " files as one image"
                                 : "'" + paths[0] + "'";
    alert(("Cannot open " + what + ": " + error + ".\nThe image that is open stays open.")
              .c_str());
    return false;
  }
  try {
    io->setImage(image);
  } catch (const std::bad_alloc&) {
    // setImage allocates all it needs before it changes anything.
    alert(("Cannot open '" + std::string(path) +
           "': there is not enough memory for the image.\nThe image that is open stays open.")
              .c_str());
    return false;
  }
  showPlanes();
  view->fit();
  imageName = path;
  copy_label(("bivhist-viewer: " + bandFilesName(paths) +
              (subdataset ? std::string(": ") + subdataset : std::string()))
                 .c_str());
  greet();
  // The user's choice of channels, where the new image lacks one of them.
  if (!io->picture.displayNote.empty()) setStatus(io->picture.displayNote.c_str());
  if (displayPanel) displayPanel->showImage();
  if (newChannel) newChannel->showImage();
  if (classifier) classifier->showImage();
  describeChannels();
  // A plot of the old image would mark the new one's pixels by the old
  // one's numbers: it is replaced by the plot of the same channels here.
  redisplay(true);
  offerRecoveredMarks();
  return true;
}

bool viewerWindow::saveMarks(const char* path) {
  const stillStep shown(busy, "Saving the marks", io->image.pixelCount());
  std::string error;
  bool saved = false;
  try {
    saved = io->marks.saveMarks(path, error);
  } catch (const std::bad_alloc&) {
    // Only the stroke's record can have run out, the overlay whole.
    io->marks.statistics.forget();
    error = "there is not enough memory to save them";
  }
  if (!saved) {
    alert(("Cannot save the marks to '" + std::string(path) + "': " + error +
           ".\nThe marks are kept.").c_str());
    return false;
  }
  setStatus(("Marks saved to " + std::string(path)).c_str());
  return true;
}

bool viewerWindow::saveMarksAs() {
  const std::string path = chooseMarksFile ? chooseMarksFile() : marksFileFromChooser(this);
  return !path.empty() && saveMarks(path.c_str());
}

bool viewerWindow::saveClassesAs() {
  if (io->layer.classes.empty()) {
    alert("There are no classes to save: classify the image first (Image > Classify).");
    return false;
  }
  const std::string path = chooseMarksFile ? chooseMarksFile() : marksFileFromChooser(this);
  if (path.empty()) return false;
  std::string error;
  if (!io->saveClasses(path.c_str(), error)) {
    alert(("Cannot save the classes to '" + path + "': " + error + ".").c_str());
    return false;
  }
  setStatus(("Classes saved to " + path).c_str());
  return true;
}

bool viewerWindow::marksMayGo(const char* doing) {
  // The question takes the pointer: a stroke under way gets no release.
  io->marks.endStroke();
  if (!io->marks.marksChanged()) return true;
  const std::string question =
      "The marks have changes that are not saved.\nSave them before " + std::string(doing) + "?";
  switch (ask(question.c_str(), "Cancel", "Save", "Discard")) {
    case 1: return saveMarksAs();
    case 2: return true;
    default: return false;
  }
}

bool viewerWindow::openMarks(const char* path) {
  std::string note, error;
  if (!io->marks.openMarks(path, note, error)) {
    alert(("Cannot open the marks '" + std::string(path) + "': " + error +
           ".\nThe marks are as they were.").c_str());
    return false;
  }
  redisplay(false);
  setStatus(("Marks opened from " + std::string(path) + "." + (note.empty() ? "" : " " + note))
                .c_str());
  return true;
}

std::string replaceQuestion(const std::string& path) {
  std::string target, refusal;
  // A link that is refused is told by the save, which writes nothing.
  if (!fileToReplace(path.c_str(), target, refusal)) return "";
  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0;
  if (target == path)
    return exists ? "'" + path + "' already exists.\nReplace it?" : "";
  return "'" + path + "' is a link to '" + target + "'" +
         (exists ? ", which already exists.\nReplace '" + target + "'?"
                 : ".\nWrite the new file '" + target + "'?");
}

std::string plotFileFor(const std::string& imageName) {
  return fileBesideImage(imageName, "-plot.png");
}

std::string marksFileFor(const std::string& imageName) {
  return fileBesideImage(imageName, "-marks.tif");
}

std::string statisticsFileFor(const std::string& imageName) {
  return fileBesideImage(imageName, "-statistics.csv");
}

std::string figuresFileFor(const std::string& imageName) {
  return fileBesideImage(imageName, "-figures.csv");
}

std::string fileBesideImage(const std::string& imageName, const char* ending) {
  std::string path = imageName;
  char here[PATH_MAX];
  if (path[0] != '/' && getcwd(here, sizeof here)) path = std::string(here) + "/" + imageName;
  // The toolkit tidies "./" and "../" away, but cuts what it returns at its
  // own limit, half the system's: a deeper path is kept whole and untidied.
  char absolute[FL_PATH_MAX];
  if (path.size() < sizeof absolute) {
    fl_filename_absolute(absolute, sizeof absolute, imageName.c_str());
    path = absolute;
  }
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot that begins the name (".scan") starts no extension.
  if (dot != std::string::npos && dot > slash + 1) path.erase(dot);
  return path + ending;
}

// The format the export's name asks for: ".svg" and ".pdf" in any case,
// PNG otherwise, as before.
static bool endsWithIgnoringCase(const char* path, const char* ending) {
  const size_t n = strlen(path), e = strlen(ending);
  return n >= e && strcasecmp(path + n - e, ending) == 0;
}

void viewerWindow::exportPlot(const char* path, bivhist* which) {
  if (!which) which = dialog;
  int w, h;
  std::vector<unsigned char> rgb;
  std::string error;
  // Titled by the channels plotted, which the fields may no longer name.
  const bivHistBox* plot = which ? which->histoBox : 0;
  const bool plotted = plot && io->hasChannel(plot->xChannel) && io->hasChannel(plot->yChannel) &&
                       io->plottedX >= 0;
  const std::string xTitle = plotted ? axisTitle(io->image, plot->xChannel) : "";
  const std::string yTitle = plotted ? axisTitle(io->image, plot->yChannel) : "";
  const bool svg = endsWithIgnoringCase(path, ".svg"), pdf = endsWithIgnoringCase(path, ".pdf");
  // A vector page draws the axes, titles and figures as lines and text over the points.
  figurePage page;
  if (!which || !(svg || pdf ? composePlotPage(which, &plotOverlay, xTitle, yTitle, w, h, rgb, page)
                             : capturePlot(which, xTitle, yTitle, w, h, rgb)))
    error = "the dialog is not open";
  else if (svg || pdf) savePlotVector(path, svg ? plotSvg : plotPdf, w, h, rgb.data(), page, error);
  else savePlotPng(path, w, h, rgb.data(), error);
  if (!error.empty()) {
    alert(("Cannot export the plot to '" + std::string(path) + "': " + error + ".").c_str());
    return;
  }
  setStatus(("Plot exported to " + std::string(path)).c_str());
}


void viewerWindow::exportStatistics(const char* path) {
  io->marks.endStroke();
  const std::string cannot = "Cannot export the statistics to '" + std::string(path) + "': ";
  // The sums and the text at once, weighed before either is made.
  const double needed = io->marks.statistics.updateBytes(io->image, io->marks.valueCount) +
                        statisticsCsvBound(io->image, markStatistics::classesCounted(io->marks.valueCount));
  std::string shortfall, text;
  if (!memoryFits(needed, shortfall)) {
    alert((cannot + "they need " + shortfall + ".").c_str());
    return;
  }
  try {
    const stillStep shown(busy, "Working out the statistics", io->image.pixelCount());
    io->marks.statistics.update(io->image, io->marks.overlay.data(), io->marks.valueCount);
    text = statisticsCsv(io->marks.statistics, io->image);
  } catch (const std::bad_alloc&) {
    io->marks.statistics.forget();
    if (statistics) statistics->refresh();
    alert((cannot + "there is not enough memory for them.").c_str());
    return;
  }
  if (text.size() > largeCsvBytes) {
    const std::string question = "The statistics come to " + memorySize(text.size()) +
                                 " of CSV.\nWrite them to '" + path + "'?";
    if (ask(question.c_str(), "Cancel", "Write", 0) != 1) {
      setStatus("The statistics are not exported.");
      return;
    }
  }
  std::string error;
  if (!saveStatisticsCsv(path, text, error)) {
    alert((cannot + error + ".").c_str());
    return;
  }
  setStatus(("Statistics exported to " + std::string(path)).c_str());
}

void viewerWindow::exportFigures(const char* path) {
  io->marks.endStroke();
  std::string error;
  if (!writeFigures(path, error)) {
    alert(("Cannot export the colocalization and signatures to '" + std::string(path) + "': " + error + ".").c_str());
    return;
  }
  setStatus(("Colocalization and signatures exported to " + std::string(path)).c_str());
}

bool viewerWindow::writeFigures(const char* path, std::string& error) {
  std::string text;
  try {
    colocalizationSettings settings;
    settings.threads = io->threads;
    std::optional<colocalizationResult> pair;
    std::string title;
    if (io->hasChannel(io->plottedX) && io->hasChannel(io->plottedY)) {
      if (statistics && !statistics->thresholdChoice(settings)) {
        error = "a typed threshold is not a number";
        return false;
      }
      std::string shortfall;
      const colocalizationInput in = plottedPair(*io);
      if (!memoryFits(colocalizationBytes(*in.x, *in.y, io->image.pixelCount(),
                                          markStatistics::classesCounted(io->marks.valueCount), io->threads),
                      shortfall)) {
        error = "they need " + shortfall;
        return false;
      }
      pair = computeColocalization(in, settings);
      title = "Colocalization of " + statisticsChannelLabel(io->image, io->plottedX) + " (X) and " +
              statisticsChannelLabel(io->image, io->plottedY) + " (Y), " +
              (settings.typedThresholds ? "typed thresholds" : "Costes' thresholds");
    }
    const classSignatures signatures =
        computeSignatures(io->image, io->marks.overlay.data(), io->plottedX, io->plottedY, io->threads);
    text = figuresCsv(pair ? &*pair : nullptr, title, signatures, io->image);
  } catch (const std::bad_alloc&) {
    error = "there is not enough memory for them";
    return false;
  }
  return saveStatisticsCsv(path, text, error);
}

void viewerWindow::offerRecoveredMarks() {
  const std::string recovered = recoveredMarksFor(imageName);
  if (recovered.empty()) return;
  const std::string question = "Marks that were not saved when the viewer was last ended are "
                               "kept in '" + recovered + "'.\nTake them, or discard them?";
  switch (ask(question.c_str(), "Later", "Take", "Discard")) {
    case 1: {
      // The marks on disk are still those from before: what was recovered
      // is to be saved yet.
      const unsigned onDisk = io->marks.marksState;
      if (!openMarks(recovered.c_str())) return;
      io->marks.savedMarksState = onDisk;
      unlink(recovered.c_str());
      setStatus(("Marks recovered from " + recovered + "; they are not saved yet.").c_str());
      return;
    }
    case 2:
      unlink(recovered.c_str());
      setStatus("The recovered marks are discarded.");
      return;
    default: return;
  }
}

void viewerWindow::endBySignal(int signal) {
  if (io->marks.marksChanged())
    fprintf(stderr, "bivhist-viewer: ended by %s: %s.\n", signalName(signal),
            keepUnsavedMarks(*io, imageName).c_str());
  // Not exit(): nothing of what the loop was in the middle of is to run on.
  _exit(128 + signal);
}

void viewerWindow::clearMarks() {
  const stillStep shown(busy, "Clearing the marks", io->image.pixelCount());
  if (!io->marks.clearMarks()) {
    if (ask("There is no room to keep these marks for undo.\nClear them for good?", "Cancel",
            "Clear", 0) != 1)
      return;
    io->marks.clearMarksWithoutUndo();
  }
  redisplay(false);
}

void viewerWindow::undoStroke() {
  const stillStep shown(busy, "Undoing", io->image.pixelCount());
  bool undone = false;
  try {
    undone = io->marks.undoStroke();
  } catch (const std::bad_alloc&) {
    // The overlay is written only once all that undo allocates is there;
    // the statistics may be halfway, and are counted again when next shown.
    io->marks.statistics.forget();
    alert("There is not enough memory to undo.\nThe marks are kept as they are.");
    redisplay(false);
    return;
  }
  if (!undone) {
    setStatus("Nothing to undo.");
    return;
  }
  redisplay(false);
}

void viewerWindow::redisplay(bool recomputePlot) {
  io->applyImageParameters(0, 0, 0, true);
  view->displayCurrentImage();
  // Recomputing takes the points' colours from the overlay again: every
  // plot, each on the channels its fields name, as its Compute would.
  if (!recomputePlot) return;
  const std::vector<bivhist*> open = plots->dialogs;
  for (bivhist* each : open) {
    if (!each->histoBox) continue;
    computing = each;  // a missing channel is named as this one's field has it
    each->computeNewBH();
    computing = 0;
  }
  plots->retitle();
}

int viewerWindow::run() {
  for (;;) {
    try {
      return Fl::run();
    } catch (const std::bad_alloc&) {
      outOfMemory();
    }
  }
}

void viewerWindow::outOfMemory() {
  // A plot cut short may hold points unsorted, where the brush would
  // search for the wrong ones: it is emptied, and Compute makes it again.
  // The one whose Compute ran out, when that is known; else every one.
  bool plotCut = false;
  for (bivhist* each : plots->dialogs) {
    if (computing && each != computing) continue;
    if (!each->histoBox || each->histoBox->points.empty()) continue;
    plotCut = true;
    std::vector<BHPoint>().swap(each->histoBox->points);
    each->window->redraw();
  }
  computing = 0;
  alert(plotCut ? "There is not enough memory to finish that: the plot is cleared.\n"
                  "The image and its marks are kept."
                : "There is not enough memory to finish that.\n"
                  "The image and its marks are kept.");
}
