// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// VCheck: asks the product web site whether a newer version exists. The version file names the
// newest version in line 1 and the page to get it from in line 2. The comparison and the verdict
// are pure functions; HttpGetText is the thin network shell around them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/Version.h"

inline constexpr const char* kVersionFileAddress = "https://vantoria.example.com/version.txt";
inline constexpr const char* kOwnVersion = kProgramVersion;
inline constexpr const char* kUpdateUserAgent = "Vantoria v" VANTORIA_VERSION;
inline constexpr int kUpdateTimeoutSeconds = 5;
inline constexpr int kHttpOk = 200;
// A version file is a few bytes; anything near this is not one, and is not read to the end.
inline constexpr std::size_t kMaxVersionFileBytes = 64 * 1024;

// Plain byte order (unsigned, case-sensitive), a prefix counting as the smaller: below zero
// when a sorts before b, zero when equal, above zero after.
int CompareVersions(std::string_view a, std::string_view b);

// The lines of a text broken at CR LF, CR or LF; a line end at the very end adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);

// Whether an address may be handed to the browser: an http or https address with a host.
bool IsWebAddress(std::string_view address);

enum class TUpdateVerdict { NoUpdate, Update, Failed };

struct TUpdateOutcome {
  TUpdateVerdict Verdict = TUpdateVerdict::Failed;
  std::string Address;  // the page to open, only with Update
};

// What an answer of the web site means for ownVersion. Anything but a 200 answer with a first
// line fails; so does a newer version whose line 2 is missing or not a web address, so a forged
// answer can never make the program open a local file or another scheme.
TUpdateOutcome UpdateVerdict(std::string_view ownVersion, int status, std::string_view body);

struct THttpText {
  int Status = 0;  // the HTTP status; 0 when no complete answer came
  std::string Body;
};

// A GET with a deadline: "http://" is put in front of a URL that does not begin with "http".
// Waits with the caller's event loop running (windows stay responsive) until the answer is
// complete or timeoutSeconds have passed, then aborts. An aborted, cut-off or oversized answer
// reports status 0. Redirects are followed only to http or https, never from https to http.
// Needs a QCoreApplication.
THttpText HttpGetText(const std::string& url, const std::string& user, const std::string& password,
                      int timeoutSeconds, const std::string& userAgent,
                      std::size_t maxBodyBytes = 16 * 1024 * 1024);

// Fetches the version file and judges it against ownVersion. On Linux there is no connection
// test or dial-up before the request.
TUpdateOutcome CheckForUpdates(std::string_view ownVersion,
                               const std::string& versionFileAddress = kVersionFileAddress);
