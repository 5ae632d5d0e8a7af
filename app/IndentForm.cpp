#include "app/IndentForm.h"

#include "app/DialogFrame.h"

TFormIndent::TFormIndent(const TBabylon& babylon, QWidget* parent) : QDialog(parent) {
  ShapeDialog(*this, babylon, "FormIndent", "Abstand", 325, 118);
}
