#include "viewer/windows/dialogWindow.h"

#include <FL/Fl_Scroll.H>

#include "dialog/bivhist.h"
#include "host/HistoAxis.h"
#include "host/host.h"
#include "view/bivHistBox.h"
#include "viewer/windows/densityBar.h"

void dialogWindow::hide() {
  const bool wasShown = shown();
  Fl_Window::hide();
  if (wasShown && IOBlackBox && mainViewer) {
    IOBlackBox->applyImageParameters(0, 0, 0, true);
    mainViewer->displayCurrentImage();
  }
}

void dialogWindow::flush() {
  const bivHistBox* plot = dialog ? dialog->histoBox : 0;
  if (plot && (plot->x() != plotX || plot->y() != plotY || plot->w() != plotW ||
               plot->h() != plotH)) {
    plotX = plot->x(), plotY = plot->y(), plotW = plot->w(), plotH = plot->h();
    dialog->xAxis->redraw();
    dialog->yAxis->redraw();
  }
  if (densityLegend && densityLegend->visible() && dialog && dialog->scroll->damage())
    densityLegend->redraw();
  Fl_Window::flush();
}
