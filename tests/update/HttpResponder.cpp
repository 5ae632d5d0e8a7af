// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/update/HttpResponder.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <stdexcept>

// Serves scripted HTTP answers on a loopback port that the system picks. newConnection triggers
// Accept, which routes each socket's readyRead to Read. Read buffers bytes per socket until a
// blank line ends the request head, records the head, then writes the reply for that request's
// position and closes. Answers must be queued before the client's request arrives.
THttpResponder::THttpResponder() {
  if (!Server.listen(QHostAddress::LocalHost, 0))
    throw std::runtime_error("the test server could not listen on 127.0.0.1");
  connect(&Server, &QTcpServer::newConnection, this, &THttpResponder::Accept);
}

void THttpResponder::Answer(int status, const QByteArray& body, const QByteArray& extraHeaders) {
  AnswerRaw("HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\nContent-Length: " +
            QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" +
            body);
}

std::string THttpResponder::Address(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(Port()) + path;
}

std::string THttpResponder::LastHeader(const std::string& name) const {
  if (Heads.empty()) return {};
  // Only the newest head is searched. Names are compared case-insensitively and the first match
  // wins.
  const QList<QByteArray> lines = QByteArray::fromStdString(Heads.back()).split('\n');
  for (const QByteArray& line : lines) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().toLower() == QByteArray::fromStdString(name).toLower())
      return line.mid(colon + 1).trimmed().toStdString();
  }
  return {};
}

void THttpResponder::Accept() {
  while (QTcpSocket* socket = Server.nextPendingConnection()) {
    // Parenting to this deletes each socket with the responder.
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
  }
}

void THttpResponder::Read(QTcpSocket* socket) {
  QByteArray& received = Received[socket];
  received += socket->readAll();
  const qsizetype end = received.indexOf("\r\n\r\n");
  if (end < 0) return;
  Heads.push_back(received.left(end).toStdString());
  received.clear();
  if (Silent || Replies.empty()) return;
  // The index is clamped: with two replies, a third request gets Replies[1].
  socket->write(Replies[std::min(Heads.size(), Replies.size()) - 1]);
  socket->disconnectFromHost();
}
