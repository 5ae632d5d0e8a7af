// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Where the program finds its language file and help pages, built and installed, and what the
// help menu opens.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QDesktopServices>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "app/Global.h"
#include "app/Help.h"
#include "app/MainForm.h"
#include "tests/app/ScriptedPrompts.h"
#include "tests/support/TestUtil.h"

namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

std::string Folder(const fs::path& path) { return path.string() + "/"; }

// Sets the locale variables for one scope and puts the old values back after it.
class TLocaleEnvironment {
public:
  TLocaleEnvironment(const char* language, const char* lang) {
    for (const char* name : kNames) Saved.push_back(qgetenv(name));
    for (const char* name : kNames) qunsetenv(name);
    if (*language) qputenv("LANGUAGE", language);
    qputenv("LANG", lang);
  }
  ~TLocaleEnvironment() {
    for (size_t i = 0; i < std::size(kNames); ++i)
      if (Saved[i].isNull()) qunsetenv(kNames[i]); else qputenv(kNames[i], Saved[i]);
  }

private:
  static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<QByteArray> Saved;
};

// Receives the addresses the program hands to the desktop.
class TUrlCatcher : public QObject {
  Q_OBJECT
public:
  std::vector<QUrl> Urls;
public slots:
  void Open(const QUrl& url) { Urls.push_back(url); }
};

// The address a forwarding page sends the browser on to, from its refresh line.
std::string ForwardedTo(const QUrl& page) {
  std::ifstream in(page.toLocalFile().toStdString());
  std::stringstream text;
  text << in.rdbuf();
  const std::string html = text.str();
  const std::string marker = "content=\"0; url=";
  const size_t at = html.find(marker);
  if (at == std::string::npos) return "(no forward in " + page.toString().toStdString() + ")";
  const size_t end = html.find('"', at + marker.size());
  return QUrl::fromEncoded(QByteArray::fromStdString(html.substr(at + marker.size(), end - at - marker.size())))
      .toString()
      .toStdString();
}

}  // namespace

// The three layouts the program meets: the build tree (help pages copied beside the program),
// an installed prefix (bin/ and share/vantoria/), and a lone copy of the program file.
TEST(DataFolder, BesideTheProgramOrInTheInstalledShareFolder) {
  TTempDir dir;
  const fs::path build = dir.Path() / "build/app";
  Touch(build / "help/vantoria-de.html");
  const fs::path prefix = dir.Path() / "usr";
  fs::create_directories(prefix / "bin");
  Touch(prefix / "share/vantoria/help/vantoria-de.html");
  const fs::path lone = dir.Path() / "lone";
  fs::create_directories(lone);

  EXPECT_EQ(DataFolder(Folder(build)), Folder(build));
  EXPECT_EQ(DataFolder(Folder(prefix / "bin")), Folder(prefix / "share/vantoria"));
  EXPECT_EQ(DataFolder(Folder(lone)), Folder(lone));
  EXPECT_EQ(DataFolder(""), "");
}

// A language file beside the program always wins; an installed program takes the shipped one
// only for a user whose desktop is not German.
TEST(LanguageFolder, TheFileBesideTheProgramWinsThenTheUsersLanguage) {
  TTempDir dir;
  const fs::path prefix = dir.Path() / "usr";
  const std::string bin = Folder(prefix / "bin");
  const std::string share = Folder(prefix / "share/vantoria");
  Touch(prefix / "share/vantoria/english.lng");
  fs::create_directories(prefix / "bin");

  EXPECT_EQ(LanguageFolder(bin, false), share);
  EXPECT_EQ(LanguageFolder(bin, true), bin);  // no english.lng there: German
  Touch(prefix / "bin/english.lng");
  EXPECT_EQ(LanguageFolder(bin, true), bin);
  EXPECT_EQ(LanguageFolder(bin, false), bin);

  // The build tree has no language file of its own: German whatever the desktop speaks.
  const fs::path build = dir.Path() / "build/app";
  Touch(build / "help/vantoria-de.html");
  EXPECT_EQ(LanguageFolder(Folder(build), false), Folder(build));
}

TEST(GermanUserLanguage, FollowsTheVariablesAsTheCLibraryWeighsThem) {
  struct TCase {
    const char* Language;
    const char* LcAll;
    const char* LcMessages;
    const char* Lang;
    bool German;
  };
  const TCase cases[] = {
      {"", "", "", "", true},  // nothing said: the program's own German
      {"", "", "", "de_DE.UTF-8", true},
      {"", "", "", "de_AT@euro", true},
      {"", "", "", "en_US.UTF-8", false},
      {"", "", "", "C.UTF-8", false},
      {"", "", "", "dev_XX", false},
      {"", "", "de_CH.UTF-8", "en_GB.UTF-8", true},
      {"", "en_US.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", false},
      {"en:de", "", "", "de_DE.UTF-8", false},
      {"de:en", "", "", "en_US.UTF-8", true},
      {"de", "C", "", "", false},  // the C locale ignores LANGUAGE
      {"de", "", "", "", true},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(GermanUserLanguage(c.Language, c.LcAll, c.LcMessages, c.Lang), c.German)
        << c.Language << "|" << c.LcAll << "|" << c.LcMessages << "|" << c.Lang;
}

TEST(Help, ThePageFollowsTheLanguageAndTheContextBecomesItsAnchor) {
  const std::tuple<bool, std::string, std::string> pages[] = {
      {false, "Deutsch", "/d/help/vantoria-de.html"},
      {true, "English", "/d/help/vantoria-en.html"},
      {true, "english", "/d/help/vantoria-en.html"},
      {true, "Deutsch", "/d/help/vantoria-de.html"},
      {true, "Français", "/d/help/vantoria-en.html"},  // no French page: English
      {true, "", "/d/help/vantoria-en.html"},
  };
  for (const auto& [translated, name, page] : pages)
    EXPECT_EQ(HelpPageFile("/d/", translated, name), page) << name;

  EXPECT_EQ(HelpUrl("/d/help/vantoria-en.html", 400).toString(),
            "file:///d/help/vantoria-en.html#context-400");
  EXPECT_EQ(HelpUrl("/d/help/vantoria-en.html", 0).toString(), "file:///d/help/vantoria-en.html");
  EXPECT_EQ(HelpUrl("/d/mein Ordner/help/vantoria-de.html", 100).toLocalFile(),
            "/d/mein Ordner/help/vantoria-de.html");
}

// Every shipped page has the anchors the program opens it at.
TEST(Help, EveryPageHasTheAnchorsOfTheHelpContexts) {
  for (const char* page : {"vantoria-de.html", "vantoria-en.html"}) {
    std::ifstream in(std::string(VANTORIA_RESOURCES) + "/help/" + page);
    ASSERT_TRUE(in) << page;
    std::stringstream text;
    text << in.rdbuf();
    for (const char* id : {"contents", "context-100", "context-200", "context-400", "context-500",
                           "context-600", "context-700"})
      EXPECT_NE(text.str().find(std::string("id=\"") + id + "\""), std::string::npos)
          << page << " lacks " << id;
  }
}

// "Hilfe" (and F1) opens the page of the language on show at the current context, "Inhalt" at
// its top.
TEST(Help, TheMenuOpensThePageAtTheCurrentContext) {
  TTempDir dir;
  TScriptedPrompts prompts;
  const fs::path prefix = dir.Path() / "usr";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share/vantoria/help");
  fs::copy_file(std::string(VANTORIA_RESOURCES) + "/english.lng", prefix / "share/vantoria/english.lng");
  TUrlCatcher catcher;
  QDesktopServices::setUrlHandler("file", &catcher, "Open");
  const std::string page = (prefix / "share/vantoria/help/vantoria-en.html").string();
  {
    // An installed program on a German desktop: the German page.
    TLocaleEnvironment german("", "de_DE.UTF-8");
    TMainForm form(Folder(prefix / "bin"));
    EXPECT_EQ(form.HelpFile(), (prefix / "share/vantoria/help/vantoria-de.html").string());
  }
  {
    TLocaleEnvironment english("en", "en_US.UTF-8");
    TMainForm form(Folder(prefix / "bin"));
    form.show();
    QApplication::setActiveWindow(&form);
    QTest::keyClick(&form, Qt::Key_F1);
    form.PageControl()->setCurrentIndex(1);
    form.Action("MenHelpHelp")->trigger();
    form.PageControl()->setCurrentIndex(2);
    form.Action("MenHelpHelp")->trigger();
    form.Action("MenHelpContent")->trigger();
  }
  QDesktopServices::unsetUrlHandler("file");
  // A context is reached through a page of its own that forwards to the section; the contents
  // are the page itself.
  const std::vector<QString> expected = {"#context-100", "#context-500", "#context-600", ""};
  ASSERT_EQ(catcher.Urls.size(), expected.size());
  const QString pageUrl = QUrl::fromLocalFile(QString::fromStdString(page)).toString();
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i].isEmpty()) {
      EXPECT_EQ(catcher.Urls[i].toString(), pageUrl) << i;
      continue;
    }
    EXPECT_FALSE(catcher.Urls[i].hasFragment()) << i;
    EXPECT_EQ(ForwardedTo(catcher.Urls[i]), (pageUrl + expected[i]).toStdString()) << i;
  }
}

#include "HelpTest.moc"
