// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/portalserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

namespace quorvix::test {

namespace {

// Atomic, so each certificate made in this process gets its own serial number, starting at 1, even
// when made on several threads.
std::atomic<long> g_serial{1};

int BoundPort(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

// Binding port 0 lets the kernel pick a free port on 127.0.0.1. The descriptor is closed when bind
// fails, and close-on-exec keeps it out of spawned children.
int LoopbackSocket() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  return fd;
}

}  // namespace

TestCertificate::TestCertificate() {
  m_key = EVP_EC_gen("P-256");
  m_cert = X509_new();
  if (m_key == nullptr || m_cert == nullptr) throw std::runtime_error("cannot make a test key");
  // Version value 2 is X.509 v3, because the field counts from zero.
  X509_set_version(m_cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(m_cert), g_serial++);
  // Valid from one minute before now until one hour after.
  X509_gmtime_adj(X509_getm_notBefore(m_cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(m_cert), 3600);
  X509_set_pubkey(m_cert, m_key);
  X509_NAME* name = X509_get_subject_name(m_cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("nas-test"), -1,
                             -1, 0);
  // The issuer is the subject and the signing key is the certificate's own, so the certificate is
  // self-signed.
  X509_set_issuer_name(m_cert, name);
  if (X509_sign(m_cert, m_key, EVP_sha256()) == 0)
    throw std::runtime_error("cannot sign the test certificate");
}

TestCertificate::~TestCertificate() {
  X509_free(m_cert);
  EVP_PKEY_free(m_key);
}

std::string TestCertificate::Pem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, m_cert);
  char* data = nullptr;
  // The memory BIO's data is not NUL-terminated, so the string is built from the returned length.
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return pem;
}

PortalServer::PortalServer(const TestCertificate* tls) : m_tls(tls != nullptr) {
  if (tls != nullptr) {
    m_server = std::make_unique<httplib::SSLServer>(tls->Cert(), tls->Key());
  } else {
    m_server = std::make_unique<httplib::Server>();
  }
  // A default answer is set before the route exists, so no request is ever served without a
  // handler.
  AnswerJson(R"({"success":true})");
  // The pattern matches every path, but only POST is routed to Serve.
  m_server->Post("/.*", [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
  // Binding on the constructing thread makes Port() and BaseUrl() valid as soon as the constructor
  // returns.
  m_port = m_server->bind_to_any_port("127.0.0.1");
  if (m_port <= 0) throw std::runtime_error("the test portal cannot bind");
  m_thread = std::thread([this] { m_server->listen_after_bind(); });
  // stop() before the loop runs would be lost and the destructor would wait for ever.
  while (!m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

PortalServer::~PortalServer() {
  m_server->stop();
  if (m_thread.joinable()) m_thread.join();
}

std::string PortalServer::BaseUrl() const {
  return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

std::u16string PortalServer::BaseUrl16() const {
  const std::string url = BaseUrl();
  return std::u16string(url.begin(), url.end());
}

void PortalServer::Answer(Handler handler) {
  std::lock_guard lock(m_lock);
  m_handler = std::move(handler);
}

void PortalServer::AnswerJson(const std::string& body, int status) {
  Answer([body, status](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_content(body, "application/json");
  });
}

void PortalServer::Serve(const httplib::Request& req, httplib::Response& res) {
  Handler handler;
  {
    std::lock_guard lock(m_lock);
    // The request is recorded before the handler runs, so it is counted even when the handler
    // never finishes.
    m_requests.push_back({req.method, req.target, req.path, req.version, req.body,
                          req.get_header_value("Content-Type"), req.get_header_value("Content-Length"),
                          req.files});
    handler = m_handler;
  }
  // The handler runs on a copy outside the lock, so it may call Answer or Requests itself without
  // deadlocking, and a concurrent Answer cannot destroy it mid-call.
  handler(req, res);
}

std::vector<ReceivedRequest> PortalServer::Requests() const {
  std::lock_guard lock(m_lock);
  return m_requests;
}

ReceivedRequest PortalServer::LastRequest() const {
  std::lock_guard lock(m_lock);
  return m_requests.empty() ? ReceivedRequest{} : m_requests.back();
}

std::size_t PortalServer::RequestCount() const {
  std::lock_guard lock(m_lock);
  return m_requests.size();
}

SilentPort::SilentPort() {
  m_fd = LoopbackSocket();
  // Connections complete into a backlog of up to 16 but are never accepted, so a client gets a
  // connected socket that never answers.
  if (::listen(m_fd, 16) != 0) throw std::runtime_error("listen failed");
  m_port = BoundPort(m_fd);
}

SilentPort::~SilentPort() {
  ::close(m_fd);
}

int ClosedPort() {
  // Bound but never listening: the port stays ours, and a connection to it is refused.
  static const int fd = LoopbackSocket();
  return BoundPort(fd);
}

}  // namespace quorvix::test
