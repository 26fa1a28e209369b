#pragma once
// A network serial server in front of a simulated printer: listens on 127.0.0.1 and passes the
// bytes between one client and the printer's pseudo-terminal, as a device server or ser2net
// does, raw or with telnet's com-port option (RFC 2217), which sets the line from afar. A second
// client while one is served is told "Port already in use" and closed.

#include <atomic>
#include <string>
#include <thread>

namespace sim {

class NetworkServer {
public:
    // Listens on port (0: one the system picks, see Port()); throws std::system_error when it
    // cannot. rawRate is the line's rate for a raw client (0: 19200).
    NetworkServer(std::string devicePath, int port, bool rfc2217, int rawRate = 0);
    ~NetworkServer();
    NetworkServer(const NetworkServer&) = delete;
    NetworkServer& operator=(const NetworkServer&) = delete;

    int Port() const { return port_; }
    // The client's connection goes silent from now on (nothing read, nothing answered), as a
    // server that has stopped; false resumes it.
    void Freeze(bool frozen) { frozen_ = frozen; }
    // Closes the client's connection, as a server that stopped or a network that dropped it.
    void DropClient() { drop_ = true; }
    // How many clients have connected, the turned-away included.
    int Connections() const { return connections_; }
    void Stop();

private:
    void Serve();

    std::string device_;
    bool rfc2217_;
    int rawRate_;
    int listen_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<bool> frozen_{false};
    std::atomic<bool> drop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

} // namespace sim
