// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The Help menu's update check in the main window, against a scripted server on 127.0.0.1:
// which box the user sees, and which page, if any, is handed to the browser.

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QTimer>

#include <fstream>
#include <memory>

#include "app/MainForm.h"
#include "tests/app/ScriptedPrompts.h"
#include "tests/support/TestUtil.h"
#include "tests/update/HttpResponder.h"
#include "update/VCheck.h"

namespace {

const char* kNoUpdate =
    "Es liegen keine Updates bereit.\nIhre Software befindet sich auf dem aktuellen Stand.";
const char* kUpdate =
    "Es liegt eine Update vor. Bitte folgen Sie den Anweisungen\nauf der folgenden Web-Seite.";
const char* kFailed =
    "Die Prüfung ist fehlgeschlagen. Bitte versuchen Sie es\nzu einem späteren Zeitpunkt noch einmal.";
const std::string kPage = "https://vantoria.example.com/download.html";

// Keeps the order of boxes and opened pages in one log.
class TOpeningPrompts : public TScriptedPrompts {
public:
  void Box(QWidget* parent, TBoxKind kind, const std::string& caption,
           const std::string& text) override {
    TScriptedPrompts::Box(parent, kind, caption, text);
    Log.push_back("box");
  }
  void OpenUrl(const std::string& address) override { Log.push_back("open " + address); }

  std::vector<std::string> Log;
};

class UpdateCommandTest : public ::testing::Test {
protected:
  void SetUp() override { Form = std::make_unique<TMainForm>(Dir.Path().string() + "/"); }

  TTempDir Dir;
  TOpeningPrompts Prompts;
  std::unique_ptr<TMainForm> Form;
};

TEST_F(UpdateCommandTest, TheMenuItemIsOn) {
  EXPECT_TRUE(Form->Action("MenHelpCheckUpdates")->isEnabled());
}

TEST_F(UpdateCommandTest, EachAnswerShowsItsBoxAndOnlyANewerVersionOpensItsPage) {
  struct TCase {
    const char* Name;
    int Status;
    std::string Body;
    TBoxKind Kind;
    const char* Text;
    std::vector<std::string> Log;
  };
  const std::string bom = "\xEF\xBB\xBF";
  const TCase cases[] = {
      {"current", 200, "1.31", TBoxKind::Information, kNoUpdate, {"box"}},
      {"newer", 200, "1.40\r\n" + kPage + "\r\n", TBoxKind::Information, kUpdate,
       {"box", "open " + kPage}},
      {"byte-order mark", 200, bom + "1.31\n" + kPage, TBoxKind::Information, kUpdate,
       {"box", "open " + kPage}},
      {"not found", 404, "1.40\r\n" + kPage, TBoxKind::Warning, kFailed, {"box"}},
      {"local file in line 2", 200, "1.40\r\nfile:///etc/passwd", TBoxKind::Warning, kFailed,
       {"box"}},
      {"newer without line 2", 200, "1.40\r\n", TBoxKind::Warning, kFailed, {"box"}},
  };
  for (const TCase& c : cases) {
    THttpResponder server;
    server.Answer(c.Status, QByteArray::fromStdString(c.Body));
    Prompts.Boxes.clear();
    Prompts.Log.clear();
    Form->MenHelpCheckUpdatesClick(server.Address());
    ASSERT_EQ(Prompts.Boxes.size(), 1u) << c.Name;
    EXPECT_EQ(Prompts.Boxes[0].Kind, c.Kind) << c.Name;
    EXPECT_EQ(Prompts.Boxes[0].Caption, "Hinweis") << c.Name;
    EXPECT_EQ(Prompts.Boxes[0].Text, c.Text) << c.Name;
    EXPECT_EQ(Prompts.Log, c.Log) << c.Name;
    EXPECT_EQ(server.LastHeader("User-Agent"), kUpdateUserAgent) << c.Name;
  }
}

// The boxes carry the caption of Info, not of Hint, which shares its German text.
TEST_F(UpdateCommandTest, ALanguageFileTranslatesCaptionAndText) {
  Form.reset();
  std::ofstream(Dir.File("english.lng")) << "[Babylon]\r\nLanguage=English\r\nHint_X=Hint\r\n"
                                            "Info_X=Notice\r\nNoUpdateMsg_X=Up to date.\\nNothing to do.\r\n";
  Form = std::make_unique<TMainForm>(Dir.Path().string() + "/");
  THttpResponder server;
  server.Answer(200, "1.31");
  Form->MenHelpCheckUpdatesClick(server.Address());
  ASSERT_EQ(Prompts.Boxes.size(), 1u);
  EXPECT_EQ(Prompts.Boxes[0].Caption, "Notice");
  EXPECT_EQ(Prompts.Boxes[0].Text, "Up to date.\nNothing to do.");
}

// A server that takes the connection and never answers: the check gives up after its five
// seconds with the warning, and the window's events run all the while.
TEST_F(UpdateCommandTest, ASilentServerEndsInTheWarningWhileTheWindowStaysResponsive) {
  THttpResponder server;
  server.NeverAnswer();
  Form->show();
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, Form.get(), [&] {
    ++ticks;
    Form->resize(Form->width() + 1, Form->height());
  });
  ticker.start(100);
  const int widthBefore = Form->width();
  QElapsedTimer clock;
  clock.start();
  Form->MenHelpCheckUpdatesClick(server.Address());
  const qint64 waited = clock.elapsed();
  ticker.stop();

  ASSERT_EQ(Prompts.Boxes.size(), 1u);
  EXPECT_EQ(Prompts.Boxes[0].Kind, TBoxKind::Warning);
  EXPECT_EQ(Prompts.Boxes[0].Text, kFailed);
  EXPECT_TRUE(Prompts.Log == std::vector<std::string>{"box"});
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_GE(waited, 4500);
  EXPECT_LT(waited, 20000);
  EXPECT_GE(ticks, 20);
  EXPECT_GT(Form->width(), widthBefore);
}

}  // namespace
