// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Answers the program's boxes and file dialogs from a script, and keeps what was asked.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Prompts.h"

class TScriptedPrompts : public TPrompts {
public:
  struct TBoxSeen {
    TBoxKind Kind;
    std::string Caption;
    std::string Text;
  };

  TScriptedPrompts() { SetPrompts(this); }
  ~TScriptedPrompts() override { SetPrompts(nullptr); }

  void Box(QWidget*, TBoxKind kind, const std::string& caption, const std::string& text) override {
    Boxes.push_back({kind, caption, text});
    if (WhileBoxIsUp) WhileBoxIsUp();
  }
  bool Question(QWidget*, const std::string& caption, const std::string& text) override {
    Questions.push_back(caption + "|" + text);
    if (Answers.empty()) return false;
    const bool answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  std::optional<std::string> OpenFile(const TFileRequest& request) override { return Next(request); }
  std::optional<std::string> SaveFile(const TFileRequest& request) override { return Next(request); }
  std::vector<std::string> OpenFiles(const TFileRequest& request) override {
    Requests.push_back(request);
    if (FileLists.empty()) return {};
    std::vector<std::string> files = FileLists.front();
    FileLists.pop_front();
    return files;
  }
  std::optional<TTextFont> ChooseFont(QWidget*, const TTextFont& current) override {
    FontsOffered.push_back(current);
    if (Fonts.empty()) return std::nullopt;
    TTextFont font = Fonts.front();
    Fonts.pop_front();
    return font;
  }
  std::optional<int32_t> ChooseColour(QWidget*, int32_t current) override {
    ColoursOffered.push_back(current);
    if (Colours.empty()) return std::nullopt;
    const int32_t colour = Colours.front();
    Colours.pop_front();
    return colour;
  }
  void OpenUrl(const std::string& url) override { Opened.push_back(url); }
  std::optional<std::string> ChooseFolder(QWidget*, const std::string& title,
                                          const std::string& start) override {
    FolderTitles.push_back(title);
    FolderStarts.push_back(start);
    if (Folders.empty()) return std::nullopt;
    std::optional<std::string> folder = Folders.front();
    Folders.pop_front();
    return folder;
  }

  std::vector<TBoxSeen> Boxes;
  std::function<void()> WhileBoxIsUp;               // runs while each box is up
  std::vector<std::string> Questions;
  std::deque<bool> Answers;                         // for the questions, in turn; No when empty
  std::deque<std::optional<std::string>> Files;     // for the file dialogs; cancel when empty
  std::deque<std::vector<std::string>> FileLists;   // for the several-files dialog; cancel when empty
  std::vector<TFileRequest> Requests;
  std::deque<TTextFont> Fonts;                      // for the font dialog; cancel when empty
  std::vector<TTextFont> FontsOffered;
  std::deque<int32_t> Colours;  // for the colour dialog; cancel when empty
  std::vector<int32_t> ColoursOffered;
  std::vector<std::string> Opened;                  // web addresses handed to the desktop
  std::deque<std::optional<std::string>> Folders;   // for the folder dialog; cancel when empty
  std::vector<std::string> FolderTitles;
  std::vector<std::string> FolderStarts;

private:
  std::optional<std::string> Next(const TFileRequest& request) {
    Requests.push_back(request);
    if (Files.empty()) return std::nullopt;
    std::optional<std::string> file = Files.front();
    Files.pop_front();
    return file;
  }
};
