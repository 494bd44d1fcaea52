#include "viewer/windows/dialogWindow.h"

#include "host/host.h"

void dialogWindow::hide() {
  const bool wasShown = shown();
  Fl_Window::hide();
  if (wasShown && IOBlackBox && mainViewer) {
    IOBlackBox->applyImageParameters(0, 0, 0, true);
    mainViewer->displayCurrentImage();
  }
}
