// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// TAboutForm: the program's name and version, the maker, and the links to the web.

#include <QDialog>
#include <string>

class QLabel;
class TBabylon;

inline constexpr const char* kMakerSite = "https://www.example.com/";

// The product's page: the international one while a language file is in use, else the German.
std::string ProductPage(bool translated);

class TAboutForm : public QDialog {
  Q_OBJECT
public:
  TAboutForm(const TBabylon& babylon, QWidget* parent);
  QLabel* VersionLabel() const { return LVersion; }
  void LHyperlinkClick();
  void LogoClick();

protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  const TBabylon& Translator;
  QLabel* LVersion;
  QLabel* LHyperlink;
  QLabel* MakerLogo;
};
