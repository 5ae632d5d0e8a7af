// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The shipped English language file: every message and every key of the program's windows.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "common/TextCodec.h"
#include "i18n/Messages.h"
#include "i18n/VntBabylon.h"

namespace {

// VANTORIA_RESOURCES is a build macro naming the folder with the shipped english.lng.
const std::string kEnglish = std::string(VANTORIA_RESOURCES) + "/english.lng";

// One window's controls grouped by the key suffixes they produce; AllKeys turns each list into
// file keys.
struct TFormKeys {
  const char* Form;
  // TextAndHint gives _Text and _Hint, Caption gives _Caption, HintOnly gives _Hint, and Title
  // gives _Title and _Filter.
  std::vector<std::string> TextAndHint, Caption, HintOnly, Title;
  std::vector<std::pair<std::string, int>> Items;  // component and its number of entries
};

// The keys each window's controls produce.
const std::vector<TFormKeys>& ProgramKeys() {
  // Built once on first call; a count of 0 in Items still adds the component's _Hint key but no
  // _Item keys.
  static const std::vector<TFormKeys> keys = {
      {"MainForm",
       {"MainForm", "ChkUseWaterText", "ChkUseWaterLogo", "ChkUseHiddenText", "ChkUseEXIF", "P1", "GB1",
        "Label1", "Label2", "LFontInfo", "Label4", "BtnFont", "BtnMarginText", "Label3", "LPosLogo", "LHint",
        "BtnLoadLogo", "BtnRemoveLogo", "ChkTransparent", "BtnMarginLogo", "GBHiddenText", "LHintHidden",
        "GroupBox1", "LHiddenText", "GBEXIF", "LEXIFCopyright", "LEXIFUserComment", "ChkOverwriteEXIF",
        "ChkRelSize", "LSize", "LOutline", "BtnOutlineColor", "ChkShadow", "LAngle", "ChkTile", "LTileGap",
        "LLogoSize", "ChkLogoRelSize", "GBRights", "LCreator", "LCredit", "LLicensor", "LLicensorURL",
        "LWebStatement", "LDataMining", "LUsageTerms", "ChkStripGPS", "GBRobust", "LRobustCode", "LRobustStrength"},
       {"MenFile", "MenEdit", "MenView", "MenHelp", "MenFileOpen", "MenFileRecent", "MenFileSave", "MenFileSaveAs",
        "MenFileLoadProfile", "MenFileSaveProfile", "MenFileBatch", "MenFileExit", "MenEditCut",
        "MenEditCopy", "MenEditPaste", "MenViewFit", "MenView100", "MenViewWater", "MenViewZoomIn", "MenViewZoomOut", "MenViewSettings",
        "MenHelpHelp", "MenHelpContent", "MenHelpCheckUpdates", "MenHelpInfo", "NavBarGroupFunctions",
        "NavBarGroupDisplay", "NavBarGroupProcedures", "NavBarGroupProducts", "NavBarItemOpenImage",
        "NavBarItemSaveImage", "NavBarItemSaveImageAs", "NavBarItemDispFit", "NavBarItemDisp100",
        "NavBarItemBatch", "NavBarItemDispWater", "NavBarItemProduct1", "NavBarItemProduct2",
        "NavBarItemProduct3", "NavBarItemProduct4", "NavBarItemProduct5", "TabText", "TabLogo",
        "TabHiddenText", "TabEXIF", "TabRights"},
       {"EWatermark", "TrackBar", "TrackBarLogo", "EHiddenText", "ECopyright", "EUserComment", "ECreator", "ECredit", "ELicensor", "ELicensorURL",
        "EWebStatement", "EUsageTerms", "ERobustCode"},
       {"OpenImageDialog", "SaveImageDialog", "OpenProfileDialog", "SaveProfileDialog"},
       {{"PosBox", 9}, {"PosBoxLogo", 10}, {"CBDataMining", 7}}},
      {"BatchForm",
       {"BatchForm", "Label1", "BtnAdd", "BtnRemove", "BtnRemoveAll", "ChkConfirm", "BtnStart", "BtnStop",
        "GBText", "Label2", "GBLogo", "Label3", "ChkTransparent", "BtnSkip", "RBOverwrite", "RBCopy",
        "RBCopyToDir", "BtnSelDir", "RBKeep", "RBSaveAs", "LWidth", "LHeight", "ChkResize"},
       {"TabFileName", "TabFileType", "TabImgSize"},
       {"TrackBar", "TrackBarLogo", "EWidth", "EHeight"},
       {"OpenImageDialog"},
       {{"PosBox", 9}, {"PosBoxLogo", 10}, {"LBFiles", 0}, {"CBFileTypes", 0}}},
      {"FormSettings",
       {"FormSettings", "ChkAskBeforeSave", "GBJPEGQuality", "LLowQuality", "LHighQuality", "LQuality",
        "BtnDefault", "BtnOK", "BtnCancel"},
       {"TabGeneral", "TabJPEG"},
       {"TrackBarQuality"},
       {},
       {}},
      {"FormIndent", {"FormIndent", "LIndentHo", "LIndentVe", "Label1", "Label2", "BtnOK", "BtnCancel"}, {}, {}, {}, {}},
      {"AboutForm", {"BtnOK", "Panel1", "LHyperlink"}, {}, {"AboutForm"}, {}, {}},
  };
  return keys;
}

// Every key, with its section, as the file spells it ("[MainForm]BtnFont_Text_X").
std::vector<std::string> AllKeys() {
  std::vector<std::string> all;
  // Wraps each key as the flattened entries spell it: the section in brackets, then the key and
  // "_X".
  auto add = [&](const char* form, const std::string& key) { all.push_back("[" + std::string(form) + "]" + key + "_X"); };
  for (const TFormKeys& f : ProgramKeys()) {
    for (const auto& c : f.TextAndHint) add(f.Form, c + "_Text"), add(f.Form, c + "_Hint");
    for (const auto& c : f.Caption) add(f.Form, c + "_Caption");
    for (const auto& c : f.HintOnly) add(f.Form, c + "_Hint");
    for (const auto& c : f.Title) add(f.Form, c + "_Title"), add(f.Form, c + "_Filter");
    // For {"PosBox", 9} this adds PosBox_Hint_X and PosBox_Item0_X through PosBox_Item8_X.
    for (const auto& [c, n] : f.Items) {
      add(f.Form, c + "_Hint");
      for (int i = 0; i < n; ++i) add(f.Form, c + "_Item" + std::to_string(i));
    }
  }
  // Messages live in the [Babylon] section under their catalogue names.
  for (const TMessage& m : MessageCatalogue()) add("Babylon", std::string(m.Name));
  return all;
}

// Cuts each flattened entry at its first "=", leaving "[section]key", and folds case to match the
// translator's case-free lookup; an entry without "=" stays whole.
std::set<std::string> KeysInFile(const TBabylon& babylon) {
  std::set<std::string> keys;
  for (const std::string& entry : babylon.Entries())
    keys.insert(FoldTextCase(entry.substr(0, entry.find('='))));
  return keys;
}

}  // namespace

TEST(EnglishLanguageFile, HoldsEveryKeyOfTheProgramAndNoOther) {
  const TBabylon english(kEnglish);
  ASSERT_TRUE(english.Translated());
  EXPECT_EQ(english.LanguageName(), "English");
  std::set<std::string> inFile = KeysInFile(english);
  // The file needs the Language entry, but no control or message uses it, so it is removed before
  // comparing.
  inFile.erase(FoldTextCase("[Babylon]Language"));
  std::set<std::string> expected;
  for (const std::string& key : AllKeys()) expected.insert(FoldTextCase(key));
  std::vector<std::string> missing, unknown;
  // A std::set iterates in sorted order, as set_difference needs; missing gets program keys absent
  // from the file, unknown gets file keys nothing uses.
  std::set_difference(expected.begin(), expected.end(), inFile.begin(), inFile.end(), std::back_inserter(missing));
  std::set_difference(inFile.begin(), inFile.end(), expected.begin(), expected.end(), std::back_inserter(unknown));
  EXPECT_TRUE(missing.empty()) << "missing: " << missing.front();
  EXPECT_TRUE(unknown.empty()) << "unknown: " << unknown.front();
  // Entries keeps duplicates while the set merges them, so the counts agree only if no key
  // repeats; the +1 is the Language entry erased above.
  EXPECT_EQ(english.Entries().size(), inFile.size() + 1) << "a key occurs twice";
}

TEST(EnglishLanguageFile, TranslatesEveryMessageWithItsPlaceholders) {
  const TBabylon english(kEnglish);
  for (const TMessage& m : MessageCatalogue()) {
    // FindEntry returns the raw value with escapes unexpanded, which is why MessageText is
    // compared with ExpandEscapes of it.
    const std::string translated = english.FindEntry("[Babylon]", std::string(m.Name) + "_X");
    EXPECT_FALSE(translated.empty()) << m.Name;
    // A value equal to the German default counts as untranslated.
    EXPECT_NE(translated, m.Default) << m.Name;
    // Matching placeholders let the English text take the same arguments as the default.
    EXPECT_EQ(PlaceholdersOf(translated), PlaceholdersOf(m.Default)) << m.Name;
    EXPECT_EQ(MessageText(english, m.Id), ExpandEscapes(translated)) << m.Name;
  }
  // The arguments fill BatchProgress's placeholders in order: 2, 5, then the file name.
  EXPECT_EQ(FormatMessage(english, TMessageId::BatchProgress, {int64_t{2}, int64_t{5}, std::string("a.jpg")}),
            "Processing image 2 of 5: a.jpg");
}

TEST(EnglishLanguageFile, SwitchesTheInterfaceWhenPlacedNextToTheProgram) {
  // InitLanguage finds english.lng in the resources folder and installs it as the global Babylon.
  InitLanguage(std::string(VANTORIA_RESOURCES) + "/");
  EXPECT_TRUE(Babylon.Translated());
  EXPECT_EQ(Babylon.TranslateKey("FormIndent", "BtnCancel_Text", "Abbrechen"), "Cancel");
  EXPECT_EQ(Babylon.TranslateKey("MainForm", "PosBoxLogo_Item9", "Eingepasst"), "Fitted");
  EXPECT_EQ(Babylon.TranslateKey("MainForm", "LFontInfo_Text", "Arial Black, 12 Pt."), "Arial Black, 12 Pt.");
  EXPECT_EQ(Babylon.TranslateKey("MainForm", "EWatermark_Hint", ""), "");
  // Reset the global translator so other tests do not see the English file.
  Babylon = TBabylon();
}
