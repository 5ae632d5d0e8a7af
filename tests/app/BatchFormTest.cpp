// The batch dialog's three tabs: set from the settings, their handlers, and the options a
// profile is written from.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

#include "app/BatchForm.h"
#include "app/MainForm.h"
#include "i18n/VntBabylon.h"
#include "settings/BigIni.h"
#include "tests/app/ScriptedPrompts.h"
#include "tests/support/TestUtil.h"

namespace {

class BatchFormTest : public ::testing::Test {
protected:
  void Start() {
    Form = std::make_unique<TMainForm>(Dir.Path().string() + "/");
    Batch = new TBatchForm(Babylon, Form.get());
  }
  template <class T>
  T* Find(const char* name) const {
    T* found = Batch->findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(found) << name;
    return found;
  }

  TTempDir Dir;
  TScriptedPrompts Prompts;
  std::unique_ptr<TMainForm> Form;
  TBatchForm* Batch = nullptr;
};

}  // namespace

TEST_F(BatchFormTest, StartsFromTheSettingsWithTheOutputTypesOfTheTable) {
  Start();
  EXPECT_TRUE(Find<QRadioButton>("RBCopy")->isChecked());
  EXPECT_TRUE(Find<QRadioButton>("RBKeep")->isChecked());
  auto* types = Find<QComboBox>("CBFileTypes");
  ASSERT_EQ(types->count(), 14);
  EXPECT_EQ(types->itemText(0), ".tif TIFF Bitmap (TIF;TIFF;FAX;G3N;G3F;XIF)");
  EXPECT_EQ(types->currentIndex(), 0);
  EXPECT_FALSE(types->isEnabled());
  EXPECT_FALSE(Find<QLineEdit>("EWidth")->isEnabled());
  EXPECT_FALSE(Find<QLabel>("LHeight")->isEnabled());

  Find<QCheckBox>("ChkResize")->click();
  EXPECT_TRUE(Find<QLineEdit>("EWidth")->isEnabled());
  EXPECT_TRUE(Find<QLabel>("LHeight")->isEnabled());
}

// "Format umwandeln in..." with no entry chosen picks the first one.
TEST_F(BatchFormTest, ConvertingWithoutAChosenTypeTakesTheFirst) {
  Start();
  WatermarkSettings.BatchNewFormat = -1;
  Batch->SetOptionsFromSettings();
  EXPECT_EQ(Find<QComboBox>("CBFileTypes")->currentIndex(), -1);
  Find<QRadioButton>("RBSaveAs")->click();
  EXPECT_TRUE(Find<QComboBox>("CBFileTypes")->isEnabled());
  EXPECT_EQ(Find<QComboBox>("CBFileTypes")->currentIndex(), 0);
  Find<QRadioButton>("RBKeep")->click();
  EXPECT_FALSE(Find<QComboBox>("CBFileTypes")->isEnabled());
}

TEST_F(BatchFormTest, TheTargetFolderEndsInASeparatorAndCancelKeepsIt) {
  Start();
  Prompts.Folders.push_back(std::string("/home/u/Ausgabe"));
  Find<QPushButton>("BtnSelDir")->click();
  EXPECT_EQ(WatermarkSettings.TargetDir, "/home/u/Ausgabe/");
  EXPECT_EQ(Prompts.FolderTitles.back(), "Bitte Zielverzeichnis wählen:");
  Find<QRadioButton>("RBCopy")->click();
  Find<QPushButton>("BtnSelDir")->click();  // cancelled
  EXPECT_EQ(WatermarkSettings.TargetDir, "/home/u/Ausgabe/");
  EXPECT_TRUE(Find<QRadioButton>("RBCopyToDir")->isChecked());
}

// A profile takes the five options from the dialog, and loading one sets the dialog again.
TEST_F(BatchFormTest, ProfilesCarryTheOptionsTheDialogShows) {
  Start();
  Find<QRadioButton>("RBSaveAs")->click();
  Find<QComboBox>("CBFileTypes")->setCurrentIndex(6);
  Find<QCheckBox>("ChkResize")->click();
  Find<QLineEdit>("EWidth")->setText("1600");
  Find<QLineEdit>("EHeight")->setText("groß");
  Prompts.Files.push_back(Dir.File("serie.prw"));
  Form->AcSaveProfileExecute();
  {
    TBigIniFile ini(Dir.File("serie.prw"));
    EXPECT_FALSE(ini.ReadBool("Batch", "KeepFormat", true));
    EXPECT_EQ(ini.ReadInteger("Batch", "NewFormat", -9), 6);
    EXPECT_TRUE(ini.ReadBool("Resize", "Apply", false));
    EXPECT_EQ(ini.ReadInteger("Resize", "Width", -9), 1600);
    EXPECT_EQ(ini.ReadInteger("Resize", "Height", -9), 0);
  }

  Find<QRadioButton>("RBKeep")->click();
  Find<QCheckBox>("ChkResize")->click();
  Prompts.Files.push_back(Dir.File("serie.prw"));
  Form->AcLoadProfileExecute();
  EXPECT_TRUE(Find<QRadioButton>("RBSaveAs")->isChecked());
  EXPECT_EQ(Find<QComboBox>("CBFileTypes")->currentIndex(), 6);
  EXPECT_TRUE(Find<QCheckBox>("ChkResize")->isChecked());
  EXPECT_EQ(Find<QLineEdit>("EWidth")->text(), "1600");
  EXPECT_EQ(Find<QLineEdit>("EHeight")->text(), "0");
}
