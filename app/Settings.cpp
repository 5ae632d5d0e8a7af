#include "app/Settings.h"

#include "app/DialogFrame.h"

TFormSettings::TFormSettings(const TBabylon& babylon, QWidget* parent) : QDialog(parent) {
  ShapeDialog(*this, babylon, "FormSettings", "Einstellungen", 432, 255);
}
