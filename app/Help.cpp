#include "app/Help.h"

#include <cctype>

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
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(languageName[0])));
    for (const TPage& page : kPages)
      if (page.Letter == letter) name = page.Name;
  }
  return dataFolder + "help/" + name;
}

QUrl HelpUrl(const std::string& helpFile, int context) {
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(helpFile));
  if (context > 0) url.setFragment(QStringLiteral("context-%1").arg(context));
  return url;
}
