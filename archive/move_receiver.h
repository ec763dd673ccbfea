#pragma once

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/assoc.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "archive/connection_layer.h"
#include "archive/recording_store.h"

namespace motion {

// Our storage service while a fetch by C-MOVE runs: it listens on the archive's move_port from
// its construction to its destruction, so that the port stays ours for the whole fetch (and its
// TLS context is set up once). For each C-MOVE it accepts one association, only from the
// archive's address and only to our own AE title, over TLS with our certificate when the archive
// is reached over TLS, and hands what arrives to the store.
class move_receiver {
 public:
  // Takes the port; throws archive_error when it cannot be taken or TLS not set up.
  move_receiver(const archive_settings& archive, recording_store& store);
  ~move_receiver();
  move_receiver(const move_receiver&) = delete;
  move_receiver& operator=(const move_receiver&) = delete;

  // Before a C-MOVE is sent: the archive's association for it is accepted and served.
  void expect();
  // After the archive's last answer to the C-MOVE: waits (up to the archive's timeout) for the
  // association it opened to end, then stops serving; a cancelled fetch stops at once. What went
  // wrong on it, or empty.
  std::string finish(bool cancelled = false);

 private:
  void use_layer();
  void listen();
  bool from_the_archive(T_ASC_Association* association) const;
  void take(T_ASC_Association* association);
  void serve(T_ASC_Association* association);
  bool take_one_recording(T_ASC_Association* association);
  void note(const std::string& what);

  const archive_settings& archive_;
  recording_store& store_;
  T_ASC_Network* network_ = nullptr;
  connection_watch watch_;
  std::unique_ptr<tls_layer> tls_;
  std::unique_ptr<plain_layer> plain_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> serving_{false};
  std::atomic<bool> served_{false};
  std::mutex ended_lock_;  // with ended_: serving_ has become false
  std::condition_variable ended_;
  std::string failure_;  // written by the listening thread, read after it has ended
  std::thread thread_;
};

}  // namespace motion
