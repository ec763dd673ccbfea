#pragma once

// DCMTK's network classes: included only by this folder's .cpp files.
#include <dcmtk/config/osconfig.h>
#ifdef _WIN32
#include <winsock2.h>  // INVALID_SOCKET, which DCMNET_INVALID_SOCKET stands for on Windows
#endif
#include <dcmtk/dcmnet/dcmlayer.h>
#include <dcmtk/dcmtls/tlslayer.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace motion {

// The socket of the association open now, as our transport layer saw it connected: another
// thread can cut it (a cancelled fetch), which ends at once whatever waits on it.
class connection_watch {
 public:
  void opened(DcmNativeSocketType socket);
  // The association is closed: its socket number may be reused and must not be cut.
  void forget();
  void cut();
  bool was_cut() const;
  // Before an abort: DCMTK waits after its A-ABORT for the peer to close, for as long as the
  // timeout, which a peer that has stopped answering never does. Reading ends at once instead.
  void stop_reading();

 private:
  mutable std::mutex mutex_;
  DcmNativeSocketType socket_ = DCMNET_INVALID_SOCKET;
  bool cut_ = false;
};

// Plain TCP as DCMTK does it, but with each small DIMSE message sent at once (no Nagle delay)
// and, on Linux, what arrives acknowledged at once: otherwise every question and answer waits
// for the other side's delayed acknowledgement, about 40 ms each way.
class plain_layer : public DcmTransportLayer {
 public:
  explicit plain_layer(connection_watch& watch) : watch_(watch) {}
  DcmTransportConnection* createConnection(DcmNativeSocketType socket, OFBool secure) override;

 private:
  connection_watch& watch_;
};

// TLS with a deadline on the handshake: DCMTK's handshake waits on the socket without end
// (OpenSSL retries a read that timed out), so a peer that connects and then says nothing would
// hold the run for ever. A timer cuts the socket when handshake_done() is not called in time.
class tls_layer : public DcmTLSTransportLayer {
 public:
  tls_layer(T_ASC_NetworkRole role, int seconds, connection_watch& watch);
  ~tls_layer() override;
  DcmTransportConnection* createConnection(DcmNativeSocketType socket, OFBool secure) override;
  // The association is open, or has failed: the timer ends.
  void handshake_done();

 private:
  int seconds_;
  connection_watch& watch_;
  std::mutex mutex_;
  std::condition_variable woken_;
  bool done_ = true;
  std::thread timer_;
};

}  // namespace motion
