#include "archive/connection_layer.h"

#include <dcmtk/dcmnet/dcmtrans.h>

#include <chrono>
#include <memory>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace motion {
namespace {

void send_without_delay(DcmNativeSocketType socket) {
  int on = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

// Linux leaves quick acknowledgement after a while by itself: it is asked for before each read.
void acknowledge_at_once(DcmNativeSocketType socket) {
#ifdef TCP_QUICKACK
  int on = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
  (void)socket;
#endif
}

class quick_ack_connection : public DcmTCPConnection {
 public:
  quick_ack_connection(DcmNativeSocketType socket, connection_watch& watch)
      : DcmTCPConnection(socket), socket_(socket), watch_(watch) {}

  ssize_t read(void* buffer, size_t length) override {
    acknowledge_at_once(socket_);
    return DcmTCPConnection::read(buffer, length);
  }

  void close() override {
    watch_.forget();
    DcmTCPConnection::close();
  }

 private:
  DcmNativeSocketType socket_;
  connection_watch& watch_;
};

// DCMTK's TLS connection, its reads acknowledged at once as the plain one's. OpenSSL reads the
// socket itself, so the TLS connection is wrapped rather than derived from: DCMTK sets up its
// SSL object (the certificate checks find their layer through it) as it always does. Without
// this, each of a fetch's questions and answers waited for a delayed acknowledgement, about 40
// ms, and the archive over TLS took five to ten times as long as without it.
class quick_ack_tls_connection : public DcmTransportConnection {
 public:
  quick_ack_tls_connection(DcmNativeSocketType socket, DcmTransportConnection* tls,
                           connection_watch& watch)
      : DcmTransportConnection(socket), socket_(socket), tls_(tls), watch_(watch) {}

  OFCondition serverSideHandshake() override { return tls_->serverSideHandshake(); }
  OFCondition clientSideHandshake() override { return tls_->clientSideHandshake(); }
  OFCondition renegotiate(const char* suite) override { return tls_->renegotiate(suite); }
  ssize_t read(void* buffer, size_t length) override {
    acknowledge_at_once(socket_);
    return tls_->read(buffer, length);
  }
  ssize_t write(void* buffer, size_t length) override { return tls_->write(buffer, length); }
  void close() override {
    watch_.forget();
    tls_->close();
  }
  void closeTransportConnection() override { tls_->closeTransportConnection(); }
  unsigned long getPeerCertificateLength() override { return tls_->getPeerCertificateLength(); }
  unsigned long getPeerCertificate(void* buffer, unsigned long length) override {
    return tls_->getPeerCertificate(buffer, length);
  }
  OFBool networkDataAvailable(int timeout) override { return tls_->networkDataAvailable(timeout); }
  OFBool isTransparentConnection() override { return tls_->isTransparentConnection(); }
  OFString& dumpConnectionParameters(OFString& text) override {
    return tls_->dumpConnectionParameters(text);
  }

 private:
  DcmNativeSocketType socket_;
  std::unique_ptr<DcmTransportConnection> tls_;
  connection_watch& watch_;
};

}  // namespace

void connection_watch::opened(DcmNativeSocketType socket) {
  std::lock_guard lock(mutex_);
  socket_ = socket;
  if (cut_) shutdown(socket, 2);  // SHUT_RDWR, SD_BOTH
}

void connection_watch::forget() {
  std::lock_guard lock(mutex_);
  socket_ = DCMNET_INVALID_SOCKET;
}

void connection_watch::cut() {
  std::lock_guard lock(mutex_);
  cut_ = true;
  if (socket_ != DCMNET_INVALID_SOCKET) shutdown(socket_, 2);
}

void connection_watch::stop_reading() {
  std::lock_guard lock(mutex_);
  if (socket_ != DCMNET_INVALID_SOCKET) shutdown(socket_, 0);  // SHUT_RD, SD_RECEIVE
}

bool connection_watch::was_cut() const {
  std::lock_guard lock(mutex_);
  return cut_;
}

DcmTransportConnection* plain_layer::createConnection(DcmNativeSocketType socket, OFBool) {
  send_without_delay(socket);
  watch_.opened(socket);
  return new quick_ack_connection(socket, watch_);
}

tls_layer::tls_layer(T_ASC_NetworkRole role, int seconds, connection_watch& watch)
    : DcmTLSTransportLayer(role, nullptr, OFTrue), seconds_(seconds), watch_(watch) {}

tls_layer::~tls_layer() { handshake_done(); }

DcmTransportConnection* tls_layer::createConnection(DcmNativeSocketType socket, OFBool secure) {
  handshake_done();
  send_without_delay(socket);
  watch_.opened(socket);
  done_ = false;
  timer_ = std::thread([this, socket] {
    std::unique_lock lock(mutex_);
    if (!woken_.wait_for(lock, std::chrono::seconds(seconds_) + std::chrono::milliseconds(500),
                         [this] { return done_; }))
      shutdown(socket, 2);
  });
  DcmTransportConnection* tls = DcmTLSTransportLayer::createConnection(socket, secure);
  if (tls == nullptr) return nullptr;
  return new quick_ack_tls_connection(socket, tls, watch_);
}

void tls_layer::handshake_done() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  woken_.notify_all();
  if (timer_.joinable()) timer_.join();
}

}  // namespace motion
