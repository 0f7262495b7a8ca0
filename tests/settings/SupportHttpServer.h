#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the support-request tests: it
// records each request (method, path, headers, body) and answers every one
// with the configured status line and body, or holds it unanswered.
#include <QByteArray>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <vector>

struct RecordedHttpRequest {
  QByteArray method;
  QByteArray path;
  QMap<QByteArray, QByteArray> headers;  // names lower-cased
  QByteArray body;
};

class SupportHttpServer : public QObject {
 public:
  int status = 204;
  QByteArray reason = "No Content";
  QByteArray body;
  QByteArray contentType = "application/json";
  bool answers = true;
  // A Content-Length longer than the body: the answer is cut off.
  qsizetype announcedLength = -1;
  // A 200 whose body never ends (no Content-Length): chunks are written as
  // fast as the client takes them until it closes the connection.
  bool streamsForever = false;
  qint64 streamedBytes = 0;
  std::vector<RecordedHttpRequest> requests;

  SupportHttpServer() {
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
      }
    });
  }
  bool isListening() const { return m_server.isListening(); }
  QUrl url(const QString& path = QStringLiteral("/support/request")) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
  }

 private:
  void read(QTcpSocket* socket) {
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    RecordedHttpRequest request;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffer.size() < end + 4 + length) return;
    request.body = buffer.mid(end + 4, length);
    buffer.clear();
    requests.push_back(request);
    if (!answers) return;
    if (streamsForever) return stream(socket);
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\n";
    if (!body.isEmpty()) answer += "Content-Type: " + contentType + "\r\n";
    answer += "Content-Length: " + QByteArray::number(announcedLength >= 0 ? announcedLength : body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    socket->write(answer);
    socket->disconnectFromHost();
  }

  void stream(QTcpSocket* socket) {
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n{\"ok\":true,\"pad\":\"");
    const QByteArray chunk(1024 * 1024, 'x');
    auto more = [this, socket, chunk] {
      if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > chunk.size()) return;
      socket->write(chunk);
      streamedBytes += chunk.size();
    };
    connect(socket, &QTcpSocket::bytesWritten, this, more);
    more();
  }

  QTcpServer m_server;
  QMap<QTcpSocket*, QByteArray> m_buffers;
};
