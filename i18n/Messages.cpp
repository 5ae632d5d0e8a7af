// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "i18n/Messages.h"

#include <iterator>

namespace {

using enum TMessageId;

// MessageOf uses an ID's enum value as its row index, so rows must follow TMessageId's order, one
// per enumerator. Defaults write line breaks as backslash-n, which ExpandEscapes turns into real
// ones.
constexpr TMessage kCatalogue[] = {
    {BatchMsg, "BatchMsg", "Bitte Bilder und Optionen auswählen und \"Start\" drücken."},
    {BatchProgress, "BatchProgress", "Bearbeite Bild %d von %d: %s"},
    {BatchDone, "BatchDone", "Fertig. Die gewünschten Dateien wurden mit Wasserzeichen versehen."},
    {Confirmation, "Confirmation", "Bestätigung"},
    {BatchAbortedMsg, "BatchAbortedMsg",
     "Die Aktion wurde abgebrochen.\\nDie Dateien in der Liste wurden noch nicht bearbeitet."},
    {Warning, "Warning", "Warnung"},
    {BatchAborted, "BatchAborted", "Batch abgebrochen..."},
    {Intensity, "Intensity", "Intensität: %d"},
    {SelTargetDir, "SelTargetDir", "Bitte Zielverzeichnis wählen:"},
    {SameDir, "SameDir",
     "Quell- und Zielverzeichnis sind identisch.\\nSoll die Datei \"%s\"\\nüberschrieben werden?"},
    {Overwrite, "Overwrite", "Überschreiben?"},
    {SaveError, "SaveError", "Fehler beim Speichern von\\nDatei \"%s\": %s"},
    {Error, "Error", "Fehler"},
    {NoHiddenText, "NoHiddenText", "Kein versteckter Text vorhanden."},
    {ImageSaved, "ImageSaved", "Bild gespeichert."},
    {SaveFailed, "SaveFailed", "Speichern der Datei ist fehlgeschlagen."},
    {OverwriteText, "OverwriteText", "Originaldatei überschreiben?"},
    {LogoTooBig, "LogoTooBig",
     "Logo ist zu groß für das aktuelle Bild.\\nBitte wählen Sie ein Bild, das kleiner als das "
     "Original ist."},
    {Hint, "Hint", "Hinweis"},
    {LogoTooBig2, "LogoTooBig2", "Das Logo ist zu groß für das aktuelle Bild."},
    {Info, "Info", "Hinweis"},
    {UpdateMsg, "UpdateMsg",
     "Es liegt eine Update vor. Bitte folgen Sie den Anweisungen\\nauf der folgenden Web-Seite."},
    {NoUpdateMsg, "NoUpdateMsg",
     "Es liegen keine Updates bereit.\\nIhre Software befindet sich auf dem aktuellen Stand."},
    {VCheckError, "VCheckError",
     "Die Prüfung ist fehlgeschlagen. Bitte versuchen Sie es\\nzu einem späteren Zeitpunkt noch "
     "einmal."},
    {AllImageFiles, "AllImageFiles", "Alle Bilddateien"},
    {AllFiles, "AllFiles", "Alle Dateien"},
    {OpenFailed, "OpenFailed", "Das Bild konnte nicht geladen werden: %s"},
    {FontColour, "FontColour", "Farbe..."},
    {BatchSkipped, "BatchSkipped",
     "%d Datei(en) konnten nicht gelesen werden und wurden übersprungen:\\n%s"},
    {FileSkipped, "FileSkipped", "Übersprungen, nicht lesbar: %s (%s)"},
    {HiddenTextLost, "HiddenTextLost",
     "Der versteckte Text bleibt in diesen Dateitypen nicht erhalten: %s.\\nEr wird nur in "
     "verlustfrei gespeicherten Dateien (z. B. PNG, TIFF, BMP) mitgeführt."},
    {LogoLeftOut, "LogoLeftOut",
     "Das Logo ist größer als %d Bild(er) und fehlt darin:\\n%s"},
    {FileNotFound, "FileNotFound", "Die Datei existiert nicht."},
    {FileNoAccess, "FileNoAccess", "Keine Berechtigung, die Datei zu lesen."},
    {FileNotRegular, "FileNotRegular", "Keine gewöhnliche Datei (ein Ordner, Gerät oder eine Pipe)."},
    {FileTooLarge, "FileTooLarge", "Die Datei ist zu groß."},
    {UnknownImageType, "UnknownImageType", "Kein Bild in einem bekannten Dateiformat."},
    {ImageTooLarge, "ImageTooLarge", "Die Datei gibt %d x %d Bildpunkte an: zu groß oder beschädigt."},
    {OutOfMemory, "OutOfMemory", "Nicht genügend Arbeitsspeicher."},
    {NotAProfile, "NotAProfile", "Die Datei ist kein Profil."},
    {LogoLoadFailed, "LogoLoadFailed", "Das Logo konnte nicht geladen werden: %s"},
    {ReplaceFile, "ReplaceFile", "Die Datei \"%s\" existiert bereits.\\nSoll sie ersetzt werden?"},
    {UnexpectedError, "UnexpectedError",
     "Ein unerwarteter Fehler ist aufgetreten:\\n%s\\n\\nDas Programm arbeitet weiter; Ihre "
     "Einstellungen bleiben erhalten."},
    {FontDrawnAs, "FontDrawnAs", "%s, %d Pt.\\n(gezeichnet als %s)"},
    {NoRecentFiles, "NoRecentFiles", "(keine)"},
    {BatchCollisions, "BatchCollisions",
     "Diese Dateien würden dieselbe Zieldatei schreiben oder eine andere Datei der Liste "
     "ersetzen:\\n%s\\n\\nMit angehängter Nummer speichern (Ja) oder abbrechen (Nein)?"},
    {BatchAlreadyMarked, "BatchAlreadyMarked",
     "%d Datei(en) tragen bereits eine Markierung mit diesen Einstellungen:\\n%s\\n\\n"
     "Sollen sie erneut markiert werden?"},
    {BatchDoneWithProblems, "BatchDoneWithProblems",
     "Fertig, aber nicht jede Datei wurde gespeichert: %d von %d Datei(en) gespeichert."},
    {BatchFailed, "BatchFailed", "%d Datei(en) konnten nicht gespeichert werden:\\n%s"},
    {BatchMarkedBefore, "BatchMarkedBefore",
     "%d Datei(en) waren bereits mit diesen Einstellungen markiert und blieben unverändert:\\n%s"},
    {BatchFolderFailed, "BatchFolderFailed", "Das Zielverzeichnis kann nicht angelegt werden:\\n%s"},
    {BatchSameFolder, "BatchSameFolder",
     "Quell- und Zielverzeichnis sind identisch für:\\n%s\\n\\nSollen diese Dateien "
     "überschrieben werden?"},
    {RightsInFile, "RightsInFile", "In der Datei: %s"},
    {NoRightsInFile, "NoRightsInFile", "Die Datei nennt keine Rechte."},
    {RobustCodeFound, "RobustCodeFound", "Markiert: %s"},
};

}  // namespace

// A view of the static table, valid for the program's whole run.
std::span<const TMessage> MessageCatalogue() { return kCatalogue; }

// Example: BatchProgress, the second enumerator, reads row 1.
const TMessage& MessageOf(TMessageId id) { return kCatalogue[static_cast<size_t>(id)]; }

// Records the letter after each single '%', skipping "%%". Example: "Bearbeite Bild %d von %d: %s"
// gives "dds"; "100%% fertig" gives ""; a text ending in a lone '%' records '%', so it differs
// from the same text without it.
std::string PlaceholdersOf(std::string_view text) {
  std::string kinds;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 == text.size()) {
      kinds += '%';
    } else if (text[++i] != '%') {
      kinds += text[i];
    }
  }
  return kinds;
}

// TranslateKey has already expanded the translation's escapes; placeholders are compared against
// the raw default, which escapes do not change. Example: default "Intensität: %d" translated as
// "Intensity: %s" gives "s" against "d", so the German default is shown. Without a translation the
// text is the expanded default and matches.
std::string MessageText(const TBabylon& babylon, TMessageId id) {
  const TMessage& message = MessageOf(id);
  std::string text = babylon.Translate(message.Name, message.Default);
  if (PlaceholdersOf(text) != PlaceholdersOf(message.Default)) return ExpandEscapes(message.Default);
  return text;
}

// An argument is used up only when its kind fits. Example: "%s %d" with {1, "x"}: the integer does
// not fit "%s", which stays as written and keeps the argument, so "%d" takes 1 and the result is
// "%s 1"; "x" is left over.
std::string FillPlaceholders(std::string_view text, std::initializer_list<TMessageArg> args) {
  std::string out;
  auto arg = args.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    // A lone '%' at the end has no letter and is copied.
    if (text[i] != '%' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char kind = text[i + 1];
    if (kind == '%') {
      out += '%';
      ++i;
      continue;
    }
    // Past the last argument both are null, so every further placeholder stays as written.
    const auto* number = arg != args.end() ? std::get_if<int64_t>(&*arg) : nullptr;
    const auto* string = arg != args.end() ? std::get_if<std::string>(&*arg) : nullptr;
    if (kind == 'd' && number) {
      out += std::to_string(*number);
    } else if (kind == 's' && string) {
      out += *string;
    } else {
      // Only the '%' is copied here; its letter is copied as ordinary text on the next pass.
      out += text[i];
      continue;
    }
    // Consumes the argument and skips the placeholder's letter.
    ++arg;
    ++i;
  }
  return out;
}

// MessageText picks the text first, so the arguments fill either the translation or the default,
// whose placeholders are the same.
std::string FormatMessage(const TBabylon& babylon, TMessageId id,
                          std::initializer_list<TMessageArg> args) {
  return FillPlaceholders(MessageText(babylon, id), args);
}
