// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/Options.h"

#include <QStringList>

#include "cli/Verbs.h"

namespace {

// Arguments go through the parser byte for byte: a file name need not be UTF-8 (an old card's
// names), and Latin-1 maps every byte to one character and back.
QString Raw(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }
std::string Bytes(const QString& s) { return s.toLatin1().toStdString(); }

}  // namespace

TVerbOptions::TVerbOptions(const TVerbTable& table, const std::vector<std::string>& args) {
  // "-0" is one option, not a bundle of short ones; a lone "-" is a file name (standard input).
  Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  Parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  for (const TOptionRow& row : table.Options) {
    QCommandLineOption option(QString::fromLatin1(row.Name), QString::fromUtf8(row.Help));
    if (row.ValueName) option.setValueName(QString::fromLatin1(row.ValueName));
    Parser.addOption(option);
  }
  QStringList arguments{QStringLiteral("vantoria-cli")};
  for (const std::string& arg : args) arguments << Raw(arg);
  if (!Parser.parse(arguments)) throw TUsageError(Bytes(Parser.errorText()));
  for (const TOptionRow& row : table.Options)
    if (Parser.values(QString::fromLatin1(row.Name)).size() > 1 ||
        (!row.ValueName && Parser.optionNames().count(QString::fromLatin1(row.Name)) > 1))
      throw TUsageError(std::string("--") + row.Name + " is given twice");
  for (const QString& file : Parser.positionalArguments()) Files.push_back(Bytes(file));
}

bool TVerbOptions::IsSet(const char* name) const { return Parser.isSet(QString::fromLatin1(name)); }

std::optional<std::string> TVerbOptions::Value(const char* name) const {
  if (!IsSet(name)) return std::nullopt;
  return Bytes(Parser.value(QString::fromLatin1(name)));
}

std::string VerbHelp(const std::string& name, const std::string& help, const TVerbTable& table) {
  std::string text = "  " + name + (table.Positional.empty() ? "" : " " + table.Positional);
  if (!table.Options.empty()) text += " [OPTIONS]";
  text += "\n      " + help + "\n";
  for (const TOptionRow& row : table.Options) {
    std::string option = std::string("      ") + (row.Name[1] ? "--" : "-") + row.Name;
    if (row.ValueName) option += std::string(" ") + row.ValueName;
    if (option.size() < 36) option.resize(36, ' ');
    text += option + " " + row.Help + "\n";
  }
  return text;
}
