#include "viewer/windows/subdatasetChooser.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/filename.H>

#include "viewer/windows/labelText.h"

subdatasetChooser::subdatasetChooser()
    : window(0), fileBox(0), list(0), openButton(0), cancelButton(0), chosen(0), chosenData(0) {}

void subdatasetChooser::offer(const std::string& file,
                              const std::vector<subdatasetEntry>& offered) {
  path = file;
  entries = offered;
  fileBox->copy_label(asLabel(std::string(fl_filename_name(file.c_str())) + " holds " +
                              std::to_string(offered.size()) +
                              " images: choose the one to open.")
                          .c_str());
  // Names come from the file: no line may be read as the browser's
  // formatting ("@b"), and a tab parts the name from its description.
  static const int columns[] = {180, 0};
  list->format_char(0);
  list->column_widths(columns);
  list->clear();
  for (const subdatasetEntry& e : offered) list->add((e.shortName + "\t" + e.description).c_str());
  list->value(offered.empty() ? 0 : 1);
  window->show();
}

int subdatasetChooser::selected() const { return list->value(); }

void subdatasetChooser::choose() {
  const int line = selected();
  if (line < 1 || line > (int)entries.size()) return;
  window->hide();
  // Copied: what is told may offer another file's list meanwhile.
  const std::string file = path, name = entries[line - 1].shortName;
  if (chosen) chosen(file.c_str(), name.c_str(), chosenData);
}

void subdatasetChooser::cancel() { window->hide(); }

// A double click opens the line it selected.
void subdatasetlist_cb(Fl_Browser*, subdatasetChooser* chooser) {
  if (Fl::event_clicks() > 0 && Fl::event() == FL_RELEASE) chooser->choose();
}

void subdatasetopen_cb(Fl_Return_Button*, subdatasetChooser* chooser) { chooser->choose(); }
