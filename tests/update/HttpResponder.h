// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A tiny HTTP server on 127.0.0.1 for the update check's tests: each request is answered with
// the scripted bytes and the connection closed, or, when silent, accepted and never answered.
// It runs on the test's own thread, so it answers only while the client's wait handles events.

#include <QByteArray>
#include <QHash>
#include <QTcpServer>

#include <string>
#include <vector>

class QTcpSocket;

class THttpResponder : public QObject {
public:
  THttpResponder();

  // The answers are scripted in turn, one per request; the last one answers all further ones.
  // A whole answer with the status, a Content-Length and the body.
  void Answer(int status, const QByteArray& body, const QByteArray& extraHeaders = {});
  // Raw bytes sent as they are, then the connection closed.
  void AnswerRaw(const QByteArray& bytes) { Replies.push_back(bytes); }
  // Takes every connection and its request but answers none.
  void NeverAnswer() { Silent = true; }

  // "http://127.0.0.1:<port><path>"
  std::string Address(const std::string& path = "/version.txt") const;
  quint16 Port() const { return Server.serverPort(); }
  // Each request's head (request line and headers) as received.
  const std::vector<std::string>& Requests() const { return Heads; }
  // The value of a header of the last request, empty when absent.
  std::string LastHeader(const std::string& name) const;

private:
  void Accept();
  void Read(QTcpSocket* socket);

  QTcpServer Server;
  std::vector<QByteArray> Replies;
  bool Silent = false;
  std::vector<std::string> Heads;
  QHash<QTcpSocket*, QByteArray> Received;
};
