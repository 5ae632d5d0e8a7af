// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The main window as a user meets it, offscreen: a program folder of its own with "Vnt.INI", the
// window, and scripted answers to its boxes and file dialogs.

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <string>

#include "app/MainForm.h"
#include "engine/HiddenText.h"
#include "imagelib/ImageFile.h"
#include "tests/app/ScriptedPrompts.h"
#include "tests/support/TestUtil.h"

class TMainFormFixture : public ::testing::Test {
protected:
  void Start() { Form = std::make_unique<TMainForm>(Dir.Path().string() + "/"); }
  void Close() {
    Form->close();
    Form.reset();
  }

  // A photo saved by the image library, with a hidden text when one is given.
  std::string Photo(const std::string& name, int width, int height, int quality = 90,
                    const std::string& hidden = "") {
    TImage image = MakePhotoLikeImage(width, height);
    if (!hidden.empty()) WriteHiddenText(image, hidden);
    TIOParams params;
    params.JpegQuality = quality;
    SaveImageFile(Dir.File(name), image, params);
    return Dir.File(name);
  }

  void Open(const std::string& path) {
    Prompts.Files.push_back(path);
    Form->AcOpenExecute();
  }

  QString Label(const char* name) const {
    return Form->findChild<QLabel*>(QString::fromLatin1(name))->text();
  }
  QLineEdit* Edit(const char* name) const {
    return Form->findChild<QLineEdit*>(QString::fromLatin1(name));
  }
  bool Enabled(const char* action) const { return Form->Action(action)->isEnabled(); }

  // The navigation bar grows to its widest link in the language on show instead of clipping it.
  void ExpectNavigationLinksFit() {
    Form->show();
    QApplication::processEvents();
    auto* bar = Form->findChild<QAbstractScrollArea*>("NavBar");
    for (auto* group : Form->findChildren<QWidget*>(QRegularExpression("^NavBarGroup[A-Za-z]+$"))) {
      const QRect inBar(group->mapTo(bar->viewport(), QPoint(0, 0)), group->size());
      EXPECT_LE(inBar.right(), bar->viewport()->width() - 1) << group->objectName().toStdString();
    }
  }

  void SwitchOnly(std::initializer_list<TMarkSwitch> on) {
    for (TMarkSwitch which : {TMarkSwitch::Text, TMarkSwitch::Logo, TMarkSwitch::Hidden,
                              TMarkSwitch::Exif})
      Form->Switch(which)->setChecked(std::find(on.begin(), on.end(), which) != on.end());
  }

  TTempDir Dir;
  TScriptedPrompts Prompts;
  std::unique_ptr<TMainForm> Form;
};
