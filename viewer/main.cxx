// bivhist-viewer: shows an image with its overlay of marks and opens the
// bivariate-histogram dialog on it.
#include <stdio.h>
#include <string.h>

#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Shared_Image.H>

#include "bivhistDialog.h"
#include "host/host.h"
#include "viewer/imageView.h"
#include "viewer/viewerIO.h"

static Fl_Box* statusLine = 0;

static void reportStatus(const char* message) { statusLine->copy_label(message); }

// Closing the main window ends the program, dialog and all.
static void mainwindow_cb(Fl_Widget*, void*) {
  while (Fl::first_window()) Fl::first_window()->hide();
}

static void usage(FILE* out) {
  fprintf(out,
          "usage: bivhist-viewer [IMAGE]\n"
          "Shows IMAGE (PNG, JPEG, BMP, GIF or PNM; a built-in demo image when none is\n"
          "given) and opens its bivariate histogram. Set BIVHIST_DEBUG=1 for the trace.\n");
}

int main(int argc, char** argv) {
  if (argc > 1 && (!strcmp(argv[1], "-h") || !strcmp(argv[1], "--help"))) {
    usage(stdout);
    return 0;
  }
  if (argc > 2) {
    usage(stderr);
    return 2;
  }
  fl_register_images();

  channelImage image;
  const char* path = argc > 1 ? argv[1] : 0;
  if (path) {
    std::string error;
    if (!loadImageFile(path, image, error)) {
      fprintf(stderr, "bivhist-viewer: cannot open '%s': %s\n", path, error.c_str());
      return 1;
    }
  } else {
    makeDemoImage(image);
  }

  viewerIO io;
  io.setImage(image);
  preferences prefs;
  prefs.transparency = 0.3;
  IOBlackBox = &io;
  fileprefs = &prefs;

  const int statusHeight = 25;
  int viewW = io.image.width < 1000 ? io.image.width : 1000;
  int viewH = io.image.height < 800 ? io.image.height : 800;
  std::string title = std::string("bivhist-viewer: ") + (path ? path : "demo image");
  Fl_Double_Window window(viewW, viewH + statusHeight, title.c_str());
  Fl_Scroll scroll(0, 0, viewW, viewH);
  scroll.box(FL_FLAT_BOX);
  scroll.color(FL_BLACK);
  imageView view(0, 0, &io);
  scroll.end();
  Fl_Box status(0, viewH, viewW, statusHeight);
  status.box(FL_THIN_UP_BOX);
  status.align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
  status.labelsize(13);
  window.end();
  window.resizable(scroll);
  window.callback(mainwindow_cb);
  statusLine = &status;
  io.report = reportStatus;
  mainViewer = &view;

  char greeting[160];
  snprintf(greeting, sizeof greeting,
           "%d x %d pixels, %d channel%s. Enter two channels in the dialog and press Compute.",
           io.image.width, io.image.height, io.image.channelCount(),
           io.image.channelCount() == 1 ? "" : "s");
  status.copy_label(greeting);
  io.applyImageParameters(0, 0, 0, true);
  window.show();
  // Beside the image rather than over it.
  bivhist* dialog = make_bivhist_dialog();
  dialog->window->position(window.x() + window.w() + 10, window.y());
  int exitStatus = Fl::run();
  delete dialog->window;
  delete dialog;
  return exitStatus;
}
