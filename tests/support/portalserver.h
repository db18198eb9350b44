// SPDX-License-Identifier: GPL-3.0-or-later
// A small web portal of the tests' own (cpp-httplib on 127.0.0.1, http or https with a
// throwaway self-signed key), whose answers each test sets, and which records what it received.
// For answers no real portal gives: broken bodies, odd types, status codes, changed keys.
#pragma once

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvix::test {

// A fresh EC P-256 key and a self-signed certificate for it, valid for an hour.
class TestCertificate {
 public:
  TestCertificate();
  ~TestCertificate();
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;

  X509* Cert() const { return m_cert; }
  EVP_PKEY* Key() const { return m_key; }
  std::string Pem() const;

 private:
  EVP_PKEY* m_key = nullptr;
  X509* m_cert = nullptr;
};

// What the portal received in one request.
struct ReceivedRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;
  std::string version;
  std::string body;
  std::string contentType;
  std::string contentLength;
  httplib::MultipartFormDataMap files;
};

class PortalServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // http without a certificate, https with it (the certificate must outlive the server).
  explicit PortalServer(const TestCertificate* tls = nullptr);
  ~PortalServer();
  PortalServer(const PortalServer&) = delete;
  PortalServer& operator=(const PortalServer&) = delete;

  int Port() const { return m_port; }
  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
  std::string BaseUrl() const;
  std::u16string BaseUrl16() const;

  // How every later POST is answered (default: {"success":true}).
  void Answer(Handler handler);
  void AnswerJson(const std::string& body, int status = 200);

  std::vector<ReceivedRequest> Requests() const;
  ReceivedRequest LastRequest() const;  // empty when none came
  std::size_t RequestCount() const;

 private:
  void Serve(const httplib::Request& req, httplib::Response& res);

  std::unique_ptr<httplib::Server> m_server;
  bool m_tls = false;
  int m_port = 0;
  std::thread m_thread;

  mutable std::mutex m_lock;  // guards m_handler and m_requests
  Handler m_handler;
  std::vector<ReceivedRequest> m_requests;
};

// A TCP port on 127.0.0.1 that accepts connections into its backlog and never answers:
// a portal that hangs.
class SilentPort {
 public:
  SilentPort();
  ~SilentPort();
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;
  int Port() const { return m_port; }

 private:
  int m_fd = -1;
  int m_port = 0;
};

// A port on 127.0.0.1 where nothing listens (connections are refused).
int ClosedPort();

}  // namespace quorvix::test
