// The port to a network serial server: the address, telnet's escapes and the com-port option,
// and a server that refuses, turns the client away, drops the connection or stops answering.
#include "link/NetworkPort.h"

#include "base/Exception.h"
#include "link/LinkSession.h"
#include "link/TComPort.h"
#include "sim/NetworkServer.h"
#include "sim/PtyPrinter.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds since start, truncated.
long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::string Url(bool rfc2217, int port) {
    return std::string(rfc2217 ? "rfc2217" : "tcp") + "://127.0.0.1:" + std::to_string(port);
}

// The clock read; a port failure, which the record keeps as PortFailure(), is -1.
int DateTime(LinkSession& session) {
    // Command 62 with no data; its result code comes back, so 0 is a good reply and
    // FpResult::NoAnswer a silent printer.
    try {
        return session.Record().SendCommand(62, "").ResultCode(); // the clock
    } catch (const Exception&) {
        // An Exception means the port itself failed; -1 keeps that apart from every result code.
        return -1;
    }
}

// Opens the port and returns the failure's text; empty when it opened.
template <class Port> std::string OpenFailure(Port& port) {
    try {
        port.Open();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

TEST(NetworkAddress, NamesParseIntoHostAndPort) {
    struct Case {
        const char* name;
        bool network;
        bool rfc2217;
        const char* host;
        const char* service;
    };
    const Case cases[] = {
        {"tcp://192.168.1.20:4001", true, false, "192.168.1.20", "4001"},
        {"RFC2217://kasa-3.local:2001/", true, true, "kasa-3.local", "2001"},
        {"rfc2217://[fe80::1]:7000", true, true, "fe80::1", "7000"},
        {"tcp://host", true, false, "", ""},       // no port: opening it says how to write one
        {"tcp://host:0", true, false, "", ""},     // out of range
        {"tcp://host:70000", true, false, "", ""}, // out of range
        {"tcp://:4001", true, false, "", ""},
        {"tcp://fe80::1:4001", true, false, "", ""}, // an IPv6 address needs its brackets
        {"/dev/ttyUSB0", false, false, "", ""},
        {"COM1", false, false, "", ""},
        {"tcpx://host:1", false, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto address = ParseNetworkAddress(c.name);
        ASSERT_EQ(address.has_value(), c.network);
        if (!address)
            continue;
        EXPECT_EQ(address->Rfc2217, c.rfc2217);
        EXPECT_EQ(address->Host, c.host);
        EXPECT_EQ(address->Service, c.service);
        // Name keeps the text exactly as given, upper case and trailing slash included.
        EXPECT_EQ(address->Name, c.name);
    }
    // DevicePath passes a network name through unchanged.
    EXPECT_EQ(TComPort::DevicePath("rfc2217://10.0.0.5:4001"), "rfc2217://10.0.0.5:4001");
}

TEST(NetworkAddress, AnUnparsedNetworkNameFailsWithHowToWriteIt) {
    TComPort port;
    port.Port = "tcp://printer";
    const std::string text = OpenFailure(port);
    EXPECT_NE(text.find("tcp://printer"), std::string::npos) << text;
    // The failure repeats the name given and shows the expected form.
    EXPECT_NE(text.find("tcp://ADRESA:PORT"), std::string::npos) << text;
}

// A server the test writes: listens on 127.0.0.1 and runs a script on each client's socket,
// in a thread of its own.
class ScriptServer {
public:
    // Binds port 0 on loopback so the system picks a free port, read back with getsockname for
    // Port(). The thread accepts one client and runs the script on it, closing its socket
    // afterwards.
    explicit ScriptServer(std::function<void(int)> script) : script_(std::move(script)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listen_, 4), 0);
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            // accept fails once the destructor shuts the listening socket down, so a server no
            // client reached still lets its thread end.
            if (client < 0)
                return;
            script_(client);
            ::close(client);
        });
    }
    // The shutdown wakes an accept still waiting, so join does not hang on an unused server; a
    // running script must itself return before join finishes.
    ~ScriptServer() {
        ::shutdown(listen_, SHUT_RDWR);
        thread_.join();
        ::close(listen_);
    }
    int Port() const { return port_; }

private:
    std::function<void(int)> script_;
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Reads the client's telnet stream as an RFC 2217 server would: answers every com-port command
// with the value asked (or the one answerWith gives), and keeps the data and the commands seen.
struct TelnetPeer {
    int Fd;
    // Bytes outside telnet commands, with each doubled 0xFF kept once.
    std::string Data;
    // Each com-port subnegotiation as its command byte and the value after it, escapes removed.
    std::vector<std::pair<int, std::string>> Commands;
    // When empty, every command is answered with the value it carried.
    std::function<std::string(int, const std::string&)> AnswerWith;
    std::vector<std::pair<int, int>> Options; // the client's WILL, WONT, DO and DONT, with their option

    // MSG_NOSIGNAL keeps a client that has gone from raising SIGPIPE; the result is not checked.
    void Send(const std::string& bytes) const { ::send(Fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Reads for up to ms, or until until() holds.
    void Pump(int ms, const std::function<bool()>& until = {}) {
        // Polls in 10 ms steps so until() is checked often; a closed or failed socket ends the
        // pump early.
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        std::string sub;
        // 255 (IAC) in data starts a command and a second 255 is a literal byte; 250 opens a
        // subnegotiation collected into sub until IAC 240; a verb of 251 and up (WILL, WONT, DO,
        // DONT) takes one option byte; any other verb is dropped.
        int state = 0; // 0 data, 1 IAC, 2 verb, 3 sub, 4 sub IAC
        int verb = 0;
        while (Clock::now() < end && !(until && until())) {
            pollfd p{Fd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            unsigned char bytes[512];
            const ssize_t n = ::recv(Fd, bytes, sizeof bytes, 0);
            if (n <= 0)
                return;
            for (ssize_t i = 0; i < n; ++i) {
                const unsigned char b = bytes[i];
                if (state == 0 && b == 255)
                    state = 1;
                else if (state == 0)
                    Data += static_cast<char>(b);
                else if (state == 1 && b == 255)
                    Data += static_cast<char>(b), state = 0;
                else if (state == 1 && b == 250)
                    sub.clear(), state = 3;
                else if (state == 1)
                    verb = b, state = b >= 251 ? 2 : 0;
                else if (state == 2)
                    Options.emplace_back(verb, b), state = 0;
                else if (state == 3 && b == 255)
                    state = 4;
                else if (state == 3)
                    sub += static_cast<char>(b);
                else if (state == 4 && b == 240) {
                    state = 0;
                    // sub holds the option byte, then the com-port command, then its value, so
                    // sub[1] is the command and the rest the value.
                    const int command = static_cast<unsigned char>(sub[1]);
                    const std::string value = sub.substr(2);
                    Commands.emplace_back(command, value);
                    Answer(command, AnswerWith ? AnswerWith(command, value) : value);
                } else {
                    // After an IAC inside a subnegotiation, any byte but 240 is kept and
                    // collection goes on, so a doubled 0xFF counts once.
                    sub += static_cast<char>(b);
                    state = 3;
                }
            }
        }
    }
    void Answer(int command, const std::string& value) const {
        std::string out = "\xff\xfa\x2c";
        // The reply carries the client's command number plus 100, as an RFC 2217 server answers;
        // 0xFF in the value is doubled and IAC 240 closes it.
        out += static_cast<char>(command + 100);
        for (char c : value) {
            out += c;
            if (c == '\xff')
                out += c;
        }
        Send(out + "\xff\xf0");
    }
    // True when the client sent that command with exactly that value at any point.
    bool Saw(int command, const std::string& value) const {
        for (const auto& [c, v] : Commands)
            if (c == command && v == value)
                return true;
        return false;
    }
};

// IAC DO COM-PORT: the server asks the client to use option 44.
const std::string DoComPort = "\xff\xfd\x2c";

TEST(NetworkPort, Rfc2217SendsTheLineSettingsEscapesIacBothWaysAndPurges) {
    // Filled from the server thread and read only after server.reset() has joined it.
    TelnetPeer seen{-1, {}, {}, {}, {}};
    std::optional<ScriptServer> server;
    server.emplace([&](int fd) {
        TelnetPeer peer{fd, {}, {}, {}, {}};
        peer.Send(DoComPort);
        // Waits for the client's five data bytes before sending, so the negotiation has been
        // answered by then.
        peer.Pump(3000, [&] { return peer.Data.size() >= 5; });
        // The printer's bytes, a 0xFF among them, go back escaped.
        peer.Send(std::string("\x01\xff\xff\x02\xff\xff\xff\xff", 8));
        // Until the client closes: what it sent last (the purge) has been read by then.
        peer.Pump(3000);
        seen = peer;
    });
    TComPort port;
    port.Port = Url(true, server->Port());
    port.BaudRate = 9600;
    ASSERT_EQ(OpenFailure(port), "");
    // Three 0xFF among five bytes: the server must see each once after undoing the client's
    // escaping.
    const unsigned char out[] = {0xff, 0x10, 0xff, 0xff, 0x03};
    EXPECT_EQ(port.Write(out, 5), 5);
    unsigned char in[4] = {};
    EXPECT_EQ(port.Read(in, 4), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(in), 4), std::string("\x01\xff\x02\xff", 4));
    // The fifth byte, left over after the first read took four.
    EXPECT_EQ(port.Read(in, 1), 1);
    EXPECT_EQ(in[0], 0xff);
    port.ClearBuffer(true, true);
    port.Close();
    // Joining the thread here makes seen complete before it is checked.
    server.reset();
    EXPECT_EQ(seen.Data, std::string("\xff\x10\xff\xff\x03", 5));
    EXPECT_TRUE(seen.Saw(1, std::string("\x00\x00\x25\x80", 4))); // 9600
    EXPECT_TRUE(seen.Saw(2, "\x08"));
    EXPECT_TRUE(seen.Saw(3, "\x01"));  // no parity
    EXPECT_TRUE(seen.Saw(4, "\x01"));  // one stop bit
    EXPECT_TRUE(seen.Saw(5, "\x02"));  // XON/XOFF, to the printer
    EXPECT_TRUE(seen.Saw(5, "\x0f"));  // and from it
    EXPECT_TRUE(seen.Saw(12, "\x03")); // purge of both buffers
}

// A server that offers its options first must still hear the client's own: what the client has
// asked for is kept apart from what the server has agreed to.
TEST(NetworkPort, TheClientOffersItsOptionsWhateverTheServerOfferedFirst) {
    TelnetPeer seen{-1, {}, {}, {}, {}};
    std::optional<ScriptServer> server;
    server.emplace([&](int fd) {
        TelnetPeer peer{fd, {}, {}, {}, {}};
        // The server offers first; the client must still send its own WILL and DO for each option
        // instead of treating the server's offer as agreement already reached.
        peer.Send(std::string("\xff\xfb\x00\xff\xfb\x03", 6) +
                  DoComPort); // WILL BINARY, WILL SGA, DO COM-PORT
        peer.Pump(3000);
        seen = peer;
    });
    TComPort port;
    port.Port = Url(true, server->Port());
    port.BaudRate = 19200;
    ASSERT_EQ(OpenFailure(port), "");
    port.Close();
    server.reset();
    // True if the client sent that verb (251 WILL, 253 DO) for that option.
    const auto offered = [&](int verb, int option) {
        return std::find(seen.Options.begin(), seen.Options.end(), std::pair{verb, option}) !=
               seen.Options.end();
    };
    EXPECT_TRUE(offered(251, 0)) << "WILL BINARY";
    EXPECT_TRUE(offered(251, 3)) << "WILL SGA";
    EXPECT_TRUE(offered(251, 44)) << "WILL COM-PORT";
    EXPECT_TRUE(offered(253, 0)) << "DO BINARY";
    EXPECT_TRUE(offered(253, 3)) << "DO SGA";
}

// Raw tcp writes and reads bytes untouched, 0xFF and a telnet-looking DO COM-PORT included.
TEST(NetworkPort, RawTcpPassesEveryByteAsItIs) {
    std::string received;
    std::optional<ScriptServer> server;
    server.emplace([&](int fd) {
        char bytes[64];
        // Reads until four bytes have arrived or the client closes.
        for (ssize_t n; received.size() < 4 && (n = ::recv(fd, bytes, sizeof bytes, 0)) > 0;)
            received.append(bytes, static_cast<size_t>(n));
        ::send(fd, "\xff\xfd\x2c", 3, 0);
        ::usleep(200000);
    });
    TComPort port;
    port.Port = Url(false, server->Port());
    ASSERT_EQ(OpenFailure(port), "");
    EXPECT_EQ(port.Write("\xff\xff\x01\x02", 4), 4);
    unsigned char in[3];
    EXPECT_EQ(port.Read(in, 3), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(in), 3), "\xff\xfd\x2c");
    port.Close();
    server.reset();
    EXPECT_EQ(received, "\xff\xff\x01\x02");
}

TEST(NetworkPort, ANegotiationThatGoesWrongIsAPortFailureNamingTheServer) {
    // Each case: what the server does, the errno LastError must give, and a piece of the advice
    // the message must carry.
    struct Case {
        const char* what;
        std::function<void(TelnetPeer&)> script;
        int error;
        const char* advice;
    };
    const Case cases[] = {
        {"never answers", [](TelnetPeer& peer) { peer.Pump(1500); }, ETIMEDOUT,
         "ne odgovara na podesavanje porta"},
        {"answers the option but not the settings",
         [](TelnetPeer& peer) {
             peer.Send(DoComPort);
             // Empty answers to every setting make the rate check fail with EINVAL.
             peer.AnswerWith = [](int, const std::string&) { return std::string(); };
             peer.Pump(1500);
         },
         EINVAL, "nije prihvatio brzinu"},
        {"refuses the option",
         [](TelnetPeer& peer) {
             // IAC DONT COM-PORT refuses the option outright.
             peer.Send("\xff\xfe\x2c");
             peer.Pump(1500);
         },
         EPROTONOSUPPORT, "ne podrzava podesavanje porta"},
        {"takes another rate",
         [](TelnetPeer& peer) {
             peer.Send(DoComPort);
             peer.AnswerWith = [](int command, const std::string& value) {
                 // Answers the rate command with a different rate, which the message must name as
                 // the one the server reported.
                 return command == 1 ? std::string("\x00\x00\x4b\x00", 4) : value;
             };
             peer.Pump(1500);
         },
         EINVAL, "server javlja 19200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh server per case; its destructor at the end of each pass joins the script thread.
        ScriptServer server([&](int fd) {
            TelnetPeer peer{fd, {}, {}, {}, {}};
            c.script(peer);
        });
        NetworkPort port(*ParseNetworkAddress(Url(true, server.Port())));
        port.BaudRate = 9600;
        // Shorter than the scripts' 1500 ms pumps, so the silent case ends with ETIMEDOUT while
        // the server still holds the connection.
        port.NegotiationMs = 500;
        const std::string text = OpenFailure(port);
        EXPECT_EQ(port.LastError(), c.error);
        // The message starts with the errno number, then on a new line the address and its cause.
        EXPECT_NE(text.find("Unable to open com port (win error code: " + std::to_string(c.error) + ")\n" +
                            Url(true, server.Port()) + ": "),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(c.advice), std::string::npos) << text;
        EXPECT_FALSE(port.Connected());
    }
}

TEST(NetworkPort, AConnectionRefusedIsAPortFailureNamingTheHost) {
    // A server opened and closed at once leaves a port nobody listens on, so the connect is
    // refused.
    int free = 0;
    {
        ScriptServer server([](int) {});
        free = server.Port();
    }
    TComPort port;
    port.Port = Url(false, free);
    const std::string text = OpenFailure(port);
    EXPECT_EQ(port.LastError(), ECONNREFUSED);
    // rfind at 0 checks the message starts with this text.
    EXPECT_EQ(text.rfind("Unable to open com port (win error code: 111)\n" + Url(false, free) + ": ", 0), 0u)
        << text;
    EXPECT_NE(text.find("Server 127.0.0.1 ne prima vezu na portu " + std::to_string(free)),
              std::string::npos);
}

// The server sends 4096-byte blocks without pause; every purge and read must still return.
TEST(NetworkPort, AServerThatFloodsHoldsNeitherThePurgeNorTheRead) {
    std::atomic<bool> done{false};
    std::optional<ScriptServer> server;
    server.emplace([&](int fd) {
        const std::string noise(4096, '\x55');
        // Ends on done, or when a send fails after the client has closed.
        while (!done && ::send(fd, noise.data(), noise.size(), MSG_NOSIGNAL) > 0) {
        }
    });
    NetworkPort port(*ParseNetworkAddress(Url(false, server->Port())));
    ASSERT_EQ(OpenFailure(port), "");
    for (int i = 0; i < 20; ++i) {
        port.ClearBuffer(true, true);
        unsigned char bytes[300];
        // However much the purge dropped, the flood always refills 300 bytes.
        EXPECT_EQ(port.Read(bytes, 300), 300);
    }
    // Set before Close so the server's loop can end.
    done = true;
    port.Close();
    server.reset();
}

// The simulated printer behind the simulator's own server, at 9600 bit/s.
class BehindServer : public ::testing::TestWithParam<bool> {
protected:
    // The parameter picks RFC 2217 (true) or raw TCP (false) for both the server and the port
    // name; printer, server and port all run at 9600 bit/s.
    BehindServer() : server(printer.DevicePath(), 0, GetParam(), 9600) {
        printer.SetLineRate(9600);
        port.Port = Url(GetParam(), server.Port());
        port.BaudRate = 9600;
    }
    int DateTime() { return ::DateTime(session); }

    // Declaration order is construction order: the printer exists before the server opens its
    // device path, and the port before the session takes its address.
    sim::PtyPrinter printer;
    sim::NetworkServer server;
    TComPort port;
    LinkSession session{&port};
};

TEST_P(BehindServer, ExchangesRetriesAndSilenceGoAsOnALocalPort) {
    ASSERT_EQ(DateTime(), 0) << session.Record().ErrorText();
    // Two NAKs are retried within the one command, which still succeeds.
    printer.faults().NakNext(2);
    EXPECT_EQ(DateTime(), 0);
    EXPECT_EQ(printer.Counters().Naks, 2);
    // The printer's bytes trickle in at its rate: the reply comes in pieces.
    printer.SetBaudRate(9600);
    EXPECT_EQ(DateTime(), 0);
    // A silent printer behind the server must be NoAnswer, not a port failure; four attempts of
    // about 1400 ms each, less 100 ms of slack, bound the time from below.
    printer.faults().SetSilent(true);
    const auto start = Clock::now();
    EXPECT_EQ(DateTime(), FpResult::NoAnswer);
    EXPECT_TRUE(session.Record().PortFailure().empty()) << session.Record().PortFailure();
    EXPECT_GE(MsSince(start), 4 * 1400 - 100);
}

// One client at a time: the second Open fails with EBUSY while the first is connected and succeeds
// once it closes.
TEST_P(BehindServer, ASecondClientIsToldTheServerIsBusy) {
    ASSERT_EQ(DateTime(), 0);
    TComPort second;
    second.Port = port.Port;
    second.BaudRate = 9600;
    const std::string text = OpenFailure(second);
    EXPECT_EQ(second.LastError(), EBUSY) << text;
    EXPECT_NE(text.find("Server na mrezi je zauzet"), std::string::npos) << text;
    EXPECT_NE(text.find("Port already in use"), std::string::npos) << text;
    port.Close();
    EXPECT_EQ(OpenFailure(second), "");
}

TEST_P(BehindServer, ADroppedConnectionIsAPortFailureAndTheNextCommandConnectsAgain) {
    ASSERT_EQ(DateTime(), 0);
    server.DropClient();
    ::usleep(150000);
    // The command after the drop is a port failure naming the port and carrying the drop's advice
    // text.
    EXPECT_EQ(DateTime(), -1);
    const std::string failure = session.Record().PortFailure();
    EXPECT_NE(failure.find(port.Port), std::string::npos) << failure;
    EXPECT_NE(failure.find("prekinuo vezu"), std::string::npos) << failure;
    // The next command connects again by itself and succeeds.
    EXPECT_EQ(DateTime(), 0) << session.Record().ErrorText();
}

INSTANTIATE_TEST_SUITE_P(RawAndRfc2217, BehindServer, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Rfc2217" : "RawTcp"; });

// A frozen server keeps the connection but stops answering; this must be a port failure, reached
// within a silent printer's four attempts, not NoAnswer.
TEST(NetworkPort, AServerThatStopsAnsweringIsLostNotASilentPrinter) {
    sim::PtyPrinter printer;
    sim::NetworkServer server(printer.DevicePath(), 0, true);
    NetworkPort port(*ParseNetworkAddress(Url(true, server.Port())));
    LinkSession session(&port);
    ASSERT_EQ(DateTime(session), 0);
    server.Freeze(true);
    const auto start = Clock::now();
    EXPECT_EQ(DateTime(session), -1);
    const std::string failure = session.Record().PortFailure();
    // The address's Name follows the error number on the next line.
    EXPECT_NE(failure.find("(win error code: 110)\n" + port.Address().Name), std::string::npos) << failure;
    EXPECT_NE(failure.find("Server 127.0.0.1 ne odgovara"), std::string::npos) << failure;
    // Within a silent printer's four attempts.
    EXPECT_LT(MsSince(start), 4 * 1400);
    // Unfrozen so the server can shut down at the end of the test.
    server.Freeze(false);
}

} // namespace
