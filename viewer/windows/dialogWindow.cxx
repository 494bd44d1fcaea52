/*
 * Keeps the widgets around the plot in step with it by wrapping three window calls: hiding,
 * painting and event handling. Each runs the base class's version and puts its extra work before
 * or after it. The plot, axes and viewport are reached through `dialog`.
 */
#include "viewer/windows/dialogWindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_.H>
#include <FL/Fl_Scroll.H>

#include "dialog/bivhist.h"
#include "host/HistoAxis.h"
#include "host/host.h"
#include "view/bivHistBox.h"
#include "viewer/windows/densityBar.h"

void dialogWindow::hide() {
  // Read before the base call, after which shown() is false, so hiding a window already hidden
  // applies nothing.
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
  const int scrollbarsBefore = scrollbarsShown();
  Fl_Window::flush();
  // The viewport shows or hides its scrollbars as it draws, after the Y
  // axis, which stopped its ticks where they were: the axes again, alone.
  if (dialog && scrollbarsShown() != scrollbarsBefore) {
    // The window still carries the damage it was flushed for, which a second flush would paint
    // again. Cleared, it leaves only what the two redraws mark.
    clear_damage();
    dialog->xAxis->redraw();
    dialog->yAxis->redraw();
    Fl_Window::flush();
  }
}

int dialogWindow::scrollbarsShown() const {
  const Fl_Scroll* viewport = dialog ? dialog->scroll : 0;
  return viewport ? viewport->scrollbar.visible() + 2 * viewport->hscrollbar.visible() : 0;
}

int dialogWindow::handle(int event) {
  int taken = Fl_Window::handle(event);
  bivHistBox* plot = dialog ? dialog->histoBox : 0;
  if (event == FL_PUSH && taken && plot && Fl::pushed() == plot) Fl::focus(plot);
  if (event == FL_SHORTCUT && !taken && menus) taken = menus->test_shortcut() != 0;
  return taken;
}
