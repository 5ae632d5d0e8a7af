#pragma once
// What every dialog of the program does when it is created: its design name, caption and
// client size, then the walk over its texts with the translator.

#include <QDialog>

class TBabylon;

void ShapeDialog(QDialog& dialog, const TBabylon& babylon, const char* name, const char* caption,
                 int width, int height);
