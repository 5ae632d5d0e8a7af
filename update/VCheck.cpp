// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "update/VCheck.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (std::tolower(c) != prefix[i]) return false;
  }
  return true;
}

bool IsHttpScheme(const QUrl& url) {
  return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

}  // namespace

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

namespace {

// The system's proxy settings (on Linux the http_proxy, https_proxy and no_proxy variables of
// the desktop session), so a user behind a proxy can check; a server on this machine itself is
// always asked directly, as no proxy could reach it.
class TSystemProxies : public QNetworkProxyFactory {
public:
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
    const QHostAddress address(query.peerHostName());
    if (query.peerHostName().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        (!address.isNull() && address.isLoopback()))
      return {QNetworkProxy(QNetworkProxy::NoProxy)};
    return systemProxyForQuery(query);
  }
};

}  // namespace

THttpText HttpGetText(const std::string& url, const std::string& user, const std::string& password,
                      int timeoutSeconds, const std::string& userAgent, std::size_t maxBodyBytes) {
  const std::string address = StartsWithNoCase(url, "http") ? url : "http://" + url;
  QUrl target(QString::fromStdString(address));
  // Qt would also fetch file: or data: addresses; this is a web client only.
  if (!target.isValid() || !IsHttpScheme(target) || !QCoreApplication::instance()) return {};
  if (!user.empty() || !password.empty()) {
    target.setUserName(QString::fromStdString(user));
    target.setPassword(QString::fromStdString(password));
  }

  QNetworkAccessManager manager;
  manager.setProxyFactory(new TSystemProxies);
  QNetworkRequest request(target);
  request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromStdString(userAgent));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);

  THttpText result;
  bool cutShort = false;
  QEventLoop loop;
  const std::unique_ptr<QNetworkReply> reply(manager.get(request));
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
    result.Body += reply->readAll().toStdString();
    if (result.Body.size() > maxBodyBytes) {
      cutShort = true;
      loop.quit();
    }
  });
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  deadline.start(std::clamp(timeoutSeconds, 0, 24 * 60 * 60) * 1000);
  if (!reply->isFinished()) loop.exec();

  if (cutShort || !reply->isFinished()) {
    reply->disconnect(&loop);
    reply->abort();
    result.Body.clear();
    return result;
  }
  result.Body += reply->readAll().toStdString();
  if (result.Body.size() > maxBodyBytes) return {};
  result.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // A 200 answer that broke off (the connection closed before its declared length) is no answer.
  if (result.Status == kHttpOk && reply->error() != QNetworkReply::NoError) result.Status = 0;
  return result;
}

TUpdateOutcome CheckForUpdates(std::string_view ownVersion, const std::string& versionFileAddress) {
  const THttpText answer = HttpGetText(versionFileAddress, "", "", kUpdateTimeoutSeconds,
                                       kUpdateUserAgent, kMaxVersionFileBytes);
  return UpdateVerdict(ownVersion, answer.Status, answer.Body);
}
