// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "update/VCheck.h"

#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "common/Module.h"
#include "update/HttpModule.h"

int CompareVersions(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Only an unterminated last line is added here, so "a\n" gives just "a" and an empty text gives
  // no lines.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

bool IsWebAddress(std::string_view address) {
  // Strict: spaces, control characters and bytes beyond ASCII make the address invalid.
  const QUrl url = QUrl::fromEncoded(QByteArray(address.data(), static_cast<qsizetype>(address.size())),
                                     QUrl::StrictMode);
  return url.isValid() && IsHttpScheme(url) && !url.host().isEmpty();
}

TUpdateOutcome UpdateVerdict(std::string_view ownVersion, int status, std::string_view body) {
  if (status != kHttpOk) return {};
  const std::vector<std::string> lines = SplitLines(body);
  if (lines.empty() || lines[0].empty()) return {};
  if (CompareVersions(ownVersion, lines[0]) >= 0) return {TUpdateVerdict::NoUpdate, {}};
  if (lines.size() < 2 || !IsWebAddress(lines[1])) return {};
  return {TUpdateVerdict::Update, lines[1]};
}

std::vector<std::string> HttpModuleCandidates(const std::string& programPath) {
  return ModuleCandidates(programPath, kHttpModuleFile);
}

namespace {

THttpModuleEntry HttpModule() {
  static std::once_flag opening;
  static THttpModuleEntry entry = nullptr;
  // call_once makes concurrent first callers wait for a single opening. A null entry is kept, so
  // the module is never opened again.
  std::call_once(opening, [] {
    std::string why;
    entry = reinterpret_cast<THttpModuleEntry>(OpenModuleEntry(kHttpModuleFile, kHttpModuleEntry, why));
    // The check then fails as a lost connection does; the reason is for whoever looks.
    if (!entry) std::fprintf(stderr, "vantoria: the update check cannot work: %s\n", why.c_str());
  });
  return entry;
}

}  // namespace

THttpText HttpGetText(const std::string& url, const std::string& user, const std::string& password,
                      int timeoutSeconds, const std::string& userAgent, std::size_t maxBodyBytes) {
  const THttpModuleEntry entry = HttpModule();
  // No module means a default answer: status 0 with an empty body.
  if (!entry) return {};
  THttpText answer;
  entry({url, user, password, timeoutSeconds, userAgent, maxBodyBytes}, answer);
  return answer;
}

TUpdateOutcome CheckForUpdates(std::string_view ownVersion, const std::string& versionFileAddress) {
  const THttpText answer = HttpGetText(versionFileAddress, "", "", kUpdateTimeoutSeconds,
                                       kUpdateUserAgent, kMaxVersionFileBytes);
  return UpdateVerdict(ownVersion, answer.Status, answer.Body);
}
