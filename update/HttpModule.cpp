// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The update check's HTTP client, on Qt Network, built as the module HttpModule.h describes.

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <memory>

#include "update/HttpModule.h"

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (std::tolower(c) != prefix[i]) return false;
  }
  return true;
}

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

THttpText GetText(const std::string& url, const std::string& user, const std::string& password,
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

}  // namespace

extern "C" Q_DECL_EXPORT void VantoriaHttpGetText1(const THttpRequest& request, THttpText& answer) {
  answer = GetText(request.Url, request.User, request.Password, request.TimeoutSeconds,
                   request.UserAgent, request.MaxBodyBytes);
}
