// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/Help.h"

#include <cctype>
#include <string>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

// Starts from the German page, or the English one when translated; a translated name whose first
// letter matches an entry overrides that. "deutsch" gives 'D' and vantoria-de.html, while
// "Français" gives 'F', matches nothing and stays English, as does an empty name.
std::string HelpPageFile(const std::string& dataFolder, bool translated,
                         const std::string& languageName) {
  // The pages shipped, by the first letter of the language's own name.
  struct TPage {
    char Letter;
    const char* Name;
  };
  static constexpr TPage kPages[] = {{'D', "vantoria-de.html"}, {'E', "vantoria-en.html"}};
  const char* name = translated ? "vantoria-en.html" : "vantoria-de.html";
  if (translated && !languageName.empty()) {
    // The cast to unsigned char keeps std::toupper defined for bytes above 127. Such a byte, like
    // the start of a multibyte UTF-8 letter, then matches no entry.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(languageName[0])));
    for (const TPage& page : kPages)
      if (page.Letter == letter) name = page.Name;
  }
  return dataFolder + "help/" + name;
}

QUrl HelpUrl(const std::string& helpFile, int context) {
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(helpFile));
  // Context 200 gives the fragment "#context-200"; zero or a negative context leaves the address
  // without one.
  if (context > 0) url.setFragment(QStringLiteral("context-%1").arg(context));
  return url;
}

namespace {

// The result goes inside the double-quoted attributes of the forwarding page, so a quote in it
// must end up as an entity.
QString HtmlEscaped(const QString& text) { return text.toHtmlEscaped().replace('"', "&quot;"); }

}  // namespace

QUrl HelpAddress(const std::string& helpFile, int context, const std::string& forwardFolder) {
  const QUrl target = HelpUrl(helpFile, context);
  if (context <= 0 || forwardFolder.empty()) return target;
  // One page per help page and context, written anew each time so that a moved installation
  // never leaves a stale one behind.
  const QString stem = QFileInfo(QString::fromStdString(helpFile)).completeBaseName();
  const QString folder = QString::fromStdString(forwardFolder);
  const QString path = QDir(folder).filePath(QStringLiteral("%1-context-%2.html").arg(stem).arg(context));
  const QString address = HtmlEscaped(target.toString(QUrl::FullyEncoded));
  const QString page =
      QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
                     "<meta http-equiv=\"refresh\" content=\"0; url=%1\">\n"
                     "<title>Vantoria</title></head>\n"
                     "<body><p><a href=\"%1\">Vantoria</a></p></body></html>\n")
          .arg(address);
  // QSaveFile replaces the target only on commit. A failure at any step, checked in order, falls
  // back to the direct address.
  QSaveFile file(path);
  if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) ||
      file.write(page.toUtf8()) < 0 || !file.commit())
    return target;
  return QUrl::fromLocalFile(path);
}

std::string HelpForwardFolder() {
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  // An empty cache location yields an empty folder, which HelpAddress takes as no forwarding.
  return cache.isEmpty() ? std::string() : QDir(cache).filePath(QStringLiteral("help")).toStdString();
}
