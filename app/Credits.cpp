#include "app/Credits.h"

#include "app/DialogFrame.h"

TAboutForm::TAboutForm(const TBabylon& babylon, QWidget* parent) : QDialog(parent) {
  // The About box keeps its design caption whatever the language file says.
  setProperty("Tag", 1);
  ShapeDialog(*this, babylon, "AboutForm", "Info...", 313, 213);
}
