// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// One shape for errors that carry a C library's own text: our prefix naming the format and the
// kind of fault, then the library's cause. Libraries often start their text with the same
// words as our prefix ("Corrupt JPEG data: ..."), which would read twice; and some fail
// without a word, where a user still deserves to know what failed.

#include <string>
#include <string_view>

// "<prefix>: <cause>", where cause is libraryText without its own copy of the prefix, with a
// lower-case start; when the library gave no text, "<prefix>: <whatFailed>".
std::string LibraryMessage(std::string_view prefix, std::string_view libraryText,
                           std::string_view whatFailed);
