#include "app/BatchForm.h"

#include "app/DialogFrame.h"

TBatchForm::TBatchForm(const TBabylon& babylon, QWidget* parent) : QDialog(parent) {
  ShapeDialog(*this, babylon, "BatchForm", "Serienbearbeitung", 531, 259);
}
