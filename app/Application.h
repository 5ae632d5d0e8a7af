// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The program's application object, and how it tells the user about a failure: in the program's
// language where the catalogue has the reason, and for an error nothing else caught, in a box
// after which the program carries on.

#include <QApplication>

#include <exception>
#include <string>

// The reason an operation on path failed: "bomb.png: " and the catalogue's words for a file
// that is missing, unreadable, not a regular file or too large, for an image of an unknown type
// or of too many pixels, and for too little memory; the error's own text otherwise.
std::string ErrorText(const std::exception& error, const std::string& path = {});

// The box for an error that escaped its handler (error is null for one that is no
// std::exception). The caller carries on.
void ShowUnexpectedError(const std::exception* error);

// One barrier at the event loop: an exception that escapes an event handler, a slot or a timer
// is shown in a box instead of ending the process, so a photo too large for the memory costs
// the step, not the session's settings.
class TApplication : public QApplication {
  Q_OBJECT
public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
