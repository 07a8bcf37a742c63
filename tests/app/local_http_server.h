// SPDX-License-Identifier: MIT
// A one-thread HTTP/1.0 server on 127.0.0.1 for tests: every request gets the same canned
// response, or none at all with Status 0 (the connection is held open until the server stops).
// Header-only so that tests of several modules can use it.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hexmoor::test
{
// Owns a loopback listening socket and one serving thread that handles requests one at a time. The
// constructor starts the thread only if socket, bind, listen and getsockname all succeed. The
// destructor sets FStop, joins the thread, then closes the listener.
class LocalHttpServer
{
public:
    LocalHttpServer(int Status, std::string Body) : FStatus(Status), FBody(std::move(Body))
    {
        // Port 0 in the address lets the kernel choose a free port; getsockname then reads the
        // chosen one back into address.
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(FListen, 8) != 0 ||
            ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        FPort = ntohs(address.sin_port);
        // The thread starts last, so Serve only sees FListen and FPort once they are set.
        FThread = std::thread([this] { Serve(); });
    }

    ~LocalHttpServer()
    {
        // Serve checks FStop after each 50 ms poll, and the held-open wait every 20 ms, so the
        // join returns soon after.
        FStop = true;
        if (FThread.joinable())
            FThread.join();
        // Closing after the join means the serving thread never polls a closed descriptor.
        if (FListen >= 0)
            ::close(FListen);
    }

    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // "127.0.0.1:<port>", the value for HEXMOOR_UPDATE_HOST.
    std::string Host() const { return "127.0.0.1:" + std::to_string(FPort); }

    // The request lines received so far ("GET /versions/hexmoor.txt HTTP/1.1").
    std::vector<std::string> RequestLines() const
    {
        // Locks against the serving thread appending while a test reads, and returns a copy.
        std::lock_guard lock(FMutex);
        return FRequestLines;
    }

    // A host with a port on which nothing listens.
    static std::string DeadHost()
    {
        // Binding to port 0 gets a free port; closing the socket without listen frees it again, so
        // a connection there is refused unless something else takes the port meanwhile.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }

private:
    void Serve()
    {
        while (!FStop)
        {
            pollfd waiting{FListen, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int client = ::accept(FListen, nullptr, nullptr);
            if (client < 0)
                continue;
            std::string request;
            char buffer[1024];
            // Reads until the blank line that ends the headers; a body after it is not read. If
            // the peer closes or errors first, the partial text is kept.
            while (request.find("\r\n\r\n") == std::string::npos)
            {
                const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            {
                std::lock_guard lock(FMutex);
                // Keeps the text before the first CRLF; with no CRLF, find gives npos and substr
                // keeps all that was received, possibly nothing.
                FRequestLines.push_back(request.substr(0, request.find("\r\n")));
            }
            // While one connection is held, no other is accepted, so later clients wait in the
            // listen backlog until the server stops.
            if (FStatus == 0)
            {
                while (!FStop)
                    ::poll(nullptr, 0, 20);
                ::close(client);
                continue;
            }
            // For Status 200 and Body "1.2" this gives "HTTP/1.0 200 Canned", the two headers with
            // Content-Length 3, a blank line and "1.2". The connection is then closed after the
            // body.
            const std::string response = "HTTP/1.0 " + std::to_string(FStatus) +
                                         " Canned\r\nContent-Type: text/plain\r\nContent-Length: " +
                                         std::to_string(FBody.size()) + "\r\n\r\n" + FBody;
            std::size_t sent = 0;
            while (sent < response.size())
            {
                const ssize_t put =
                    ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                if (put <= 0)
                    break;
                sent += static_cast<std::size_t>(put);
            }
            ::close(client);
        }
    }

    int FStatus;
    std::string FBody;
    int FListen = -1;
    int FPort = 0;
    // Atomic because the destructor's thread writes it while the serving thread reads it.
    std::atomic<bool> FStop{false};
    // Mutable so that the const RequestLines can lock it.
    mutable std::mutex FMutex;
    std::vector<std::string> FRequestLines;
    std::thread FThread;
};
} // namespace hexmoor::test
