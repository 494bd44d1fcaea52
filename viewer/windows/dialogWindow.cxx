#include "viewer/windows/dialogWindow.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Menu_.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Valuator.H>
#include <FL/fl_draw.H>

#include "dialog/bivhist.h"
#include "host/HistoAxis.h"
#include "host/host.h"
#include "view/bivHistBox.h"
#include "viewer/windows/brushSize.h"
#include "viewer/windows/densityBar.h"
#include "viewer/windows/plotFigures.h"

void dialogWindow::init() {
  dialog = 0;
  plotX = plotY = plotW = plotH = 0;
  densityLegend = 0, menus = 0, brushNote = 0, channelInfo = 0;
  computeButton = exportButton = 0, markCount = 0;
  hidden = 0, hiddenData = 0, ownsDialog = false;
  used = 0, usedData = 0;
  toolChoice = 0;
  figures = 0;
}

dialogWindow::~dialogWindow() {
  // The widgets go first: none of them is drawn or asked anything after.
  clear();
  if (ownsDialog) delete dialog;
}

void dialogWindow::hide() {
  outline.cancel();
  const bool wasShown = shown();
  Fl_Window::hide();
  if (wasShown && IOBlackBox && mainViewer) {
    IOBlackBox->applyImageParameters(0, 0, 0, true);
    mainViewer->displayCurrentImage();
  }
  if (wasShown && hidden) hidden(this, hiddenData);
}

namespace {

// Two digits where the brush is small, whole pixels past ten.
std::string pixelsText(double pixels) {
  char text[32];
  snprintf(text, sizeof text, pixels < 10 ? "%.2g" : "%.0f", pixels);
  return text;
}

}  // namespace

std::string dialogWindow::brushNoteText() const {
  const bivHistBox* plot = dialog ? dialog->histoBox : 0;
  // Without the option there is nothing to name.
  if (!plot || plot->points.empty() || !dialog->penWidthOutput || !dialog->roundBrushButton ||
      dialog->roundBrushButton->value())
    return "";
  double across, down;
  brushPixels(*plot, dialog->penWidthOutput->value(), across, down);
  if (!(isfinite(across) && isfinite(down) && across >= 0 && down >= 0)) return "";
  if (across >= thinBrush && down >= thinBrush) return "";
  return "Brush " + pixelsText(across) + " x " + pixelsText(down) + " px: try Round brush";
}

void dialogWindow::showBrushNote() {
  if (!brushNote || !channelInfo) return;
  const std::string text = brushNoteText();
  if (text == (brushNote->visible() ? brushNote->label() : "")) return;
  const int top = brushNote->y(), bottom = channelInfo->y() + channelInfo->h();
  if (text.empty()) {
    brushNote->hide();
    channelInfo->resize(channelInfo->x(), top, channelInfo->w(), bottom - top);
  } else {
    brushNote->copy_label(text.c_str());
    brushNote->show();
    const int below = top + brushNote->h();
    channelInfo->resize(channelInfo->x(), below, channelInfo->w(), bottom - below);
  }
  // Neither box draws a background: the window's, under both.
  damage(FL_DAMAGE_ALL, channelInfo->x(), top, channelInfo->w(), bottom - top);
}

bool dialogWindow::channelInfoFits(int size) const {
  fl_font(channelInfo->labelfont(), size);
  // As Fl_Widget::draw_label insets a label aligned left.
  int textW = channelInfo->w() - Fl::box_dw(channelInfo->box()) - 6, textH = 0;
  fl_measure(channelInfo->label(), textW, textH);
  return textH <= channelInfo->h() - Fl::box_dh(channelInfo->box());
}

void dialogWindow::fitChannelInfo() {
  if (!channelInfo || !channelInfo->label()) return;
  if (designTooltip.empty() && channelInfo->tooltip()) designTooltip = channelInfo->tooltip();
  const int largest = 12, smallest = 8;
  int size = largest;
  while (size > smallest && !channelInfoFits(size)) size--;
  // Names too long for any size that reads are cut, and shown whole by
  // the tooltip.
  const std::string tooltip = channelInfoFits(size)
                                  ? designTooltip
                                  : designTooltip + ":\n" + std::string(channelInfo->label());
  const char* shown = channelInfo->tooltip();
  if (tooltip != (shown ? shown : "")) channelInfo->copy_tooltip(tooltip.c_str());
  if (size == channelInfo->labelsize()) return;
  channelInfo->labelsize(size);
  damage(FL_DAMAGE_ALL, channelInfo->x(), channelInfo->y(), channelInfo->w(), channelInfo->h());
}

void dialogWindow::draw() {
  Fl_Window::draw();
  if (figures) figures->draw(dialog);
}

void dialogWindow::flush() {
  showBrushNote();
  fitChannelInfo();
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
  // What the outline is drawn over, if the plot is drawn again.
  const bool plotDrawn = dialog && (dialog->scroll->damage() || (damage() & FL_DAMAGE_ALL) ||
                                    (damage() & FL_DAMAGE_EXPOSE));
  Fl_Window::flush();
  // The viewport shows or hides its scrollbars as it draws, after the Y
  // axis, which stopped its ticks where they were: the axes again, alone.
  if (dialog && scrollbarsShown() != scrollbarsBefore) {
    clear_damage();
    dialog->xAxis->redraw();
    dialog->yAxis->redraw();
    Fl_Window::flush();
  }
  if (plotDrawn) outline.redrawn();
}

int dialogWindow::scrollbarsShown() const {
  const Fl_Scroll* viewport = dialog ? dialog->scroll : 0;
  return viewport ? viewport->scrollbar.visible() + 2 * viewport->hscrollbar.visible() : 0;
}

// Where a pointer `along` pixels into a span of `was` pixels lies in a span
// of `now`, as a pixel: the plot's mappings put the same value there.
static long long sameValue(int along, double was, double now) {
  return llround(along * (now / was));
}

bool dialogWindow::zoomAtPointer() {
  bivHistBox* plot = dialog ? dialog->histoBox : 0;
  if (!plot || plot->points.empty() || !Fl::event_dy() || !Fl::event_inside(dialog->scroll))
    return false;
  const int ex = Fl::event_x(), ey = Fl::event_y();
  const int wasW = plot->w();
  // The spans of the mapping as the plot last drew it, which the user sees.
  const double spanX = plot->w() - plot->xCorrection, spanY = plot->h() - plot->yCorrection;
  const int fromLeft = ex - plot->x(), fromBottom = plot->h() - (ey - plot->y());
  if (Fl::event_dy() < 0) dialog->enlargeHisto();
  else dialog->shrinkHisto();
  // At the window system's bounds the zoom does nothing, and the wheel too.
  if (plot->w() == wasW) return true;
  plot->workoutCorrection();
  const double nowX = plot->w() - plot->xCorrection, nowY = plot->h() - plot->yCorrection;
  if (!(spanX > 0 && spanY > 0 && nowX > 0 && nowY > 0)) return true;
  long long x = ex - sameValue(fromLeft, spanX, nowX);
  long long y = ey - plot->h() + sameValue(fromBottom, spanY, nowY);
  // Within X11's 16-bit coordinates, as the zoom keeps the plot.
  x = std::max(-32768LL, std::min(x, 32767LL - plot->w()));
  y = std::max(-32768LL, std::min(y, 32767LL - plot->h()));
  plot->position((int)x, (int)y);
  return true;
}

bool dialogWindow::outlineEvent(int event) {
  bivHistBox* plot = dialog ? dialog->histoBox : 0;
  const int ex = Fl::event_x(), ey = Fl::event_y();
  if (outline.underway()) {
    switch (event) {
      case FL_DRAG: {
        double x, y;
        if (plot) plot->handleMouseMoved(x, y);
        outline.extend(ex, ey);
        return true;
      }
      case FL_RELEASE:
        if (Fl::event_buttons()) return true;  // another button still held
        outline.finish(ex, ey);
        return true;
      case FL_PUSH:
        return true;
      case FL_KEYBOARD:
      case FL_SHORTCUT:
        if (Fl::event_key() == FL_Escape) {
          outline.cancel();
          return true;
        }
        // A new plot under the outline would take it to other channels.
        return Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter;
      default:
        return false;
    }
  }
  if (event != FL_PUSH || !toolChoice || toolChoice->value() <= 0 || !plot || plot->points.empty())
    return false;
  const Fl_Scroll* viewport = dialog->scroll;
  if (!Fl::event_inside(viewport) || !Fl::event_inside(plot)) return false;
  for (const Fl_Widget* bar : {(const Fl_Widget*)&viewport->scrollbar, (const Fl_Widget*)&viewport->hscrollbar})
    if (bar->visible() && Fl::event_inside(bar)) return false;
  outline.begin(dialog, toolChoice->value() == 1 ? plotOutline::lasso : plotOutline::box, ex, ey);
  // The keys come here, for Escape.
  Fl::focus(this);
  return true;
}

int dialogWindow::handle(int event) {
  if ((event == FL_PUSH || event == FL_FOCUS) && used) used(this, usedData);
  if (event == FL_MOUSEWHEEL && Fl::event_ctrl() && zoomAtPointer()) return 1;
  if (outlineEvent(event)) return 1;
  int taken = Fl_Window::handle(event);
  bivHistBox* plot = dialog ? dialog->histoBox : 0;
  if (event == FL_PUSH && taken && plot && Fl::pushed() == plot) Fl::focus(plot);
  if (event == FL_SHORTCUT && !taken && menus) taken = menus->test_shortcut() != 0;
  return taken;
}
