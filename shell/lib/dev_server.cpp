// A small blocking HTTP/1.1 server on the loopback interface: a fixed pool of
// threads answers the accepted connections, every response closing its
// connection. A flood of connections waits in a bounded queue or is closed at
// once, so it cannot make the process start a thread for each.
#include "dev_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "log.h"
#include "oserror.h"

namespace velquor::shell {

namespace {

// Stops after the last header line, without the blank line that ends the headers, so a caller can
// still add headers of its own. Each caller must append that final "\r\n" before any body.
std::string head(int status, std::string_view reason, std::string_view mime, std::size_t length) {
  std::string h = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
  h += "Content-Type: " + std::string(mime) + "\r\n";
  h += "Content-Length: " + std::to_string(length) + "\r\n";
  h += "Cache-Control: no-store\r\nConnection: close\r\n";
  return h;
}

void sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a client that has gone away into an error return; without it the SIGPIPE
    // would by default end the whole process. The rest of the response is then dropped without a
    // report.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Takes over the accepted socket and closes it at the end, whether or not a response was sent.
void handleConnection(int fd, const AssetTable* table, std::string policy) {
  // A client that sends nothing for 10 seconds makes recv fail, which ends the read loop and frees
  // the worker thread.
  timeval tv{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string request;
  char buf[4096];
  // Reads up to the blank line after the headers. The size is tested before each read, so the text
  // may end up to 4095 bytes past 65536.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    request.append(buf, static_cast<std::size_t>(n));
  }
  std::size_t lineEnd = request.find("\r\n");
  // Only the request line is used. Input that ends before its first line is complete gets no
  // answer, just the close.
  if (lineEnd != std::string::npos) {
    std::string_view line(request.data(), lineEnd);
    std::size_t sp1 = line.find(' ');
    // "GET /index.html HTTP/1.1" gives sp1 = 3 and sp2 = 15, so the target is the 11 characters
    // between them. A line with fewer than two blanks leaves sp2 at npos and is answered with 400.
    std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 != std::string_view::npos)
      sendAll(fd, httpResponse(*table, policy, line.substr(0, sp1),
                               line.substr(sp1 + 1, sp2 - sp1 - 1)));
    else
      sendAll(fd, head(400, "Bad Request", "text/plain", 0) + "\r\n");
  }
  ::close(fd);
}

constexpr int kWorkers = 32;
constexpr std::size_t kQueued = 512;

// Shared by the accept loop and the workers, with the mutex guarding the deque. A socket in it is
// closed by the worker that takes it out.
struct ConnectionQueue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<int> fds;
};

}  // namespace

std::string httpResponse(const AssetTable& table, std::string_view policy, std::string_view method,
                         std::string_view target) {
  // A HEAD answer still declares the length of the body it leaves out.
  bool isHead = method == "HEAD";
  if (method != "GET" && !isHead) {
    std::string body = "method not allowed\n";
    return head(405, "Method Not Allowed", "text/plain", body.size()) + "Allow: GET, HEAD\r\n\r\n" +
           body;
  }
  ServeResult r = serve(table, policy, target);
  if (!r.response) {
    logRecord(LogLevel::Error, r.error);
    std::string body = r.error + "\n";
    return head(404, "Not Found", "text/plain", body.size()) + "\r\n" + (isHead ? "" : body);
  }
  const Response& resp = *r.response;
  std::string out = head(200, "OK", resp.mime, resp.body.size());
  if (resp.contentSecurityPolicy) out += "Content-Security-Policy: " + *resp.contentSecurityPolicy + "\r\n";
  out += "\r\n";
  if (!isHead) out += resp.body;
  return out;
}

std::string serveForever(const AssetTable& table, std::string_view policy, int port,
                         const std::function<void(int)>& listening) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return osErrorText(errno);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    std::string e = osErrorText(errno);
    ::close(fd);
    return e;
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // getsockname has replaced a requested port 0 with the real one, and the socket is already
  // listening, so the callback may connect at once.
  listening(ntohs(addr.sin_port));
  auto* queue = new ConnectionQueue;  // lives as long as the process serves
  // The workers are detached and go on after an accept error makes this function return, so each
  // holds its own copy of the policy. The table is held by reference and must outlive them.
  const std::string policyCopy(policy);
  for (int i = 0; i < kWorkers; ++i)
    std::thread([queue, &table, policyCopy] {
      for (;;) {
        std::unique_lock<std::mutex> lock(queue->mutex);
        // The condition also covers spurious wake-ups and sockets queued while no worker was
        // waiting.
        queue->ready.wait(lock, [queue] { return !queue->fds.empty(); });
        int c = queue->fds.front();
        queue->fds.pop_front();
        // Released before the slow network work, so other workers can take connections meanwhile.
        lock.unlock();
        handleConnection(c, &table, policyCopy);
      }
    }).detach();
  for (;;) {
    int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE) {
        // Out of descriptors: give the open connections time to finish.
        ::usleep(50000);
        continue;
      }
      std::string e = osErrorText(errno);
      ::close(fd);
      return e;
    }
    std::unique_lock<std::mutex> lock(queue->mutex);
    // With 32 connections being answered and 512 waiting, the next one is closed unanswered.
    if (queue->fds.size() >= kQueued) {
      lock.unlock();
      ::close(c);
      continue;
    }
    queue->fds.push_back(c);
    lock.unlock();
    queue->ready.notify_one();
  }
}

}  // namespace velquor::shell
